/*
 * Maps upload file names onto the knowledge base's accepted types. One fixed table of nine
 * extension and MIME pairs backs the extension list, the support check and the MIME lookup, and
 * extOf gives the lower-cased extension that each of them compares. The rest builds the refusal
 * wording, badge labels and size text shown to the user, and percent-encodes a text for a header.
 */
#include "models/kb_files.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace models {

namespace {

struct Row {
    QLatin1StringView ext;
    QLatin1StringView mime;
};

// Extensions are written in lower case so that extOf's lower-cased result can match them; two
// extensions may share one MIME type, as md and markdown do.
constexpr Row kTable[] = {
    {"pdf"_L1, "application/pdf"_L1},
    {"docx"_L1, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"_L1},
    {"odt"_L1, "application/vnd.oasis.opendocument.text"_L1},
    {"txt"_L1, "text/plain"_L1},
    {"md"_L1, "text/markdown"_L1},
    {"markdown"_L1, "text/markdown"_L1},
    {"csv"_L1, "text/csv"_L1},
    {"html"_L1, "text/html"_L1},
    {"htm"_L1, "text/html"_L1},
};

} // namespace

const QStringList &KbFileType::extensions()
{
    static const QStringList all = [] {
        QStringList out;
        for (const Row &r : kTable)
            out << QString(r.ext);
        return out;
    }();
    return all;
}

QString KbFileType::extOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only the last dot counts: "a.tar.gz" gives "gz", ".pdf" gives "pdf", and "README" gives an
    // empty text, which matches no table row.
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool KbFileType::supported(const QString &fileName)
{
    return extensions().contains(extOf(fileName));
}

std::optional<QString> KbFileType::unsupportedReason(const QString &fileName)
{
    const QString ext = extOf(fileName);
    if (extensions().contains(ext))
        return std::nullopt;
    // Known office formats get a hint that names a format to convert to; any other extension, none
    // included, falls through to the general list at the end.
    if (ext == "doc"_L1)
        return u"舊版 Word（.doc）無法轉換，請在 Word 另存為 .docx 或 PDF 後再上傳"_s;
    if (ext == "pages"_L1)
        return u"Pages 檔請先「輸出為」PDF 或 Word（.docx）後再上傳"_s;
    if (ext == "xls"_L1 || ext == "xlsx"_L1 || ext == "numbers"_L1)
        return u"試算表請另存為 CSV 後再上傳"_s;
    if (ext == "ppt"_L1 || ext == "pptx"_L1 || ext == "key"_L1)
        return u"簡報請先輸出為 PDF 後再上傳"_s;
    if (ext == "rtf"_L1)
        return u"RTF 請另存為 .docx 或純文字 .txt 後再上傳"_s;
    return u"不支援這種檔案，請使用 PDF、Word（.docx）、ODT、TXT、Markdown、CSV 或 HTML"_s;
}

QString KbFileType::mimeOf(const QString &fileName)
{
    const QString ext = extOf(fileName);
    for (const Row &r : kTable) {
        if (ext == r.ext)
            return QString(r.mime);
    }
    return u"application/octet-stream"_s;
}

QString KbFileType::label(const QString &ext)
{
    if (ext.isEmpty())
        return u"檔案"_s;
    if (ext == "pdf"_L1)
        return u"PDF"_s;
    if (ext == "docx"_L1)
        return u"Word"_s;
    if (ext == "md"_L1 || ext == "markdown"_L1)
        return u"Markdown"_s;
    if (ext == "htm"_L1)
        return u"HTML"_s;
    return ext.toUpper();
}

QString KbFileType::sizeText(qint64 n)
{
    if (n < 1024)
        return QString::number(n) + u" B"_s;
    // Below 10 KB one decimal is shown, above it none: 5000 bytes gives "4.9 KB", 20000 bytes
    // gives "20 KB".
    if (n < 1024 * 1024)
        return QString::number(double(n) / 1024.0, 'f', n < 10240 ? 1 : 0) + u" KB"_s;
    return QString::number(double(n) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

std::optional<QString> KbFileType::sizeProblem(qint64 bytes)
{
    // The limit is checked before emptiness, so any size that is not above kMaxBytes and not
    // positive, a negative one included, gets the empty-file message.
    if (bytes > kMaxBytes)
        return u"檔案太大（"_s + sizeText(bytes) + u"），上限 10 MB；可以拆成幾個檔案再上傳"_s;
    if (bytes <= 0)
        return u"檔案是空的"_s;
    return std::nullopt;
}

QString KbFileType::stem(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Requiring dot > 0 keeps a name like ".env" whole, while "a.b.pdf" gives "a.b".
    return dot > 0 ? fileName.left(dot) : fileName;
}

QByteArray encodeUriComponent(const QString &text)
{
    return text.toUtf8().toPercentEncoding("!~*'()"_ba);
}

} // namespace models
