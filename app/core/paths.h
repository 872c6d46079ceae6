#pragma once

#include <QString>

#include <optional>

class QProcessEnvironment;

namespace core {

// The user's home folder. Windows: "USERPROFILE" when set and not empty,
// else "HOMEDRIVE" (or "C:") followed by "HOMEPATH" (or "\Users\Public").
// Elsewhere the home directory.
QString userHome();
// The Windows rule above, on a given environment.
QString windowsUserHome(const QProcessEnvironment &env);

// The user's Downloads folder (on Linux the XDG one). Neither created nor tested.
QString downloadsDir();

// "\" on Windows, "/" elsewhere.
QChar pathSeparator();

// folder + name, with the platform separator between them unless the folder
// already ends with "/" or "\".
QString joinPath(const QString &folder, const QString &name);
QString joinPath(const QString &folder, const QString &name, QChar separator);

// The part after the last "/" or "\"; empty when the path ends with one.
QString fileNameOf(const QString &path);

// A file in folder that does not exist yet: the name itself, then
// "stem-2.ext" … "stem-99.ext". None when every candidate is taken or the
// folder cannot be checked. Creates nothing.
std::optional<QString> uniqueFile(const QString &folder, const QString &name);

// Writes bytes as a new file in folder (made when missing, if asked) under
// a free name (uniqueFile's rule): first into a hidden temporary file beside
// it, then renamed, so a crash never leaves half a file under the final name
// and a file that appeared meanwhile is never overwritten. The path, or
// none with why in the user's words.
std::optional<QString> writeNewFile(const QString &folder, const QString &name, const QByteArray &bytes,
                                    bool makeFolder, QString *error);

// Keyboard and file-manager wording of a help text written with ⌘ ⇧ ⌥ for
// this desktop ("⇧⌘K" becomes "Ctrl+Shift+K").
QString kbd(const QString &text);

} // namespace core
