// The open thread under the offscreen platform: how entries group, the
// reply-window views on a hand-moved clock, the close dialog's bodies, and
// the thread pane against the stand-in (polls, local messages, older pages,
// the new-messages jump, header widths, changes and the 409 path).
// Screenshots on request (RAVOSK_SHOTS_DIR).
#include "features/inbox/data/conv_controller.h"
#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/inbox/inbox_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/text.h"
#include "features/inbox/close_dialog.h"
#include "features/inbox/reply_window.h"
#include "features/inbox/thread_pane.h"
#include "features/inbox/thread_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QToolTip>
#include <QMenu>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using core::ConvController;
using models::inbox::Conversation;
using models::inbox::LocalSendState;
using models::inbox::Message;
using widgets::ThreadPane;
using widgets::ThreadView;

namespace {
// Upper bound in milliseconds for every wait on a reply from the standin server or on the
// controller; a slow server fails the wait instead of hanging the run.
constexpr int kWaitMs = 20000;
constexpr qint64 kLongThread = 2;  // the demo's regular with 320 messages

// Returns the text of the last entry in the view, or an empty string when the view has no entries
// yet, so polling checks can start before the first load.
QString lastText(const ThreadView *view)
{
    // messageOf is called on the last entry as it stands, so this relies on the thread ending in a
    // message entry rather than a day separator.
    return view->entries().isEmpty() ? QString() : view->messageOf(view->entries().constLast()).text;
}

// Serialises a JSON object on one line with no spaces, so request bodies compare as exact strings
// such as {"resolution":"spam","status":"closed"}.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
// Same compact form for a conversation change, through its own toJson, so the close dialog's patch
// can be checked against a literal.
QString compact(const models::inbox::ConversationChange &change)
{
    return compact(change.toJson());
}
} // namespace

// Runs against one standin server and one signed-in session for the whole case; each test opens
// its own controller and pane on a conversation id and edits that row by SQL first.
class TestInboxThread : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Starts the server with its test routes, signs in, selects workspace "1" and waits for the
    // workspace to load before any test builds an API or a pane on it.
    void initTestCase();
    // Tears the shared objects down in the reverse of their build order.
    void cleanupTestCase();
    // Clears the notices recorded through the pane's snack callback and reconnects LINE, so each
    // test sees only its own notices.
    void init();
    // Drops any failure switches a test left on the server and resets the light theme, so one
    // test's settings do not leak into the next.
    void cleanup();

    void entries_data();
    void entries();
    void entriesAcrossDaylightSaving_data();
    void entriesAcrossDaylightSaving();
    void badge_data();
    void badge();
    void composerBar();
    void composerBarFadeAndTip();
    void closeBodies_data();
    void closeBodies();
    void textSelection();

    void polls();
    void localLifeCycle();
    void olderPageKeepsViewStill();
    void newMessagesJump();
    void headerWidths_data();
    void headerWidths();
    void headerLabelsWhole_data();
    void headerLabelsWhole();
    void statusLineWhole_data();
    void statusLineWhole();
    void changes_data();
    void changes();
    void closeFromHeader();
    void conflictReloads();
    void screenshots();

private:
    // Owns what open() builds: the host holds the pane as a child widget, and since members are
    // destroyed in reverse order the host and pane go before the controller the pane uses.
    struct Open {
        std::unique_ptr<ConvController> ctrl;
        std::unique_ptr<QWidget> host;
        // Owned by host, not by this struct; it is null until open() fills it.
        ThreadPane *pane = nullptr;
    };
    // Builds a controller and a pane for conversation id in a shown host of the given size;
    // paneActions adds the back and panel actions that narrow layouts carry.
    Open open(qint64 id, int width = 900, int height = 640, bool paneActions = false);
    // Fetches a conversation from the server and waits for it; a default Conversation comes back
    // on timeout or error.
    Conversation conversationOf(qint64 id);
    // Posts body to path and waits; true only when a reply arrived within kWaitMs and it reports
    // success.
    bool call(const QString &path, const QJsonObject &body);

    // The server process; its sql, sqlText and setSwitches calls edit the database behind the
    // pane's back.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<core::WorkspaceController> m_controller;
    std::unique_ptr<core::WorkerApi> m_api;
    // One server clock shared by every pane opened through open(); the reply-window tests build
    // their own on a TestClock instead.
    std::unique_ptr<core::ServerClock> m_clock;
    // Every text passed to the pane's snack callback, in order; cleared by init(), so tests can
    // compare the whole list.
    QStringList m_notices;
    // The options that came with each notice, index for index with m_notices, so a test can fire a
    // notice's action.
    QList<kit::NoticeOptions> m_noticeOptions;
    // Read by the pane through its lineOk callback whenever it asks; flipping it changes what the
    // pane offers without reopening it.
    bool m_lineOk = true;
};

void TestInboxThread::initTestCase()
{
    // Every test starts in the light theme; cleanup() resets it after screenshots() switches to
    // dark.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // An empty error string means the server started; --test-routes enables the /v1/test/ routes
    // that call() posts to.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    // Each setup step returns an error string, so comparing with an empty one both checks it and
    // prints the server's message on failure.
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<core::WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // load finishes through its callback; the flag turns that into something qWaitFor can poll.
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    // The API and clock are built only after the workspace has loaded, since the API is made from
    // the controller.
    m_api = std::make_unique<core::WorkerApi>(m_controller.get());
    m_clock = std::make_unique<core::ServerClock>();
}

void TestInboxThread::cleanupTestCase()
{
    // Reverse of the order in initTestCase: the API before the controller it was made from, the
    // session before the server it talks to.
    m_clock.reset();
    m_api.reset();
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

void TestInboxThread::init()
{
    m_notices.clear();
    m_noticeOptions.clear();
    m_lineOk = true;
}

void TestInboxThread::cleanup()
{
    // Guarded because initTestCase may have failed before the server existed; the kv row named
    // 'switches' holds the failure switches that setSwitches writes.
    if (m_standin)
        QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
    theme::AppTheme::instance()->setDark(false, false);
}

bool TestInboxThread::call(const QString &path, const QJsonObject &body)
{
    // Empty until the callback runs, which tells a finished request apart from a pending one.
    std::optional<core::ApiResult<QJsonObject>> result;
    m_api->post(path, body, nullptr, [&](const core::ApiResult<QJsonObject> &r) { result = r; });
    // Short-circuits on timeout so result is dereferenced only once a reply has arrived.
    return QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs) && result->ok();
}

Conversation TestInboxThread::conversationOf(qint64 id)
{
    std::optional<core::ApiResult<QJsonObject>> result;
    // The request is asynchronous; the wait below keeps result alive until its callback has run.
    m_api->get(u"/v1/conversations/%1"_s.arg(id), nullptr, [&](const core::ApiResult<QJsonObject> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs) || !result->ok())
        return {};
    // The conversation sits under the "conversation" key of the reply; fromJson reads that object.
    return Conversation::fromJson(result->value().value("conversation"_L1).toObject());
}

TestInboxThread::Open TestInboxThread::open(qint64 id, int width, int height, bool paneActions)
{
    Open o;
    // The conversation is fetched before the controller exists, so it starts with fresh data; the
    // two callbacks are an always-true check and a no-op change handler.
    o.ctrl = std::make_unique<ConvController>(m_api.get(), m_clock.get(), conversationOf(id), [] { return true; },
                                              [](const Conversation &) {});
    o.host = std::make_unique<QWidget>();
    ThreadPane::Inputs in;
    in.controller = o.ctrl.get();
    in.clock = m_clock.get();
    // Captures this rather than the value, so a later change to m_lineOk reaches the already built
    // pane.
    in.lineOk = [this] { return m_lineOk; };
    // Records each notice instead of showing it, so tests can assert on the text and run its
    // action.
    in.snack = [this](const QString &text, const kit::NoticeOptions &options) {
        m_notices.append(text);
        m_noticeOptions.append(options);
    };
    if (paneActions) {
        // As in one pane: the back action and the customer panel's toggle.
        in.onBack = [] {};
        in.panelToggle = [] {};
    }
    o.pane = new ThreadPane(in, o.host.get());
    // The same flag turns on both layout actions, matching the callbacks set just above.
    o.pane->setLayoutActions(paneActions, paneActions);
    // Pane and host get the same size, so the header lays out at the exact width a test row names.
    o.pane->resize(width, height);
    o.host->resize(width, height);
    o.host->show();
    // The controller starts loading only after the pane is shown, so the tests then wait for
    // loading() to clear.
    o.ctrl->start();
    return o;
}

// ---- Entries

void TestInboxThread::entries_data()
{
    // Messages as "direction/sender@seconds" (no "@": no time); expected as
    // D (day), S (starts a run), c (continues one).
    QTest::addColumn<QStringList>("messages");
    // D, S and c in the order threadEntries returns its entries, one letter per entry including
    // day separators.
    QTest::addColumn<QString>("expected");
    // 299 s apart stays in one run and 300 s starts another, so the run limit is five minutes
    // measured exclusively.
    QTest::newRow("in 4:59 apart: one run") << QStringList{u"in/@0"_s, u"in/@299"_s} << u"DSc"_s;
    QTest::newRow("in 5:00 apart: two runs") << QStringList{u"in/@0"_s, u"in/@300"_s} << u"DSS"_s;
    QTest::newRow("out, same sender") << QStringList{u"out/ai@0"_s, u"out/ai@60"_s} << u"DSc"_s;
    QTest::newRow("out, other sender") << QStringList{u"out/ai@0"_s, u"out/a@x.tw@60"_s} << u"DSS"_s;
    QTest::newRow("in then out") << QStringList{u"in/@0"_s, u"out/ai@10"_s} << u"DSS"_s;
    QTest::newRow("a note splits a run") << QStringList{u"in/@0"_s, u"note/a@x.tw@10"_s, u"in/@20"_s} << u"DSSS"_s;
    QTest::newRow("a system line splits a run") << QStringList{u"in/@0"_s, u"system/@10"_s, u"in/@20"_s} << u"DSSS"_s;
    QTest::newRow("next day: separator") << QStringList{u"in/@0"_s, u"in/@86400"_s} << u"DSDS"_s;
    // -172800 s is two days before 09:00 today; the untimed message then lands on today, so each
    // message gets its own day separator.
    QTest::newRow("no time belongs to today") << QStringList{u"in/@-172800"_s, u"out/ai"_s} << u"DSDS"_s;
}

void TestInboxThread::entries()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, expected);
    // Both the base and the "now" handed to threadEntries come from today, which keeps every timed
    // row on a known day whatever the date.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime base(now.date(), QTime(9, 0));
    QList<Message> stored;
    qint64 id = 1;
    for (const QString &spec : messages) {
        Message m;
        m.id = id++;
        // The text before the first "/" is the direction; any "@" inside the sender is left to the
        // last-index split below.
        const qsizetype slash = spec.indexOf(u'/');
        m.direction = spec.left(slash);
        const QString rest = spec.mid(slash + 1);
        const qsizetype at = rest.lastIndexOf(u'@');
        bool timed = false;
        // With no "@", or text after it that is not a number, timed stays false and the whole
        // remainder is the sender.
        const qint64 secs = at >= 0 ? rest.mid(at + 1).toLongLong(&timed) : 0;
        m.sender = timed ? rest.left(at) : rest;
        if (timed)
            m.createdAt = base.addSecs(secs);
        stored.append(m);
    }
    // Times count from 09:00 today.
    QString got;
    // Passing an empty second list and today's "now" tests grouping only.
    for (const widgets::ThreadEntry &e : widgets::threadEntries(stored, {}, now))
        got += e.kind == widgets::ThreadEntry::Kind::day ? u'D' : e.groupStart ? u'S' : u'c';
    QCOMPARE(got, expected);
}

void TestInboxThread::entriesAcrossDaylightSaving_data()
{
    // UTC instants of messages in New York, and the local days expected.
    QTest::addColumn<QStringList>("instants");
    // One expected local date per message entry; day-separator entries are not collected.
    QTest::addColumn<QList<QDate>>("days");
    // 2024-03-10 lasts 23 hours: 00:30 the next morning is a new day.
    QTest::newRow("spring forward") << QStringList{u"2024-03-10T04:30:00Z"_s, u"2024-03-10T05:30:00Z"_s,
                                                   u"2024-03-11T03:30:00Z"_s, u"2024-03-11T04:30:00Z"_s}
                                    << QList<QDate>{{2024, 3, 9}, {2024, 3, 10}, {2024, 3, 10}, {2024, 3, 11}};
    // 2024-11-03 lasts 25 hours: 23:30 is still that day.
    QTest::newRow("fall back") << QStringList{u"2024-11-03T03:30:00Z"_s, u"2024-11-03T04:30:00Z"_s,
                                              u"2024-11-04T04:30:00Z"_s, u"2024-11-04T05:30:00Z"_s}
                               << QList<QDate>{{2024, 11, 2}, {2024, 11, 3}, {2024, 11, 3}, {2024, 11, 4}};
    // 04:59Z in January is 23:59 EST on the 14th, 03:59Z in July is 23:59 EDT on the 14th and
    // 04:01Z is 00:01 on the 15th: the offset differs by an hour across the year.
    QTest::newRow("half a year apart") << QStringList{u"2024-01-15T04:59:00Z"_s, u"2024-07-15T03:59:00Z"_s,
                                                      u"2024-07-15T04:01:00Z"_s}
                                       << QList<QDate>{{2024, 1, 14}, {2024, 7, 14}, {2024, 7, 15}};
}

// Day boundaries come from the process's local zone, so the test switches TZ and checks the dates
// threadEntries assigns.
void TestInboxThread::entriesAcrossDaylightSaving()
{
    QFETCH(QStringList, instants);
    QFETCH(QList<QDate>, days);
    const QByteArray before = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    // Restores TZ, or removes it if it was unset, however the test ends, so later tests keep the
    // original zone.
    const auto restore = qScopeGuard([before, had] {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
    });
    qputenv("TZ", "America/New_York");
    // Confirms Qt took up the new TZ; without it the dates would follow the machine's own zone and
    // the rows would mean nothing.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/New_York"));
    QList<Message> stored;
    for (const QString &at : instants) {
        Message m;
        m.id = stored.size() + 1;
        m.direction = u"in"_s;
        // Spring-forward trace: 04:30Z is 23:30 EST on the 9th, 05:30Z is 00:30 on the 10th, and
        // the next day's 03:30Z is 23:30 EDT, still the 10th.
        m.createdAt = QDateTime::fromString(at, Qt::ISODate);
        stored.append(m);
    }
    QList<QDate> got;
    // The current UTC time is later than every instant here, so none of them counts as today.
    for (const widgets::ThreadEntry &e : widgets::threadEntries(stored, {}, QDateTime::currentDateTimeUtc()))
        if (e.kind == widgets::ThreadEntry::Kind::message)
            got << e.date;
    QCOMPARE(got, days);
}

// ---- Reply window

void TestInboxThread::badge_data()
{
    // Milliseconds left in the window; the test places the clock that far before the expiry.
    QTest::addColumn<int>("leftMs");  // -1: no window
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    const int success = int(core::ReplyTone::success), warning = int(core::ReplyTone::warning);
    QTest::newRow("none") << -1 << false << QString() << success;
    // Zero left means the clock sits on the expiry itself, and the badge shows nothing.
    QTest::newRow("ran out") << 0 << false << QString() << success;
    QTest::newRow("75 s") << 75000 << false << u"1:15"_s << success;
    // Seconds round up: 10.01 s reads 0:11 and stays success, while exactly 10 s reads 0:10 and
    // turns warning; 0.2 s still reads 0:01.
    QTest::newRow("10.01 s success") << 10010 << false << u"0:11"_s << success;
    QTest::newRow("10.0 s warning") << 10000 << false << u"0:10"_s << warning;
    QTest::newRow("0.2 s") << 200 << false << u"0:01"_s << warning;
    QTest::newRow("labelled") << 30000 << true << u"免費回覆 0:30"_s << success;
}

void TestInboxThread::badge()
{
    QFETCH(int, leftMs);
    QFETCH(bool, labelled);
    // A fixed instant keeps the countdown deterministic; the expiry is always this instant and
    // only the clock moves.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // For -1 the clock sits at start and the expiry is cleared below, so only the no-window case
    // has no deadline.
    core::TestClock clock(start.addMSecs(leftMs < 0 ? 0 : -leftMs));
    core::ServerClock server(&clock);
    widgets::ReplyWindowBadge badge(&server, labelled);
    // Expiry is given in whole seconds since the epoch.
    badge.setExpiry(leftMs < 0 ? std::nullopt : std::optional<qint64>(start.toSecsSinceEpoch()));
    badge.show();
    QTEST(badge.text(), "text");
    // Tone is checked only when something shows, since the rows with no text leave it at success.
    if (!badge.text().isEmpty())
        QTEST(int(badge.tone()), "tone");
    // A blank badge reports an empty size hint, so it takes no room in a layout.
    QCOMPARE(badge.sizeHint().isEmpty(), badge.text().isEmpty());
}

void TestInboxThread::composerBar()
{
    using Look = widgets::ReplyWindowComposerBar::Look;
    // The clock starts 20 s before this expiry, so the first countdown reads 0:20.
    const qint64 expiry = 1'800'000'000;
    core::TestClock clock(QDateTime::fromSecsSinceEpoch(expiry - 20));
    core::ServerClock server(&clock);
    widgets::ReplyWindowComposerBar bar(&server);
    bar.show();
    // With no expiry the bar shows the push look, which counts against the monthly quota.
    QCOMPARE(bar.look(), Look::push);
    QCOMPARE(bar.text(), u"以 Push 傳送・計入每月訊息額度"_s);

    // A window counts down, rebuilding once per whole second.
    bar.setExpiry(expiry);
    QCOMPARE(bar.look(), Look::active);
    QCOMPARE(bar.text(), u"免費回覆 0:20"_s);
    // The spy counts rebuilds from one whole second onward, checking that a one-second step
    // rebuilds exactly once.
    QSignalSpy rebuilds(bar.countdown(), &widgets::ReplyCountdown::rebuild);
    clock.advanceMs(1000);
    QCOMPARE(bar.text(), u"免費回覆 0:19"_s);
    QCOMPARE(rebuilds.size(), 1);
    // A staff reply used it with 12 s left: plain push, not the warning.
    clock.advanceMs(7000);
    bar.setExpiry(std::nullopt);
    QCOMPARE(bar.look(), Look::push);

    // A window that runs out on screen leaves the warning, and the timer stops.
    bar.setExpiry(expiry + 20);
    QCOMPARE(bar.look(), Look::active);
    // 40 s later the window is 8 s past, so the bar turns expired while still on screen.
    clock.advanceMs(40000);
    QCOMPARE(bar.look(), Look::expired);
    QCOMPARE(bar.text(), u"免費回覆時間已過，下一則以 Push 傳送（計入額度）"_s);
    QVERIFY(!bar.countdown()->running());
    // Checks that no timer is left on the test clock once the countdown stops, so nothing keeps
    // ticking after expiry.
    QCOMPARE(clock.pendingTimers(), 0);
}

// ---- Close dialog

void TestInboxThread::composerBarFadeAndTip()
{
    using Look = widgets::ReplyWindowComposerBar::Look;
    const qint64 expiry = 1'800'000'000;
    core::TestClock clock(QDateTime::fromSecsSinceEpoch(expiry - 20));
    core::ServerClock server(&clock);
    widgets::ReplyWindowComposerBar bar(&server);
    bar.resize(360, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Right after showing, the bar is not fading from any earlier look.
    QVERIFY(!bar.fadingFrom());

    // A change of look cross-fades from the old one, then settles.
    QElapsedTimer fade;
    fade.start();
    bar.setExpiry(expiry);
    QCOMPARE(bar.look(), Look::active);
    // fadingFrom names the look the bar is leaving while the fade runs, and is empty once it
    // settles.
    QCOMPARE(bar.fadingFrom(), std::optional<Look>(Look::push));
    QTRY_VERIFY_WITH_TIMEOUT(!bar.fadingFrom(), 2000);
    // The fade lasts at least 200 ms of real time, measured from the expiry change that started
    // it.
    QVERIFY2(fade.elapsed() >= 200, qPrintable(QString::number(fade.elapsed())));
    // A new second within the same look does not fade.
    clock.advanceMs(1000);
    QCOMPARE(bar.text(), u"免費回覆 0:19"_s);
    QVERIFY(!bar.fadingFrom());
    // 19 s left minus 30 s puts the window 11 s past expiry, a change of look, so this time it
    // does fade.
    clock.advanceMs(30000);
    QCOMPARE(bar.look(), Look::expired);
    QCOMPARE(bar.fadingFrom(), std::optional<Look>(Look::active));

    // The explanation shows after a short hover, and goes when the pointer leaves.
    // A tip left by an earlier case hides only after Qt's own delay.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QElapsedTimer hover;
    hover.start();
    // The same enter event is reused for the badge below; its position is mapped from the bar's
    // window.
    QEnterEvent enter(QPointF(10, 10), bar.mapToGlobal(QPointF(10, 10)), bar.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&bar, &enter);
    // Checks the tip does not appear at once on enter, but only after a delay.
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 2000);
    // The bar's tip shows no sooner than 280 ms after the pointer enters.
    QVERIFY2(hover.elapsed() >= 280, qPrintable(QString::number(hover.elapsed())));
    QVERIFY(QToolTip::text().startsWith(u"顧客傳訊息後 30 秒內"_s));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    QTRY_VERIFY(!QToolTip::isVisible());

    // The badge waits a little longer, and reads the countdown first.
    widgets::ReplyWindowBadge badge(&server, true);
    // The clock now sits 11 s past the bar's expiry, so this gives the badge a fresh 25 s window.
    badge.setExpiry(clock.now().toSecsSinceEpoch() + 25);
    // The strip goes first (its window lies under the same pointer); a new
    // window may get the platform's own enter: time from its showing.
    bar.hide();
    hover.restart();
    badge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&badge));
    QApplication::sendEvent(&badge, &enter);
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 2000);
    // The badge's delay is longer than the bar's: at least 330 ms from the badge showing.
    QVERIFY2(hover.elapsed() >= 330, qPrintable(QString::number(hover.elapsed())));
    QVERIFY(QToolTip::text().startsWith(u"免費回覆倒數 0:"_s));
    QApplication::sendEvent(&badge, &leave);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestInboxThread::closeBodies_data()
{
    // Whether the conversation is in manual mode; only then does the dialog offer a resume box.
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("note");
    // Clicks the resume box once; the "untouched" row shows it starts ticked, since its body asks
    // for auto mode.
    QTest::addColumn<bool>("untick");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("warning");
    // A manual close left as it is hands back to AI: the patch carries "mode":"auto".
    QTest::newRow("manual, untouched")
        << true << QString() << QString() << false << uR"({"mode":"auto","resolution":"resolved","status":"closed"})"_s
        << false;
    // Unticking drops the mode from the patch and turns the callout to a warning.
    QTest::newRow("manual, stays manual")
        << true << u"booked"_s << QString() << true << uR"({"resolution":"booked","status":"closed"})"_s << true;
    // A note of only spaces and newlines is left out of the patch.
    QTest::newRow("blank note left out")
        << false << u"spam"_s << u"  \n \n"_s << false << uR"({"resolution":"spam","status":"closed"})"_s << false;
    // The patch carries the note trimmed, while result().note below still holds the raw text as
    // typed.
    QTest::newRow("note trimmed")
        << false << u"no_action"_s << u"  已告知停車資訊 \n"_s << false
        << uR"({"note":"已告知停車資訊","resolution":"no_action","status":"closed"})"_s << false;
}

void TestInboxThread::closeBodies()
{
    QFETCH(bool, manual);
    QFETCH(QString, resolution);
    QFETCH(QString, note);
    QFETCH(bool, untick);
    widgets::CloseConversationDialog dialog(manual, u"陳小姐"_s);
    dialog.show();
    // The resume box exists exactly when the conversation is manual.
    QCOMPARE(dialog.resumeBox() != nullptr, manual);
    if (!resolution.isEmpty()) {
        // Each resolution radio is named "resolution_" plus its patch value, such as
        // resolution_booked.
        auto *radio = dialog.findChild<QRadioButton *>(u"resolution_"_s + resolution);
        QVERIFY(radio);
        // Clicks 8 px in from the left at mid height, where the radio's indicator sits, rather
        // than at the widget's centre.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }
    if (!note.isEmpty()) {
        dialog.noteField()->setFocus();
        // Text goes in at the cursor after focusing, the way typing would add it.
        dialog.noteField()->insertPlainText(note);
    }
    if (untick)
        QTest::mouseClick(dialog.resumeBox(), Qt::LeftButton, {}, QPoint(8, dialog.resumeBox()->height() / 2));
    QFETCH(bool, warning);
    // Warning tone only while the close keeps manual mode; info otherwise, including every
    // non-manual row.
    QCOMPARE(dialog.callout()->tone(), warning ? kit::StatusTone::warning : kit::StatusTone::info);
    QCOMPARE(dialog.callout()->message(), warning ? u"仍維持人工模式：顧客再傳訊息時 AI 不會回覆，需要你處理。"_s
                                                  : u"結案後顧客再傳訊息會由 AI 接手回覆。"_s);
    // The patch's keys come out sorted, which the expected strings follow.
    QTEST(compact(dialog.result().toPatch()), "body");
    QCOMPARE(dialog.result().note, note);
}

// ---- The pane against the stand-in

void TestInboxThread::textSelection()
{
    // Three bubbles: in, out, and a note; all of them one line.
    const QDateTime at(QDate::currentDate(), QTime(9, 0));
    // Each message is 60 s apart from 09:00 today, so all three fall in one day and nothing is
    // grouped by time.
    QList<Message> stored;
    const auto add = [&](qint64 id, const QString &direction, const QString &text) {
        Message m;
        m.id = id;
        m.direction = direction;
        // Only the outgoing bubble gets a sender; in and note leave it empty.
        m.sender = direction == u"out"_s ? u"staff@example.com"_s : QString();
        m.text = text;
        m.createdAt = at.addSecs(id * 60);
        stored.append(m);
    };
    add(1, u"in"_s, u"hello world"_s);
    add(2, u"out"_s, u"好的，幫您預約"_s);
    add(3, u"note"_s, u"VIP guest"_s);
    ThreadView view;
    view.resize(640, 480);
    view.setMessages(stored, {});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *vp = view.viewport();
    // Text rectangles are found by entry key: "m-" plus the stored id.
    const QRect first = view.textRect(u"m-1"_s);
    const QRect second = view.textRect(u"m-2"_s);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // Builds the move by hand so the event reports the left button held, which the view needs to
    // extend a drag.
    const auto move = [&](const QPoint &to) {
        QMouseEvent e(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    // Clears the clipboard so the copy checks below cannot pass on text left by an earlier run.
    QGuiApplication::clipboard()->clear();

    // A drag over the first word selects it, painted and copied with Ctrl+C.
    const QImage before = vp->grab().toImage();
    const QPoint start(first.left() + 1, first.center().y());
    // Width of "hello" in the bubble's body font; ending the drag one pixel past it selects
    // exactly that word.
    const int hello = QFontMetrics(theme::font(theme::TextStyle::bodyMedium)).horizontalAdvance(u"hello"_s);
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    move(QPoint(first.left() + hello + 1, first.center().y()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(first.left() + hello + 1, first.center().y()));
    QCOMPARE(view.selectedText(), u"hello"_s);
    // A press in the viewport gives the view focus, which Ctrl+C below needs.
    QVERIFY(view.hasFocus());
    QVERIFY(vp->grab().toImage() != before);  // the highlight shows
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"hello"_s);

    // A drag that runs on into the next bubble stops at the end of its own.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(first.left() + hello + 1, first.center().y()));
    move(second.center());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, second.center());
    // The drag starts right after "hello" and ends in the second bubble, yet the selection stays
    // in m-1 and runs only to its end.
    QCOMPARE(view.selectedText(), u" world"_s);
    QCOMPARE(view.selectionKey(), u"m-1"_s);

    // A double-click selects the word under the pointer.
    const QPoint onWorld(first.left() + hello + QFontMetrics(theme::font(theme::TextStyle::bodyMedium)).horizontalAdvance(u" wo"_s),
                         first.center().y());
    QTest::mouseDClick(vp, Qt::LeftButton, {}, onWorld);
    QCOMPARE(view.selectedText(), u"world"_s);

    // A click in the outgoing bubble and Ctrl+A selects that bubble whole.
    QTest::mouseClick(vp, Qt::LeftButton, {}, second.center());
    // A plain click in another bubble clears the selection first; Ctrl+A then selects all of the
    // bubble holding the caret.
    QCOMPARE(view.selectedText(), QString());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view.selectedText(), u"好的，幫您預約"_s);
    // Saved only when the screenshot directory is set, as in screenshots().
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(vp->grab().save(dir + u"/thread-selection.png"_s));
    }

    // The context menu copies the selection; the note is selectable too.
    const QRect note = view.textRect(u"m-3"_s);
    QVERIFY(!note.isEmpty());
    QTest::mouseClick(vp, Qt::LeftButton, {}, note.center());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, note.center(), vp->mapToGlobal(note.center()));
    QApplication::sendEvent(vp, &menuEvent);
    // The menu is found by object name among the view's children; the guard closes it however the
    // test ends.
    auto *menu = view.findChild<QMenu *>(u"threadMenu"_s);
    QVERIFY(menu);
    const auto guard = qScopeGuard([menu] { menu->close(); });
    // The menu has exactly one action, Copy, which copies the note selected by Ctrl+A.
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().constFirst()->text(), u"複製"_s);
    menu->actions().constFirst()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"VIP guest"_s);

    // A click beside the bubbles clears the selection; a poll keeps it.
    view.selectAllIn(u"m-1"_s);
    // Setting the same messages again, as a poll would, keeps the selection made by selectAllIn.
    view.setMessages(stored, {});
    QCOMPARE(view.selectedText(), u"hello world"_s);
    // A click 4 px from the top at mid width lands outside every bubble and clears the selection.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, 4));
    QCOMPARE(view.selectedText(), QString());
}

void TestInboxThread::polls()
{
    // Conversation 5 is opened at the default 900 by 640.
    const qint64 id = 5;
    Open o = open(id);
    // Waits for both the end of the first load and the view being shown, so the entry count below
    // is the loaded one.
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.pane->view()->isVisible(), kWaitMs);
    const int before = int(o.pane->view()->entries().size());
    // An incremental poll brings a new message to the bottom.
    QVERIFY(call(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, id}, {u"text"_s, u"請問今天有空位嗎？"_s}}));
    // A plain poll fetches only what is new, which is enough for the added message.
    o.ctrl->poll();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(o.pane->view()), u"請問今天有空位嗎？"_s, kWaitMs);
    QVERIFY(o.pane->view()->entries().size() > before);
    // A full poll brings changes to messages already shown.
    const qint64 first = o.ctrl->messages().constFirst().id;
    // The deletion is made in SQL behind the pane, so only a full poll can find it.
    QVERIFY(m_standin->sql(u"UPDATE messages SET deleted = 1 WHERE id = %1"_s.arg(first)));
    // kFullPollEvery polls, each waited for before the next, so one full poll falls within the
    // run.
    for (int i = 0; i < ConvController::kFullPollEvery; ++i) {
        bool done = false;
        o.ctrl->poll(false, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    }
    ThreadView *view = o.pane->view();
    // Finds the entry for the first message by key; the first message is still listed after the
    // change, now marked deleted.
    const auto shown = std::find_if(view->entries().cbegin(), view->entries().cend(),
                                    [&](const widgets::ThreadEntry &e) { return view->keyOf(e) == u"m-%1"_s.arg(first); });
    QVERIFY(shown != view->entries().cend());
    QVERIFY(view->messageOf(*shown).deleted);
}

void TestInboxThread::localLifeCycle()
{
    // Conversation 9 is used only by this test, so its local messages start empty.
    const qint64 id = 9;
    Open o = open(id);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    // With this switch the send route answers 500, so both sends below end failed and stay in the
    // thread as local messages.
    QVERIFY(m_standin->setSwitches(R"({"inbox_send": 500})"));
    bool done = false;
    o.ctrl->send(u"第一則"_s, false, [&] { done = true; });
    // Shown at once while sending, at the bottom.
    QCOMPARE(o.pane->view()->messageOf(o.pane->view()->entries().constLast()).localState, LocalSendState::sending);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    done = false;
    o.ctrl->send(u"第二則"_s, false, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    // Local entries are keyed "l-" plus their request key; the two failed sends are in the order
    // sent.
    const QString firstKey = u"l-"_s + *o.ctrl->localMessages().at(0).requestKey;
    const QString secondKey = u"l-"_s + *o.ctrl->localMessages().at(1).requestKey;
    ThreadView *view = o.pane->view();
    // Waits until the failed second message shows both its retry and discard controls.
    QTRY_VERIFY(!view->hitRect(secondKey, ThreadView::Hit::discard).isEmpty());
    QVERIFY(!view->hitRect(secondKey, ThreadView::Hit::retry).isEmpty());

    // Discard the second: gone from the thread, nothing sent.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->hitRect(secondKey, ThreadView::Hit::discard).center());
    QCOMPARE(o.ctrl->localMessages().size(), 1);
    // A discarded local message leaves no entry at all: entryTop finds nothing for its key.
    QVERIFY(view->entryTop(secondKey) == std::nullopt);

    // Resend the first once the Worker takes it: it becomes the stored one.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->hitRect(firstKey, ThreadView::Hit::retry).center());
    QTRY_VERIFY_WITH_TIMEOUT(o.ctrl->localMessages().isEmpty(), kWaitMs);
    QCOMPARE(lastText(view), u"第一則"_s);
    // After a successful resend, the last entry is keyed as a stored message ("m-"), not a local
    // one.
    QCOMPARE(view->keyOf(view->entries().constLast()).left(2), u"m-"_s);

    // A stored failed reply offers a resend only while LINE is connected.
    QVERIFY(m_standin->sql(u"UPDATE messages SET send_status = 'failed' WHERE conversation_id = %1 AND text = '第一則'"_s.arg(id)));
    for (int i = 0; i < ConvController::kFullPollEvery; ++i) {
        done = false;
        o.ctrl->poll(true, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    }
    const QString storedKey = view->keyOf(view->entries().constLast());
    QVERIFY(!view->hitRect(storedKey, ThreadView::Hit::retry).isEmpty());
    // A stored failed reply offers a retry but no discard.
    QVERIFY(view->hitRect(storedKey, ThreadView::Hit::discard).isEmpty());
    m_lineOk = false;
    // The pane reads lineOk at the time of asking, so with LINE off the retry control goes without
    // a repaint or poll.
    QVERIFY(view->hitRect(storedKey, ThreadView::Hit::retry).isEmpty());
}

void TestInboxThread::olderPageKeepsViewStill()
{
    // The long conversation at 700 by 600 keeps most of its 320 messages off screen.
    Open o = open(kLongThread, 700, 600);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.pane->view()->isVisible(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loadingOlder(), kWaitMs);
    ThreadView *view = o.pane->view();
    // Only what is in view was measured.
    QVERIFY2(view->measuredCount() < 30, qPrintable(QString::number(view->measuredCount())));
    const qsizetype loaded = o.ctrl->messages().size();
    // The first load brings one page of 50 and reports more to come.
    QCOMPARE(loaded, 50);
    QVERIFY(o.ctrl->hasMore());

    // Scroll up near the top: one older page arrives and the view stays put.
    QString anchor;
    std::optional<int> top;
    // Each pass scrolls near the top and records the middle visible entry and its top; later
    // passes read them after more entries have been measured.
    for (int pass = 0; pass < 3; ++pass) {  // the estimate settles as entries are measured
        // maxOffset() - 100 is 100 px short of the oldest loaded content, which asks for the next
        // older page.
        view->setOffset(view->maxOffset() - 100);
        const QStringList keys = view->visibleKeys();
        QVERIFY(!keys.isEmpty());
        anchor = keys.at(keys.size() / 2);
        top = view->entryTop(anchor);
    }
    // Exactly one more page of 50 arrives, not more.
    QTRY_COMPARE_WITH_TIMEOUT(o.ctrl->messages().size(), loaded + 50, kWaitMs);
    // The anchor keeps the same top after older messages are put above it, so the reader's place
    // does not move.
    QCOMPARE(view->entryTop(anchor), top);
    QVERIFY(!view->jumpShown());
}

void TestInboxThread::newMessagesJump()
{
    // The long thread is used so there is room to scroll away from the bottom.
    const qint64 id = kLongThread;
    Open o = open(id, 700, 400);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.pane->view()->isVisible(), kWaitMs);
    ThreadView *view = o.pane->view();
    // At the bottom: a new message shows no jump.
    QVERIFY(call(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, id}, {u"text"_s, u"一"_s}}));
    o.ctrl->poll();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(view), u"一"_s, kWaitMs);
    // At offset 0 the view follows new messages, so the jump button does not show.
    QVERIFY(!view->jumpShown());
    // Reading 200 up: the next one shows "有新訊息", and what is read stays put.
    view->setOffset(200);
    QCOMPARE(view->offset(), 200);
    const QString anchor = view->visibleKeys().constFirst();
    const std::optional<int> top = view->entryTop(anchor);
    QVERIFY(call(u"/v1/test/inbox/incoming"_s, {{u"conversation_id"_s, id}, {u"text"_s, u"二"_s}}));
    o.ctrl->poll();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(view), u"二"_s, kWaitMs);
    QVERIFY(view->jumpShown());
    QCOMPARE(view->jumpButton()->text(), u"有新訊息"_s);
    // The message arrives below the reader, so the first visible entry keeps its top.
    QCOMPARE(view->entryTop(anchor), top);
    QTest::mouseClick(view->jumpButton(), Qt::LeftButton);
    QVERIFY(!view->jumpShown());
    // The jump scrolls back down over time, so the offset is waited on rather than checked at
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(view->offset(), 0, 2000);
}

void TestInboxThread::headerWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("copy");
    // 499 and 500 straddle the compact width, and the 640 row is wide enough for the copy button.
    QTest::newRow("499 icons") << 499 << u"auto"_s << int(ThreadPane::HeaderSize::compact) << false;
    QTest::newRow("499 icons, manual") << 499 << u"manual"_s << int(ThreadPane::HeaderSize::compact) << false;
    QTest::newRow("500 labelled") << 500 << u"auto"_s << int(ThreadPane::HeaderSize::normal) << false;
    QTest::newRow("640 wide") << 640 << u"manual"_s << int(ThreadPane::HeaderSize::wide) << true;
}

void TestInboxThread::headerWidths()
{
    QFETCH(int, width);
    QFETCH(QString, mode);
    // Keeps conversation 3's mode before the test, taking "auto" when the query returns nothing,
    // so the guard can put it back.
    const QString before = m_standin->sqlText(u"SELECT mode FROM conversations WHERE id = 3"_s).value_or(u"auto"_s);
    const auto restore = qScopeGuard([this, before] {
        // The version bump on restore, as on change, makes the row count as a new revision.
        m_standin->sql(u"UPDATE conversations SET mode = '%1', version = version + 1 WHERE id = 3"_s.arg(before));
    });
    QVERIFY(m_standin->sql(u"UPDATE conversations SET mode = '%1', version = version + 1 WHERE id = 3"_s.arg(mode)));
    Open o = open(3, width);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading(), kWaitMs);
    QTEST(int(o.pane->headerSize()), "size");
    QTEST(o.pane->copyButton()->isVisible(), "copy");
    // At compact widths the mode action shows no label, only its icon.
    const bool compact = width < ThreadPane::kCompactBelow;
    QCOMPARE(o.pane->modeAction()->text().isEmpty(), compact);
    QVERIFY(o.pane->modeAction()->isVisible());
    QVERIFY(o.pane->statusAction()->isVisible());
    // Take over is the main action at every width: filled, also as an icon.
    const bool takeOver = mode != u"manual"_s;
    if (compact) {
        auto *icon = qobject_cast<kit::IconButton *>(o.pane->modeAction());
        QVERIFY(icon);
        QCOMPARE(icon->filled(), takeOver);
        QCOMPARE(icon->toolTip(), takeOver ? u"接手（停止 AI）"_s : u"恢復 AI 自動回覆"_s);
        // The status action's icon is never filled at compact widths.
        QVERIFY(!qobject_cast<kit::IconButton *>(o.pane->statusAction())->filled());
    } else {
        auto *button = qobject_cast<kit::Button *>(o.pane->modeAction());
        QVERIFY(button);
        QCOMPARE(button->variant() == kit::Button::Variant::filled, takeOver);
    }
}

void TestInboxThread::headerLabelsWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("state");  // status/mode
    QTest::addColumn<bool>("paneActions");
    // Widths run up to and past 640 so the switch between icons and labels is crossed with and
    // without the pane actions.
    for (int width : {500, 540, 580, 620, 639, 640, 720}) {
        QTest::addRow("%d closed manual, back and panel", width) << width << u"closed/manual"_s << true;
        QTest::addRow("%d closed manual", width) << width << u"closed/manual"_s << false;
        QTest::addRow("%d open auto, back and panel", width) << width << u"open/auto"_s << true;
    }
}

void TestInboxThread::headerLabelsWhole()
{
    // A labelled action shows its whole label, or the header shows the
    // icons; never a label cut to "重新…".
    QFETCH(int, width);
    QFETCH(QString, state);
    QFETCH(bool, paneActions);
    const qint64 id = 15;
    // The two-argument arg fills %1 and %2 with status and mode, and the next arg fills the
    // remaining %3 with the id.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = '%1', mode = '%2', resolution = 'resolved',"
                           u" version = version + 1 WHERE id = %3"_s.arg(state.section(u'/', 0, 0), state.section(u'/', 1, 1))
                               .arg(id)));
    Open o = open(id, width, 640, paneActions);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    QVERIFY(o.pane->statusAction()->isVisible() && o.pane->modeAction()->isVisible());
    auto *header = o.pane->findChild<QWidget *>(u"threadHeader"_s);
    // Each shown labelled button must be at least as wide as its size hint and lie wholly inside
    // the header, so no label is cut.
    for (auto *button : header->findChildren<kit::Button *>()) {
        if (!button->isVisible())
            continue;
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(u"%1 is %2 wide of %3"_s.arg(button->text()).arg(button->width()).arg(button->sizeHint().width())));
        const QRect shown(button->mapTo(header, QPoint(0, 0)), button->size());
        QVERIFY2(header->rect().contains(shown), qPrintable(button->text()));
    }
    // The name keeps some room beside them.
    QVERIFY(o.pane->findChild<QWidget *>(u"threadTitle"_s)->width() > 0);
    // At the wide widths without pane actions the mode action carries its label.
    if (width >= ThreadPane::kWideFrom && !paneActions)
        QVERIFY(!o.pane->modeAction()->text().isEmpty());
}

void TestInboxThread::statusLineWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("state");  // status/mode
    QTest::addColumn<bool>("paneActions");
    // Widths around 500 check the mode line where the header turns compact, with and without pane
    // actions.
    for (int width : {390, 450, 499, 500, 560}) {
        QTest::addRow("%d open auto, back and panel", width) << width << u"open/auto"_s << true;
        QTest::addRow("%d open auto", width) << width << u"open/auto"_s << false;
        QTest::addRow("%d closed manual, back and panel", width) << width << u"closed/manual"_s << true;
        QTest::addRow("%d pending manual", width) << width << u"pending/manual"_s << false;
    }
}

// The line under the name shows the mode whole ("AI 自動回覆", "人工處理中"),
// or, where it does not fit, as its icon that names it on hover; never cut.
void TestInboxThread::statusLineWhole()
{
    QFETCH(int, width);
    QFETCH(QString, state);
    QFETCH(bool, paneActions);
    const qint64 id = 15;
    // Puts an open reply window 25 s ahead, so the header also carries a countdown while the line
    // lays out; "%s" in strftime is not a %N marker, so arg leaves it alone.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = '%1', mode = '%2', resolution = 'no_action',"
                           u" reply_expires_at = strftime('%s','now') + 25, version = version + 1 WHERE id = %3"_s
                               .arg(state.section(u'/', 0, 0), state.section(u'/', 1, 1))
                               .arg(id)));
    Open o = open(id, width, 640, paneActions);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    // Lets pending layout run before the widths below are read.
    QCoreApplication::processEvents();
    auto *header = o.pane->findChild<QWidget *>(u"threadHeader"_s);
    const QString modeText = state.endsWith(u"manual"_s) ? u"人工處理中"_s : u"AI 自動回覆"_s;
    auto *mode = o.pane->findChild<kit::Text *>(u"threadMode"_s);
    auto *icon = o.pane->findChild<QWidget *>(u"threadModeIcon"_s);
    QVERIFY(mode && icon);
    // The mode icon shows in every row; only the mode text may hide.
    QVERIFY(icon->isVisible());
    // Whole means at least the size hint wide and lying wholly inside the header.
    const auto whole = [&](QWidget *w) {
        const QRect shown(w->mapTo(header, QPoint(0, 0)), w->size());
        return w->width() >= w->sizeHint().width() && header->rect().contains(shown);
    };
    if (mode->isVisible()) {
        QCOMPARE(mode->text(), modeText);
        QVERIFY2(whole(mode), qPrintable(u"%1 of %2"_s.arg(mode->width()).arg(mode->sizeHint().width())));
    } else {
        QCOMPARE(icon->toolTip(), modeText);
    }
    // The status word before it is whole; where even the icon leaves too
    // little room, it ends in "…" and shows whole on hover.
    auto *status = o.pane->findChild<kit::ElidedText *>(u"threadStatus"_s);
    QVERIFY(status);
    const QRect statusShown(status->mapTo(header, QPoint(0, 0)), status->size());
    QVERIFY(header->rect().contains(statusShown));
    // The status word is cut only when the mode text has already given way to its icon.
    if (status->isCut()) {
        QVERIFY(!mode->isVisible());
        // A tooltip help event stands in for a hover, so the full status can be read back from the
        // tooltip.
        QHelpEvent hover(QEvent::ToolTip, status->rect().center(), status->mapToGlobal(status->rect().center()));
        QApplication::sendEvent(status, &hover);
        QTRY_COMPARE(QToolTip::text(), status->text());
        QToolTip::hideText();
    }
    // The labelled widths keep everything whole.
    if (width >= ThreadPane::kCompactBelow && !paneActions)
        QVERIFY(mode->isVisible() && !status->isCut());
}

void TestInboxThread::changes_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("mode");
    // Which header button is clicked: the mode action or the status action.
    QTest::addColumn<QString>("action");  // "mode" or "status"
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("afterStatus");
    QTest::addColumn<QString>("afterMode");
    QTest::newRow("take over") << u"open"_s << u"auto"_s << u"mode"_s << u"已接手對話，AI 暫停回覆這位顧客"_s
                               << u"open"_s << u"manual"_s;
    // Handing back a pending conversation also sets it open; a closed one stays closed.
    QTest::newRow("hand back pending") << u"pending"_s << u"manual"_s << u"mode"_s << u"已恢復 AI 自動回覆"_s
                                       << u"open"_s << u"auto"_s;
    QTest::newRow("hand back closed") << u"closed"_s << u"manual"_s << u"mode"_s << u"已恢復 AI 自動回覆"_s
                                    << u"closed"_s << u"auto"_s;
    QTest::newRow("reopen") << u"closed"_s << u"auto"_s << u"status"_s << u"已重新開啟對話"_s << u"open"_s << u"auto"_s;
}

void TestInboxThread::changes()
{
    QFETCH(QString, status);
    QFETCH(QString, mode);
    QFETCH(QString, action);
    const qint64 id = 12;
    // The conversation is set to the row's starting state before the pane opens, so the pane loads
    // that state.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = '%1', mode = '%2', version = version + 1 WHERE id = %3"_s
                               .arg(status, mode)
                               .arg(id)));
    Open o = open(id);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    QAbstractButton *button = action == u"mode"_s ? o.pane->modeAction() : o.pane->statusAction();
    QTest::mouseClick(button, Qt::LeftButton);
    // Right after the click the pane is busy and the clicked button is disabled, before any reply.
    QVERIFY(o.pane->busy());
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!o.pane->busy(), kWaitMs);
    QFETCH(QString, notice);
    QCOMPARE(m_notices.constLast(), notice);
    // The server row and the controller's copy both end in the expected state.
    QTEST(m_standin->sqlText(u"SELECT status FROM conversations WHERE id = %1"_s.arg(id)).value_or(QString()), "afterStatus");
    QTEST(m_standin->sqlText(u"SELECT mode FROM conversations WHERE id = %1"_s.arg(id)).value_or(QString()), "afterMode");
    QTEST(o.ctrl->conversation().mode, "afterMode");
}

void TestInboxThread::closeFromHeader()
{
    const qint64 id = 13;
    // Open and manual, so closing offers the resume box.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = 'open', mode = 'manual', version = version + 1 WHERE id = %1"_s.arg(id)));
    Open o = open(id);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    QTest::mouseClick(o.pane->statusAction(), Qt::LeftButton);
    widgets::CloseConversationDialog *dialog = nullptr;
    // The dialog is a child of the pane and shows up after the click, hence the wait.
    QTRY_VERIFY((dialog = o.pane->findChild<widgets::CloseConversationDialog *>()));
    QVERIFY(dialog->resumeBox());
    // Unticks resume so the close keeps manual mode, which the notice's text and action then
    // reflect.
    QTest::mouseClick(dialog->resumeBox(), Qt::LeftButton, {}, QPoint(8, dialog->resumeBox()->height() / 2));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_notices.isEmpty(), kWaitMs);
    QCOMPARE(m_notices.constLast(), u"已結案（已解決），目前仍為人工模式"_s);
    QCOMPARE(m_noticeOptions.constLast().actionLabel, u"恢復 AI"_s);
    // COALESCE turns a missing resolution into an empty string, so the three fields compare as
    // one.
    QCOMPARE(m_standin->sqlText(u"SELECT status || '/' || mode || '/' || COALESCE(resolution, '') FROM conversations WHERE id = %1"_s.arg(id)),
             u"closed/manual/resolved"_s);
    // The notice's action hands it back.
    QTRY_VERIFY_WITH_TIMEOUT(!o.pane->busy(), kWaitMs);
    // Runs the notice's action directly, as a click on it would.
    m_noticeOptions.constLast().action();
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.constLast(), u"已恢復 AI 自動回覆"_s, kWaitMs);
    QCOMPARE(m_standin->sqlText(u"SELECT mode FROM conversations WHERE id = %1"_s.arg(id)), u"auto"_s);
}

void TestInboxThread::conflictReloads()
{
    const qint64 id = 14;
    // Starts open in auto, so the header offers take-over.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET status = 'open', mode = 'auto', version = version + 1 WHERE id = %1"_s.arg(id)));
    Open o = open(id);
    QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
    QCOMPARE(o.pane->statusText(), u"進行中  · AI 自動回覆"_s);

    // Someone else took it over meanwhile: our take-over meets a 409.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET mode = 'manual', status = 'pending', version = version + 1 WHERE id = %1"_s.arg(id)));
    QTest::mouseClick(o.pane->modeAction(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!o.pane->busy(), kWaitMs);
    // The conflict gives a single notice and reloads, so the status line shows the server's new
    // state.
    QCOMPARE(m_notices, QStringList{u"對話已被更新，已重新載入"_s});
    QCOMPARE(o.pane->statusText(), u"待人工  · 人工處理中"_s);

    // A closing with a note that meets a 409 keeps the note for the next try.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET version = version + 1 WHERE id = %1"_s.arg(id)));
    QTest::mouseClick(o.pane->statusAction(), Qt::LeftButton);
    widgets::CloseConversationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = o.pane->findChild<widgets::CloseConversationDialog *>()));
    dialog->setNote(u"已告知停車資訊"_s);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The second notice is the conflict one; the dialog closes on it.
    QTRY_COMPARE_WITH_TIMEOUT(m_notices.size(), 2, kWaitMs);
    QCOMPARE(m_notices.constLast(), u"對話已被更新，已重新載入"_s);
    QTRY_VERIFY(!o.pane->findChild<widgets::CloseConversationDialog *>());
    QTRY_VERIFY_WITH_TIMEOUT(!o.pane->busy(), kWaitMs);
    QTest::mouseClick(o.pane->statusAction(), Qt::LeftButton);
    QTRY_VERIFY((dialog = o.pane->findChild<widgets::CloseConversationDialog *>()));
    // Reopening the dialog after the conflict brings back the note typed before it.
    QCOMPARE(dialog->noteField()->toPlainText(), u"已告知停車資訊"_s);
    // Rejects so the pane is left with no open dialog when the test ends.
    dialog->reject();
}

void TestInboxThread::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The same scenes are shot in light then dark; each pass opens its own panes.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // A long thread with a failed reply and a note.
        Open o = open(kLongThread, 760, 640);
        QTRY_VERIFY_WITH_TIMEOUT(!o.ctrl->loading() && o.ctrl->detail(), kWaitMs);
        // Both sends fail with these switches on; the switches are removed before the note, so
        // only the reply stays failed.
        QVERIFY(m_standin->setSwitches(R"({"inbox_send": 500, "inbox_notes": 500})"));
        bool done = false;
        o.ctrl->send(u"好的，已經幫您保留週六 14:00 的位置，到時見！"_s, false, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
        QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
        done = false;
        o.ctrl->send(u"顧客偏好下午時段，記得提醒帶會員卡。"_s, true, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
        // A short pause lets animations and layout settle before the grab.
        QTest::qWait(300);
        QVERIFY(o.host->grab().save(dir + u"/thread-long-failed-%1.png"_s.arg(tone)));

        // The narrow header: icon actions, take over filled.
        {
            // Conversation 12 is set open and auto so the narrow header shows take-over filled.
            QVERIFY(m_standin->sql(u"UPDATE conversations SET mode = 'auto', status = 'open', version = version + 1 "
                                   "WHERE id = 12"_s));
            // Scoped so the narrow pane is destroyed before the close dialog opens on the long
            // thread.
            Open narrow = open(12, 420, 300);
            QTRY_VERIFY_WITH_TIMEOUT(!narrow.ctrl->loading() && narrow.ctrl->detail(), kWaitMs);
            QTest::qWait(300);
            QVERIFY(narrow.host->grab().save(dir + u"/thread-narrow-header-%1.png"_s.arg(tone)));
        }

        // The close dialog over it.
        QTest::mouseClick(o.pane->statusAction(), Qt::LeftButton);
        widgets::CloseConversationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = o.pane->findChild<widgets::CloseConversationDialog *>()));
        QTest::qWait(300);
        QVERIFY(dialog->grab().save(dir + u"/close-dialog-%1.png"_s.arg(tone)));
        dialog->reject();

        // No permission.
        pages::InboxPage page(nullptr, u"all"_s);
        page.resize(900, 600);
        page.show();
        QTest::qWait(100);
        QVERIFY(page.grab().save(dir + u"/inbox-no-permission-%1.png"_s.arg(tone)));
    }
}

QTEST_MAIN(TestInboxThread)
#include "tst_inbox_thread.moc"
