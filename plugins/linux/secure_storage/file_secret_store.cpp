/*
 * Keeps the plug-in's secrets as one JSON object of strings in a file, read and rewritten whole on
 * every call. `readNow` and `readAllNow` go through `load`. `writeNow` and `removeNow` first
 * create the folder, then call `loadForChange`, which moves a corrupt file aside. They then change
 * the map and hand it to `save`, which writes a temporary file and commits it over the old one.
 * Before any read, `load` narrows the folder and file to owner-only access, and it refuses both
 * when they cannot be narrowed.
 */
#include "secret_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {

namespace {
// Owner read and write only, the 0600 that `fchmod` uses below; it is also given to the temporary
// file in save and to a set-aside corrupt copy.
constexpr QFileDevice::Permissions FileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions FolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Far beyond a handful of tokens; a bigger file is not ours.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
} // namespace

SecretStore::~SecretStore() = default;

FileSecretStore::FileSecretStore(const QString &folder) : m_folder(folder) {}

// An environment override wins, so a test or a user can point the store elsewhere; an empty value
// counts as unset.
QString FileSecretStore::defaultFolder()
{
    const QString override = qEnvironmentVariable(FolderVariable);
    if (!override.isEmpty())
        return override;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + u"/secure_storage"_s;
}

QString FileSecretStore::filePath() const
{
    return QDir(m_folder).filePath(FileName);
}

// Always returns false so callers can write `return refuseLoose(...)`; the error is set on every
// call, but the warning is logged once per store object through the mutable flag.
bool FileSecretStore::refuseLoose(const QString &path, QString *error) const
{
    *error = u"安全儲存的權限讓其他使用者也能存取，且無法限制："_s + path;
    if (!m_warnedLoose) {
        m_warnedLoose = true;
        qWarning("安全儲存：%s 可被其他使用者存取，且無法改為只限本人；不使用其中的資料",
                 qUtf8Printable(path));
    }
    return false;
}

bool FileSecretStore::folderOwnerOnly(QString *error) const
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(m_folder);
    // A missing folder, a non-folder, or a mode with no group or other bits needs nothing; e.g.
    // 0755 & 077 = 055 is nonzero, so it is chmodded to 0700, while 0700 & 077 = 0 passes
    // untouched.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0)
        return true;
    if (::chmod(path.constData(), 0700) != 0)
        return refuseLoose(m_folder, error);
    return true;
}

bool FileSecretStore::fileOwnerOnly(QFile &file, QString *error) const
{
    // On the open file, so what is read is what was tightened.
    struct stat st {};
    // An fstat failure counts as fine; a mode like 0644 gives 0644 & 077 = 044 and is narrowed to
    // 0600.
    if (::fstat(file.handle(), &st) != 0 || (st.st_mode & 077) == 0)
        return true;
    if (::fchmod(file.handle(), 0600) != 0)
        return refuseLoose(file.fileName(), error);
    return true;
}

FileSecretStore::LoadState FileSecretStore::load(QMap<QString, QString> *values,
                                                 QString *error) const
{
    // Cleared first, so every failure path hands back an empty map.
    values->clear();
    // A folder or file that others may read is made owner-only before use.
    if (!folderOwnerOnly(error))
        return LoadState::Failed;
    QFile file(filePath());
    // No file yet is an empty store, not an error.
    if (!file.exists())
        return LoadState::Ok;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"無法讀取安全儲存檔 "_s + file.fileName() + u"："_s + file.errorString();
        return LoadState::Failed;
    }
    if (!fileOwnerOnly(file, error))
        return LoadState::Failed;
    // A file over 4 MiB, e.g. 5 MiB, is Corrupt rather than Failed, so a write moves it aside
    // instead of stopping.
    if (file.size() > MaxFileSize) {
        *error = u"安全儲存檔過大，無法使用："_s + file.fileName();
        return LoadState::Corrupt;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    bool good = parseError.error == QJsonParseError::NoError && doc.isObject();
    if (good) {
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // One non-string value makes the whole file corrupt; the partly filled map is cleared
            // below rather than returned.
            if (!it.value().isString()) {
                good = false;
                break;
            }
            values->insert(it.key(), it.value().toString());
        }
    }
    if (!good) {
        values->clear();
        *error = u"安全儲存檔已損壞："_s + file.fileName();
        return LoadState::Corrupt;
    }
    return LoadState::Ok;
}

bool FileSecretStore::loadForChange(QMap<QString, QString> *values, QString *error)
{
    const LoadState state = load(values, error);
    // Failed, meaning unreadable or impossible to narrow, stops the change; only Corrupt falls
    // through to be moved aside.
    if (state == LoadState::Ok)
        return true;
    if (state == LoadState::Failed)
        return false;

    // Keep the damaged file for whoever wants to recover it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString aside = filePath() + u".corrupt-"_s + stamp;
    // If a name with the same second-resolution stamp exists, "-1", "-2" and so on are appended
    // until one is free, so an earlier damaged copy is never overwritten.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = filePath() + u".corrupt-"_s + stamp + u'-' + QString::number(n);
    if (!QFile::rename(filePath(), aside)) {
        *error = u"安全儲存檔已損壞，且無法移到一旁："_s + filePath();
        return false;
    }
    // The damaged copy may still hold secrets.
    if (!QFile::setPermissions(aside, FileMode))
        qWarning("安全儲存：無法把 %s 改為只限本人讀取", qUtf8Printable(aside));
    qWarning("安全儲存：檔案已損壞，已移到 %s，從空白重新開始", qUtf8Printable(aside));
    values->clear();
    // The caller then saves into a fresh file built from an empty map.
    return true;
}

bool FileSecretStore::ensureFolder(QString *error)
{
    // mkpath succeeds when the folder already exists, and the mode is reset to 0700 every time.
    if (!QDir().mkpath(m_folder)) {
        *error = u"無法建立安全儲存資料夾："_s + m_folder;
        return false;
    }
    if (!QFile::setPermissions(m_folder, FolderMode)) {
        *error = u"無法限制安全儲存資料夾的權限："_s + m_folder;
        return false;
    }
    return true;
}

bool FileSecretStore::save(const QMap<QString, QString> &values, QString *error)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());

    QSaveFile file(filePath());
    // The temporary file gets the final mode before anything is written to it.
    const bool ok = file.open(QIODevice::WriteOnly) && file.setPermissions(FileMode)
                    && file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0
                    && file.commit();
    if (!ok) {
        *error = u"無法寫入安全儲存檔 "_s + filePath() + u"："_s + file.errorString();
        return false;
    }
    return true;
}

StoreResult FileSecretStore::readNow(const QString &key) const
{
    QMap<QString, QString> values;
    QString error;
    // Corrupt counts as failure here too; reads never move the file aside.
    if (load(&values, &error) != LoadState::Ok)
        return StoreResult::failure(error);
    const auto it = values.constFind(key);
    // A missing key is a success with a null value, not an error.
    return StoreResult::success(it == values.constEnd() ? QJsonValue() : QJsonValue(*it));
}

StoreResult FileSecretStore::readAllNow() const
{
    QMap<QString, QString> values;
    QString error;
    if (load(&values, &error) != LoadState::Ok)
        return StoreResult::failure(error);
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    return StoreResult::success(object);
}

StoreResult FileSecretStore::writeNow(const QString &key, const QString &value)
{
    QMap<QString, QString> values;
    QString error;
    if (!ensureFolder(&error) || !loadForChange(&values, &error))
        return StoreResult::failure(error);
    values.insert(key, value);
    if (!save(values, &error))
        return StoreResult::failure(error);
    return StoreResult::success();
}

StoreResult FileSecretStore::removeNow(const QString &key)
{
    QMap<QString, QString> values;
    QString error;
    // With no file there is nothing to remove, and the folder is not created.
    if (!QFileInfo::exists(filePath()))
        return StoreResult::success();
    if (!ensureFolder(&error) || !loadForChange(&values, &error))
        return StoreResult::failure(error);
    values.remove(key);
    if (!save(values, &error))
        return StoreResult::failure(error);
    return StoreResult::success();
}

} // namespace ravosk::plugins
