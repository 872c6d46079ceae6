// Who may call which Worker route: every route for the owner, a manager, the
// front desk, a staff member and a member removed after getting a token,
// each expectation taken from the console's role table. A permitted call may
// still be refused for its input (400, 404, 409); it is never 401 or 403.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

#include <sqlite3.h>

#include "standin_child.h"

using namespace Qt::StringLiterals;
using standintest::randomText;
using standintest::Standin;

namespace {

// The console's role table; the owner holds every name.
const QHash<QString, QSet<QString>> kRoleTable{
    {u"manager"_s,
     {u"inbox"_s, u"bookings.all"_s, u"bookings.own"_s, u"customers"_s, u"broadcast"_s, u"reports"_s, u"ai"_s,
      u"richmenu"_s, u"settings"_s, u"members"_s, u"customers.merge"_s}},
    {u"frontdesk"_s, {u"inbox"_s, u"bookings.all"_s, u"bookings.own"_s, u"customers"_s}},
    {u"staff"_s, {u"bookings.own"_s}},
};

// Decides whether a role may call a route, from the permissions string in kCalls. For example,
// holds("frontdesk", "customers|inbox") is true because the front desk has "customers".
// holds("manager", "ai.keys") is false, so routeTable expects 403.
bool holds(const QString &role, const QString &permissions)
{
    // The owner passes every check. An empty string marks a route open to any member, so "staff"
    // with "" also passes.
    if (role == "owner"_L1 || permissions.isEmpty())
        return true;
    // Alternatives are separated by '|' and any one of them is enough. A role missing from
    // kRoleTable gets an empty set from value() and is refused unless the route is open to all.
    for (const QString &p : permissions.split(u'|'))
        if (kRoleTable.value(role).contains(p))
            return true;
    return false;
}

// One row of the route table: the request to make and the permission the calling page asks for.
struct Call {
    const char *verb;
    // Relative to the workspace; routeTable_data puts "/w/1" in front, and some paths carry their
    // own query string.
    const char *path;
    const char *body;         // null: no body
    const char *permissions;  // the permission the calling page asks for; "" any member
};

// Every Worker route with the permission of the page that calls it. Ids that
// do not exist keep permitted writes from changing the demo shop.
const Call kCalls[] = {
    {"GET", "/v1/ping", nullptr, ""},
    {"GET", "/v1/status", nullptr, ""},
    {"GET", "/v1/notifications", nullptr, ""},
    {"GET", "/v1/usage", nullptr, ""},
    {"GET", "/v1/settings", nullptr, ""},
    {"PUT", "/v1/settings", "{}", "settings"},
    {"GET", "/v1/ai/hours-preview", nullptr, "settings"},
    {"GET", "/v1/line", nullptr, "settings"},
    {"POST", "/v1/line", R"({"channel_secret":""})", "line"},
    {"DELETE", "/v1/line", nullptr, "line"},
    {"POST", "/v1/line/test", "{}", "settings"},
    {"GET", "/v1/webhook-forwards/status", nullptr, "settings"},
    {"POST", "/v1/webhook-forwards/test", R"({"url":7})", "settings"},
    {"GET", "/v1/backup?full=x", nullptr, "cloud"},
    {"POST", "/v1/backup/restore", R"({"backup":7})", "cloud"},
    {"POST", "/v1/migrate/begin", R"({"x":1})", "cloud"},
    {"POST", "/v1/migrate/export", R"({"public_key":7})", "cloud"},
    {"POST", "/v1/migrate/import", R"({"bundle":7})", "cloud"},
    {"POST", "/v1/migrate/retire", R"({"to":7})", "cloud"},
    {"DELETE", "/v1/migrate/retire", nullptr, "cloud"},
    {"GET", "/v1/services", nullptr, "bookings.own"},
    {"POST", "/v1/services", "{}", "settings"},
    {"PUT", "/v1/services/999999", "{}", "settings"},
    {"DELETE", "/v1/services/999999", nullptr, "settings"},
    {"GET", "/v1/resources", nullptr, "bookings.own"},
    {"POST", "/v1/resources", "{}", "settings"},
    {"PUT", "/v1/resources/999999", "{}", "settings"},
    {"DELETE", "/v1/resources/999999", nullptr, "settings"},
    {"GET", "/v1/addons", nullptr, "bookings.own"},
    {"POST", "/v1/addons", "{}", "settings"},
    {"PUT", "/v1/addons/999999", "{}", "settings"},
    {"DELETE", "/v1/addons/999999", nullptr, "settings"},
    {"GET", "/v1/schedules", nullptr, "bookings.own"},
    {"PUT", "/v1/schedules", "{}", "settings"},
    {"GET", "/v1/closures", nullptr, "bookings.own"},
    {"POST", "/v1/closures", "{}", "settings"},
    {"DELETE", "/v1/closures/999999", nullptr, "settings"},
    {"GET", "/v1/staff-members", nullptr, ""},
    {"POST", "/v1/staff-members", "{}", "settings"},
    {"PUT", "/v1/staff-members/999999", "{}", "settings"},
    {"DELETE", "/v1/staff-members/999999", nullptr, "settings"},
    {"GET", "/v1/staff-members/999999/performance", nullptr, "settings|inbox"},
    {"GET", "/v1/bookings?from=2020-01-01&to=2020-01-02", nullptr, "bookings.own"},
    {"GET", "/v1/bookings/999999", nullptr, "bookings.own"},
    {"POST", "/v1/bookings", "{}", "bookings.all"},
    {"GET", "/v1/bookings/quote", nullptr, "bookings.all"},
    {"PATCH", "/v1/bookings/999999", "{}", "bookings.own"},
    {"POST", "/v1/bookings/999999/reschedule", "{}", "bookings.all"},
    {"GET", "/v1/availability", nullptr, "bookings.all"},
    {"GET", "/v1/availability/days", nullptr, "bookings.all"},
    {"GET", "/v1/bookings/export.csv?from=x", nullptr, "bookings.export"},
    {"GET", "/v1/waitlist", nullptr, "bookings.all"},
    {"DELETE", "/v1/waitlist/999999", nullptr, "bookings.all"},
    {"POST", "/v1/waitlist/999999/notify", "{}", "bookings.all"},
    {"GET", "/v1/rich-menu-groups", nullptr, "richmenu"},
    {"POST", "/v1/rich-menu-groups", "{}", "richmenu"},
    {"POST", "/v1/rich-menu-groups/rollback", R"({"x":1})", "richmenu"},
    {"PUT", "/v1/rich-menu-groups/999999", "{}", "richmenu"},
    {"DELETE", "/v1/rich-menu-groups/999999", nullptr, "richmenu"},
    {"POST", "/v1/rich-menu-groups/999999/pages", "{}", "richmenu"},
    {"POST", "/v1/rich-menu-groups/999999/reorder", "{}", "richmenu"},
    {"POST", "/v1/rich-menu-groups/999999/duplicate", "{}", "richmenu"},
    {"POST", "/v1/rich-menu-groups/999999/publish", "{}", "richmenu"},
    {"POST", "/v1/rich-menu-groups/999999/test", "{}", "richmenu"},
    {"DELETE", "/v1/rich-menus/test-link/Unobody", nullptr, "richmenu"},
    {"PUT", "/v1/rich-menus/999999", "{}", "richmenu"},
    {"DELETE", "/v1/rich-menus/999999", nullptr, "richmenu"},
    {"GET", "/v1/rich-menus/999999/image", nullptr, "richmenu"},
    {"PUT", "/v1/rich-menus/999999/image", "{}", "richmenu"},
    {"GET", "/v1/ai/providers", nullptr, "ai"},
    {"GET", "/v1/ai/providers/openai/models", nullptr, "ai"},
    {"PUT", "/v1/ai/providers/openai", "{}", "ai.keys"},  // the owner's alone
    {"DELETE", "/v1/ai/providers/nobody", nullptr, "ai.keys"},
    {"POST", "/v1/ai/providers/nobody/test", "{}", "ai"},
    {"GET", "/v1/kb", nullptr, "ai"},
    {"GET", "/v1/kb/999999", nullptr, "ai"},
    {"POST", "/v1/kb", "{}", "ai"},
    {"PUT", "/v1/kb/999999", "{}", "ai"},
    {"DELETE", "/v1/kb/999999", nullptr, "ai"},
    {"POST", "/v1/kb/upload", "{}", "ai"},
    {"POST", "/v1/ai/test", "{}", "ai"},
    {"GET", "/v1/ai/misses", nullptr, "ai"},
    {"PUT", "/v1/ai/misses/999999", "{}", "ai"},
    {"POST", "/v1/ai/misses/999999/resolve", "{}", "ai"},
    {"GET", "/v1/conversations", nullptr, "inbox"},
    {"GET", "/v1/conversations/999999", nullptr, "inbox"},
    {"GET", "/v1/conversations/999999/messages", nullptr, "inbox"},
    {"POST", "/v1/conversations/999999/messages", "{}", "inbox"},
    {"POST", "/v1/conversations/999999/notes", "{}", "inbox"},
    {"POST", "/v1/conversations/999999/read", "{}", "inbox"},
    {"PATCH", "/v1/conversations/999999", R"({"mode":"manual"})", "inbox"},
    {"GET", "/v1/canned-replies", nullptr, "inbox"},
    {"POST", "/v1/canned-replies", "{}", "inbox"},
    {"PUT", "/v1/canned-replies/999999", "{}", "inbox"},
    {"DELETE", "/v1/canned-replies/999999", nullptr, "inbox"},
    {"POST", "/v1/templates/render", "{}", "inbox"},
    {"GET", "/v1/customers", nullptr, "customers"},
    {"POST", "/v1/customers", "{}", "customers"},
    {"GET", "/v1/customers/export.csv", nullptr, "customers.export"},
    {"GET", "/v1/customers/by-line/Unobody", nullptr, "customers|inbox"},
    {"GET", "/v1/customers/999999", nullptr, "customers"},
    {"PUT", "/v1/customers/999999", "{}", "customers|inbox"},
    {"DELETE", "/v1/customers/999999", nullptr, "customers.delete"},
    {"POST", "/v1/customers/merge", "{}", "customers.merge"},
    {"PUT", "/v1/contacts/Unobody", R"({"tags":7})", "customers|inbox"},
    {"GET", "/v1/customer-tags", nullptr, "customers|inbox"},
    {"GET", "/v1/reports?from=x", nullptr, "reports"},
    {"GET", "/v1/broadcasts", nullptr, "broadcast"},
    {"POST", "/v1/broadcasts", "{}", "broadcast"},
    {"POST", "/v1/broadcasts/preview", R"({"segment":7})", "broadcast"},
    {"GET", "/v1/broadcasts/999999", nullptr, "broadcast"},
    {"PUT", "/v1/broadcasts/999999", "{}", "broadcast"},
    {"DELETE", "/v1/broadcasts/999999", nullptr, "broadcast"},
    {"POST", "/v1/broadcasts/999999/cancel", "{}", "broadcast"},
    {"POST", "/v1/broadcasts/999999/send", "{}", "broadcast"},
    {"POST", "/v1/broadcasts/999999/test", "{}", "broadcast"},
    {"GET", "/v1/line/quota", nullptr, "broadcast"},
    {"GET", "/v1/open-slots?date=x", nullptr, "broadcast"},
    // Test routes (the stand-in runs with them): the owner alone.
    {"POST", "/v1/test/customers/clear", "{}", "test"},
    {"POST", "/v1/test/inbox/fill", R"({"count":0})", "test"},
    {"POST", "/v1/test/echo", "{}", "test"},
    {"POST", "/v1/test/switches", "{}", "test"},
};

bool execute(const QString &dbPath, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Opens read-write without the create flag, so the file must already exist and no empty
    // database is made for a wrong path.
    bool ok = sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closed on every path: a failed open can still hand back a handle, and closing a null handle
    // does nothing.
    sqlite3_close(db);
    return ok;
}

// What send() returns from one HTTP exchange.
struct Answer {
    // 0 when no HTTP status came back, such as a refused connection or a transfer timeout.
    int status = 0;
    QJsonObject json;
    QByteArray raw;
};

}  // namespace

// Checks route permissions against the role table, a staff member's view of bookings, and tokens
// losing force when the member changes. Each role's token is issued once in initTestCase and used
// by the other slots.
class TestStandinRoles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void routeTable_data();
    void routeTable();
    void ownBookings();
    void tokenFollowsMember_data();
    void tokenFollowsMember();
    void testRoutesNeedTheFlag();

private:
    Answer send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                const QByteArray &bearer = {}, const QString &base = {});
    QByteArray workerToken(const QString &email, const QString &base = {});

    // Holds the shared database and the copies' parent folder; it is deleted when the test object
    // goes.
    QTemporaryDir dir;
    QString dbPath;
    QByteArray secret = randomText(24);
    // Set as the demo password for the shared server and sent by every sign-in in workerToken.
    QString password = QString::fromLatin1(randomText(8));
    Standin server;
    QNetworkAccessManager nam;
    QHash<QString, QByteArray> tokens;  // by role, and "removed"
};

// Makes one request with any verb and blocks until it finishes, so calls run strictly in order.
Answer TestStandinRoles::send(const QByteArray &verb, const QString &path, const QByteArray &body,
                              const QByteArray &bearer, const QString &base)
{
    // An empty base means the shared server; tokenFollowsMember and testRoutesNeedTheFlag pass a
    // copy's base instead.
    QNetworkRequest request(QUrl((base.isEmpty() ? server.base : base) + path));
    // Bounds the wait below: a stalled transfer ends the reply with an error, so the local loop
    // always returns.
    request.setTransferTimeout(60000);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // A null body, the default {}, sends no body and no Content-Type. A literal such as "{}" is
    // not null and goes out as JSON.
    if (!body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    // sendCustomRequest is used for every verb so that PUT, PATCH and DELETE rows take the same
    // path as GET and POST.
    QNetworkReply *reply =
        body.isNull() ? nam.sendCustomRequest(request, verb) : nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished before the connection was made; entering the loop then
    // would wait for a signal that has already gone.
    if (!reply->isFinished())
        loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.raw = reply->readAll();
    // A body that is not a JSON object gives an empty object; raw keeps the bytes for failure
    // messages.
    a.json = QJsonDocument::fromJson(a.raw).object();
    delete reply;
    return a;
}

// Gets a Worker token in two steps against the given server. An empty result means either step
// failed, because a missing "token" reads as an empty string.
QByteArray TestStandinRoles::workerToken(const QString &email, const QString &base)
{
    const QJsonObject login{{u"email"_s, email},
                            {u"password"_s, password},
                            {u"device_id"_s, u"0123456789abcdef0123456789abcdef"_s},
                            {u"device_name"_s, u"TEST"_s},
                            {u"platform"_s, u"windows"_s},
                            {u"app_version"_s, u"2.20.0"_s}};
    // Sign-in on the account endpoint with the demo password; its token is a session token, not
    // yet one for the Worker routes.
    const Answer signIn =
        send("POST", u"/api.php?r=login"_s, QJsonDocument(login).toJson(QJsonDocument::Compact), {}, base);
    const QByteArray session = signIn.json.value(u"token"_s).toString().toLatin1();
    // The session token, sent as bearer, is exchanged for a token scoped to workspace 1.
    const Answer a = send("GET", u"/api.php?r=worker_token&workspace_id=1"_s, {}, session, base);
    return a.json.value(u"token"_s).toString().toLatin1();
}

void TestStandinRoles::initTestCase()
{
    QVERIFY(dir.isValid());
    dbPath = dir.filePath(u"standin.db"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, password);
    // --test-routes makes the /v1/test rows of kCalls reachable; testRoutesNeedTheFlag checks a
    // server started without it.
    const QString error = server.start(dbPath, env, {u"--test-routes"_s, u"--demo-catalogue"_s});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A sign-in for each role must yield a token; an empty one stops the run here rather than as a
    // stream of 401s in routeTable.
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s}) {
        tokens[role] = workerToken(role + u"@example.com"_s);
        QVERIFY2(!tokens[role].isEmpty(), qPrintable(role));
    }
    // A member with a token who is then removed from the shop.
    QVERIFY(execute(dbPath, u"UPDATE members SET status = 'active' WHERE user_id = "
                            "(SELECT id FROM users WHERE email = 'former@example.com')"_s));
    // Issued while the membership is active, so the token is valid when made.
    tokens[u"removed"_s] = workerToken(u"former@example.com"_s);
    QVERIFY(!tokens[u"removed"_s].isEmpty());
    // Removing the membership only after the token exists lets routeTable check that a live token
    // of a removed member is refused with 401.
    QVERIFY(execute(dbPath, u"DELETE FROM members WHERE user_id = "
                            "(SELECT id FROM users WHERE email = 'former@example.com')"_s));
}

void TestStandinRoles::cleanupTestCase()
{
    // An exit code other than 0 fails the run even when every route check passed.
    QCOMPARE(server.stop(), 0);
}

// One row per role and route. The row tag is role, verb and path, for example "staff GET
// /v1/ping", so a failure names the exact call.
void TestStandinRoles::routeTable_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("expected");  // 0: permitted (neither 401 nor 403)
    for (const QString &role : {u"staff"_s, u"frontdesk"_s, u"manager"_s, u"removed"_s, u"owner"_s}) {
        for (const Call &c : kCalls) {
            const QString permissions = QString::fromLatin1(c.permissions);
            // The removed member expects 401 on every route, even open ones. Otherwise holds()
            // decides: frontdesk on "PUT /v1/settings" needs "settings", which it lacks, so 403.
            const int expected = role == "removed"_L1 ? 401 : holds(role, permissions) ? 0 : 403;
            QTest::addRow("%s %s %s", qPrintable(role), c.verb, c.path)
                << QByteArray(c.verb) << u"/w/1"_s + QString::fromLatin1(c.path)
                << (c.body ? QByteArray(c.body) : QByteArray()) << role << expected;
        }
    }
}

// For a permitted call only the refusal codes are ruled out, because the inputs in kCalls may
// still be rejected as invalid.
void TestStandinRoles::routeTable()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, role);
    QFETCH(int, expected);
    // value() gives an empty token for an unknown role, and send() then sends no Authorization
    // header.
    const Answer a = send(verb, path, body, tokens.value(role));
    if (expected == 0) {
        // Status 0 (no answer) and any 5xx also fail, so a crash on a permitted route is not
        // counted as permitted.
        QVERIFY2(a.status != 401 && a.status != 403 && a.status < 500 && a.status >= 200,
                 qPrintable(QString::number(a.status) + u" "_s + QString::fromUtf8(a.raw.left(300))));
    } else {
        QCOMPARE(a.status, expected);
        // A refusal must also carry the matching error code in its JSON, not just the status.
        QCOMPARE(a.json.value(u"error"_s).toString(), expected == 403 ? u"forbidden"_s : u"unauthorized"_s);
    }
}

// A staff member bound to resources 1 and 2 sees their bookings only, in the
// list, one by one and in the status counts; may check them in but not
// confirm or cancel.
void TestStandinRoles::ownBookings()
{
    // A date range wide enough to return every booking in the demo data.
    const QString all = u"/w/1/v1/bookings?from=2000-01-01&to=2099-12-31"_s;
    const QJsonArray everything = send("GET", all, {}, tokens[u"owner"_s]).json[u"items"_s].toArray();
    const QJsonArray mine = send("GET", all, {}, tokens[u"staff"_s]).json[u"items"_s].toArray();
    QSet<qint64> ownerSees;
    qint64 foreign = 0;
    for (const QJsonValue &b : everything) {
        // A booking without a resource is recorded as -1, so it counts as its own resource and as
        // foreign to the staff member.
        const QJsonValue r = b[u"resource_id"_s];
        ownerSees.insert(r.isNull() ? -1 : r.toInteger());
        // Keeps the id of the last booking outside resources 1 and 2; it is used below as a
        // booking the staff member must not reach.
        if (r.isNull() || (r.toInteger() != 1 && r.toInteger() != 2))
            foreign = b[u"id"_s].toInteger();
    }
    // Fewer than three distinct resources would let the list check pass without anything being
    // filtered.
    QVERIFY2(ownerSees.size() > 2, "the demo book spans more resources than the staff member's");
    QVERIFY(foreign > 0);
    QVERIFY(!mine.isEmpty());
    for (const QJsonValue &b : mine) {
        // A missing resource_id reads as -1 and fails the check.
        const qint64 r = b[u"resource_id"_s].toInteger(-1);
        QVERIFY2(r == 1 || r == 2, qPrintable(QString::number(r)));
    }

    const QString other = u"/w/1/v1/bookings/"_s + QString::number(foreign);
    // Reading or changing another resource's booking is refused, not reported as absent.
    QCOMPARE(send("GET", other, {}, tokens[u"staff"_s]).status, 403);
    QCOMPARE(send("PATCH", other, R"({"note":"x"})", tokens[u"staff"_s]).status, 403);
    // The same booking opens for the front desk, so the staff 403 comes from the resource binding
    // and not from a bad id.
    QCOMPARE(send("GET", other, {}, tokens[u"frontdesk"_s]).status, 200);

    const QString own = u"/w/1/v1/bookings/"_s + QString::number(mine.first()[u"id"_s].toInteger());
    QCOMPARE(send("GET", own, {}, tokens[u"staff"_s]).status, 200);
    // Both status changes and field edits of an own booking are refused.
    QCOMPARE(send("PATCH", own, R"({"status":"cancelled"})", tokens[u"staff"_s]).status, 403);
    QCOMPARE(send("PATCH", own, R"({"fields":{}})", tokens[u"staff"_s]).status, 403);

    // The counts of today and of bookings waiting follow the same rule.
    const QJsonObject ownerStatus = send("GET", u"/w/1/v1/status"_s, {}, tokens[u"owner"_s]).json;
    const QJsonObject staffStatus = send("GET", u"/w/1/v1/status"_s, {}, tokens[u"staff"_s]).json;
    // The staff count can never exceed the owner's; the exact check follows.
    QVERIFY(staffStatus[u"bookings_pending"_s].toInteger() <= ownerStatus[u"bookings_pending"_s].toInteger());
    qint64 waitingMine = 0;
    for (const QJsonValue &b : mine)
        waitingMine += b[u"status"_s].toString() == "pending"_L1;
    // Each bool adds as 0 or 1; with two pending bookings of their own in the list, the staff
    // member's status must report 2.
    QCOMPARE(staffStatus[u"bookings_pending"_s].toInteger(), waitingMine);
}

// Each row is one change to the front desk's membership or account, with the reason the 401 must
// give.
void TestStandinRoles::tokenFollowsMember_data()
{
    QTest::addColumn<QString>("change");  // SQL run on the member after its token was issued
    QTest::addColumn<QString>("reason");
    // %1 is filled in by the test with the condition that picks out the front desk's row in
    // workspace 1.
    QTest::newRow("removed") << u"DELETE FROM members WHERE %1"_s << u"member"_s;
    QTest::newRow("disabled") << u"UPDATE members SET status = 'disabled' WHERE %1"_s << u"member"_s;
    QTest::newRow("account blocked") << u"UPDATE users SET state = 'owner_disabled' WHERE id = "
                                        "(SELECT user_id FROM members WHERE %1)"_s
                                     << u"member"_s;
    // A narrower role or different resources gives reason "role", telling it apart from a lost
    // membership.
    QTest::newRow("role lowered") << u"UPDATE members SET role = 'staff' WHERE %1"_s << u"role"_s;
    QTest::newRow("resources changed") << u"UPDATE members SET resource_ids = '[9]' WHERE %1"_s << u"role"_s;
}

// Each case on a copy of the shop of its own: the token of the front desk,
// then the change; the next request is refused at once, not when the token ends.
void TestStandinRoles::tokenFollowsMember()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir own;
    const QString path = own.filePath(u"copy.db"_s);
    // VACUUM INTO writes a consistent copy of the shared database to a new file, so the change
    // never reaches the shared server or its tokens.
    QVERIFY(execute(dbPath, u"VACUUM INTO '%1'"_s.arg(path)));
    Standin copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    // Started without --test-routes, since only customer reads are needed.
    QVERIFY(copy.start(path, env).isEmpty());
    const QByteArray token = workerToken(u"frontdesk@example.com"_s, copy.base);
    QVERIFY(!token.isEmpty());
    // Proves the token works before the change, so the later 401 can only come from the change.
    QCOMPARE(send("GET", u"/w/1/v1/customers"_s, {}, token, copy.base).status, 200);

    // Applied to the copy's file while its server runs; the next request must see it without a
    // restart.
    QVERIFY(execute(path, change.arg(u"workspace_id = 1 AND user_id = (SELECT id FROM users WHERE email = "
                                     "'frontdesk@example.com')"_s)));
    const Answer a = send("GET", u"/w/1/v1/customers"_s, {}, token, copy.base);
    // Refused on the very next request, even though the token itself has not expired.
    QCOMPARE(a.status, 401);
    QCOMPARE(a.json[u"reason"_s].toString(), reason);
    QCOMPARE(copy.stop(), 0);
}

// Without the flag the test routes are not there, whoever asks.
void TestStandinRoles::testRoutesNeedTheFlag()
{
    QTemporaryDir own;
    const QString path = own.filePath(u"copy.db"_s);
    QVERIFY(execute(dbPath, u"VACUUM INTO '%1'"_s.arg(path)));
    Standin plain;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    QVERIFY(plain.start(path, env).isEmpty());
    const QByteArray owner = workerToken(u"owner@example.com"_s, plain.base);
    // Even the owner, who holds every permission, gets 404, so the routes are absent rather than
    // forbidden.
    for (const char *p : {"/v1/test/customers/clear", "/v1/test/inbox/fill", "/v1/test/switches"})
        QCOMPARE(send("POST", u"/w/1"_s + QString::fromLatin1(p), "{}", owner, plain.base).status, 404);
    QCOMPARE(plain.stop(), 0);
}

// Runs every private slot in order with a QCoreApplication, whose event loop QNetworkAccessManager
// and send() rely on.
QTEST_GUILESS_MAIN(TestStandinRoles)
#include "tst_standin_roles.moc"
