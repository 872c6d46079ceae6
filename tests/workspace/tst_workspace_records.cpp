// The workspace, deployment-run and cloud-status records as their lenient
// readers take them, the version rules and the role permission table.
#include "models/json_read.h"
#include "models/workspace.h"
#include "models/cloud_status.h"
#include "models/roles.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Parses a literal into an object; QJsonDocument::fromJson yields a null document on malformed
// input, so a broken literal turns into an empty object instead of throwing.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QString text(const std::optional<QString> &value)
{
    return value ? *value : u"<none>"_s;
}

// Same marker for absent whole numbers, used for the results of read::wholeNumber and for optional
// counts and quota limits.
QString text(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : u"<none>"_s;
}

// One field of a status record written as text, so one table covers them all.
QString field(const CloudStatus &s, const QString &name)
{
    // Compares exact, case-sensitive names; a name that matches none of the branches falls through
    // to "?" at the end.
    if (name == "unread"_L1)
        return QString::number(s.unread);
    if (name == "manualOpen"_L1)
        return text(s.manualOpen);
    // Joins limit/used/remaining/percent; for the "quota in use" row that is 500 (read from text
    // "500"), 125, 375 and 125/500 = 25%, giving "500/125/375/25".
    if (name == "lineQuota"_L1) {
        if (!s.lineQuota)
            return u"<none>"_s;
        return text(s.lineQuota->limit) + u'/' + QString::number(s.lineQuota->used) + u'/'
            + text(s.lineQuota->remaining) + u'/' + QString::number(s.lineQuota->percent());
    }
    if (name == "hasLineQuota"_L1)
        return s.hasLineQuota ? u"true"_s : u"false"_s;
    // Joins used/limit/remaining/percent/provider, then on or off, plus "/ext" when external()
    // holds; the "ai percent derived" row gives used 25, limit 100, remaining 75, percent 25,
    // provider gemini, off and ext.
    if (name == "ai"_L1) {
        if (!s.ai)
            return u"<none>"_s;
        return QString::number(s.ai->used) + u'/' + QString::number(s.ai->limit) + u'/'
            + QString::number(s.ai->remaining) + u'/' + QString::number(s.ai->percent) + u'/' + s.ai->provider
            + (s.ai->enabled ? u"/on"_s : u"/off"_s) + (s.ai->external() ? u"/ext"_s : u""_s);
    }
    if (name == "lineBotName"_L1)
        return text(s.lineBotName);
    if (name == "role"_L1)
        return text(s.role);
    // The heartbeat is compared as seconds since the epoch, so time zone and milliseconds play no
    // part in the expected text.
    if (name == "cronAt"_L1)
        return s.cronAt ? QString::number(s.cronAt->toSecsSinceEpoch()) : u"<none>"_s;
    if (name == "counts"_L1)
        return QString::number(s.conversations) + u'/' + QString::number(s.inboxPending) + u'/'
            + text(s.customersTotal) + u'/' + text(s.aiMissesOpen);
    if (name == "today"_L1)
        return s.today ? QString::number(s.today->bookings) + u'/' + QString::number(s.today->noShow) : u"<none>"_s;
    // "?" matches no expected value in the tables, so a misspelt field name in a row makes that
    // row fail rather than pass.
    return u"?"_s;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the rows that the
// same-named slot then reads with QFETCH and QTEST.
class TestWorkspaceRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void intReader_data();
    void intReader();
    void workspaceReading_data();
    void workspaceReading();
    void versions_data();
    void versions();
    void deployRun();
    void cloudStatus_data();
    void cloudStatus();
    void failureRecord();
    void roles_data();
    void roles();
    void roleTable();
};

// Numbers truncate toward zero (3.9 gives 3, -3.9 gives -3). Text of optional sign and digits is
// accepted once outer blanks are trimmed. Decimal text, words, empty text, null, booleans and
// objects give no value. 1e300, beyond the qint64 range, is rejected rather than clamped.
void TestWorkspaceRecords::intReader_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("number") << QJsonValue(3) << u"3"_s;
    QTest::newRow("fraction truncates") << QJsonValue(3.9) << u"3"_s;
    QTest::newRow("negative fraction toward zero") << QJsonValue(-3.9) << u"-3"_s;
    QTest::newRow("digits") << QJsonValue(u"42"_s) << u"42"_s;
    QTest::newRow("digits with blanks") << QJsonValue(u" 7 "_s) << u"7"_s;
    QTest::newRow("signed digits") << QJsonValue(u"-5"_s) << u"-5"_s;
    QTest::newRow("decimal text") << QJsonValue(u"3.5"_s) << u"<none>"_s;
    QTest::newRow("word") << QJsonValue(u"abc"_s) << u"<none>"_s;
    QTest::newRow("empty text") << QJsonValue(u""_s) << u"<none>"_s;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << u"<none>"_s;
    QTest::newRow("flag") << QJsonValue(true) << u"<none>"_s;
    QTest::newRow("object") << QJsonValue(QJsonObject()) << u"<none>"_s;
    QTest::newRow("too large") << QJsonValue(1e300) << u"<none>"_s;
}

void TestWorkspaceRecords::intReader()
{
    QFETCH(QJsonValue, value);
    QTEST(text(read::wholeNumber(value)), "expected");
}

// The summary joins six fields with '|'; "-" stands for an absent last run or switching record.
// Mistyped optional fields, such as a non-text role, an empty or numeric cf_account_id, nulls, a
// last_run that is no object or a move with an empty from_worker_url, read as absent. A mistyped
// id, shop_name, worker_url, timezone, step, run error or from_account_name rejects the whole
// record.
void TestWorkspaceRecords::workspaceReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("summary");  // status|role|cfAccountId|workerUrl|lastRun|switching

    QTest::newRow("empty object") << "{}"_ba << true << u"draft|<none>|<none>|<none>|-|-"_s;
    // Role " Manager " comes back trimmed and lowercased as "manager", while worker_url keeps its
    // trailing blank unchanged.
    QTest::newRow("deployed with everything")
        << R"({"id":"1","shop_name":"晨光","status":"deployed","role":" Manager ","cf_account_id":"abc",
               "worker_url":"https://a.example/ ","worker_version":"0.13.1","latest_worker_version":"0.13.1",
               "deployed_at":1700000000,"timezone":"Asia/Taipei","resource_ids":"1,2",
               "last_run":{"id":"r1","status":"succeeded","steps":[]},
               "switching":{"from_worker_url":"https://old.example","started_at":1700000100}})"_ba
        << true << u"deployed|manager|abc|https://a.example/ |r1|https://old.example"_s;
    QTest::newRow("failed deployment") << R"({"status":"failed"})"_ba << true << u"failed|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("role not text") << R"({"role":5})"_ba << true << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("empty cf account id") << R"({"cf_account_id":""})"_ba << true << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("numeric cf account id") << R"({"cf_account_id":123})"_ba << true
                                           << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("nulls") << R"({"id":null,"status":null,"worker_url":null,"timezone":null})"_ba << true
                           << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("last run not an object") << R"({"last_run":"r1"})"_ba << true << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("move without old address") << R"({"switching":{"from_worker_url":""}})"_ba << true
                                              << u"draft|<none>|<none>|<none>|-|-"_s;
    QTest::newRow("numeric id") << R"({"id":7})"_ba << false << QString();
    QTest::newRow("numeric shop name") << R"({"shop_name":1})"_ba << false << QString();
    QTest::newRow("worker url list") << R"({"worker_url":["x"]})"_ba << false << QString();
    QTest::newRow("numeric timezone") << R"({"timezone":8})"_ba << false << QString();
    QTest::newRow("step that is no object") << R"({"last_run":{"id":"r","steps":[1]}})"_ba << false << QString();
    QTest::newRow("run error not text") << R"({"last_run":{"error":{}}})"_ba << false << QString();
    QTest::newRow("move with numeric account name")
        << R"({"switching":{"from_worker_url":"https://o","from_account_name":5}})"_ba << false << QString();
}

void TestWorkspaceRecords::workspaceReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);

    QString error;
    // The error text is passed by pointer so that a rejected record can report why; readable rows
    // do not inspect it.
    const auto ws = Workspace::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QCOMPARE(ws.has_value(), readable);
    if (!readable) {
        // A rejection must always come with a non-empty message.
        QVERIFY(!error.isEmpty());
        return;
    }
    const QString got = ws->status + u'|' + text(ws->role) + u'|' + text(ws->cfAccountId) + u'|'
        + text(ws->workerUrl) + u'|' + (ws->lastRun ? ws->lastRun->id : u"-"_s) + u'|'
        + (ws->switching ? ws->switching->fromWorkerUrl : u"-"_s);
    QFETCH(QString, summary);
    QCOMPARE(got, summary);
    // deployed() must hold exactly when the status read is "deployed".
    QCOMPARE(ws->deployed(), summary.startsWith(u"deployed|"_s));
    // Written and read back, the record is the same.
    QCOMPARE(Workspace::fromJson(ws->toJson()), ws);
}

// Upgrades apply only to a deployed workspace that has both versions and is behind. Parts compare
// as numbers, so 0.9.2 is behind 0.10.0 (9 < 10). A different patch number alone makes an upgrade
// available but not required; a lower minor number makes it required.
void TestWorkspaceRecords::versions_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("worker");  // "<none>" for a missing version
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("required");

    const QString deployed = u"deployed"_s;
    QTest::newRow("patch behind") << deployed << u"0.9.2"_s << u"0.9.4"_s << true << false;
    QTest::newRow("minor behind") << deployed << u"0.9.2"_s << u"0.10.0"_s << true << true;
    QTest::newRow("12.3 vs 12.5") << deployed << u"0.12.3"_s << u"0.12.5"_s << true << false;
    QTest::newRow("12.3 vs 13.0") << deployed << u"0.12.3"_s << u"0.13.0"_s << true << true;
    QTest::newRow("1.2 vs 1.2.0") << deployed << u"1.2"_s << u"1.2.0"_s << true << false;
    QTest::newRow("same") << deployed << u"0.13.1"_s << u"0.13.1"_s << false << false;
    QTest::newRow("no latest") << deployed << u"0.9.2"_s << QString() << false << false;
    QTest::newRow("no worker version") << deployed << u"<none>"_s << u"0.9.4"_s << false << false;
    QTest::newRow("draft") << u"draft"_s << u"0.9.2"_s << u"0.10.0"_s << false << false;
    // A Worker ahead of the account server's latest is never out of date.
    QTest::newRow("newer patch") << deployed << u"0.13.2"_s << u"0.13.1"_s << false << false;
    QTest::newRow("newer minor") << deployed << u"0.14.0"_s << u"0.13.1"_s << false << false;
    QTest::newRow("newer major") << deployed << u"1.0.0"_s << u"0.13.1"_s << false << false;
}

void TestWorkspaceRecords::versions()
{
    QFETCH(QString, status);
    QFETCH(QString, worker);
    QFETCH(QString, latest);

    Workspace ws;
    ws.status = status;
    if (worker != "<none>"_L1)
        ws.workerVersion = worker;
    ws.latestWorkerVersion = latest;
    QTEST(ws.upgradeAvailable(), "available");
    QTEST(ws.upgradeRequired(), "required");
}

// Of five steps, a and d are "done", so doneCount() is 2. The only help_url, on step c, is what
// helpUrl() returns, even though step b failed first. The step "verify" has no status and reads as
// "pending". created_at is taken as seconds since the epoch.
void TestWorkspaceRecords::deployRun()
{
    const auto run = DeployRun::fromJson(parse(R"({"id":"r9","status":"failed","trace_id":"t-1","created_at":1700000000,
        "steps":[{"key":"a","status":"done"},{"key":"b","status":"failed"},
                 {"key":"c","status":"failed","help_url":"https://help/c"},{"key":"d","status":"done"},
                 {"key":"verify"}]})"));
    QVERIFY(run);
    QCOMPARE(run->doneCount(), 2);
    QCOMPARE(run->helpUrl(), u"https://help/c"_s);
    QVERIFY(run->failed());
    QVERIFY(!run->succeeded());
    QCOMPARE(run->steps.last().status, u"pending"_s);
    QCOMPARE(run->traceId, u"t-1"_s);
    QCOMPARE(run->createdAt->toSecsSinceEpoch(), 1700000000);
    // Writing the run back out and reading it again must give an equal record.
    QCOMPARE(DeployRun::fromJson(run->toJson()), run);
}

// "unreadable" in the expected column means CloudStatus::fromJson must reject the whole answer.
// Otherwise it names the text that field() gives for the chosen field.
void TestWorkspaceRecords::cloudStatus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");  // "unreadable" when the whole answer is

    // inbox.unread, even as text "3", takes precedence over the top-level unread. An empty inbox
    // falls back to the top level, and with no unread anywhere the count is 0.
    QTest::newRow("nested unread wins") << R"({"inbox":{"unread":"3"},"unread":9})"_ba << u"unread"_s << u"3"_s;
    QTest::newRow("empty inbox falls back") << R"({"inbox":{},"unread":9})"_ba << u"unread"_s << u"9"_s;
    QTest::newRow("no unread at all") << R"({"inbox":[]})"_ba << u"unread"_s << u"0"_s;
    QTest::newRow("manual open") << R"({"inbox":{"manual_open":2}})"_ba << u"manualOpen"_s << u"2"_s;
    // manual_open is only read inside inbox; at the top level it is ignored.
    QTest::newRow("manual open without inbox") << R"({"manual_open":2})"_ba << u"manualOpen"_s << u"<none>"_s;
    QTest::newRow("quota type none") << R"({"line_quota":{"type":"none","used":12}})"_ba << u"lineQuota"_s
                                     << u"<none>/12/<none>/0"_s;
    // Used 620 against limit 500 gives remaining 0 and a percent clamped to 100 rather than 124.
    QTest::newRow("quota over its limit") << R"({"line_quota":{"limit":500,"used":620}})"_ba << u"lineQuota"_s
                                          << u"500/620/0/100"_s;
    QTest::newRow("quota in use") << R"({"line_quota":{"limit":"500","used":125,"remaining":375}})"_ba
                                  << u"lineQuota"_s << u"500/125/375/25"_s;
    QTest::newRow("quota null") << R"({"line_quota":null})"_ba << u"lineQuota"_s << u"<none>"_s;
    // A null line_quota still counts as present for hasLineQuota, though no quota values are read
    // from it.
    QTest::newRow("quota null is present") << R"({"line_quota":null})"_ba << u"hasLineQuota"_s << u"true"_s;
    QTest::newRow("quota absent") << R"({})"_ba << u"hasLineQuota"_s << u"false"_s;
    // An absent provider defaults to workers_ai and enabled defaults to on. Only a different
    // provider such as gemini counts as external; an empty provider or a null enabled falls back
    // to these defaults.
    QTest::newRow("ai without limit") << R"({"ai":{"used":30,"limit":0}})"_ba << u"ai"_s
                                      << u"30/0/0/0/workers_ai/on"_s;
    QTest::newRow("ai percent clamped") << R"({"ai":{"percent":140}})"_ba << u"ai"_s << u"0/0/0/100/workers_ai/on"_s;
    QTest::newRow("ai percent derived") << R"({"ai":{"used":25,"limit":100,"enabled":false,"provider":"gemini"}})"_ba
                                        << u"ai"_s << u"25/100/75/25/gemini/off/ext"_s;
    QTest::newRow("ai empty provider") << R"({"ai":{"provider":"","enabled":null}})"_ba << u"ai"_s
                                       << u"0/0/0/0/workers_ai/on"_s;
    // A non-object ai is just absent, but a mistyped field inside an ai object (used as text,
    // model as number) rejects the whole answer.
    QTest::newRow("ai not an object") << R"({"ai":"30"})"_ba << u"ai"_s << u"<none>"_s;
    QTest::newRow("ai used as text") << R"({"ai":{"used":"30"}})"_ba << u"ai"_s << u"unreadable"_s;
    QTest::newRow("ai model as number") << R"({"ai":{"model":4}})"_ba << u"ai"_s << u"unreadable"_s;
    QTest::newRow("blank LINE name") << R"({"line_bot":{"display_name":"   "}})"_ba << u"lineBotName"_s
                                     << u"<none>"_s;
    QTest::newRow("LINE name trimmed") << R"({"line_bot":{"display_name":" 晨光 "}})"_ba << u"lineBotName"_s
                                       << u"晨光"_s;
    QTest::newRow("role normalised") << R"({"role":" FrontDesk"})"_ba << u"role"_s << u"frontdesk"_s;
    QTest::newRow("role not text") << R"({"role":1})"_ba << u"role"_s << u"<none>"_s;
    QTest::newRow("cron heartbeat") << R"({"heartbeats":{"cron":1700000000}})"_ba << u"cronAt"_s << u"1700000000"_s;
    QTest::newRow("heartbeats null") << R"({"heartbeats":null})"_ba << u"cronAt"_s << u"<none>"_s;
    // A heartbeats value that is text, or a version given as a number, rejects the answer, while
    // heartbeats null is accepted and gives no cron time.
    QTest::newRow("heartbeats as text") << R"({"heartbeats":"x"})"_ba << u"cronAt"_s << u"unreadable"_s;
    QTest::newRow("version as number") << R"({"version":13})"_ba << u"role"_s << u"unreadable"_s;
    // Counts read from text or fractions: "42" gives 42 and 2.5 truncates to 2. An unreadable "x"
    // leaves customers_total absent instead of failing.
    QTest::newRow("counts as text") << R"({"conversations":"42","inbox_pending":2.5,"customers_total":"x"})"_ba
                                    << u"counts"_s << u"42/2/<none>/<none>"_s;
    // bookings "6" reads as 6, while the boolean no_show is no whole number and counts as 0.
    QTest::newRow("today") << R"({"today":{"bookings":"6","no_show":true}})"_ba << u"today"_s << u"6/0"_s;
}

void TestWorkspaceRecords::cloudStatus()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QString error;
    const auto status = CloudStatus::fromJson(object, &error);
    if (expected == "unreadable"_L1) {
        QVERIFY(!status);
        QVERIFY(!error.isEmpty());
        return;
    }
    // On failure the reader's error text is shown as the message of the failed check.
    QVERIFY2(status, qPrintable(error));
    QVERIFY(status->ok);
    // A successful read marks the record ok and keeps the exact object it was read from in raw.
    QCOMPARE(status->raw, object);
    // The leading :: reaches the helper in the unnamed namespace, since the local QString named
    // field hides it here.
    QCOMPARE(::field(*status, field), expected);
}

void TestWorkspaceRecords::failureRecord()
{
    // failure() builds a record for an answer that could not be fetched: it keeps the message and
    // leaves ok false with every count zero and every optional part absent.
    const CloudStatus s = CloudStatus::failure(u"HTTP 503"_s);
    QVERIFY(!s.ok);
    QCOMPARE(s.message, u"HTTP 503"_s);
    QVERIFY(s.version.isEmpty() && !s.lineConfigured && !s.hasLineQuota && s.raw.isEmpty());
    QCOMPARE(s.conversations + s.unread + s.inboxPending, 0);
    QVERIFY(!s.ai && !s.lineQuota && !s.today && !s.role && !s.lineBotName && !s.manualOpen && !s.cronAt);
}

// Role and permission names are matched exactly and case-sensitively. An unknown role is allowed
// nothing, while owner is allowed even a permission name that appears in no table.
void TestWorkspaceRecords::roles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("staff, all bookings") << u"staff"_s << u"bookings.all"_s << false;
    QTest::newRow("staff, own bookings") << u"staff"_s << u"bookings.own"_s << true;
    QTest::newRow("owner, anything") << u"owner"_s << u"anything"_s << true;
    QTest::newRow("unknown role") << u"admin"_s << u"inbox"_s << false;
    QTest::newRow("exact names only") << u"manager"_s << u"Inbox"_s << false;
    QTest::newRow("manager, cloud") << u"manager"_s << u"cloud"_s << false;
    QTest::newRow("manager, merge") << u"manager"_s << u"customers.merge"_s << true;
    QTest::newRow("frontdesk, customers") << u"frontdesk"_s << u"customers"_s << true;
    QTest::newRow("frontdesk, broadcast") << u"frontdesk"_s << u"broadcast"_s << false;
}

void TestWorkspaceRecords::roles()
{
    QFETCH(QString, role);
    QFETCH(QString, permission);
    QTEST(Roles::can(role, permission), "allowed");
}

void TestWorkspaceRecords::roleTable()
{
    // Every permission a page may ask about, for each role.
    const QStringList all = Roles::allPermissions();
    // The count is fixed at 16 so that adding a permission to the table fails here until the
    // expectations below cover it.
    QCOMPARE(all.size(), 16);
    const QStringList ownerOnly{u"cloud"_s, u"line"_s, u"bookings.export"_s, u"customers.export"_s,
                                u"customers.delete"_s};
    const QStringList frontdesk{u"inbox"_s, u"bookings.all"_s, u"bookings.own"_s, u"customers"_s};
    // Owner may do all 16, manager all but the five owner-only ones, frontdesk only its four, and
    // staff only bookings.own.
    for (const QString &p : all) {
        QVERIFY2(Roles::can(u"owner"_s, p), qPrintable(p));
        QCOMPARE(Roles::can(u"manager"_s, p), !ownerOnly.contains(p));
        QCOMPARE(Roles::can(u"frontdesk"_s, p), frontdesk.contains(p));
        QCOMPARE(Roles::can(u"staff"_s, p), p == "bookings.own"_L1);
    }
}

// Creates a QCoreApplication with no GUI and runs every private slot of the test class in
// declaration order.
QTEST_GUILESS_MAIN(TestWorkspaceRecords)
#include "tst_workspace_records.moc"
