// The AI page's tester and missed questions against the real stand-in: the
// tester's history (errors, empty replies, the 12-turn cap, a retry without
// a second bubble) as the Worker received it, the chat kept across a visit
// to another section; the missed questions' next selection after an answer,
// ignore and reopen with the "待補充問題 N" count following, the selection
// kept across a visit, the inline and dialog answers and their failures.
// Screenshots with RAVOSK_SHOTS_DIR.
#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/knowledge/knowledge_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "user_input.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "features/knowledge/ai_misses_tab.h"
#include "features/knowledge/ai_tester_tab.h"

#include <QDir>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using pages::AiSection;
using pages::KnowledgePage;
using widgets::AiMissesTab;
using widgets::AiTesterTab;
using widgets::MissAnswerDialog;
using widgets::MissDelegate;

namespace {

// Every wait on a round trip to the server process uses this 20-second limit, so a slow Worker
// call fails the check instead of hanging the run.
constexpr int kWaitMs = 20000;

// The seeded open questions, most asked first, then the latest asked.
const QStringList kOpenOrder = {
    u"請問有賣洗髮精嗎？可以帶回家用的那種"_s, u"學生有優惠嗎？"_s,        u"燙完多久可以洗頭？"_s,
    u"請問可以開統編嗎"_s,                     u"頭皮很癢會不會是染髮過敏？"_s, u"你們有做頭皮檢測嗎"_s,
    u"可以幫狗狗剪毛嗎？"_s,                   u"新娘秘書到府服務怎麼收費？"_s,
};

// "u:text" for a customer turn, "a" for an answer.
QStringList turnsOf(const QList<models::ChatTurn> &turns)
{
    // Each user turn becomes "u:" plus its text, and every other role collapses to "a", so
    // expected histories check who spoke and what the customer sent without depending on reply
    // wording; {user "停車 1", answer} gives {"u:停車 1", "a"}.
    QStringList out;
    for (const models::ChatTurn &t : turns)
        out << (t.role == "user"_L1 ? u"u:"_s + t.text : u"a"_s);
    return out;
}

// The kinds of the chat's lines: u customer, r reply, e failure.
QString kindsOf(const AiTesterTab &tab)
{
    // fromCustomer is tested before error, so a customer line is always 'u' and only non-customer
    // lines split into 'e' and 'r'; a send that fails then succeeds reads "ueur".
    QString out;
    for (const AiTesterTab::Entry &e : tab.entries())
        out += e.fromCustomer ? u'u' : (e.error ? u'e' : u'r');
    return out;
}

kit::Button *missButton(KnowledgePage &page)
{
    // Finds the knowledge page's header button by object name; the tests read its text for the
    // open count and its hidden state once nothing is left.
    return page.findChild<kit::Button *>(u"aiMissesButton"_s);
}

} // namespace

// Every slot talks to one server process started in initTestCase; init restores the seeded rows
// and clears route failures before each slot, and cleanup drops notices, failures and dark mode
// after it, so slots do not depend on one another's order.
class TestAiTesterMisses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each *_data slot fills a table whose rows QTest runs one at a time through the slot of the
    // same name.
    void testerHistory_data();
    void testerHistory();
    void testerKeptAcrossSections();
    void testerStartPanelWhole_data();
    void testerStartPanelWhole();
    void testerFollowsTheNewest_data();
    void testerFollowsTheNewest();
    void missNextSelection_data();
    void missNextSelection();
    void missIgnoreReopen();
    void missKeptAcrossSections();
    void missBadgesFollowTheList();
    void missInlineFailures();
    void missNarrowDialog();
    void screenshots();

private:
    // Makes one Worker route answer with the given HTTP status; a status of 0 clears every
    // failure.
    void setSwitch(const QString &name, int status);
    AiTesterTab *openTester(KnowledgePage &page);
    AiMissesTab *openMisses(KnowledgePage &page);

    // The process owns the database the app reads; it must outlive the session and the controller
    // built on it.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<core::WorkspaceController> m_controller;
    // Copies of the kb, ai_misses and settings rows as first found; init writes them back so
    // answers, ignores and settings edits made by one slot never reach the next.
    QString m_seededKb;
    QString m_seededMisses;
    QString m_seededSettings;
};

void TestAiTesterMisses::setSwitch(const QString &name, int status)
{
    // The switches row holds at most one entry: setSwitch("ai_misses", 500) writes
    // {"ai_misses":500}, replacing any earlier switch, and status 0 writes {}.
    QVERIFY(m_standin->setKv(u"switches"_s, status ? u"{\"%1\":%2}"_s.arg(name).arg(status) : u"{}"_s));
}

void TestAiTesterMisses::initTestCase()
{
    // start() returns an error message, empty on success, which the next line reports on failure.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Signs in and selects workspace "1"; both calls return an empty string on success, and the
    // controller is then built on the session's authentication.
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<core::WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // load is asynchronous; the callback only sets a flag, and QTRY keeps the event loop running
    // until both the flag and the workspace are there.
    m_controller->load(nullptr, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded && m_controller->workspace(), kWaitMs);
    // Reads a row's JSON for workspace 1; a missing row becomes an empty string, which the check
    // below turns into a failure before any slot runs.
    const auto read = [&](const char *name) {
        return m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = '%1'"_s.arg(QLatin1String(name)))
            .value_or(QString());
    };
    m_seededKb = read("kb");
    m_seededMisses = read("ai_misses");
    m_seededSettings = read("settings");
    QVERIFY(!m_seededKb.isEmpty() && !m_seededMisses.isEmpty() && !m_seededSettings.isEmpty());
}

void TestAiTesterMisses::cleanupTestCase()
{
    // Torn down in reverse order of creation: the controller holds the session's authentication,
    // and both need the process.
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

void TestAiTesterMisses::init()
{
    // Restored before each slot, so each slot begins with the seeded eight open questions and the
    // AI settings as seeded, whatever the previous one answered, ignored or switched off.
    QVERIFY(m_standin->setKv(u"kb"_s, m_seededKb));
    QVERIFY(m_standin->setKv(u"ai_misses"_s, m_seededMisses));
    QVERIFY(m_standin->setKv(u"settings"_s, m_seededSettings));
    setSwitch({}, 0);
}

void TestAiTesterMisses::cleanup()
{
    // Clears the floating notice, any route failure and dark mode, the last left behind by the
    // screenshots slot.
    kit::hideFloatingNotice(nullptr);
    setSwitch({}, 0);
    theme::AppTheme::instance()->setDark(false, false);
}

AiTesterTab *TestAiTesterMisses::openTester(KnowledgePage &page)
{
    // Switches the section by its id string, then fetches the view by enum; qobject_cast yields
    // null if that view is not the expected tab, which callers verify.
    page.setSection(u"tester"_s);
    return qobject_cast<AiTesterTab *>(page.view(AiSection::tester));
}

AiMissesTab *TestAiTesterMisses::openMisses(KnowledgePage &page)
{
    page.setSection(u"misses"_s);
    return qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
}

// ---- tester

void TestAiTesterMisses::testerHistory_data()
{
    // Steps: "ok:<text>" sends and expects an answer, "fail:<text>" sends
    // while the test route fails, "off:<text>" sends while the AI is off (an
    // empty reply), "retry" presses the last failure's "重試" once the route
    // answers again.
    QTest::addColumn<QStringList>("steps");
    // The chat's line kinds as kindsOf writes them.
    QTest::addColumn<QString>("kinds");
    // Turns the Worker saw with the last message (an answer's time grows by
    // 40 ms per turn it received: 820 ms with none).
    QTest::addColumn<qint64>("lastMs");
    // The tab's kept history, in turnsOf form, after the last step.
    QTest::addColumn<QStringList>("history");

    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << u"ok:停車 %1"_s.arg(i);
    // Eight exchanges make 16 turns, and the history keeps only the newest 12, "停車 3" to "停車 8";
    // the eighth message went out with 12 earlier turns, so 820 + 12 × 40 = 1300 ms.
    QTest::newRow("twelve turns at most") << eight << u"urururururururur"_s << qint64(820 + 12 * 40)
                                          << QStringList{u"u:停車 3"_s, u"a"_s, u"u:停車 4"_s, u"a"_s, u"u:停車 5"_s,
                                                         u"a"_s, u"u:停車 6"_s, u"a"_s, u"u:停車 7"_s, u"a"_s,
                                                         u"u:停車 8"_s, u"a"_s};
    // The failed send leaves a customer line and an 'e' line; its customer turn stays in the
    // history with no answer, so the third message carried 3 turns: 820 + 120 = 940 ms.
    QTest::newRow("a failed message stays a turn")
        << QStringList{u"ok:停車 1"_s, u"fail:停車 2"_s, u"ok:停車 3"_s} << u"urueur"_s << qint64(820 + 3 * 40)
        << QStringList{u"u:停車 1"_s, u"a"_s, u"u:停車 2"_s, u"u:停車 3"_s, u"a"_s};
    // The retry turns the failure into a reply in place, so four lines, not a second "停車 2"
    // bubble; the retried message carried the 2 turns before it, 900 ms.
    QTest::newRow("retry without a second bubble")
        << QStringList{u"ok:停車 1"_s, u"fail:停車 2"_s, u"retry"_s} << u"urur"_s << qint64(820 + 2 * 40)
        << QStringList{u"u:停車 1"_s, u"a"_s, u"u:停車 2"_s, u"a"_s};
    // With the AI off the reply is empty: it still shows as an 'r' line but adds no turn, so the
    // second message carried only "u:停車 1", 860 ms.
    QTest::newRow("an empty reply is left out")
        << QStringList{u"off:停車 1"_s, u"ok:停車 2"_s} << u"urur"_s << qint64(820 + 1 * 40)
        << QStringList{u"u:停車 1"_s, u"u:停車 2"_s, u"a"_s};
}

void TestAiTesterMisses::testerHistory()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, kinds);
    QFETCH(qint64, lastMs);
    QFETCH(QStringList, history);
    // The page opens straight on the tester and is never shown; sends go through the input and
    // Return key events alone.
    KnowledgePage page(m_controller.get(), u"tester"_s);
    page.resize(1280, 860);
    AiTesterTab *tab = qobject_cast<AiTesterTab *>(page.view(AiSection::tester));
    QVERIFY(tab);
    for (const QString &step : std::as_const(steps)) {
        const qsizetype entriesBefore = tab->entries().size();
        // The route must answer again before the retry, so every switch is cleared first.
        if (step == "retry"_L1) {
            setSwitch({}, 0);
            QVERIFY(tab->retryButton());
            tab->retryButton()->click();
        } else {
            // "fail:停車 2" gives kind "fail" and message "停車 2"; section(':', 1) keeps everything
            // after the first colon, so a message may itself hold colons.
            const QString kind = step.section(u':', 0, 0);
            const QString message = step.section(u':', 1);
            setSwitch(u"ai_test_chat"_s, kind == "fail"_L1 ? 500 : 0);
            // ai.enabled is written on every step, back to true unless this step is "off", so one
            // empty reply does not silence the steps after it.
            QVERIFY(m_standin->sql(u"UPDATE kv SET json = json_set(json, '$.ai.enabled', json('%1')) WHERE"
                                   u" workspace_id = 1 AND name = 'settings'"_s.arg(kind == "off"_L1 ? u"false"_s : u"true"_s)));
            tab->input()->setPlainText(message);
            QTest::keyClick(tab->input(), Qt::Key_Return);
        }
        // sending must turn true as soon as the send starts, before the wait for it to end.
        QVERIFY(tab->sending());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->sending(), kWaitMs);
        // Only checks the chat did not shrink: a send adds lines while a retry may keep the count.
        QVERIFY(tab->entries().size() > entriesBefore - 1);
    }
    QCOMPARE(kindsOf(*tab), kinds);
    // One bubble per entry, so a retry must not leave the failed bubble behind.
    QCOMPARE(tab->bubbles().size(), kinds.size());
    QVERIFY(tab->entries().last().result);
    // The last reply's time carries how many turns the Worker received, per the lastMs rule above.
    QCOMPARE(tab->entries().last().result->ms, lastMs);
    QCOMPARE(turnsOf(tab->history()), history);
    // The input is empty again after each send from it.
    QVERIFY(tab->input()->toPlainText().isEmpty());
}

void TestAiTesterMisses::testerKeptAcrossSections()
{
    KnowledgePage page(m_controller.get(), u"kb"_s);
    page.resize(1280, 860);
    page.show();
    AiTesterTab *tab = openTester(page);
    QVERIFY(tab);
    QCOMPARE(tab->subtitleText(), u"模擬顧客在 LINE 傳訊息；測試也會計入 AI 用量"_s);
    // Nothing to reset while the chat is empty.
    QVERIFY(!tab->resetButton()->isEnabled());

    // Over 1000 code units is refused and keeps the input; 1000 goes out.
    tab->input()->setPlainText(QString(1001, u'停'));
    // 1001 characters are refused on Return: nothing is sent, the text stays for editing and a
    // notice gives the 1000 limit.
    QTest::keyClick(tab->input(), Qt::Key_Return);
    QVERIFY(!tab->sending());
    QVERIFY(tab->entries().isEmpty());
    QCOMPARE(tab->input()->toPlainText().size(), 1001);
    QCOMPARE(kit::floatingNoticeText(tab), u"測試訊息最多 1000 字"_s);
    // Whitespace alone disables the send button, and Return sends nothing either.
    tab->input()->setPlainText(u"   "_s);
    QVERIFY(!tab->sendButton()->isEnabled());
    QTest::keyClick(tab->input(), Qt::Key_Return);
    QVERIFY(tab->entries().isEmpty());

    // A suggestion leaves the typed text alone.
    tab->input()->setPlainText(u"還沒送出的字"_s);
    // send() takes the suggestion text directly and leaves the half-typed input as it was.
    tab->send(u"我想預約明天下午 3 點 2 位"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->sending(), kWaitMs);
    QCOMPARE(tab->input()->toPlainText(), u"還沒送出的字"_s);
    QCOMPARE(kindsOf(*tab), u"ur"_s);
    // A booking question is answered by the booking path, and its intent comes back with time
    // 15:00 and quantity 2, shown under the reply.
    const models::AiTestResult booking = *tab->entries().last().result;
    QCOMPARE(booking.source, u"booking"_s);
    QVERIFY(booking.bookingIntent);
    QCOMPARE(booking.bookingIntent->time, u"15:00"_s);
    QCOMPARE(booking.bookingIntent->quantity, std::optional<qint64>(2));
    QVERIFY(tab->bubbles().last()->findChild<QWidget *>(u"testerIntent"_s));
    // A general question goes through the AI, whose reply lists sources and attempts.
    tab->send(u"附近好停車嗎？"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->sending(), kWaitMs);
    const models::AiTestResult ai = *tab->entries().last().result;
    QCOMPARE(ai.source, u"ai"_s);
    QVERIFY(!ai.sources.isEmpty());
    QVERIFY(!ai.attempts.isEmpty());
    QVERIFY(tab->bubbles().last()->findChild<QWidget *>(u"testerAttempts"_s));
    // After two exchanges the subtitle and figures count two replies and no handover.
    QCOMPARE(tab->subtitleText(), u"連續對話中・第 2 則，AI 會參考前面的對話"_s);
    QCOMPARE(tab->figure(u"則回覆"_s), u"2"_s);
    QCOMPARE(tab->figure(u"轉人工"_s), u"0"_s);

    // Away to another section and back: the same chat and the typed text.
    page.setSection(u"kb"_s);
    QVERIFY(!tab->isVisible());
    openTester(page);
    QCOMPARE(page.view(AiSection::tester), tab);
    QVERIFY(tab->isVisible());
    QCOMPARE(kindsOf(*tab), u"urur"_s);
    QCOMPARE(tab->input()->toPlainText(), u"還沒送出的字"_s);

    // A new conversation empties the chat but not the input.
    QVERIFY(tab->resetButton()->isEnabled());
    // Reset empties entries, bubbles and the average-time figure, but keeps the input.
    tab->resetButton()->click();
    QVERIFY(tab->entries().isEmpty());
    QVERIFY(tab->bubbles().isEmpty());
    QCOMPARE(tab->input()->toPlainText(), u"還沒送出的字"_s);
    QCOMPARE(tab->figure(u"平均耗時"_s), u"—"_s);
}

// ---- missed questions


void TestAiTesterMisses::testerStartPanelWhole_data()
{
    QTest::addColumn<int>("width");
    // Only the user widths from 560 up get a row, named by the width.
    for (int width : testsupport::kUserWidths)
        if (width >= 560)
            QTest::addRow("%d", width) << width;
}

void TestAiTesterMisses::testerStartPanelWhole()
{
    QFETCH(int, width);
    KnowledgePage page(m_controller.get(), u"tester"_s);
    QVERIFY(testsupport::showAt(&page, width, 860));
    auto *tab = qobject_cast<AiTesterTab *>(page.view(AiSection::tester));
    QVERIFY(tab);
    // The whole description: as high as its lines at its width.
    auto *text = tab->findChild<QLabel *>(u"testerStartText"_s);
    // The label is laid out after the page shows, so its visibility is polled before its height is
    // measured.
    QTRY_VERIFY(text && text->isVisible());
    // A height below heightForWidth at its current width would clip the last lines of the
    // description.
    QVERIFY2(text->height() >= text->heightForWidth(text->width()),
             qPrintable(u"%1 high for %2"_s.arg(text->height()).arg(text->heightForWidth(text->width()))));
    // All five suggestions, each inside the row that holds them.
    auto *chips = tab->findChild<QWidget *>(u"testerStartChips"_s);
    int shown = 0;
    for (const QString &s : AiTesterTab::suggestions()) {
        // Each suggestion chip must exist and sit within the chips row's rectangle.
        auto *chip = testsupport::byText<QAbstractButton>(chips, s);
        QVERIFY2(chip, qPrintable(s));
        QVERIFY2(chips->rect().contains(chip->geometry()), qPrintable(s));
        ++shown;
    }
    // Also pins suggestions() to exactly five entries.
    QCOMPARE(shown, 5);
}

void TestAiTesterMisses::testerFollowsTheNewest_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1440") << 1440;
    QTest::newRow("800") << 800;
}

void TestAiTesterMisses::testerFollowsTheNewest()
{
    QFETCH(int, width);
    KnowledgePage page(m_controller.get(), u"tester"_s);
    QVERIFY(testsupport::showAt(&page, width, 860));
    auto *tab = qobject_cast<AiTesterTab *>(page.view(AiSection::tester));
    QVERIFY(tab);
    // Three questions as a user asks them: a suggestion, then typed ones.
    const QStringList typed = {u"停車場在哪裡？有停車資訊嗎？"_s, u"可以刷卡嗎？週末也可以嗎？"_s};
    QAbstractButton *chip = testsupport::byText<QAbstractButton>(tab, u"附近好停車嗎？"_s);
    QVERIFY(chip);
    // The chip sends the first question, so on the first pass nothing is typed; passes 1 and 2
    // type typed[0] and typed[1].
    testsupport::click(chip);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            testsupport::typeInto(tab->input(), typed.at(i - 1));
            testsupport::key(Qt::Key_Return);
        }
        QVERIFY(tab->sending());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->sending(), kWaitMs);
        // Each question adds a customer line and a reply: 2, 4, then 6 entries.
        QCOMPARE(tab->entries().size(), 2 * (i + 1));
        // The newest reply is in sight, its chips and sources too.
        QWidget *reply = tab->bubbles().last();
        QScrollArea *scroll = nullptr;  // the chat's, around the bubbles
        // Walks up from the reply to the first QScrollArea, the one around the chat's bubbles.
        for (QWidget *p = reply->parentWidget(); p && !scroll; p = p->parentWidget())
            scroll = qobject_cast<QScrollArea *>(p);
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // At the end means the scroll bar sits at its maximum and the reply's bottom-left corner
        // lies within the viewport.
        const auto atEnd = [&] {
            const QRect inView(reply->mapTo(scroll->viewport(), QPoint(0, 0)), reply->size());
            return bar->value() == bar->maximum() && scroll->viewport()->rect().contains(inView.bottomLeft());
        };
        QTRY_VERIFY(atEnd());
        // …and stays there once the chat has been laid out.
        QTest::qWait(400);
        QVERIFY2(atEnd(), qPrintable(u"at %1 of %2"_s.arg(bar->value()).arg(bar->maximum())));
        // Document titles show whole when the chip has room for them.
        const auto sources = tab->entries().last().result->sources;
        const QStringList shown = AiTesterTab::shownSources(reply);
        QCOMPARE(shown.size(), sources.size());
        // Titles of 12 characters or fewer must show whole; longer ones may be shortened and are
        // not compared.
        for (qsizetype k = 0; k < sources.size(); ++k)
            if (sources.at(k).title.size() <= 12)
                QCOMPARE(shown.at(k), sources.at(k).title);
        // The customer's short message stays on one line.
        auto *asked = tab->bubbles().at(tab->bubbles().size() - 2)->findChild<QLabel *>(u"testerUserText"_s);
        QVERIFY(asked);
        QVERIFY2(asked->height() < 2 * asked->fontMetrics().lineSpacing(),
                 qPrintable(u"%1 high, %2 wide"_s.arg(asked->height()).arg(asked->width())));
    }
}

void TestAiTesterMisses::missNextSelection_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("next");
    // The next selection is the row after the answered one, or the row before when the last row
    // goes: with 8 rows, answering row 7 selects row 6.
    QTest::newRow("the first: the one after") << 0 << kOpenOrder[1];
    QTest::newRow("in the middle: the one after") << 3 << kOpenOrder[4];
    QTest::newRow("the last: the one before") << 7 << kOpenOrder[6];
}

void TestAiTesterMisses::missNextSelection()
{
    QFETCH(int, row);
    QFETCH(QString, next);
    KnowledgePage page(m_controller.get(), u"kb"_s);
    page.resize(1280, 860);
    page.show();
    // The header count comes from the misses store and is awaited before its text is read.
    QTRY_VERIFY_WITH_TIMEOUT(page.missesStore()->openCount()->value() == std::optional<qint64>(8), kWaitMs);
    QCOMPARE(missButton(page)->text(), u"待補充問題 8"_s);
    AiMissesTab *tab = openMisses(page);
    QVERIFY(tab);
    // At 1280 wide the tab shows the detail beside the list, so answers go in inline.
    QVERIFY(tab->wide());
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    QStringList shown;
    for (int r = 0; r < tab->model()->rowCount(); ++r)
        shown << tab->model()->missAt(r)->question;
    QCOMPARE(shown, kOpenOrder);
    // With nothing picked, the first question fills the detail.
    QCOMPARE(tab->detailTitle(), kOpenOrder[0]);  // none picked: the first

    tab->pick(tab->model()->missAt(row)->id);
    QCOMPARE(tab->detailTitle(), kOpenOrder[row]);
    // The padding is trimmed before the answer is saved, as the SQL check below shows.
    tab->answerInput()->setPlainText(u"  有的，櫃台可以購買。  "_s);
    tab->submitInline();
    // value_or(-1) lets busy() be asked even if nothing is selected for a moment; the wait ends
    // once nothing is busy and 7 rows remain.
    QTRY_VERIFY_WITH_TIMEOUT(!tab->busy(tab->selectedId().value_or(-1)) && tab->model()->rowCount() == 7, kWaitMs);
    QCOMPARE(tab->detailTitle(), next);
    QVERIFY(tab->answerInput()->toPlainText().isEmpty());
    // The count follows without a reload of the page.
    QCOMPARE(missButton(page)->text(), u"待補充問題 7"_s);
    QCOMPARE(kit::floatingNoticeText(tab), u"已加入知識庫「常見問題補充」，AI 之後就能回答類似問題"_s);
    // The answer went into the knowledge base, trimmed.
    const auto faq = m_standin->sqlText(
        u"SELECT json_extract(value, '$.content') FROM kv, json_each(kv.json, '$.items') WHERE workspace_id = 1"
        u" AND name = 'kb' AND json_extract(value, '$.title') = '常見問題補充'"_s);
    QCOMPARE(faq.value_or(QString()), u"問："_s + kOpenOrder[row] + u"／答：有的，櫃台可以購買。"_s);
}

void TestAiTesterMisses::missIgnoreReopen()
{
    KnowledgePage page(m_controller.get(), u"kb"_s);
    page.resize(1280, 860);
    page.show();
    AiMissesTab *tab = openMisses(page);
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    // Builds a pill's label as it reads on screen, with " (n)" appended only when its count is
    // above zero; an unknown id gives an empty string.
    const auto label = [&](const QString &id) {
        for (const kit::SubNavItem &i : tab->pills()->items()) {
            if (i.id == id)
                return i.count > 0 ? i.label + u" ("_s + QString::number(i.count) + u")"_s : i.label;
        }
        return QString();
    };
    QCOMPARE(label(u"open"_s), u"待處理 (8)"_s);
    QCOMPARE(label(u"ignored"_s), u"已忽略"_s);  // no total known yet

    // Row 6 is the seventh in kOpenOrder, 可以幫狗狗剪毛嗎？.
    const qint64 dog = tab->model()->missAt(6)->id;
    tab->setStatusOf(dog, u"ignored"_s);
    // The row is busy from the moment the change goes out until the Worker answers.
    QVERIFY(tab->busy(dog));
    QTRY_VERIFY_WITH_TIMEOUT(!tab->busy(dog), kWaitMs);
    QCOMPARE(tab->model()->rowCount(), 7);
    QCOMPARE(label(u"open"_s), u"待處理 (7)"_s);
    QCOMPARE(kit::floatingNoticeText(tab), u"已忽略這個問題"_s);

    // On the ignored list the question ignored last is listed and selected first.
    tab->select(u"ignored"_s);
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 2, kWaitMs);
    QCOMPARE(label(u"ignored"_s), u"已忽略 2"_s);
    QCOMPARE(tab->detailTitle(), u"可以幫狗狗剪毛嗎？"_s);  // changed last, first
    // Reopening removes it from the ignored list; the open list then reloads without a prompt, and
    // its badge and the header return to 8.
    tab->setStatusOf(dog, u"open"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->busy(dog), kWaitMs);
    QCOMPARE(tab->model()->rowCount(), 1);
    QCOMPARE(label(u"ignored"_s), u"已忽略 1"_s);
    QCOMPARE(kit::floatingNoticeText(tab), u"已重新開啟，移回「待處理」"_s);
    // "待處理" reloads quietly; its badge and the kb header follow.
    QTRY_COMPARE_WITH_TIMEOUT(label(u"open"_s), u"待處理 (8)"_s, kWaitMs);
    QCOMPARE(missButton(page)->text(), u"待補充問題 8"_s);

    // A failed ignore keeps the question where it was and says why.
    const qint64 other = tab->model()->missAt(0)->id;
    // With the ai_misses route failing, the change leaves the row in place and the notice shows
    // the server error.
    setSwitch(u"ai_misses"_s, 500);
    tab->setStatusOf(other, u"open"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->busy(other), kWaitMs);
    QCOMPARE(tab->model()->rowCount(), 1);
    QCOMPARE(kit::floatingNoticeText(tab), u"伺服器發生錯誤"_s);

    // Every question answered or ignored: the kb header's button goes.
    setSwitch({}, 0);
    // Writes a single open question straight into the database; the store does not see such a
    // write, so it is reloaded explicitly below.
    QVERIFY(m_standin->setKv(u"ai_misses"_s, u"{\"next_id\":2,\"items\":[{\"id\":1,\"question\":\"只有一題\",\"count\":1,\"status\":\"open\"}]}"_s));
    tab->select(u"open"_s);
    tab->pills()->pill(u"open"_s);
    page.missesStore()->load(u"open"_s);
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 1, kWaitMs);
    tab->answerInput()->setPlainText(u"答案"_s);
    tab->submitInline();
    // Answering the last open question empties the list, shows the empty detail title and hides
    // the header button.
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 0, kWaitMs);
    QCOMPARE(tab->detailTitle(), u"沒有要處理的問題"_s);
    QCOMPARE(tab->listState(), u"empty"_s);
    QVERIFY(missButton(page)->isHidden());
}

void TestAiTesterMisses::missKeptAcrossSections()
{
    KnowledgePage page(m_controller.get(), u"misses"_s);
    page.resize(1280, 860);
    page.show();
    AiMissesTab *tab = qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
    QVERIFY(tab);
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    // The third row is picked and given a half-typed answer before switching away and back.
    const qint64 third = tab->model()->missAt(2)->id;
    tab->pick(third);
    tab->answerInput()->setPlainText(u"寫到一半"_s);
    page.setSection(u"tester"_s);
    page.setSection(u"misses"_s);
    QCOMPARE(page.view(AiSection::misses), tab);
    QCOMPARE(tab->selectedId(), std::optional<qint64>(third));
    QCOMPARE(tab->detailTitle(), kOpenOrder[2]);
    QCOMPARE(tab->answerInput()->toPlainText(), u"寫到一半"_s);
    // Picking another question drops what was typed for this one.
    tab->pick(tab->model()->missAt(3)->id);
    QVERIFY(tab->answerInput()->toPlainText().isEmpty());
}


void TestAiTesterMisses::missBadgesFollowTheList()
{
    // The sidebar and the section strip count from the cloud status.
    bool read = false;
    // refreshCloud is asynchronous; the cloud status must already count 8 open before the page
    // opens.
    m_controller->refreshCloud(nullptr, [&] { read = true; });
    QTRY_VERIFY_WITH_TIMEOUT(read, kWaitMs);
    QCOMPARE(m_controller->cloud()->aiMissesOpen, std::optional<qint64>(8));
    KnowledgePage page(m_controller.get(), u"misses"_s);
    QVERIFY(testsupport::showAt(&page, 1440, 860));
    auto *tab = qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    // Two questions ignored as a user does it: the badges follow the list.
    for (int i = 0; i < 2; ++i) {
        tab->pick(tab->model()->missAt(0)->id);
        QAbstractButton *ignore = nullptr;
        // The assignment inside the condition is repeated on every poll until the 忽略 button exists
        // and is enabled.
        QTRY_VERIFY((ignore = testsupport::byText<QAbstractButton>(tab, u"忽略"_s)) && ignore->isEnabled());
        testsupport::click(ignore);
        // Each ignore removes one row: 7 after the first, 6 after the second.
        QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 7 - i, kWaitMs);
    }
    // The cloud count follows to 6 with no refresh called by this slot.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->cloud()->aiMissesOpen, std::optional<qint64>(6), kWaitMs);
}

void TestAiTesterMisses::missInlineFailures()
{
    KnowledgePage page(m_controller.get(), u"misses"_s);
    page.resize(1280, 860);
    page.show();
    AiMissesTab *tab = qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    const qint64 second = tab->model()->missAt(1)->id;
    tab->pick(second);

    // Ctrl+Enter on blanks: the error under the field, nothing sent.
    tab->answerInput()->setPlainText(u"   "_s);
    // Ctrl+Return submits the inline answer; on blanks it shows the field's error and sends
    // nothing.
    QTest::keyClick(tab->answerInput(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(tab->inlineError(), u"請輸入答案"_s);
    QVERIFY(!tab->busy(second));
    QCOMPARE(tab->model()->rowCount(), 8);
    // Any edit clears it.
    tab->answerInput()->setPlainText(u"學生證 9 折"_s);
    QVERIFY(tab->inlineError().isEmpty());

    // The Worker fails: question, answer and selection stay.
    setSwitch(u"ai_misses"_s, 500);
    QTest::keyClick(tab->answerInput(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(tab->busy(second));
    QTRY_VERIFY_WITH_TIMEOUT(!tab->busy(second), kWaitMs);
    QCOMPARE(tab->inlineError(), u"伺服器發生錯誤"_s);
    QCOMPARE(tab->answerInput()->toPlainText(), u"學生證 9 折"_s);
    QCOMPARE(tab->selectedId(), std::optional<qint64>(second));
    QCOMPARE(tab->model()->rowCount(), 8);

    // A failed reload keeps the list on screen.
    tab->findChild<kit::IconButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page.missesStore()->loading(u"open"_s), kWaitMs);
    QCOMPARE(tab->listState(), u"list"_s);
}

void TestAiTesterMisses::missNarrowDialog()
{
    KnowledgePage page(m_controller.get(), u"misses"_s);
    // At 720 wide the tab is not wide, so answers go through MissAnswerDialog instead of the
    // inline field.
    page.resize(720, 860);
    page.show();
    AiMissesTab *tab = qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
    QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
    QVERIFY(!tab->wide());
    QListView *list = tab->listView();
    const QRect first = list->visualRect(tab->model()->index(0));
    // For an open row the delegate lays out two button rectangles, the second being answer; clicks
    // go to the viewport at that rectangle's centre.
    const auto buttons = MissDelegate::buttons(first, u"open"_s);
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons[1].first, MissDelegate::Action::answer);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, buttons[1].second.center());
    auto *dialog = page.window()->findChild<MissAnswerDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Saving an empty answer shows the error in the dialog; typing clears it.
    dialog->saveButton()->click();
    QCOMPARE(dialog->errorText(), u"請輸入答案"_s);
    dialog->answerField()->setPlainText(u"目前沒有販售。"_s);
    QVERIFY(dialog->errorText().isEmpty());
    dialog->saveButton()->click();
    // A saved answer removes the row and the dialog disappears from the window.
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 7, kWaitMs);
    QTRY_VERIFY(!page.window()->findChild<MissAnswerDialog *>());

    // The row's "忽略" moves it out too.
    const QRect top = list->visualRect(tab->model()->index(0));
    // Button 0 of an open row is 忽略; clicking it takes the list from 7 to 6.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, MissDelegate::buttons(top, u"open"_s)[0].second.center());
    QTRY_COMPARE_WITH_TIMEOUT(tab->model()->rowCount(), 6, kWaitMs);
}

// ---- screenshots

void TestAiTesterMisses::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Screenshots are written only when the directory variable is set; otherwise the slot is
    // skipped.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // An external model first, so the answer shows its attempts.
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = json_set(json, '$.ai.model', 'openai:gpt-4o-mini') WHERE"
                           u" workspace_id = 1 AND name = 'settings'"_s));
    for (bool dark : {false, true}) {
        // Both themes in turn; cleanup sets light mode back afterwards.
        theme::AppTheme::instance()->setDark(dark, false);
        const QString mode = dark ? u"dark"_s : u"light"_s;
        for (int width : {1440, 800}) {
            // A fresh page per width and theme, so each tester starts with an empty chat.
            KnowledgePage page(m_controller.get(), u"tester"_s);
            page.resize(width, 860);
            page.show();
            auto *tab = qobject_cast<AiTesterTab *>(page.view(AiSection::tester));
            QTest::qWait(200);
            // Files are named by view, width and mode, such as tester-start-1440-light.png.
            QVERIFY(page.grab().save(dir + u"/tester-start-%1-%2.png"_s.arg(width).arg(mode)));
            for (const QString &q : {u"附近好停車嗎？"_s, u"我想預約明天下午 3 點 2 位"_s, u"可以刷卡嗎？週末也可以嗎？"_s}) {
                tab->send(q);
                QTRY_VERIFY_WITH_TIMEOUT(!tab->sending(), kWaitMs);
            }
            QTest::qWait(600);
            QVERIFY(page.grab().save(dir + u"/tester-%1-%2.png"_s.arg(width).arg(mode)));
        }
        for (int width : {1280, 720}) {
            KnowledgePage page(m_controller.get(), u"misses"_s);
            page.resize(width, 860);
            page.show();
            auto *tab = qobject_cast<AiMissesTab *>(page.view(AiSection::misses));
            QTRY_COMPARE_WITH_TIMEOUT(tab->listState(), u"list"_s, kWaitMs);
            // At the wide width the second question is picked so the detail pane shows it.
            if (width == 1280)
                tab->pick(tab->model()->missAt(1)->id);
            QTest::qWait(200);
            QVERIFY(page.grab().save(dir + u"/misses-%1-%2.png"_s.arg(width).arg(mode)));
        }
    }
}

// QTEST_MAIN creates the application and runs the private slots in declaration order, with init
// and cleanup around each.
QTEST_MAIN(TestAiTesterMisses)
#include "tst_ai_tester_misses.moc"
