/*
 * Defines the rules for rich menus: a fixed catalogue of standard tap actions, checks that build a
 * flat list of issues, preset layouts, and edits to the page list. Actions are recognised against
 * the catalogue and built from it. validateGroup calls validateRichMenu for each page, and that
 * calls validateArea for each area. Each issue is tagged with its page and area, and warnings are
 * issues with warning set, which issueErrors drops. Single-page templates fill a grid, while tab
 * templates build one page per tab whose top bar links the pages together. Page insert, remove and
 * reorder all end in renumbered, so every pageIndex equals its position, and the first three remap
 * page-type targets.
 */
#include "features/richmenu/data/richmenu_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace models {

namespace {

// These four type strings are the only action types validateArea accepts; any other type,
// including an empty one, is reported as unsupported.
const QString kPostback = QStringLiteral("postback");
const QString kUri = QStringLiteral("uri");
const QString kMessage = QStringLiteral("message");
const QString kPage = QStringLiteral("page");

// The "action" parameter of postback data such as action=book&from=menu;
// none when the data does not start with "action=".
std::optional<QString> actionParam(const QString &data)
{
    // Only data whose first pair is action counts, so "from=menu&action=book" yields no key.
    if (!data.startsWith(QLatin1String("action=")))
        return std::nullopt;
    // The first part always names action, so a value is always set; a later action pair overrides
    // it, so "action=book&action=faq" yields faq.
    QString value;
    const QStringList parts = data.split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? part : part.left(eq);
        // Plus signs become spaces before percent-decoding, so a literal "%2B" still decodes to
        // '+', as in form encoding.
        const auto decode = [](QString s) {
            s.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(s.toUtf8());
        };
        // A part with no '=' is all name, so a bare "action" pair sets the value to an empty
        // string.
        if (decode(name) == QLatin1String("action"))
            value = eq < 0 ? QString() : decode(part.mid(eq + 1));
    }
    return value;
}

// The warning flag defaults to false, so an issue is an error unless the caller asks for a
// warning.
RichMenuIssue issue(std::optional<int> area, std::optional<int> page, const QString &field, const QString &message,
                    bool warning = false)
{
    return {area, page, field, message, warning};
}

} // namespace

// ---- standard actions

const QList<StandardAction> &StandardAction::all()
{
    // The list is function-local and static, so it is built once and the pointers handed out by
    // byKey, byData and match stay valid for the life of the program. The hours and faq entries
    // are message actions whose text equals their label; their postback forms are the ones
    // isDeprecatedPostback reports.
    static const QList<StandardAction> list{
        {QStringLiteral("book"), QStringLiteral("立即預約"), QStringLiteral("顧客選服務、日期與時段"), kPostback, {}},
        {QStringLiteral("my_bookings"), QStringLiteral("我的預約"), QStringLiteral("查看或取消自己的預約"), kPostback, {}},
        {QStringLiteral("hours"), QStringLiteral("營業時間"), QStringLiteral("傳送「營業時間」，AI 依知識庫回答"), kMessage,
         QStringLiteral("營業時間")},
        {QStringLiteral("map"), QStringLiteral("門市地址"), QStringLiteral("開啟地圖網址"), kUri, {}},
        {QStringLiteral("faq"), QStringLiteral("常見問題"), QStringLiteral("傳送「常見問題」，AI 依知識庫回答"), kMessage,
         QStringLiteral("常見問題")},
        {QStringLiteral("contact"), QStringLiteral("聯絡客服"), QStringLiteral("轉接真人客服"), kPostback, {}},
        {QStringLiteral("noop"), QStringLiteral("目前分頁"), QStringLiteral("不執行動作（分頁列上目前這一頁的標籤）"), kPostback,
         {}},
    };
    return list;
}

// Linear search that returns the first entry with the exact key; an unknown key gives null.
const StandardAction *StandardAction::byKey(const QString &key)
{
    for (const StandardAction &a : all()) {
        if (a.key == key)
            return &a;
    }
    return nullptr;
}

// Only postback entries are returned. For example, "action=hours" finds the hours entry by key,
// but that entry is of message type, so the result is null and the data is left to
// isDeprecatedPostback.
const StandardAction *StandardAction::byData(const QString &data)
{
    const auto key = actionParam(data);
    if (!key)
        return nullptr;
    const StandardAction *a = byKey(*key);
    return a && a->type == kPostback ? a : nullptr;
}

// Postbacks are matched by their action key, and messages by trimmed text equal to a catalogue
// message. A uri action matches the map entry only through its label, whatever its URL, and page
// actions and unknown types never match.
const StandardAction *StandardAction::match(const RichMenuAction &action)
{
    if (action.type == kPostback)
        return byData(action.data);
    if (action.type == kMessage) {
        const QString t = action.text.trimmed();
        for (const StandardAction &a : all()) {
            if (a.type == kMessage && a.text == t)
                return &a;
        }
        return nullptr;
    }
    if (action.type == kUri && action.label == QStringLiteral("門市地址"))
        return byKey(QStringLiteral("map"));
    return nullptr;
}

// The caller's label overrides the catalogue label. Only the field for the entry's type is filled,
// and postbacks get "action=<key>", which byData maps back to the same entry.
RichMenuAction StandardAction::toAction(const QString &mapUrl, const std::optional<QString> &givenLabel) const
{
    RichMenuAction a;
    a.type = type;
    a.label = givenLabel.value_or(label);
    if (type == kUri) {
        const QString url = mapUrl.trimmed();
        a.uri = url.isEmpty() ? QStringLiteral("https://") : url;
    } else if (type == kMessage) {
        a.text = text;
    } else {
        a.data = QStringLiteral("action=") + key;
    }
    return a;
}

bool isDeprecatedPostback(const QString &data)
{
    const auto key = actionParam(data);
    // Checks the key, not the whole string, so "action=faq&from=menu" is also deprecated.
    return key && (*key == QLatin1String("hours") || *key == QLatin1String("faq"));
}

bool RichMenuAction::isNoop() const
{
    if (type != kPostback)
        return false;
    // Goes through byData, so extra pairs such as "action=noop&x=1" still count as noop.
    const StandardAction *a = StandardAction::byData(data);
    return a && a->key == QLatin1String("noop");
}

QString RichMenuAction::summaryWith(const QStringList &pageNames) const
{
    // For postbacks, empty data comes first, then a catalogue label, then the deprecated suffix,
    // and raw data comes last.
    if (type == kPostback) {
        if (data.isEmpty())
            return QStringLiteral("（未設定）");
        if (const StandardAction *a = StandardAction::byData(data))
            return a->label;
        if (isDeprecatedPostback(data))
            return data + QStringLiteral("（已停用）");
        return data;
    }
    if (type == kUri)
        return uri.isEmpty() ? QStringLiteral("（未設定網址）") : uri;
    if (type == kMessage)
        return text.isEmpty() ? QStringLiteral("（未設定文字）") : QStringLiteral("傳送「") + text + QStringLiteral("」");
    if (type == kPage) {
        if (!page || *page < 0)
            return QStringLiteral("（未選擇分頁）");
        // pageNames is indexed by target page. A target past the list or with a blank name falls
        // back to a 1-based number, so target 2 with two names reads page 3.
        if (*page >= pageNames.size() || pageNames.at(*page).trimmed().isEmpty())
            return QStringLiteral("切換到第 %1 頁").arg(*page + 1);
        return QStringLiteral("切換到「") + pageNames.at(*page).trimmed() + QStringLiteral("」");
    }
    // An unrecognised type is shown as its own type string.
    return type;
}

// ---- validation

QString RichMenuIssue::toString() const
{
    // Issues not tied to an area read as the bare message. Area issues get a 1-based area number,
    // and the page is never named.
    if (!areaIndex)
        return message;
    return QStringLiteral("區塊 %1：").arg(*areaIndex + 1) + message;
}

RichMenuIssues issueErrors(const RichMenuIssues &issues)
{
    RichMenuIssues out;
    for (const RichMenuIssue &i : issues) {
        if (!i.warning)
            out.append(i);
    }
    return out;
}

// An issue's pageIndex is optional, so group-level issues, which carry no page, never match any
// index.
RichMenuIssues issuesForPage(const RichMenuIssues &issues, int pageIndex)
{
    RichMenuIssues out;
    for (const RichMenuIssue &i : issues) {
        if (i.pageIndex == pageIndex)
            out.append(i);
    }
    return out;
}

RichMenuIssues validateGroup(const RichMenuGroup &group)
{
    RichMenuIssues out;
    const std::optional<int> none;
    // The empty-name check and the 300-character check are separate ifs, so both can be reported
    // at once for the group name.
    if (group.name.trimmed().isEmpty())
        out.append(issue(none, none, QStringLiteral("name"), QStringLiteral("請填寫選單名稱")));
    if (charCount(group.name) > 300)
        out.append(issue(none, none, QStringLiteral("name"), QStringLiteral("選單名稱最多 300 字")));
    if (group.pages.isEmpty())
        out.append(issue(none, none, QStringLiteral("pages"), QStringLiteral("至少需要 1 頁")));
    if (group.pages.size() > 10)
        out.append(issue(none, none, QStringLiteral("pages"), QStringLiteral("每組最多 10 頁")));
    // The page count goes down to each area check so page-switch targets can be checked against
    // the real range.
    const int count = int(group.pages.size());
    for (int i = 0; i < count; ++i)
        out.append(validateRichMenu(group.pages.at(i), count, i));
    return out;
}

RichMenuIssues validateRichMenu(const RichMenu &page, int pageCount, int pagePos)
{
    RichMenuIssues out;
    const std::optional<int> none;
    // Each of name, chat bar text and areas gives at most one issue, either empty or too long.
    if (page.pageName.trimmed().isEmpty())
        out.append(issue(none, pagePos, QStringLiteral("page_name"), QStringLiteral("請填寫分頁名稱")));
    else if (charCount(page.pageName) > 30)
        out.append(issue(none, pagePos, QStringLiteral("page_name"), QStringLiteral("分頁名稱最多 30 字")));
    if (page.chatBarText.trimmed().isEmpty())
        out.append(issue(none, pagePos, QStringLiteral("chat_bar_text"), QStringLiteral("請填寫選單列文字")));
    else if (charCount(page.chatBarText) > 14)
        out.append(issue(none, pagePos, QStringLiteral("chat_bar_text"), QStringLiteral("選單列文字最多 14 字")));
    if (page.areas.isEmpty())
        out.append(issue(none, pagePos, QStringLiteral("areas"), QStringLiteral("至少需要 1 個按鈕區塊")));
    else if (page.areas.size() > 20)
        out.append(issue(none, pagePos, QStringLiteral("areas"), QStringLiteral("最多 20 個按鈕區塊")));
    const int height = richMenuHeight(page.size);
    for (int i = 0; i < int(page.areas.size()); ++i) {
        const RichMenuArea &a = page.areas.at(i);
        out.append(validateArea(a, i, height, pageCount, pagePos));
        for (int j = 0; j < i; ++j) {
            const RichMenuArea &b = page.areas.at(j);
            // The rectangles are treated as half-open, so edges that only touch do not overlap; an
            // area at x 0 width 833 and one at x 833 pass.
            if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) {
                // Only the first earlier area that overlaps is reported, on the later area's index
                // and as a warning, since LINE still accepts the menu.
                out.append(issue(i, pagePos, QStringLiteral("overlap"),
                                 QStringLiteral("與區塊 %1 重疊，重疊處只有一個按鈕會生效").arg(j + 1), true));
                break;
            }
        }
    }
    return out;
}

RichMenuIssues validateArea(const RichMenuArea &area, int areaPos, int pageHeight, int pageCount, int pagePos)
{
    RichMenuIssues out;
    const auto add = [&](const QString &field, const QString &message, bool warning = false) {
        out.append(issue(areaPos, pagePos, field, message, warning));
    };
    // A size problem hides any position problem, so each area has at most one bounds issue.
    if (area.w < 1 || area.h < 1)
        add(QStringLiteral("bounds"), QStringLiteral("寬高必須大於 0"));
    else if (area.x < 0 || area.y < 0 || qint64(area.x) + area.w > kRichMenuWidth
             || qint64(area.y) + area.h > pageHeight)
        add(QStringLiteral("bounds"), QStringLiteral("超出選單範圍（%1×%2）").arg(kRichMenuWidth).arg(pageHeight));
    const RichMenuAction &a = area.action;
    if (a.label.trimmed().isEmpty())
        add(QStringLiteral("label"), QStringLiteral("請填寫按鈕名稱"));
    else if (const int n = charCount(a.label); n > 20)
        add(QStringLiteral("label"), QStringLiteral("按鈕名稱最多 %1 字（目前 %2 字）").arg(20).arg(n));

    // Empty data and deprecated keys are judged on trimmed data. The deprecated case is only a
    // warning pointing at the message entries.
    if (a.type == kPostback) {
        const QString data = a.data.trimmed();
        if (data.isEmpty())
            add(QStringLiteral("data"), QStringLiteral("請填寫 postback 資料，或從「常用動作」選擇"));
        else if (charCount(a.data) > 300)
            add(QStringLiteral("data"), QStringLiteral("postback 資料最多 300 字"));
        else if (isDeprecatedPostback(data))
            add(QStringLiteral("data"),
                QStringLiteral("「") + data
                    + QStringLiteral("」已停用，請改用常用動作「營業時間」或「常見問題」（傳送文字，由 AI 回答）"),
                true);
    } else if (a.type == kUri) {
        // Validity is checked before length; the length limit counts UTF-16 units through size(),
        // not charCount.
        if (!isValidHttpsUrl(a.uri))
            add(QStringLiteral("uri"), QStringLiteral("請填寫完整的 https:// 網址"));
        else if (a.uri.size() > 1000)
            add(QStringLiteral("uri"), QStringLiteral("網址最多 1000 字元"));
    } else if (a.type == kMessage) {
        if (a.text.trimmed().isEmpty())
            add(QStringLiteral("text"), QStringLiteral("請填寫要傳送的文字"));
        else if (charCount(a.text) > 300)
            add(QStringLiteral("text"), QStringLiteral("文字最多 300 字"));
    } else if (a.type == kPage) {
        // A missing or negative target, such as the -1 that removePage leaves, asks the user to
        // pick a page. A target on the same page is only a warning.
        if (!a.page || *a.page < 0)
            add(QStringLiteral("page"), QStringLiteral("請選擇要切換到哪一頁"));
        else if (*a.page >= pageCount)
            add(QStringLiteral("page"), QStringLiteral("切換的分頁不存在（第 %1 頁），請重新選擇").arg(*a.page + 1));
        else if (*a.page == pagePos)
            add(QStringLiteral("page"), QStringLiteral("這個按鈕切換到目前這一頁，點了不會有變化"), true);
    } else {
        // Catches every other type string, including an empty one.
        add(QStringLiteral("type"), QStringLiteral("不支援的動作類型「") + a.type + QStringLiteral("」"));
    }
    return out;
}

bool isValidHttpsUrl(const QString &text)
{
    // Any space, even one that trimming would remove, rejects the text; the parse itself uses the
    // trimmed string.
    if (text.contains(QLatin1Char(' ')))
        return false;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

// ---- templates

const QList<RichMenuTemplate> &RichMenuTemplate::all()
{
    // The large and small locals are used only on the first call, when the static list is built.
    // The rects tile 2500 across, with three columns of 833, 834 and 833 that sum to 2500, and
    // rows of 843; two rows give 1686, the large height().
    const QString large = QStringLiteral("large");
    const QString small = QStringLiteral("small");
    static const QList<RichMenuTemplate> list{
        {QStringLiteral("large6"), QStringLiteral("大版・6 格"), large, QStringLiteral("2 列 × 3 欄，六個常用按鈕"),
         {QRect(0, 0, 833, 843), QRect(833, 0, 834, 843), QRect(1667, 0, 833, 843), QRect(0, 843, 833, 843),
          QRect(833, 843, 834, 843), QRect(1667, 843, 833, 843)},
         {QStringLiteral("book"), QStringLiteral("my_bookings"), QStringLiteral("hours"), QStringLiteral("map"),
          QStringLiteral("faq"), QStringLiteral("contact")}},
        {QStringLiteral("large4"), QStringLiteral("大版・4 格"), large, QStringLiteral("2 × 2，按鈕大、好點選"),
         {QRect(0, 0, 1250, 843), QRect(1250, 0, 1250, 843), QRect(0, 843, 1250, 843), QRect(1250, 843, 1250, 843)},
         {QStringLiteral("book"), QStringLiteral("my_bookings"), QStringLiteral("faq"), QStringLiteral("contact")}},
        {QStringLiteral("large1p2"), QStringLiteral("大版・1 + 2"), large, QStringLiteral("上方一個主打按鈕，下方兩格"),
         {QRect(0, 0, 2500, 843), QRect(0, 843, 1250, 843), QRect(1250, 843, 1250, 843)},
         {QStringLiteral("book"), QStringLiteral("my_bookings"), QStringLiteral("contact")}},
        {QStringLiteral("small3"), QStringLiteral("小版・3 格"), small, QStringLiteral("一列三格，不擋聊天內容"),
         {QRect(0, 0, 833, 843), QRect(833, 0, 834, 843), QRect(1667, 0, 833, 843)},
         {QStringLiteral("book"), QStringLiteral("my_bookings"), QStringLiteral("contact")}},
        {QStringLiteral("small2"), QStringLiteral("小版・2 格"), small, QStringLiteral("一列兩格，最精簡"),
         {QRect(0, 0, 1250, 843), QRect(1250, 0, 1250, 843)},
         {QStringLiteral("book"), QStringLiteral("contact")}},
    };
    return list;
}

const RichMenuTemplate *RichMenuTemplate::byId(const QString &id)
{
    for (const RichMenuTemplate &t : all()) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

// actionKeys.value(i) gives an empty string past the end, byKey then gives null, so any rect
// without a known key becomes the book action.
RichMenuAreas RichMenuTemplate::buildAreas(const QString &mapUrl) const
{
    RichMenuAreas out;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const StandardAction *s = StandardAction::byKey(actionKeys.value(i));
        if (!s)
            s = StandardAction::byKey(QStringLiteral("book"));
        const QRect &r = rects.at(i);
        out.append(RichMenuArea{r.x(), r.y(), r.width(), r.height(), s->toAction(mapUrl)});
    }
    return out;
}

// Only the areas are set in the options; everything else takes the defaults of RichMenu's
// constructor.
RichMenu RichMenuTemplate::buildPage(const QString &mapUrl, const QString &pageName) const
{
    RichMenu::Options o;
    o.areas = buildAreas(mapUrl);
    return RichMenu(pageName, size, std::move(o));
}

int RichMenuTabTemplate::height() const
{
    // Any size other than "small" is treated as large, and tabBarHeight follows the same rule.
    return size == QLatin1String("small") ? 843 : 1686;
}

int RichMenuTabTemplate::tabBarHeight() const
{
    return size == QLatin1String("small") ? 200 : 250;
}

const QList<RichMenuTabTemplate> &RichMenuTabTemplate::all()
{
    const QString large = QStringLiteral("large");
    const QString small = QStringLiteral("small");
    // Turns the Latin-1 literals in the table below into a QStringList.
    const auto keys = [](std::initializer_list<const char *> k) {
        QStringList l;
        for (const char *s : k)
            l << QString::fromLatin1(s);
        return l;
    };
    static const QList<RichMenuTabTemplate> list{
        {QStringLiteral("tabs2_large"), QStringLiteral("大版・2 分頁"), large,
         QStringLiteral("上方分頁列切換「預約／店家資訊」，各 4 格"),
         {{QStringLiteral("預約"), 2, 2, keys({"book", "my_bookings", "faq", "contact"})},
          {QStringLiteral("店家資訊"), 2, 2, keys({"hours", "map", "faq", "contact"})}}},
        {QStringLiteral("tabs3_large"), QStringLiteral("大版・3 分頁"), large,
         QStringLiteral("「預約／資訊／聯絡」三個分頁，按鈕大"),
         {{QStringLiteral("預約"), 1, 2, keys({"book", "my_bookings"})},
          {QStringLiteral("資訊"), 1, 3, keys({"hours", "map", "faq"})},
          {QStringLiteral("聯絡"), 1, 2, keys({"contact", "map"})}}},
        {QStringLiteral("tabs2_small"), QStringLiteral("小版・2 分頁"), small, QStringLiteral("小版也能分頁，每頁一列三格"),
         {{QStringLiteral("預約"), 1, 3, keys({"book", "my_bookings", "contact"})},
          {QStringLiteral("資訊"), 1, 3, keys({"hours", "map", "faq"})}}},
        {QStringLiteral("tabs3_small"), QStringLiteral("小版・3 分頁"), small, QStringLiteral("三個分頁，不擋聊天內容"),
         {{QStringLiteral("預約"), 1, 2, keys({"book", "my_bookings"})},
          {QStringLiteral("資訊"), 1, 3, keys({"hours", "map", "faq"})},
          {QStringLiteral("聯絡"), 1, 1, keys({"contact"})}}},
    };
    return list;
}

const RichMenuTabTemplate *RichMenuTabTemplate::byId(const QString &id)
{
    for (const RichMenuTabTemplate &t : all()) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

// Static, so it repeats the small/large bar height rule instead of calling tabBarHeight(). Tab
// widths come from splitEven and are laid left to right from x 0.
RichMenuAreas RichMenuTabTemplate::tabBarAreas(const QStringList &tabNames, int current, const QString &size)
{
    RichMenuAreas out;
    const QList<int> widths = splitEven(kRichMenuWidth, int(tabNames.size()));
    const int barHeight = size == QLatin1String("small") ? 200 : 250;
    int x = 0;
    for (int i = 0; i < int(tabNames.size()); ++i) {
        QString label = tabNames.at(i);
        // Labels are cut to 20 characters, the same limit validateArea puts on button labels.
        if (charCount(label) > 20) {
            // Cut by code points so a surrogate pair is never split.
            int units = 0;
            for (int n = 0; n < 20; ++n)
                units += (label.at(units).isHighSurrogate() && units + 1 < label.size()) ? 2 : 1;
            label = label.left(units);
        }
        RichMenuAction a;
        // The tab of the page itself becomes noop carrying the tab name, so no page links to
        // itself and no self-switch warning appears; the other tabs switch to page i.
        if (i == current) {
            a = StandardAction::byKey(QStringLiteral("noop"))->toAction(QString(), label);
        } else {
            a.type = kPage;
            a.label = label;
            a.page = i;
        }
        out.append(RichMenuArea{x, 0, widths.at(i), barHeight, a});
        x += widths.at(i);
    }
    return out;
}

QList<RichMenu> RichMenuTabTemplate::buildPages(const QString &mapUrl) const
{
    // All tab names are gathered first so that every page's bar lists every tab.
    QStringList names;
    for (const RichMenuTabSpec &t : tabs)
        names << t.label;
    QList<RichMenu> pages;
    for (int i = 0; i < int(tabs.size()); ++i) {
        const RichMenuTabSpec &tab = tabs.at(i);
        RichMenuAreas areas = tabBarAreas(names, i, size);
        // Rows share the height below the bar; for a large page that is 1686 minus 250, or 1436,
        // split over the tab's rows.
        const QList<int> rowHeights = splitEven(height() - tabBarHeight(), tab.rows);
        const QList<int> colWidths = splitEven(kRichMenuWidth, tab.cols);
        int k = 0;
        int y = tabBarHeight();
        for (int r = 0; r < tab.rows; ++r) {
            int x = 0;
            for (int c = 0; c < tab.cols; ++c) {
                // Keys are used row by row through k. A missing or unknown key gives
                // defaultActionFor(k + 1), so the fifth cell would be button 5.
                const StandardAction *s = k < tab.actionKeys.size() ? StandardAction::byKey(tab.actionKeys.at(k)) : nullptr;
                const RichMenuAction a = s ? s->toAction(mapUrl) : defaultActionFor(k + 1);
                areas.append(RichMenuArea{x, y, colWidths.at(c), rowHeights.at(r), a});
                x += colWidths.at(c);
                ++k;
            }
            y += rowHeights.at(r);
        }
        RichMenu::Options o;
        // pageIndex is set to the tab's position so the tab bar targets line up with the pages.
        o.pageIndex = i;
        o.areas = areas;
        pages.append(RichMenu(tab.label, size, std::move(o)));
    }
    return pages;
}

// ---- new areas

RichMenuAction defaultActionFor(int n)
{
    RichMenuAction a;
    // A message action whose text equals its label, so it passes validation as it stands.
    a.type = kMessage;
    a.label = QStringLiteral("按鈕 %1").arg(n);
    a.text = a.label;
    return a;
}

RichMenuArea newAreaFor(const QString &size, const RichMenuAreas &areas)
{
    const int pageHeight = richMenuHeight(size);
    const int w = 600;
    const int h = size == QLatin1String("small") ? 420 : 500;
    int x = 950;
    // Centers the area vertically and rounds to a multiple of 10. For large, (1686 - 500) / 2 =
    // 593 rounds to 590; for small, (843 - 420) / 2 = 211.5 rounds to 210.
    int y = int(std::round((pageHeight - h) / 2.0 / 10.0)) * 10;
    // Only an exact match of top-left corners counts as taken; a partly overlapping area does not
    // move the new one.
    const auto occupied = [&](int px, int py) {
        for (const RichMenuArea &a : areas) {
            if (a.x == px && a.y == py)
                return true;
        }
        return false;
    };
    // Steps 60 down and right, clamped to stay inside the page. After 20 steps the spot is
    // returned even if it is still taken.
    for (int moves = 0; moves < 20 && occupied(x, y); ++moves) {
        x = std::clamp(x + 60, 0, kRichMenuWidth - w);
        y = std::clamp(y + 60, 0, pageHeight - h);
    }
    // The default label numbers the new area one past the current count.
    return RichMenuArea{x, y, w, h, defaultActionFor(int(areas.size()) + 1)};
}

// ---- pages

namespace {

// Takes the list by value and sets each pageIndex to its position.
QList<RichMenu> renumbered(QList<RichMenu> pages)
{
    for (qsizetype i = 0; i < pages.size(); ++i)
        pages[i].pageIndex = int(i);
    return pages;
}

} // namespace

QList<RichMenu> remapPageTargets(const QList<RichMenu> &pages, const std::function<int(int)> &mapping)
{
    QList<RichMenu> out = pages;
    for (RichMenu &p : out) {
        RichMenuAreas areas = p.areas;
        bool changed = false;
        for (RichMenuArea &a : areas) {
            // Only page actions with a non-negative target are remapped. The mapping may return -1
            // for a removed page, which validateArea then reports as no page chosen.
            if (a.action.type == kPage && a.action.page && *a.action.page >= 0) {
                a.action.page = mapping(*a.action.page);
                changed = true;
            }
        }
        if (changed)
            p.areas = areas;
    }
    return renumbered(out);
}

QList<RichMenu> insertPage(const QList<RichMenu> &pages, const RichMenu &page, int position)
{
    // The position is clamped, so -5 inserts first and anything past the end appends.
    const int pos = std::clamp(position, 0, int(pages.size()));
    // Targets at or after pos shift up before the insert so they keep naming the same pages; with
    // pos 1, a target of 1 becomes 2. The inserted page's own targets are left as given.
    QList<RichMenu> out = remapPageTargets(pages, [pos](int t) { return t >= pos ? t + 1 : t; });
    out.insert(pos, page);
    return renumbered(out);
}

QList<RichMenu> removePage(const QList<RichMenu> &pages, int index)
{
    // An out-of-range index removes nothing but still renumbers.
    if (index < 0 || index >= pages.size())
        return renumbered(pages);
    QList<RichMenu> out = pages;
    out.removeAt(index);
    // Links to the removed page become -1, and later targets shift down by one to follow their
    // pages.
    return remapPageTargets(out, [index](int t) { return t == index ? -1 : (t > index ? t - 1 : t); });
}

QList<RichMenu> reorderPages(const QList<RichMenu> &pages, int from, int to)
{
    const int n = int(pages.size());
    // from equal to to is tested before clamping, so a to past the end still moves the page to the
    // last slot.
    if (from == to || from < 0 || from >= n)
        return renumbered(pages);
    const int dest = std::clamp(to, 0, n - 1);
    QList<int> order; // order[newPos] = oldPos
    for (int i = 0; i < n; ++i)
        order << i;
    order.removeAt(from);
    // Example: with n 4, from 0 and to 2, order is [1,2,0,3], newPosOf becomes [2,0,1,3], and a
    // target of 0 becomes 2.
    order.insert(dest, from);
    QList<int> newPosOf(n, -1);
    QList<RichMenu> out;
    for (int i = 0; i < n; ++i) {
        newPosOf[order.at(i)] = i;
        out.append(pages.at(order.at(i)));
    }
    // Targets that were already out of range become -1.
    return remapPageTargets(out, [newPosOf, n](int t) { return t < n ? newPosOf.at(t) : -1; });
}

bool isLineUserId(const QString &text)
{
    // Requires U followed by exactly 32 lowercase hex digits after trimming; uppercase hex is
    // rejected.
    static const QRegularExpression re(QStringLiteral("^U[0-9a-f]{32}$"));
    return re.match(text.trimmed()).hasMatch();
}

} // namespace models
