// Runs the real ravosk_standin on a free loopback port with a temporary
// database and checks its contract over HTTP; the database file itself is read
// with SQLite to prove that refused requests store nothing.
#include <QDateTime>
#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

#include <sqlite3.h>

#include "standin_child.h"

using namespace Qt::StringLiterals;

using standintest::kMaxBody;
using standintest::randomText;
using standintest::RawConnection;
using standintest::Standin;

namespace {

// Encodes with the URL-safe alphabet and drops the trailing '=' padding, the form both parts of a
// Worker token use; one input byte becomes two characters instead of two plus "==".
QByteArray b64url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A Worker token made here, independently of the server's code.
QByteArray signToken(const QByteArray &head, const QByteArray &secret)
{
    // The MAC is taken over the already encoded head text, not the raw JSON, and the result is
    // base64url too. A 32-byte SHA-256 MAC becomes 43 characters, so a token is the head, one dot
    // and 43 characters.
    return head + '.' +
           b64url(QMessageAuthenticationCode::hash(head, secret, QCryptographicHash::Sha256));
}

// Compact JSON carries no blanks or line breaks, so the signed head holds exactly the claims and
// nothing else.
QByteArray signClaims(const QJsonObject &claims, const QByteArray &secret)
{
    return signToken(b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact)), secret);
}

// Reads the claims without checking the signature. The tests use it to look inside real tokens and
// to forge altered ones. Text that is not base64url JSON gives an empty object.
QJsonObject claimsOf(const QByteArray &token)
{
    const QByteArray head = token.left(token.indexOf('.'));
    return QJsonDocument::fromJson(QByteArray::fromBase64(head, QByteArray::Base64UrlEncoding))
        .object();
}

// One value read straight from the database file, -1 when that fails.
qint64 scalar(const QString &dbPath, const char *sql)
{
    // Opens the file read-only, so a query mistake here cannot change the data the servers are
    // using.
    sqlite3 *db = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // The server process may hold a write lock at that moment; waiting up to 5 s stops such a
        // moment from turning into a -1.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        // Only the first column of the first row is read. A query that returns no row, or fails to
        // prepare, leaves the value at -1; a COUNT is never negative, so -1 always means failure
        // there.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        // sqlite3_finalize and sqlite3_close both accept a null handle, so these run whether or
        // not the open and the prepare worked; a failed open can still hand back a handle that
        // needs closing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

// Opens the database file for writing while the servers keep running on it, so tests can plant or
// remove rows that no route would make.
bool execute(const QString &dbPath, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        // sqlite3_exec runs every statement of a semicolon-separated script in turn and stops at
        // the first one that fails; statements before it stay applied, since nothing wraps them in
        // a transaction.
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

// One HTTP reply, read fully. The JSON fields are filled even when the body is not JSON, so
// callers check isObject or status first.
struct Answer {
    // 0 when no HTTP status came back at all, such as a refused connection or a transfer timeout.
    int status = 0;
    // False for arrays, bare strings, HTML pages and bodies that fail to parse; json is then an
    // empty object.
    bool isObject = false;
    QJsonObject json;
    QByteArray raw;
    QString contentType;
    QByteArray csp;
    // Empty when the reply has no "error" key or holds something other than text there.
    QString error() const { return json.value(u"error"_s).toString(); }
};

// The demo user whose login is answered with an e-mail code instead of a token.
const QString kSecure = u"secure@example.com"_s;
// Not a seeded user: tests insert it with the owner's password hash so the run's demo password
// opens it too.
const QString kCreator = u"creator@example.com"_s;
// Full-width parentheses; the account document must return this device name character for
// character.
const QString kDevice = u"TEST（Windows）"_s;

// The code with its last digit changed: always wrong, still six digits.
QString wrongCode(const QString &code)
{
    // Example: "123459" ends in 9, (9 + 1) % 10 is 0, giving "123450". Callers pass codes from the
    // outbox only, whose last character is a digit.
    QString wrong = code;
    wrong.back() = QChar(u'0' + (wrong.back().digitValue() + 1) % 10);
    return wrong;
}

}  // namespace

// QtTest runs the private slots in declaration order, between initTestCase and cleanupTestCase.
// Most tests share one server and one database file, so several of them restore or delete what
// they planted before their checks can end the function.
class TestStandin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void login_data();
    void login();
    void accountDocument();
    void demoUsers_data();
    void demoUsers();
    void emailCodeLogin();
    void emailCodeRefusals_data();
    void emailCodeRefusals();
    void emailCodeResend();
    void versionSwitch_data();
    void versionSwitch();
    void workerReportsSwitch_data();
    void workerReportsSwitch();
    void workspaceCreate_data();
    void workspaceCreate();
    void workspaceLimit();
    void pages_data();
    void pages();
    void mailboxEscapes();
    void workspaceChoice_data();
    void workspaceChoice();
    void sessionToken_data();
    void sessionToken();
    void workerToken_data();
    void workerToken();
    void workerTokenAccountState_data();
    void workerTokenAccountState();
    void workspaceRecord_data();
    void workspaceRecord();
    void workspaceSave_data();
    void workspaceSave();
    void deployRefusals();
    void testRoutesNeedTheFlag_data();
    void testRoutesNeedTheFlag();
    void testSwitchesForOwners_data();
    void testSwitchesForOwners();
    void workerAuth_data();
    void workerAuth();
    void workerStatus();
    void statusFiguresHaveOneSource_data();
    void statusFiguresHaveOneSource();
    void feedUsageAndSwitches();
    void settingsDocument();
    void aiRoutesByWorkerVersion_data();
    void aiRoutesByWorkerVersion();
    void aiGateDemoShops_data();
    void aiGateDemoShops();
    void workerLine_data();
    void workerLine();
    void routing_data();
    void routing();
    void retiredWorker();
    void badBodies_data();
    void badBodies();
    void controlCharacters_data();
    void controlCharacters();
    void hostHeader_data();
    void hostHeader();
    void restartKeepsData();
    void templateCopies();
    void startupErrors_data();
    void startupErrors();

private:
    QProcessEnvironment environment(bool withSecret, bool withPassword) const;
    Answer send(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {},
                const QByteArray &bearer = {}, const QString &base = {});
    Answer account(const QByteArray &verb, const QString &route, const QJsonObject &body = {},
                   const QByteArray &token = {}, const QString &query = {});
    QJsonObject loginBody(const QString &email) const;
    QByteArray loginToken(const QString &email);
    QJsonArray mail(const QString &email);
    QString latestCode(const QString &email);
    Answer signIn(const QString &email);
    // Takes the SQL as QString so tests can build it with arguments; the value comes straight from
    // the file, not through the server.
    qint64 count(const QString &sql) const { return scalar(dbPath, sql.toUtf8().constData()); }
    QByteArray workerTokenFor(const QString &email, int workspaceId);
    // Compared before and after a request to prove that a refusal opened no session and that a
    // success opened exactly one.
    qint64 sessions() const { return scalar(dbPath, "SELECT COUNT(*) FROM sessions"); }

    // Removed with the test object, taking the shared database file with it.
    QTemporaryDir dir;
    QString dbPath;
    // 24 random bytes, so 48 hex characters; the Worker frame checks token signatures with it, and
    // workerAuth signs its own tokens with the same value.
    QByteArray secret = randomText(24);
    // 8 random bytes, 16 hex characters, made fresh each run, so no test can pass with a password
    // fixed in source.
    QString password = QString::fromLatin1(randomText(8));
    Standin server;
    Standin withTests;  // started by the first test that needs --test-routes
    // One manager for all requests; send() waits on each reply before returning.
    QNetworkAccessManager nam;
};

// Begins from the system environment so the child finds its libraries and sanitizer options.
QProcessEnvironment TestStandin::environment(bool withSecret, bool withPassword) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are dropped first so a value set in the shell that runs the tests can never
    // reach the child; only the flags decide.
    env.remove(u"RAVOSK_STANDIN_SECRET"_s);
    env.remove(u"RAVOSK_DEMO_PASSWORD"_s);
    if (withSecret)
        env.insert(u"RAVOSK_STANDIN_SECRET"_s, QString::fromLatin1(secret));
    // Standin::start adds "--template" only when this variable is present, so without it a new
    // database gets no seeded copy.
    if (withPassword)
        env.insert(u"RAVOSK_DEMO_PASSWORD"_s, password);
    return env;
}

// Sends one request and blocks in a local event loop until the reply is complete. base selects
// another process; when empty the shared server answers.
Answer TestStandin::send(const QByteArray &verb, const QString &pathAndQuery,
                         const QByteArray &body, const QByteArray &bearer, const QString &base)
{
    QNetworkRequest request(QUrl((base.isEmpty() ? server.base : base) + pathAndQuery));
    // Generous because the server may run under sanitizers on a loaded machine.
    request.setTransferTimeout(60000);
    // A null bearer leaves the header out entirely; an empty but non-null one would still send
    // "Bearer ".
    if (!bearer.isNull())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // The null check matters: a null body sends no body and no content type, while an empty or
    // "{}" body still sends the JSON content type.
    if (!body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    // sendCustomRequest passes any verb through, so PUT and DELETE and verbs a route does not
    // allow can all be sent.
    QNetworkReply *reply = body.isNull() ? nam.sendCustomRequest(request, verb)
                                         : nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished, in which case the finished signal has gone and exec()
    // would wait forever.
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // An invalid attribute converts to 0, the value tests see when no HTTP answer arrived.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Kept even when it is not JSON: the HTML pages and the grant page are checked as text.
    answer.raw = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(answer.raw);
    answer.isObject = doc.isObject();
    answer.json = doc.object();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    answer.csp = reply->rawHeader("Content-Security-Policy");
    // The reply belongs to the caller; deleting it here, after finished, keeps no replies alive
    // between requests.
    delete reply;
    return answer;
}

// Calls the account frame's single script with the route in "r". Example: ("GET", "me", {}, token,
// "app_version=2.20.0") becomes "/api.php?r=me&app_version=2.20.0". The query is joined as given,
// so callers pass it already encoded.
Answer TestStandin::account(const QByteArray &verb, const QString &route, const QJsonObject &body,
                            const QByteArray &token, const QString &query)
{
    // GET sends no body at all; every other verb sends the object as compact JSON, so an empty
    // object still goes out as "{}".
    const QByteArray payload =
        verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return send(verb, u"/api.php?r="_s + route + (query.isEmpty() ? QString() : u"&"_s + query),
                payload, token);
}

QJsonObject TestStandin::loginBody(const QString &email) const
{
    // The fields the console sends at sign-in. The device id is fixed, so every sign-in of these
    // tests comes from the same device.
    return {{u"email"_s, email},
            {u"password"_s, password},
            {u"device_id"_s, u"0123456789abcdef0123456789abcdef"_s},
            {u"device_name"_s, kDevice},
            {u"platform"_s, u"windows"_s},
            {u"app_version"_s, u"2.20.0"_s}};
}

QByteArray TestStandin::loginToken(const QString &email)
{
    // Returns an empty array when the server answers without a token, as for a refused login or
    // one that asks for an e-mail code; signIn covers the latter.
    const Answer a = account("POST", u"login"_s, loginBody(email));
    return a.json.value(u"token"_s).toString().toLatin1();
}

// The stand-in's outbox for one address, newest first.
QJsonArray TestStandin::mail(const QString &email)
{
    QUrlQuery query{{u"format"_s, u"json"_s}, {u"email"_s, email}};
    return send("GET", u"/mailbox.php?"_s + query.toString(QUrl::FullyEncoded))
        .json.value(u"messages"_s)
        .toArray();
}

QString TestStandin::latestCode(const QString &email)
{
    // The outbox lists the newest message first, so the first entry holds the code the last
    // request sent.
    return mail(email).first()[u"code"_s].toString();
}

// Signs in like the console: with the e-mail code from the outbox when asked for one.
Answer TestStandin::signIn(const QString &email)
{
    // Every answer without "two_factor" set to true, refusals included, goes back to the caller
    // unchanged.
    const Answer a = account("POST", u"login"_s, loginBody(email));
    if (a.json.value(u"two_factor"_s) != QJsonValue(true))
        return a;
    // The challenge from the login answer and the newest code for the address together complete
    // the sign-in.
    return account("POST", u"login_verify"_s,
                   {{u"challenge"_s, a.json[u"challenge"_s]}, {u"code"_s, latestCode(email)}});
}

QByteArray TestStandin::workerTokenFor(const QString &email, int workspaceId)
{
    // Signs in again on each call, so each Worker token also opens one new session; badBodies
    // counts on exactly that one.
    const Answer a = account("GET", u"worker_token"_s, {}, loginToken(email),
                             u"workspace_id="_s + QString::number(workspaceId));
    return a.json.value(u"token"_s).toString().toLatin1();
}

void TestStandin::initTestCase()
{
    // The database lives inside the temporary directory, so every run begins with a file of its
    // own.
    QVERIFY(dir.isValid());
    dbPath = dir.filePath(u"standin.db"_s);
    // Both the secret and the demo password are set: the new file is filled from the seeded
    // template.
    const QString error = server.start(dbPath, environment(true, true));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The port is chosen by the system ("--port 0"), so the address is read from the child's first
    // line instead of being fixed.
    QVERIFY(server.base.startsWith(u"http://127.0.0.1:"_s));
}

// The second server is stopped only when a test started it; stop() returns the exit code of the
// process.
void TestStandin::cleanupTestCase()
{
    // Exit code 0 after SIGTERM also means the sanitizers found nothing.
    if (withTests.process.state() != QProcess::NotRunning)
        QCOMPARE(withTests.stop(), 0);
    QCOMPARE(server.stop(), 0);
}

// ---- account frame

void TestStandin::login_data()
{
    QTest::addColumn<QJsonValue>("email");
    QTest::addColumn<QJsonValue>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // The run's demo password, which every seeded user shares.
    const QJsonValue good(password);
    QTest::newRow("owner") << QJsonValue(u"owner@example.com"_s) << good << 200 << QString();
    // Surrounding blanks and capitals in the address still find the seeded manager.
    QTest::newRow("address with blanks and capitals")
        << QJsonValue(u"  Manager@Example.COM "_s) << good << 200 << QString();
    QTest::newRow("wrong password")
        << QJsonValue(u"owner@example.com"_s) << QJsonValue(password + u"x"_s) << 401 << u"auth"_s;
    QTest::newRow("unknown user") << QJsonValue(u"nobody@example.com"_s) << good << 401
                                  << u"auth"_s;
    // A number where text is expected is a malformed request (400), not a wrong password (401).
    QTest::newRow("password not text")
        << QJsonValue(u"owner@example.com"_s) << QJsonValue(1234) << 400 << u"bad_request"_s;
    // A stored hash made elsewhere: the published PBKDF2-HMAC-SHA256 case
    // ("Password", salt "NaCl", 80,000 rounds).
    QTest::newRow("hash from elsewhere")
        << QJsonValue(u"vector@example.com"_s) << QJsonValue(u"Password"_s) << 200 << QString();
    QTest::newRow("hash from elsewhere, wrong password")
        << QJsonValue(u"vector@example.com"_s) << QJsonValue(u"password"_s) << 401 << u"auth"_s;
    // A null value makes login() leave the "email" key out of the body altogether.
    QTest::newRow("no email") << QJsonValue() << good << 400 << u"bad_request"_s;
}

void TestStandin::login()
{
    QFETCH(QJsonValue, email);
    QFETCH(QJsonValue, password);
    QFETCH(int, status);
    QFETCH(QString, error);

    // Runs for every row; OR IGNORE lets the repeat be skipped when a constraint rejects it. The
    // stored value follows the form algorithm$rounds$salt$hash.
    QVERIFY(execute(dbPath, "INSERT OR IGNORE INTO users(email, name, password_hash, created_at) VALUES("
                            "'vector@example.com', '測試', "
                            "'pbkdf2_sha256$80000$TmFDbA$TdzY9guYviGDDO5e8icB-WQaRBjQTAQUrv8Ih2s0q1Y', 0)"));
    // The device name is a plain "TEST" here, since only the address and the password vary by row.
    QJsonObject body{{u"password"_s, password}, {u"device_name"_s, u"TEST"_s}};
    if (!email.isNull())
        body.insert(u"email"_s, email);
    const qint64 before = sessions();
    const Answer a = account("POST", u"login"_s, body);

    QCOMPARE(a.status, status);
    QVERIFY(a.isObject);
    // "ok" must be true exactly for 200; refusals carry false along with "error" and "message".
    QCOMPARE(a.json.value(u"ok"_s).toBool(), status == 200);
    if (status == 200) {
        // A session token is 64 characters long.
        QCOMPARE(a.json.value(u"token"_s).toString().size(), 64);
        QCOMPARE(a.json.value(u"entitled"_s), QJsonValue(true));
        // A successful login opens exactly one session; a refused one opens none.
        QCOMPARE(sessions(), before + 1);
    } else {
        QCOMPARE(a.error(), error);
        QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
        QVERIFY(!a.json.contains(u"token"_s));
        QCOMPARE(sessions(), before);
    }
}

void TestStandin::accountDocument()
{
    // The owner's document as the console sees it on version 2.20.0.
    const Answer a =
        account("GET", u"me"_s, {}, loginToken(u"owner@example.com"_s), u"app_version=2.20.0"_s);
    QCOMPARE(a.status, 200);
    const QJsonObject &doc = a.json;
    QCOMPARE(doc.value(u"state"_s).toString(), u"active"_s);
    QCOMPARE(doc[u"user"_s][u"email"_s].toString(), u"owner@example.com"_s);
    QCOMPARE(doc[u"user"_s][u"name"_s].toString(), u"林美玲"_s);
    QCOMPARE(doc[u"device"_s][u"device_name"_s].toString(), u"TEST（Windows）"_s);
    QCOMPARE(doc[u"app"_s][u"min_version"_s].toString(), u"2.0.0"_s);
    QCOMPARE(doc[u"app"_s][u"latest_version_windows"_s].toString(), u"2.20.0"_s);
    QVERIFY(doc[u"app"_s][u"download_windows"_s].toString().startsWith(u"https://"_s));
    QCOMPARE(doc.value(u"account_url"_s).toString(), server.base + u"/account.php"_s);
    // The owner uses 3 of 20 allowed shops, so adding one more is allowed.
    QCOMPARE(doc[u"line_accounts"_s].toObject(),
             (QJsonObject{{u"used"_s, 3}, {u"max"_s, 20}, {u"can_add"_s, true}}));

    const QJsonArray shops = doc.value(u"workspaces"_s).toArray();
    // The seeded order: the deployed salon, the draft cafe, and the second deployed shop at slot
    // 3.
    QCOMPARE(shops.size(), 3);
    const QJsonObject salon = shops[0].toObject();
    QCOMPARE(salon[u"id"_s].toInteger(), 1);
    QCOMPARE(salon[u"shop_name"_s].toString(), u"晨光美學沙龍"_s);
    QCOMPARE(salon[u"status"_s].toString(), u"deployed"_s);
    QCOMPARE(salon[u"deployed"_s], QJsonValue(true));
    QCOMPARE(salon[u"is_owner"_s], QJsonValue(true));
    QCOMPARE(salon[u"slot"_s].toInteger(), 1);
    QCOMPARE(salon[u"worker_version"_s].toString(), u"0.13.1"_s);
    QCOMPARE(salon[u"worker_url"_s].toString(), server.base + u"/w/1"_s);
    // Only checked for presence; the value is compared with the third shop's below.
    QVERIFY(!salon[u"cf_account_id"_s].toString().isEmpty());
    const QJsonObject cafe = shops[1].toObject();
    QCOMPARE(cafe[u"status"_s].toString(), u"draft"_s);
    QCOMPARE(cafe[u"deployed"_s], QJsonValue(false));
    // A draft shop has no Worker, so both its address and its version are JSON null.
    QVERIFY(cafe[u"worker_url"_s].isNull());
    QVERIFY(cafe[u"worker_version"_s].isNull());
    // The second deployed shop shares the salon's Cloudflare account.
    const QJsonObject nails = shops[2].toObject();
    QCOMPARE(nails[u"shop_name"_s].toString(), u"沐光美甲工作室"_s);
    QCOMPARE(nails[u"deployed"_s], QJsonValue(true));
    QCOMPARE(nails[u"slot"_s].toInteger(), 3);
    QCOMPARE(nails[u"cf_account_id"_s], salon[u"cf_account_id"_s]);
}

void TestStandin::demoUsers_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("entitled");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("shops");
    QTest::addColumn<int>("owned");

    // "shops" is the number of workspaces listed, "owned" the number that count against the user's
    // limit.
    QTest::newRow("owner of three shops") << u"owner@example.com"_s << true << u"active"_s << 3 << 3;
    QTest::newRow("manager") << u"manager@example.com"_s << true << u"active"_s << 1 << 0;
    QTest::newRow("e-mail code") << kSecure << true << u"active"_s << 1 << 1;
    // Unverified users are listed with no shops and are not entitled.
    QTest::newRow("address not verified")
        << u"unverified@example.com"_s << false << u"email_unverified"_s << 0 << 0;
    QTest::newRow("owner disabled")
        << u"disabled@example.com"_s << false << u"owner_disabled"_s << 1 << 1;
}

void TestStandin::demoUsers()
{
    QFETCH(QString, email);
    QFETCH(bool, entitled);
    QFETCH(QString, state);
    QFETCH(int, shops);
    QFETCH(int, owned);

    // A refused account still signs in: the console shows why on its notice screen.
    const Answer login = signIn(email);
    QCOMPARE(login.status, 200);
    const QByteArray token = login.json.value(u"token"_s).toString().toLatin1();
    const Answer a = account("GET", u"me"_s, {}, token, u"app_version=2.20.0"_s);
    QCOMPARE(a.status, 200);
    const QJsonObject &doc = a.json;
    QCOMPARE(doc.value(u"entitled"_s), QJsonValue(entitled));
    QCOMPARE(doc.value(u"state"_s).toString(), state);
    // The console shows the server's message for these states; active needs none.
    QCOMPARE(doc.value(u"message"_s).toString().isEmpty(), entitled);
    QCOMPARE(doc[u"user"_s][u"email"_s].toString(), email);
    QVERIFY(!doc[u"user"_s][u"name"_s].toString().isEmpty());
    QCOMPARE(doc[u"device"_s][u"device_name"_s].toString(), kDevice);
    // The document lists all the user's shops, including those of other owners.
    QCOMPARE(doc.value(u"workspaces"_s).toArray().size(), shops);
    QCOMPARE(doc[u"line_accounts"_s][u"used"_s].toInt(), owned);
    // The single "workspace" object appears only when the user has exactly one shop to choose.
    QCOMPARE(doc.value(u"workspace"_s).isObject(), shops == 1);
    // Rows with one owned shop also get that shop's name in the user block.
    if (owned == 1) {
        const QJsonObject shop = doc[u"workspaces"_s][0].toObject();
        QCOMPARE(shop[u"is_owner"_s], QJsonValue(true));
        QCOMPARE(shop[u"status"_s].toString(), u"deployed"_s);
        QCOMPARE(doc[u"user"_s][u"shop_name"_s].toString(), shop[u"shop_name"_s].toString());
    }
}

void TestStandin::emailCodeLogin()
{
    // Earlier tests may have sent codes already, so counts are taken before and compared as
    // differences.
    const qint64 before = sessions();
    const qint64 mailsBefore = mail(kSecure).size();
    // Blanks and capitals in the address, and a chosen shop (3) that must survive into the
    // verified session.
    QJsonObject body = loginBody(u"  Secure@Example.com "_s);
    body.insert(u"workspace_id"_s, 3);
    const Answer login = account("POST", u"login"_s, body);
    QCOMPARE(login.status, 200);
    QCOMPARE(login.json.value(u"two_factor"_s), QJsonValue(true));
    QCOMPARE(login.json.value(u"email"_s).toString(), kSecure);
    // The wait before another code may be asked for, in seconds.
    QCOMPARE(login.json.value(u"resend_after"_s).toInt(), 60);
    QVERIFY(!login.json.contains(u"token"_s));
    const QString challenge = login.json.value(u"challenge"_s).toString();
    // At least 16 characters, so it cannot be guessed like a short code.
    QVERIFY(challenge.size() >= 16);
    // Asking for a code opens no session yet.
    QCOMPARE(sessions(), before);

    const QJsonArray messages = mail(kSecure);
    QCOMPARE(messages.size(), mailsBefore + 1);
    const QJsonObject message = messages.first().toObject();
    QCOMPARE(message[u"email"_s].toString(), kSecure);
    const QString code = message[u"code"_s].toString();
    // Exactly six digits; the failure message prints the code.
    QVERIFY2(QRegularExpression(u"^[0-9]{6}$"_s).match(code).hasMatch(), qPrintable(code));
    QVERIFY(message[u"text"_s].toString().contains(code));
    // Neither the challenge nor the code is stored as sent.
    QCOMPARE(count(u"SELECT COUNT(*) FROM login_challenges WHERE challenge_hash = '"_s + challenge +
                   u"' OR code_hash = '"_s + code + u"'"_s),
             0);

    // The console strips blanks and dashes itself; the server copes with them too.
    const QString typed = code.left(3) + u" "_s + code.mid(3);
    const Answer verified =
        account("POST", u"login_verify"_s, {{u"challenge"_s, challenge}, {u"code"_s, typed}});
    QCOMPARE(verified.status, 200);
    const QByteArray token = verified.json.value(u"token"_s).toString().toLatin1();
    QCOMPARE(token.size(), 64);
    QCOMPARE(sessions(), before + 1);
    // The device and the chosen shop come from the sign-in that asked for the code.
    QCOMPARE(verified.json[u"device"_s][u"device_name"_s].toString(), kDevice);
    QCOMPARE(verified.json[u"user"_s][u"email"_s].toString(), kSecure);
    QCOMPARE(verified.json[u"workspace"_s][u"id"_s].toInteger(), 3);
    QCOMPARE(account("GET", u"me"_s, {}, token, u"app_version=2.20.0"_s).status, 200);

    // A code opens one session only.
    const Answer again =
        account("POST", u"login_verify"_s, {{u"challenge"_s, challenge}, {u"code"_s, code}});
    // 410 with "challenge_expired": a used challenge is gone, not merely wrong.
    QCOMPARE(again.status, 410);
    QCOMPARE(again.error(), u"challenge_expired"_s);
    QCOMPARE(sessions(), before + 1);
}

void TestStandin::emailCodeRefusals_data()
{
    QTest::addColumn<int>("wrong");       // wrong codes sent first, each refused
    QTest::addColumn<QString>("before");  // what happens to the challenge then
    QTest::addColumn<bool>("rightCode");  // the last try sends the right code
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // The first row needs no earlier tries: a single wrong code is refused with 400 and the
    // challenge stays.
    QTest::newRow("wrong code") << 0 << QString() << false << 400 << u"code_invalid"_s;
    QTest::newRow("right code after a wrong one") << 1 << QString() << true << 200 << QString();
    QTest::newRow("right code at the fifth try") << 4 << QString() << true << 200 << QString();
    // Four refused tries, then a fifth wrong code: the challenge is spent and answers 410 instead
    // of 400.
    QTest::newRow("fifth wrong code uses it up")
        << 4 << QString() << false << 410 << u"challenge_expired"_s;
    // The challenge is made expired in the database before the last try.
    QTest::newRow("expired") << 0 << u"expire"_s << true << 410 << u"challenge_expired"_s;
    QTest::newRow("unknown challenge")
        << 0 << u"unknown"_s << true << 410 << u"challenge_expired"_s;
}

void TestStandin::emailCodeRefusals()
{
    QFETCH(int, wrong);
    QFETCH(QString, before);
    QFETCH(bool, rightCode);
    QFETCH(int, status);
    QFETCH(QString, error);

    // Each row opens a fresh challenge, so tries used by earlier rows do not carry over.
    const Answer login = account("POST", u"login"_s, loginBody(kSecure));
    QString challenge = login.json.value(u"challenge"_s).toString();
    QVERIFY(!challenge.isEmpty());
    const QString code = latestCode(kSecure);
    // Captures challenge by reference, so the "unknown" row's swap below changes what later calls
    // send.
    const auto verify = [&](const QString &sent) {
        return account("POST", u"login_verify"_s, {{u"challenge"_s, challenge}, {u"code"_s, sent}});
    };
    for (int i = 1; i <= wrong; ++i) {
        const Answer a = verify(wrongCode(code));
        QCOMPARE(a.status, 400);
        QCOMPARE(a.error(), u"code_invalid"_s);
        // The count goes down by one per wrong code: after the fourth refusal one try is left.
        QCOMPARE(a.json.value(u"tries_left"_s).toInt(), 5 - i);
    }
    if (before == u"expire"_s)
        QVERIFY(execute(dbPath, "UPDATE login_challenges SET expires_at = 0"));
    else if (before == u"unknown"_s)
        challenge = QString::fromLatin1(randomText(16));

    const qint64 sessionsBefore = sessions();
    const Answer a = verify(rightCode ? code : wrongCode(code));
    QCOMPARE(a.status, status);
    QCOMPARE(a.json.value(u"ok"_s), QJsonValue(status == 200));
    // A session is added only by the successful rows.
    QCOMPARE(sessions(), sessionsBefore + (status == 200 ? 1 : 0));
    if (status == 200)
        return;
    QCOMPARE(a.error(), error);
    QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
    if (status == 410) {
        // Gone for good: even the right code does not bring it back.
        QCOMPARE(verify(code).status, 410);
        QCOMPARE(sessions(), sessionsBefore);
    }
}

void TestStandin::emailCodeResend()
{
    // The login itself sent the first code, so the resend below comes within the minute.
    const Answer login = account("POST", u"login"_s, loginBody(kSecure));
    const QString challenge = login.json.value(u"challenge"_s).toString();
    const QString first = latestCode(kSecure);
    const qint64 mails = mail(kSecure).size();
    const QJsonObject body{{u"challenge"_s, challenge}};

    const Answer early = account("POST", u"login_resend"_s, body);
    QCOMPARE(early.status, 429);
    QCOMPARE(early.error(), u"rate"_s);
    QVERIFY(!early.json.value(u"message"_s).toString().isEmpty());
    // Seconds left until a resend is allowed; the check allows 1 to 60.
    const int retry = early.json.value(u"retry_after"_s).toInt();
    QVERIFY2(retry > 0 && retry <= 60, qPrintable(QString::number(retry)));
    // A refused resend sends no mail.
    QCOMPARE(mail(kSecure).size(), mails);

    // As if the minute had passed.
    QVERIFY(execute(dbPath, "UPDATE login_challenges SET resend_at = 0"));
    const Answer resent = account("POST", u"login_resend"_s, body);
    QCOMPARE(resent.status, 200);
    QCOMPARE(resent.json.value(u"resend_after"_s).toInt(), 60);
    QCOMPARE(mail(kSecure).size(), mails + 1);
    const QString second = latestCode(kSecure);
    // The next request counts the minute again.
    QCOMPARE(account("POST", u"login_resend"_s, body).status, 429);

    const auto verify = [&](const QString &code) {
        return account("POST", u"login_verify"_s, {{u"challenge"_s, challenge}, {u"code"_s, code}});
    };
    // Two random six-digit codes can be equal; only when they differ is the first one expected to
    // fail.
    if (first != second)
        QCOMPARE(verify(first).error(), u"code_invalid"_s);
    // The newest code opens the session, which also ends the challenge.
    QCOMPARE(verify(second).status, 200);

    const Answer gone = account("POST", u"login_resend"_s, body);
    QCOMPARE(gone.status, 410);
    QCOMPARE(gone.error(), u"challenge_expired"_s);
    // A resend without any challenge is a malformed request, not an expired one.
    QCOMPARE(account("POST", u"login_resend"_s, {}).error(), u"bad_request"_s);
}

void TestStandin::versionSwitch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("envMin");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("latest");

    // Without "--latest-version" the latest Windows version stays 2.20.0.
    QTest::newRow("option") << QStringList{u"--min-version"_s, u"9.1.0"_s} << QString()
                            << u"9.1.0"_s << u"2.20.0"_s;
    QTest::newRow("environment") << QStringList() << u"3.0.0"_s << u"3.0.0"_s << u"2.20.0"_s;
    // The "=value" form of the option wins over the environment variable.
    QTest::newRow("option over environment")
        << QStringList{u"--min-version=4.2"_s} << u"3.0.0"_s << u"4.2"_s << u"2.20.0"_s;
    // Without a minimum set, the minimum version stays 2.0.0.
    QTest::newRow("latest version") << QStringList{u"--latest-version"_s, u"2.21.0"_s} << QString()
                                    << u"2.0.0"_s << u"2.21.0"_s;
}

void TestStandin::versionSwitch()
{
    QFETCH(QStringList, args);
    QFETCH(QString, envMin);
    QFETCH(QString, min);
    QFETCH(QString, latest);

    // No demo password: the database already exists, so start() passes no template and nothing is
    // seeded.
    QProcessEnvironment env = environment(true, false);
    if (!envMin.isEmpty())
        env.insert(u"RAVOSK_STANDIN_MIN_VERSION"_s, envMin);
    // A second process on the same file with a port of its own, while the shared server keeps
    // running.
    Standin other;
    const QString error = other.start(dbPath, env, args);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Sent to the other process through base; account() would reach the shared server.
    const Answer login =
        send("POST", u"/api.php?r=login"_s,
             QJsonDocument(loginBody(u"manager@example.com"_s)).toJson(), {}, other.base);
    QCOMPARE(login.status, 200);
    QCOMPARE(login.json[u"app"_s][u"min_version"_s].toString(), min);
    QCOMPARE(login.json[u"app"_s][u"latest_version_windows"_s].toString(), latest);
    // Exit code 0 after SIGTERM: the process ended cleanly.
    QCOMPARE(other.stop(), 0);
}

void TestStandin::workerReportsSwitch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("recorded");  // null: none
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("providers");     // GET /v1/ai/providers

    // A version given as an option: 0.8.4 has the providers route (200).
    QTest::newRow("option") << QStringList{u"--worker-reports"_s, u"0.8.4"_s} << QString() << u"0.13.1"_s
                            << u"0.8.4"_s << 200;
    // The same switch from the environment: 0.5.4 predates the providers route (404).
    QTest::newRow("environment") << QStringList() << u"0.5.4"_s << u"0.13.1"_s << u"0.5.4"_s << 404;
    QTest::newRow("none") << QStringList{u"--worker-reports=none"_s} << QString() << QString() << QString() << 200;
    // A start without it: the salon reports what is recorded again.
    QTest::newRow("left out") << QStringList() << QString() << u"0.13.1"_s << u"0.13.1"_s << 200;
}

// The salon's Worker reports the chosen version while the account server
// lists it as current (or, reporting none, records none).
void TestStandin::workerReportsSwitch()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, recorded);
    QFETCH(QString, reported);

    QProcessEnvironment processEnv = environment(true, false);
    // Removed first so a value in the shell cannot change the row's result.
    processEnv.remove(u"RAVOSK_STANDIN_WORKER_REPORTS"_s);
    if (!env.isEmpty())
        processEnv.insert(u"RAVOSK_STANDIN_WORKER_REPORTS"_s, env);
    Standin other;
    const QString error = other.start(dbPath, processEnv, args);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Answer login = send("POST", u"/api.php?r=login"_s,
                              QJsonDocument(loginBody(u"owner@example.com"_s)).toJson(), {}, other.base);
    QCOMPARE(login.status, 200);
    const QByteArray session = login.json.value(u"token"_s).toString().toLatin1();
    const Answer record = send("GET", u"/api.php?r=workspace&workspace_id=1"_s, {}, session, other.base);
    const QJsonObject ws = record.json[u"workspace"_s].toObject();
    // The account server's latest version stays 0.13.1 in every row.
    QCOMPARE(ws[u"latest_worker_version"_s].toString(), u"0.13.1"_s);
    if (recorded.isNull())
        QVERIFY(ws[u"worker_version"_s].isNull());
    else
        QCOMPARE(ws[u"worker_version"_s].toString(), recorded);
    // Both requests below go to this process's Worker, with a token from this process.
    const Answer token = send("GET", u"/api.php?r=worker_token&workspace_id=1"_s, {}, session, other.base);
    const QByteArray bearer = token.json.value(u"token"_s).toString().toLatin1();
    QCOMPARE(send("GET", u"/w/1/v1/status"_s, {}, bearer, other.base).json[u"version"_s].toString(), reported);
    // QTEST compares against the row's "providers" column.
    QTEST(send("GET", u"/w/1/v1/ai/providers"_s, {}, bearer, other.base).status, "providers");
    QCOMPARE(other.stop(), 0);
}

void TestStandin::workspaceCreate_data()
{
    QTest::addColumn<QJsonValue>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored");

    // Forty copies of one CJK character, exactly the longest name allowed.
    const QString forty(40, u'店');
    QTest::newRow("trimmed") << QJsonValue(u" \t小巷甜點　"_s) << 201 << u"小巷甜點"_s;
    QTest::newRow("40 letters") << QJsonValue(forty) << 201 << forty;
    // A family emoji is five code points but one letter on screen; so is a flag.
    const QString emoji = forty.left(38) + u"👨‍👩‍👧🇹🇼"_s;
    QTest::newRow("joined emoji and flag count once") << QJsonValue(emoji) << 201 << emoji;
    // 41 letters is one too many.
    QTest::newRow("41 letters") << QJsonValue(forty + u"店"_s) << 400 << QString();
    // Marks on a letter do not make it another letter, but they do fill the record.
    const QString marked = QString(u"é"_s).repeated(40);
    QTest::newRow("40 letters with a mark each") << QJsonValue(marked) << 201 << marked;
    // One letter with 3000 combining acute marks: one letter on screen, yet refused.
    QTest::newRow("thousands of marks on one letter")
        << QJsonValue(u"店"_s + QString(3000, QChar(0x0301))) << 400 << QString();
    // Ordinary blanks and ideographic spaces only; trimmed, nothing is left.
    QTest::newRow("blanks only") << QJsonValue(u"  　 "_s) << 400 << QString();
    // The line feed between the words counts as a control character.
    QTest::newRow("control character") << QJsonValue(u"小巷\n甜點"_s) << 400 << QString();
    QTest::newRow("not text") << QJsonValue(42) << 400 << QString();
    QTest::newRow("missing") << QJsonValue() << 400 << QString();
}

void TestStandin::workspaceCreate()
{
    QFETCH(QJsonValue, name);
    QFETCH(int, status);
    QFETCH(QString, stored);

    // An owner of its own, so the seeded users keep their shops.
    QVERIFY(execute(dbPath, "INSERT OR IGNORE INTO users(email, name, password_hash, created_at) "
                            "SELECT 'creator@example.com', '測試店主', password_hash, 0 "
                            "FROM users WHERE email = 'owner@example.com'"));
    const QByteArray token = loginToken(kCreator);
    const QJsonObject before = account("GET", u"me"_s, {}, token, u"app_version=2.20.0"_s).json;
    // Shops already owned; rows that succeeded earlier raise it.
    const int used = before[u"line_accounts"_s][u"used"_s].toInt();
    // The total over all users, compared afterwards to prove a refusal stored nothing.
    const qint64 shops = count(u"SELECT COUNT(*) FROM workspaces"_s);

    QJsonObject body{{u"timezone"_s, u"Asia/Taipei"_s}};
    if (!name.isNull())
        body.insert(u"shop_name"_s, name);
    const Answer a = account("POST", u"workspace_create"_s, body, token);
    QCOMPARE(a.status, status);
    // Every refused row names "shop_name" as the field and leaves the table as it was.
    if (status != 201) {
        QCOMPARE(a.error(), u"bad_request"_s);
        QCOMPARE(a.json.value(u"field"_s).toString(), u"shop_name"_s);
        QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
        QCOMPARE(count(u"SELECT COUNT(*) FROM workspaces"_s), shops);
        return;
    }
    QCOMPARE(a.json.value(u"ok"_s), QJsonValue(true));
    const QJsonObject shop = a.json.value(u"workspace"_s).toObject();
    const qint64 id = shop[u"id"_s].toInteger();
    QVERIFY(id > 0);
    QCOMPARE(shop[u"shop_name"_s].toString(), stored);
    QCOMPARE(shop[u"status"_s].toString(), u"draft"_s);
    QCOMPARE(shop[u"deployed"_s], QJsonValue(false));
    QCOMPARE(shop[u"is_owner"_s], QJsonValue(true));
    // The new shop takes the next slot: an owner with two shops gets slot 3.
    QCOMPARE(shop[u"slot"_s].toInt(), used + 1);
    QVERIFY(shop[u"worker_url"_s].isNull());
    const QJsonArray list = a.json.value(u"workspaces"_s).toArray();
    QCOMPARE(list.size(), used + 1);
    // The returned list must contain the new id.
    QVERIFY(std::any_of(list.begin(), list.end(),
                        [&](const QJsonValue &w) { return w[u"id"_s].toInteger() == id; }));
    QCOMPARE(a.json[u"line_accounts"_s][u"used"_s].toInt(), used + 1);
    QCOMPARE(count(u"SELECT COUNT(*) FROM workspaces"_s), shops + 1);
    // The console chooses the new shop next.
    const Answer chosen = account("GET", u"me"_s, {}, token,
                                  u"app_version=2.20.0&workspace_id="_s + QString::number(id));
    QCOMPARE(chosen.json[u"workspace"_s][u"id"_s].toInteger(), id);
}

void TestStandin::workspaceLimit()
{
    // An owner with at least one shop of its own, whether or not an earlier test made them.
    QVERIFY(execute(dbPath, "INSERT OR IGNORE INTO users(email, name, password_hash, created_at) "
                            "SELECT 'creator@example.com', '測試店主', password_hash, 0 "
                            "FROM users WHERE email = 'owner@example.com'"));
    const QByteArray token = loginToken(kCreator);
    // Makes one shop only when this owner has none, as when this test runs on its own.
    if (count(u"SELECT COUNT(*) FROM workspaces w JOIN users u ON u.id = w.owner_id "
              "WHERE u.email = 'creator@example.com'"_s)
        == 0) {
        const QJsonObject shop{{u"shop_name"_s, u"創作者小店"_s}, {u"timezone"_s, u"Asia/Taipei"_s}};
        QCOMPARE(account("POST", u"workspace_create"_s, shop, token).status, 201);
    }
    // Sets the limit to the owner's current count: 3 shops owned gives a limit of 3, so used
    // equals max and no more may be added.
    QVERIFY(execute(dbPath, "UPDATE users SET max_line_accounts = (SELECT COUNT(*) FROM "
                            "workspaces WHERE owner_id = users.id) "
                            "WHERE email = 'creator@example.com'"));
    const QJsonObject doc = account("GET", u"me"_s, {}, token, u"app_version=2.20.0"_s).json;
    const QJsonObject lines = doc.value(u"line_accounts"_s).toObject();
    QVERIFY(lines[u"used"_s].toInt() > 0);
    QCOMPARE(lines[u"used"_s], lines[u"max"_s]);
    QCOMPARE(lines[u"can_add"_s], QJsonValue(false));

    const qint64 shops = count(u"SELECT COUNT(*) FROM workspaces"_s);
    const Answer a =
        account("POST", u"workspace_create"_s, {{u"shop_name"_s, u"第二分店"_s}}, token);
    QCOMPARE(a.status, 403);
    QCOMPARE(a.error(), u"max_reached"_s);
    // The message names the limit, such as "3".
    QVERIFY(
        a.json.value(u"message"_s).toString().contains(QString::number(lines[u"max"_s].toInt())));
    // A refused create adds no row.
    QCOMPARE(count(u"SELECT COUNT(*) FROM workspaces"_s), shops);
}

void TestStandin::pages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    // Each page must carry its own heading.
    QTest::newRow("register") << u"/register.php"_s << u"註冊會員"_s;
    QTest::newRow("forgotten password") << u"/forgot.php"_s << u"忘記密碼"_s;
    QTest::newRow("account") << u"/account.php"_s << u"會員中心"_s;
    QTest::newRow("mailbox") << u"/mailbox.php"_s << u"示範信箱"_s;
    QTest::newRow("mailbox of one address")
        << u"/mailbox.php?email=secure%40example.com"_s << u"示範信箱"_s;
}

void TestStandin::pages()
{
    QFETCH(QString, path);
    QFETCH(QString, title);

    const Answer a = send("GET", path);
    QCOMPARE(a.status, 200);
    QVERIFY2(a.contentType.startsWith(u"text/html"_s), qPrintable(a.contentType));
    // The pages must send a Content-Security-Policy that allows nothing by default.
    QVERIFY(a.csp.contains("default-src 'none'"));
    const QString html = QString::fromUtf8(a.raw);
    QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
    QVERIFY(html.contains(u"<html lang=\"zh-Hant-TW\">"_s));
    QVERIFY(html.contains(u"<h1>"_s + title + u"</h1>"_s));
    // The HTML must be complete, not cut off.
    QVERIFY(html.trimmed().endsWith(u"</html>"_s));
}

void TestStandin::mailboxEscapes()
{
    // An address that is also markup must show as text, never as a tag.
    QVERIFY(execute(dbPath, "INSERT OR IGNORE INTO users(email, name, password_hash, created_at, "
                            "email_code) SELECT 'x<b>y@example.com', '測試', password_hash, 0, 1 "
                            "FROM users WHERE email = 'owner@example.com'"));
    const QString email = u"x<b>y@example.com"_s;
    QCOMPARE(account("POST", u"login"_s, loginBody(email)).json.value(u"two_factor"_s),
             QJsonValue(true));
    const QJsonArray messages = mail(email);
    // The only message for this address, since it was just created.
    QCOMPARE(messages.size(), 1);
    const QString code = messages.first()[u"code"_s].toString();

    // The whole mailbox page, with no address filter, must still escape the name.
    const Answer page = send("GET", u"/mailbox.php"_s);
    const QString html = QString::fromUtf8(page.raw);
    // The escaped form appears and the raw markup does not.
    QVERIFY(html.contains(u"x&lt;b&gt;y@example.com"_s));
    QVERIFY(!html.contains(u"x<b>y"_s));
    // The code itself is shown on the page.
    QVERIFY(html.contains(code));
    // Other addresses are left out when one is asked for.
    for (const QJsonValue &m : mail(kSecure))
        QCOMPARE(m[u"email"_s].toString(), kSecure);
}

void TestStandin::workspaceChoice_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("wanted");
    // The existing note covers "chosen"; "missing" says whether the asked-for shop could not be
    // used.
    QTest::addColumn<int>("chosen");  // 0: no "workspace"
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("role");

    QTest::newRow("owner, none asked")
        << u"owner@example.com"_s << QString() << 0 << false << u"owner"_s;
    QTest::newRow("owner, draft shop")
        << u"owner@example.com"_s << u"2"_s << 2 << false << u"owner"_s;
    // An id the owner does not have gives no workspace and sets workspace_missing.
    QTest::newRow("owner, unknown shop")
        << u"owner@example.com"_s << u"99"_s << 0 << true << u"owner"_s;
    QTest::newRow("manager, single shop")
        << u"manager@example.com"_s << QString() << 1 << false << u"manager"_s;
    // A foreign id falls back to the manager's only shop (1) and is still flagged as missing.
    QTest::newRow("manager, foreign shop")
        << u"manager@example.com"_s << u"2"_s << 1 << true << u"manager"_s;
    QTest::newRow("frontdesk, own shop")
        << u"frontdesk@example.com"_s << u"1"_s << 1 << false << u"frontdesk"_s;
}

void TestStandin::workspaceChoice()
{
    QFETCH(QString, email);
    QFETCH(QString, wanted);
    QFETCH(int, chosen);
    QFETCH(bool, missing);
    QFETCH(QString, role);

    QUrlQuery query{{u"app_version"_s, u"2.20.0"_s}};
    if (!wanted.isEmpty())
        query.addQueryItem(u"workspace_id"_s, wanted);
    // toString() leaves the values unencoded, which is fine for these digits and the version.
    const Answer a = account("GET", u"me"_s, {}, loginToken(email), query.toString());
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json.value(u"workspace_missing"_s), QJsonValue(missing));
    QCOMPARE(a.json.value(u"role"_s).toString(), role);
    if (chosen == 0) {
        QVERIFY(!a.json.contains(u"workspace"_s));
    } else {
        QCOMPARE(a.json[u"workspace"_s][u"id"_s].toInteger(), chosen);
        QCOMPARE(a.json[u"workspace"_s][u"role"_s].toString(), role);
    }
    // Users who are not the owner see the owner's name, and the shop is not marked as theirs.
    if (email != u"owner@example.com"_s) {
        const QJsonObject shop = a.json[u"workspaces"_s][0].toObject();
        QCOMPARE(shop[u"owner_name"_s].toString(), u"林美玲"_s);
        QCOMPARE(shop[u"is_owner"_s], QJsonValue(false));
    }
}

void TestStandin::sessionToken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("good") << u"good"_s << 200;
    QTest::newRow("missing") << u"missing"_s << 401;
    QTest::newRow("garbage") << u"garbage"_s << 401;
    QTest::newRow("revoked by logout") << u"revoked"_s << 401;
}

void TestStandin::sessionToken()
{
    QFETCH(QString, kind);
    QFETCH(int, status);

    // The "missing" row leaves the token null, so no Authorization header is sent.
    QByteArray token;
    if (kind == u"good"_s || kind == u"revoked"_s)
        token = loginToken(u"owner@example.com"_s);
    else if (kind == u"garbage"_s)
        token = randomText(32);
    if (kind == u"revoked"_s) {
        // The first logout ends the session; a second one with the same token is refused with
        // "session".
        QCOMPARE(account("POST", u"logout"_s, {}, token).status, 200);
        QCOMPARE(account("POST", u"logout"_s, {}, token).error(), u"session"_s);
    }
    const Answer a = account("GET", u"me"_s, {}, token, u"app_version=2.20.0"_s);
    QCOMPARE(a.status, status);
    if (status == 401)
        QCOMPARE(a.error(), u"session"_s);
}

void TestStandin::workerToken_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("owner") << u"owner@example.com"_s << u"1"_s << 200 << QString();
    // The front desk is a member of shop 1, so it may also get a token.
    QTest::newRow("frontdesk") << u"frontdesk@example.com"_s << u"1"_s << 200 << QString();
    QTest::newRow("not a member") << u"frontdesk@example.com"_s << u"2"_s << 403 << u"forbidden"_s;
    QTest::newRow("no such shop") << u"owner@example.com"_s << u"999"_s << 403 << u"forbidden"_s;
    // Shop 2 exists and the owner may use it, but it is a draft with no Worker.
    QTest::newRow("draft shop") << u"owner@example.com"_s << u"2"_s << 409 << u"not_deployed"_s;
    // A null value sends no workspace_id at all.
    QTest::newRow("no workspace id")
        << u"owner@example.com"_s << QString() << 400 << u"bad_request"_s;
    QTest::newRow("workspace id not a number")
        << u"owner@example.com"_s << u"one"_s << 400 << u"bad_request"_s;
}

void TestStandin::workerToken()
{
    QFETCH(QString, email);
    QFETCH(QString, workspace);
    QFETCH(int, status);
    QFETCH(QString, error);

    // A null row value leaves out the whole query.
    const Answer a = account("GET", u"worker_token"_s, {}, loginToken(email),
                             workspace.isNull() ? QString() : u"workspace_id="_s + workspace);
    QCOMPARE(a.status, status);
    if (status != 200) {
        QCOMPARE(a.error(), error);
        return;
    }
    const QByteArray token = a.json.value(u"token"_s).toString().toLatin1();
    // Read without checking the signature; the ping below proves the server accepts it.
    const QJsonObject claims = claimsOf(token);
    QCOMPARE(claims[u"workspace_id"_s].toInteger(), 1);
    QVERIFY(claims[u"user_id"_s].toInteger() > 0);
    // The demo addresses are named after their roles, so "owner@…" must carry role "owner".
    QCOMPARE(claims[u"role"_s].toString(), email.section(u'@', 0, 0));
    QVERIFY(claims[u"resource_ids"_s].isArray());
    // A Worker token lives for one hour.
    QCOMPARE(claims[u"exp"_s].toInteger() - claims[u"iat"_s].toInteger(), 3600);
    QCOMPARE(a.json[u"expires_at"_s].toInteger(), claims[u"exp"_s].toInteger());
    QCOMPARE(a.json[u"worker_url"_s].toString(), server.base + u"/w/1"_s);
    // The token opens the Worker at the address it came with.
    QCOMPARE(send("GET", u"/v1/ping"_s, {}, token, a.json[u"worker_url"_s].toString()).status, 200);
}

void TestStandin::workerTokenAccountState_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QByteArray>("setup");  // SQL run before, undone by `undo`
    QTest::addColumn<QByteArray>("undo");
    QTest::addColumn<int>("status");

    QTest::newRow("owner disabled") << u"disabled@example.com"_s << u"山嵐民宿"_s << QByteArray()
                                    << QByteArray() << 403;
    // Membership is added just for this row, so the unverified user has a deployed shop to ask
    // for.
    QTest::newRow("address not verified, member of a deployed shop")
        << u"unverified@example.com"_s << u"晨光美學沙龍"_s
        << "INSERT INTO members(workspace_id, user_id, role) SELECT 1, id, 'frontdesk' FROM users "
           "WHERE email = 'unverified@example.com'"_ba
        << "DELETE FROM members WHERE user_id = (SELECT id FROM users WHERE email = "
           "'unverified@example.com')"_ba
        << 403;
    // The disabled owner is made active for the row and disabled again by the undo.
    QTest::newRow("owner active again")
        << u"disabled@example.com"_s << u"山嵐民宿"_s
        << "UPDATE users SET state = 'active' WHERE email = 'disabled@example.com'"_ba
        << "UPDATE users SET state = 'owner_disabled' WHERE email = 'disabled@example.com'"_ba << 200;
}

// An account that may not enter gets no Worker token, as "me" tells the console.
void TestStandin::workerTokenAccountState()
{
    QFETCH(QString, email);
    QFETCH(QString, shop);
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, undo);
    QFETCH(int, status);

    // Runs before the login, so the account document already reflects the change.
    if (!setup.isEmpty())
        QVERIFY(execute(dbPath, setup.constData()));
    const QByteArray session = loginToken(email);
    const Answer me = account("GET", u"me"_s, {}, session, u"app_version=2.20.0"_s);
    qint64 id = 0;
    // The shop is found by name in the account document; when it is not listed, id stays 0 and the
    // check below fails.
    for (const QJsonValue &w : me.json.value(u"workspaces"_s).toArray())
        if (w[u"shop_name"_s].toString() == shop)
            id = w[u"id"_s].toInteger();
    const Answer a = account("GET", u"worker_token"_s, {}, session, u"workspace_id="_s + QString::number(id));
    // Undone right after the requests and before any comparison that could end the function, so
    // the seeded state returns even when a check fails.
    if (!undo.isEmpty())
        QVERIFY(execute(dbPath, undo.constData()));

    QVERIFY(id > 0);
    // "me" and the token route must agree: entitled exactly when a token is given.
    QCOMPARE(me.json.value(u"entitled"_s), QJsonValue(status == 200));
    QCOMPARE(a.status, status);
    if (status == 200) {
        QVERIFY(!a.json.value(u"token"_s).toString().isEmpty());
        return;
    }
    QCOMPARE(a.error(), u"forbidden"_s);
    QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
    QVERIFY(!a.json.contains(u"token"_s));
}

void TestStandin::workspaceRecord_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("workspace");  // null: not sent
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("id");  // empty: "workspace" is null
    QTest::addColumn<QString>("role");

    QTest::newRow("owner, deployed shop") << u"owner@example.com"_s << u"1"_s << 200 << QString() << u"1"_s
                                          << u"owner"_s;
    QTest::newRow("owner, draft shop") << u"owner@example.com"_s << u"2"_s << 200 << QString() << u"2"_s
                                       << u"owner"_s;
    // An owner of several shops who names none gets null for both workspace and role.
    QTest::newRow("several shops, none named")
        << u"owner@example.com"_s << QString() << 200 << QString() << QString() << QString();
    // A user with one shop gets it without naming it.
    QTest::newRow("the only shop needs no name")
        << u"frontdesk@example.com"_s << QString() << 200 << QString() << u"1"_s << u"frontdesk"_s;
    QTest::newRow("not a member") << u"frontdesk@example.com"_s << u"2"_s << 403 << u"forbidden"_s << QString()
                                  << QString();
    QTest::newRow("no such shop") << u"owner@example.com"_s << u"999"_s << 403 << u"forbidden"_s << QString()
                                  << QString();
}

void TestStandin::workspaceRecord()
{
    QFETCH(QString, email);
    QFETCH(QString, workspace);
    QFETCH(int, status);
    QFETCH(QString, id);

    const Answer a = account("GET", u"workspace"_s, {}, loginToken(email),
                             workspace.isNull() ? QString() : u"workspace_id="_s + workspace);
    QCOMPARE(a.status, status);
    if (status != 200) {
        QTEST(a.error(), "error");
        return;
    }
    QCOMPARE(a.json[u"cf_ready"_s], QJsonValue(true));
    QVERIFY(a.json[u"line_accounts"_s][u"max"_s].toInt() > 0);
    // An empty id means the row expects no chosen shop.
    if (id.isEmpty()) {
        QVERIFY(a.json[u"workspace"_s].isNull());
        QVERIFY(a.json[u"role"_s].isNull());
        return;
    }
    QTEST(a.json[u"role"_s].toString(), "role");
    const QJsonObject ws = a.json[u"workspace"_s].toObject();
    QCOMPARE(ws[u"id"_s].toString(), id);  // text, as the console reads it
    QTEST(ws[u"role"_s].toString(), "role");
    QCOMPARE(ws[u"latest_worker_version"_s].toString(), u"0.13.1"_s);
    // Of the ids in these rows, only shop 1 is deployed.
    const bool deployed = ws[u"status"_s].toString() == u"deployed"_s;
    QCOMPARE(deployed, id == u"1"_s);
    if (deployed) {
        QCOMPARE(ws[u"worker_url"_s].toString(), server.base + u"/w/1"_s);
        QCOMPARE(ws[u"webhook_url"_s].toString(), server.base + u"/w/1/webhook"_s);
        QCOMPARE(ws[u"worker_version"_s].toString(), u"0.13.1"_s);
    } else {
        QVERIFY(ws[u"worker_url"_s].isNull());
    }
    // Both keys must be present with the value null, not left out.
    for (const QString &key : {u"last_run"_s, u"switching"_s})
        QVERIFY2(ws.contains(key) && ws[key].isNull(), qPrintable(key));
}

void TestStandin::workspaceSave_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");  // the shop's name afterwards

    // Text "2" for the id, a name with blanks around it, and a valid time zone.
    const QJsonObject rename{{u"workspace_id"_s, u"2"_s}, {u"shop_name"_s, u" 小森咖啡館 "_s},
                             {u"timezone"_s, u"Asia/Taipei"_s}};
    QJsonObject blank = rename;
    blank[u"shop_name"_s] = u"   "_s;
    QJsonObject badZone = rename;
    // A path-like time zone must be refused.
    badZone[u"timezone"_s] = u"../etc"_s;
    QJsonObject unnamed = rename;
    // Without an id, an owner of several shops has nothing to save to.
    unnamed.remove(u"workspace_id"_s);
    QJsonObject otherShop = rename;
    // A number this time, for shop 1, which the front desk may not change.
    otherShop[u"workspace_id"_s] = 1;

    QTest::newRow("owner renames") << u"owner@example.com"_s << rename << 200 << QString() << u"小森咖啡館"_s;
    QTest::newRow("blank name") << u"owner@example.com"_s << blank << 400 << u"bad_request"_s << u"小森咖啡"_s;
    QTest::newRow("bad time zone") << u"owner@example.com"_s << badZone << 400 << u"bad_request"_s
                                   << u"小森咖啡"_s;
    QTest::newRow("several shops, none named")
        << u"owner@example.com"_s << unnamed << 400 << u"no_workspace"_s << u"小森咖啡"_s;
    QTest::newRow("front desk may not") << u"frontdesk@example.com"_s << otherShop << 403 << u"forbidden"_s
                                        << u"晨光美學沙龍"_s;
}

void TestStandin::workspaceSave()
{
    QFETCH(QString, email);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, stored);

    const Answer a = account("POST", u"workspace_save"_s, body, loginToken(email));
    // The id may be text or a number in the body; both become text, so 1 gives "1". When missing
    // it is empty and shop 2 is meant.
    const QString shop = body.value(u"workspace_id"_s).toVariant().toString();
    const qint64 id = shop.isEmpty() ? 2 : shop.toLongLong();
    // Names here come from the table above, never from outside.
    const qint64 matches = count(u"SELECT COUNT(*) FROM workspaces WHERE id = "_s + QString::number(id) +
                                 u" AND shop_name = '"_s + stored + u"'"_s);
    // Put back after the count and before any comparison can return, so every row starts from the
    // same name.
    QVERIFY(execute(dbPath, "UPDATE workspaces SET shop_name = '小森咖啡' WHERE id = 2"));
    QCOMPARE(a.status, status);
    QCOMPARE(matches, 1);  // refusals change nothing
    if (status != 200) {
        QTEST(a.error(), "error");
        return;
    }
    QCOMPARE(a.json[u"workspace"_s][u"shop_name"_s].toString(), stored);
    // The id comes back as text, equal to what was sent.
    QCOMPARE(a.json[u"workspace"_s][u"id"_s].toString(), shop);
}

// The grant and the runs refuse what a real account server would; the whole
// road is driven by the console's own tests (tst_deploy_runs).
void TestStandin::deployRefusals()
{
    // Two sessions: the owner may deploy, the manager may not.
    const QByteArray owner = loginToken(u"owner@example.com"_s);
    const QByteArray manager = loginToken(u"manager@example.com"_s);
    const QJsonObject shop2{{u"workspace_id"_s, 2}};
    QCOMPARE(account("POST", u"cf_start"_s, {{u"workspace_id"_s, 1}}, manager).error(), u"forbidden"_s);

    const Answer started = account("POST", u"cf_start"_s, shop2, owner);
    QCOMPARE(started.status, 200);
    const QString authId = started.json.value(u"auth_id"_s).toString();
    const QString page = started.json.value(u"authorize_url"_s).toString();
    // The grant page carries the auth id in its query.
    QVERIFY(page.startsWith(server.base + u"/cf_authorize.php?auth="_s + authId));
    // Only the user who started a grant reads it.
    QCOMPARE(account("GET", u"cf_status"_s, {}, manager, u"auth="_s + authId).status, 404);
    QCOMPARE(account("GET", u"cf_status"_s, {}, owner, u"workspace_id=2&auth="_s + authId).json.value(u"status"_s),
             QJsonValue(u"pending"_s));
    QJsonObject start{{u"workspace_id"_s, 2}, {u"auth_id"_s, authId}, {u"account_id"_s, u"x"_s}};
    // Deploying before the grant is approved is refused.
    QCOMPARE(account("POST", u"deploy_start"_s, start, owner).error(), u"auth_not_ready"_s);

    // The grant page names the shop, escaped, and acts once.
    QVERIFY(execute(dbPath, "UPDATE workspaces SET shop_name = '<b>咖啡</b>' WHERE id = 2"));
    // page holds the full address, so the server's base is stripped to leave path and query.
    const Answer shown = send("GET", page.mid(server.base.size()));
    QCOMPARE(shown.status, 200);
    QVERIFY(shown.raw.contains("&lt;b&gt;咖啡&lt;/b&gt;"));
    QVERIFY(execute(dbPath, "UPDATE workspaces SET shop_name = '小森咖啡' WHERE id = 2"));
    // Approving acts on the grant page with "do=approve".
    QCOMPARE(send("GET", page.mid(server.base.size()) + u"&do=approve"_s).status, 200);
    QCOMPARE(send("GET", u"/cf_authorize.php?auth=nope"_s).status, 404);
    const Answer status = account("GET", u"cf_status"_s, {}, owner, u"workspace_id=2&auth="_s + authId);
    const QJsonArray accounts = status.json.value(u"accounts"_s).toArray();
    QCOMPARE(status.json.value(u"status"_s), QJsonValue(u"authorized"_s));
    // At least two accounts are offered once approved; the last one is full (its count equals its
    // maximum).
    QVERIFY(accounts.size() >= 2);
    const QJsonObject full = accounts.last().toObject();
    QCOMPARE(full.value(u"oa_count"_s), full.value(u"oa_max"_s));

    start.insert(u"account_id"_s, u"not-offered"_s);
    // An account id the grant did not offer is refused.
    QCOMPARE(account("POST", u"deploy_start"_s, start, owner).error(), u"bad_account"_s);
    start.insert(u"account_id"_s, full.value(u"id"_s));
    QCOMPARE(account("POST", u"deploy_start"_s, start, owner).error(), u"account_full"_s);
    start.insert(u"account_id"_s, accounts.first().toObject().value(u"id"_s));
    // A move to another account needs a deployed shop.
    start.insert(u"switch_account"_s, true);
    // The first, not full account passes, but the move flag needs a shop that is deployed.
    QCOMPARE(account("POST", u"deploy_start"_s, start, owner).error(), u"not_deployed"_s);
    // A grant is for the shop it was started for.
    start.remove(u"switch_account"_s);
    // The grant was started for shop 2, so naming shop 1 finds no grant.
    start.insert(u"workspace_id"_s, 1);
    QCOMPARE(account("POST", u"deploy_start"_s, start, owner).error(), u"auth_not_found"_s);
    QCOMPARE(account("POST", u"deploy_step"_s, {{u"workspace_id"_s, 2}, {u"run_id"_s, u"run_x"_s}}, owner).error(),
             u"run_not_found"_s);
    // After all these refusals shop 2 is still a draft.
    QCOMPARE(count(u"SELECT COUNT(*) FROM workspaces WHERE id = 2 AND status = 'draft'"_s), 1);
}

void TestStandin::testRoutesNeedTheFlag_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");

    // 2 verbs times 11 paths make 22 rows, named like "GET echo".
    for (const char *verb : {"GET", "POST"})
        for (const char *path : {"echo", "echo/v1/kb/upload", "bytes", "bytes/missing", "text",
                                 "reply/html", "slow", "events", "switches", "status", "usage"})
            QTest::addRow("%s %s", verb, path) << QByteArray(verb) << u"/w/1/v1/test/"_s + QLatin1StringView(path);
}

void TestStandin::testRoutesNeedTheFlag()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);

    // This stand-in runs without --test-routes: the client-test routes are absent.
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 1);
    // POST rows send a body that would set a switch if the route existed.
    const Answer a = send(verb, path, verb == "GET" ? QByteArray() : R"({"status":500})"_ba, token);
    QCOMPARE(a.status, 404);
    QCOMPARE(a.error(), u"not_found"_s);
    // Nothing was stored for shop 1 by any of these requests.
    QCOMPARE(count(u"SELECT COUNT(*) FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status')"_s), 0);
}

void TestStandin::testSwitchesForOwners_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const QString manager = u"manager@example.com"_s;
    // A body that would make the Worker fail its status with 500.
    const QByteArray switches = R"({"status":500})";
    QTest::newRow("manager, switches") << manager << u"switches"_s << switches << 403;
    QTest::newRow("front desk, switches") << u"frontdesk@example.com"_s << u"switches"_s << switches << 403;
    QTest::newRow("manager, status") << manager << u"status"_s << R"({"unread":99})"_ba << 403;
    QTest::newRow("manager, usage") << manager << u"usage"_s << R"({"used_neurons_est":9999})"_ba << 403;
    QTest::newRow("manager, events") << manager << u"events"_s << R"({"type":"handoff","count":3})"_ba << 403;
    QTest::newRow("owner, switches") << u"owner@example.com"_s << u"switches"_s << switches << 200;
    QTest::newRow("owner, events") << u"owner@example.com"_s << u"events"_s << R"({"type":"handoff"})"_ba << 200;
}

void TestStandin::testSwitchesForOwners()
{
    QFETCH(QString, email);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    // A second stand-in on the same file, with the test routes.
    if (withTests.process.state() == QProcess::NotRunning) {
        const QString error = withTests.start(dbPath, environment(true, false), {u"--test-routes"_s});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Counts the kv values the test routes can write for shop 1 plus shop 1's notifications, so
    // any write shows as a change.
    const QString changes = u"SELECT (SELECT COUNT(*) FROM kv WHERE workspace_id = 1 AND name IN "
                            "('switches', 'status', 'usage')) + (SELECT COUNT(*) FROM notifications "
                            "WHERE workspace_id = 1)"_s;
    const qint64 before = count(changes);
    // Issued by the shared server; the second process got the same secret, so it accepts the
    // token.
    const QByteArray token = workerTokenFor(email, 1);
    const Answer a = send("POST", u"/w/1/v1/test/"_s + path, body, token, withTests.base);
    const qint64 after = count(changes);
    // Read to prove that a refused switch did not break the shop's status.
    const int shopStatus = send("GET", u"/w/1/v1/status"_s, {}, token, withTests.base).status;
    // Cleared before the comparisons, so a failing row leaves no switch behind for later tests.
    QVERIFY(execute(dbPath, "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status', 'usage'); "
                            "DELETE FROM notifications WHERE workspace_id = 1"));

    QCOMPARE(a.status, status);
    if (status == 200) {
        // An owner's write adds rows.
        QVERIFY(after > before);
        return;
    }
    QCOMPARE(a.error(), u"forbidden"_s);
    QCOMPARE(after, before);
    QCOMPARE(shopStatus, 200);
}

// ---- Worker frame

void TestStandin::workerAuth_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // empty: accepted

    // The existing note means a row with an empty reason must pass with 200.
    QTest::newRow("good") << u"good"_s << QString();
    QTest::newRow("missing header") << u"missing"_s << u"missing"_s;
    QTest::newRow("no signature part") << u"garbage"_s << u"malformed"_s;
    QTest::newRow("other secret") << u"other secret"_s << u"signature"_s;
    QTest::newRow("claims changed") << u"claims changed"_s << u"signature"_s;
    QTest::newRow("expired") << u"expired"_s << u"expired"_s;
    QTest::newRow("other workspace") << u"other workspace"_s << u"workspace"_s;
    QTest::newRow("signed nonsense") << u"signed nonsense"_s << u"malformed"_s;
}

void TestStandin::workerAuth()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    // Hand-made claims for shop 1: issued two hours ago and valid for another hour, so only the
    // changed part decides.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims{{u"workspace_id"_s, 1},  {u"user_id"_s, 1},
                       {u"role"_s, u"owner"_s}, {u"resource_ids"_s, QJsonArray()},
                       {u"iat"_s, now - 7200},  {u"exp"_s, now + 3600}};
    QByteArray token;
    if (kind == u"good"_s) {
        token = workerTokenFor(u"owner@example.com"_s, 1);
    } else if (kind == u"garbage"_s) {
        // No dot, so there is no signature part.
        token = "not-a-token";
    } else if (kind == u"other secret"_s) {
        // Correct claims signed with a fresh random secret.
        token = signClaims(claims, randomText(24));
    } else if (kind == u"claims changed"_s) {
        // A real front-desk token with its role raised to owner; the original signature, taken
        // from the dot on, no longer matches.
        const QByteArray real = workerTokenFor(u"frontdesk@example.com"_s, 1);
        QJsonObject raised = claimsOf(real);
        raised[u"role"_s] = u"owner"_s;
        token = b64url(QJsonDocument(raised).toJson(QJsonDocument::Compact)) +
                real.mid(real.indexOf('.'));
    } else if (kind == u"expired"_s) {
        // Expired 10 seconds ago but correctly signed.
        claims[u"exp"_s] = now - 10;
        token = signClaims(claims, secret);
    } else if (kind == u"other workspace"_s) {
        // Signed for shop 2 while the request goes to shop 1.
        claims[u"workspace_id"_s] = 2;
        token = signClaims(claims, secret);
    } else if (kind == u"signed nonsense"_s) {
        // Correctly signed, but the claims are an array, not an object.
        token = signToken(b64url("[1,2,3]"), secret);
    }

    const Answer a = send("GET", u"/w/1/v1/ping"_s, {}, token);
    if (reason.isEmpty()) {
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value(u"ok"_s), QJsonValue(true));
        return;
    }
    QCOMPARE(a.status, 401);
    QCOMPARE(a.error(), u"unauthorized"_s);
    QCOMPARE(a.json.value(u"reason"_s).toString(), reason);
    QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
}

void TestStandin::workerStatus()
{
    // A manager's token, so the status reports role "manager".
    const QByteArray token = workerTokenFor(u"manager@example.com"_s, 1);
    Answer a = send("GET", u"/w/1/v1/status"_s, {}, token);
    QCOMPARE(a.status, 200);
    const QJsonObject &s = a.json;
    QCOMPARE(s[u"version"_s].toString(), u"0.13.1"_s);
    QCOMPARE(s[u"line_configured"_s], QJsonValue(true));
    QCOMPARE(s[u"role"_s].toString(), u"manager"_s);
    QCOMPARE(s[u"line_bot"_s][u"display_name"_s].toString(), u"晨光美學沙龍"_s);
    // The inbox's figures are what its tables hold.
    const auto unreadInTables = [&] {
        return scalar(dbPath, "SELECT COUNT(*) FROM conversations WHERE workspace_id = 1 AND unread > 0");
    };
    QVERIFY(unreadInTables() > 0);
    QCOMPARE(s[u"inbox"_s][u"unread"_s].toInteger(), unreadInTables());
    QCOMPARE(s[u"unread"_s].toInteger(), unreadInTables());
    QCOMPARE(s[u"inbox_pending"_s].toInteger(),
             scalar(dbPath, "SELECT COUNT(*) FROM conversations WHERE workspace_id = 1 AND status = 'pending'"));
    QCOMPARE(s[u"conversations"_s].toInteger(),
             scalar(dbPath, "SELECT COUNT(*) FROM conversations WHERE workspace_id = 1"));
    QVERIFY(s[u"heartbeats"_s][u"cron"_s].isDouble());
    for (const QString &key : {u"used"_s, u"limit"_s, u"remaining"_s, u"percent"_s})
        QVERIFY2(s[u"ai"_s][key].isDouble(), qPrintable(key));
    QVERIFY(s[u"line_quota"_s].isObject());
    QVERIFY(s[u"today"_s][u"bookings"_s].isDouble());

    // A stored "status" object changes single keys; null removes one.
    QVERIFY(execute(dbPath, "INSERT INTO kv(workspace_id, name, json, updated_at) "
                            "VALUES(1, 'status', '{\"version\":\"0.14.0\",\"ai\":null}', 0)"));
    a = send("GET", u"/w/1/v1/status"_s, {}, token);
    // Removed before the comparisons so the stored object never reaches later tests.
    QVERIFY(execute(dbPath, "DELETE FROM kv WHERE workspace_id = 1 AND name = 'status'"));
    QCOMPARE(a.json[u"version"_s].toString(), u"0.14.0"_s);
    QVERIFY(!a.json.contains(u"ai"_s));
    QVERIFY(a.json.contains(u"today"_s));

    // A demo shop with arriving activity: one unread every 40 s and one
    // booking waiting every 150 s since "since" (here 400 s ago).
    const QString since = QString::number(QDateTime::currentSecsSinceEpoch() - 400);
    const QByteArray sql = "UPDATE kv SET json = '{\"since\":" + since.toLatin1()
                           + ",\"unread_every\":40,\"pending_every\":150}' WHERE workspace_id = 1 AND "
                             "name = 'demo_activity'";
    // The row is made with an empty object first and filled by the update.
    QVERIFY(execute(dbPath, "INSERT INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'demo_activity', '{}', 0)"));
    QVERIFY(execute(dbPath, sql.constData()));
    const qint64 messagesBefore = scalar(dbPath, "SELECT COUNT(*) FROM messages");
    // The status read is what turns the elapsed time into messages.
    a = send("GET", u"/w/1/v1/status"_s, {}, token);
    // Ten customer messages arrived, once: a second look adds none.
    QCOMPARE(scalar(dbPath, "SELECT COUNT(*) FROM messages") - messagesBefore, 10);
    QCOMPARE(send("GET", u"/w/1/v1/status"_s, {}, token).status, 200);
    // The second read adds nothing: the count stays at 10.
    QCOMPARE(scalar(dbPath, "SELECT COUNT(*) FROM messages") - messagesBefore, 10);
    // Both kv rows go, so the arriving activity does not continue into later tests.
    QVERIFY(execute(dbPath, "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('demo_activity', 'demo_inbox_rounds')"));
    QCOMPARE(a.json[u"inbox"_s][u"unread"_s].toInteger(), unreadInTables());
    QCOMPARE(a.json[u"unread"_s].toInteger(), unreadInTables());
    // The seed's four requests (today's and one on each of the next three
    // open days) and the two that arrived.
    QCOMPARE(a.json[u"bookings_pending"_s].toInt(), 4 + 2);
}

void TestStandin::statusFiguresHaveOneSource_data()
{
    // Example: usage={"used_neurons_est":10500} writes that JSON under the name "usage" for shop
    // 1.
    QTest::addColumn<QByteArray>("kv");  // kv values of the salon set first, "name=json;..."
    QTest::addColumn<bool>("broadcast");  // a broadcast to everyone sent first

    QTest::newRow("the demo") << QByteArray() << false;
    QTest::newRow("more AI use, another limit")
        << QByteArray(R"(usage={"used_neurons_est":9876.5,"limit":12000})") << false;
    QTest::newRow("AI use over the limit") << QByteArray(R"(usage={"used_neurons_est":10500})") << false;
    QTest::newRow("LINE quota nearly used") << QByteArray(R"(line_quota={"limit":500,"used":497})") << false;
    QTest::newRow("after a broadcast") << QByteArray() << true;
    QTest::newRow("unlimited LINE plan") << QByteArray(R"(switches={"line_quota_type":"none"})") << true;
}

// The dashboard's figures ("/v1/status") and the pages that show them in
// full ("/v1/usage", "/v1/line/quota") read the same numbers.
void TestStandin::statusFiguresHaveOneSource()
{
    QFETCH(QByteArray, kv);
    QFETCH(bool, broadcast);
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 1);
    // A copy left by an earlier run is dropped first, so CREATE TABLE … AS does not fail.
    QVERIFY(execute(dbPath, "DROP TABLE IF EXISTS kept_kv"));
    QVERIFY(execute(dbPath, "CREATE TABLE kept_kv AS SELECT * FROM kv WHERE workspace_id = 1 AND "
                            "name IN ('usage', 'line_quota', 'switches', 'broadcasts', 'broadcast_seq')"));
    // Runs on every way out of the function, including a failed check, and puts back the five
    // saved values.
    const auto restore = qScopeGuard([&] {
        const bool put = execute(dbPath, "DELETE FROM kv WHERE workspace_id = 1 AND "
                                         "name IN ('usage', 'line_quota', 'switches', 'broadcasts', 'broadcast_seq')")
                         && execute(dbPath, "INSERT INTO kv SELECT * FROM kept_kv")
                         && execute(dbPath, "DROP TABLE kept_kv");
        if (!put)
            qWarning("the salon's stored values were not put back");
    });
    // Splits at ';', then at the first '='; empty entries, such as the empty column, are skipped.
    for (const QByteArray &entry : kv.split(';')) {
        if (entry.isEmpty())
            continue;
        const QByteArray name = entry.left(entry.indexOf('='));
        const QByteArray json = entry.mid(entry.indexOf('=') + 1);
        const QByteArray sql = "INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, '" + name
                               + "', '" + json + "', 0)";
        QVERIFY(execute(dbPath, sql.constData()));
    }
    qint64 usedBefore = -1;
    qint64 broadcastId = 0;
    if (broadcast) {
        // The quota used before the broadcast, to see it grow.
        usedBefore = send("GET", u"/w/1/v1/line/quota"_s, {}, token).json[u"quota"_s][u"used"_s].toInteger();
        // Sets broadcast_send_seconds to 1 and keeps any other switch already stored for the shop.
        QVERIFY(execute(dbPath, "INSERT INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'switches', "
                                "'{\"broadcast_send_seconds\":1}', 0) ON CONFLICT(workspace_id, name) DO UPDATE "
                                "SET json = json_set(json, '$.broadcast_send_seconds', 1)"));
        // A one-message broadcast; 201 and its id are needed for the send below.
        const Answer made = send("POST", u"/w/1/v1/broadcasts"_s,
                                       R"({"title":"一次","messages":[{"type":"text","text":"你好"}]})", token);
        QCOMPARE(made.status, 201);
        broadcastId = made.json[u"broadcast"_s][u"id"_s].toInteger();
        const QString path = u"/w/1/v1/broadcasts/"_s + QString::number(broadcastId);
        // force asks the Worker to send at once.
        QCOMPARE(send("POST", path + u"/send"_s, R"({"force":true})", token).status, 200);
        // A send still running moves on between two reads; compare once it has ended.
        QVERIFY(QTest::qWaitFor([&] {
            return send("GET", path, {}, token).json[u"broadcast"_s][u"status"_s].toString() == u"sent"_s;
        }, 20000));
    }
    const QJsonObject status = send("GET", u"/w/1/v1/status"_s, {}, token).json;
    const QJsonObject usage = send("GET", u"/w/1/v1/usage"_s, {}, token).json;
    const QJsonObject quota = send("GET", u"/w/1/v1/line/quota"_s, {}, token).json[u"quota"_s].toObject();
    // The status's copy of the quota equals the quota page's, field for field.
    QCOMPARE(status[u"line_quota"_s].toObject(), quota);
    if (broadcast)
        QVERIFY(quota[u"used"_s].toInteger() > usedBefore);
    const QJsonObject ai = status[u"ai"_s].toObject();
    QCOMPARE(ai[u"used"_s].toDouble(), usage[u"used_neurons_est"_s].toDouble());
    QCOMPARE(ai[u"limit"_s].toDouble(), usage[u"limit"_s].toDouble());
    QCOMPARE(ai[u"percent"_s].toDouble(), usage[u"percent"_s].toDouble());
    QCOMPARE(ai[u"degraded"_s].toBool(), usage[u"degraded"_s].toBool());
    // Remaining is limit minus used, never below 0: with 9876.5 used of 12000, 2123.5 remain.
    QCOMPARE(ai[u"remaining"_s].toDouble(),
             std::max(0.0, usage[u"limit"_s].toDouble() - usage[u"used_neurons_est"_s].toDouble()));
    // The model and the switch are the AI settings' own.
    const QJsonObject settings =
        send("GET", u"/w/1/v1/settings"_s, {}, token).json[u"settings"_s][u"ai"_s].toObject();
    QCOMPARE(ai[u"model"_s].toString(), settings[u"model"_s].toString());
    // toBool(true) reads a missing "enabled" as switched on.
    QCOMPARE(ai[u"enabled"_s].toBool(), settings[u"enabled"_s].toBool(true));
    // Without a LINE connection neither has a quota to tell.
    QVERIFY(execute(dbPath, "INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) "
                            "VALUES(1, 'line', '{\"configured\":false}', 0)"));
    // Deletes the row on every way out.
    const auto reconnect = qScopeGuard([&] { execute(dbPath, "DELETE FROM kv WHERE workspace_id = 1 AND name = 'line'"); });
    const Answer unconnected = send("GET", u"/w/1/v1/status"_s, {}, token);
    // The key stays, set to null, rather than being left out.
    QVERIFY(unconnected.json.contains(u"line_quota"_s));
    QVERIFY(unconnected.json[u"line_quota"_s].isNull());
    QCOMPARE(send("GET", u"/w/1/v1/line/quota"_s, {}, token).status, 409);
}

// A Worker older than a feature has no route for it; one that reports no
// version has them all.
void TestStandin::aiRoutesByWorkerVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("providers");
    QTest::addColumn<int>("test");
    QTest::newRow("none") << QByteArray() << 200 << 200;
    // 0.5.4 has neither route.
    QTest::newRow("0.5.4") << QByteArray("0.5.4") << 404 << 404;
    // 0.6.3 has the providers route but not the provider test route.
    QTest::newRow("0.6.3") << QByteArray("0.6.3") << 200 << 404;
    QTest::newRow("0.7.0") << QByteArray("0.7.0") << 200 << 200;
    QTest::newRow("0.13.1") << QByteArray("0.13.1") << 200 << 200;
}

void TestStandin::aiRoutesByWorkerVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(int, providers);
    QFETCH(int, test);
    // Shop 5 belongs to the owner; its recorded version is changed for each row.
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 5);
    // The recorded version goes back to 0.13.1 however the row ends.
    const auto cleanup = qScopeGuard(
        [&] { QVERIFY(execute(dbPath, "UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 5")); });
    // The row's version is written as text.
    const QByteArray set = "UPDATE workspaces SET worker_version = '" + version + "' WHERE id = 5";
    QVERIFY(execute(dbPath, set.constData()));
    QCOMPARE(send("GET", u"/w/5/v1/ai/providers"_s, {}, token).status, providers);
    // The models route follows the providers route: 404 when absent, otherwise 400 here.
    QCOMPARE(send("GET", u"/w/5/v1/ai/providers/openai/models"_s, {}, token).status, providers == 404 ? 404 : 400);
    QCOMPARE(send("POST", u"/w/5/v1/ai/providers/workers_ai/test"_s,
                  R"({"model":"@cf/meta/llama-3.1-8b-instruct-fast"})", token)
                 .status,
             test);
}

// Each version notice of the pages shows on one demo shop: the account
// server lists its Worker as current (so the cloud guard opens the pages, or
// records nothing for a Worker that reports nothing) while the Worker itself
// reports an older version.
void TestStandin::aiGateDemoShops_data()
{
    QTest::addColumn<QString>("email");
    // Bytes, because the name is spliced into SQL below.
    QTest::addColumn<QByteArray>("shop");
    QTest::addColumn<QString>("recorded");  // null: none
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("providers");     // GET /v1/ai/providers
    // Each row pairs a demo user with one of its shops and what that shop's Worker reports.
    QTest::newRow("no version") << u"chain@example.com"_s << QByteArray("晨曦髮藝 台北旗艦店") << QString()
                                << QString() << 200;
    QTest::newRow("0.5") << u"chain@example.com"_s << QByteArray("晨曦髮藝 台中店") << u"0.13.1"_s << u"0.5.4"_s
                         << 404;
    QTest::newRow("0.6") << u"partner@example.com"_s << QByteArray("綠洲寵物美容") << u"0.13.1"_s << u"0.6.3"_s
                         << 200;
    QTest::newRow("0.10") << u"partner@example.com"_s << QByteArray("木子手作甜點") << u"0.13.1"_s
                          << u"0.10.2"_s << 200;
    QTest::newRow("0.12") << u"secure@example.com"_s << QByteArray("青禾瑜珈教室") << u"0.13.1"_s << u"0.12.3"_s
                          << 200;
    QTest::newRow("current") << u"owner@example.com"_s << QByteArray("晨光美學沙龍") << u"0.13.1"_s
                             << u"0.13.1"_s << 200;
}

void TestStandin::aiGateDemoShops()
{
    QFETCH(QString, email);
    QFETCH(QByteArray, shop);
    QFETCH(QString, recorded);
    QFETCH(QString, reported);
    // The shop is found by its seeded name; no match gives -1 from scalar and the check fails.
    const QByteArray idSql = "SELECT id FROM workspaces WHERE shop_name = '" + shop + "'";
    const qint64 id = scalar(dbPath, idSql.constData());
    QVERIFY(id > 0);
    const QString ws = QString::number(id);
    // signIn handles the user whose login asks for an e-mail code.
    const Answer session = signIn(email);
    QCOMPARE(session.status, 200);
    const QByteArray login = session.json.value(u"token"_s).toString().toLatin1();
    const Answer record = account("GET", u"workspace"_s, {}, login, u"workspace_id="_s + ws);
    QCOMPARE(record.status, 200);
    const QJsonObject w = record.json[u"workspace"_s].toObject();
    QCOMPARE(w[u"latest_worker_version"_s].toString(), u"0.13.1"_s);
    if (recorded.isNull())
        QVERIFY(w[u"worker_version"_s].isNull());
    else
        QCOMPARE(w[u"worker_version"_s].toString(), recorded);
    const Answer token = account("GET", u"worker_token"_s, {}, login, u"workspace_id="_s + ws);
    QCOMPARE(token.status, 200);
    const QByteArray bearer = token.json.value(u"token"_s).toString().toLatin1();
    const QString base = u"/w/"_s + ws;
    const Answer status = send("GET", base + u"/v1/status"_s, {}, bearer);
    QCOMPARE(status.status, 200);
    QCOMPARE(status.json[u"version"_s].toString(), reported);
    // The Worker's routes follow what it reports.
    QTEST(send("GET", base + u"/v1/ai/providers"_s, {}, bearer).status, "providers");
}

// PUT merges a group one level deep, replaces lists, removes nulls, and the
// switch makes both methods fail.
void TestStandin::settingsDocument()
{
    // Works on shop 5 and removes its stored settings and switches on every way out.
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 5);
    const auto cleanup = qScopeGuard([&] {
        execute(dbPath, "DELETE FROM kv WHERE workspace_id = 5 AND name IN ('settings', 'switches')");
    });
    Answer a = send("GET", u"/w/5/v1/settings"_s, {}, token);
    QCOMPARE(a.status, 200);
    QJsonObject settings = a.json.value(u"settings"_s).toObject();
    QCOMPARE(settings[u"ai"_s][u"enabled"_s].toBool(), true);
    QVERIFY(!settings[u"shop"_s][u"name"_s].toString().isEmpty());

    // First write: AI off, a daily limit, and one webhook forward.
    a = send("PUT", u"/w/5/v1/settings"_s,
             R"({"ai":{"enabled":false,"daily_limit":500},"webhook_forwards":[{"name":"a","url":"https://a.example","enabled":true}]})",
             token);
    QCOMPARE(a.status, 200);
    // Second write: the null removes daily_limit while enabled, set before, stays; the empty list
    // replaces the forwards; notify is a new group.
    a = send("PUT", u"/w/5/v1/settings"_s,
             R"({"ai":{"daily_limit":null},"webhook_forwards":[],"notify":{"handoff_user_ids":"U1"}})", token);
    QCOMPARE(a.status, 200);
    settings = a.json.value(u"settings"_s).toObject();
    // toBool(true) would turn a missing key into true, so this proves enabled is still false.
    QCOMPARE(settings[u"ai"_s][u"enabled"_s].toBool(true), false);
    // The model was never written, so the default survives both merges.
    QCOMPARE(settings[u"ai"_s][u"model"_s].toString(), u"@cf/meta/llama-3.1-8b-instruct-fast"_s);
    QVERIFY(!settings[u"ai"_s].toObject().contains(u"daily_limit"_s));
    QCOMPARE(settings[u"webhook_forwards"_s].toArray().size(), 0);
    QCOMPARE(settings[u"notify"_s][u"handoff_user_ids"_s].toString(), u"U1"_s);
    // A fresh read returns exactly what the PUT returned.
    QCOMPARE(send("GET", u"/w/5/v1/settings"_s, {}, token).json.value(u"settings"_s).toObject(), settings);

    // A "settings" switch of 503 makes both the read and the write fail.
    QVERIFY(execute(dbPath, "INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) "
                            "VALUES(5, 'switches', '{\"settings\":503}', 0)"));
    QCOMPARE(send("GET", u"/w/5/v1/settings"_s, {}, token).status, 503);
    QCOMPARE(send("PUT", u"/w/5/v1/settings"_s, R"({"ai":{"enabled":true}})", token).status, 503);
}

void TestStandin::feedUsageAndSwitches()
{
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 5);
    // Sixty notifications for shop 5, ref_id 1 to 60, made by a recursive count.
    QVERIFY(execute(dbPath, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                            "INSERT INTO notifications(workspace_id, type, ref_id, title, body, created_at) "
                            "SELECT 5, 'booking_new', i, '', '', 1700000000 + i FROM n"));
    // Pages of 50 in id order; the cursor is the last id, and "since" reads on from it.
    Answer a = send("GET", u"/w/5/v1/notifications?since=0"_s, {}, token);
    QCOMPARE(a.status, 200);
    QJsonArray items = a.json.value(u"items"_s).toArray();
    // A page holds 50; the remaining 10 come after the cursor: 60 - 50.
    QCOMPARE(items.size(), 50);
    const qint64 cursor = a.json.value(u"cursor"_s).toInteger();
    QCOMPARE(items.last()[u"id"_s].toInteger(), cursor);
    QCOMPARE(items.first()[u"type"_s].toString(), u"booking_new"_s);
    a = send("GET", u"/w/5/v1/notifications?since="_s + QString::number(cursor), {}, token);
    QCOMPARE(a.json.value(u"items"_s).toArray().size(), 10);
    // Another shop's feed is its own.
    a = send("GET", u"/w/1/v1/notifications?since=0"_s, {}, workerTokenFor(u"owner@example.com"_s, 1));
    QCOMPARE(a.json.value(u"items"_s).toArray().size(), 0);

    // Replaces the whole switches row each time, so keys of an earlier call are gone: after the
    // last call usage answers 200 again.
    const auto setSwitches = [&](const char *json) {
        const QByteArray sql = QByteArray("INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) "
                                          "VALUES(5, 'switches', '") + json + "', 0)";
        return execute(dbPath, sql.constData());
    };
    QVERIFY(setSwitches(R"({"feed":"no_cursor"})"));
    a = send("GET", u"/w/5/v1/notifications?since=0"_s, {}, token);
    QCOMPARE(a.status, 200);
    QVERIFY(!a.json.contains(u"cursor"_s));
    // One row sets three routes at once: the feed 404, status 401, usage 500.
    QVERIFY(setSwitches(R"({"feed":"missing","status":401,"usage":500})"));
    QCOMPARE(send("GET", u"/w/5/v1/notifications"_s, {}, token).status, 404);
    QCOMPARE(send("GET", u"/w/5/v1/status"_s, {}, token).status, 401);
    QCOMPARE(send("GET", u"/w/5/v1/usage"_s, {}, token).status, 500);
    QVERIFY(setSwitches(R"({"feed":"error","status":500})"));
    QCOMPARE(send("GET", u"/w/5/v1/notifications"_s, {}, token).status, 500);
    QCOMPARE(send("GET", u"/w/5/v1/status"_s, {}, token).status, 500);

    // The account server refuses this shop's Worker tokens while switched.
    const QByteArray session = loginToken(u"owner@example.com"_s);
    // Worker tokens for shop 5 are refused with 429 while this switch is set.
    QVERIFY(setSwitches(R"({"worker_token":"rate"})"));
    a = account("GET", u"worker_token"_s, {}, session, u"workspace_id=5"_s);
    QCOMPARE(a.status, 429);
    QCOMPARE(a.error(), u"rate"_s);
    QVERIFY(setSwitches(R"({"worker_token":"not_deployed"})"));
    a = account("GET", u"worker_token"_s, {}, session, u"workspace_id=5"_s);
    QCOMPARE(a.status, 409);
    QCOMPARE(a.error(), u"not_deployed"_s);
    // The switches are removed before the final checks.
    QVERIFY(execute(dbPath, "DELETE FROM kv WHERE workspace_id = 5 AND name = 'switches'"));

    a = send("GET", u"/w/5/v1/usage"_s, {}, token);
    QCOMPARE(a.status, 200);
    // The demo shop has estimated AI use above zero.
    QVERIFY(a.json.value(u"used_neurons_est"_s).toDouble() > 0);
    QCOMPARE(send("GET", u"/w/5/v1/status"_s, {}, token).status, 200);
}

void TestStandin::workerLine_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // A complete body: a 32-hex-character secret and an access token.
    const QByteArray good = R"({"channel_secret":"0123456789abcdef0123456789abcdef",)"
                            R"("channel_access_token":"Xk3vQ9Lm2Pz7Rt5Yw8Bn1Cd4Fg6Hj0Kl+Mn/Op=Qr7St9Uv2W"})";
    const QString owner = u"owner@example.com"_s;
    const QString line = u"/w/1/v1/line"_s;
    // clang-format off
    QTest::newRow("manager reads") << u"manager@example.com"_s << "GET"_ba << line << QByteArray() << 200 << QString();
    QTest::newRow("front desk may not read") << u"frontdesk@example.com"_s << "GET"_ba << line << QByteArray() << 403 << u"forbidden"_s;
    QTest::newRow("manager retests") << u"manager@example.com"_s << "POST"_ba << line + u"/test"_s << "{}"_ba << 200 << QString();
    QTest::newRow("manager may not save") << u"manager@example.com"_s << "POST"_ba << line << good << 403 << u"forbidden"_s;
    QTest::newRow("frontdesk may not disconnect") << u"frontdesk@example.com"_s << "DELETE"_ba << line << QByteArray() << 403 << u"forbidden"_s;
    QTest::newRow("secret missing") << owner << "POST"_ba << line << R"({"channel_access_token":"x"})"_ba << 400 << u"bad_request"_s;
    QTest::newRow("token not text") << owner << "POST"_ba << line << R"({"channel_secret":"a","channel_access_token":5})"_ba << 400 << u"bad_request"_s;
    QTest::newRow("blank secret") << owner << "POST"_ba << line << R"({"channel_secret":"  ","channel_access_token":"x"})"_ba << 400 << u"bad_request"_s;
    // A token the channel check refuses gets 422, not 400.
    QTest::newRow("LINE refuses") << owner << "POST"_ba << line << R"({"channel_secret":"a","channel_access_token":"nope"})"_ba << 422 << u"line_auth"_s;
    QTest::newRow("owner saves") << owner << "POST"_ba << line << good << 200 << QString();
    // Saving is by POST; PUT is refused with 405.
    QTest::newRow("by PUT") << owner << "PUT"_ba << line << good << 405 << u"method_not_allowed"_s;
    // clang-format on
}

void TestStandin::workerLine()
{
    QFETCH(QString, email);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    // Each row signs in as its own user for shop 1.
    const Answer a = send(verb, path, body, workerTokenFor(email, 1));
    QCOMPARE(a.status, status);
    if (!error.isEmpty())
        QCOMPARE(a.error(), error);
    // A refused change leaves the seeded connection alone.
    const Answer status1 = send("GET", u"/w/1/v1/status"_s, {}, workerTokenFor(u"owner@example.com"_s, 1));
    QCOMPARE(status1.json[u"line_configured"_s], QJsonValue(true));
    // Removes any stored "line" value of every shop, so the next row starts from the seeded
    // connection again.
    QVERIFY(execute(dbPath, "DELETE FROM kv WHERE name = 'line'"));
}

void TestStandin::routing_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown route") << "GET"_ba << u"/api.php?r=nope"_s << 404 << u"not_found"_s;
    QTest::newRow("no route") << "GET"_ba << u"/api.php"_s << 404 << u"not_found"_s;
    QTest::newRow("login by GET") << "GET"_ba << u"/api.php?r=login"_s << 405
                                  << u"method_not_allowed"_s;
    QTest::newRow("unknown path") << "GET"_ba << u"/elsewhere"_s << 404 << u"not_found"_s;
    // A draft shop has no Worker even though the id exists.
    QTest::newRow("draft shop has no Worker")
        << "GET"_ba << u"/w/2/v1/ping"_s << 404 << u"not_found"_s;
    QTest::newRow("no such shop") << "GET"_ba << u"/w/999/v1/ping"_s << 404 << u"not_found"_s;
    QTest::newRow("unknown Worker route") << "GET"_ba << u"/w/1/v1/nope"_s << 404 << u"not_found"_s;
    QTest::newRow("status by DELETE")
        << "DELETE"_ba << u"/w/1/v1/status"_s << 405 << u"method_not_allowed"_s;
}

void TestStandin::routing()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, error);

    // A Worker token is sent to every path, account routes too; it must not change these answers.
    const Answer a = send(verb, path, {}, workerTokenFor(u"owner@example.com"_s, 1));
    QCOMPARE(a.status, status);
    QVERIFY(a.isObject);
    // Every refusal has the same shape: ok false, an error code and a message.
    QCOMPARE(a.json.value(u"ok"_s), QJsonValue(false));
    QCOMPARE(a.error(), error);
    QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
}

void TestStandin::retiredWorker()
{
    const QByteArray token = workerTokenFor(u"owner@example.com"_s, 1);
    // Marks shop 1's Worker as moved to another address.
    QVERIFY(execute(dbPath, "UPDATE workspaces SET retired_json = "
                            "'{\"worker_url\":\"https://new.example.workers.dev\"}' WHERE id = 1"));
    const Answer withToken = send("GET", u"/w/1/v1/status"_s, {}, token);
    // No token at all: the retired answer comes before any token check.
    const Answer without = send("POST", u"/w/1/v1/anything"_s, "{}");
    // Cleared before the comparisons, so later tests see the shop as before.
    QVERIFY(execute(dbPath, "UPDATE workspaces SET retired_json = NULL WHERE id = 1"));

    for (const Answer &a : {withToken, without}) {
        QCOMPARE(a.status, 410);
        QCOMPARE(a.error(), u"retired"_s);
        QCOMPARE(a.json[u"retired"_s][u"worker_url"_s].toString(),
                 u"https://new.example.workers.dev"_s);
    }
    // With retired_json cleared, the same token works again.
    QCOMPARE(send("GET", u"/w/1/v1/status"_s, {}, token).status, 200);
}

void TestStandin::badBodies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString login = u"/api.php?r=login"_s;
    const QString ping = u"/w/1/v1/ping"_s;
    // A login with a wrong password padded to exactly `size` bytes.
    const auto padded = [](qsizetype size) {
        // 57 bytes before padding; the 'x' bytes go between the two quotes of "pad". For kMaxBody,
        // 1048576 - 57 = 1048519 of them are inserted.
        QByteArray body = R"({"email":"owner@example.com","password":"wrong","pad":""})"_ba;
        body.insert(body.size() - 2, QByteArray(size - body.size(), 'x'));
        return body;
    };

    QTest::newRow("account, broken JSON") << login << "{\"email\":"_ba << 400 << u"bad_request"_s;
    QTest::newRow("account, array") << login << "[1,2]"_ba << 400 << u"bad_request"_s;
    QTest::newRow("account, text") << login << "\"owner\""_ba << 400 << u"bad_request"_s;
    QTest::newRow("account, invalid UTF-8")
        << login << "{\"email\":\"\xff\xfe\"}"_ba << 400 << u"bad_request"_s;
    // Exactly 1 MiB is parsed and fails only on the wrong password; one byte more is refused as
    // too large.
    QTest::newRow("account, at the limit") << login << padded(kMaxBody) << 401 << u"auth"_s;
    QTest::newRow("account, over the limit")
        << login << padded(kMaxBody + 1) << 413 << u"too_large"_s;
    // Nesting is counted before any tree is built; 64 levels are enough for any record.
    const auto nested = [](int depth) -> QByteArray {
        // One object plus depth - 1 arrays: nested(64) is 64 levels in all.
        return R"({"email":"owner@example.com","password":"wrong","pad":)"_ba +
               QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
    };
    QTest::newRow("account, nested 64 deep") << login << nested(64) << 401 << u"auth"_s;
    QTest::newRow("account, nested 65 deep") << login << nested(65) << 400 << u"bad_request"_s;
    // 150000 levels with no object at all.
    QTest::newRow("account, 150,000 arrays")
        << login << QByteArray(150000, '[') + QByteArray(150000, ']') << 400 << u"bad_request"_s;
    // Reading the field copies its value, one level deeper on the stack each time.
    QTest::newRow("account, 150,000 arrays in a field")
        << login << R"({"email":)"_ba + QByteArray(150000, '[') + QByteArray(150000, ']') + R"(,"password":"x"})"_ba
        << 400 << u"bad_request"_s;
    // Inside a string, 500 '[' and an escaped quote followed by '[' are text, not nesting, so the
    // body parses and the password is wrong.
    QTest::newRow("account, brackets inside a text count for nothing")
        << login << R"({"email":"owner@example.com","password":"wrong","pad":")"_ba + QByteArray(500, '[') +
                        R"(\"["})"_ba
        << 401 << u"auth"_s;
    // 150000 nested objects sent to the Worker frame.
    QTest::newRow("worker, 150,000 objects")
        << ping << QByteArray("{\"a\":").repeated(150000) + "1" + QByteArray(150000, '}') << 400
        << u"bad_request"_s;
    QTest::newRow("worker, broken JSON") << ping << "{"_ba << 400 << u"bad_request"_s;
    QTest::newRow("worker, array") << ping << "[]"_ba << 400 << u"bad_request"_s;
    // 4 MiB of blanks, over the limit before any parsing.
    QTest::newRow("worker, over the limit")
        << ping << QByteArray(4 * kMaxBody, ' ') << 413 << u"too_large"_s;
}

void TestStandin::badBodies()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);

    const qint64 before = sessions();
    const qint64 users = scalar(dbPath, "SELECT COUNT(*) FROM users");
    // Every body is sent with a Worker token, login ones too; that token's sign-in opens one
    // session.
    const Answer a = send("POST", path, body, workerTokenFor(u"owner@example.com"_s, 1));
    QCOMPARE(a.status, status);
    QVERIFY(a.isObject);
    QCOMPARE(a.error(), error);
    QCOMPARE(sessions(), before + 1);  // only workerTokenFor's own sign-in
    // No refused body added a user.
    QCOMPARE(scalar(dbPath, "SELECT COUNT(*) FROM users"), users);
}

void TestStandin::controlCharacters_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("field");  // empty: accepted

    const QString login = u"/api.php?r=login"_s;
    // The owner's login body with one field replaced.
    const auto signIn = [this](const char *key, const QString &value) {
        QJsonObject body = loginBody(u"owner@example.com"_s);
        body.insert(QLatin1StringView(key), value);
        return body;
    };
    const QString nul(QChar(0));
    QTest::newRow("NUL in the device name") << "POST"_ba << login << signIn("device_name", u"TEST"_s + nul + u"x"_s)
                                           << u"device_name"_s;
    // ESC, as in a terminal sequence.
    QTest::newRow("escape in the platform") << "POST"_ba << login << signIn("platform", u"win\x1b[2Jdows"_s)
                                            << u"platform"_s;
    // U+0085, a C1 control character.
    QTest::newRow("C1 control in the version") << "POST"_ba << login
                                               << signIn("app_version", u"2.20.0"_s + QChar(0x85)) << u"app_version"_s;
    QTest::newRow("NUL in the password") << "POST"_ba << login << signIn("password", password + nul) << u"password"_s;
    // %00 decodes to NUL inside the address.
    QTest::newRow("NUL in a query") << "GET"_ba << u"/mailbox.php?format=json&email=owner%40example.com%00"_s
                                    << QJsonObject() << u"email"_s;
    // Bytes that are not valid UTF-8 once decoded.
    QTest::newRow("broken UTF-8 in a query") << "GET"_ba << u"/mailbox.php?format=json&email=%FF%FE"_s
                                             << QJsonObject() << u"email"_s;
    // Tabs and line breaks are text, not controls to refuse.
    QTest::newRow("tab in the device name") << "POST"_ba << login << signIn("device_name", u"TEST\tPC"_s) << QString();
}

// Control characters never reach the database; the refusal names the field.
void TestStandin::controlCharacters()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QString, field);

    const qint64 before = sessions();
    // GET rows send no body; POST rows send the JSON body.
    const Answer a = send(verb, path, verb == "GET" ? QByteArray() : QJsonDocument(body).toJson());
    if (field.isEmpty()) {
        QCOMPARE(a.status, 200);
        // An accepted login opens one session; refused ones open none.
        QCOMPARE(sessions(), before + 1);
        return;
    }
    QCOMPARE(a.status, 400);
    QVERIFY(a.isObject);
    QCOMPARE(a.error(), u"bad_request"_s);
    // The refusal names the exact field with the control character.
    QCOMPARE(a.json.value(u"field"_s).toString(), field);
    QVERIFY(!a.json.value(u"message"_s).toString().isEmpty());
    QCOMPARE(sessions(), before);
}

void TestStandin::hostHeader_data()
{
    QTest::addColumn<QByteArray>("headers");  // PORT stands for the stand-in's port
    QTest::addColumn<bool>("served");

    QTest::newRow("127.0.0.1") << "Host: 127.0.0.1:PORT\r\n"_ba << true;
    QTest::newRow("localhost") << "Host: localhost:PORT\r\n"_ba << true;
    QTest::newRow("LocalHost") << "Host: LocalHost:PORT\r\n"_ba << true;
    QTest::newRow("[::1]") << "Host: [::1]:PORT\r\n"_ba << true;
    QTest::newRow("a rebound name") << "Host: rebind.example:PORT\r\n"_ba << false;
    // Starts with the loopback address but is a longer name.
    QTest::newRow("a name ending like loopback") << "Host: 127.0.0.1.nip.io:PORT\r\n"_ba << false;
    QTest::newRow("another port") << "Host: 127.0.0.1:1\r\n"_ba << false;
    // Without a port the name does not match the server's address.
    QTest::newRow("no port") << "Host: localhost\r\n"_ba << false;
    // No Host header at all in an HTTP/1.1 request.
    QTest::newRow("no Host") << QByteArray() << false;
    // A good Host followed by a second one is still refused.
    QTest::newRow("two Hosts") << "Host: 127.0.0.1:PORT\r\nHost: rebind.example:PORT\r\n"_ba << false;
}

// A page of another site that has rebound its name to 127.0.0.1 sends its own
// name: every path refuses it, the mailbox's sign-in codes first of all.
void TestStandin::hostHeader()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, served);

    // The placeholder becomes the shared server's port.
    headers.replace("PORT", QByteArray::number(server.port()));
    // The status each path gives when the host is accepted; me and ping have no token, so they
    // answer 401.
    const QList<std::pair<QByteArray, int>> targets{{"GET /mailbox.php?format=json", 200},
                                                   {"GET /register.php", 200},
                                                   {"GET /api.php?r=me", 401},
                                                   {"GET /w/1/v1/ping", 401},
                                                   {"GET /nowhere", 404}};
    for (const auto &[target, status] : targets) {
        // A new raw connection per path; "Connection: close" lets the server end it after one
        // answer.
        RawConnection c(server.port());
        c.write(target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n");
        // qWaitFor runs the event loop, so the socket reads while finished() is polled, for up to
        // 20 s.
        QVERIFY2(QTest::qWaitFor([&] { return c.finished(); }, 20000), target.constData());
        if (served) {
            QCOMPARE(c.status(), status);
            continue;
        }
        // 421 with "wrong_host" for every path.
        QCOMPARE(c.status(), 421);
        QCOMPARE(c.json().value(u"error"_s).toString(), u"wrong_host"_s);
        // No mailbox content reaches a refused host.
        QVERIFY(!c.received.contains("messages"));
    }
}

// ---- process

void TestStandin::restartKeepsData()
{
    // A file of its own, so changing its shape cannot touch the shared database.
    QTemporaryDir own;
    QVERIFY(own.isValid());
    const QString path = own.filePath(u"restart.db"_s);
    QByteArray token;
    QString seededAt;
    {
        Standin first;
        const QString error = first.start(path, environment(true, true));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Only the address and the password: the other fields are not needed to sign in.
        const Answer a = send("POST", u"/api.php?r=login"_s,
                              QJsonDocument(QJsonObject{{u"email"_s, u"owner@example.com"_s},
                                                        {u"password"_s, password}})
                                  .toJson(),
                              {}, first.base);
        token = a.json.value(u"token"_s).toString().toLatin1();
        QVERIFY(!token.isEmpty());
        // Kept to prove later that the second start did not seed the file again.
        seededAt = QString::number(scalar(path, "SELECT value FROM meta WHERE name = 'seeded_at'"));
        // The destructor would stop it too; this checks the exit code.
        QCOMPARE(first.stop(), 0);  // SIGTERM ends it cleanly
    }
    // Make it a file of the first stand-in: no e-mail-code tables, no account
    // columns, only the first three demo users, workspaces only draft or deployed.
    QVERIFY(execute(path, R"(
        DROP TABLE login_challenges; DROP TABLE outbox;
        CREATE TEMP TABLE gone AS SELECT id FROM users WHERE email IN
            ('secure@example.com', 'unverified@example.com', 'disabled@example.com',
             'chain@example.com', 'partner@example.com', 'spare@example.com');
        DELETE FROM members WHERE workspace_id IN
            (SELECT id FROM workspaces WHERE owner_id IN (SELECT id FROM gone));
        DELETE FROM members WHERE user_id IN (SELECT id FROM gone);
        DELETE FROM kv WHERE workspace_id IN
            (SELECT id FROM workspaces WHERE owner_id IN (SELECT id FROM gone));
        DELETE FROM workspaces WHERE owner_id IN (SELECT id FROM gone);
        DELETE FROM users WHERE id IN (SELECT id FROM gone);
        ALTER TABLE users DROP COLUMN email_code;
        ALTER TABLE users DROP COLUMN state;
        ALTER TABLE users DROP COLUMN max_line_accounts;
        PRAGMA foreign_keys = OFF;
        CREATE TABLE narrow(
            id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL REFERENCES users(id),
            shop_name TEXT NOT NULL, timezone TEXT NOT NULL DEFAULT 'Asia/Taipei',
            status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'deployed')),
            slot INTEGER, cf_account_id TEXT, cf_account_name TEXT, worker_version TEXT,
            deployed_at INTEGER, retired_json TEXT, created_at INTEGER NOT NULL);
        INSERT INTO narrow SELECT id, owner_id, shop_name, timezone, status, slot, cf_account_id,
            cf_account_name, worker_version, deployed_at, retired_json, created_at FROM workspaces;
        DROP TABLE workspaces;
        ALTER TABLE narrow RENAME TO workspaces;)"));
    // Only owner, manager and front desk remain.
    QCOMPARE(scalar(path, "SELECT COUNT(*) FROM users"), 3);

    // No demo password now: an existing database is not seeded again. The
    // secret comes as an option this time.
    Standin second;
    // Neither variable; the secret arrives as an option, and without a password no template is
    // passed.
    const QString error =
        second.start(path, environment(false, false), {u"--secret"_s, QString::fromLatin1(secret)});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The token from the first process still works: the sessions survived the restart and the
    // upgrade.
    const Answer me = send("GET", u"/api.php?r=me&app_version=2.20.0"_s, {}, token, second.base);
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json[u"workspaces"_s].toArray().size(), 3);
    QCOMPARE(QString::number(scalar(path, "SELECT value FROM meta WHERE name = 'seeded_at'")),
             seededAt);
    // The missing demo users are back, with the password of the others; the
    // workspace table takes the newer statuses and kept its rows and members.
    QCOMPARE(scalar(path, "SELECT COUNT(*) FROM users"), 9);
    // The rebuilt table allowed only draft and deployed; the upgraded one now holds a deploying
    // shop.
    QCOMPARE(scalar(path, "SELECT COUNT(*) FROM workspaces WHERE status = 'deploying'"), 1);
    // Shop 1 kept its three members through the table swap.
    QCOMPARE(scalar(path, "SELECT COUNT(*) FROM members WHERE workspace_id = 1"), 3);
    const Answer chain = send("POST", u"/api.php?r=login"_s,
                              QJsonDocument(loginBody(u"chain@example.com"_s)).toJson(), {}, second.base);
    QStringList statuses;
    for (const QJsonValue &w : chain.json.value(u"workspaces"_s).toArray())
        statuses << w[u"role"_s].toString() + u":"_s + w[u"status"_s].toString();
    // The chain user's shops in the listed order, own shops first, then those where the user has
    // another role.
    QCOMPARE(statuses, (QStringList{u"owner:deployed"_s, u"owner:deployed"_s, u"owner:deploying"_s,
                                    u"owner:readonly"_s, u"owner:failed"_s, u"owner:draft"_s,
                                    u"manager:deployed"_s, u"frontdesk:deployed"_s, u"staff:draft"_s}));
    const Answer secure = send("POST", u"/api.php?r=login"_s,
                               QJsonDocument(loginBody(kSecure)).toJson(), {}, second.base);
    // The restored secure user again asks for an e-mail code.
    QCOMPARE(secure.json.value(u"two_factor"_s), QJsonValue(true));
    const Answer disabled =
        send("POST", u"/api.php?r=login"_s,
             QJsonDocument(loginBody(u"disabled@example.com"_s)).toJson(), {}, second.base);
    // The restored disabled owner is disabled again and has one shop.
    QCOMPARE(disabled.json.value(u"state"_s).toString(), u"owner_disabled"_s);
    QCOMPARE(disabled.json.value(u"workspaces"_s).toArray().size(), 1);
    QCOMPARE(second.stop(), 0);

    // Once complete, a start adds nothing.
    Standin third;
    // The secret from the environment this time; the user count stays at 9.
    QVERIFY(third.start(path, environment(true, false)).isEmpty());
    QCOMPARE(scalar(path, "SELECT COUNT(*) FROM users"), 9);
    QCOMPARE(third.stop(), 0);
}

// A template serves the stand-in that seeded it: a copy's demo times are
// moved on to its start (the booking book keeps its day), and a template
// another stand-in made is seeded and written again.
void TestStandin::templateCopies()
{
    QTemporaryDir own;
    QVERIFY(own.isValid());
    // The tests' template (made by this start when there is none yet), as a
    // file of this test's own.
    {
        Standin first;
        const QString error = first.start(own.filePath(u"a.db"_s), environment(true, true));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const QString templ = own.filePath(u"template.db"_s);
    QVERIFY(QFile::copy(Standin::templatePath(), templ));
    // A copied file may keep a read-only mode; the owner must be able to write it, since a later
    // start rewrites it.
    QVERIFY(QFile::setPermissions(templ, QFile::ReadOwner | QFile::WriteOwner));
    const QStringList withTemplate{u"--template"_s, templ};
    // Reads meta's template_key as text; an empty string means it could not be read.
    const auto key = [&](const QString &path) {
        sqlite3 *db = nullptr;
        QString out;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE name = 'template_key'", -1, &stmt, nullptr) ==
                    SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return out;
    };
    const QString ownKey = key(templ);
    QVERIFY(!ownKey.isEmpty());

    // Seeded two minutes earlier (the same day but close after midnight).
    const char *back = "UPDATE meta SET value = value - 120 WHERE name = 'seeded_at';"
                       "UPDATE messages SET created_at = created_at - 120;"
                       "UPDATE kv SET json = json_set(json, '$.since', json_extract(json, '$.since') - 120) "
                       "WHERE name = 'demo_activity';";
    QVERIFY(execute(templ, back));
    // Ages relative to seeded_at; a copy moved on in time must keep them.
    const char *messageAge = "SELECT MAX(created_at) - (SELECT value FROM meta WHERE name = 'seeded_at') FROM messages";
    const char *activityAge = "SELECT MIN(json_extract(json, '$.since')) - (SELECT value FROM meta WHERE name = 'seeded_at') "
                              "FROM kv WHERE name = 'demo_activity'";
    const char *lastBooking = "SELECT MAX(start_at) FROM bookings";
    // Anything seeded from now on has a seeded_at at or after this.
    const qint64 startedAt = QDateTime::currentSecsSinceEpoch();
    {
        Standin copy;
        const QString error = copy.start(own.filePath(u"b.db"_s), environment(true, true), withTemplate);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Answer a = send("POST", u"/api.php?r=login"_s, QJsonDocument(loginBody(u"owner@example.com"_s)).toJson(),
                              {}, copy.base);
        QCOMPARE(a.status, 200);
    }
    const QString copied = own.filePath(u"b.db"_s);
    // The copy's seed time moved on to its start, while message ages, activity ages and the latest
    // booking stay as in the template.
    QVERIFY(scalar(copied, "SELECT value FROM meta WHERE name = 'seeded_at'") >= startedAt);
    QCOMPARE(scalar(copied, messageAge), scalar(templ, messageAge));
    QCOMPARE(scalar(copied, activityAge), scalar(templ, activityAge));
    QCOMPARE(scalar(copied, lastBooking), scalar(templ, lastBooking));
    // The template itself kept its old time.
    QVERIFY(scalar(templ, "SELECT value FROM meta WHERE name = 'seeded_at'") < startedAt);

    // Made by another stand-in: seeded again, and this one's from then on.
    QVERIFY(execute(templ, "UPDATE meta SET value = 'another stand-in' WHERE name = 'template_key'"));
    {
        Standin again;
        const QString error = again.start(own.filePath(u"c.db"_s), environment(true, true), withTemplate);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // The rewritten template carries this binary's key again, with a new seed time.
    QCOMPARE(key(templ), ownKey);
    QVERIFY(scalar(templ, "SELECT value FROM meta WHERE name = 'seeded_at'") >= startedAt);
}

void TestStandin::startupErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("secretInEnv");
    QTest::addColumn<bool>("newDb");
    QTest::addColumn<int>("code");

    // Usage errors end with code 2; only the busy port ends with 1.
    QTest::newRow("no secret") << QStringList() << false << false << 2;
    QTest::newRow("short secret") << QStringList{u"--secret"_s, u"short"_s} << false << false << 2;
    // A new file and no demo password: nothing to seed from, so the start is refused.
    QTest::newRow("new database without demo password") << QStringList() << true << true << 2;
    QTest::newRow("bad port") << QStringList{u"--port"_s, u"http"_s} << true << false << 2;
    QTest::newRow("unknown option") << QStringList{u"--sekret"_s, u"x"_s} << true << false << 2;
    QTest::newRow("bad minimum version")
        << QStringList{u"--min-version"_s, u"2.x"_s} << true << false << 2;
    QTest::newRow("bad reported Worker version")
        << QStringList{u"--worker-reports"_s, u"0.8.x"_s} << true << false << 2;
    // The shared server's port, taken from its address, is already in use.
    QTest::newRow("port in use") << QStringList{u"--port"_s, server.base.section(u':', -1)} << true
                                 << true << 1;
}

void TestStandin::startupErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, secretInEnv);
    QFETCH(bool, newDb);
    QFETCH(int, code);

    QTemporaryDir own;
    // Only the rows that need a new file get one; the rest reuse the shared database.
    const QString path = newDb ? own.filePath(u"new.db"_s) : dbPath;
    QProcess process;
    process.setProgram(QString::fromUtf8(RAVOSK_STANDIN_BIN));
    // The busy port is found after the new database is made: from the template.
    process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--db"_s, path, u"--template"_s, Standin::templatePath()}
                         + args);
    QProcessEnvironment env = environment(secretInEnv, false);
    // Only the busy-port row gets the password, so its new file is made before the port fails.
    if (code != 2)
        env.insert(u"RAVOSK_DEMO_PASSWORD"_s, password);
    process.setProcessEnvironment(env);
    process.start();
    // Every row must end by itself within 30 s.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    // Each failure explains itself on stderr.
    QVERIFY(!process.readAllStandardError().isEmpty());
    // No row may get as far as listening.
    QVERIFY(!process.readAllStandardOutput().contains("listening on"));
}

// Runs the tests under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
