// Who may call which Worker route: every route for the owner, a manager, the
// front desk, a staff member and a member removed after getting a token,
// each expectation taken from the console's role table. A permitted call may
// still be refused for its input (400, 404, 409); it is never 401 or 403.
#include <QtCore/QElapsedTimer>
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

// Answers whether a role may call a route whose page asks for `permissions`, a '|'-separated list
// of which any one name is enough. For example, frontdesk with "customers|inbox" splits into
// customers and inbox, finds customers in its set and gets true, while staff with "settings|inbox"
// gets false.
bool holds(const QString &role, const QString &permissions)
{
    // The owner passes on every route, and an empty list means any member of the shop, so even
    // staff gets true for rows such as GET /v1/ping.
    if (role == "owner"_L1 || permissions.isEmpty())
        return true;
    // kRoleTable.value() yields an empty set for a role missing from the table, so such a role
    // only passes on empty lists. Names found in no set ("line", "cloud", "ai.keys", "test",
    // "bookings.export", "customers.export", "customers.delete") are held by the owner alone.
    for (const QString &p : permissions.split(u'|'))
        if (kRoleTable.value(role).contains(p))
            return true;
    return false;
}

// One route of the Worker API as the console calls it. routeTable_data prefixes the path with the
// workspace part "/w/1", so paths here start at /v1 and may carry a query string.
struct Call {
    // Passed to sendCustomRequest as it stands, so PATCH and DELETE go the same way as GET and
    // POST.
    const char *verb;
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
    {"GET", "/v1/waitlist", nullptr, "bookings.own"},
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
    {"POST", "/v1/test/customers/fill", R"({"count":0})", "test"},
    {"POST", "/v1/test/inbox/fill", R"({"count":0})", "test"},
    {"POST", "/v1/test/echo", "{}", "test"},
    {"POST", "/v1/test/switches", "{}", "test"},
};

bool execute(const QString &dbPath, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Read-write without SQLITE_OPEN_CREATE, so a wrong path fails instead of quietly creating an
    // empty database that the server never reads.
    bool ok = sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        // The server holds the same file. A lock makes the statement wait up to 5 seconds instead
        // of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
        // sqlite3_exec runs every statement in the text in turn and stops at the first error,
        // reporting it as a non-OK result.
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Called on both paths: a failed sqlite3_open_v2 can still hand back a handle that must be
    // released, and closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// The parts of a reply the checks read. status stays 0 when no HTTP status arrived, and json is
// empty whenever raw is not a JSON object.
struct Answer {
    int status = 0;
    QJsonObject json;
    QByteArray raw;
};

}  // namespace

class TestStandinContract : public QObject {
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
    void badWrites_data();
    void badWrites();
    void csvFormulaCells();
    void restoreTakesItsOwnBackup();

private:
    // An empty base means the shared server. A null body sends no body and no content type. The
    // call blocks until the reply has finished.
    Answer send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                const QByteArray &bearer = {}, const QString &base = {});
    // Returns an empty array when sign-in or the exchange fails, so callers check isEmpty() rather
    // than the status.
    QByteArray workerToken(const QString &email, const QString &base = {});

    // Holds the shared database. Members are destroyed in reverse order of declaration, so server
    // goes before dir removes its files.
    QTemporaryDir dir;
    QString dbPath;
    QByteArray secret = randomText(24);
    QString password = QString::fromLatin1(randomText(8));
    Standin server;
    QNetworkAccessManager nam;
    // Keys are "owner", "manager", "frontdesk", "staff" and "removed". tokens.value() of any other
    // key is empty, which send turns into a request without an Authorization header.
    QHash<QString, QByteArray> tokens;  // by role, and "removed"
    // Also holds "{version}", the first conversation's version number. badWrites replaces each key
    // wherever it appears in a row's path or body.
    QHash<QString, QString> ids;        // "{conv}", "{booking}", "{customer}", "{service}": records of the demo shop
};

Answer TestStandinContract::send(const QByteArray &verb, const QString &path, const QByteArray &body,
                              const QByteArray &bearer, const QString &base)
{
    // The path is appended as it stands, so it must begin with '/' and may already carry a query.
    QNetworkRequest request(QUrl((base.isEmpty() ? server.base : base) + path));
    // A stalled transfer is aborted after 60 seconds, giving status 0 and failing the check
    // instead of hanging the run.
    request.setTransferTimeout(60000);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // Tells "no body" from an empty one: QByteArray() is null, while a body made from a literal
    // such as "{}" is not, and only the latter is sent as JSON.
    if (!body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    QNetworkReply *reply =
        body.isNull() ? nam.sendCustomRequest(request, verb) : nam.sendCustomRequest(request, verb, body);
    // A local event loop turns the asynchronous reply into a plain return value. The isFinished()
    // check keeps the loop from waiting for a signal that has already gone out.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer a;
    // The attribute is invalid when no HTTP response came back, and toInt() then gives 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.raw = reply->readAll();
    // For text that is not JSON, or a JSON array, fromJson gives a null document whose object() is
    // empty, so later lookups read as undefined and toString() as "".
    a.json = QJsonDocument::fromJson(a.raw).object();
    // The reply has finished and belongs to the caller, so it is freed here instead of through
    // deleteLater.
    delete reply;
    return a;
}

// Takes two steps, as a console does. A sign-in with the email and the shared demo password yields
// a session token, and that session, sent as a bearer, is exchanged for a Worker token for
// workspace 1, the same number as the "/w/1" prefix of every Worker call.
QByteArray TestStandinContract::workerToken(const QString &email, const QString &base)
{
    const QJsonObject login{{u"email"_s, email},
                            {u"password"_s, password},
                            {u"device_id"_s, u"0123456789abcdef0123456789abcdef"_s},
                            {u"device_name"_s, u"TEST"_s},
                            {u"platform"_s, u"windows"_s},
                            {u"app_version"_s, u"2.20.0"_s}};
    const Answer signIn =
        send("POST", u"/api.php?r=login"_s, QJsonDocument(login).toJson(QJsonDocument::Compact), {}, base);
    // A missing "token" key gives an empty session, so the exchange goes out unauthenticated and
    // the final result is empty too.
    const QByteArray session = signIn.json.value(u"token"_s).toString().toLatin1();
    const Answer a = send("GET", u"/api.php?r=worker_token&workspace_id=1"_s, {}, session, base);
    return a.json.value(u"token"_s).toString().toLatin1();
}

// Every other slot depends on this one. In QtTest a failure here skips the rest of the run.
void TestStandinContract::initTestCase()
{
    QVERIFY(dir.isValid());
    dbPath = dir.filePath(u"standin.db"_s);
    // Starts from the test's own environment so the child inherits it, then adds the secret and
    // the demo password.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, password);
    const QString error = server.start(dbPath, env, {u"--test-routes"_s, u"--demo-catalogue"_s});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s}) {
        tokens[role] = workerToken(role + u"@example.com"_s);
        QVERIFY2(!tokens[role].isEmpty(), qPrintable(role));
    }
    // A member with a token who is then removed from the shop.
    QVERIFY(execute(dbPath, u"UPDATE members SET status = 'active' WHERE user_id = "
                            "(SELECT id FROM users WHERE email = 'former@example.com')"_s));
    tokens[u"removed"_s] = workerToken(u"former@example.com"_s);
    QVERIFY(!tokens[u"removed"_s].isEmpty());
    QVERIFY(execute(dbPath, u"DELETE FROM members WHERE user_id = "
                            "(SELECT id FROM users WHERE email = 'former@example.com')"_s));

    const QByteArray owner = tokens[u"owner"_s];
    // Lists a collection as the owner and returns the first item's id as text, or an empty string
    // when the list is empty or absent.
    const auto firstId = [&](const QString &path, const QString &key) {
        const QJsonArray items = send("GET", u"/w/1"_s + path, {}, owner).json[key].toArray();
        return items.isEmpty() ? QString() : QString::number(items.first()[u"id"_s].toInteger());
    };
    ids[u"{conv}"_s] = firstId(u"/v1/conversations"_s, u"items"_s);
    const QJsonObject conversation =
        send("GET", u"/w/1/v1/conversations/"_s + ids[u"{conv}"_s], {}, owner).json[u"conversation"_s].toObject();
    // toInteger(-1) turns a missing version into "-1", which is not empty and so passes the check
    // below. The value is substituted unquoted into the "conversation mode a number" body.
    ids[u"{version}"_s] = QString::number(conversation[u"version"_s].toInteger(-1));
    // The wide date range picks up any demo booking, whatever day the run happens on.
    ids[u"{booking}"_s] = firstId(u"/v1/bookings?from=2000-01-01&to=2099-12-31"_s, u"items"_s);
    ids[u"{customer}"_s] = firstId(u"/v1/customers"_s, u"items"_s);
    ids[u"{service}"_s] = firstId(u"/v1/services"_s, u"items"_s);
    // Each placeholder must have been found, because the badWrites rows need real records to reach
    // their type checks instead of a 404.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
}

void TestStandinContract::cleanupTestCase()
{
    // The check expects 0 from stop(), so a server that ends any other way fails the run.
    QCOMPARE(server.stop(), 0);
}

// Builds one row per role and route, five times the length of kCalls. For example, frontdesk
// calling PUT /v1/settings asks for "settings", which frontdesk lacks, so the row expects 403. The
// removed member expects 401 on every route, including routes open to any member.
void TestStandinContract::routeTable_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("expected");  // 0: permitted (neither 401 nor 403)
    for (const QString &role : {u"staff"_s, u"frontdesk"_s, u"manager"_s, u"removed"_s, u"owner"_s}) {
        for (const Call &c : kCalls) {
            const QString permissions = QString::fromLatin1(c.permissions);
            const int expected = role == "removed"_L1 ? 401 : holds(role, permissions) ? 0 : 403;
            // Row tags such as "staff GET /v1/ping" are unique only because no route is listed
            // twice for the same verb.
            QTest::addRow("%s %s %s", qPrintable(role), c.verb, c.path)
                << QByteArray(c.verb) << u"/w/1"_s + QString::fromLatin1(c.path)
                << (c.body ? QByteArray(c.body) : QByteArray()) << role << expected;
        }
    }
}

void TestStandinContract::routeTable()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, role);
    QFETCH(int, expected);
    const Answer a = send(verb, path, body, tokens.value(role));
    // A permitted call passes with any status from 200 to 499 except 401 and 403, so 400, 404 and
    // 409 caused by the made-up ids and empty bodies count as passing. A 5xx, or 0 for no
    // response, fails and prints the status with the first 300 bytes.
    if (expected == 0) {
        QVERIFY2(a.status != 401 && a.status != 403 && a.status < 500 && a.status >= 200,
                 qPrintable(QString::number(a.status) + u" "_s + QString::fromUtf8(a.raw.left(300))));
    } else {
        // A refusal must carry both the exact status and the matching error word in its JSON body.
        QCOMPARE(a.status, expected);
        QCOMPARE(a.json.value(u"error"_s).toString(), expected == 403 ? u"forbidden"_s : u"unauthorized"_s);
    }
}

// A staff member bound to resources 1 and 2 sees their bookings only, in the
// list, one by one and in the status counts; may check them in but not
// confirm or cancel.
void TestStandinContract::ownBookings()
{
    // The same wide range is sent for both tokens, so the two lists differ only by whom the server
    // filters for.
    const QString all = u"/w/1/v1/bookings?from=2000-01-01&to=2099-12-31"_s;
    const QJsonArray everything = send("GET", all, {}, tokens[u"owner"_s]).json[u"items"_s].toArray();
    const QJsonArray mine = send("GET", all, {}, tokens[u"staff"_s]).json[u"items"_s].toArray();
    QSet<qint64> ownerSees;
    qint64 foreign = 0;
    // Collects the distinct resource ids, with null as -1, and keeps the id of the last booking
    // that is outside resources 1 and 2 or has no resource at all.
    for (const QJsonValue &b : everything) {
        const QJsonValue r = b[u"resource_id"_s];
        ownerSees.insert(r.isNull() ? -1 : r.toInteger());
        if (r.isNull() || (r.toInteger() != 1 && r.toInteger() != 2))
            foreign = b[u"id"_s].toInteger();
    }
    // Without a third resource in the demo bookings, the filtering checked below could pass even
    // with no filter at all.
    QVERIFY2(ownerSees.size() > 2, "the demo book spans more resources than the staff member's");
    QVERIFY(foreign > 0);
    QVERIFY(!mine.isEmpty());
    for (const QJsonValue &b : mine) {
        // A booking with no resource_id reads as -1 here and fails, because staff must not see
        // unassigned bookings.
        const qint64 r = b[u"resource_id"_s].toInteger(-1);
        QVERIFY2(r == 1 || r == 2, qPrintable(QString::number(r)));
    }

    const QString other = u"/w/1/v1/bookings/"_s + QString::number(foreign);
    // The foreign booking is refused to staff both for reading and for a note change, while the
    // front desk, holding bookings.all, reads it with 200.
    QCOMPARE(send("GET", other, {}, tokens[u"staff"_s]).status, 403);
    QCOMPARE(send("PATCH", other, R"({"note":"x"})", tokens[u"staff"_s]).status, 403);
    QCOMPARE(send("GET", other, {}, tokens[u"frontdesk"_s]).status, 200);

    const QString own = u"/w/1/v1/bookings/"_s + QString::number(mine.first()[u"id"_s].toInteger());
    QCOMPARE(send("GET", own, {}, tokens[u"staff"_s]).status, 200);
    // Both a status change and a fields change are refused on staff's own booking, even though
    // reading it succeeds.
    QCOMPARE(send("PATCH", own, R"({"status":"cancelled"})", tokens[u"staff"_s]).status, 403);
    QCOMPARE(send("PATCH", own, R"({"fields":{}})", tokens[u"staff"_s]).status, 403);

    // The counts of today and of bookings waiting follow the same rule.
    const QJsonObject ownerStatus = send("GET", u"/w/1/v1/status"_s, {}, tokens[u"owner"_s]).json;
    const QJsonObject staffStatus = send("GET", u"/w/1/v1/status"_s, {}, tokens[u"staff"_s]).json;
    // Staff's pending count may not exceed the owner's, and must equal the number of pending
    // bookings in staff's own list.
    QVERIFY(staffStatus[u"bookings_pending"_s].toInteger() <= ownerStatus[u"bookings_pending"_s].toInteger());
    qint64 waitingMine = 0;
    for (const QJsonValue &b : mine)
        waitingMine += b[u"status"_s].toString() == "pending"_L1;
    QCOMPARE(staffStatus[u"bookings_pending"_s].toInteger(), waitingMine);
}

void TestStandinContract::tokenFollowsMember_data()
{
    // Each statement has a %1 slot that tokenFollowsMember fills with the WHERE clause picking the
    // front desk's membership. reason is the word expected in the 401 body: "member" when the
    // membership or account is gone or blocked, "role" when what the member may do has changed.
    QTest::addColumn<QString>("change");  // SQL run on the member after its token was issued
    QTest::addColumn<QString>("reason");
    QTest::newRow("removed") << u"DELETE FROM members WHERE %1"_s << u"member"_s;
    QTest::newRow("disabled") << u"UPDATE members SET status = 'disabled' WHERE %1"_s << u"member"_s;
    QTest::newRow("account blocked") << u"UPDATE users SET state = 'owner_disabled' WHERE id = "
                                        "(SELECT user_id FROM members WHERE %1)"_s
                                     << u"member"_s;
    QTest::newRow("role lowered") << u"UPDATE members SET role = 'staff' WHERE %1"_s << u"role"_s;
    // resource_ids is stored as JSON list text, here a single resource.
    QTest::newRow("resources changed") << u"UPDATE members SET resource_ids = '[9]' WHERE %1"_s << u"role"_s;
}

// Each case on a copy of the shop of its own: the token of the front desk,
// then the change; the next request is refused at once, not when the token ends.
void TestStandinContract::tokenFollowsMember()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    // Each row gets its own copy and server, so the change neither reaches the shared shop nor
    // carries into the next row.
    QTemporaryDir own;
    const QString path = own.filePath(u"copy.db"_s);
    // VACUUM INTO writes a consistent copy even while the shared server has the file open.
    QVERIFY(execute(dbPath, u"VACUUM INTO '%1'"_s.arg(path)));
    Standin copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    QVERIFY(copy.start(path, env).isEmpty());
    const QByteArray token = workerToken(u"frontdesk@example.com"_s, copy.base);
    QVERIFY(!token.isEmpty());
    // A 200 before the change shows the token works, so the 401 below can only come from the
    // change.
    QCOMPARE(send("GET", u"/w/1/v1/customers"_s, {}, token, copy.base).status, 200);

    QVERIFY(execute(path, change.arg(u"workspace_id = 1 AND user_id = (SELECT id FROM users WHERE email = "
                                     "'frontdesk@example.com')"_s)));
    const Answer a = send("GET", u"/w/1/v1/customers"_s, {}, token, copy.base);
    // The very next request with the same token is refused, well before the token would expire.
    QCOMPARE(a.status, 401);
    QCOMPARE(a.json[u"reason"_s].toString(), reason);
    QCOMPARE(copy.stop(), 0);
}

// Without the flag the test routes are not there, whoever asks.
void TestStandinContract::testRoutesNeedTheFlag()
{
    // Works on a copy so that the shared server, which has the flag, keeps running untouched.
    QTemporaryDir own;
    const QString path = own.filePath(u"copy.db"_s);
    QVERIFY(execute(dbPath, u"VACUUM INTO '%1'"_s.arg(path)));
    Standin plain;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    QVERIFY(plain.start(path, env).isEmpty());
    const QByteArray owner = workerToken(u"owner@example.com"_s, plain.base);
    // Includes a path missing from kCalls. A 404 even for the owner shows the routes are absent
    // rather than merely forbidden.
    for (const char *p : {"/v1/test/customers/clear", "/v1/test/inbox/fill", "/v1/test/switches"})
        QCOMPARE(send("POST", u"/w/1"_s + QString::fromLatin1(p), "{}", owner, plain.base).status, 404);
    QCOMPARE(plain.stop(), 0);
}

// Writes whose fields have the wrong type, lie outside the editors' ranges or
// hold control characters: 400 (naming the field where the row says which),
// never a server error, and nothing stored.
void TestStandinContract::badWrites_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");  // empty: not checked

    // As many distinct tags as a body of 1 MiB holds: refused at once, not
    // after comparing each with all the others.
    const QByteArray manyTags = [] {
        // Builds distinct tags t0 to t99999 next to a valid name, so only the tag count can
        // trigger the refusal.
        QJsonArray tags;
        for (int i = 0; i < 100000; ++i)
            tags.append(QString(u"t"_s + QString::number(i)));
        return QJsonDocument(QJsonObject{{u"name"_s, u"a"_s}, {u"tags"_s, tags}}).toJson(QJsonDocument::Compact);
    }();
    // 41 letters that take 123 bytes in UTF-8.
    const QByteArray longName = "{\"name\":\"" + QString(41, u'字').toUtf8() + "\"}";
    // field names the key expected under "field" in the 400 body, and an empty field checks only
    // the status.
    struct Row {
        const char *tag;
        const char *verb;
        const char *path;
        QByteArray body;
        const char *field;
    };
    // Paths are relative to "/w/1", and the {conv}, {version}, {booking}, {customer} and {service}
    // placeholders are filled in badWrites from ids. Rows under Unobody and /v1/ai/misses/1 use
    // fixed targets instead.
    const Row rows[] = {
        {"message text a number", "POST", "/v1/conversations/{conv}/messages", R"({"text":5})", "text"},
        {"message text a list", "POST", "/v1/conversations/{conv}/messages", R"({"text":["a"]})", "text"},
        {"message key a number", "POST", "/v1/conversations/{conv}/messages", R"({"text":"a","request_key":5})",
         "request_key"},
        {"message with an escape", "POST", "/v1/conversations/{conv}/messages", R"({"text":"a\u001b[31m"})", "text"},
        {"note an object", "POST", "/v1/conversations/{conv}/notes", R"({"text":{}})", "text"},
        {"note with NUL", "POST", "/v1/conversations/{conv}/notes", R"({"text":"a\u0000b"})", "text"},
        {"conversation mode a number", "PATCH", "/v1/conversations/{conv}", R"({"version":{version},"mode":5})", "mode"},
        {"booking fields wrong", "POST", "/v1/bookings",
         R"({"service_id":"x","date":5,"time":1,"quantity":"2","customer_name":5,"phone":1,"request_key":"k1"})", ""},
        {"booking quantity a list", "POST", "/v1/bookings",
         R"({"service_id":1,"date":"2030-01-07","time":"10:00","quantity":[2],"customer_name":"a","phone":"","request_key":"k2"})",
         ""},
        {"booking name a number", "POST", "/v1/bookings",
         R"({"service_id":1,"date":"2030-01-07","time":"10:00","quantity":1,"customer_name":5,"phone":"","request_key":"k3"})",
         ""},
        {"booking amount text", "PATCH", "/v1/bookings/{booking}", R"({"amount":"x"})", ""},
        {"booking note a number", "PATCH", "/v1/bookings/{booking}", R"({"note":5})", ""},
        {"booking fields a list", "PATCH", "/v1/bookings/{booking}", R"({"fields":[]})", ""},
        {"booking status a number", "PATCH", "/v1/bookings/{booking}", R"({"status":5})", ""},
        {"reschedule date a number", "POST", "/v1/bookings/{booking}/reschedule", R"({"date":5,"time":"10:00"})", ""},
        {"service name a number", "POST", "/v1/services", R"({"name":5})", "name"},
        {"service name of 41 letters", "POST", "/v1/services", longName, "name"},
        {"service duration text", "POST", "/v1/services", R"({"name":"a","duration_min":"60"})", "duration_min"},
        {"service duration 1e308", "POST", "/v1/services", R"({"name":"a","duration_min":1e308})", "duration_min"},
        {"service duration 0", "POST", "/v1/services", R"({"name":"a","duration_min":0})", "duration_min"},
        {"service price -1e308", "POST", "/v1/services", R"({"name":"a","price":-1e308})", "price"},
        {"service price -1", "POST", "/v1/services", R"({"name":"a","price":-1})", "price"},
        {"service price 2^63", "POST", "/v1/services", R"({"name":"a","price":9223372036854775808})", "price"},
        {"service variant duration", "PUT", "/v1/services/{service}",
         R"({"name":"a","variants":[{"name":"v","duration_min":100000,"price":0}]})", "variants"},
        {"service name with a bell", "PUT", "/v1/services/{service}", R"({"name":"a\u0007"})", "name"},
        {"resource capacity text", "POST", "/v1/resources", R"({"name":"a","capacity":"x"})", "capacity"},
        {"resource capacity 0", "POST", "/v1/resources", R"({"name":"a","capacity":0})", "capacity"},
        {"add-on price -1e308", "POST", "/v1/addons", R"({"name":"a","price":-1e308})", "price"},
        {"add-on minutes 1e308", "POST", "/v1/addons", R"({"name":"a","duration_min":1e308})", "duration_min"},
        {"customer name a number", "POST", "/v1/customers", R"({"name":5})", ""},
        {"customer tags text", "POST", "/v1/customers", R"({"name":"a","tags":"x"})", "tags"},
        {"customer tag a number", "POST", "/v1/customers", R"({"name":"a","tags":[5]})", "tags"},
        {"customer with 100,000 tags", "POST", "/v1/customers", manyTags, "tags"},
        {"contact with 100,000 tags", "PUT", "/v1/contacts/Unobody", manyTags, "tags"},
        {"customer name with an escape", "POST", "/v1/customers", R"({"name":"a\u001b]0;x\u0007"})", "name"},
        {"customer note a number", "PUT", "/v1/customers/{customer}", R"({"note":5})", ""},
        {"customer note with NUL", "PUT", "/v1/customers/{customer}", R"({"note":"a\u0000"})", "note"},
        {"customer tag of 21 letters", "PUT", "/v1/customers/{customer}", R"({"tags":["123456789012345678901"]})",
         "tags"},
        {"contact tags a number", "PUT", "/v1/contacts/Unobody", R"({"tags":5})", ""},
        {"merge ids wrong", "POST", "/v1/customers/merge", R"({"source_id":[],"target_id":{}})", ""},
        {"canned title a number", "POST", "/v1/canned-replies", R"({"title":5,"content":"x"})", ""},
        {"closure date a number", "POST", "/v1/closures", R"({"date":5,"resource_id":null,"note":""})", ""},
        {"schedule items text", "PUT", "/v1/schedules", R"({"owner_type":"shop","owner_id":0,"items":"x"})", ""},
        {"schedule owner a number", "PUT", "/v1/schedules", R"({"owner_type":5,"owner_id":"x","items":[]})", ""},
        {"knowledge title a number", "POST", "/v1/kb", R"({"title":5,"content":"x"})", ""},
        {"missed question status", "PUT", "/v1/ai/misses/1", R"({"status":5})", ""},
        {"AI test message", "POST", "/v1/ai/test", R"({"message":5})", ""},
        {"broadcast title a number", "POST", "/v1/broadcasts", R"({"title":5})", ""},
        {"rich menu name a number", "POST", "/v1/rich-menu-groups", R"({"name":5,"pages":"x"})", ""},
        {"staff LINE id a number", "POST", "/v1/staff-members", R"({"line_user_id":5})", ""},
        {"template text a number", "POST", "/v1/templates/render", R"({"text":5})", ""},
        {"webhook address a number", "POST", "/v1/webhook-forwards/test", R"({"url":5})", ""},
        {"LINE keys numbers", "POST", "/v1/line", R"({"channel_secret":5,"channel_access_token":5})", ""},
        {"settings with an escape", "PUT", "/v1/settings", R"({"shop":{"name":"a\u001b[2J"}})", "shop"},
    };
    // Each tag doubles as the QtTest row name, so tags must stay unique.
    for (const Row &r : rows)
        QTest::newRow(r.tag) << QByteArray(r.verb) << QString::fromLatin1(r.path) << r.body
                             << QString::fromLatin1(r.field);
}

void TestStandinContract::badWrites()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    // Every placeholder is replaced in both path and body. Keys do not overlap, so the order of
    // hash iteration does not matter. For example, with {conv} = 12,
    // "/v1/conversations/{conv}/messages" becomes "/v1/conversations/12/messages".
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        path.replace(it.key(), it.value());
        body.replace(it.key().toUtf8(), it.value().toUtf8());
    }
    // The timer covers only the request, not the building of the body.
    QElapsedTimer clock;
    clock.start();
    const Answer a = send(verb, u"/w/1"_s + path, body, tokens[u"owner"_s]);
    // Exactly 400 is required: a 404 for a missing record or a 413 for size would fail, so the
    // rows must reach the field checks.
    QVERIFY2(a.status == 400, qPrintable(QString::number(a.status) + u" "_s + QString::fromUtf8(a.raw.left(300))));
    // A refusal is work in proportion to the body, far inside the console's
    // time-outs even on a loaded machine (comparing each of 100,000 tags with
    // the others takes minutes).
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // The field check only runs when the row names one.
    if (!field.isEmpty())
        QCOMPARE(a.json[u"field"_s].toString(), field);
}

// Cells that a spreadsheet would run as formulas leave both exports with an
// apostrophe in front, by the same rule.
void TestStandinContract::csvFormulaCells()
{
    // Creates customers through the API and plants booking texts in the database, then reads both
    // CSV exports.
    const QByteArray owner = tokens[u"owner"_s];
    // The cells begin with =, +, @, - and a tab in turn.
    const QStringList formulas{u"=HYPERLINK(\"http://evil.invalid\",\"x\")"_s, u"+cmd|' /C calc'!A0"_s,
                               u"@SUM(1+1)"_s, u"-2+3"_s, u"\tx"_s};
    for (const QString &f : formulas) {
        const Answer a = send("POST", u"/w/1/v1/customers"_s,
                              QJsonDocument(QJsonObject{{u"name"_s, f}}).toJson(QJsonDocument::Compact), owner);
        // 200 and 201 are both accepted, so these names are not refused on creation.
        QVERIFY2(a.status == 200 || a.status == 201, a.raw.constData());
    }
    // Written straight into the row because the booking export reads stored bookings, and the
    // values need not pass the booking input checks.
    QVERIFY(execute(dbPath, u"UPDATE bookings SET customer_name = '=1+1', note = '@SUM(A1)' WHERE id = "_s +
                                ids[u"{booking}"_s]));
    const QString customers = QString::fromUtf8(send("GET", u"/w/1/v1/customers/export.csv"_s, {}, owner).raw);
    const QString bookings = QString::fromUtf8(
        send("GET", u"/w/1/v1/bookings/export.csv?from=2000-01-01&to=2099-12-31"_s, {}, owner).raw);
    // Returns the opening of a quoted CSV cell: a quote, then the text with each quote doubled,
    // and no closing quote, so it matches however the cell continues. For example, "'-2+3" gives
    // "\"'-2+3".
    const auto quoted = [](const QString &cell) -> QString { return u"\""_s + QString(cell).replace(u"\""_s, u"\"\""_s); };
    for (const QString &f : formulas) {
        // Each cell must appear with an apostrophe in front, and neither as a quoted cell without
        // it nor right after a comma unquoted.
        QVERIFY2(customers.contains(quoted(u"'"_s + f)), qPrintable(f));
        QVERIFY2(!customers.contains(quoted(f)) && !customers.contains(u","_s + f), qPrintable(f));
    }
    for (const QString &f : {u"=1+1"_s, u"@SUM(A1)"_s}) {
        QVERIFY2(bookings.contains(quoted(u"'"_s + f)), qPrintable(f));
        QVERIFY2(!bookings.contains(quoted(f)) && !bookings.contains(u","_s + f), qPrintable(f));
    }
}

// A backup goes back whole, though its texts break the rules for what people
// type (a note past 5,000 letters, a control character kept from before
// those rules): an account move must lose nothing.
void TestStandinContract::restoreTakesItsOwnBackup()
{
    const QByteArray owner = tokens[u"owner"_s];
    // 6000 letters followed by BEL, a tab and one more letter: too long to type, and holding a
    // control character.
    const QString note = QString(6000, u'記') + QChar(0x07) + u"\t尾"_s;
    // A backup section shaped as counts plus data. The name holds an ESC character between its
    // letters.
    const QJsonObject customers{{u"counts"_s, QJsonObject{{u"customers"_s, 1}}},
                                {u"data"_s, QJsonObject{{u"customers"_s, QJsonArray{QJsonObject{
                                                            {u"name"_s, QString(u"陳"_s + QChar(0x1b) + u"小姐"_s)}, {u"note"_s, note}}}}}}};
    const QString stored = QString::fromUtf8(QJsonDocument(QJsonObject{{u"customers"_s, customers}}).toJson(QJsonDocument::Compact));
    // Planted straight into the kv table as the 'backup_store' row, so the texts never pass the
    // customer input checks. Single quotes are doubled for the SQL literal.
    QVERIFY(execute(dbPath, u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'backup_store', '"_s
                                + QString(stored).replace(u"'"_s, u"''"_s) + u"', 0)"_s));
    // A full backup must carry the planted customers back unchanged, control characters and length
    // included.
    const Answer backup = send("GET", u"/w/1/v1/backup?full=1"_s, {}, owner);
    QCOMPARE(backup.status, 200);
    const QJsonObject doc = backup.json[u"backup"_s].toObject();
    QCOMPARE(doc[u"data"_s].toObject()[u"customers"_s].toObject(), customers[u"data"_s].toObject());
    // Removing the row means the restore and the backup after it must carry the texts on their
    // own, rather than reread the planted row.
    QVERIFY(execute(dbPath, u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'backup_store'"_s));

    // The restore takes the whole backup document together with the section list it carries.
    const QByteArray body = QJsonDocument(QJsonObject{{u"backup"_s, doc}, {u"sections"_s, doc[u"sections"_s]}})
                                .toJson(QJsonDocument::Compact);
    const Answer restored = send("POST", u"/w/1/v1/backup/restore"_s, body, owner);
    QVERIFY2(restored.status == 200, restored.raw.left(300).constData());
    // Read without full=1. The customer data must still match what was planted.
    const Answer again = send("GET", u"/w/1/v1/backup"_s, {}, owner);
    QCOMPARE(again.json[u"backup"_s].toObject()[u"data"_s].toObject()[u"customers"_s].toObject(),
             customers[u"data"_s].toObject());
    QVERIFY(execute(dbPath, u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'backup_store'"_s));
    // The same texts typed into the register are still refused.
    const QByteArray typed = QJsonDocument(QJsonObject{{u"name"_s, u"陳小姐"_s}, {u"note"_s, note}}).toJson(QJsonDocument::Compact);
    QCOMPARE(send("POST", u"/w/1/v1/customers"_s, typed, owner).status, 400);
    // And a restore is still the owner's alone.
    QCOMPARE(send("POST", u"/w/1/v1/backup/restore"_s, body, tokens[u"manager"_s]).status, 403);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for
// QNetworkAccessManager and the local event loops.
QTEST_GUILESS_MAIN(TestStandinContract)
#include "tst_standin_contract.moc"
