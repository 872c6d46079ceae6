// The AI usage cards, the bar chart, the notices and the on/off change flow,
// driven offscreen; with RAVOSK_SHOTS_DIR set, screenshots of the cards in
// light and dark.
#include "core/clock.h"
#include "theme/app_theme.h"
#include "features/ai/public/ai_elements.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "features/ai/ai_usage_cards.h"
#include "features/ai/ai_usage_history.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QDir>
#include <QJsonDocument>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace widgets;
using models::AiUsage;

namespace {

// 2025-03-02 12:00 UTC; the next reset 2025-03-03 00:00 UTC.
constexpr qint64 kNoon = 1740916800;

// Parses JSON into an AiUsage. Invalid JSON gives an empty object, and if fromJson yields nothing,
// qFatal ends the run.
AiUsage usageOf(const QByteArray &json)
{
    const auto u = AiUsage::fromJson(QJsonDocument::fromJson(json).object());
    if (!u)
        qFatal("bad usage JSON");
    return *u;
}

// Builds a usage reply for 2025-03-02 with fourteen history days: the table's thirteen days, then
// today with `today` Neurons. Each day's calls is Neurons / 16 truncated, so 2410 gives 150 and
// 1840.4 gives 115. reset_at is kNoon plus 12 hours, the next UTC midnight. extra is spliced in
// right after the history array, so it must begin with a comma.
QByteArray twoWeeks(double today, double limit, const QByteArray &extra = {})
{
    // The two zeros give the chart and the averages days with no use.
    static constexpr double days[] = {1820, 2410, 0, 3120, 2960, 1500, 1980, 4100, 3620, 2210, 0, 2890, 3310};
    QByteArray history = "[";
    for (int i = 0; i < 13; ++i) {
        // i = 0 gives 2025-02-17 and i = 12 gives 2025-03-01, the day before today's entry.
        const QDate d = QDate(2025, 3, 2).addDays(i - 13);
        history += "{\"date\":\"" + d.toString(Qt::ISODate).toUtf8() + "\",\"neurons\":" + QByteArray::number(days[i])
                   + ",\"calls\":" + QByteArray::number(int(days[i] / 16)) + "},";
    }
    history += "{\"date\":\"2025-03-02\",\"neurons\":" + QByteArray::number(today) + ",\"calls\":"
               + QByteArray::number(int(today / 16)) + "}]";
    // used_neurons_est matches today's history entry, so the card and the chart agree.
    return "{\"date_utc\":\"2025-03-02\",\"used_neurons_est\":" + QByteArray::number(today) + ",\"limit\":"
           + QByteArray::number(limit) + ",\"reset_at\":" + QByteArray::number(kNoon + 12 * 3600)
           + ",\"history\":" + history + extra + "}";
}

// Does nothing without RAVOSK_SHOTS_DIR. The file suffix comes from the current theme, so callers
// switch the theme before calling.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const bool dark = theme::AppTheme::dark();
    QVERIFY(w->grab().save(dir + u"/"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
}

// A page-coloured window holding the cards.
std::unique_ptr<QWidget> frame(const QList<QWidget *> &children, int width)
{
    // The returned window owns the children once they are added to its layout.
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
    window->setPalette(pal);
    auto *col = new QVBoxLayout(window.get());
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);
    for (QWidget *c : children)
        col->addWidget(c);
    window->resize(width, 100);
    // adjustSize lays the children out and may change the width. The width is then set back, and
    // the height is taken from the hint at that width.
    window->adjustSize();
    window->resize(width, window->sizeHint().height());
    return window;
}

} // namespace

// Widget-level tests with no server. Saves are fed through callables, time through a TestClock,
// and pointer input through QTest events.
class TestAiWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void usageCardStates_data();
    void usageCardStates();
    void sharedState();
    void resetTexts();
    void externalCard_data();
    void externalCard();
    void externalColumns();
    void chartRules();
    void historyFigures();
    void snacks();
    void confirmAnswers_data();
    void confirmAnswers();
    void changeFlow_data();
    void changeFlow();
    void screenshots_data();
    void screenshots();
    void gutter_data();
    void gutter();
    void hoverRow();
    void sourceBadge_data();
    void sourceBadge();
    void dots();
    void metaChipFits_data();
    void metaChipFits();
};

void TestAiWidgets::initTestCase()
{
    qputenv("RAVOSK_THEME", "light");
    theme::AppTheme::instance()->setDark(false, false);
}

// Resets the theme and deletes any top-level dialog a confirmation or change test left open. The
// deletion is deferred with deleteLater, so it happens on the next event loop pass.
void TestAiWidgets::cleanup()
{
    theme::AppTheme::instance()->setDark(false, false);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w))
            w->deleteLater();
    }
}

// Worked rows at alert 80 and limit 10000. 1840.4 is 18.404%, shown as "18%". 950 shows one
// decimal below 10 ("9.5%"), and exactly 10 shows none. 8000 reaches the threshold, so the card
// turns warning. 12300 is 123%, the card shows error and remaining stops at 0. Degraded shows
// error and the callout even at 62%. 12.5 is 0.125%, shown as "0.1%", with 9987.5 remaining shown
// as "9,988".
void TestAiWidgets::usageCardStates_data()
{
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<int>("alert");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("colour");  // ai, warning, error
    QTest::addColumn<bool>("callout");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("remaining");
    QTest::newRow("normal") << QByteArray(R"({"used_neurons_est":1840.4,"limit":10000})") << 80 << u"18%"_s << u"ai"_s
                            << false << u"1,840"_s << u"8,160 Neurons"_s;
    QTest::newRow("one decimal below 10") << QByteArray(R"({"used_neurons_est":950,"limit":10000})") << 80
                                          << u"9.5%"_s << u"ai"_s << false << u"950"_s << u"9,050 Neurons"_s;
    QTest::newRow("exactly 10") << QByteArray(R"({"used_neurons_est":1000,"limit":10000})") << 80 << u"10%"_s
                                << u"ai"_s << false << u"1,000"_s << u"9,000 Neurons"_s;
    QTest::newRow("at the threshold") << QByteArray(R"({"used_neurons_est":8000,"limit":10000})") << 80 << u"80%"_s
                                      << u"warning"_s << false << u"8,000"_s << u"2,000 Neurons"_s;
    QTest::newRow("over the limit") << QByteArray(R"({"used_neurons_est":12300,"limit":10000})") << 80 << u"123%"_s
                                    << u"error"_s << false << u"12,300"_s << u"0 Neurons"_s;
    QTest::newRow("degraded below 100") << QByteArray(R"({"used_neurons_est":6200,"limit":10000,"degraded":true})")
                                        << 80 << u"62%"_s << u"error"_s << true << u"6,200"_s << u"3,800 Neurons"_s;
    QTest::newRow("small fraction") << QByteArray(R"({"used_neurons_est":12.5,"limit":10000})") << 80 << u"0.1%"_s
                                    << u"ai"_s << false << u"12.5"_s << u"9,988 Neurons"_s;
}

void TestAiWidgets::usageCardStates()
{
    QFETCH(QByteArray, usage);
    QFETCH(int, alert);
    QFETCH(QString, percent);
    QFETCH(QString, colour);
    QFETCH(bool, callout);
    QFETCH(QString, used);
    QFETCH(QString, remaining);
    AiUsageCard card(u"今日 AI 用量"_s, {});
    card.setUsage(usageOf(usage), alert);
    QCOMPARE(card.percentText(), percent);
    const auto &tokens = theme::AppTheme::tokens();
    // Maps the row's colour name to the theme colour the card must use.
    const QColor expected = colour == "error"_L1     ? theme::AppTheme::scheme().error
                            : colour == "warning"_L1 ? tokens.warning
                                                     : tokens.groupColor(u"ai"_s).color;
    QCOMPARE(card.cardColor(), expected);
    QCOMPARE(card.showsDegradedCallout(), callout);
    QCOMPARE(fmtNeurons(card.state().used), used);
    const auto texts = card.findChildren<kit::Text *>();
    // The remaining text must appear in some kit::Text inside the card.
    QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [&](const kit::Text *t) { return t->text() == remaining; }));
    // The threshold line is "<alert>%（<Neurons at the threshold>）"; the Neurons part is written
    // out only for 80, which every row uses.
    QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [&](const kit::Text *t) {
        return t->text() == u"%1%（%2）"_s.arg(alert).arg(alert == 80 ? u"8,000"_s : QString());
    }));
}

// Shared case: own use of 4000 plus the other shop's 7000 gives 11000 of 10000. The percent is
// held at 100, the limit is reached and 0 remains. Without a quota, 4000 of 10000 at alert 40 sits
// exactly on the threshold, so nearThreshold is set and 6000 remains.
void TestAiWidgets::sharedState()
{
    core::SharedQuota quota;
    quota.used = 4000;
    quota.limit = 10000;
    quota.parts = {{u"5"_s, u"沐光美甲工作室"_s, 7000.0}};
    const AiUsage own = usageOf(R"({"used_neurons_est":4000,"limit":10000})");
    const AiUsageState s = AiUsageState::of(own, 80, quota);
    QVERIFY(s.shared);
    QCOMPARE(s.percent, 100.0);  // a shared percentage never exceeds 100
    QVERIFY(s.reached);
    QCOMPARE(s.used, 11000.0);
    QCOMPARE(s.remaining, 0.0);
    const AiUsageState alone = AiUsageState::of(own, 40, std::nullopt);
    QVERIFY(!alone.shared);
    QVERIFY(alone.nearThreshold);
    QCOMPARE(alone.remaining, 6000.0);
}

void TestAiWidgets::resetTexts()
{
    // Fixed at kNoon, so "now" is 12:00 UTC on 2025-03-02.
    core::TestClock clock(QDateTime::fromSecsSinceEpoch(kNoon, QTimeZone::utc()));
    AiUsageCard card(u"今日 AI 用量"_s, {});
    card.setClock(&clock);
    card.setUsage(usageOf(R"({"used_neurons_est":1,"limit":10})"), 80);
    // With no reset_at in the reply, only the daily reset time is shown: 00:00 UTC is 08:00 Taiwan
    // time.
    QCOMPARE(card.resetShort(), u"台灣時間 08:00"_s);
    QCOMPARE(card.resetTooltip(), u"每天台灣時間 08:00・每天台灣時間 08:00 重置"_s);
    card.setUsage(usageOf(twoWeeks(100, 10000)), 80);
    // twoWeeks sets reset_at 12 hours after the clock, so the relative form reads 12 hours, and
    // the tooltip gives the date 3/3.
    QCOMPARE(card.resetShort(), u"約 12 小時後（08:00）"_s);
    QCOMPARE(card.resetTooltip(), u"3/3 08:00（約 12 小時 0 分後）・每天台灣時間 08:00 重置"_s);
}

// Worked rows. 66000 + 8400 = 74400 of 300000 is 24.8%, shown as "25%". 4950 of 300000 is 1.65%,
// shown as "1.7%". 900 + 300 = 1200 of 1000 is held at "100%" and reached. A limit of 0 shows the
// no-limit text, and degraded makes it reached. Without cost_usd the cost is "—", and 0.5 shows
// three decimals. With no provider, the subtitle says Cloudflare is in use.
void TestAiWidgets::externalCard_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("limitValue");
    QTest::addColumn<QString>("cost");
    QTest::newRow("no limit, degraded")
        << QByteArray(R"({"provider":"openai","model":"gpt-4o-mini","limit_tokens":0,"degraded":true,"today":{"in_tokens":1200,"out_tokens":300}})")
        << true << u"OpenAI · gpt-4o-mini・台灣時間 00:00 重置"_s << u"不限制"_s << u"—"_s;
    QTest::newRow("limited, priced")
        << QByteArray(R"({"provider":"gemini","limit_tokens":300000,"today":{"in_tokens":66000,"out_tokens":8400,"cost_usd":0.5}})")
        << false << u"Gemini・台灣時間 00:00 重置"_s << u"25%"_s << u"US$ 0.500"_s;
    QTest::newRow("over the limit")
        << QByteArray(R"({"provider":"openai","model":"gpt-4o","limit_tokens":1000,"today":{"in_tokens":900,"out_tokens":300}})")
        << true << u"OpenAI · gpt-4o・台灣時間 00:00 重置"_s << u"100%"_s << u"—"_s;
    QTest::newRow("cloudflare in use") << QByteArray(R"({"limit_tokens":300000,"today":{"in_tokens":4950}})") << false
                                       << u"目前使用 Cloudflare 模型；以下是今天稍早使用外部模型的用量"_s << u"1.7%"_s
                                       << u"—"_s;
}

void TestAiWidgets::externalCard()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reached);
    QFETCH(QString, subtitle);
    QFETCH(QString, limitValue);
    QFETCH(QString, cost);
    const auto usage = models::AiExternalUsage::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(usage);
    AiExternalUsageCard card;
    card.setUsage(*usage);
    QCOMPARE(card.limitReached(), reached);
    QStringList texts;
    for (const kit::Text *t : card.findChildren<kit::Text *>())
        texts << t->text();
    // On failure, every text in the card is printed to show what was there.
    QVERIFY2(texts.contains(subtitle), qPrintable(texts.join(u" | "_s)));
    QVERIFY2(texts.contains(limitValue), qPrintable(texts.join(u" | "_s)));
    QVERIFY2(texts.contains(cost), qPrintable(texts.join(u" | "_s)));
    // The error colour is checked only for rows that reach the limit.
    if (reached)
        QCOMPARE(card.cardColor(), theme::AppTheme::scheme().error);
}

void TestAiWidgets::externalColumns()
{
    AiExternalUsageCard card;
    // An empty usage is enough, since only the layout is checked.
    card.setUsage({});
    card.resize(760, 300);  // 720 inside the padding
    card.show();
    QCOMPARE(card.columns(), 4);
    card.resize(759, 300);
    // One pixel under 720 inside the padding drops the card from four columns straight to two.
    QCOMPARE(card.columns(), 2);
}

// The bar chart's static rules. Under 360 pixels, every third day is labelled, counted back from
// the last; from 360 to 519, every second day; from 520, every day. Counting back from index 13 in
// steps of 3 gives indices 13, 10, 7, 4 and 1, which are days 14, 11, 8, 5 and 2.
void TestAiWidgets::chartRules()
{
    // 14 days under 360 wide: days 2, 5, 8, 11 and 14 carry labels.
    QList<int> labelled;
    for (int i = 0; i < 14; ++i) {
        if (AiUsageBarChart::hasLabel(i, 14, 359))
            labelled << i + 1;
    }
    QCOMPARE(labelled, (QList<int>{2, 5, 8, 11, 14}));
    QCOMPARE(AiUsageBarChart::labelStep(360), 2);
    QCOMPARE(AiUsageBarChart::labelStep(519), 2);
    QCOMPARE(AiUsageBarChart::labelStep(520), 1);
    // md drops leading zeros and keeps non-numeric parts as they are; text without dashes comes
    // back unchanged.
    QCOMPARE(AiUsageBarChart::md(u"2025-03-02"_s), u"3/2"_s);
    QCOMPARE(AiUsageBarChart::md(u"2025-x-09"_s), u"x/9"_s);
    QCOMPARE(AiUsageBarChart::md(u"20250302"_s), u"20250302"_s);
    // Any non-zero day gets at least 2 pixels; 1 of 100000 would be far under one pixel. 5000 of
    // 10000 over 168 pixels is 84.
    QCOMPARE(AiUsageBarChart::barHeight(1, 100000, 168), 2.0);
    QCOMPARE(AiUsageBarChart::barHeight(0, 100000, 168), 0.0);
    QCOMPARE(AiUsageBarChart::barHeight(5000, 10000, 168), 84.0);

    AiUsageBarChart chart;
    chart.setDays(QList<models::UsageDay>(14, models::UsageDay{u"2025-03-01"_s, 0, 0}), 0);
    // The top of the scale is 8% above the largest figure: all-zero days with no limit give 1 ×
    // 1.08, and 12000 over a limit of 10000 gives 12000 × 1.08 = 12960.
    QCOMPARE(chart.scaleTop(), 1.08);
    chart.setDays({{u"2025-03-01"_s, 12000, 700}}, 10000);
    QCOMPARE(chart.scaleTop(), 12960.0);
    QCOMPARE(chart.tooltipOf(0), u"2025-03-01（UTC）\n12,000 Neurons · 700 次"_s);

    // The pointer over a slot makes that day the hovered one.
    chart.setDays(QList<models::UsageDay>(14, models::UsageDay{u"2025-03-01"_s, 10, 1}), 100);
    // Fourteen days over 560 pixels; the pointer at x = 45 lands in the slot of index 1.
    chart.resize(560, AiUsageBarChart::kHeight);
    chart.show();
    QTest::mouseMove(&chart, QPoint(45, 100));
    QCOMPARE(chart.hovered(), std::optional<int>(1));
}

// Only days inside the window ending at date_utc count, so the 2025-02-01 entry is left out. 100 +
// 50.5 = 150.5 is shown as "151", the average over the two days with use is 75.25, shown as
// "75.3", and calls are 7 + 3 = 10. With no history, the average shows "0".
void TestAiWidgets::historyFigures()
{
    AiUsageHistoryCard card;
    card.setUsage(usageOf(R"({"date_utc":"2025-03-02","limit":10000,"history":[
        {"date":"2025-02-28","neurons":100,"calls":7},{"date":"2025-03-02","neurons":50.5,"calls":3},
        {"date":"2025-02-01","neurons":999,"calls":99}]})"));
    QCOMPARE(card.totalText(), u"151"_s);
    QCOMPARE(card.averageText(), u"75.3"_s);  // two days with use
    QCOMPARE(card.callsText(), u"10"_s);
    card.setUsage(usageOf(R"({"date_utc":"2025-03-02","limit":0})"));
    QCOMPARE(card.averageText(), u"0"_s);
}

// Each window shows its own notice, read back with floatingNoticeText.
void TestAiWidgets::snacks()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    showAiSnack(&window, u"已儲存"_s);
    QCOMPARE(kit::floatingNoticeText(&window), u"已儲存"_s);
    QVERIFY(!kit::floatingNoticeIsError(&window));
    QVERIFY(!kit::floatingNoticeAction(&window));

    bool undone = false;
    showAiSnack(&window, u"已刪除文件"_s, {u"復原"_s, [&] { undone = true; }});
    QVERIFY(kit::floatingNoticeAction(&window));
    // A notice with an action stays past the time a plain one shown with it
    // goes; the next one replaces it.
    QWidget beside;
    beside.resize(600, 400);
    beside.show();
    showAiSnack(&beside, u"已儲存"_s);
    // The plain notice on the other window goes away within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(&beside), QString(), 10000);
    // The notice with an action is still showing after that.
    QCOMPARE(kit::floatingNoticeText(&window), u"已刪除文件"_s);
    showAiSnack(&window, u"儲存失敗：伺服器發生錯誤"_s, {}, true);
    QCOMPARE(kit::floatingNoticeText(&window), u"儲存失敗：伺服器發生錯誤"_s);
    QVERIFY(kit::floatingNoticeIsError(&window));
    // Replacing a notice does not run its action.
    QVERIFY(!undone);

    showAiSnack(&window, u"已刪除文件"_s, {u"復原"_s, [&] { undone = true; }});
    kit::floatingNoticeAction(&window)->click();
    QVERIFY(undone);
    // Clicking the action runs it and closes the notice.
    QTRY_COMPARE(kit::floatingNoticeText(&window), QString());
}

void TestAiWidgets::confirmAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirm") << u"confirm"_s << true;
    QTest::newRow("cancel") << u"cancel"_s << false;
    QTest::newRow("close button") << u"close"_s << false;
    QTest::newRow("escape") << u"escape"_s << false;
}

// Of the four ways to end the dialog, only the confirm button answers true; the close button and
// Escape answer false like cancel.
void TestAiWidgets::confirmAnswers()
{
    QFETCH(QString, how);
    QWidget window;
    window.resize(700, 500);
    window.show();
    std::optional<bool> got;
    kit::AppDialog *dialog = showAiConfirm(&window, u"刪除後無法復原。"_s, u"刪除"_s, kit::Icon::warning,
                                           u"刪除文件？"_s, [&](bool a) { got = a; }, true);
    QTRY_VERIFY(dialog->isVisible());
    const auto buttons = dialog->findChildren<kit::Button *>();
    if (how == "confirm"_L1 || how == "cancel"_L1) {
        const QString label = how == "confirm"_L1 ? u"刪除"_s : u"取消"_s;
        auto it = std::find_if(buttons.cbegin(), buttons.cend(), [&](kit::Button *b) { return b->text() == label; });
        QVERIFY(it != buttons.cend());
        (*it)->click();
    } else if (how == "close"_L1) {
        dialog->closeButton()->click();
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QTRY_VERIFY(got.has_value());
    // Compares with the row's "answer" column.
    QTEST(*got, "answer");
}

// Turning on saves at once with no dialog. Turning off asks first, and cancelling sends nothing. A
// failed save reports false and shows the error as a notice.
void TestAiWidgets::changeFlow_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<QString>("dialogAnswer");  // "", "confirm", "cancel"
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("notice");
    QTest::newRow("on asks nothing") << true << u""_s << false << true << u"已開啟 AI 客服，AI 會自動回答顧客"_s;
    QTest::newRow("off, cancelled") << false << u"cancel"_s << false << false << u""_s;
    QTest::newRow("off, confirmed") << false << u"confirm"_s << false << true
                                    << u"已關閉 AI 客服，顧客的訊息會留在收件匣"_s;
    QTest::newRow("save fails") << true << u""_s << true << false << u"無法變更：伺服器發生錯誤"_s;
}

void TestAiWidgets::changeFlow()
{
    QFETCH(bool, wanted);
    QFETCH(QString, dialogAnswer);
    QFETCH(bool, fails);
    QFETCH(bool, saved);
    QFETCH(QString, notice);
    QWidget window;
    window.resize(700, 500);
    window.show();
    QList<bool> sent;
    // Records each flag sent and calls done before returning. A failure passes an ApiError with
    // status 500, whose message the flow shows after "無法變更：".
    const AiEnabledSave save = [&](bool flag, std::function<void(const std::optional<core::ApiError> &)> done) {
        sent << flag;
        if (fails)
            done(core::ApiError(core::ApiException{u"server"_s, u"伺服器發生錯誤"_s, 500, {}}));
        else
            done(std::nullopt);
    };
    std::optional<bool> result;
    setAiEnabled(&window, wanted, save, [&](bool s) { result = s; });
    if (!dialogAnswer.isEmpty()) {
        kit::AppDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<kit::AppDialog *>()) != nullptr);
        QStringList texts;
        for (const kit::Text *t : dialog->findChildren<kit::Text *>())
            texts << t->text();
        QVERIFY(texts.contains(u"關閉 AI 客服？"_s));
        QVERIFY(sent.isEmpty());  // nothing is sent before the answer
        // The confirm button's label matches the question asked.
        const QString label = dialogAnswer == "confirm"_L1 ? u"關閉 AI 客服"_s : u"取消"_s;
        const auto buttons = dialog->findChildren<kit::Button *>();
        auto it = std::find_if(buttons.cbegin(), buttons.cend(), [&](kit::Button *b) { return b->text() == label; });
        QVERIFY(it != buttons.cend());
        (*it)->click();
    }
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, saved);
    // Cancel sends nothing; every other row sends the wanted value exactly once.
    QCOMPARE(sent, dialogAnswer == "cancel"_L1 ? QList<bool>() : QList<bool>{wanted});
    // A cancelled change leaves no notice, so the text is empty.
    QCOMPARE(kit::floatingNoticeText(&window), notice);
    QCOMPARE(kit::floatingNoticeIsError(&window), fails);
}

void TestAiWidgets::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The colour checks run even without RAVOSK_SHOTS_DIR; only the file writes are skipped.
void TestAiWidgets::screenshots()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    core::TestClock clock(QDateTime::fromSecsSinceEpoch(kNoon, QTimeZone::utc()));
    const struct {
        const char *name;
        QByteArray usage;
        int alert;
    } cards[] = {
        {"ai-usage-normal", twoWeeks(1840.4, 10000), 80},
        {"ai-usage-near", twoWeeks(8650, 10000), 80},
        {"ai-usage-degraded", twoWeeks(10240, 10000, ",\"degraded\":true"), 80},
    };
    for (const auto &c : cards) {
        auto *card = new AiUsageCard(u"今日 AI 用量"_s, {});
        card->setClock(&clock);
        card->setUsage(usageOf(c.usage), c.alert);
        auto *history = new AiUsageHistoryCard;
        history->setUsage(usageOf(c.usage));
        auto window = frame({card, history}, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Only the third row is error: 1840.4 (18.4%) stays ai and 8650 (86.5%) is warning, while
        // 10240 of 10000 with degraded is error.
        QCOMPARE(card->cardColor() == theme::AppTheme::scheme().error, QByteArray(c.name).endsWith("degraded"));
        saveShot(window.get(), QString::fromLatin1(c.name));
    }

    // The shared allowance's note inside the card.
    core::SharedQuota quota;
    quota.used = 1840;
    quota.limit = 10000;
    // A part with no figure stands for a shop whose use is not known.
    quota.parts = {{u"5"_s, u"沐光美甲工作室"_s, 2310.0}, {u"7"_s, u"晨曦髮藝 台中店"_s, std::nullopt}};
    auto *note = new SharedQuotaNote(quota);
    auto shared = frame({note}, 720);
    shared->show();
    QVERIFY(QTest::qWaitForWindowExposed(shared.get()));
    saveShot(shared.get(), u"ai-usage-shared-note"_s);

    const auto ext = models::AiExternalUsage::fromJson(QJsonDocument::fromJson(
        R"({"provider":"openai","model":"gpt-4o-mini","limit_tokens":300000,"today":{"calls":58,"in_tokens":95700,"out_tokens":12180,"errors":2,"fallbacks":1,"cost_usd":0.0216}})").object());
    const auto extNoLimit = models::AiExternalUsage::fromJson(QJsonDocument::fromJson(
        R"({"limit_tokens":0,"degraded":true,"today":{"calls":3,"in_tokens":4950,"out_tokens":630}})").object());
    auto *wide = new AiExternalUsageCard;
    wide->setUsage(*ext);
    auto *narrow = new AiExternalUsageCard;
    narrow->setUsage(*extNoLimit);
    // An 860-wide frame with 24-pixel margins leaves 812 for the card, enough for four columns;
    // 560 leaves 512, so two.
    auto extWindow = frame({wide}, 860);
    extWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(extWindow.get()));
    QCOMPARE(wide->columns(), 4);
    saveShot(extWindow.get(), u"ai-usage-external"_s);
    auto extNarrow = frame({narrow}, 560);
    extNarrow->show();
    QVERIFY(QTest::qWaitForWindowExposed(extNarrow.get()));
    QCOMPARE(narrow->columns(), 2);
    saveShot(extNarrow.get(), u"ai-usage-external-limit"_s);

    // Sharp at another scale: the chart painted at twice the pixels.
    auto *chart = new AiUsageHistoryCard;
    chart->setUsage(usageOf(twoWeeks(1840.4, 10000)));
    auto small = frame({chart}, 340);
    small->show();
    QVERIFY(QTest::qWaitForWindowExposed(small.get()));
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        // A pixmap twice the window's size with device pixel ratio 2 makes render paint at double
        // resolution. It is filled transparent first so unpainted pixels are defined.
        QPixmap hi(small->size() * 2);
        hi.setDevicePixelRatio(2);
        hi.fill(Qt::transparent);
        small->render(&hi);
        QVERIFY(hi.save(dir + u"/ai-usage-history-narrow-2x-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
}

// Side margins by width: below 600 it is 16, from 600 to 899 it is 24, from 900 it is 32. The
// bottom margin defaults to 32.
void TestAiWidgets::gutter_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("side");
    QTest::newRow("599") << 599 << 16;
    QTest::newRow("600") << 600 << 24;
    QTest::newRow("899") << 899 << 24;
    QTest::newRow("900") << 900 << 32;
}

void TestAiWidgets::gutter()
{
    QFETCH(int, width);
    QFETCH(int, side);
    QCOMPARE(aiGutter(width), QMargins(side, 0, side, 32));
    // The second argument replaces only the bottom margin.
    QCOMPARE(aiGutter(width, 8).bottom(), 8);
}

void TestAiWidgets::hoverRow()
{
    const auto &tokens = theme::AppTheme::tokens();
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    int taps = 0;
    // plain has no tap action, so the pointer and clicks must leave it unchanged.
    auto *plain = new AiHoverRow(new QLabel(u"不可點"_s), {}, false, true, QMargins(12, 8, 12, 8), 48);
    auto *tappable = new AiHoverRow(new QLabel(u"可點"_s), [&] { ++taps; }, false, false, QMargins(12, 8, 12, 8), 48);
    auto *selected = new AiHoverRow(new QLabel(u"已選"_s), [&] { ++taps; }, true, false, QMargins(12, 8, 12, 8), 48);
    for (QWidget *w : {static_cast<QWidget *>(plain), static_cast<QWidget *>(tappable), static_cast<QWidget *>(selected)})
        col->addWidget(w);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Without a tap action the pointer changes nothing.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(plain, &enter);
    QVERIFY(!plain->hovered());
    // An invalid QColor means no fill is drawn.
    QVERIFY(!plain->background().isValid());
    QCOMPARE(plain->cursor().shape(), Qt::ArrowCursor);

    QApplication::sendEvent(tappable, &enter);
    QVERIFY(tappable->hovered());
    QCOMPARE(tappable->background(), tokens.hover);
    QCOMPARE(tappable->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tappable, &leave);
    QVERIFY(!tappable->background().isValid());
    // The click lands near the right edge, away from the label, so the row itself takes it.
    QTest::mouseClick(tappable, Qt::LeftButton, {}, QPoint(tappable->width() - 4, tappable->height() / 2));  // an empty part
    QCOMPARE(taps, 1);

    // A selected row keeps its fill under the pointer.
    QApplication::sendEvent(selected, &enter);
    // The selected fill wins over the hover fill.
    QCOMPARE(selected->background(), tokens.selected);
}

// Known kinds map to a fixed label, icon and tooltip. An empty or unknown kind shows the kind
// itself as the label, with the help icon and no tooltip.
void TestAiWidgets::sourceBadge_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("ai") << u"ai"_s << u"AI"_s << int(kit::Icon::autoAwesome) << u"由 AI 模型依系統風格指令與知識庫產生回覆"_s;
    QTest::newRow("handoff") << u"handoff"_s << u"轉人工"_s << int(kit::Icon::person) << u"顧客要求真人客服，已轉接"_s;
    QTest::newRow("skip") << u"skip_keyword"_s << u"不回覆"_s << int(kit::Icon::block)
                          << u"訊息完全符合「回覆規則」的不回覆關鍵字，AI 不會回覆"_s;
    QTest::newRow("empty") << u""_s << u""_s << int(kit::Icon::help) << u""_s;
    QTest::newRow("unexpected") << u"magic"_s << u"magic"_s << int(kit::Icon::help) << u""_s;
}

void TestAiWidgets::sourceBadge()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    QFETCH(int, icon);
    QFETCH(QString, tooltip);
    std::unique_ptr<AiPill> badge(aiSourceBadge(kind));
    QCOMPARE(badge->label(), label);
    QCOMPARE(int(badge->icon().value()), icon);
    QCOMPARE(badge->toolTip(), tooltip);
    // Unknown kinds also fall back to the muted fill.
    if (icon == int(kit::Icon::help))
        QCOMPARE(badge->backgroundColor(), theme::AppTheme::tokens().fillMuted);
}

void TestAiWidgets::dots()
{
    // The filled count is held between 0 and 5.
    QCOMPARE(AiDots(3).filled(), 3);
    QCOMPARE(AiDots(0).filled(), 0);
    QCOMPARE(AiDots(-2).filled(), 0);
    QCOMPARE(AiDots(7).filled(), 5);
    AiDots three(3);
    three.show();
    // The grab is read at dot k's centre, x = 10k + 3.5 and y = 3.5, scaled by the image's device
    // pixel ratio. With three filled, index 2 is in the ai colour and index 3 is in the hairline
    // colour.
    const QImage shot = three.grab().toImage();
    const QColor ai = theme::AppTheme::tokens().groupColor(u"ai"_s).color;
    const QColor hairline = theme::AppTheme::tokens().border;
    // The middle of the third dot in the ai colour, of the fourth in the hairline colour.
    QCOMPARE(shot.pixelColor(int((2 * 10 + 3.5) * shot.devicePixelRatio()), int(3.5 * shot.devicePixelRatio())).rgb(),
             ai.rgb());
    QCOMPARE(shot.pixelColor(int((3 * 10 + 3.5) * shot.devicePixelRatio()), int(3.5 * shot.devicePixelRatio())).rgb(),
             hairline.rgb());
}

void TestAiWidgets::metaChipFits_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("time") << u"8,820 ms"_s;
    QTest::newRow("short time") << u"180 ms"_s;
    QTest::newRow("usage") << u"≈ 38.6 Neurons"_s;
    QTest::newRow("model") << u"llama-3.1-8b-instruct"_s;
}

// The chip is drawn at its own size hint and again 120 pixels wider. Everything left of where the
// fitted chip's right end starts to curve must match, so a hint too small to hold the label would
// show up as an elided label. For a 120 × 24 hint, the first 107 logical pixels are compared.
void TestAiWidgets::metaChipFits()
{
    QFETCH(QString, label);
    // At its own size the chip draws what a roomier chip draws: the whole
    // label, not one cut short with "…".
    AiMetaChip chip(kit::Icon::schedule, label, u"回覆耗時"_s);
    const QSize own = chip.sizeHint();
    chip.resize(own);
    const QImage fitted = chip.grab().toImage();
    chip.resize(own.width() + 120, own.height());
    const QImage roomy = chip.grab().toImage();
    QCOMPARE(fitted.height(), roomy.height());
    // Left of where the fitted chip's right end starts to curve.
    const double dpr = fitted.devicePixelRatio();
    const QRect same(0, 0, int((own.width() - own.height() / 2 - 1) * dpr), fitted.height());
    QCOMPARE(fitted.copy(same), roomy.copy(same));
}

QTEST_MAIN(TestAiWidgets)
#include "tst_ai_widgets.moc"
