#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace models {

// The file types the knowledge base takes, and the wording around them.
// Extensions compare in any letter case.
struct KbFileType {
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
    // An answer that carries a document's whole text: that of the largest
    // upload twice over for JSON escapes, and the record around it.
    static constexpr qint64 kMaxAnswerBytes = 2 * kMaxBytes + 1024 * 1024;

    // The nine extensions of the upload table, in its order.
    static const QStringList &extensions();
    // The text after the last dot, lower-cased; empty without a dot.
    static QString extOf(const QString &fileName);
    static bool supported(const QString &fileName);
    // None for a supported file; otherwise why it cannot be sent.
    static std::optional<QString> unsupportedReason(const QString &fileName);
    // The MIME type of the name's extension; "application/octet-stream"
    // for one outside the table.
    static QString mimeOf(const QString &fileName);
    // The badge label of a lower-case extension ("PDF", "Word", "檔案").
    static QString label(const QString &ext);
    // "512 B", "9.8 KB", "512 KB", "10.0 MB".
    static QString sizeText(qint64 bytes);
    // Why a file of this size is refused (over the limit or empty); none
    // when it may be sent.
    static std::optional<QString> sizeProblem(qint64 bytes);
    // The name without its last extension; a name whose only dot leads it
    // stays whole.
    static QString stem(const QString &fileName);
};

// Percent-encoding of a header value as a URI component: UTF-8; letters,
// digits and - _ . ! ~ * ' ( ) stay, every other byte becomes %XX.
QByteArray encodeUriComponent(const QString &text);

} // namespace models
