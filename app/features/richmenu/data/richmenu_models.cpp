/*
 * Reads and writes the rich-menu pages, groups and area actions as JSON, and adds small helpers
 * for sizes, text length, byte counts and picture headers. Readers are lenient about kinds:
 * numbers and integer text are both taken as ids or geometry, and missing or null values fall back
 * to defaults. The lists (areas, pages, items) are the exception: a present list of the wrong
 * kind, or a bad field in a page, makes the whole read return nullopt with the text in `error`.
 * Group reads pass the group's id and status down into each page, then renumber the pages in
 * order. Each page carries a local key, built from its id or from a process-wide counter.
 */
#include "features/richmenu/data/richmenu_models.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace models {

namespace {

// Ids and time stamps: a number's whole part, a text that spells an integer.
std::optional<qint64> optWhole(const QJsonValue &v)
{
    if (v.isDouble())
        return read::wholePart(v.toDouble());
    // Integer text only: "12" gives 12, while "12.5" or " 12x" fails the conversion and falls
    // through to nullopt.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<int> optInt(const QJsonValue &v)
{
    const auto n = optWhole(v);
    // A whole value outside int's range gives nullopt rather than a wrapped value.
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return int(*n);
}

// Geometry and indexes: a number rounded (halves away from zero), a text
// that spells an integer; anything else 0.
int whole(const QJsonValue &v)
{
    if (v.isDouble()) {
        // std::round sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3; NaN and
        // infinities give 0, and huge values are clamped to the int range before the cast.
        const double r = std::round(v.toDouble());
        if (!std::isfinite(r))
            return 0;
        return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
    }
    if (v.isString()) {
        bool ok = false;
        // Text goes through toInt, so "40" gives 40 but "40.0" fails and the field becomes 0.
        const int n = v.toString().toInt(&ok);
        if (ok)
            return n;
    }
    return 0;
}

QString readText(const QJsonValue &v, const QString &fallback = {})
{
    // Only absent or null values take the fallback; an empty string or any other kind is converted
    // to text.
    if (v.isUndefined() || v.isNull())
        return fallback;
    return read::anyAsText(v);
}

// A present, non-null key of the wrong kind fails the whole read.
bool listField(const QJsonObject &o, QLatin1StringView key, QJsonArray &out, QString *error)
{
    const QJsonValue v = o.value(key);
    // A missing or null list counts as empty and succeeds, so a reply without "areas" gives a page
    // with no areas.
    if (v.isUndefined() || v.isNull()) {
        out = {};
        return true;
    }
    if (!v.isArray()) {
        read::reportWrongKind(error, key, QStringLiteral("不是清單"));
        return false;
    }
    out = v.toArray();
    return true;
}

// Atomic so that keys made on different threads stay distinct; each call takes the next number,
// giving "n1", "n2" and so on.
std::atomic<qint64> g_keyCounter{0};

} // namespace

// ---- action

RichMenuAction RichMenuAction::copyWith(const Changes &c) const
{
    RichMenuAction a = *this;
    if (c.type)
        a.type = *c.type;
    if (c.label)
        a.label = *c.label;
    if (c.data)
        a.data = *c.data;
    if (c.uri)
        a.uri = *c.uri;
    if (c.text)
        a.text = *c.text;
    // An empty optional means "unchanged", so copyWith can set a page number but never clear one.
    if (c.page)
        a.page = c.page;
    return a;
}

QJsonObject RichMenuAction::toJson() const
{
    QJsonObject o{{QStringLiteral("type"), type}, {QStringLiteral("label"), label}};
    // Only the field that belongs to the type is written; any other type gets just type and label.
    // A page action with no page writes null.
    if (type == QLatin1String("postback"))
        o.insert(QStringLiteral("data"), data);
    else if (type == QLatin1String("uri"))
        o.insert(QStringLiteral("uri"), uri);
    else if (type == QLatin1String("message"))
        o.insert(QStringLiteral("text"), text);
    else if (type == QLatin1String("page"))
        o.insert(QStringLiteral("page"), page ? QJsonValue(*page) : QJsonValue());
    return o;
}

RichMenuAction RichMenuAction::fromJson(const QJsonObject &o)
{
    RichMenuAction a;
    // The type defaults to "postback" when absent or null.
    a.type = readText(o.value(QLatin1String("type")), QStringLiteral("postback"));
    a.label = readText(o.value(QLatin1String("label")));
    a.data = readText(o.value(QLatin1String("data")));
    a.uri = readText(o.value(QLatin1String("uri")));
    a.text = readText(o.value(QLatin1String("text")));
    a.page = optInt(o.value(QLatin1String("page")));
    return a;
}

size_t qHash(const RichMenuAction &a, size_t seed)
{
    // The presence flag is hashed too, so a missing page and a page of INT_MIN hash differently.
    return qHashMulti(seed, a.type, a.label, a.data, a.uri, a.text, a.page.value_or(INT_MIN), a.page.has_value());
}

// ---- area

RichMenuArea RichMenuArea::copyWith(const Changes &c) const
{
    RichMenuArea a = *this;
    a.x = c.x.value_or(x);
    a.y = c.y.value_or(y);
    a.w = c.w.value_or(w);
    a.h = c.h.value_or(h);
    if (c.action)
        a.action = *c.action;
    return a;
}

QJsonObject RichMenuArea::toJson() const
{
    return {{QStringLiteral("x"), x},
            {QStringLiteral("y"), y},
            {QStringLiteral("w"), w},
            {QStringLiteral("h"), h},
            {QStringLiteral("action"), action.toJson()}};
}

RichMenuArea RichMenuArea::fromJson(const QJsonObject &o)
{
    RichMenuArea a;
    a.x = whole(o.value(QLatin1String("x")));
    a.y = whole(o.value(QLatin1String("y")));
    a.w = whole(o.value(QLatin1String("w")));
    a.h = whole(o.value(QLatin1String("h")));
    const QJsonValue act = o.value(QLatin1String("action"));
    // An action that is missing or not an object leaves the default-constructed action.
    if (act.isObject())
        a.action = RichMenuAction::fromJson(act.toObject());
    return a;
}

QString RichMenuArea::toString() const
{
    return QStringLiteral("Area(%1,%2 %3x%4 %5)").arg(x).arg(y).arg(w).arg(h).arg(action.type);
}

size_t qHash(const RichMenuArea &a, size_t seed)
{
    return qHashMulti(seed, a.x, a.y, a.w, a.h, a.action);
}

bool areaListsEqual(const RichMenuAreas &a, const RichMenuAreas &b)
{
    // Lists that share one data buffer are equal without comparing elements; otherwise sizes, then
    // each area in order, are compared.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i)))
            return false;
    }
    return true;
}

// ---- page

QString RichMenu::newLocalKey()
{
    // Local keys start with "n", while saved pages get "p" plus their id in the constructor, so
    // the two kinds never collide.
    return QStringLiteral("n") + QString::number(++g_keyCounter);
}

RichMenu::RichMenu(QString name, QString sz, Options o)
    : id(o.id), groupId(o.groupId), pageIndex(o.pageIndex), pageName(std::move(name)), size(std::move(sz)),
      chatBarText(std::move(o.chatBarText)), areas(std::move(o.areas)), hasImage(o.hasImage),
      status(std::move(o.status)), lineRichMenuId(std::move(o.lineRichMenuId)), publishedAt(o.publishedAt),
      updatedAt(o.updatedAt)
{
    // A given key wins; a saved page gets "p" plus its id; an unsaved one takes the next counter
    // key.
    if (o.localKey)
        localKey = *o.localKey;
    else if (id)
        localKey = QStringLiteral("p") + QString::number(*id);
    else
        localKey = newLocalKey();
}

RichMenu RichMenu::copyWith(const Changes &c) const
{
    RichMenu p = *this;
    // Like the action's page, id and groupId can be set here but not cleared; size, status, LINE
    // id, times and localKey always carry over, so the copy keeps its identity.
    if (c.id)
        p.id = c.id;
    if (c.groupId)
        p.groupId = c.groupId;
    p.pageIndex = c.pageIndex.value_or(pageIndex);
    if (c.pageName)
        p.pageName = *c.pageName;
    if (c.chatBarText)
        p.chatBarText = *c.chatBarText;
    if (c.areas)
        p.areas = *c.areas;
    p.hasImage = c.hasImage.value_or(hasImage);
    return p;
}

RichMenu RichMenu::cloneAsNew(const std::optional<QString> &name) const
{
    // Only the chat-bar text and areas are passed, so the constructor finds no id or key and gives
    // the copy a fresh "n" key.
    Options o;
    o.chatBarText = chatBarText;
    o.areas = areas;
    return RichMenu(name.value_or(pageName), size, std::move(o));
}

bool RichMenu::sameContent(const RichMenu &other) const
{
    // Ids, page index, image flag and status are ignored; only what the user edits is compared.
    return pageName == other.pageName && size == other.size && chatBarText == other.chatBarText
        && areaListsEqual(areas, other.areas);
}

QJsonObject RichMenu::toWriteJson() const
{
    QJsonArray list;
    for (const RichMenuArea &a : areas)
        list.append(a.toJson());
    // QJsonObject sorts its keys; the order only matters to a reader of the text.
    return {{QStringLiteral("page_name"), pageName},
            {QStringLiteral("size"), size},
            {QStringLiteral("chat_bar_text"), chatBarText},
            {QStringLiteral("areas"), list}};
}

int RichMenu::height() const
{
    return richMenuHeight(size);
}

std::optional<RichMenu> RichMenu::fromJson(const QJsonObject &o, std::optional<qint64> gid,
                                           const QString &groupStatus, QString *error)
{
    QJsonArray list;
    // The areas field is checked first; a non-list value there fails the page, and through it the
    // whole group.
    if (!listField(o, QLatin1String("areas"), list, error))
        return std::nullopt;
    const QJsonValue lineId = o.value(QLatin1String("line_rich_menu_id"));
    // A LINE id that is present but not text fails the read, unlike other text fields, which are
    // converted.
    if (!lineId.isUndefined() && !lineId.isNull() && !lineId.isString()) {
        read::reportWrongKind(error, QLatin1String("line_rich_menu_id"), QStringLiteral("不是文字"));
        return std::nullopt;
    }
    Options opt;
    opt.id = optWhole(o.value(QLatin1String("id")));
    // The group's own id, when given, overrides whatever group_id the page carries.
    opt.groupId = gid ? gid : optWhole(o.value(QLatin1String("group_id")));
    opt.pageIndex = whole(o.value(QLatin1String("page_index")));
    opt.chatBarText = readText(o.value(QLatin1String("chat_bar_text")), QStringLiteral("選單"));
    for (const QJsonValue &v : std::as_const(list)) {
        if (v.isObject())
            opt.areas.append(RichMenuArea::fromJson(v.toObject()));
    }
    const QJsonValue img = o.value(QLatin1String("has_image"));
    // Only a boolean true or the number 1 counts as having an image; "true" as text or 2 do not.
    opt.hasImage = (img.isBool() && img.toBool()) || (img.isDouble() && img.toDouble() == 1.0);
    opt.status = groupStatus;
    if (lineId.isString())
        opt.lineRichMenuId = lineId.toString();
    opt.publishedAt = optWhole(o.value(QLatin1String("published_at")));
    opt.updatedAt = optWhole(o.value(QLatin1String("updated_at")));
    QJsonValue nameValue = o.value(QLatin1String("page_name"));
    // "name" is read only when "page_name" is absent or null, so an empty "page_name" is kept as
    // empty.
    if (nameValue.isUndefined() || nameValue.isNull())
        nameValue = o.value(QLatin1String("name"));
    // Any size other than "small", such as "medium" or a missing value, is stored as "large".
    const QString sz = readText(o.value(QLatin1String("size")), QStringLiteral("large")) == QLatin1String("small")
        ? QStringLiteral("small")
        : QStringLiteral("large");
    return RichMenu(readText(nameValue), sz, std::move(opt));
}

// ---- group

bool RichMenuGroup::locked() const
{
    return status == QLatin1String("published") || status == QLatin1String("archived");
}

QStringList RichMenuGroup::pageNames() const
{
    QStringList names;
    for (const RichMenu &p : pages)
        names << p.pageName;
    return names;
}

RichMenuGroup RichMenuGroup::copyWith(const Changes &c) const
{
    RichMenuGroup g = *this;
    if (c.name)
        g.name = *c.name;
    if (c.pages)
        g.pages = *c.pages;
    return g;
}

QJsonObject RichMenuGroup::toCreateJson() const
{
    QJsonArray list;
    for (const RichMenu &p : pages)
        list.append(p.toWriteJson());
    return {{QStringLiteral("name"), name}, {QStringLiteral("pages"), list}};
}

std::optional<RichMenuGroup> RichMenuGroup::fromJson(const QJsonObject &o, QString *error)
{
    RichMenuGroup g;
    g.id = optWhole(o.value(QLatin1String("id")));
    g.status = readText(o.value(QLatin1String("status")), QStringLiteral("draft"));
    g.name = readText(o.value(QLatin1String("name")));
    g.publishedAt = optWhole(o.value(QLatin1String("published_at")));
    g.updatedAt = optWhole(o.value(QLatin1String("updated_at")));
    QJsonArray list;
    if (!listField(o, QLatin1String("pages"), list, error))
        return std::nullopt;
    for (const QJsonValue &v : std::as_const(list)) {
        if (!v.isObject())
            continue;
        // The group's status is given to every page, and one failing page fails the whole group.
        auto page = RichMenu::fromJson(v.toObject(), g.id, g.status, error);
        if (!page)
            return std::nullopt;
        g.pages.append(std::move(*page));
    }
    // Pages are sorted by their stored index with ties kept in file order, then renumbered from 0:
    // indexes 5, 2, 2 become the two 2s first as 0 and 1, then the 5 as 2.
    std::stable_sort(g.pages.begin(), g.pages.end(),
                     [](const RichMenu &a, const RichMenu &b) { return a.pageIndex < b.pageIndex; });
    for (qsizetype i = 0; i < g.pages.size(); ++i)
        g.pages[i].pageIndex = int(i);
    return g;
}

std::optional<RichMenuGroupList> RichMenuGroupList::fromJson(const QJsonObject &o, QString *error)
{
    RichMenuGroupList out;
    QJsonArray list;
    // As with pages, one group that fails to read fails the whole list.
    if (!listField(o, QLatin1String("items"), list, error))
        return std::nullopt;
    for (const QJsonValue &v : std::as_const(list)) {
        if (!v.isObject())
            continue;
        auto g = RichMenuGroup::fromJson(v.toObject(), error);
        if (!g)
            return std::nullopt;
        out.items.append(std::move(*g));
    }
    out.defaultGroupId = optWhole(o.value(QLatin1String("default_group_id")));
    return out;
}

std::optional<RichMenuGroup> richMenuGroupFrom(const QJsonObject &reply, QString *error)
{
    // Three reply shapes are accepted in this order: a "group" object, an "item" object, or the
    // reply itself when it has an id and a pages list.
    const QJsonValue group = reply.value(QLatin1String("group"));
    if (group.isObject())
        return RichMenuGroup::fromJson(group.toObject(), error);
    const QJsonValue item = reply.value(QLatin1String("item"));
    if (item.isObject())
        return RichMenuGroup::fromJson(item.toObject(), error);
    const QJsonValue id = reply.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull() && reply.value(QLatin1String("pages")).isArray())
        return RichMenuGroup::fromJson(reply, error);
    return std::nullopt;
}

// ---- picture header

QString ImageHeader::toString() const
{
    return QStringLiteral("%1 %2x%3").arg(mime).arg(width).arg(height);
}

std::optional<ImageHeader> parseImageHeader(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const auto at = [&](qsizetype i) { return quint8(bytes[i]); };
    static const quint8 png[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    // At least 24 bytes are needed so the four-byte width at 16 and height at 20 can be read after
    // the signature check.
    if (n >= 24 && std::equal(png, png + 8, bytes.begin(), [](quint8 a, char b) { return a == quint8(b); })) {
        // Bytes 12 to 15 must hold the first chunk's type; anything else is treated as no usable
        // header.
        if (at(12) != 'I' || at(13) != 'H' || at(14) != 'D' || at(15) != 'R')
            return std::nullopt;
        const auto be32 = [&](qsizetype i) {
            return (qint64(at(i)) << 24) | (qint64(at(i + 1)) << 16) | (qint64(at(i + 2)) << 8) | qint64(at(i + 3));
        };
        const qint64 w = be32(16);
        const qint64 h = be32(20);
        if (w == 0 || h == 0)
            return std::nullopt;
        return ImageHeader{QStringLiteral("image/png"), w, h};
    }
    // Anything that is neither this PNG form nor starting with FF D8 is not recognised.
    if (n < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return std::nullopt;
    qsizetype pos = 2;
    while (pos < n) {
        if (at(pos) != 0xFF)
            return std::nullopt;
        while (pos < n && at(pos) == 0xFF)
            ++pos;
        if (pos >= n)
            return std::nullopt;
        const quint8 marker = at(pos);
        // Markers 01 and D0 to D8 carry no length, so only the marker byte is stepped over.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            ++pos;
            continue;
        }
        // Reaching marker D9 or DA before a size marker means no size can be found.
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        // Ensures both length bytes at pos+1 and pos+2 exist before reading them.
        if (pos + 2 >= n)
            return std::nullopt;
        const int len = (at(pos + 1) << 8) | at(pos + 2);
        if (len < 2)
            return std::nullopt;
        // These markers hold the height at pos+4 and the width at pos+6, both big-endian; pos+7
        // must be in range first.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (pos + 7 >= n)
                return std::nullopt;
            const qint64 h = (at(pos + 4) << 8) | at(pos + 5);
            const qint64 w = (at(pos + 6) << 8) | at(pos + 7);
            if (w == 0 || h == 0)
                return std::nullopt;
            return ImageHeader{QStringLiteral("image/jpeg"), w, h};
        }
        // pos sits on the marker byte and the length counts its own two bytes, so the next segment
        // starts at pos+1+len: a marker at 3 with length 16 leads to 20.
        pos += len + 1;
    }
    return std::nullopt;
}

// ---- boxes

RmBox RmBox::of(const RichMenuArea &a)
{
    return {a.x, a.y, a.x + a.w, a.y + a.h};
}

RmBox RmBox::unionOf(const RichMenuAreas &areas)
{
    // Starts from an inverted box so any area narrows it in; with no areas the result stays
    // inverted, left greater than right.
    RmBox b{1073741824, 1073741824, -1073741824, -1073741824};
    for (const RichMenuArea &a : areas) {
        b.left = std::min(b.left, a.x);
        b.top = std::min(b.top, a.y);
        b.right = std::max(b.right, a.x + a.w);
        b.bottom = std::max(b.bottom, a.y + a.h);
    }
    return b;
}

QString RmBox::toString() const
{
    return QStringLiteral("RmBox(%1,%2,%3,%4)").arg(left).arg(top).arg(right).arg(bottom);
}

// ---- helpers

int richMenuHeight(const QString &size)
{
    // Anything but "small", including an empty string, gets the large height.
    return size == QLatin1String("small") ? 843 : 1686;
}

QString richMenuSizeLabel(const QString &size)
{
    return size == QLatin1String("small") ? QStringLiteral("小版") : QStringLiteral("大版");
}

int charCount(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair counts as one character and a lone surrogate as one too, so "a"
        // plus an emoji is 3 UTF-16 units but counts 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString fmtBytes(qint64 n)
{
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576)
        return QString::number(qRound64(double(n) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(double(n) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QList<int> splitEven(int total, int n)
{
    QList<int> parts;
    if (n < 1)
        return parts;
    // For a non-negative total the first `extra` parts get one more: 10 split in 3 gives 4, 3, 3,
    // summing back to 10.
    const int base = total / n;
    const int extra = total - n * base;
    parts.reserve(n);
    for (int i = 0; i < n; ++i)
        parts.append(i < extra ? base + 1 : base);
    return parts;
}

int countLinksTo(const QList<RichMenu> &pages, int index)
{
    int count = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Links from a page to itself are not counted.
        if (i == index)
            continue;
        for (const RichMenuArea &a : pages.at(i).areas) {
            if (a.action.type == QLatin1String("page") && a.action.page == index)
                ++count;
        }
    }
    return count;
}

std::optional<QList<RichMenuTestUser>> RichMenuTestUser::recentFrom(const QJsonObject &reply, QString *error)
{
    const auto wrong = [error](const QString &what) {
        if (error)
            *error = what;
        return std::nullopt;
    };
    const QJsonValue items = reply.value(QStringLiteral("items"));
    // A missing "items" is an empty success, but a present non-list fails the read.
    if (items.isUndefined())
        return QList<RichMenuTestUser>{};
    if (!items.isArray())
        return wrong(QStringLiteral("「items」應為清單"));
    QList<RichMenuTestUser> out;
    QSet<QString> seen;
    const QJsonArray list = items.toArray();
    for (const QJsonValue &v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QJsonValue id = o.value(QStringLiteral("line_user_id"));
        // Any present non-text id, null included, fails the whole read rather than skipping the
        // entry.
        if (!id.isUndefined() && !id.isString())
            return wrong(QStringLiteral("「line_user_id」應為文字"));
        const QString lineId = id.toString();
        // Entries with an empty id, or an id already seen, are skipped; the first occurrence wins,
        // and a duplicate's name is never checked.
        if (lineId.isEmpty() || seen.contains(lineId))
            continue;
        const QJsonValue name = o.value(QStringLiteral("display_name"));
        if (!name.isUndefined() && !name.isString())
            return wrong(QStringLiteral("「display_name」應為文字"));
        // A blank or whitespace-only name is replaced by the placeholder shown to the user.
        const QString shown = name.toString().trimmed();
        seen.insert(lineId);
        out.append({lineId, shown.isEmpty() ? QStringLiteral("（未命名顧客）") : shown});
        // Stops once kRecentMax distinct users are collected, so later valid entries are not read.
        if (out.size() >= kRecentMax)
            break;
    }
    return out;
}

} // namespace models
