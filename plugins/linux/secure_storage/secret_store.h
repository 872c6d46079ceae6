// Where the secure-storage plug-in keeps its values. Two backends behind one
// interface: the freedesktop Secret Service when the session bus offers it,
// and otherwise a file readable only by the user.
#ifndef RAVOSK_LINUX_SECRET_STORE_H
#define RAVOSK_LINUX_SECRET_STORE_H

#include "ravosk/plugins.h"

#include <QFile>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>

namespace ravosk::plugins {

struct StoreResult {
    bool ok = true;
    QString error;     // why it failed; never holds a value
    QJsonValue value;  // read: string or null; readAll: object; otherwise null

    static StoreResult success(const QJsonValue &value = QJsonValue()) { return {true, {}, value}; }
    static StoreResult failure(const QString &error) { return {false, error, {}}; }
};

// Every operation finishes once through done, now or later, on the UI thread.
class RAVOSK_PLUGIN_EXPORT SecretStore
{
public:
    using Done = std::function<void(const StoreResult &)>;
    virtual ~SecretStore();
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &value, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
    virtual void readAll(Done done) = 0;
};

// One JSON object of strings in "secure_storage.json", mode 0600, in a 0700
// folder, replaced atomically. An existing folder or file that others may
// access is tightened on read; when that fails it is not used (with one
// warning). A file that does not parse is an error on read and is moved aside
// (never overwritten, mode 0600) before the next write.
class RAVOSK_PLUGIN_EXPORT FileSecretStore : public SecretStore
{
public:
    static constexpr QLatin1StringView FileName{"secure_storage.json"};
    static constexpr const char *FolderVariable = "RAVOSK_SECURE_STORAGE_DIR";

    explicit FileSecretStore(const QString &folder);
    // RAVOSK_SECURE_STORAGE_DIR when set, else a folder under AppDataLocation.
    static QString defaultFolder();

    QString filePath() const;

    StoreResult readNow(const QString &key) const;
    StoreResult readAllNow() const;
    StoreResult writeNow(const QString &key, const QString &value);
    StoreResult removeNow(const QString &key);

    void read(const QString &key, Done done) override { done(readNow(key)); }
    void write(const QString &key, const QString &value, Done done) override
    {
        done(writeNow(key, value));
    }
    void remove(const QString &key, Done done) override { done(removeNow(key)); }
    void readAll(Done done) override { done(readAllNow()); }

private:
    enum class LoadState { Ok, Corrupt, Failed };
    LoadState load(QMap<QString, QString> *values, QString *error) const;
    // Loads for a change: a corrupt file is moved aside and counts as empty.
    bool loadForChange(QMap<QString, QString> *values, QString *error);
    bool save(const QMap<QString, QString> &values, QString *error);
    bool ensureFolder(QString *error);
    bool folderOwnerOnly(QString *error) const;
    bool fileOwnerOnly(QFile &file, QString *error) const;
    bool refuseLoose(const QString &path, QString *error) const;

    QString m_folder;
    mutable bool m_warnedLoose = false;
};

} // namespace ravosk::plugins

#endif
