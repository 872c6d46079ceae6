#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <QTemporaryDir>

#include <optional>

namespace testsupport {

// The real ravosk_standin as a child process on a free loopback port, with a
// fresh database (a copy of the seeded template), a random signing secret and
// a random demo password.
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

    // A shop's stored value (table "kv": settings, status, switches, faults…)
    // set to a JSON text, or removed; false on failure.
    bool setKv(const QString &name, const QByteArray &json, int workspace = 1) const;
    bool setKv(const QString &name, const QString &json, int workspace = 1) const { return setKv(name, json.toUtf8(), workspace); }
    template <qsizetype N>
    bool setKv(const QString &name, const char (&json)[N], int workspace = 1) const { return setKv(name, QByteArray(json), workspace); }
    bool removeKv(const QString &name, int workspace = 1) const;
    std::optional<QString> kv(const QString &name, int workspace = 1) const;
    // The switches that make a shop's routes fail or wait (kv "switches");
    // "{}" turns them all off.
    bool setSwitches(const QByteArray &json, int workspace = 1) const { return setKv(QStringLiteral("switches"), json, workspace); }
    bool setSwitches(const QString &json, int workspace = 1) const { return setKv(QStringLiteral("switches"), json, workspace); }
    template <qsizetype N>
    bool setSwitches(const char (&json)[N], int workspace = 1) const { return setKv(QStringLiteral("switches"), QByteArray(json), workspace); }

    // Race tests (the stand-in started with --test-routes): the next answer
    // of `route` ("/v1/bookings", "GET /v1/bookings", or an account route's
    // name such as "members") is made, then waits until release(). Answers
    // of the route are counted from the first hold on.
    bool holdNext(const QString &route) const;
    // Whether an answer of the route is being held now.
    bool holding(const QString &route) const;
    bool release(const QString &route) const;
    // How many answers of the route have been written out.
    int answersSent(const QString &route) const;

    // What the stand-in wrote to its error output since the last call
    // (started with --verbose: one line per answer, "GET /w/1/v1/… 403").
    QByteArray takeLog();

private:
    QString templatePath() const;
    // One statement with "?" parameters bound to texts.
    bool exec(const QString &statement, const QStringList &args) const;

    QString m_binary;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_password;
    QString m_baseUrl;
    QProcess m_process;
};

} // namespace testsupport
