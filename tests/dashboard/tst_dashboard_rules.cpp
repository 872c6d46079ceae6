// What the home page works out from the controllers' state, without
// widgets: setup facts from the status and the probes' replies, the
// counters, the banner's summary and buttons, today's rate and bar, the
// gauges, the relative times, the cloud card and the first-setup steps.
#include "core/shared_quota.h"
#include "features/dashboard/dashboard_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using dashboard::GaugeColor;
using kit::StatusTone;

namespace {

// Parses JSON text into an object; text that fails to parse or whose top level is not an object
// yields an empty QJsonObject, which the empty-status rows rely on.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Unwraps the optional from CloudStatus::fromJson without a check, so callers pass only JSON
// objects it accepts.
models::CloudStatus status(const char *text)
{
    return *models::CloudStatus::fromJson(json(text));
}

// Builds Access from a permission predicate. "owner" passes every permission. A listed role passes
// only its table entries. Any other role, such as "admin", gets an empty list from table.value and
// so passes none.
dashboard::Access accessFor(const QString &role)
{
    // The fixed role table of the workspace controller.
    const QHash<QString, QStringList> table{
        {u"manager"_s, {u"inbox"_s, u"bookings.all"_s, u"bookings.own"_s, u"customers"_s, u"ai"_s, u"settings"_s}},
        {u"frontdesk"_s, {u"inbox"_s, u"bookings.all"_s, u"bookings.own"_s, u"customers"_s}},
        {u"staff"_s, {u"bookings.own"_s}},
    };
    // The lambda captures role and table by reference, so accessOf must use it before this
    // function returns.
    return dashboard::accessOf(
        [&](const QString &p) { return role == u"owner"_s || table.value(role).contains(p); }, role);
}

// Renders facts as space-separated "key=1" or "key=0" pairs. A missing value gives "none" and an
// engaged but empty set gives "", so the two cases stay apart in expected strings. Rows list keys
// alphabetically, the order this iteration yields.
QString factsText(const std::optional<dashboard::Facts> &facts)
{
    if (!facts)
        return u"none"_s;
    QStringList parts;
    for (auto it = facts->begin(); it != facts->end(); ++it)
        parts << it.key() + u'=' + (it.value() ? u"1"_s : u"0"_s);
    return parts.join(u' ');
}

// Model-name lookup for the AI gauge. The "名:" prefix shows where the footnote inserts the
// looked-up name.
QString modelName(const QString &id)
{
    return u"名:"_s + id;
}

} // namespace

// Data-driven Qt Test class. Each X_data slot adds rows that X reads back with QFETCH.
// todaySegments and sharedGauge have no rows and check fixed inputs.
class TestDashboardRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerSubtitle_data();
    void headerSubtitle();
    void factsFromStatus_data();
    void factsFromStatus();
    void probeReplies_data();
    void probeReplies();
    void checklist_data();
    void checklist();
    void counters_data();
    void counters();
    void gridColumns_data();
    void gridColumns();
    void banner_data();
    void banner();
    void todayRate_data();
    void todayRate();
    void todaySegments();
    void gauges_data();
    void gauges();
    void sharedGauge();
    void ago_data();
    void ago();
    void recent_data();
    void recent();
    void cloudCard_data();
    void cloudCard();
    void setupSteps_data();
    void setupSteps();
};

// The shown name wins over the account shop even when both are set, as in the owner row with "x".
// The e-mail is used only when both are empty. The owner gets the bare name; other roles get " · "
// and a role label. The unknown role "admin" gets the owner's label 店主, still with the suffix.
void TestDashboardRules::headerSubtitle_data()
{
    QTest::addColumn<std::optional<QString>>("shown");
    QTest::addColumn<QString>("accountShop");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    QTest::newRow("owner") << std::optional<QString>(u"晨光美學沙龍"_s) << u"x"_s << u"owner"_s << u"晨光美學沙龍"_s;
    QTest::newRow("manager") << std::optional<QString>(u"晨光"_s) << u""_s << u"manager"_s << u"晨光 · 店長"_s;
    QTest::newRow("front desk, account shop") << std::optional<QString>() << u"小森咖啡"_s << u"frontdesk"_s
                                              << u"小森咖啡 · 櫃台"_s;
    QTest::newRow("staff, e-mail") << std::optional<QString>() << u""_s << u"staff"_s
                                   << u"me@example.com · 服務人員"_s;
    QTest::newRow("other role") << std::optional<QString>(u"店"_s) << u""_s << u"admin"_s << u"店 · 店主"_s;
}

void TestDashboardRules::headerSubtitle()
{
    QFETCH(std::optional<QString>, shown);
    QFETCH(QString, accountShop);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    // The e-mail is the same in every row, so only the staff row, with no name and no account
    // shop, reaches it.
    QCOMPARE(dashboard::headerSubtitle(shown, accountShop, u"me@example.com"_s, role), expected);
}

// Only boolean values under "setup" are kept, so 1, "true" and null are dropped. So is "other",
// although it is true, because it is not a known step. A missing or non-object "setup" gives an
// empty result, not "none".
void TestDashboardRules::factsFromStatus_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all six") << uR"({"setup":{"line":true,"kb":false,"services":true,"hours":true,"richmenu":false,"notify":true}})"_s
                             << u"hours=1 kb=0 line=1 notify=1 richmenu=0 services=1"_s;
    QTest::newRow("not booleans are skipped")
        << uR"({"setup":{"kb":1,"services":"true","hours":null,"richmenu":true,"other":true}})"_s << u"richmenu=1"_s;
    QTest::newRow("absent") << uR"({"version":"0.13.1"})"_s << u""_s;
    QTest::newRow("not an object") << uR"({"setup":[true]})"_s << u""_s;
}

void TestDashboardRules::factsFromStatus()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    // The raw text is parsed here rather than through json() because the row data are QStrings.
    QCOMPARE(factsText(models::setup::factsFromStatus(QJsonDocument::fromJson(raw.toUtf8()).object())), expected);
}

// kb is true when any object item's status is not "disabled", and an item with no status counts.
// Non-object items are ignored. A missing or null list reads as empty (0), while a list of the
// wrong type is unknown (absent). richmenu needs a non-null default_group_id, number or text.
// notify is true if either id string is non-blank after trimming and never comes back absent.
void TestDashboardRules::probeReplies_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");  // "1", "0" or "absent"
    QTest::newRow("kb: one enabled") << u"kb"_s << uR"({"items":[{"status":"disabled"},{"status":"ready"}]})"_s << u"1"_s;
    QTest::newRow("kb: only disabled") << u"kb"_s << uR"({"items":[{"status":"disabled"}]})"_s << u"0"_s;
    QTest::newRow("kb: no status counts") << u"kb"_s << uR"({"items":[{"id":3}]})"_s << u"1"_s;
    QTest::newRow("kb: no objects") << u"kb"_s << uR"({"items":[1,"a"]})"_s << u"0"_s;
    QTest::newRow("kb: no items") << u"kb"_s << uR"({})"_s << u"0"_s;
    QTest::newRow("kb: items not a list") << u"kb"_s << uR"({"items":"many"})"_s << u"absent"_s;
    QTest::newRow("services: some") << u"services"_s << uR"({"items":[{"id":1}]})"_s << u"1"_s;
    QTest::newRow("services: none") << u"services"_s << uR"({"items":[]})"_s << u"0"_s;
    QTest::newRow("services: null") << u"services"_s << uR"({"items":null})"_s << u"0"_s;
    QTest::newRow("services: an object") << u"services"_s << uR"({"items":{}})"_s << u"absent"_s;
    QTest::newRow("richmenu: a default") << u"richmenu"_s << uR"({"default_group_id":7})"_s << u"1"_s;
    QTest::newRow("richmenu: text id") << u"richmenu"_s << uR"({"default_group_id":"7"})"_s << u"1"_s;
    QTest::newRow("richmenu: null") << u"richmenu"_s << uR"({"default_group_id":null,"items":[{}]})"_s << u"0"_s;
    QTest::newRow("richmenu: absent") << u"richmenu"_s << uR"({"items":[]})"_s << u"0"_s;
    QTest::newRow("notify: hand-off ids") << u"notify"_s << uR"({"settings":{"notify":{"handoff_user_ids":"U1"}}})"_s << u"1"_s;
    QTest::newRow("notify: blank hand-off, booking ids")
        << u"notify"_s << uR"({"settings":{"notify":{"handoff_user_ids":"   ","booking_user_ids":"U2"}}})"_s << u"1"_s;
    QTest::newRow("notify: both blank")
        << u"notify"_s << uR"({"settings":{"notify":{"handoff_user_ids":" ","booking_user_ids":""}}})"_s << u"0"_s;
    QTest::newRow("notify: not an object") << u"notify"_s << uR"({"settings":{"notify":"U1"}})"_s << u"0"_s;
    QTest::newRow("notify: no settings") << u"notify"_s << uR"({"ok":true})"_s << u"0"_s;
}

// Maps each probe name to its parser. Any name other than kb, services and richmenu falls through
// to notifyDone.
void TestDashboardRules::probeReplies()
{
    QFETCH(QString, probe);
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    const QJsonObject r = QJsonDocument::fromJson(reply.toUtf8()).object();
    std::optional<bool> fact;
    if (probe == u"kb"_s)
        fact = models::setup::kbDone(r);
    else if (probe == u"services"_s)
        fact = models::setup::listNotEmpty(r);
    else if (probe == u"richmenu"_s)
        fact = models::setup::richMenuDone(r);
    else
        fact = models::setup::notifyDone(r);
    // Turns the tri-state result into "1", "0" or "absent" so one column can hold all three.
    QCOMPARE(fact ? (*fact ? u"1"_s : u"0"_s) : u"absent"_s, expected);
}

// view is what factsView returns. shown needs deployment, the settings permission and at least one
// open fact. order puts open items first and done ones after. Each group keeps the base order
// line, kb, services, hours, richmenu, notify, as the "open first, then done" row shows: services,
// richmenu, notify, then line, kb, hours.
void TestDashboardRules::checklist_data()
{
    QTest::addColumn<QString>("loaded");  // "none" or facts
    QTest::addColumn<bool>("lineConfigured");
    QTest::addColumn<bool>("deployed");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("not loaded") << u"none"_s << true << true << true << u"none"_s << false << QStringList();
    QTest::newRow("probes failed, LINE connected")
        << u""_s << true << true << true << u"line=1"_s << false << QStringList{u"line"_s};
    QTest::newRow("probes failed, LINE not connected")
        << u""_s << false << true << true << u"line=0"_s << true << QStringList{u"line"_s};
    // The loaded line=1 survives a live status that lacks line_configured. The live flag only
    // fills line when the loaded facts have no line entry.
    QTest::newRow("loaded line wins")
        << u"line=1 kb=0"_s << false << true << true << u"kb=0 line=1"_s << true << QStringList{u"kb"_s, u"line"_s};
    QTest::newRow("open first, then done")
        << u"kb=1 services=0 hours=1 richmenu=0 notify=0"_s << true << true << true
        << u"hours=1 kb=1 line=1 notify=0 richmenu=0 services=0"_s << true
        << QStringList{u"services"_s, u"richmenu"_s, u"notify"_s, u"line"_s, u"kb"_s, u"hours"_s};
    // Every fact is done, so the checklist is hidden though deployed and permitted. It is also
    // hidden when LINE alone is known and connected.
    QTest::newRow("all done") << u"kb=1"_s << true << true << true << u"kb=1 line=1"_s << false
                              << QStringList{u"line"_s, u"kb"_s};
    QTest::newRow("no settings permission") << u"kb=0"_s << true << true << false << u"kb=0 line=1"_s << false
                                            << QStringList{u"kb"_s, u"line"_s};
    QTest::newRow("not deployed") << u"kb=0"_s << true << false << true << u"kb=0 line=1"_s << false
                                  << QStringList{u"kb"_s, u"line"_s};
}

// "none" leaves facts unset. "" gives an engaged empty set, because splitting with SkipEmptyParts
// yields no pairs. Each pair's value is true only for exactly "1", and a key is whatever precedes
// the first '='.
void TestDashboardRules::checklist()
{
    QFETCH(QString, loaded);
    QFETCH(bool, lineConfigured);
    QFETCH(bool, deployed);
    QFETCH(bool, settings);
    QFETCH(QString, view);
    QFETCH(bool, shown);
    QFETCH(QStringList, order);
    std::optional<dashboard::Facts> facts;
    if (loaded != u"none"_s) {
        facts = dashboard::Facts();
        for (const QString &pair : loaded.split(u' ', Qt::SkipEmptyParts))
            facts->insert(pair.section(u'=', 0, 0), pair.section(u'=', 1) == u"1"_s);
    }
    // The live status carries only line_configured, so any line fact in the view comes either from
    // the loaded facts or from this flag.
    const models::CloudStatus live = status(lineConfigured ? R"({"line_configured":true})" : R"({})");
    const auto v = dashboard::factsView(facts, &live);
    QCOMPARE(factsText(v), view);
    QCOMPARE(dashboard::checklistShown(deployed, v, settings), shown);
    QStringList keys;
    // An unset view has no order, so the expected list is empty in the "not loaded" row.
    if (v) {
        for (const dashboard::SetupItem &item : dashboard::checklistOrder(*v))
            keys << item.key;
    }
    QCOMPARE(keys, order);
}

// Owner and manager see four tiles. Front desk, whose table lacks ai and settings, loses the
// misses tile. Staff, with only bookings.own, sees none. Unread and misses alert when above zero;
// manual 0 and customers 12,800 do not. Counts are shown with thousands separators. In "counts
// absent", a top-level unread of 0 yields the only tile and tiles with no count are left out.
void TestDashboardRules::counters_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("tiles");  // key=value:alert
    const QString full = uR"({"conversations":1234,"inbox":{"unread":3,"manual_open":0},"customers_total":12800,"ai_misses_open":2})"_s;
    QTest::newRow("owner") << u"owner"_s << full
                           << QStringList{u"manual=0:0"_s, u"unread=3:1"_s, u"misses=2:1"_s, u"customers=12,800:0"_s};
    QTest::newRow("manager") << u"manager"_s << full
                             << QStringList{u"manual=0:0"_s, u"unread=3:1"_s, u"misses=2:1"_s, u"customers=12,800:0"_s};
    QTest::newRow("front desk") << u"frontdesk"_s << full
                                << QStringList{u"manual=0:0"_s, u"unread=3:1"_s, u"customers=12,800:0"_s};
    QTest::newRow("staff") << u"staff"_s << full << QStringList();
    QTest::newRow("counts absent") << u"owner"_s << uR"({"unread":0})"_s << QStringList{u"unread=0:0"_s};
}

// The expected tiles depend on both the role's access and which counts the status holds.
void TestDashboardRules::counters()
{
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QStringList, tiles);
    const models::CloudStatus live = *models::CloudStatus::fromJson(QJsonDocument::fromJson(status.toUtf8()).object());
    QStringList got;
    for (const dashboard::Tile &t : dashboard::counterTiles(&live, accessFor(role)))
        got << t.key + u'=' + t.value + u':' + (t.alert ? u"1"_s : u"0"_s);
    QCOMPARE(got, tiles);
    // With no status, every role gets no tiles.
    QVERIFY(dashboard::counterTiles(nullptr, accessFor(role)).isEmpty());
    // Only the full owner row checks hints and targets. The unread tile's hint quotes
    // conversations 1234 as 1,234.
    if (role == u"owner"_s && tiles.size() == 4) {
        const auto all = dashboard::counterTiles(&live, accessFor(role));
        QCOMPARE(all[1].hint, u"共 1,234 個對話"_s);
        QCOMPARE(all[0].target, u"inbox.all"_s);
        QCOMPARE(all[2].target, u"ai.misses"_s);
        QCOMPARE(all[3].target, u"customers.list"_s);
    }
}

// At 860 px and wider, four tiles take four columns and three take three. At 859 px four tiles
// drop to two columns, and at 700 px three tiles use two. A single tile never spreads beyond one
// column.
void TestDashboardRules::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("columns");
    QTest::newRow("900, three") << 900 << 3 << 3;
    QTest::newRow("900, four") << 900 << 4 << 4;
    QTest::newRow("860, four") << 860 << 4 << 4;
    QTest::newRow("859, four") << 859 << 4 << 2;
    QTest::newRow("700, three") << 700 << 3 << 2;
    QTest::newRow("700, one") << 700 << 1 << 1;
}

void TestDashboardRules::gridColumns()
{
    QFETCH(int, width);
    QFETCH(int, tiles);
    QFETCH(int, columns);
    QCOMPARE(dashboard::gridColumns(width, tiles), columns);
}

// In the busy owner row, the inbox badge 6 is unread 4 plus manual_open 2. The completed stat 3 is
// checked_in 1 plus completed 2, and 待人工 2 alerts because it is above zero. Staff, without inbox
// access, get calendar as the primary button, no waiting stat and no waiting clause in the
// summary. Reading and failed show buttons but no stats.
void TestDashboardRules::banner_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("state");  // loading, draft, reading, failed, live
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("buttons");  // key:primary:badge
    QTest::addColumn<QStringList>("stats");    // label=value:alert
    const QString busy = uR"({"unread":4,"inbox":{"manual_open":2},"today":{"bookings":1234,"pending":3,"checked_in":1,"completed":2}})"_s;
    QTest::newRow("owner, loading") << u"owner"_s << u"loading"_s << QString() << u"正在讀取店家資料…"_s
                                    << QStringList{u"setup:1:0"_s} << QStringList();
    QTest::newRow("owner, draft") << u"owner"_s << u"draft"_s << QString()
                                  << u"完成雲端客服設定後，AI 就會在 LINE 上 24 小時替你回覆顧客。"_s
                                  << QStringList{u"setup:1:0"_s} << QStringList();
    // A manager in draft gets a message about the owner deploying and no buttons. The setup button
    // goes only to the owner here.
    QTest::newRow("manager, draft") << u"manager"_s << u"draft"_s << QString()
                                    << u"店主完成雲端客服部署後，這裡會顯示今日預約、訊息與額度。"_s << QStringList()
                                    << QStringList();
    QTest::newRow("reading") << u"owner"_s << u"reading"_s << QString() << u"正在讀取雲端客服的即時數據…"_s
                             << QStringList{u"inbox:1:0"_s, u"calendar:0:0"_s} << QStringList();
    QTest::newRow("failed") << u"owner"_s << u"failed"_s << QString()
                            << u"暫時無法取得雲端客服的即時數據，稍後會自動重試。"_s
                            << QStringList{u"inbox:1:0"_s, u"calendar:0:0"_s} << QStringList();
    QTest::newRow("owner, busy") << u"owner"_s << u"live"_s << busy
                                 << u"今天有 1,234 筆預約，3 筆待確認；2 位顧客在等你回覆。"_s
                                 << QStringList{u"inbox:1:6"_s, u"calendar:0:0"_s}
                                 << QStringList{u"今日預約=1,234:0"_s, u"已完成=3:0"_s, u"待人工=2:1"_s};
    QTest::newRow("staff, busy") << u"staff"_s << u"live"_s << busy << u"今天有 1,234 筆預約，3 筆待確認。"_s
                                 << QStringList{u"calendar:1:0"_s}
                                 << QStringList{u"今日預約=1,234:0"_s, u"已完成=3:0"_s};
    // This row has none waiting and mentions its five unread. The busy owner row mentions two
    // waiting but not its four unread. Zero bookings switch the booking clause to the no-bookings
    // wording.
    QTest::newRow("unread only, from inbox_pending 0")
        << u"frontdesk"_s << u"live"_s << uR"({"inbox":{"unread":5},"today":{"bookings":0}})"_s
        << u"今天還沒有預約；5 則未讀訊息。"_s << QStringList{u"inbox:1:5"_s, u"calendar:0:0"_s}
        << QStringList{u"今日預約=0:0"_s, u"已完成=0:0"_s, u"待人工=0:0"_s};
    // A top-level inbox_pending of 1 supplies both the waiting count and the inbox badge. With no
    // "today" object, only the waiting stat remains.
    QTest::newRow("waiting from inbox_pending")
        << u"manager"_s << u"live"_s << uR"({"inbox_pending":1})"_s << u"1 位顧客在等你回覆。"_s
        << QStringList{u"inbox:1:1"_s, u"calendar:0:0"_s} << QStringList{u"待人工=1:1"_s};
    // An empty status gives the idle summary, but the waiting stat still appears, at 0 and without
    // alert.
    QTest::newRow("nothing to do") << u"owner"_s << u"live"_s << uR"({})"_s
                                   << u"目前沒有需要處理的事項，AI 正在替你顧店。"_s
                                   << QStringList{u"inbox:1:0"_s, u"calendar:0:0"_s} << QStringList{u"待人工=0:0"_s};
}

// Each state maps to one HeroInput. Loading clears deployed, loaded and hasRecord. Draft clears
// only deployed. Reading, failed and live are fully deployed and loaded, and only live has a
// status.
void TestDashboardRules::banner()
{
    QFETCH(QString, role);
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(QString, summary);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, stats);
    const dashboard::Access access = accessFor(role);
    std::optional<models::CloudStatus> live;
    if (!status.isEmpty())
        live = models::CloudStatus::fromJson(QJsonDocument::fromJson(status.toUtf8()).object());
    dashboard::HeroInput in;
    in.deployed = state != u"loading"_s && state != u"draft"_s;
    in.live = live ? &*live : nullptr;
    // Only the failed state sets error; otherwise failed and reading build identical input, so the
    // summary difference comes from this field alone.
    if (state == u"failed"_s)
        in.error = QString();
    in.loaded = state != u"loading"_s;
    in.owner = access.owner;
    in.mayBook = access.mayBook;
    in.mayInbox = access.mayInbox;
    in.hasRecord = state != u"loading"_s;
    QCOMPARE(dashboard::heroSummary(in), summary);
    QStringList gotButtons;
    for (const auto &b : dashboard::heroButtons(in))
        gotButtons << b.key + u':' + (b.primary ? u"1"_s : u"0"_s) + u':' + QString::number(b.badge);
    QCOMPARE(gotButtons, buttons);
    QStringList gotStats;
    for (const auto &s : dashboard::heroStats(in))
        gotStats << s.label + u'=' + s.value + u':' + (s.alert ? u"1"_s : u"0"_s);
    QCOMPARE(gotStats, stats);
    // Draft and loading both give an owner the setup key. Only the label tells continuing from
    // starting.
    if (state == u"draft"_s && role == u"owner"_s)
        QCOMPARE(dashboard::heroButtons(in).first().label, u"繼續設定"_s);
    if (state == u"loading"_s)
        QCOMPARE(dashboard::heroButtons(in).first().label, u"開始設定"_s);
}

// The rate is (checked_in + completed) / bookings, rounded half up to a percent. 1/8 = 12.5% shows
// 13%, 2/3 shows 67% and 4/4 shows 100%. Zero bookings show a dash rather than dividing by zero.
void TestDashboardRules::todayRate_data()
{
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("rate");
    QTest::newRow("empty day") << uR"({"bookings":0})"_s << u"—"_s;
    QTest::newRow("12.5 goes up") << uR"({"bookings":8,"checked_in":1})"_s << u"13%"_s;
    QTest::newRow("two of three") << uR"({"bookings":3,"completed":2})"_s << u"67%"_s;
    QTest::newRow("all") << uR"({"bookings":4,"checked_in":2,"completed":2})"_s << u"100%"_s;
}

void TestDashboardRules::todayRate()
{
    QFETCH(QString, today);
    QFETCH(QString, rate);
    const auto t = models::TodayBookings::fromJson(QJsonDocument::fromJson(today.toUtf8()).object());
    // fromJson returns an optional; the check stops the dereference below if these rows were
    // rejected.
    QVERIFY(t);
    QCOMPARE(dashboard::todayRate(*t), rate);
}

// From 10 bookings: pending 2 (warning), confirmed_by_customer 3 (info), checked_in 1 + completed
// 3 = 4 (success). An untoned fourth segment holds 1, which makes the four add up to 10.
void TestDashboardRules::todaySegments()
{
    const auto t = models::TodayBookings::fromJson(
        json(R"({"bookings":10,"pending":2,"confirmed_by_customer":3,"checked_in":1,"completed":3,"no_show":0})"));
    const QList<dashboard::TodaySegment> s = dashboard::todaySegments(*t);
    QCOMPARE(s.size(), 4);
    QCOMPARE(s[0].tone, std::optional<StatusTone>(StatusTone::warning));
    QCOMPARE(s[0].count, 2);
    QCOMPARE(s[1].tone, std::optional<StatusTone>(StatusTone::info));
    QCOMPARE(s[1].count, 3);
    QCOMPARE(s[2].tone, std::optional<StatusTone>(StatusTone::success));
    QCOMPARE(s[2].count, 4);
    QCOMPARE(s[3].tone, std::optional<StatusTone>());
    QCOMPARE(s[3].count, 1);
    // The no-show legend: count 0 in its column.
    const auto parts = dashboard::todayParts(*t);
    QCOMPARE(parts[3].label, u"未到"_s);
    QCOMPARE(parts[3].count, 0);
    // A day with no bookings gives no segments, so no bar is drawn.
    QVERIFY(dashboard::todaySegments(*models::TodayBookings::fromJson(json(R"({"bookings":0})"))).isEmpty());
}

// For AI, used 7960 of 10000 leaves 2040. The value is 20.4 and the big text 20%, coloured ai at
// 79.6% used. At 80% used the colour turns warning. Zero left with degraded gives danger and a
// pause pill. enabled false overrides degraded with neutral and an off pill. ext_limit 0 reads as
// unlimited with value 100. Gemini's 100 of 50000 leaves 99.8, shown as 100%, yet ext_degraded
// still gives danger.
void TestDashboardRules::gauges_data()
{
    QTest::addColumn<QString>("kind");  // ai, line, line-none
    QTest::addColumn<QString>("quota");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("big");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("footnote");
    QTest::addColumn<double>("value");
    QTest::addColumn<GaugeColor>("color");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<bool>("large");
    const QString model = u"名:@cf/meta/llama-3.1-8b-instruct · 每天 08:00 重置"_s;
    QTest::newRow("ai 79.6") << u"ai"_s
                             << uR"({"used":7960,"limit":10000,"percent":79.6,"model":"@cf/meta/llama-3.1-8b-instruct"})"_s
                             << u"AI 今日剩餘"_s << u"20%"_s << u""_s << u"剩 2,040 / 10,000"_s << model << 20.4
                             << GaugeColor::ai << u""_s << true;
    QTest::newRow("ai 80") << u"ai"_s << uR"({"used":8000,"limit":10000,"percent":80})"_s << u"AI 今日剩餘"_s
                           << u"20%"_s << u""_s << u"剩 2,000 / 10,000"_s << u"每天 08:00 重置"_s << 20.0
                           << GaugeColor::warning << u""_s << true;
    QTest::newRow("ai 100, paused") << u"ai"_s << uR"({"used":10000,"limit":10000,"degraded":true})"_s
                                    << u"AI 今日剩餘"_s << u"0%"_s << u""_s << u"剩 0 / 10,000"_s
                                    << u"每天 08:00 重置"_s << 0.0 << GaugeColor::danger << u"暫停"_s << true;
    QTest::newRow("ai off, even degraded") << u"ai"_s << uR"({"used":9000,"limit":10000,"enabled":false,"degraded":true})"_s
                                           << u"AI 今日剩餘"_s << u"10%"_s << u""_s << u"剩 1,000 / 10,000"_s
                                           << u"每天 08:00 重置"_s << 10.0 << GaugeColor::neutral << u"AI 已關閉"_s
                                           << true;
    QTest::newRow("openai unlimited") << u"ai"_s
                                      << uR"({"provider":"openai","ext_tokens_today":123456,"ext_limit":0,"model":"openai:gpt-4o-mini"})"_s
                                      << u"OpenAI 今日剩餘"_s << u"不限"_s << u""_s << u"今日已用 123,456 tokens"_s
                                      << u"名:openai:gpt-4o-mini · 台灣時間 00:00 重置"_s << 100.0 << GaugeColor::ai
                                      << u""_s << true;
    QTest::newRow("gemini at its limit") << u"ai"_s
                                         << uR"({"provider":"gemini","ext_tokens_today":100,"ext_limit":50000,"ext_degraded":true})"_s
                                         << u"Gemini 今日剩餘"_s << u"100%"_s << u""_s << u"已用 100 / 50,000 tokens"_s
                                         << u"台灣時間 00:00 重置"_s << 99.8 << GaugeColor::danger << u"已達上限"_s
                                         << true;
    QTest::newRow("openai 85 per cent") << u"ai"_s << uR"({"provider":"openai","ext_tokens_today":850,"ext_limit":1000})"_s
                                        << u"OpenAI 今日剩餘"_s << u"15%"_s << u""_s << u"已用 850 / 1,000 tokens"_s
                                        << u"台灣時間 00:00 重置"_s << 15.0 << GaugeColor::warning << u""_s << true;
    // For LINE, 15000 − 2655 leaves 12,345 with value 82.3, using the line colour. A missing type
    // counts as limited. 850 of 1000 used gives warning, and none left gives danger. Type "none"
    // is unlimited with value 100 and a used-only detail. An unset quota shows an ellipsis while
    // LINE is still being asked.
    QTest::newRow("line, none left") << u"line"_s << uR"({"type":"limited","limit":500,"used":500,"remaining":0})"_s
                                     << u"LINE 本月剩餘"_s << u"0"_s << u"則"_s << u"共 500 則，已用 500"_s
                                     << u"群發、通知與提醒（Push）會計入；自動回覆不計入"_s << 0.0
                                     << GaugeColor::danger << u""_s << true;
    // The long big text "12,345" is the only row where bigTextLarge is false.
    QTest::newRow("line, 12,345 left") << u"line"_s << uR"({"limit":15000,"used":2655})"_s << u"LINE 本月剩餘"_s
                                       << u"12,345"_s << u"則"_s << u"共 15,000 則，已用 2,655"_s
                                       << u"群發、通知與提醒（Push）會計入；自動回覆不計入"_s << 82.3
                                       << GaugeColor::line << u""_s << false;
    QTest::newRow("line, 85 per cent") << u"line"_s << uR"({"limit":1000,"used":850})"_s << u"LINE 本月剩餘"_s
                                       << u"150"_s << u"則"_s << u"共 1,000 則，已用 850"_s
                                       << u"群發、通知與提醒（Push）會計入；自動回覆不計入"_s << 15.0
                                       << GaugeColor::warning << u""_s << true;
    QTest::newRow("line unlimited") << u"line"_s << uR"({"type":"none","used":4321})"_s << u"LINE 本月剩餘"_s
                                    << u"無上限"_s << u""_s << u"本月已用 4,321 則"_s << u"自動回覆（Reply）不計入額度"_s
                                    << 100.0 << GaugeColor::line << u""_s << true;
    QTest::newRow("line still asking") << u"line-none"_s << QString() << u"LINE 本月剩餘"_s << u"…"_s << u""_s
                                       << u"正在向 LINE 查詢"_s << u"正在向 LINE 查詢本月額度，稍後重新整理即可看到"_s
                                       << 0.0 << GaugeColor::line << u""_s << true;
}

// Every AI row passes no shared quota, so each gauge reflects one account only.
void TestDashboardRules::gauges()
{
    QFETCH(QString, kind);
    QFETCH(QString, quota);
    QFETCH(QString, title);
    QFETCH(QString, big);
    QFETCH(QString, unit);
    QFETCH(QString, detail);
    QFETCH(QString, footnote);
    QFETCH(double, value);
    QFETCH(GaugeColor, color);
    QFETCH(QString, pill);
    QFETCH(bool, large);
    const QJsonObject q = QJsonDocument::fromJson(quota.toUtf8()).object();
    dashboard::Gauge g;
    if (kind == u"ai"_s)
        g = dashboard::aiGauge(*models::AiQuota::fromJson(q), std::nullopt, modelName);
    else if (kind == u"line"_s)
        g = dashboard::lineGauge(models::LineQuota::fromJson(q));
    else
        g = dashboard::lineGauge(std::nullopt);
    QCOMPARE(g.title, title);
    QCOMPARE(g.big, big);
    QCOMPARE(g.unit, unit);
    QCOMPARE(g.detail, detail);
    QCOMPARE(g.footnote, footnote);
    // The value is compared within 0.05 because it is a double such as 82.3, not an exact percent.
    QVERIFY2(qAbs(g.value - value) < 0.05, qPrintable(QString::number(g.value)));
    QCOMPARE(g.color, color);
    QCOMPARE(g.pill ? g.pill->text : QString(), pill);
    QCOMPARE(dashboard::bigTextLarge(g.big), large);
    // Only AI gauges carry an action; LINE gauges never do.
    QCOMPARE(g.action, kind == u"ai"_s);
}

// Shared use is the 3,000 here plus the known 4,000 = 7,000 of 10,000, leaving 30%. The second
// part's unknown use adds nothing but turns the pill to a warning with the share icon. The
// footnote has three lines: summary, unknown-use note and reset time. There is no model line
// because the model is empty.
void TestDashboardRules::sharedGauge()
{
    const auto quota = *models::AiQuota::fromJson(json(R"({"used":3000,"limit":10000,"percent":30,"model":""})"));
    core::SharedQuota shared;
    shared.used = 3000;
    shared.limit = 10000;
    shared.parts = {{u"2"_s, u"沐光美甲工作室"_s, 4000.0}, {u"3"_s, u"青禾"_s, std::nullopt}};
    dashboard::Gauge g = dashboard::aiGauge(quota, shared, modelName);
    QCOMPARE(g.title, u"AI 今日剩餘（共用）"_s);
    QCOMPARE(g.big, u"30%"_s);  // 7,000 of 10,000 used together
    QCOMPARE(g.detail, u"剩 3,000 / 10,000"_s);
    QCOMPARE(g.color, GaugeColor::ai);
    QCOMPARE(g.pill->text, u"部分用量無法取得"_s);
    QCOMPARE(g.pill->tone, StatusTone::warning);
    QCOMPARE(g.pill->icon, std::optional<kit::Icon>(kit::Icon::share));
    const QStringList lines = g.footnote.split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], shared.summary());
    QCOMPARE(lines[1], u"部分官方帳號的用量無法取得"_s);
    QCOMPARE(lines[2], u"每天 08:00 重置"_s);

    // With the third part known, 3,000 + 4,000 + 1,000 = 8,000 leaves 20% and the colour turns
    // warning. The pill counts three accounts with info tone, and the footnote drops the
    // unknown-use line.
    shared.parts[1].used = 1000.0;
    g = dashboard::aiGauge(quota, shared, modelName);
    QCOMPARE(g.pill->text, u"3 個官方帳號共用"_s);
    QCOMPARE(g.pill->tone, StatusTone::info);
    QCOMPARE(g.big, u"20%"_s);
    QCOMPARE(g.color, GaugeColor::warning);
    QCOMPARE(g.footnote.split(u'\n').size(), 2);
}

// Times under 60 s, including ones in the future, read as just now. Minutes and hours are floored,
// so 23 h 59 min gives 23 hours. From 24 h on, the text becomes the moment's own month/day and
// clock time.
void TestDashboardRules::ago_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a few seconds in the future") << qint64(-5) << u"剛剛"_s;
    QTest::newRow("59 s") << qint64(59) << u"剛剛"_s;
    QTest::newRow("60 s") << qint64(60) << u"1 分鐘前"_s;
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << u"59 分鐘前"_s;
    QTest::newRow("1 h") << qint64(3600) << u"1 小時前"_s;
    QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << u"23 小時前"_s;
    QTest::newRow("24 h") << qint64(24 * 3600) << u"3/4 09:30"_s;
}

// A fixed now keeps the 24 h row's stamp stable. An unset time always gives an empty string.
void TestDashboardRules::ago()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 30));
    QCOMPARE(dashboard::ago(now.addSecs(-secondsAgo), now), expected);
    QCOMPARE(dashboard::ago(std::nullopt, now), QString());
}

// Front desk drops ai_alert. Staff drop handoff and ai_alert. The unknown "oa:x" is kept for every
// role, and the remaining order stays as given.
void TestDashboardRules::recent_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("types");
    const QStringList all{u"handoff"_s, u"booking_new"_s, u"ai_alert"_s, u"oa:x"_s};
    QTest::newRow("owner") << u"owner"_s << all;
    QTest::newRow("front desk: no AI alerts") << u"frontdesk"_s
                                             << QStringList{u"handoff"_s, u"booking_new"_s, u"oa:x"_s};
    QTest::newRow("staff: no hand-offs, no AI alerts") << u"staff"_s << QStringList{u"booking_new"_s, u"oa:x"_s};
}

// Builds one notification per type in a fixed order, with ids 1 to 4, so the filter's output order
// can be compared directly.
void TestDashboardRules::recent()
{
    QFETCH(QString, role);
    QFETCH(QStringList, types);
    QList<core::AppNotification> list;
    qint64 id = 1;
    for (const QString &type : {u"handoff"_s, u"booking_new"_s, u"ai_alert"_s, u"oa:x"_s}) {
        core::AppNotification n;
        n.id = id++;
        n.type = type;
        list.append(n);
    }
    QStringList got;
    for (const auto &n : dashboard::recentFor(list, accessFor(role)))
        got << n.type;
    QCOMPARE(got, types);

    // Where each leads, and how each looks.
    QCOMPARE(dashboard::targetOf(list[0]), u"inbox.all"_s);
    QCOMPARE(dashboard::targetOf(list[1]), u"bookings.calendar"_s);
    QCOMPARE(dashboard::targetOf(list[2]), u"ai.settings"_s);
    QCOMPARE(dashboard::targetOf(list[3]), QString());
    core::AppNotification reschedule;
    reschedule.type = u"booking_reschedule"_s;
    QCOMPARE(dashboard::targetOf(reschedule), u"bookings.calendar"_s);
    QCOMPARE(dashboard::recentStyle(u"booking_new"_s).tone, StatusTone::success);
    QCOMPARE(dashboard::recentStyle(u"booking_cancel"_s).tone, StatusTone::danger);
    QCOMPARE(dashboard::recentStyle(u"booking_reschedule"_s).tone, StatusTone::info);
    QCOMPARE(dashboard::recentStyle(u"handoff"_s).tone, StatusTone::warning);
    QCOMPARE(dashboard::recentStyle(u"ai_alert"_s).icon, kit::Icon::warning);
    QCOMPARE(dashboard::recentStyle(u"something"_s).icon, kit::Icon::bell);
    QCOMPARE(dashboard::recentStyle(u"something"_s).tone, StatusTone::neutral);
}

// The ok status reports 0.13.1, and that version shows in every ok row even where the record's
// worker is older. A worker one patch behind gives the owner an optional-update text and button.
// One minor behind gives the owner a required-update text. Staff get a notify-the-owner text
// without a button. Among these rows, only the manager's shows the connect button while LINE is
// unconfigured; front desk, without settings, does not.
void TestDashboardRules::cloudCard_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("version");  // the Worker's; the latest is 0.13.1
    QTest::addColumn<QString>("status");   // "", "ok:<json>" or "fail:<message>"
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QString>("shownVersion");
    QTest::addColumn<QString>("cron");
    QTest::addColumn<QString>("callout");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("error");
    const QString ok = uR"(ok:{"version":"0.13.1","line_configured":false,"heartbeats":{"cron":1772674200}})"_s;
    // The cron text is built with local-time formatting, like the code under test, so the row
    // holds in any time zone.
    const QString cron = u"最後執行 "_s + QDateTime::fromSecsSinceEpoch(1772674200).toString(u"yyyy/MM/dd HH:mm"_s);
    QTest::newRow("checking") << u"owner"_s << u"0.13.1"_s << QString() << u"檢查中"_s << u"0.13.1"_s
                              << u"尚未執行（每 5 分鐘）"_s << QString() << false << false << QString();
    QTest::newRow("manager, no LINE") << u"manager"_s << u"0.13.1"_s << ok << u"運作中"_s << u"0.13.1"_s << cron
                                      << QString() << false << true << QString();
    QTest::newRow("front desk, no LINE") << u"frontdesk"_s << u"0.13.1"_s << ok << u"運作中"_s << u"0.13.1"_s << cron
                                         << QString() << false << false << QString();
    QTest::newRow("owner, patch") << u"owner"_s << u"0.13.0"_s << ok << u"運作中"_s << u"0.13.1"_s << cron
                                  << u"雲端客服有修正版 0.13.1（目前 0.13.0），建議更新；不更新也能照常使用。"_s << true
                                  << false << QString();
    QTest::newRow("staff, patch") << u"staff"_s << u"0.13.0"_s << ok << u"運作中"_s << u"0.13.1"_s << cron
                                  << u"雲端客服有新版本 0.13.1（目前 0.13.0），請通知店主更新。"_s << false << false
                                  << QString();
    QTest::newRow("owner, required") << u"owner"_s << u"0.12.4"_s << ok << u"運作中"_s << u"0.13.1"_s << cron
                                     << u"雲端客服有新版本 0.13.1（目前 0.12.4），更新後才能使用收件匣、預約、圖文選單與 AI。"_s
                                     << true << false << QString();
    // A failure status gives the unreachable pill and carries its message as the error. The cron
    // text falls back to the not-yet-run wording.
    QTest::newRow("unreachable") << u"owner"_s << u"0.13.1"_s << u"fail:無法連線到雲端客服"_s << u"無法連線"_s
                                 << u"0.13.1"_s << u"尚未執行（每 5 分鐘）"_s << QString() << false << false
                                 << u"無法連線到雲端客服"_s;
}

// The record is always deployed with latest 0.13.1, so only the worker version, the cloud status
// and the role vary between rows.
void TestDashboardRules::cloudCard()
{
    QFETCH(QString, role);
    QFETCH(QString, version);
    QFETCH(QString, status);
    QFETCH(QString, pill);
    QFETCH(QString, shownVersion);
    QFETCH(QString, cron);
    QFETCH(QString, callout);
    QFETCH(bool, update);
    QFETCH(bool, connect);
    QFETCH(QString, error);
    models::Workspace ws;
    ws.status = u"deployed"_s;
    ws.workerVersion = version;
    ws.latestWorkerVersion = u"0.13.1"_s;
    std::optional<models::CloudStatus> cloud;
    if (status.startsWith(u"ok:"_s))
        cloud = models::CloudStatus::fromJson(QJsonDocument::fromJson(status.mid(3).toUtf8()).object());
    else if (status.startsWith(u"fail:"_s))
        cloud = models::CloudStatus::failure(status.mid(5));
    const dashboard::Access a = accessFor(role);
    const dashboard::CloudFacts f = dashboard::cloudFacts(ws, cloud, a.owner, a.settings);
    QCOMPARE(f.pill, pill);
    QCOMPARE(f.version, shownVersion);
    QCOMPARE(f.cron, cron);
    QCOMPARE(f.upgradeText.value_or(QString()), callout);
    QCOMPARE(f.updateButton, update);
    QCOMPARE(f.connectButton, connect);
    QCOMPARE(f.error.value_or(QString()), error);
    // No row has LINE configured. The ok status sets line_configured false and the others have no
    // status.
    QCOMPARE(f.line, false);
}

// Each step is marked done in turn. A shop name marks the first step done and becomes its hint.
// cf_account_name marks the grant step done. "deployed" marks the third. A failed status changes
// the third hint to the resumable message. In these rows the current step is the first that is not
// done: 0, 1, 2 and 3.
void TestDashboardRules::setupSteps_data()
{
    QTest::addColumn<QString>("record");  // "" for none
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QString>("done");  // one letter per step
    QTest::addColumn<int>("current");
    QTest::newRow("no record") << QString()
                               << QStringList{u"設定店名"_s, u"以店家自己的 Cloudflare 帳號授權"_s,
                                              u"建立 Worker、D1、Queues 與排程"_s}
                               << u"nnnnn"_s << 0;
    QTest::newRow("named") << uR"({"shop_name":"小森咖啡","status":"draft"})"_s
                           << QStringList{u"小森咖啡"_s, u"以店家自己的 Cloudflare 帳號授權"_s,
                                          u"建立 Worker、D1、Queues 與排程"_s}
                           << u"ynnnn"_s << 1;
    QTest::newRow("failed after the grant")
        << uR"({"shop_name":"小森咖啡","status":"failed","cf_account_name":"林的帳號"})"_s
        << QStringList{u"小森咖啡"_s, u"以店家自己的 Cloudflare 帳號授權"_s, u"部署未完成，可以續跑"_s}
        << u"yynnn"_s << 2;
    QTest::newRow("deployed") << uR"({"shop_name":"晨光","status":"deployed","cf_account_name":"x"})"_s
                              << QStringList{u"晨光"_s, u"以店家自己的 Cloudflare 帳號授權"_s,
                                             u"建立 Worker、D1、Queues 與排程"_s}
                              << u"yyynn"_s << 3;
}

// Only the first three hints are compared, because rows give three. The last two steps are checked
// by their titles alone.
void TestDashboardRules::setupSteps()
{
    QFETCH(QString, record);
    QFETCH(QStringList, hints);
    QFETCH(QString, done);
    QFETCH(int, current);
    std::optional<models::Workspace> ws;
    if (!record.isEmpty())
        ws = models::Workspace::fromJson(QJsonDocument::fromJson(record.toUtf8()).object());
    const QList<dashboard::Step> steps = dashboard::setupSteps(ws);
    // Five steps exist whether or not there is a record.
    QCOMPARE(steps.size(), 5);
    QString got;
    for (int i = 0; i < steps.size(); ++i) {
        got += steps[i].done ? u'y' : u'n';
        if (i < hints.size())
            QCOMPARE(steps[i].hint, hints[i]);
    }
    QCOMPARE(got, done);
    QCOMPARE(dashboard::currentStep(steps), current);
    QCOMPARE(steps[3].title, u"連接 LINE 官方帳號"_s);
    QCOMPARE(steps[4].title, u"上線"_s);
}

// QTEST_MAIN generates main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestDashboardRules)
#include "tst_dashboard_rules.moc"
