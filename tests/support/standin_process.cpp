#include "standin_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>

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

} // namespace

// A bare name is the stand-in beside the test program, so that no build
// folder is compiled into the tests (their objects stay the same in any
// checkout).
StandinProcess::StandinProcess(QString binary)
    : m_binary(QDir(QCoreApplication::applicationDirPath()).filePath(binary)), m_dbPath(m_dir.filePath(u"db.sqlite"_s)), m_password(randomText(12))
{
}

StandinProcess::~StandinProcess()
{
    stop();
}

QString StandinProcess::start(const QStringList &extraArgs)
{
    if (!m_dir.isValid())
        return u"no temporary folder"_s;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"RAVOSK_STANDIN_SECRET"_s, randomText(32));
    env.insert(u"RAVOSK_DEMO_PASSWORD"_s, m_password);
    m_process.setProgram(m_binary);
    m_process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--db"_s, m_dbPath} + extraArgs);
    m_process.setProcessEnvironment(env);
    m_process.start();
    if (!m_process.waitForStarted())
        return u"did not start: "_s + m_process.errorString();
    // Seeding a new database under the sanitizers takes a minute and more
    // when the machine is busy with other work.
    QDeadlineTimer deadline(120000);
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return u"no listening line; stderr: "_s + QString::fromUtf8(m_process.readAllStandardError());
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QString prefix = u"listening on "_s;
    if (!line.startsWith(prefix))
        return u"unexpected first line: "_s + line;
    m_baseUrl = line.mid(prefix.size());
    return {};
}

void StandinProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool StandinProcess::sql(const QString &statement) const
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(m_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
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
            ready = sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        }
        if (ready && sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            out = QString::fromUtf8(text ? text : "");
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

std::optional<QString> StandinProcess::lastMailedCode(const QString &email) const
{
    return sqlText(u"SELECT code FROM outbox WHERE email = ? AND code IS NOT NULL ORDER BY id DESC LIMIT 1"_s,
                   {email});
}

} // namespace testsupport
