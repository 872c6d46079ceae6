// The broadcasts section against the stand-in's salon (and a canned Worker
// for the detail reads): the poll on the test clock, overlapping loads, a
// failed reload, the editor pausing the poll, the tiles' buttons, cancel and
// delete, the quota, the empty state; screenshots with RAVOSK_SHOTS_DIR.
#include "canned_http_server.h"
#include "features/broadcast/data/broadcast_api.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "late_answer.h"
#include "user_input.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/broadcast/public/broadcast_list.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/callout.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using broadcast::BroadcastSectionView;
using broadcast::BroadcastTileDelegate;
namespace mb = models::broadcast;
using Canned = testsupport::CannedHttpServer;

namespace {
constexpr int kWaitMs = 20000;

// Only the id and status are set; every other field keeps its default, which is all the delegate's
// static helpers need in the table-driven cases.
mb::Broadcast withStatus(const QString &status)
{
    mb::Broadcast b;
    b.id = 1;
    b.status = status;
    return b;
}

// Returns null until a visible top-level widget with that object name exists, so callers poll it
// inside QTRY; a matching widget that is not an AppDialog also yields null through qobject_cast.
kit::AppDialog *shownDialog(const QString &name)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<kit::AppDialog *>(w);
    return nullptr;
}

// Closes what a case left open, even when it failed.
struct Cleanup {
    // QVERIFY and QCOMPARE return from the test slot on failure, so this destructor still runs
    // then; it closes every top-level AppDialog and puts the light theme back so the next case
    // starts from the same look.
    ~Cleanup()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (auto *d = qobject_cast<kit::AppDialog *>(w))
                d->close();
        theme::AppTheme::instance()->setDark(false, false);
    }
};
} // namespace

class TestBroadcastList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tileButtons_data();
    void tileButtons();
    void tileTexts();
    void tileFigures_data();
    void tileFigures();
    void quotaLow_data();
    void quotaLow();
    void quotaTileTone_data();
    void quotaTileTone();
    void pollsWhileSending();
    void detailReadsOfFirstFive();
    void olderLoadIsDropped();
    void failedReloadKeepsItemsAndPolls();
    void editorPausesPoll();
    void cancelAndDelete();
    void quotaPillAndEmpty();
    void pullReloads();
    void scrollsAsOnePage_data();
    void scrollsAsOnePage();
    void screenshots();

private:
    // The returned section is parented to m_window but owned by the caller's unique_ptr, which
    // goes out of scope at the end of each case before init resets the window.
    std::unique_ptr<BroadcastSectionView> open(core::WorkerApi *api, int width = 1200, int height = 820);

    // Started once for the whole run; init returns early without it, so cases then fail on their
    // own checks.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    QString m_seeded;  // the salon's broadcasts as seeded
    // Shared by every section opened here; advancing it by kPollMs is what fires the section's
    // poll.
    core::TestClock m_clock;
    // Replaced on each open, which destroys the previous window.
    std::unique_ptr<QWidget> m_window;
};

// start returns an empty string on success; the seeded broadcasts JSON is captured once so init
// can restore it before each case, and an empty capture fails the whole run.
void TestBroadcastList::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    // value_or turns a missing row into an empty string, which the QVERIFY below rejects.
    m_seeded = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'broadcasts'"_s).value_or(QString());
    QVERIFY(!m_seeded.isEmpty());
}

void TestBroadcastList::cleanupTestCase()
{
    m_window.reset();
    m_owner.reset();
    m_standin.reset();
}

// Also deletes the 'switches' row, so failure switches set by a case (such as broadcasts_list 500)
// or a quota type do not leak into later cases.
void TestBroadcastList::init()
{
    m_window.reset();
    if (!m_standin)
        return;
    QString json = m_seeded;
    // The JSON is spliced into a single-quoted SQL literal, so each quote is doubled: a title it's
    // becomes it''s.
    json.replace(u"'"_s, u"''"_s);
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name = 'switches'"_s));
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = '%1' WHERE workspace_id = 1 AND name = 'broadcasts'"_s.arg(json)));
}

std::unique_ptr<BroadcastSectionView> TestBroadcastList::open(core::WorkerApi *api, int width, int height)
{
    // A fresh top-level window per call; showing it is what makes the isVisible checks and mouse
    // clicks below meaningful.
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, height);
    // Both API wrappers use the given WorkerApi, so a case can point the section at another
    // server, as detailReadsOfFirstFive does with the canned worker.
    auto section = std::make_unique<BroadcastSectionView>(m_owner.controller.get(), core::BroadcastApi(api),
                                                          core::CustomerApi(api), &m_clock, m_window.get());
    section->resize(width, height);
    m_window->show();
    return section;
}

void TestBroadcastList::tileButtons_data()
{
    // Each row gives the expected cancel label (empty when the tile has no cancel button) and
    // whether a delete button exists.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("cancel");  // empty: no cancel button
    QTest::addColumn<bool>("remove");
    QTest::newRow("draft") << u"draft"_s << QString() << true;
    QTest::newRow("scheduled") << u"scheduled"_s << u"取消排程"_s << true;
    // A sending broadcast can only be stopped, never deleted; sent and failed rows get neither
    // button.
    QTest::newRow("sending") << u"sending"_s << u"停止"_s << false;
    QTest::newRow("sent") << u"sent"_s << QString() << false;
    QTest::newRow("failed") << u"failed"_s << QString() << false;
    QTest::newRow("cancelled") << u"cancelled"_s << QString() << true;
}

void TestBroadcastList::tileButtons()
{
    QFETCH(QString, status);
    QFETCH(QString, cancel);
    QFETCH(bool, remove);
    // Tile at the origin and 900 wide, so every rect the delegate returns is in tile coordinates.
    const QRect tile(0, 0, 900, BroadcastTileDelegate::kHeight);
    const mb::Broadcast b = withStatus(status);
    QCOMPARE(!BroadcastTileDelegate::cancelRect(tile, b).isEmpty(), !cancel.isEmpty());
    if (!cancel.isEmpty())
        QCOMPARE(BroadcastTileDelegate::cancelLabel(status), cancel);
    QCOMPARE(!BroadcastTileDelegate::removeRect(tile, b).isEmpty(), remove);
    // A point near the top-left of any tile must hit the body, not a button, whatever the status.
    QCOMPARE(BroadcastTileDelegate::partAt(tile, b, QPoint(60, 30)), BroadcastTileDelegate::Part::body);
}

void TestBroadcastList::tileTexts()
{
    mb::Broadcast b = withStatus(u"sending"_s);
    mb::BroadcastMessage slots;
    slots.type = u"open_slots"_s;
    b.messages = {slots};
    // An open_slots message shows a fixed label rather than its own content.
    QCOMPARE(BroadcastTileDelegate::previewText(b), u"［空檔推播］還有空位"_s);
    b.messages.first().type = u"card"_s;
    b.messages.first().title = u"聖誕"_s;
    QCOMPARE(BroadcastTileDelegate::previewText(b), u"［卡片］聖誕"_s);
    b.messages.first().type = u"text"_s;
    b.messages.first().text = u"第一行\n第二行"_s;
    // Line breaks in a text message become spaces so the preview stays on one line.
    QCOMPARE(BroadcastTileDelegate::previewText(b), u"第一行 第二行"_s);
    b.recipients = 1200;
    b.sent = 50;
    b.failed = 10;
    // Processed counts both outcomes: 50 sent plus 10 failed gives 60 of 1200.
    QCOMPARE(BroadcastTileDelegate::progressText(b), u"已處理 60 / 1200"_s);
    b.mode = u"push"_s;
    // Push mode appends a pacing note to the same progress text.
    QCOMPARE(BroadcastTileDelegate::progressText(b), u"已處理 60 / 1200 · 逐一傳送，約每小時 480 人"_s);
    b.sentAt = QDateTime(QDate(2025, 12, 5), QTime(9, 5));
    // Month/day with the weekday and 24-hour time, and the audience with a thousands separator:
    // 1200 shows as 1,200.
    QCOMPARE(BroadcastTileDelegate::metaText(b), u"12/5（週五）09:05 送出 · 對象 1,200 人"_s);
    b.status = u"scheduled"_s;
    b.scheduledAt = QDateTime(QDate(2025, 12, 6), QTime(14, 30));
    // A scheduled broadcast uses scheduledAt and a different wording instead of sentAt.
    QCOMPARE(BroadcastTileDelegate::metaText(b), u"預定 12/6（週六）14:30 傳送 · 對象 1,200 人"_s);
    b.status = u"draft"_s;
    b.recipients = 0;
    // A draft with no audience has no meta line at all.
    QCOMPARE(BroadcastTileDelegate::metaText(b), QString());
    b.title = u"  "_s;
    // A whitespace-only title counts as empty and gets the placeholder.
    QCOMPARE(b.displayTitle(), u"未命名群發"_s);
}

void TestBroadcastList::tileFigures_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("failed");
    // The three parts the tile shows, joined by a bar.
    QTest::addColumn<QString>("shown"); // value|after|below
    QTest::newRow("scheduled") << u"scheduled"_s << 0 << 0 << u"85| 人|預計對象"_s;
    QTest::newRow("cancelled before sending") << u"cancelled"_s << 0 << 0 << u"85| 人|預計對象"_s;
    QTest::newRow("draft") << u"draft"_s << 0 << 0 << u"85| 人|預計對象"_s;
    QTest::newRow("sending") << u"sending"_s << 0 << 0 << u"0| / 85|已成功送達"_s;
    QTest::newRow("sent") << u"sent"_s << 85 << 0 << u"85| / 85|已成功送達"_s;
    // With failures, the text under the figure becomes the failure count instead of the delivered
    // label.
    QTest::newRow("sent, some failed") << u"sent"_s << 80 << 5 << u"80| / 85|失敗 5 位"_s;
    // Cancelled after 30 went out shows progress, unlike the cancelled row with nothing sent,
    // which shows the audience.
    QTest::newRow("stopped midway") << u"cancelled"_s << 30 << 0 << u"30| / 85|已成功送達"_s;
}

// Before anything went out a tile shows its audience, not "0 / 85 已成功送達".
void TestBroadcastList::tileFigures()
{
    QFETCH(QString, status);
    QFETCH(int, sent);
    QFETCH(int, failed);
    QFETCH(QString, shown);
    mb::Broadcast b = withStatus(status);
    b.recipients = 85;
    b.sent = sent;
    b.failed = failed;
    const auto figs = BroadcastTileDelegate::figures(b);
    QVERIFY(figs);
    QCOMPARE(QStringList({figs->value, figs->after, figs->below}).join(u'|'), shown);
    // The failed flag is set exactly when the row has failures.
    QCOMPARE(figs->failed, failed > 0);
    // Without an audience the tile has no figures block at all.
    b.recipients = 0;
    QVERIFY(!BroadcastTileDelegate::figures(b));
}

void TestBroadcastList::quotaLow_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<bool>("low");
    QTest::addColumn<int>("tone"); // -1: the tile keeps LINE's colour
    // The first two rows sit on either side of the cut, 49 against 50 of 500; a zero limit means
    // no limit and is never low.
    QTest::newRow("49 of 500") << qint64(500) << qint64(49) << true << int(kit::StatusTone::warning);
    QTest::newRow("50 of 500") << qint64(500) << qint64(50) << false << -1;
    QTest::newRow("no limit") << qint64(0) << qint64(0) << false << -1;
    // Nothing left is low too, but escalates from warning to danger.
    QTest::newRow("used up") << qint64(500) << qint64(0) << true << int(kit::StatusTone::danger);
}

void TestBroadcastList::quotaLow()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, remaining);
    QFETCH(bool, low);
    QFETCH(int, tone);
    mb::MessageQuota q;
    q.limit = limit;
    q.remaining = remaining;
    QCOMPARE(broadcast::quotaLow(q), low);
    const auto alarm = broadcast::quotaAlarm(q);
    // quotaAlarm returns an optional tone; -1 in the table stands for no alarm.
    QCOMPARE(alarm ? int(*alarm) : -1, tone);
}

void TestBroadcastList::quotaTileTone_data()
{
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("tone"); // -1: LINE's colour
    QTest::newRow("plenty left") << 0 << -1;
    // 506 used is more than the 500 limit, so the quota is used up.
    QTest::newRow("used up") << 506 << int(kit::StatusTone::danger);
}

// The quota tile as the list shows it: a used-up quota is drawn in the
// error colour, never in LINE green.
void TestBroadcastList::quotaTileTone()
{
    QFETCH(int, used);
    QFETCH(int, tone);
    Cleanup cleanup;
    // init does not reset line_quota, so the row is saved here and the scope guard puts it back,
    // or deletes it when there was none, even if a check below fails.
    const std::optional<QString> before =
        m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'line_quota'"_s);
    const auto restore = qScopeGuard([&] {
        if (before && !before->isEmpty())
            m_standin->setKv(u"line_quota"_s, *before);
        else
            m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'line_quota'"_s);
    });
    QVERIFY(m_standin->setKv(u"line_quota"_s, u"{\"limit\":500,\"used\":%1}"_s.arg(used)));
    auto section = open(m_owner.api.get());
    // Both the list and the quota read must have answered before the tile's colour is checked.
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && section->quota().has_value() && !section->loading(),
                             kWaitMs);
    auto *tile = section->findChild<kit::StatTile *>(u"broadcastKpiQuota"_s);
    QVERIFY(tile && tile->isVisible());
    // Highlighted only when an alarm tone is expected; otherwise the accent stays the LINE group
    // colour from the theme tokens.
    QCOMPARE(tile->highlight(), tone >= 0);
    if (tone < 0)
        QCOMPARE(tile->accent(), theme::AppTheme::tokens().groupColor(u"line"_s).color);
    else
        QCOMPARE(tile->accent(), kit::toneSolid(kit::StatusTone(tone)));
}

void TestBroadcastList::pollsWhileSending()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    // Polling is on only because the seeded salon has a broadcast in sending.
    QVERIFY(section->polling());  // the salon has one sending
    // 5 s later the list is read again.
    int loads = 0;
    // Counts changed signals raised while a load is running, so a load started by the timer shows
    // up as at least one.
    connect(section.get(), &BroadcastSectionView::changed, this, [&] {
        if (section->loading())
            ++loads;
    });
    // One millisecond short of the period must not start a load.
    m_clock.advanceMs(BroadcastSectionView::kPollMs - 1);
    QCOMPARE(loads, 0);
    m_clock.advanceMs(1);
    // The load starts inside advanceMs itself, before the event loop runs.
    QVERIFY(section->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading(), kWaitMs);
    QVERIFY(section->polling());
    // Once nothing sends, the timer stops.
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = REPLACE(json, '\"sending\"', '\"draft\"') "
                           "WHERE workspace_id = 1 AND name = 'broadcasts'"_s));
    // This poll reads the rewritten list; once its answer has nothing sending, polling stops.
    m_clock.advanceMs(BroadcastSectionView::kPollMs);
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading(), kWaitMs);
    QVERIFY(!section->polling());
}

void TestBroadcastList::detailReadsOfFirstFive()
{
    // The canned worker answers three kinds of request: one broadcast by id, the list, and
    // anything else with a quota.
    Cleanup cleanup;
    Canned worker;
    QVERIFY(worker.listen());
    worker.setHandler([](const Canned::Request &r) {
        if (r.target.startsWith("/v1/broadcasts/")) {
            // The id after the prefix is echoed into the answer so each detail read matches the
            // row it was asked for.
            const QByteArray id = r.target.mid(int(qstrlen("/v1/broadcasts/")));
            return Canned::Response::json(200, R"({"ok":true,"broadcast":{"id":)" + id
                                                   + R"(,"status":"sending","title":"read","recipients":10}})");
        }
        // Checked after the detail prefix, since every detail path also starts with
        // /v1/broadcasts.
        if (r.target.startsWith("/v1/broadcasts"))
            return Canned::Response::json(200, R"({"ok":true,"items":[
                {"id":9,"status":"sending"},{"id":8,"status":"sent"},{"id":7,"status":"sending"},
                {"id":6,"status":"sending"},{"id":5,"status":"sending"},{"id":4,"status":"sending"},
                {"id":3,"status":"sending"},{"id":2,"status":"sending"}]})");
        return Canned::Response::json(200, R"({"ok":true,"quota":{"type":"limited","limit":500,"remaining":200}})");
    });
    // Declared before the section, so it is destroyed after it.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), worker.baseUrl()));
    auto section = open(api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value(), kWaitMs);
    QList<QByteArray> reads;
    // Detail reads in the order the worker received them.
    for (const auto &r : worker.requests())
        if (r.target.startsWith("/v1/broadcasts/"))
            reads << r.target;
    // Only the first five sending rows in list order are read in detail: 8 is skipped as sent, and
    // 3 and 2 come after the fifth.
    QCOMPARE(reads, (QList<QByteArray>{"/v1/broadcasts/9", "/v1/broadcasts/7", "/v1/broadcasts/6",
                                       "/v1/broadcasts/5", "/v1/broadcasts/4"}));
    QStringList titles;
    for (const auto &b : *section->items())
        titles << b.title;
    // Detail answers are merged into their rows, so only those rows carry the title read; 8, 3 and
    // 2 keep an empty title.
    QCOMPARE(titles, (QStringList{u"read"_s, QString(), u"read"_s, u"read"_s, u"read"_s, u"read"_s, QString(), QString()}));
}

void TestBroadcastList::olderLoadIsDropped()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    // The first draft's id, or 0 when the list has none.
    const auto draftOf = [&]() -> qint64 {
        for (const auto &b : *section->items())
            if (b.status == "draft"_L1)
                return b.id;
        return 0;
    };
    const qint64 gone = draftOf();
    QVERIFY(gone > 0);
    // Whether the deleted draft is back in the section's items.
    const auto goneShown = [&] {
        return std::any_of(section->items()->begin(), section->items()->end(),
                           [&](const auto &b) { return b.id == gone; });
    };
    // A load asked before the delete is held back; one after it answers at once.
    const QString route = u"GET /v1/broadcasts"_s;
    QVERIFY(m_standin->holdNext(route));
    // This load's request is the held one, so its answer will still list the draft.
    section->load();
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    bool deleted = false;
    core::BroadcastApi(m_owner.api.get()).remove(gone, this, [&](const core::ApiResult<core::ApiNothing> &r) {
        deleted = r.ok();
    });
    // The delete finishes before the second load is asked, so that answer lacks the draft.
    QTRY_VERIFY_WITH_TIMEOUT(deleted, kWaitMs);
    section->load();
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading() && !goneShown(), kWaitMs);
    // The older answer comes now.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // The late answer must neither start loading again nor replace the newer items.
    QVERIFY(!section->loading());
    QVERIFY2(!goneShown(), "an older answer brought back a deleted broadcast");
}

void TestBroadcastList::failedReloadKeepsItemsAndPolls()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    const qsizetype shown = section->items()->size();
    // The list route now fails; init deletes this switch row again, so it does not reach later
    // cases.
    QVERIFY(m_standin->setSwitches(R"({"broadcasts_list":500})"));
    // The poll's load fails.
    QVERIFY(section->polling());
    m_clock.advanceMs(BroadcastSectionView::kPollMs);
    QVERIFY(section->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading(), kWaitMs);
    // The items from the last good load stay shown after the failure.
    QCOMPARE(section->items()->size(), shown);
    QVERIFY(section->reloadFailed());
    auto *stale = section->findChild<kit::Callout *>(u"broadcastStale"_s);
    QVERIFY(stale && stale->isVisible());
    // The stale callout's message starts with a fixed prefix.
    QVERIFY(stale->message().startsWith(u"無法更新："_s));
    // Still following what sends; the next good load clears the notice.
    QVERIFY(section->polling());
    // A zero switch lets the list route answer normally again.
    QVERIFY(m_standin->setSwitches(R"({"broadcasts_list":0})"));
    m_clock.advanceMs(BroadcastSectionView::kPollMs);
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading() && !section->reloadFailed(), kWaitMs);
    QVERIFY(!stale->isVisible());
}

void TestBroadcastList::editorPausesPoll()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    QVERIFY(section->polling());
    // Opens the editor on the first listed broadcast.
    section->openEditor(section->items()->first().id);
    QVERIFY(section->editorOpen());
    m_clock.advanceMs(BroadcastSectionView::kPollMs);
    // A poll period passes while the editor is open and no load is started.
    QVERIFY(!section->loading());  // no load while the editor is open
    QVERIFY(!section->polling());
    // Closing without changes goes back to following.
    section->closeEditor(false);
    QVERIFY(!section->editorOpen());
    QVERIFY(!section->loading());
    // Closing without changes resumes polling and starts no load.
    QVERIFY(section->polling());
    // With changes it loads at once.
    section->openEditor(std::nullopt);
    QVERIFY(section->editorOpen());
    section->closeEditor(true);
    // A close with changes starts a load right away instead of waiting for the next poll.
    QVERIFY(section->loading());
    QTRY_VERIFY_WITH_TIMEOUT(!section->loading(), kWaitMs);
    QVERIFY(section->polling());
}

void TestBroadcastList::cancelAndDelete()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    // The first scheduled broadcast's id, or 0 when none.
    qint64 scheduled = 0;
    for (const auto &b : *section->items())
        if (b.status == "scheduled"_L1 && !scheduled)
            scheduled = b.id;
    QVERIFY(scheduled > 0);

    // Clicking the tile's button asks; only the filled button answers yes.
    auto *list = section->list();
    // The row comes from the list's own model; items()->at(row) below relies on both sharing the
    // same order.
    const int row = list->broadcasts()->rowOf(scheduled);
    // Scrolled into view so the visual rect maps to real viewport pixels the click can reach.
    list->scrollTo(list->broadcasts()->index(row));
    const QRect tile = list->visualRect(list->broadcasts()->index(row));
    // The same delegate geometry the list paints with, so the centre of this rect lands on the
    // tile's cancel button.
    const QRect button = BroadcastTileDelegate::cancelRect(tile, section->items()->at(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = shownDialog(u"broadcastCancelDialog"_s)) != nullptr, kWaitMs);
    auto *yes = dialog->findChild<QAbstractButton *>(u"broadcastCancelDialogYes"_s);
    QVERIFY(yes);
    QCOMPARE(yes->text(), u"取消排程"_s);
    // Clicking yes sends the cancel; the tile is then expected to turn cancelled.
    yes->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &b : *section->items())
                if (b.id == scheduled)
                    return b.status == "cancelled"_L1;
            return false;
        }(),
        kWaitMs);

    // Now deletable.
    section->removeBroadcast(scheduled);
    kit::AppDialog *confirm = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((confirm = shownDialog(u"broadcastDeleteDialog"_s)) != nullptr, kWaitMs);
    // Confirming in the delete dialog sends the delete.
    confirm->findChild<QAbstractButton *>(u"broadcastDeleteDialogYes"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &b : *section->items())
                if (b.id == scheduled)
                    return false;
            return true;
        }(),
        kWaitMs);
}

void TestBroadcastList::quotaPillAndEmpty()
{
    Cleanup cleanup;
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = '[]' WHERE workspace_id = 1 AND name = 'broadcasts'"_s));
    // The empty list plus a quota with no limit.
    QVERIFY(m_standin->setSwitches(R"({"line_quota_type":"none"})"));
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && section->quota().has_value(), kWaitMs);
    QVERIFY(section->items()->isEmpty());
    // Nothing is sending, so no poll is running.
    QVERIFY(!section->polling());
    kit::StatusPill *pill = nullptr;
    // Several children share this name; the last visible one is kept.
    const auto pills = section->findChildren<kit::StatusPill *>(u"broadcastQuotaPill"_s);
    for (kit::StatusPill *p : pills)
        if (p->isVisible())
            pill = p;
    QVERIFY(pill);
    QCOMPARE(pill->icon(), std::optional(kit::Icon::autoAwesome));
    // The used count varies, so only the fixed start and end of the label are checked.
    QVERIFY2(pill->label().startsWith(u"本月已用 "_s) && pill->label().endsWith(u" 則（無上限）"_s),
             qPrintable(pill->label()));
    auto *empty = section->findChild<QWidget *>(u"broadcastEmpty"_s);
    // The empty state shows when the list has no broadcasts.
    QVERIFY(empty && empty->isVisible());
}

// A pull at the top reads the list again; the indicator goes when the
// answer is in.
void TestBroadcastList::pullReloads()
{
    Cleanup cleanup;
    auto section = open(m_owner.api.get());
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    kit::PageBody *body = section->body();
    QVERIFY(body && body->canRefresh());
    // The last draft in the list; it is deleted behind the section's back so a fresh read can be
    // told apart from the old items.
    qint64 gone = 0;
    for (const auto &b : *section->items())
        if (b.status == "draft"_L1)
            gone = b.id;
    QVERIFY(gone > 0);
    bool deleted = false;
    core::BroadcastApi(m_owner.api.get()).remove(gone, this, [&](const core::ApiResult<core::ApiNothing> &r) {
        deleted = r.ok();
    });
    QTRY_VERIFY_WITH_TIMEOUT(deleted, kWaitMs);
    // The pull's answer waits until the indicator has been seen.
    QVERIFY(m_standin->holdNext(u"GET /v1/broadcasts"_s));
    const auto pull = [&] {
        // The gesture goes to the page's scroll area, not the list: press near the top, drag 200
        // px down in 20 px steps, release.
        QWidget *viewport = body->scrollArea()->viewport();
        const QPoint from(viewport->width() / 2, 40);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int y = 20; y <= 200; y += 20)
            QTest::mouseMove(viewport, from + QPoint(0, y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 200));
    };
    pull();
    // Both stay true right after the release because the list answer is held.
    QVERIFY(body->refreshing());
    QVERIFY(section->loading());
    QVERIFY(m_standin->release(u"GET /v1/broadcasts"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!body->refreshing(), kWaitMs);
    QVERIFY(!section->loading());
    for (const auto &b : *section->items())
        QVERIFY2(b.id != gone, "the pull did not read the list again");
    // The indicator may hide some time after refreshing ends, so this is retried.
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
}

void TestBroadcastList::scrollsAsOnePage_data()
{
    QTest::addColumn<int>("width");
    // Wide, medium and phone widths; each row opens its own window.
    for (int w : {1440, 800, 390})
        QTest::addRow("%d", w) << w;
}

// The figures and the list scroll together: the list shows every tile and
// the wheel over it moves the whole page, figures included.
void TestBroadcastList::scrollsAsOnePage()
{
    QFETCH(int, width);
    Cleanup cleanup;
    auto section = open(m_owner.api.get(), width, 900);
    QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && !section->loading(), kWaitMs);
    auto *list = section->findChild<broadcast::BroadcastTileList *>();
    QVERIFY(list && list->isVisible());
    // The list never scrolls on its own: its scroll range is zero because it grows to fit its
    // tiles.
    QTRY_COMPARE(list->verticalScrollBar()->maximum(), 0);
    int rows = 0;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        rows += list->visualRect(list->model()->index(r, 0)).height();
    QVERIFY(rows > 0);
    QVERIFY(list->viewport()->height() >= rows);
    QScrollBar *page = section->body()->scrollArea()->verticalScrollBar();
    // The page itself must have room to scroll for the wheel test to mean anything.
    QVERIFY(page->maximum() > 0);
    auto *figures = section->findChild<QWidget *>(u"broadcastKpis"_s);
    const int before = figures->mapTo(section.get(), QPoint(0, 0)).y();
    QWidget *viewport = section->body()->scrollArea()->viewport();
    // A point 10 px below the list's top, in viewport coordinates; it must lie inside the visible
    // viewport, or the wheel would not land on the list.
    const QPoint over = list->mapTo(viewport, QPoint(list->width() / 2, 10));
    QVERIFY(viewport->rect().contains(over));
    // Sent to the list's viewport; the page's scrollbar must be the one that moves.
    testsupport::wheel(list->viewport(), -2, list->viewport()->mapFrom(viewport, over));
    QTRY_VERIFY(page->value() > 0);
    // The figures above the list move up with the page.
    QVERIFY(figures->mapTo(section.get(), QPoint(0, 0)).y() < before);
}

void TestBroadcastList::screenshots()
{
    // Screenshots are written only when this variable names a folder; otherwise the case is
    // skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    Cleanup cleanup;
    QDir().mkpath(dir);
    // Light then dark; Cleanup puts the light theme back afterwards.
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (const int width : {1200, 560}) {
            // Called directly to restore the seed and drop the last window, since the previous
            // theme's empty shot cleared the broadcasts.
            init();
            auto section = open(m_owner.api.get(), width, 820);
            QTRY_VERIFY_WITH_TIMEOUT(section->items().has_value() && section->quota().has_value(), kWaitMs);
            // A fixed real-time pause lets pending events run before the grab.
            QTest::qWait(300);
            // 1200 is saved as wide and 560 as narrow.
            QVERIFY(m_window->grab().save(dir + u"/broadcasts-%1-%2.png"_s.arg(width > 900 ? u"wide"_s : u"narrow"_s, tone)));
        }
        // Cleared for the empty-state shot; the next theme's init restores the seed.
        QVERIFY(m_standin->sql(u"UPDATE kv SET json = '[]' WHERE workspace_id = 1 AND name = 'broadcasts'"_s));
        auto empty = open(m_owner.api.get(), 1200, 820);
        QTRY_VERIFY_WITH_TIMEOUT(empty->items().has_value(), kWaitMs);
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(dir + u"/broadcasts-empty-%1.png"_s.arg(tone)));
    }
}

// QTEST_MAIN builds the application object and runs the private slots in their declared order; the
// .moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestBroadcastList)
#include "tst_broadcast_list.moc"
