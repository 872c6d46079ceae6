#pragma once

#include "models/backup_sections.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

// Per section, its counts; in the order the document or the Worker gave them.
using BackupRestored = QList<std::pair<QString, BackupCounts>>;

// A backup file as read. The document's text is kept as it was written: a
// restore sends it back unchanged, members in their order, numbers as written.
struct BackupFile {
    // The largest file a restore takes (60 MB).
    static constexpr qint64 kMaxBytes = 62914560;

    QByteArray backup;          // the document's JSON text
    QString fileName;
    qint64 size = 0;
    QStringList sections;       // restorable keys, in the restore order
    BackupRestored counts;      // every section found in "counts", in the file's order
    QString shopName;
    QString workerVersion;
    std::optional<QDateTime> createdAt;

    // Reads a file's bytes; none with the user's text in `error` when it is
    // refused. Bytes that are not UTF-8 are refused with "無法讀取檔案：" and
    // why. For big files: run it off the UI thread.
    static std::optional<BackupFile> parse(const QByteArray &text, std::optional<qint64> size,
                                           const QString &fileName, QString *error);

    // The counts of a section, empty when the file has none.
    BackupCounts countsOf(const QString &key) const;
};

// The byte cap of a downloaded backup's answer. Downloads are not limited to
// what a restore takes; the cap only keeps a runaway answer from filling the
// memory.
constexpr qint64 kBackupDownloadCap = qint64(256) << 20;

// The refusal of a file over the size limit, before it is read.
QString backupTooLargeText();

// Whether `text` holds exactly one JSON value (RFC 8259, no byte-order mark).
bool isJsonText(QByteArrayView text);

// A checked JSON text without blanks between its tokens, letters beyond
// ASCII written as they are rather than escaped; member order and numbers
// stay as written.
QByteArray compactJson(QByteArrayView json);

// "512 B", "1.5 KB", "10 KB", "60.0 MB".
QString byteSizeText(qint64 bytes);

// The name a save dialog proposes for a downloaded backup document (its
// JSON text): "Velmora-備份_<shop>_<yyyyMMdd-HHmm>.json".
QString backupSuggestedName(const QByteArray &document, const QString &recordShopName,
                            const std::optional<QString> &recordId, const QDateTime &now);

// The body of a restore request: the document's text unchanged and the keys.
QByteArray restoreRequestBody(const QByteArray &document, const QStringList &sections);

// "restored" of a restore answer's text, sections and counts in its order;
// members that are not objects are skipped, counts read as whole numbers.
BackupRestored readRestored(QByteArrayView answer);

// The value of a JSON object text's member `key` (its last one), as written;
// empty when there is none or the text is not an object.
QByteArray memberText(QByteArrayView json, QLatin1StringView key);

} // namespace models
