#include "standin_process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

QString randomText(int length)
{
    static const QString alphabet = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return out;
}

// The whole start, seeding included: the sanitizers' stand-in seeds in about
// ten seconds of processor time, once per build and day (others starting
// meanwhile wait for it); a copy of the template takes a second or two.
constexpr qint64 kStartDeadlineMs = 60000;

} // namespace

// The demo database every test's stand-in starts from: seeded by the first
// start of this build of the stand-in (its size and time name the file; the
// stand-in itself checks that the file is its own and of today), copied by
// the others.
QString StandinProcess::templatePath() const
{
    // Rebuilding the binary changes its size or time, and with them the file name, so an old
    // template is never picked up. A binary of size 5000 and time 42 gives
    // "<name>-seed-5000-42.sqlite" in the binary's folder.
    const QFileInfo binary(m_binary);
    const QString key = QString::number(binary.size()) + u'-'
        + QString::number(binary.lastModified().toMSecsSinceEpoch());
    return binary.dir().filePath(binary.fileName() + u"-seed-"_s + key + u".sqlite"_s);
}

// A bare name is the stand-in beside the test program, so that no build
// folder is compiled into the tests (their objects stay the same in any
// checkout).
StandinProcess::StandinProcess(QString binary)
    : m_binary(QDir(QCoreApplication::applicationDirPath()).filePath(binary)), m_dbPath(m_dir.filePath(u"db.sqlite"_s)), m_password(randomText(12))
{
}

// The child never outlives this object, even in a test that returns early.
StandinProcess::~StandinProcess()
{
    stop();
}

// The secret is drawn anew on every start and never kept. The address comes from the child's first
// line of output, not from the arguments.
QString StandinProcess::start(const QStringList &extraArgs)
{
    if (!m_dir.isValid())
        return u"no temporary folder"_s;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, randomText(32));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, m_password);
    m_process.setProgram(m_binary);
    m_process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--db"_s, m_dbPath, u"--template"_s, templatePath()}
                           + extraArgs);
    m_process.setProcessEnvironment(env);
    // A test that aborts (a fatal check, a crash, CTest's time-out) never
    // stops its stand-in: it goes with the test instead of idling on with
    // its threads and slowing every test after it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QElapsedTimer clock;
    clock.start();
    m_process.start();
    if (!m_process.waitForStarted())
        return u"did not start: "_s + m_process.errorString();
    // Each wait gets only what is left of the deadline: after 45 s have passed, waitForReadyRead
    // gets 15000 ms, so the whole start stays within 60 s.
    while (!m_process.canReadLine()) {
        const qint64 left = kStartDeadlineMs - clock.elapsed();
        if (left <= 0 || !m_process.waitForReadyRead(int(left))) {
            // Tells a child that exited apart from one that is still running but silent.
            const QString why = m_process.state() == QProcess::NotRunning
                ? u"it ended (exit code %1)"_s.arg(m_process.exitCode())
                : u"it did not say it was listening within %1 s (seeding, waiting for the template or "
                   "starting on a machine too busy for it: its messages follow)"_s.arg(kStartDeadlineMs / 1000);
            return u"the stand-in did not start: "_s + why + u"; stderr: "_s
                + QString::fromUtf8(m_process.readAllStandardError());
        }
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QString prefix = u"listening on "_s;
    if (!line.startsWith(prefix))
        return u"unexpected first line: "_s + line;
    m_baseUrl = line.mid(prefix.size());
    return {};
}

QByteArray StandinProcess::takeLog()
{
    // A zero wait polls once, so output the child has already sent is included without blocking.
    m_process.waitForReadyRead(0);
    return m_process.readAllStandardError();
}

void StandinProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with 30 s to finish, and only then a kill.
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool StandinProcess::sql(const QString &statement) const
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE the open fails while the database file does not exist yet.
    bool ok = sqlite3_open_v2(m_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Also called when the open failed, since the open can still hand back a connection to close.
    sqlite3_close(db);
    return ok;
}

std::optional<QString> StandinProcess::sqlText(const QString &query, const QStringList &args) const
{
    sqlite3 *db = nullptr;
    std::optional<QString> out;
    if (sqlite3_open_v2(m_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = query.toUtf8();
        bool ready = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK;
        for (int i = 0; ready && i < args.size(); ++i) {
            const QByteArray value = args.at(i).toUtf8();
            // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the text, since
            // value is gone at the end of the iteration.
            ready = sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        }
        if (ready && sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            // A NULL column gives an empty string. No value is returned only when there is no row
            // or a step failed.
            out = QString::fromUtf8(text ? text : "");
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

bool StandinProcess::exec(const QString &statement, const QStringList &args) const
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(m_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt *prepared = nullptr;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        const QByteArray sql = statement.toUtf8();
        ok = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr) == SQLITE_OK;
    }
    for (int i = 0; ok && i < args.size(); ++i) {
        const QByteArray value = args.at(i).toUtf8();
        ok = sqlite3_bind_text(prepared, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    if (ok)
        ok = sqlite3_step(prepared) == SQLITE_DONE;
    sqlite3_finalize(prepared);
    sqlite3_close(db);
    return ok;
}

bool StandinProcess::setKv(const QString &name, const QByteArray &json, int workspace) const
{
    // Every argument is bound as text, so the CAST turns the workspace back into an integer.
    return exec(u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(CAST(? AS INTEGER), ?, ?, 0)"_s,
                {QString::number(workspace), name, QString::fromUtf8(json)});
}

bool StandinProcess::removeKv(const QString &name, int workspace) const
{
    return exec(u"DELETE FROM kv WHERE workspace_id = CAST(? AS INTEGER) AND name = ?"_s,
                {QString::number(workspace), name});
}

std::optional<QString> StandinProcess::kv(const QString &name, int workspace) const
{
    return sqlText(u"SELECT json FROM kv WHERE workspace_id = CAST(? AS INTEGER) AND name = ?"_s,
                   {QString::number(workspace), name});
}

bool StandinProcess::holdNext(const QString &route) const
{
    return exec(u"INSERT INTO test_holds(route, state) VALUES(?, 'armed') "
                "ON CONFLICT(route) DO UPDATE SET state = 'armed'"_s,
                {route});
}

bool StandinProcess::holding(const QString &route) const
{
    // A missing row gives no value, which never equals "holding", so the answer is false.
    return sqlText(u"SELECT state FROM test_holds WHERE route = ?"_s, {route}) == u"holding"_s;
}

bool StandinProcess::release(const QString &route) const
{
    // Only a held answer becomes 'released'. Any other state, 'armed' included, is cleared to an
    // empty text.
    return exec(u"UPDATE test_holds SET state = CASE state WHEN 'holding' THEN 'released' ELSE '' END "
                "WHERE route = ?"_s,
                {route});
}

int StandinProcess::answersSent(const QString &route) const
{
    // A route that was never held has no row and counts as 0.
    return sqlText(u"SELECT answered FROM test_holds WHERE route = ?"_s, {route}).value_or(u"0"_s).toInt();
}

std::optional<QString> StandinProcess::lastMailedCode(const QString &email) const
{
    // Taking the highest id returns the most recently stored code.
    return sqlText(u"SELECT code FROM outbox WHERE email = ? AND code IS NOT NULL ORDER BY id DESC LIMIT 1"_s,
                   {email});
}

} // namespace testsupport
