// The LINE question preview: the text that asks each kind of question, its
// quick replies, the sample answers, the chat for no questions and the
// confirmation card's rows.
#include "theme/app_theme.h"
#include "features/booking/rules/line_question_preview.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;
using models::BookingFormField;
using models::FormFieldType;
using Kind = LineQuestionPreview::Item::Kind;

namespace {

// Every row in asking_data builds its field here, so each row shares the same key and label. That
// is why every expected prompt starts with the same label text. Placeholder, help and options are
// empty unless a row passes them.
BookingFormField question(FormFieldType type, bool required, const QString &placeholder = {}, const QString &help = {},
                          const QStringList &options = {})
{
    BookingFormField f;
    f.key = u"q"_s;
    f.label = u"過敏"_s;
    f.type = type;
    f.required = required;
    f.placeholder = placeholder;
    f.help = help;
    f.options = options;
    return f;
}

// Eight options is two more than the six option pills the "optional multiselect of 8" row expects.
// That row shows A to F, then an ellipsis pill, then the done pill, then skip.
const QStringList kEight{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s, u"H"_s};

} // namespace

class TestQuestionPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asking_data();
    void asking();
    void noQuestions();
    void chatOrder();
    void screenshots();
};

// The rows show the rules the three helpers keep. An optional field adds the optional suffix to
// its prompt and puts a skip pill last. A placeholder becomes an example line with the example
// prefix added only if it is not already there. A help line goes between the prompt and the
// example. Select and date ignore the placeholder. A select with no choices and a text with no
// example each get a bracketed sample answer. A multiselect's sample joins its first two options
// (or its only one). A date always offers the date pill.
void TestQuestionPreview::asking_data()
{
    QTest::addColumn<BookingFormField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pills");
    QTest::addColumn<QString>("answer");
    QTest::newRow("required text, example with 例如")
        << question(FormFieldType::text, true, u"例如：對花生過敏"_s) << u"請輸入過敏\n例如：對花生過敏"_s
        << QStringList{} << u"例如：對花生過敏"_s;
    QTest::newRow("textarea, help and bare example")
        << question(FormFieldType::textarea, true, u"對花生過敏"_s, u"方便我們準備"_s)
        << u"請輸入過敏\n方便我們準備\n例如：對花生過敏"_s << QStringList{} << u"對花生過敏"_s;
    QTest::newRow("text without example") << question(FormFieldType::text, true) << u"請輸入過敏"_s << QStringList{}
                                          << u"（顧客輸入的文字）"_s;
    QTest::newRow("optional number") << question(FormFieldType::number, false) << u"請輸入過敏（選填）"_s
                                     << QStringList{u"略過"_s} << u"2"_s;
    QTest::newRow("optional email") << question(FormFieldType::email, false, u"a@b.tw"_s)
                                    << u"請輸入過敏（選填）\n例如：a@b.tw"_s << QStringList{u"略過"_s}
                                    << u"yating.demo@example.com"_s;
    QTest::newRow("select") << question(FormFieldType::select, true, u"不顯示"_s, {}, {u"有"_s, u"沒有"_s})
                            << u"請選擇過敏"_s << QStringList{u"有"_s, u"沒有"_s} << u"有"_s;
    QTest::newRow("select without choices") << question(FormFieldType::select, true) << u"請選擇過敏"_s
                                            << QStringList{} << u"（選項）"_s;
    QTest::newRow("optional multiselect of 8")
        << question(FormFieldType::multiselect, false, {}, {}, kEight) << u"請選擇過敏（可複選，選完按「完成」）（選填）"_s
        << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"…"_s, u"完成"_s, u"略過"_s} << u"A、B"_s;
    QTest::newRow("multiselect of one") << question(FormFieldType::multiselect, true, {}, {}, {u"A"_s})
                                        << u"請選擇過敏（可複選，選完按「完成」）"_s
                                        << QStringList{u"A"_s, u"完成"_s} << u"A"_s;
    QTest::newRow("required date ignores its example")
        << question(FormFieldType::date, true, u"1990/01/01"_s) << u"請選擇過敏"_s << QStringList{u"📅 選擇日期"_s}
        << u"1990/05/12"_s;
    QTest::newRow("optional date") << question(FormFieldType::date, false) << u"請選擇過敏（選填）"_s
                                   << QStringList{u"📅 選擇日期"_s, u"略過"_s} << u"1990/05/12"_s;
}

// QTEST checks each helper against its own column, so a row that fails names the helper that went
// wrong.
void TestQuestionPreview::asking()
{
    QFETCH(BookingFormField, field);
    QTEST(lineQuestionText(field), "text");
    QTEST(lineQuickReplies(field), "pills");
    QTEST(lineSampleAnswer(field), "answer");
}

// With no questions and an empty shop name, the header falls back to a default title. The chat has
// six items in order: the name prompt, the customer's name, the phone prompt, the sample phone,
// the confirm card, and a closing note. The card has only the four fixed rows.
void TestQuestionPreview::noQuestions()
{
    LineQuestionPreview preview({}, u"剪髮"_s, {});
    QCOMPARE(preview.headerTitle(), u"你的官方帳號"_s);
    const QList<LineQuestionPreview::Item> items = preview.items();
    QCOMPARE(items.size(), 6);
    QCOMPARE(items[0].text, u"請問您的大名？"_s);
    QCOMPARE(items[1].kind, Kind::customer);
    QCOMPARE(items[2].text, u"請輸入手機號碼"_s);
    QCOMPARE(items[3].text, u"0912345678"_s);
    QCOMPARE(items[4].kind, Kind::confirm);
    // The whole Item is compared, so the note's third member must be empty as well as its kind and
    // text matching.
    QCOMPARE(items[5], (LineQuestionPreview::Item{Kind::note, u"沒有自訂問題：填完姓名電話後直接顯示確認卡片。"_s, {}}));
    QStringList labels;
    for (const auto &row : preview.confirmRows())
        labels << row.first;
    QCOMPARE(labels, (QStringList{u"服務"_s, u"時間"_s, u"姓名"_s, u"電話"_s}));
    QCOMPARE(preview.confirmRows().first().second, u"剪髮"_s);
    // The time row holds a fixed sample, not the current time, so this comparison does not depend
    // on the day the test runs.
    QCOMPARE(preview.confirmRows().at(1).second, u"5/20（三）14:00"_s);
}

// Questions keep the order they are passed in, even when the optional one comes first. The
// optional number question adds shop, quickReplies (its skip pill) and customer. The required text
// question has no pills, so it adds only shop and customer. That makes 4 + 3 + 2 + confirm = 10
// items, with no note.
void TestQuestionPreview::chatOrder()
{
    BookingFormField optional = question(FormFieldType::number, false);
    optional.label = u"人數"_s;
    BookingFormField required = question(FormFieldType::text, true);
    LineQuestionPreview preview({optional, required}, u"染髮"_s, u"晨光美學沙龍"_s);
    QCOMPARE(preview.headerTitle(), u"晨光美學沙龍"_s);
    QList<Kind> kinds;
    for (const auto &item : preview.items())
        kinds << item.kind;
    // Name, phone, then each question with its replies and answer; no note.
    QCOMPARE(kinds, (QList<Kind>{Kind::shop, Kind::customer, Kind::shop, Kind::customer, Kind::shop,
                                 Kind::quickReplies, Kind::customer, Kind::shop, Kind::customer, Kind::confirm}));
    // The card has the four fixed rows, then one per question in order. Each question row is
    // labelled with the field's label and holds its sample answer: "2" for the number, the
    // bracketed text for a text field with no example.
    const auto rows = preview.confirmRows();
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[4], (std::pair<QString, QString>{u"人數"_s, u"2"_s}));
    QCOMPARE(rows[5], (std::pair<QString, QString>{u"過敏"_s, u"（顧客輸入的文字）"_s}));
    // The card's name row (index 2) must equal the customer's name reply (item 1), so both come
    // from the same sample name.
    QCOMPARE(rows[2].second, preview.items()[1].text);
    // Taller with more to say.
    LineQuestionPreview empty({}, u"染髮"_s, {});
    // heightForWidth grows with the number of items, so two questions must measure taller than the
    // bare chat at the same width.
    QVERIFY(preview.heightForWidth(340) > empty.heightForWidth(340));
}

// Skipped unless the directory variable is set, and mkpath creates the directory if needed. The
// scope guard puts back the light theme even when a failed QVERIFY returns early. Each theme is
// rendered at both widths, resized to heightForWidth so the grab holds the whole chat.
void TestQuestionPreview::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    BookingFormField choice = question(FormFieldType::multiselect, false, {}, u"可以多選"_s, kEight);
    choice.label = u"想加購的服務"_s;
    const QList<BookingFormField> questions{question(FormFieldType::text, true, u"例如：對花生過敏"_s), choice,
                                            question(FormFieldType::date, true)};
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {360, 300}) {
            LineQuestionPreview preview(questions, u"女生剪髮"_s, u"晨光美學沙龍"_s);
            preview.resize(width, preview.heightForWidth(width));
            QVERIFY(preview.grab().save(
                dir + u"/line-question-preview-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestQuestionPreview)
#include "tst_question_preview.moc"
