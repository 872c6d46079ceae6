/*
 * Checks and reads backup files without building their whole JSON tree. A hand-written scanner
 * checks the text and notes the byte spans of the top-level members, and only the few small
 * members that are needed are parsed with QJsonDocument. BackupFile::parse runs, in order, a size
 * check, a UTF-8 check, the scan, and then the format and version checks, and keeps the document's
 * own bytes as the backup. The same scanner serves the suggested file name, the restore answer and
 * memberText. compactJson strips blanks and unescapes letters beyond ASCII, and restoreRequestBody
 * wraps a document and a section list by plain concatenation.
 */
#include "models/backup_file.h"

#include "models/json_read.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// Shown names are cut at letters, never inside one.
constexpr int kShopPartLetters = 40;
// Deeper nesting than any backup has; the limit keeps the stack of the
// scan below bounded for a hostile file.
constexpr std::size_t kMaxDepth = 4096;

// Byte offsets into the scanned text; begin is included and end is not.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// A key span includes its quotes. A value span leaves out the blanks around the value.
struct Member {
    Span key;
    Span value;
};

// A failed scan is this default value: ok is false and there are no members.
struct Scan {
    bool ok = false;
    bool object = false;
    Span value;                // the whole value, without the blanks around it
    QList<Member> members;     // of a top-level object, in the order written
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

qsizetype skipBlanks(QByteArrayView s, qsizetype i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// From the opening quote to past the closing one; -1 when it is no string.
qsizetype scanString(QByteArrayView s, qsizetype i)
{
    const qsizetype n = s.size();
    for (++i; i < n;) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"')
            return i + 1;
        if (c < 0x20)
            return -1;
        if (c != '\\') {
            ++i;
            continue;
        }
        if (++i >= n)
            return -1;
        switch (s[i]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++i;
            break;
        case 'u':
            if (i + 4 >= n || !isHex(s[i + 1]) || !isHex(s[i + 2]) || !isHex(s[i + 3]) || !isHex(s[i + 4]))
                return -1;
            i += 5;
            break;
        default:
            return -1;
        }
    }
    return -1;
}

// Follows the JSON number grammar: an optional minus, then either a single 0 or digits without a
// leading zero, an optional fraction with at least one digit, and an optional signed exponent.
// "01" stops after the 0, and the caller then fails on the 1.
qsizetype scanNumber(QByteArrayView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i < n && s[i] == '-')
        ++i;
    if (i >= n)
        return -1;
    if (s[i] == '0') {
        ++i;
    } else if (isDigit(s[i])) {
        while (i < n && isDigit(s[i]))
            ++i;
    } else {
        return -1;
    }
    if (i < n && s[i] == '.') {
        if (++i >= n || !isDigit(s[i]))
            return -1;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        if (++i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i >= n || !isDigit(s[i]))
            return -1;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    return i;
}

// Checks a whole JSON text without building it, and notes where the
// members of a top-level object stand.
Scan scan(QByteArrayView s)
{
    Scan out;
    const qsizetype n = s.size();
    // An explicit stack instead of recursion, capped at kMaxDepth.
    std::vector<char> open;   // '{' or '[' of each container we are in
    qsizetype i = skipBlanks(s, 0);
    out.value.begin = i;
    bool expectKey = false;
    // Collects one top-level member: its key span when the key is read, its value begin after the
    // colon, and its value end once the value is complete.
    std::optional<Member> pending;
    while (true) {
        if (expectKey) {
            i = skipBlanks(s, i);
            if (i >= n || s[i] != '"')
                return {};
            const qsizetype keyEnd = scanString(s, i);
            if (keyEnd < 0)
                return {};
            // open.size() is 1 only directly inside the outermost container, so keys of nested
            // objects are never recorded.
            if (open.size() == 1)
                pending = Member{{i, keyEnd}, {}};
            i = skipBlanks(s, keyEnd);
            if (i >= n || s[i] != ':')
                return {};
            i = skipBlanks(s, i + 1);
            if (pending && open.size() == 1)
                pending->value.begin = i;
            expectKey = false;
        }
        // A value.
        i = skipBlanks(s, i);
        if (i >= n)
            return {};
        const char c = s[i];
        // An empty container is taken whole and needs no stack entry. Otherwise its opener is
        // pushed and the loop continues to its first key or item.
        if (c == '{' || c == '[') {
            const qsizetype inner = skipBlanks(s, i + 1);
            if (inner < n && s[inner] == (c == '{' ? '}' : ']')) {
                i = inner + 1;
            } else {
                if (open.size() >= kMaxDepth)
                    return {};
                open.push_back(c);
                i = inner;
                expectKey = c == '{';
                continue;
            }
        } else if (c == '"') {
            i = scanString(s, i);
        } else if (c == '-' || isDigit(c)) {
            i = scanNumber(s, i);
        } else if (s.sliced(i).startsWith("true")) {
            i += 4;
        } else if (s.sliced(i).startsWith("false")) {
            i += 5;
        } else if (s.sliced(i).startsWith("null")) {
            i += 4;
        } else {
            return {};
        }
        // scanString and scanNumber return -1 on failure.
        if (i < 0)
            return {};
        // After a value: close what it ends, move to the next one.
        while (true) {
            // With the stack empty the root value is finished, and only blanks may follow it.
            if (open.empty()) {
                out.value.end = i;
                if (skipBlanks(s, i) != n)
                    return {};
                out.ok = true;
                out.object = s[out.value.begin] == '{';
                return out;
            }
            // A top-level member closes here once its value ends. This includes a container value,
            // whose closer has just been popped back to depth 1.
            if (pending && open.size() == 1) {
                pending->value.end = i;
                out.members.append(*pending);
                pending.reset();
            }
            i = skipBlanks(s, i);
            if (i >= n)
                return {};
            const char top = open.back();
            if (s[i] == ',') {
                ++i;
                // After a comma, an object expects a key next and an array expects a value.
                expectKey = top == '{';
                break;
            }
            if (s[i] == (top == '{' ? '}' : ']')) {
                open.pop_back();
                ++i;
                continue;
            }
            return {};
        }
    }
}

QByteArrayView viewOf(QByteArrayView s, Span span)
{
    return s.sliced(span.begin, span.end - span.begin);
}

QString keyText(QByteArrayView s, Span key)
{
    const QByteArrayView quoted = viewOf(s, key);
    // A key without backslashes is taken raw between its quotes. An escaped key is decoded by
    // wrapping it in a one-item JSON array.
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.sliced(1, quoted.size() - 2));
    return QJsonDocument::fromJson('[' + quoted.toByteArray() + ']').array().at(0).toString();
}

// One small value read whole.
QJsonValue valueOf(QByteArrayView text)
{
    // An empty span, as from an absent member, reads as undefined. So does text that QJsonDocument
    // cannot parse, because the wrapped array is then empty.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonArray wrapped = QJsonDocument::fromJson('[' + text.toByteArray() + ']').array();
    return wrapped.isEmpty() ? QJsonValue(QJsonValue::Undefined) : wrapped.at(0);
}

// The members of a checked object text, the last of each key in its place.
QHash<QString, Span> lastMembers(QByteArrayView s, const Scan &scanned)
{
    QHash<QString, Span> members;
    // insert overwrites, so a key written twice keeps the value written last.
    for (const Member &m : scanned.members)
        members.insert(keyText(s, m.key), m.value);
    return members;
}

// Counts of a section: each member's value by the whole-number rule; a key
// written twice keeps its first place and its last value.
BackupCounts countsOf(QByteArrayView object)
{
    BackupCounts counts;
    for (const auto &[key, raw] : read::orderedMembers(object)) {
        const qint64 value = read::digitsOrZero(valueOf(raw));
        const auto same = std::find_if(counts.begin(), counts.end(), [&key = key](const auto &e) { return e.first == key; });
        if (same != counts.end())
            same->second = value;
        else
            counts.append({key, value});
    }
    return counts;
}

BackupRestored sectionCounts(QByteArrayView object)
{
    BackupRestored out;
    for (const auto &[section, raw] : read::orderedMembers(object)) {
        // Only sections whose value is an object are counted; the others are skipped.
        if (!raw.startsWith('{'))
            continue;
        BackupCounts counts = countsOf(raw);
        const auto same =
            std::find_if(out.begin(), out.end(), [&section = section](const auto &e) { return e.first == section; });
        if (same != out.end())
            same->second = std::move(counts);
        else
            out.append({section, std::move(counts)});
    }
    return out;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // E0 needs a second byte from A0 to rule out overlong forms, and ED stops at 9F to rule
        // out surrogates. F0 starts at 90 and F4 stops at 8F to bound the range. C0, C1 and F5
        // upward are never valid lead bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // The whole sequence must lie inside the text, so a lead byte near the end fails.
        if (i + more >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += more + 1;
    }
    return true;
}

QString textMember(const QHash<QString, Span> &members, QByteArrayView s, const QString &key)
{
    const auto it = members.constFind(key);
    if (it == members.constEnd())
        return {};
    // A missing key gives an empty text. A present value of any kind is turned into text by
    // read::anyAsText.
    return read::anyAsText(valueOf(viewOf(s, *it)));
}

} // namespace

std::optional<BackupFile> BackupFile::parse(const QByteArray &text, std::optional<qint64> size,
                                            const QString &fileName, QString *error)
{
    const auto refuse = [error](const QString &why) -> std::optional<BackupFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The size given by the caller is checked in place of the loaded length when there is one.
    if (size.value_or(text.size()) > kMaxBytes)
        return refuse(backupTooLargeText());
    // Checked before the scan because the scanner works on bytes and accepts any byte from 0x20
    // upward inside strings.
    if (!isUtf8(text))
        return refuse(u"無法讀取檔案：檔案不是 UTF-8 文字"_s);
    const Scan scanned = scan(text);
    if (!scanned.ok)
        return refuse(u"這不是備份檔：檔案內容不是 JSON 格式。"_s);
    const QHash<QString, Span> members = lastMembers(text, scanned);
    const auto member = [&](const QString &key) -> QByteArrayView {
        const auto it = members.constFind(key);
        return it == members.constEnd() ? QByteArrayView() : viewOf(text, *it);
    };
    // format must be exactly that text, so a missing format or one that is not text fails here
    // too.
    if (!scanned.object || valueOf(member(u"format"_s)) != QJsonValue(u"ravosk-backup"_s))
        return refuse(u"這不是Velmora的備份檔，請選擇「下載備份檔」存下的 .json 檔。"_s);
    // A version above 1 is refused as coming from a newer writer.
    if (read::digitsOrZero(valueOf(member(u"version"_s))) > 1)
        return refuse(u"這個備份檔來自較新版本的 App 或雲端客服，請先更新後再還原。"_s);

    QSet<QString> listed;
    // Names not in restorable() are dropped, and the set merges repeated names.
    for (const QJsonValue &v : valueOf(member(u"sections"_s)).toArray()) {
        const QString key = read::anyAsText(v);
        if (BackupSections::restorable().contains(key))
            listed.insert(key);
    }
    BackupFile file;
    const QByteArrayView counts = member(u"counts"_s);
    // counts are optional; a value that is not an object leaves them empty.
    if (counts.startsWith('{'))
        file.counts = sectionCounts(counts);
    if (listed.isEmpty())
        return refuse(u"備份檔裡沒有可以還原的項目。"_s);
    const qint64 created = read::digitsOrZero(valueOf(member(u"created_at"_s)));
    file.size = size.value_or(text.size());
    // Sections are stored in the order of restorable(), not in the file's order.
    for (const QString &key : BackupSections::restorable()) {
        if (listed.contains(key))
            file.sections << key;
    }
    file.shopName = textMember(members, text, u"shop_name"_s);
    file.workerVersion = textMember(members, text, u"worker_version"_s);
    // created_at is seconds since the epoch. A value below 1 leaves createdAt unset, and a valid
    // time is stored as local time.
    if (created >= 1) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(created);
        if (at.isValid())
            file.createdAt = at.toLocalTime();
    }
    file.fileName = fileName;
    // The whole file when nothing surrounds the document, so it is not copied.
    if (scanned.value.begin == 0 && scanned.value.end == text.size())
        file.backup = text;
    else
        file.backup = viewOf(text, scanned.value).toByteArray();
    return file;
}

BackupCounts BackupFile::countsOf(const QString &key) const
{
    // A section that is not found gives empty counts.
    for (const auto &entry : counts) {
        if (entry.first == key)
            return entry.second;
    }
    return {};
}

QByteArray compactJson(QByteArrayView json)
{
    QByteArray out;
    out.reserve(json.size());
    const qsizetype n = json.size();
    const auto hex = [&](qsizetype at) { return QByteArrayView(json.sliced(at, 4)).toUInt(nullptr, 16); };
    for (qsizetype i = 0; i < n;) {
        const char c = json[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c != '"') {
            out.append(c);
            ++i;
            continue;
        }
        // A string: copied, with escaped letters beyond ASCII written as UTF-8.
        out.append('"');
        for (++i; i < n;) {
            const char d = json[i];
            if (d == '"') {
                out.append('"');
                ++i;
                break;
            }
            if (d != '\\') {
                out.append(d);
                ++i;
                continue;
            }
            if (i + 5 < n && json[i + 1] == 'u') {
                char32_t code = hex(i + 2);
                qsizetype used = 6;
                if (QChar::isHighSurrogate(code) && i + 11 < n && json[i + 6] == '\\' && json[i + 7] == 'u'
                    && QChar::isLowSurrogate(hex(i + 8))) {
                    code = QChar::surrogateToUcs4(char16_t(code), char16_t(hex(i + 8)));
                    used = 12;
                }
                if (code >= 0x80 && !QChar::isSurrogate(code)) {
                    out.append(QString::fromUcs4(&code, 1).toUtf8());
                    i += used;
                    continue;
                }
            }
            out.append(json.sliced(i, 2));
            i += 2;
        }
    }
    return out;
}

QString backupTooLargeText()
{
    return u"備份檔超過 60MB，無法還原。"_s;
}

bool isJsonText(QByteArrayView text)
{
    return scan(text).ok;
}

QString byteSizeText(qint64 bytes)
{
    const auto oneDecimal = [](qint64 tenths) -> QString {
        return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
    };
    // Below 1024 the exact byte count is shown. Below 10240 it is KB with one decimal, rounded
    // half up: 1536 gives (15360+512)/1024 = 15 tenths, shown as 1.5 KB. Up to 1 MB it is whole
    // KB.
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576) {
        if (bytes < 10240)
            return oneDecimal((bytes * 10 + 512) / 1024) + u" KB"_s;
        return QString::number((bytes + 512) / 1024) + u" KB"_s;
    }
    // Halves round up; the sum stays far below the 64-bit limit for any file.
    return oneDecimal((bytes / 1048576) * 10 + ((bytes % 1048576) * 10 + 524288) / 1048576) + u" MB"_s;
}

QString backupSuggestedName(const QByteArray &document, const QString &recordShopName,
                            const std::optional<QString> &recordId, const QDateTime &now)
{
    const Scan scanned = scan(document);
    // A document that fails the scan or is not an object gives no members, so the name falls to
    // the record.
    const QHash<QString, Span> members = scanned.object ? lastMembers(document, scanned) : QHash<QString, Span>();
    QString shop = safeName(textMember(members, document, u"shop_name"_s));
    if (shop.isEmpty())
        shop = safeName(recordShopName);
    // The last fallback is the document's workspace member when it exists, otherwise the record
    // id, otherwise the default word.
    if (shop.isEmpty()) {
        if (members.contains(u"workspace"_s))
            shop = safeName(textMember(members, document, u"workspace"_s));
        else
            shop = safeName(recordId.value_or(u"店家"_s));
    }
    // Cut to kShopPartLetters letters after safeName.
    shop = leftLetters(shop, kShopPartLetters);
    // The time is written to the minute, in the time zone that now carries.
    return u"Velmora-備份_"_s + shop + u'_' + now.toString(u"yyyyMMdd-HHmm"_s) + u".json"_s;
}

QByteArray restoreRequestBody(const QByteArray &document, const QStringList &sections)
{
    // Only the section list is encoded by QJsonDocument; the document is put in unchanged, not
    // encoded again.
    const QByteArray keys = QJsonDocument(QJsonArray::fromStringList(sections)).toJson(QJsonDocument::Compact);
    QByteArray body;
    body.reserve(document.size() + keys.size() + 32);
    body.append("{\"backup\":").append(document).append(",\"sections\":").append(keys).append('}');
    return body;
}

BackupRestored readRestored(QByteArrayView answer)
{
    const QByteArray restored = memberText(answer, "restored"_L1);
    // A missing restored member, or one that is not an object, gives an empty result.
    if (!restored.startsWith('{'))
        return {};
    return sectionCounts(restored);
}

QByteArray memberText(QByteArrayView json, QLatin1StringView key)
{
    const Scan scanned = scan(json);
    // Text that fails the scan, or is not an object, gives empty bytes.
    if (!scanned.object)
        return {};
    std::optional<Span> found;
    // Every member is scanned without stopping early, so a repeated key gives its last value.
    for (const Member &m : scanned.members) {
        if (keyText(json, m.key) == key)
            found = m.value;
    }
    return found ? viewOf(json, *found).toByteArray() : QByteArray();
}

} // namespace models
