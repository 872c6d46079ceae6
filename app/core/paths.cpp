/*
 * Finds and joins file paths and writes new files without overwriting anything. uniqueFile picks a
 * free name by numbered suffixes, and writeNewFile writes into a hidden temporary file first and
 * then renames it onto a name from uniqueFile, retrying a few rounds when another program takes
 * the name meanwhile.
 */
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace core {

namespace {
// The highest numbered suffix tried before giving up.
constexpr int kLastCandidate = 99;
// uniqueFile checks names; another program may take the chosen one before
// the rename, so a few rounds pick again.
constexpr int kNameRounds = 3;
}

// Example: HOMEDRIVE "D:" with HOMEPATH unset gives "D:\Users\Public".
QString windowsUserHome(const QProcessEnvironment &env)
{
    // An empty variable is as good as none.
    const QString profile = env.value(u"USERPROFILE"_s);
    if (!profile.isEmpty())
        return profile;
    QString drive = env.value(u"HOMEDRIVE"_s);
    QString path = env.value(u"HOMEPATH"_s);
    if (drive.isEmpty())
        drive = u"C:"_s;
    if (path.isEmpty())
        path = u"\\Users\\Public"_s;
    return drive + path;
}

QString userHome()
{
#ifdef Q_OS_WIN
    return windowsUserHome(QProcessEnvironment::systemEnvironment());
#else
    return QDir::homePath();
#endif
}

QString downloadsDir()
{
#ifndef Q_OS_WIN
    // The XDG user folder, which may be named in the user's language.
    const QString xdg = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!xdg.isEmpty())
        return xdg;
#endif
    // On Windows, or when no XDG folder is known, the home folder plus "Downloads".
    return joinPath(userHome(), u"Downloads"_s);
}

QChar pathSeparator()
{
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

QString joinPath(const QString &folder, const QString &name)
{
    return joinPath(folder, name, pathSeparator());
}

QString joinPath(const QString &folder, const QString &name, QChar separator)
{
    // Either slash counts on every platform, so "C:/a/" joined with "b" gives "C:/a/b".
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + separator + name;
}

QString fileNameOf(const QString &path)
{
    // With neither slash both indices are -1, and the whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

std::optional<QString> uniqueFile(const QString &folder, const QString &name)
{
    // dot > 0 keeps a leading-dot name whole: "report.csv" tries "report-2.csv", but ".env" tries
    // ".env-2".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        // A dangling link counts as taken: writing to it would follow it.
        return info.exists() || info.isSymLink();
    };
    QString candidate = joinPath(folder, name);
    if (!taken(candidate))
        return candidate;
    for (int n = 2; n <= kLastCandidate; ++n) {
        candidate = joinPath(folder, stem + u'-' + QString::number(n) + extension);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString kbd(const QString &text)
{
    // Order matters: the two-symbol shortcut goes before the single symbols.
    static const std::pair<QString, QString> kReplacements[] = {
        {u"⇧⌘"_s, u"Ctrl+Shift+"_s},
        {u"⌥⌘C（Option＋Command＋C）"_s, u"Shift＋右鍵「複製路徑」"_s},
        {u"⌘"_s, u"Ctrl+"_s},
        {u"⌥"_s, u"Alt+"_s},
        {u"⇧"_s, u"Shift+"_s},
        {u"Excel 或 Numbers"_s, u"Excel"_s},
        {u"Finder"_s, u"檔案總管"_s},
    };
    QString out = text;
    // Each pair replaces every occurrence, applied in array order.
    for (const auto &[from, to] : kReplacements)
        out.replace(from, to);
    return out;
}

std::optional<QString> writeNewFile(const QString &folder, const QString &name, const QByteArray &bytes,
                                    bool makeFolder, QString *error)
{
    // Records the reason when an error string was given and yields no path.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo place(folder);
    if (place.exists() && !place.isDir())
        return fail(u"那裡有同名的檔案，不是資料夾"_s);
    if (!place.exists() && !makeFolder)
        return fail(u"找不到資料夾"_s);
    if (!place.exists() && !QDir().mkpath(folder))
        return fail(u"無法建立資料夾"_s);
    // The temporary file sits in the target folder itself, so the rename stays within it; until
    // autoRemove is turned off, the temporary file is deleted when it goes out of scope on every
    // failure path.
    QTemporaryFile part(joinPath(folder, u"."_s + name + u".XXXXXX.part"_s));
    if (!part.open())
        return fail(u"無法在資料夾裡建立檔案，請確認有寫入權限"_s);
    if (part.write(bytes) != bytes.size() || !part.flush())
        return fail(u"寫入失敗，請確認磁碟空間足夠"_s);
    part.close();
    for (int round = 0; round < kNameRounds; ++round) {
        const std::optional<QString> path = uniqueFile(folder, name);
        if (!path)
            return fail(u"找不到可用的檔名"_s);
        // A rename never replaces a file that exists by now.
        if (part.rename(*path)) {
            part.setAutoRemove(false);
            return path;
        }
        if (!QFileInfo::exists(*path))
            return fail(u"無法完成存檔"_s);
    }
    return fail(u"找不到可用的檔名"_s);
}

} // namespace core
