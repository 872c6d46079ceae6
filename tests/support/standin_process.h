#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// The real ravosk_standin as a child process on a free loopback port, with a
// fresh database, a random signing secret and a random demo password.
class StandinProcess
{
public:
    explicit StandinProcess(QString binary);
    ~StandinProcess();

    // Empty on success, otherwise what went wrong.
    QString start(const QStringList &extraArgs = {});
    void stop();

    QString baseUrl() const { return m_baseUrl; }         // "http://127.0.0.1:PORT"
    QString demoPassword() const { return m_password; }
    QString dbPath() const { return m_dbPath; }

    // Runs SQL on the stand-in's database (e.g. to end all sessions); false on failure.
    bool sql(const QString &statement) const;
    // The first column of the first row of a query with "?" parameters bound
    // to texts; none when there is no row.
    std::optional<QString> sqlText(const QString &query, const QStringList &args = {}) const;
    // The newest sign-in code the stand-in "mailed" to an address.
    std::optional<QString> lastMailedCode(const QString &email) const;

private:
    QString m_binary;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_password;
    QString m_baseUrl;
    QProcess m_process;
};

} // namespace testsupport
