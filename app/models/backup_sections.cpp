/*
 * Holds a fixed table of backup sections (key, label, detail, icon) and a table mapping count keys
 * to units, and answers BackupSections' lookups by a linear search on the key. A key that is not
 * in the table falls back to the key itself as its label, an empty detail, or the "folder" icon.
 * summary turns a section's counts into one line of display text. safeName and leftLetters prepare
 * a shop name for use inside a file name.
 */
#include "models/backup_sections.h"

#include <QLocale>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace models {

namespace {

struct Section {
    QString key;
    QString label;
    QString detail;
    QString icon;
};

// Built once, on the first call, as a function-local static. find returns pointers into this list,
// and those pointers stay valid for the life of the program.
const QList<Section> &sections()
{
    static const QList<Section> all{
        {u"settings"_s, u"設定"_s, u"自動回覆、AI、預約規則、通知、店家資料"_s, u"tune"_s},
        {u"knowledge"_s, u"知識庫與待補充問題"_s, u"知識庫文件、常見問答、AI 答不出來的問題"_s, u"menu_book"_s},
        {u"replies"_s, u"罐頭回覆"_s, u"收件匣的常用回覆"_s, u"bolt"_s},
        {u"richmenu"_s, u"圖文選單"_s, u"還原後是草稿，需要重新發布到 LINE"_s, u"view_quilt"_s},
        {u"booking"_s, u"預約"_s, u"服務、資源、營業時間、店休、預約紀錄"_s, u"event_note"_s},
        {u"customers"_s, u"顧客名冊"_s, u"顧客資料、標籤、LINE 好友資料"_s, u"contact_page"_s},
        {u"history"_s, u"對話與群發紀錄"_s, u"只有換帳號搬移時才會包含"_s, u"forum"_s},
    };
    return all;
}

// A linear search over the seven entries. It returns null for any key not in the table, and label,
// detail and iconName turn that null into their fallbacks.
const Section *find(const QString &key)
{
    for (const Section &s : sections()) {
        if (s.key == key)
            return &s;
    }
    return nullptr;
}

// Count keys and the unit after each number.
QString unitOf(const QString &countKey)
{
    // A count key missing from this list gets an empty unit, and summary then drops that count.
    // "config" is one such key, so it is never listed for a section other than settings.
    static const QList<std::pair<QString, QString>> units{
        {u"kb_docs"_s, u"份文件"_s},        {u"faqs"_s, u"則常見問答"_s},   {u"ai_misses"_s, u"題待補充"_s},
        {u"canned_replies"_s, u"則罐頭回覆"_s}, {u"rich_menu_groups"_s, u"組選單"_s}, {u"rich_menus"_s, u"個頁面"_s},
        {u"services"_s, u"項服務"_s},        {u"resources"_s, u"個人員與資源"_s}, {u"schedules"_s, u"筆營業時間"_s},
        {u"closures"_s, u"筆店休"_s},        {u"bookings"_s, u"筆預約"_s},     {u"customers"_s, u"位顧客"_s},
        {u"contacts"_s, u"位 LINE 好友"_s},  {u"conversations"_s, u"段對話"_s}, {u"messages"_s, u"則訊息"_s},
        {u"broadcasts"_s, u"次群發"_s},
    };
    for (const auto &[key, unit] : units) {
        if (key == countKey)
            return unit;
    }
    return {};
}

// Returns true for the nine characters that file systems refuse in names. It also returns true for
// control, format and surrogate code units, so a surrogate that safeName did not take as part of a
// valid pair is dropped.
bool removedFromNames(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        break;
    }
    // Line breaks, tabs and the other controls; bidirectional overrides and
    // the other invisible format characters would disguise the name.
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format
        || category == QChar::Other_Surrogate;
}

} // namespace

const QStringList &BackupSections::restorable()
{
    static const QStringList keys{u"settings"_s, u"knowledge"_s, u"replies"_s,
                                  u"richmenu"_s, u"booking"_s,   u"customers"_s};
    return keys;
}

const QStringList &BackupSections::known()
{
    // Built once from restorable() with "history" appended, so the restorable part of the two
    // lists always matches.
    static const QStringList keys = [] {
        QStringList k = restorable();
        k << u"history"_s;
        return k;
    }();
    return keys;
}

QString BackupSections::label(const QString &key)
{
    const Section *s = find(key);
    return s ? s->label : key;
}

QString BackupSections::detail(const QString &key)
{
    const Section *s = find(key);
    return s ? s->detail : QString();
}

QString BackupSections::iconName(const QString &key)
{
    const Section *s = find(key);
    return s ? s->icon : u"folder"_s;
}

QString BackupSections::summary(const QString &key, const BackupCounts &counts)
{
    // The settings section is summarised only by whether "config" is present. Other counts under
    // settings are ignored, so {("config",1),("faqs",3)} gives "全部設定".
    if (key == "settings"_L1) {
        for (const auto &[countKey, value] : counts) {
            if (countKey == "config"_L1 && value >= 1)
                return u"全部設定"_s;
        }
        return {};
    }
    // The zh_TW locale groups thousands, so 1234 prints as "1,234". Pieces keep the order of the
    // counts. For example, {("kb_docs",12),("faqs",0),("ai_misses",3)} gives "12 份文件、3 題待補充".
    const QLocale zh(QLocale::Chinese, QLocale::Taiwan);
    QStringList pieces;
    for (const auto &[countKey, value] : counts) {
        const QString unit = unitOf(countKey);
        if (unit.isEmpty() || value <= 0)
            continue;
        pieces << zh.toString(value) + u' ' + unit;
    }
    return pieces.join(u"、"_s);
}

QString safeName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Format characters outside the first plane (tag characters) come as pairs.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            const auto category = QChar::category(code);
            if (category != QChar::Other_Format && category != QChar::Other_Control)
                out.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        if (!removedFromNames(c))
            out.append(c);
    }
    // Trimming happens after filtering, so a name made only of refused characters and blanks
    // becomes empty.
    return out.trimmed();
}

QString leftLetters(const QString &text, int letters)
{
    if (letters <= 0)
        return {};
    // Each toNextBoundary call moves past one grapheme, counted from position 0.
    // leftLetters("é👍🏽x", 2) therefore returns "é👍🏽" with the skin-tone modifier kept attached. A
    // text with fewer graphemes than `letters`, or an empty text, is returned whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == letters)
            return text.left(finder.position());
    }
    return text;
}

} // namespace models
