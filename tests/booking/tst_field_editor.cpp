// The booking form's question editor: the key that follows the label, the
// submit rules, adding choices, limits counted in code points, the warning
// for a saved key, and the dialog's answer.
#include "theme/app_theme.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/rules/booking_field_editor.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/line_question_preview.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include "user_input.h"
#include "value_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using models::BookingFormField;
using models::FormFieldType;
using models::SaveToCustomer;

namespace {

BookingFormField saved(const QString &key, const QString &label)
{
    // Only the key and label are set; everything else keeps the field's defaults.
    BookingFormField f;
    f.key = key;
    f.label = label;
    return f;
}

// Text as typed: Latin by key presses, other scripts as committed input.
void type(kit::TextField *field, const QString &text)
{
    // Latin text goes through key events. Any code unit at or above 0x80 switches the whole string
    // to a direct insert, the way an input method commits text. An empty string counts as Latin.
    QLineEdit *editor = field->editor();
    editor->setFocus();
    bool latin = true;
    for (QChar c : text)
        latin &= c.unicode() < 0x80;
    if (latin)
        QTest::keyClicks(editor, text);
    else
        editor->insert(text);
}

BookingDialogFrame *openDialog(QWidget *window)
{
    // This returns the first visible editor dialog under the window, skipping hidden ones left
    // from earlier openings, and nullptr if there is none.
    for (auto *d : window->findChildren<BookingDialogFrame *>(u"fieldEditorDialog"_s))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestFieldEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyFromLabel_data();
    void keyFromLabel();
    void existingKeyStays();
    void savedKeyWarning();
    void submitRules_data();
    void submitRules();
    void addOptions_data();
    void addOptions();
    void choicesOutliveTypeChanges();
    void limitsCountCodePoints();
    void switchesAndPreview();
    void dialogAnswers();
    void wheelLeavesTheAnswers();
    void screenshots();
};

void TestFieldEditor::keyFromLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("key");
    // A known word in the label maps to a fixed English key.
    QTest::newRow("known word") << u"過敏或注意事項"_s << QStringList{} << u"allergy"_s;
    // If that key is taken, the suffix "_2" is added.
    QTest::newRow("known word taken") << u"過敏史"_s << QStringList{u"allergy"_s} << u"allergy_2"_s;
    // A label with no Latin letters and no known word becomes "field_N", counting from 1 and
    // skipping taken numbers.
    QTest::newRow("no Latin, no word") << u"飲料"_s << QStringList{} << u"field_1"_s;
    QTest::newRow("no Latin, first taken") << u"飲料"_s << QStringList{u"field_1"_s} << u"field_2"_s;
    // Runs of Latin letters and digits are lowercased and joined with underscores.
    QTest::newRow("Latin runs") << u"Hair Color 2"_s << QStringList{} << u"hair_color_2"_s;
    // A key cannot start with a digit, so "f_" is put in front.
    QTest::newRow("leading digit") << u"2nd visit"_s << QStringList{} << u"f_2nd_visit"_s;
}

void TestFieldEditor::keyFromLabel()
{
    QFETCH(QString, label);
    QFETCH(QStringList, others);
    // A new field: no saved field, the other fields' keys, and not saved before. The key is empty
    // and a hint stands in its place.
    FieldEditorForm form(std::nullopt, others, false);
    QCOMPARE(form.keyText(), QString());
    QCOMPARE(form.keyShown()->text(), u"（輸入名稱後自動產生）"_s);
    type(form.labelInput(), label);
    // Both the key and its shown text must match the data's "key" column.
    QTEST(form.keyText(), "key");
    QTEST(form.keyShown()->text(), "key");
    // A key generated from the label does not count as touched.
    QVERIFY(!form.keyTouched());
    // Once the user types a key, the label no longer moves it.
    form.openKeyInput();
    // Opening the key input alone does not mark it touched; typing in it does.
    QVERIFY(!form.keyTouched());
    form.keyInput()->editor()->selectAll();
    QTest::keyClicks(form.keyInput()->editor(), u"mine"_s);
    QVERIFY(form.keyTouched());
    type(form.labelInput(), u"生日"_s);
    QCOMPARE(form.keyText(), u"mine"_s);
}

void TestFieldEditor::existingKeyStays()
{
    // This edits a saved field, so a new label leaves the existing key "pet" unchanged.
    FieldEditorForm form(saved(u"pet"_s, u"寵物"_s), {u"allergy"_s}, true);
    type(form.labelInput(), u"生日"_s);
    QCOMPARE(form.keyText(), u"pet"_s);
    form.openKeyInput();
    form.keyInput()->editor()->selectAll();
    QTest::keyClicks(form.keyInput()->editor(), u"allergy"_s);
    // "allergy" belongs to another field, so submit returns nothing and sets the key error.
    QVERIFY(!form.submit());
    QCOMPARE(form.keyError(), u"這個代號已被其他欄位使用"_s);
}

void TestFieldEditor::savedKeyWarning()
{
    for (bool wasSaved : {true, false}) {
        // The warning shows only while the key differs from the saved one, and only when the third
        // argument says the field was saved. Backspace turns "pet" into "pe", and the T key
        // restores "pet".
        FieldEditorForm form(saved(u"pet"_s, u"寵物"_s), {}, wasSaved);
        QVERIFY(form.keyWarning()->isHidden());
        form.openKeyInput();
        QTest::keyClick(form.keyInput()->editor(), Qt::Key_Backspace);
        QCOMPARE(form.keyWarning()->isHidden(), !wasSaved);
        QTest::keyClick(form.keyInput()->editor(), Qt::Key_T);
        QVERIFY(form.keyWarning()->isHidden());
    }
}

void TestFieldEditor::submitRules_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("saveTo");
    QTest::addColumn<int>("typeAfter");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("inlineError");
    QTest::addColumn<QString>("labelError");
    QTest::addColumn<QString>("keyError");
    // -1 marks a step that a row skips.
    const int none = -1;
    // A select with no choices and an empty label reports both errors at once.
    QTest::newRow("choices missing, label missing")
        << QString() << none << int(FormFieldType::select) << QStringList{} << QString() << u"請至少新增一個選項"_s
        << u"請輸入問題名稱"_s << QString();
    // A label of only spaces counts as missing.
    QTest::newRow("label missing") << u"   "_s << none << none << QStringList{} << QString() << QString()
                                   << u"請輸入問題名稱"_s << QString();
    // Saving to the customer's e-mail requires the Email type, so switching to number fails.
    QTest::newRow("e-mail target, then number")
        << u"信箱"_s << int(SaveToCustomer::email) << int(FormFieldType::number) << QStringList{} << QString()
        << u"存到顧客 Email 時，欄位類型請用 Email"_s << QString() << QString();
    // Saving to the birthday rejects multiselect, even with a choice.
    QTest::newRow("birthday target, then multiselect")
        << u"生日"_s << int(SaveToCustomer::birthday) << int(FormFieldType::multiselect) << QStringList{u"春"_s}
        << QString() << u"存到顧客生日時，欄位類型請用日期"_s << QString() << QString();
    QTest::newRow("key typed with a digit first")
        << u"人數"_s << none << none << QStringList{} << u"9people"_s << QString() << QString()
        << u"代號需以小寫英文字母開頭，只能用小寫英文、數字與底線"_s;
    // Saving to the birthday with the text type is accepted.
    QTest::newRow("birthday target kept as text") << u"生日"_s << int(SaveToCustomer::birthday)
                                                  << int(FormFieldType::text) << QStringList{} << QString()
                                                  << QString() << QString() << QString();
    QTest::newRow("select with choices") << u"髮長"_s << none << int(FormFieldType::select)
                                         << QStringList{u"短"_s, u"長"_s} << u"hair_len"_s << QString() << QString()
                                         << QString();
}

void TestFieldEditor::submitRules()
{
    QFETCH(QString, label);
    QFETCH(int, saveTo);
    QFETCH(int, typeAfter);
    QFETCH(QStringList, options);
    QFETCH(QString, key);
    FieldEditorForm form(std::nullopt, {}, false);
    if (!label.isEmpty())
        type(form.labelInput(), label);
    if (saveTo >= 0) {
        // setCurrentIndex does not emit activated, which is the user signal the form reacts to, so
        // the test emits it by hand.
        form.saveToMenu()->setCurrentIndex(saveTo);
        Q_EMIT form.saveToMenu()->activated(saveTo);
    }
    if (typeAfter >= 0) {
        const QString id = models::wireOf(FormFieldType(typeAfter));
        QTest::mouseClick(form.typeChips()->chip(id), Qt::LeftButton);
    }
    if (!options.isEmpty()) {
        // Choices are joined with "、", one of the accepted separators, and added in a single
        // click.
        type(form.optionInput(), options.join(u'、'));
        QTest::mouseClick(form.addOptionButton(), Qt::LeftButton);
    }
    if (!key.isEmpty()) {
        QTest::mouseClick(form.keyEditButton(), Qt::LeftButton);
        form.keyInput()->editor()->selectAll();
        QTest::keyClicks(form.keyInput()->editor(), key);
    }
    QFETCH(QString, inlineError);
    QFETCH(QString, labelError);
    QFETCH(QString, keyError);
    const auto result = form.submit();
    QCOMPARE(form.inlineError(), inlineError);
    QCOMPARE(form.labelError(), labelError);
    QCOMPARE(form.keyError(), keyError);
    // submit returns a value exactly when all three errors are empty.
    QCOMPARE(result.has_value(), inlineError.isEmpty() && labelError.isEmpty() && keyError.isEmpty());
    if (result) {
        QCOMPARE(result->label, label);
        QCOMPARE(result->options, options);
        if (!key.isEmpty())
            QCOMPARE(result->key, key);
    }
}

void TestFieldEditor::addOptions_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("left");
    // ASCII, fullwidth and ideographic commas all split the input, spaces are trimmed, and the
    // repeated "A" is dropped.
    QTest::newRow("three separators, one repeat")
        << 0 << u"A, B，C、A"_s << QStringList{u"A"_s, u"B"_s, u"C"_s} << QString() << QString();
    // 19 existing choices plus "X" reach the limit of 20, so "Y" is refused with an error.
    QTest::newRow("stops at 20") << 19 << u"X,Y"_s << QStringList{u"X"_s} << u"選項最多 20 個"_s << QString();
    // Input with only separators adds nothing and is left in the box as typed.
    QTest::newRow("only separators") << 0 << u" ,、 "_s << QStringList{} << QString() << u" ,、 "_s;
    // The loop below creates o0 and o1, so "o1" is skipped and only "新" is added.
    QTest::newRow("existing skipped") << 2 << u"o1,新"_s << QStringList{u"新"_s} << QString() << QString();
}

void TestFieldEditor::addOptions()
{
    QFETCH(int, already);
    QFETCH(QString, input);
    BookingFormField f = saved(u"pick"_s, u"選"_s);
    f.type = FormFieldType::select;
    for (int i = 0; i < already; ++i)
        f.options << u"o"_s + QString::number(i);
    FieldEditorForm form(f, {}, false);
    form.optionInput()->editor()->setText(input);
    form.optionInput()->editor()->setFocus();
    // Return adds the choices, just as the add button does.
    QTest::keyClick(form.optionInput()->editor(), Qt::Key_Return);
    QFETCH(QStringList, added);
    QCOMPARE(form.options(), f.options + added);
    // The visible list must mirror the form's choices.
    QCOMPARE(form.optionList()->options(), form.options());
    QTEST(form.inlineError(), "error");
    QTEST(form.optionInput()->text(), "left");
}

void TestFieldEditor::choicesOutliveTypeChanges()
{
    BookingFormField f = saved(u"pick"_s, u"選"_s);
    f.type = FormFieldType::select;
    f.options = {u"甲"_s, u"乙"_s};
    FieldEditorForm form(f, {}, false);
    QVERIFY(form.optionsBox()->isVisibleTo(&form));
    // Changing to text hides the choices and drops them from the result, but the form keeps them,
    // and going back to select restores them. The placeholder is editable only for the non-choice
    // type.
    form.setType(FormFieldType::text);
    QVERIFY(!form.optionsBox()->isVisibleTo(&form));
    QVERIFY(form.result().options.isEmpty());
    QVERIFY(form.placeholderInput()->isEnabled());
    form.setType(FormFieldType::select);
    QCOMPARE(form.result().options, (QStringList{u"甲"_s, u"乙"_s}));
    QVERIFY(!form.placeholderInput()->isEnabled());
    // A choice dragged by its handle to the top.
    OptionListView *list = form.optionList();
    // The form is shown at full size so the rows are laid out and the hit rectangles are valid.
    form.resize(600, 1400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Row 1's handle is dragged up to y = 2, moving "乙" to the top.
    const QPoint handle = list->handleRect(list->rowRect(1)).center();
    testsupport::drag(list->viewport(), handle, list->viewport(), QPoint(handle.x(), 2));
    QCOMPARE(form.options(), (QStringList{u"乙"_s, u"甲"_s}));
    // The close button takes a choice out.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->removeRect(list->rowRect(0)).center());
    QCOMPARE(form.options(), QStringList{u"甲"_s});
}

void TestFieldEditor::limitsCountCodePoints()
{
    FieldEditorForm form(std::nullopt, {}, false);
    // 45 letters outside the basic plane: 90 UTF-16 units, 40 kept.
    QString faces;
    for (int i = 0; i < 45; ++i)
        faces += u"😀"_s;
    type(form.labelInput(), faces);
    // The label keeps 40 code points, which is 80 UTF-16 units for these characters.
    QCOMPARE(form.labelInput()->text().toUcs4().size(), 40);
    QCOMPARE(form.labelInput()->text().size(), 80);
    form.openKeyInput();
    form.keyInput()->editor()->selectAll();
    QTest::keyClicks(form.keyInput()->editor(), u"Ab-c_9 x"_s);
    // Typing drops capitals, hyphens and spaces, so "Ab-c_9 x" becomes "bc_9x".
    QCOMPARE(form.keyText(), u"bc_9x"_s);
    QString longKey(40, u'k');
    form.keyInput()->editor()->selectAll();
    QTest::keyClicks(form.keyInput()->editor(), longKey);
    // A key of 40 letters is cut to 31.
    QCOMPARE(form.keyText().size(), 31);
    type(form.helpInput(), QString(120, u'說'));
    // The help text stops at 100 and the placeholder at 60. Both use characters from the basic
    // plane, so units equal code points.
    QCOMPARE(form.helpInput()->text().size(), 100);
    type(form.placeholderInput(), QString(70, u'例'));
    QCOMPARE(form.placeholderInput()->text().size(), 60);
}

void TestFieldEditor::switchesAndPreview()
{
    FieldEditorForm form(std::nullopt, {}, false);
    type(form.labelInput(), u"過敏"_s);
    // A new question is optional and asked in LINE; one click on each switch flips both.
    QCOMPARE(form.requiredSubtitle()->text(), u"顧客可以按「略過」"_s);
    QCOMPARE(form.askSubtitle()->text(), u"顧客在 LINE 預約時會被問到"_s);
    QTest::mouseClick(form.requiredSwitch(), Qt::LeftButton);
    QTest::mouseClick(form.askSwitch(), Qt::LeftButton);
    QCOMPARE(form.requiredSubtitle()->text(), u"顧客一定要回答才能完成預約"_s);
    QCOMPARE(form.askSubtitle()->text(), u"只在後台建立／修改預約時填寫（顧客看不到）"_s);
    QVERIFY(!form.result().askInLine);
    // The preview asks the question even when LINE will not.
    QCOMPARE(form.preview()->items().at(4).text, u"請輸入過敏"_s);
    QCOMPARE(form.saveToMenu()->itemText(4), u"顧客自訂欄位「過敏」"_s);
    form.labelInput()->editor()->clear();
    QCOMPARE(form.saveToMenu()->itemText(4), u"顧客自訂欄位「問題名稱」"_s);
}

void TestFieldEditor::dialogAnswers()
{
    QWidget window;
    window.resize(900, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The outer optional is empty until the callback runs. An inner empty value means the dialog
    // was cancelled.
    std::optional<std::optional<BookingFormField>> answer;
    openFieldEditor(&window, std::nullopt, {}, false, [&](std::optional<BookingFormField> f) { answer = f; });
    BookingDialogFrame *dialog = openDialog(&window);
    QVERIFY(dialog);
    QCOMPARE(dialog->subtitle(), u"顧客在 LINE 預約時要回答的問題"_s);
    auto *form = dialog->findChild<FieldEditorForm *>();
    auto *submit = dialog->findChild<QAbstractButton *>(u"fieldEditorSubmit"_s);
    QCOMPARE(submit->text(), u"新增"_s);
    // A new field opens with "新增" and with focus in the label input.
    QCOMPARE(window.focusWidget(), form->labelInput()->editor());
    // A click outside leaves it open.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog->isVisible());
    // Submitting with no label keeps the dialog open and calls nothing.
    submit->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(!answer);
    type(form->labelInput(), u"過敏或注意事項"_s);
    submit->click();
    QVERIFY(answer && *answer);
    QCOMPARE((*answer)->key, u"allergy"_s);
    QCOMPARE((*answer)->label, u"過敏或注意事項"_s);
    // The defaults carry through: asked in LINE and not required.
    QVERIFY((*answer)->askInLine);
    QVERIFY(!(*answer)->required);

    answer.reset();
    openFieldEditor(&window, saved(u"pet"_s, u"寵物"_s), {}, true, [&](std::optional<BookingFormField> f) { answer = f; });
    dialog = openDialog(&window);
    QVERIFY(dialog);
    // When editing a saved field, the subtitle is its label and the button reads "完成".
    QCOMPARE(dialog->subtitle(), u"寵物"_s);
    QCOMPARE(dialog->findChild<QAbstractButton *>(u"fieldEditorSubmit"_s)->text(), u"完成"_s);
    dialog->findChild<QAbstractButton *>(u"fieldEditorCancel"_s)->click();
    QVERIFY(answer && !*answer);
}

// A wheel turn over the question's selectors while the dialog scrolls past
// them changes nothing the question would be saved with.
void TestFieldEditor::wheelLeavesTheAnswers()
{
    QWidget window;
    QVERIFY(testsupport::showAt(&window, 1060, 700));
    BookingFormField f = saved(u"referral"_s, u"從哪裡得知我們"_s);
    f.type = FormFieldType::select;
    f.options = {u"朋友介紹"_s, u"Instagram"_s};
    f.saveToCustomer = SaveToCustomer::none;
    openFieldEditor(&window, f, {}, true, {});
    BookingDialogFrame *dialog = openDialog(&window);
    QVERIFY(dialog);
    auto *form = dialog->findChild<FieldEditorForm *>();
    QVERIFY(form);
    // The "save to" menu must be among the controls the helper finds, so the wheel pass covers it.
    QVERIFY(testsupport::valueControls(dialog).contains(form->saveToMenu()));
    const BookingFormField before = form->result();
    // The helper returns one message per fault, and an empty list passes.
    const QStringList faults = testsupport::wheelOverValueControls(dialog);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(form->result().saveToCustomer, before.saveToCustomer);
    QCOMPARE(form->result().type, before.type);
}

void TestFieldEditor::screenshots()
{
    // Screenshots are written only when the directory variable is set.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The guard brings back the light theme even when a QVERIFY returns early.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1000, 520}) {
            QWidget window;
            window.setAutoFillBackground(true);
            window.setPalette(QPalette(theme::AppTheme::scheme().surface));
            window.resize(width, 1000);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            BookingFormField f = saved(u"referral"_s, u"從哪裡得知我們"_s);
            f.type = FormFieldType::select;
            f.options = {u"朋友介紹"_s, u"Instagram"_s, u"Google 地圖"_s};
            f.help = u"方便我們了解顧客來源"_s;
            // The narrow pass opens a new field, and submitting it as an empty multiselect shows
            // its errors. The wide pass edits the saved field and sets the key to "allergy", which
            // is taken, so the key error shows.
            openFieldEditor(&window, width < 600 ? std::nullopt : std::optional(f), {u"allergy"_s}, true, {});
            BookingDialogFrame *dialog = openDialog(&window);
            QVERIFY(dialog);
            auto *form = dialog->findChild<FieldEditorForm *>();
            if (width < 600) {
                form->setType(FormFieldType::multiselect);
                form->submit();
            } else {
                form->openKeyInput();
                form->keyInput()->editor()->setText(u"allergy"_s);
                form->submit();
            }
            // A short wait lets the dialog finish painting before the grab.
            QTest::qWait(200);
            QVERIFY(window.grab().save(
                dir + u"/field-editor-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
            // The dialog is closed before the window for this pass goes away.
            dialog->done(0);
        }
    }
}

// The editor is made of widgets, so a full GUI application is needed.
QTEST_MAIN(TestFieldEditor)
#include "tst_field_editor.moc"
