#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace models {

// How many records of each kind a section holds, in the order the document
// or the Worker gave them.
using BackupCounts = QList<std::pair<QString, qint64>>;

// The sections of a backup document: the keys, their labels, details and
// icons, and the summary of their counts.
struct BackupSections {
    // The keys a backup page may restore, in the restore order.
    static const QStringList &restorable();
    // The restorable keys and "history", which only a move's full backup holds.
    static const QStringList &known();

    // The label of a key; any other key is its own label.
    static QString label(const QString &key);
    // What the section holds; empty for another key.
    static QString detail(const QString &key);
    // The icon of a key as a name the kit's icons know; "folder" for another key.
    static QString iconName(const QString &key);
    // "全部設定" for "settings" with "config" of 1 or more; for other keys
    // the positive known counts with their units ("12 份文件、3 題待補充").
    // Empty when there is nothing to say.
    static QString summary(const QString &key, const BackupCounts &counts);
};

// A shop name as part of a file name: without the characters file systems
// refuse (\ / : * ? " < > |), control and format characters (line breaks,
// tabs, bidirectional overrides), trimmed.
QString safeName(const QString &text);

// The first `letters` letters of a text (a letter as a reader sees one, so
// an emoji or an accented letter is never cut in half).
QString leftLetters(const QString &text, int letters);

} // namespace models
