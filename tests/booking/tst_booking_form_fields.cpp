// The booking form-answer fields: the values each control writes, the checks
// on saving, and answers from outside.
#include "features/booking/data/booking_models.h"
#include "theme/app_theme.h"
#include "features/booking/list/booking_form_fields.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;
using models::BookingFieldValues;
using models::BookingFormField;
using models::FormFieldType;

namespace {

// The label is the key upper-cased, so key "b" gets label "B". That lets requiredNote look for "B
// *" on a required field and pickAndClearDate expect help "D".
BookingFormField field(const QString &key, FormFieldType type, bool required = false, const QStringList &options = {})
{
    BookingFormField f;
    f.key = key;
    f.label = key.toUpper();
    f.type = type;
    f.required = required;
    f.options = options;
    return f;
}

// Invalid JSON would give an empty object. Every call here passes a valid literal.
BookingFieldValues parse(const QByteArray &json)
{
    return BookingFieldValues::fromJson(QJsonDocument::fromJson(json).object());
}

// QJsonObject keeps its keys sorted, so two value sets serialise to the same string whatever order
// they were built in. For example {"n":12,"hidden":"kept"} and {"hidden":"kept","n":12} compare
// equal.
QString compact(const BookingFieldValues &values)
{
    return QString::fromUtf8(QJsonDocument(values.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

class TestBookingFormFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void checks_data();
    void checks();
    void requiredNote();
    void typingWrites();
    void failedChecksOnSave();
    void staleSelect();
    void multiselect();
    void dates_data();
    void dates();
    void pickAndClearDate();
    void valuesFromOutside();
    void disabled();
    void everyTypeLeadsWithItsIcon();
};

// Clears the date-picker hook after every test, because the hook in pickAndClearDate captures that
// test's locals by reference.
void TestBookingFormFields::cleanup()
{
    kit::setDatePickerHookForTests({});
}

void TestBookingFormFields::checks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A number with a minus in the middle fails, even though "-" can be typed into the number
    // field.
    QTest::newRow("number 1-2") << int(FormFieldType::number) << u"1-2"_s << u"請輸入數字"_s;
    // Surrounding blanks are trimmed before the check, so " 12 " passes. Empty text passes too.
    QTest::newRow("number 12") << int(FormFieldType::number) << u" 12 "_s << QString();
    QTest::newRow("number empty") << int(FormFieldType::number) << QString() << QString();
    // The address has an @ but no dot after it, so it fails.
    QTest::newRow("email without a dot after @") << int(FormFieldType::email) << u"mei@example"_s
                                                 << u"Email 格式不正確"_s;
    QTest::newRow("email with a blank") << int(FormFieldType::email) << u"mei lin@example.com"_s
                                        << u"Email 格式不正確"_s;
    QTest::newRow("email fine") << int(FormFieldType::email) << u" mei@example.com "_s << QString();
    // Blanks alone count as empty, and an empty email passes.
    QTest::newRow("email empty") << int(FormFieldType::email) << u"   "_s << QString();
    QTest::newRow("text never fails") << int(FormFieldType::text) << u"1-2"_s << QString();
}

void TestBookingFormFields::checks()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // check returns no message when the text passes. value_or turns that into an empty string, so
    // one column covers both outcomes.
    const auto got = BookingFieldsEditor::check(FormFieldType(type), text);
    QCOMPARE(got.value_or(QString()), message);
}

void TestBookingFormFields::requiredNote()
{
    BookingFieldsEditor plain({field(u"a"_s, FormFieldType::text)}, {}, nullptr);
    // The required note appears only when at least one field is required.
    QVERIFY(!plain.hasNote());
    BookingFieldsEditor withRequired({field(u"a"_s, FormFieldType::text), field(u"b"_s, FormFieldType::text, true)}, {},
                                     nullptr);
    QVERIFY(withRequired.hasNote());
    QStringList labels;
    for (auto *t : withRequired.findChildren<kit::Text *>())
        labels << t->text();
    // A required field's label gets " *" appended, while an optional one shows its bare label.
    QVERIFY(labels.contains(u"B *"_s));
    QVERIFY(labels.contains(u"A"_s));
    QVERIFY(withRequired.control(u"b"_s));
    // Each control is named "bf-" plus its key, the same pattern the dialog test uses to find
    // bf-allergy.
    QCOMPARE(withRequired.control(u"b"_s)->objectName(), u"bf-b"_s);
}

// Each field shows the icon of its type, multi-line and chosen ones too, and
// no two types share one.
void TestBookingFormFields::everyTypeLeadsWithItsIcon()
{
    // All seven field types go into one editor.
    const QList<FormFieldType> types{FormFieldType::text,        FormFieldType::textarea, FormFieldType::number,
                                     FormFieldType::select,      FormFieldType::multiselect,
                                     FormFieldType::date,        FormFieldType::email};
    QList<BookingFormField> fields;
    for (int i = 0; i < types.size(); ++i)
        fields << field(u"f%1"_s.arg(i), types[i], false, {u"甲"_s, u"乙"_s});
    QWidget window;
    // The fourth argument is true, so the editor is enabled. The tall window keeps every box in
    // view, which makes the isVisible and width checks meaningful.
    auto *editor = new BookingFieldsEditor(fields, {}, nullptr, true, &window);
    window.resize(560, 1200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSet<int> icons;
    for (int i = 0; i < types.size(); ++i) {
        // The icon sits next to the control as a direct child of the control's parent box, so only
        // that box is searched.
        QWidget *box = editor->control(u"f%1"_s.arg(i))->parentWidget();
        const auto shown = box->findChildren<kit::IconView *>(u"bf-icon"_s, Qt::FindDirectChildrenOnly);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isVisible() && shown.first()->width() > 0);
        icons.insert(int(shown.first()->icon()));
    }
    // The set holds distinct icon values. Seven types giving seven values means no two types share
    // an icon.
    QCOMPARE(icons.size(), types.size());
}

void TestBookingFormFields::typingWrites()
{
    QList<BookingFieldValues> reports;
    BookingFieldsEditor editor({field(u"n"_s, FormFieldType::number), field(u"t"_s, FormFieldType::text)},
                               parse(R"({"hidden":"kept"})"), [&](const BookingFieldValues &v) { reports.append(v); });
    auto *number = static_cast<kit::TextField *>(editor.control(u"n"_s));
    QTest::keyClicks(number->editor(), u"1a2"_s);
    // Only digits, "." and "-" can be typed.
    QCOMPARE(number->text(), u"12"_s);
    // The number is written as the JSON number 12, not as the string "12".
    QCOMPARE(compact(reports.last()), compact(parse(R"({"hidden":"kept","n":12})")));
    number->editor()->clear();
    // Clearing the field writes null for its key rather than removing the key.
    QCOMPARE(compact(reports.last()), compact(parse(R"({"hidden":"kept","n":null})")));
    static_cast<kit::TextField *>(editor.control(u"t"_s))->editor()->insert(u" 長髮 "_s);
    // Text is reported exactly as typed, surrounding spaces included.
    QCOMPARE(reports.last().text(u"t"_s), u" 長髮 "_s);
}

void TestBookingFormFields::failedChecksOnSave()
{
    BookingFieldsEditor editor({field(u"n"_s, FormFieldType::number), field(u"e"_s, FormFieldType::email)}, {}, nullptr);
    // With both fields empty, validate passes.
    QVERIFY(editor.validate());
    static_cast<kit::TextField *>(editor.control(u"n"_s))->setText(u"1-2"_s);
    static_cast<kit::TextField *>(editor.control(u"e"_s))->setText(u"mei@example"_s);
    QVERIFY(!editor.validate());
    QStringList shown;
    for (auto *t : editor.findChildren<kit::Text *>(u"bf-message"_s))
        if (t->isVisibleTo(&editor))
            shown << t->text();
    // Messages appear in field order: the number's first, then the email's.
    QCOMPARE(shown, (QStringList{u"請輸入數字"_s, u"Email 格式不正確"_s}));
    static_cast<kit::TextField *>(editor.control(u"n"_s))->setText(u"3"_s);
    static_cast<kit::TextField *>(editor.control(u"e"_s))->setText(QString());
    // Fixing the number and emptying the email clears every failure.
    QVERIFY(editor.validate());
}

void TestBookingFormFields::staleSelect()
{
    QList<BookingFieldValues> reports;
    BookingFieldsEditor editor({field(u"s"_s, FormFieldType::select, false, {u"短髮"_s, u"長髮"_s})},
                               parse(R"({"s":"中長髮"})"), [&](const BookingFieldValues &v) { reports.append(v); });
    auto *combo = static_cast<QComboBox *>(editor.control(u"s"_s));
    // The stored answer is not among the options, so the combo shows its unfilled entry at index
    // 0.
    QCOMPARE(combo->currentText(), u"（未填）"_s);
    // Stays in the answers until the user picks.
    QCOMPARE(editor.values().text(u"s"_s), u"中長髮"_s);
    // Index 0 is the unfilled entry, so index 2 is the second option. QComboBox emits activated
    // only on a user's choice, so the test sets the index and then emits the signal itself.
    combo->setCurrentIndex(2);
    Q_EMIT combo->activated(2);
    QCOMPARE(reports.last().text(u"s"_s), u"長髮"_s);
    Q_EMIT combo->activated(0);
    // Picking the unfilled entry writes null for the key.
    QVERIFY(reports.last().toJson().value(u"s"_s).isNull());
}

void TestBookingFormFields::multiselect()
{
    QList<BookingFieldValues> reports;
    const QStringList options{u"燙"_s, u"染"_s, u"剪"_s};
    BookingFieldsEditor editor({field(u"m"_s, FormFieldType::multiselect, false, options)}, parse(R"({"m":"剪"})"),
                               [&](const BookingFieldValues &v) { reports.append(v); });
    auto *chips = static_cast<kit::ChoiceChips *>(editor.control(u"m"_s));
    // A single string answer is read as one chosen chip.
    QCOMPARE(chips->selected(), QStringList{u"剪"_s});
    chips->chip(u"燙"_s)->click();
    // The reported list follows the option order, so 燙 comes before 剪 even though 剪 was chosen
    // first.
    QCOMPARE(compact(reports.last()), compact(parse(R"({"m":["燙","剪"]})")));
    // A chosen value that is not an option goes with the first toggle.
    BookingFieldsEditor stale({field(u"m"_s, FormFieldType::multiselect, false, options)},
                              parse(R"({"m":["染","舊的"]})"), [&](const BookingFieldValues &v) { reports.append(v); });
    static_cast<kit::ChoiceChips *>(stale.control(u"m"_s))->chip(u"剪"_s)->click();
    QCOMPARE(compact(reports.last()), compact(parse(R"({"m":["染","剪"]})")));
}

void TestBookingFormFields::dates_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a wire date") << R"({"d":"2024-03-05"})"_ba << u"2024/03/05（二）"_s;
    // 2024 is a leap year, so February 30 rolls one day past February 29, to March 1, a Friday.
    QTest::newRow("overflowing day") << R"({"d":"2024-02-30"})"_ba << u"2024/03/01（五）"_s;
    // Only yyyy-MM-dd strings are read. A number or any other text shows as unchosen.
    QTest::newRow("a number") << R"({"d":20240305})"_ba << u"未選擇"_s;
    QTest::newRow("not a date") << R"({"d":"下週二"})"_ba << u"未選擇"_s;
    QTest::newRow("none") << "{}"_ba << u"未選擇"_s;
}

void TestBookingFormFields::dates()
{
    QFETCH(QByteArray, values);
    BookingFieldsEditor editor({field(u"d"_s, FormFieldType::date)}, parse(values), nullptr);
    QTEST(editor.dateText(u"d"_s), "shown");
    auto *clear = editor.findChild<QAbstractButton *>(u"bf-date-clear"_s);
    // The clear button is shown only while a date is shown.
    QCOMPARE(clear->isVisibleTo(&editor), editor.dateText(u"d"_s) != u"未選擇"_s);
}

void TestBookingFormFields::pickAndClearDate()
{
    QList<BookingFieldValues> reports;
    std::optional<QDate> answer = QDate(2026, 4, 1);
    std::optional<kit::DatePickerOptions> asked;
    // The hook replaces the picker dialog. It records the options it was given and returns answer,
    // and an empty answer acts as a dismissed picker.
    kit::setDatePickerHookForTests([&](const kit::DatePickerOptions &o) {
        asked = o;
        return answer;
    });
    BookingFieldsEditor editor({field(u"d"_s, FormFieldType::date)}, parse(R"({"d":"2024-03-05"})"),
                               [&](const BookingFieldValues &v) { reports.append(v); });
    auto *pick = editor.findChild<QAbstractButton *>(u"bf-date-pick"_s);
    pick->click();
    // The picker's help text is the field's label. It opens on the stored date and spans
    // 1900-01-01 to 2100-01-01.
    QCOMPARE(asked->help, u"D"_s);
    QCOMPARE(asked->initial, QDate(2024, 3, 5));
    QCOMPARE(asked->first, QDate(1900, 1, 1));
    QCOMPARE(asked->last, QDate(2100, 1, 1));
    // The chosen date is written in wire form, yyyy-MM-dd, and shown with its weekday.
    QCOMPARE(reports.last().text(u"d"_s), u"2026-04-01"_s);
    QCOMPARE(editor.dateText(u"d"_s), u"2026/04/01（三）"_s);
    // Closing the picker changes nothing.
    answer.reset();
    pick->click();
    // A dismissed picker reports nothing, so there is still only the one report.
    QCOMPARE(reports.size(), 1);
    editor.findChild<QAbstractButton *>(u"bf-date-clear"_s)->click();
    // Clearing writes null, and the shown text goes back to unchosen.
    QVERIFY(reports.last().toJson().value(u"d"_s).isNull());
    QCOMPARE(editor.dateText(u"d"_s), u"未選擇"_s);
}

void TestBookingFormFields::valuesFromOutside()
{
    QList<BookingFieldValues> reports;
    BookingFieldsEditor editor({field(u"t"_s, FormFieldType::text), field(u"a"_s, FormFieldType::textarea),
                                field(u"m"_s, FormFieldType::multiselect, false, {u"x"_s, u"y"_s})},
                               parse(R"({"t":"舊"})"), [&](const BookingFieldValues &v) { reports.append(v); });
    // setValues replaces the content of every control, including the two-line textarea answer.
    editor.setValues(parse(R"({"t":"新","a":"第一行\n第二行","m":["y"]})"));
    QCOMPARE(static_cast<kit::TextField *>(editor.control(u"t"_s))->text(), u"新"_s);
    QCOMPARE(static_cast<kit::ChoiceChips *>(editor.control(u"m"_s))->selected(), QStringList{u"y"_s});
    // Taking the new answers reports nothing.
    QVERIFY(reports.isEmpty());
    QCOMPARE(editor.values().text(u"a"_s), u"第一行\n第二行"_s);
}

void TestBookingFormFields::disabled()
{
    BookingFieldsEditor editor({field(u"t"_s, FormFieldType::text), field(u"s"_s, FormFieldType::select, false, {u"x"_s})},
                               {}, nullptr, false);
    QVERIFY(!editor.control(u"t"_s)->isEnabled());
    QVERIFY(!editor.control(u"s"_s)->isEnabled());
    // Enabling the editor afterwards enables its controls again.
    editor.setEnabled(true);
    QVERIFY(editor.control(u"t"_s)->isEnabled());
}

QTEST_MAIN(TestBookingFormFields)
#include "tst_booking_form_fields.moc"
