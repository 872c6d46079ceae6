/*
 * Reads the inbox records from the Worker's JSON through lenient helpers that turn any JSON value
 * into text, an integer, a flag, an instant or a list without failing, and writes them back under
 * the same keys. Each fromJson fills in defaults for blank values (status "open", mode "auto",
 * version 1, direction "in", type "text"), so callers never see these fields empty. A Conversation
 * keeps whether its staff key was present separately from the key's value, and withStaff and
 * keepStaffFrom carry that across partial records. The rest of the file turns statuses, senders,
 * message types, counts and instants into the inbox's display labels, comparing dates in local
 * time against a caller-given now.
 */
#include "features/inbox/data/inbox.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models::inbox {

namespace {

// A number that QJsonValue holds as a 64-bit integer reports LongLong through its variant. A
// fractional or out-of-range number reports Double, so it takes the floating-point paths of the
// callers.
bool isWholeNumber(const QJsonValue &v)
{
    return v.toVariant().typeId() == QMetaType::LongLong;
}

// Surrounding spaces are ignored, and an optional "0x" prefix in either case switches to base 16.
// For example, " 0x1F " gives 31, "42" gives 42, and "4.5" or "" give none.
std::optional<qint64> intFromText(const QString &raw)
{
    const QString t = raw.trimmed();
    bool ok = false;
    qint64 out = 0;
    if (t.startsWith(u"0x"_s, Qt::CaseInsensitive))
        out = t.mid(2).toLongLong(&ok, 16);
    else
        out = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return out;
}

// A name that is empty or only spaces falls back to a fixed text, so a list row never shows a
// blank name.
QString trimmedName(const QString &displayName)
{
    const QString t = displayName.trimmed();
    return t.isEmpty() ? u"LINE 使用者"_s : t;
}

// Writes an absent value as JSON null rather than leaving the key out, so the key is always
// present in the written object.
QJsonValue optInt(const std::optional<qint64> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString _s(const QJsonValue &v)
{
    // Null, undefined and any other type fall to the default branch and give an empty text.
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        if (isWholeNumber(v))
            return QString::number(v.toInteger());
        // The shortest text that reads back as the same double, such as 2.5 giving "2.5". A whole
        // value held as a double, such as 3.0, prints as "3" and gets ".0" appended below, so it
        // stays apart from the integer 3.
        QString text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        // Texts containing an exponent, or an 'n' as infinity and NaN print, are left as they are,
        // since adding ".0" to them would not form a number.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
            text += u".0"_s;
        return text;
    }
    case QJsonValue::Array:
        // Arrays and objects become their compact JSON text, so a structured value still shows as
        // something readable.
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

qint64 _i(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Double:
        // Out of 64 bits reads as 0, as a number no record could hold.
        return isWholeNumber(v) ? v.toInteger() : models::read::wholePart(v.toDouble()).value_or(0);
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    // Text goes through intFromText, so "12" gives 12, "0x10" gives 16, and "12abc" gives 0.
    case QJsonValue::String:
        return intFromText(v.toString()).value_or(0);
    default:
        return 0;
    }
}

std::optional<qint64> _iOrNull(const QJsonValue &v)
{
    // Only null and a missing key give none. The number 0, the text "abc" or false all give 0
    // through _i.
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return _i(v);
}

bool _b(const QJsonValue &v, bool fallback)
{
    // Any text other than "1" or "true" in any case is false, not the fallback. For example, "yes"
    // gives false, while an array or a missing key gives the fallback.
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0;
    case QJsonValue::String:
        return v.toString() == u"1"_s || v.toString().compare(u"true"_s, Qt::CaseInsensitive) == 0;
    default:
        return fallback;
    }
}

std::optional<QDateTime> _ts(const QJsonValue &v)
{
    // Numbers are cut toward zero through _i, and texts accept decimal or 0x-hex digits. Any other
    // type keeps secs at 0 and so gives none.
    qint64 secs = 0;
    if (v.isDouble())
        secs = _i(v);
    else if (v.isString())
        secs = intFromText(v.toString()).value_or(0);
    // Zero, negative values and unreadable texts all give none, never the epoch itself.
    if (secs <= 0)
        return std::nullopt;
    // Held in UTC: the same instant, shown in local time by every label, and
    // compared and sorted without a time-zone lookup per use.
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// Each element is read with _s, so [1, "a", ""] gives ["1", "a"]. A plain text that does not start
// with '[' gives an empty list, not a one-item list.
QStringList _strList(const QJsonValue &v)
{
    QStringList out;
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray()) {
            const QString s = _s(e);
            if (!s.isEmpty())
                out << s;
        }
    } else if (v.isString() && v.toString().trimmed().startsWith(u'[')) {
        // A text such as "[\"vip\",\"new\"]" is parsed and read again as an array. Text that does
        // not parse, or that parses to something other than an array, leaves the list empty.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray())
            return _strList(doc.array());
    }
    return out;
}

QJsonObject _map(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

// Milliseconds are dropped, so a write and a later read agree only to the second.
QJsonValue secondsOrNull(const std::optional<QDateTime> &t)
{
    return t ? QJsonValue(t->toSecsSinceEpoch()) : QJsonValue(QJsonValue::Null);
}

// ---- Conversation

QJsonObject ConversationChange::toJson() const
{
    // Members left unset are left out of the object rather than sent as null, so the request
    // carries only the fields being changed.
    QJsonObject o;
    const auto put = [&o](QLatin1StringView key, const std::optional<QString> &v) {
        if (v)
            o.insert(key, *v);
    };
    put("mode"_L1, mode);
    put("status"_L1, status);
    put("resolution"_L1, resolution);
    put("note"_L1, note);
    // The version is sent only when set, as the version the change was made against.
    if (version)
        o.insert("version"_L1, *version);
    return o;
}

QList<Conversation> Conversation::listOf(const QJsonObject &reply)
{
    QList<Conversation> out;
    // A reply without "items", or with a non-array value there, reads as an empty array and gives
    // an empty list.
    for (const QJsonValue &item : reply.value("items"_L1).toArray())
        if (item.isObject())
            out.append(fromJson(item.toObject()));
    return out;
}

Conversation Conversation::fromJson(const QJsonObject &o)
{
    // Each field goes through a lenient reader, so a missing or mistyped key gives the member's
    // default instead of failing the whole record.
    Conversation c;
    c.id = _i(o.value("id"_L1));
    c.lineUserId = _s(o.value("line_user_id"_L1));
    c.displayName = _s(o.value("display_name"_L1));
    c.pictureUrl = _s(o.value("picture_url"_L1));
    c.status = _s(o.value("status"_L1));
    if (c.status.isEmpty())
        c.status = u"open"_s;
    c.mode = _s(o.value("mode"_L1));
    if (c.mode.isEmpty())
        c.mode = u"auto"_s;
    // An assignee that is null, missing or reads as empty text stays none, so callers can test
    // only for presence.
    if (const QJsonValue a = o.value("assignee"_L1); !a.isNull() && !a.isUndefined() && !_s(a).isEmpty())
        c.assignee = _s(a);
    c.unread = _i(o.value("unread"_L1));
    c.lastMessage = _s(o.value("last_message"_L1));
    c.lastMessageAt = _ts(o.value("last_message_at"_L1));
    c.tags = _strList(o.value("tags"_L1));
    // A missing or zero version reads as 1, matching the struct default, so a record is never at
    // version 0.
    c.version = _i(o.value("version"_L1));
    if (c.version == 0)
        c.version = 1;
    c.updatedAt = _ts(o.value("updated_at"_L1));
    // Values below 1, including 0 and negatives, leave the reply window unset.
    if (const auto e = _iOrNull(o.value("reply_expires_at"_L1)); e && *e >= 1)
        c.replyExpiresAt = e;
    c.customerId = _iOrNull(o.value("customer_id"_L1));
    c.resolution = _s(o.value("resolution"_L1));
    // Presence of the key is recorded even when its value is null. This lets {"staff_member_id":
    // null} mean "no staff", while a record without the key says nothing about staff.
    c.staffKnown = o.contains("staff_member_id"_L1);
    c.staffMemberId = _iOrNull(o.value("staff_member_id"_L1));
    return c;
}

QJsonObject Conversation::toJson() const
{
    // Assignee, reply expiry and customer id are written as null when absent, so each key is
    // always present.
    QJsonObject o{
        {u"id"_s, id},
        {u"line_user_id"_s, lineUserId},
        {u"display_name"_s, displayName},
        {u"picture_url"_s, pictureUrl},
        {u"status"_s, status},
        {u"mode"_s, mode},
        {u"assignee"_s, assignee ? QJsonValue(*assignee) : QJsonValue(QJsonValue::Null)},
        {u"unread"_s, unread},
        {u"last_message"_s, lastMessage},
        {u"last_message_at"_s, secondsOrNull(lastMessageAt)},
        {u"tags"_s, QJsonArray::fromStringList(tags)},
        {u"version"_s, version},
        {u"updated_at"_s, secondsOrNull(updatedAt)},
        {u"reply_expires_at"_s, optInt(replyExpiresAt)},
        {u"customer_id"_s, optInt(customerId)},
        {u"resolution"_s, resolution},
    };
    // The staff key is written only when known. Reading the result back with fromJson therefore
    // restores the same staffKnown flag, with null mapping back to none.
    if (staffKnown)
        o.insert(u"staff_member_id"_s, optInt(staffMemberId));
    return o;
}

Conversation Conversation::copyWith(const Changes &c) const
{
    // Only the members set in the changes overwrite the copy. The id, version, assignee,
    // resolution and staff fields always carry over unchanged.
    Conversation out = *this;
    if (c.displayName)
        out.displayName = *c.displayName;
    if (c.pictureUrl)
        out.pictureUrl = *c.pictureUrl;
    if (c.status)
        out.status = *c.status;
    if (c.mode)
        out.mode = *c.mode;
    if (c.unread)
        out.unread = *c.unread;
    if (c.lastMessage)
        out.lastMessage = *c.lastMessage;
    // A set time replaces the old one, but a change cannot clear the time back to none.
    if (c.lastMessageAt)
        out.lastMessageAt = c.lastMessageAt;
    if (c.tags)
        out.tags = *c.tags;
    // The reply window can only be cleared here, never set to a new expiry.
    if (c.clearReplyWindow)
        out.replyExpiresAt.reset();
    return out;
}

// Marks the staff as known even when staffId is none, so the copy states "no staff" rather than
// "unknown".
Conversation Conversation::withStaff(std::optional<qint64> staffId) const
{
    Conversation out = *this;
    out.staffMemberId = staffId;
    out.staffKnown = true;
    return out;
}

Conversation Conversation::keepStaffFrom(const Conversation &previous) const
{
    // A record that says nothing about staff inherits the previous record's staff. For example, a
    // poll item without the key keeps staff 7 from the earlier detail, while one carrying null
    // keeps its null.
    if (staffKnown || !previous.staffKnown)
        return *this;
    return withStaff(previous.staffMemberId);
}

QString Conversation::name() const
{
    return trimmedName(displayName);
}

// ---- Contact

Contact Contact::fromJson(const QJsonObject &o)
{
    Contact c;
    c.lineUserId = _s(o.value("line_user_id"_L1));
    c.displayName = _s(o.value("display_name"_L1));
    c.pictureUrl = _s(o.value("picture_url"_L1));
    c.phone = _s(o.value("phone"_L1));
    c.tags = _strList(o.value("tags"_L1));
    c.note = _s(o.value("note"_L1));
    // A missing "followed" reads as true, while a present false or 0 reads as false.
    c.followed = _b(o.value("followed"_L1), true);
    c.staffMemberId = _iOrNull(o.value("staff_member_id"_L1));
    return c;
}

QJsonObject Contact::toJson() const
{
    return {
        {u"line_user_id"_s, lineUserId},   {u"display_name"_s, displayName},
        {u"picture_url"_s, pictureUrl},    {u"phone"_s, phone},
        {u"tags"_s, QJsonArray::fromStringList(tags)},
        {u"note"_s, note},                 {u"followed"_s, followed},
        {u"staff_member_id"_s, optInt(staffMemberId)},
    };
}

QString Contact::name() const
{
    return trimmedName(displayName);
}

// ---- UpcomingBooking

UpcomingBooking UpcomingBooking::fromJson(const QJsonObject &o)
{
    UpcomingBooking b;
    b.id = _i(o.value("id"_L1));
    b.code = _s(o.value("code"_L1));
    b.serviceId = _i(o.value("service_id"_L1));
    b.serviceName = _s(o.value("service_name"_L1));
    const QJsonValue resource = o.value("resource_id"_L1);
    // A non-null resource_id wins. Only when it is null or missing is staff_id read, so toJson's
    // "staff_id" key reads back into the same member.
    b.staffId = !resource.isNull() && !resource.isUndefined() ? _iOrNull(resource) : _iOrNull(o.value("staff_id"_L1));
    b.staffName = _s(o.value("resource_name"_L1));
    // The name follows the same order as the id, with the resource's name first and the staff name
    // as fallback.
    if (b.staffName.isEmpty())
        b.staffName = _s(o.value("staff_name"_L1));
    b.lineUserId = _s(o.value("line_user_id"_L1));
    b.customerName = _s(o.value("customer_name"_L1));
    b.phone = _s(o.value("phone"_L1));
    b.startAt = _ts(o.value("start_at"_L1));
    b.endAt = _ts(o.value("end_at"_L1));
    b.status = _s(o.value("status"_L1));
    b.note = _s(o.value("note"_L1));
    b.reason = _s(o.value("reason"_L1));
    b.source = _s(o.value("source"_L1));
    b.createdAt = _ts(o.value("created_at"_L1));
    b.updatedAt = _ts(o.value("updated_at"_L1));
    b.version = _i(o.value("version"_L1));
    b.amount = _iOrNull(o.value("amount"_L1));
    b.customerConfirmedAt = _ts(o.value("customer_confirmed_at"_L1));
    // Answers that are not objects or whose value text is empty are skipped. A missing label falls
    // back to the key, so {"key":"age","value_text":"30"} gives ("age", "30").
    if (const QJsonValue list = o.value("field_list"_L1); list.isArray()) {
        for (const QJsonValue &e : list.toArray()) {
            if (!e.isObject())
                continue;
            const QJsonObject f = e.toObject();
            const QString value = _s(f.value("value_text"_L1));
            if (value.isEmpty())
                continue;
            QString label = _s(f.value("label"_L1));
            if (label.isEmpty())
                label = _s(f.value("key"_L1));
            b.fields.append({label, value});
        }
    }
    return b;
}

QJsonObject UpcomingBooking::toJson() const
{
    return {
        {u"id"_s, id},
        {u"code"_s, code},
        {u"service_id"_s, serviceId},
        {u"service_name"_s, serviceName},
        {u"staff_id"_s, optInt(staffId)},
        {u"staff_name"_s, staffName},
        {u"line_user_id"_s, lineUserId},
        {u"customer_name"_s, customerName},
        {u"phone"_s, phone},
        {u"start_at"_s, secondsOrNull(startAt)},
        {u"end_at"_s, secondsOrNull(endAt)},
        {u"status"_s, status},
        {u"note"_s, note},
        {u"reason"_s, reason},
        {u"source"_s, source},
        {u"created_at"_s, secondsOrNull(createdAt)},
        {u"updated_at"_s, secondsOrNull(updatedAt)},
        {u"version"_s, version},
        {u"amount"_s, optInt(amount)},
    };
}

QString UpcomingBooking::statusLabel() const
{
    static const QHash<QString, QString> labels{
        {u"held"_s, u"暫保留"_s},      {u"pending"_s, u"待確認"_s},   {u"confirmed"_s, u"已確認"_s},
        {u"rejected"_s, u"已婉拒"_s},  {u"cancelled"_s, u"已取消"_s}, {u"expired"_s, u"已逾期"_s},
        {u"checked_in"_s, u"已報到"_s}, {u"completed"_s, u"已完成"_s}, {u"no_show"_s, u"未到"_s},
    };
    // An unknown status is returned unchanged, so a new server status still shows as its raw text.
    return labels.value(status, status);
}

// ---- ConversationDetail

ConversationDetail ConversationDetail::fromJson(const QJsonObject &o)
{
    ConversationDetail d;
    // A missing or non-object "conversation" reads from an empty object, leaving the
    // conversation's members at their defaults.
    d.conversation = Conversation::fromJson(_map(o.value("conversation"_L1)));
    const QJsonObject contact = _map(o.value("contact"_L1));
    // Without a contact object, the contact is built from the conversation's fields. Phone and
    // note stay empty, and followed stays true.
    if (contact.isEmpty()) {
        const Conversation &c = d.conversation;
        d.contact.lineUserId = c.lineUserId;
        d.contact.displayName = c.displayName;
        d.contact.pictureUrl = c.pictureUrl;
        d.contact.tags = c.tags;
        d.contact.staffMemberId = c.staffMemberId;
    } else {
        d.contact = Contact::fromJson(contact);
    }
    // An element that is not an object is read from an empty object, so it still adds a booking
    // whose members keep their defaults.
    for (const QJsonValue &b : o.value("bookings"_L1).toArray())
        d.bookings.append(UpcomingBooking::fromJson(_map(b)));
    return d;
}

// ---- Message

Message Message::fromJson(const QJsonObject &o)
{
    Message m;
    m.id = _i(o.value("id"_L1));
    m.direction = _s(o.value("direction"_L1));
    if (m.direction.isEmpty())
        m.direction = u"in"_s;
    m.sender = _s(o.value("sender"_L1));
    m.msgType = _s(o.value("msg_type"_L1));
    if (m.msgType.isEmpty())
        m.msgType = u"text"_s;
    m.text = _s(o.value("text"_L1));
    m.sendStatus = _s(o.value("send_status"_L1));
    m.error = _s(o.value("error"_L1));
    m.createdAt = _ts(o.value("created_at"_L1));
    m.deleted = _b(o.value("deleted"_L1));
    m.delivery = _s(o.value("delivery"_L1));
    return m;
}

QJsonObject Message::toJson() const
{
    return {
        {u"id"_s, id},
        {u"direction"_s, direction},
        {u"sender"_s, sender},
        {u"msg_type"_s, msgType},
        {u"text"_s, text},
        {u"send_status"_s, sendStatus},
        {u"error"_s, error},
        {u"created_at"_s, secondsOrNull(createdAt)},
        {u"deleted"_s, deleted},
        {u"delivery"_s, delivery},
    };
}

QString Message::senderEmail() const
{
    const qsizetype open = sender.lastIndexOf(u'(');
    if (open > 0 && sender.endsWith(u')'))
        return sender.left(open);
    return sender;
}

QString Message::senderLabel() const
{
    // Fixed sender kinds map to fixed labels, and an empty sender gets the staff label. Any other
    // sender shows as the part of it before the last '(' through senderEmail.
    if (sender == u"ai"_s)
        return u"AI"_s;
    if (sender == u"auto"_s)
        return u"自動"_s;
    if (sender == u"broadcast"_s)
        return u"群發"_s;
    if (sender == u"system"_s)
        return u"系統"_s;
    if (sender.isEmpty())
        return u"客服"_s;
    return senderEmail();
}

QString Message::typeLabel() const
{
    static const QHash<QString, QString> labels{
        {u"image"_s, u"圖片"_s},     {u"video"_s, u"影片"_s},       {u"audio"_s, u"語音訊息"_s},
        {u"file"_s, u"檔案"_s},      {u"location"_s, u"位置資訊"_s}, {u"sticker"_s, u"貼圖"_s},
        {u"imagemap"_s, u"圖文訊息"_s}, {u"template"_s, u"範本訊息"_s}, {u"flex"_s, u"Flex 訊息"_s},
    };
    // Any type missing from the table, including "text", gets the same generic label.
    return labels.value(msgType, u"訊息"_s);
}

// ---- CannedReply

CannedReply CannedReply::fromJson(const QJsonObject &o)
{
    CannedReply r;
    r.id = _i(o.value("id"_L1));
    r.title = _s(o.value("title"_L1));
    r.text = _s(o.value("text"_L1));
    r.sort = _i(o.value("sort"_L1));
    r.shortcut = _s(o.value("shortcut"_L1));
    r.category = _s(o.value("category"_L1));
    return r;
}

QJsonObject CannedReply::toJson() const
{
    // Only the editable fields are written. The id and sort are not part of the object.
    return {{u"title"_s, title}, {u"text"_s, text}, {u"shortcut"_s, shortcut}, {u"category"_s, category}};
}

const QRegularExpression &CannedReply::shortcutPattern()
{
    // The whole text must be a '/' followed by 1 to 20 lowercase letters, digits, '_' or '-'. For
    // example, "/hi" matches, while "/Hi", "hi" and "/" do not.
    static const QRegularExpression pattern(u"\\A/[a-z0-9_-]{1,20}\\z"_s);
    return pattern;
}

const QStringList &CannedReply::variables()
{
    static const QStringList list{u"{顧客名}"_s, u"{店名}"_s,       u"{電話}"_s,         u"{地址}"_s,
                                  u"{地圖}"_s,   u"{下次預約}"_s,   u"{下次預約服務}"_s, u"{下次預約人員}"_s,
                                  u"{預約代碼}"_s, u"{今天}"_s};
    return list;
}

QString CannedReply::variableHint(const QString &variable)
{
    // The hints pair with variables() by index, so both lists must keep the same length and order.
    static const QStringList hints{u"顧客姓名（沒有時用 LINE 名稱）"_s, u"店家名稱"_s, u"店家電話"_s,
                                   u"店家地址"_s, u"店家地圖連結"_s, u"顧客下一筆預約的日期時間"_s,
                                   u"下一筆預約的服務"_s, u"下一筆預約的人員／資源"_s,
                                   u"下一筆預約的代碼"_s, u"今天日期"_s};
    const qsizetype at = variables().indexOf(variable);
    // A variable missing from the list gives an empty hint rather than indexing out of range.
    return at < 0 ? QString() : hints.at(at);
}

QString resolutionLabel(const QString &resolution)
{
    if (resolution == u"resolved"_s)
        return u"已解決"_s;
    if (resolution == u"booked"_s)
        return u"已預約"_s;
    if (resolution == u"no_action"_s)
        return u"無需處理"_s;
    if (resolution == u"spam"_s)
        return u"垃圾訊息"_s;
    return resolution;
}

} // namespace models::inbox

namespace models::inbox {

QString clockTime(const std::optional<QDateTime> &t)
{
    // Converts to local time before formatting. An absent time gives an empty text.
    return t ? t->toLocalTime().toString(u"HH:mm"_s) : QString();
}

QString dayLabel(const QDateTime &t, const QDateTime &now)
{
    // Both instants are compared as local dates, so a time a few minutes before local midnight
    // counts as the previous day.
    const QDate day = t.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return u"今天"_s;
    // Yesterday is found by stepping back 86400 seconds from now in local time and taking that
    // date.
    if (day == now.toLocalTime().addSecs(-86400).date())
        return u"昨天"_s;
    // Qt numbers the days of the week 1 for Monday through 7 for Sunday, so the table starts at
    // Monday and is indexed by dayOfWeek - 1.
    static const QString weekdays[] = {u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    const QString tail = u"%1 月 %2 日（週%3）"_s.arg(day.month()).arg(day.day()).arg(weekdays[day.dayOfWeek() - 1]);
    // The year is prefixed only when the day falls outside the current year.
    return day.year() == today.year() ? tail : u"%1 年 "_s.arg(day.year()) + tail;
}

QString relativeTime(const std::optional<QDateTime> &t, const QDateTime &now)
{
    if (!t)
        return {};
    // The gap is positive for past instants. A future instant gives a negative gap and skips both
    // "just now" and the minutes form.
    const qint64 elapsed = t->secsTo(now);
    if (elapsed >= 0 && elapsed < 60)
        return u"剛剛"_s;
    // Minutes are whole and cut down. For example, 150 seconds gives 2, and 3599 seconds gives 59.
    if (elapsed >= 0 && elapsed < 3600)
        return u"%1 分鐘前"_s.arg(elapsed / 60);
    const QDate day = t->toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // An instant an hour or more earlier the same day shows as its clock time, not as minutes.
    if (day == today)
        return t->toLocalTime().toString(u"HH:mm"_s);
    if (day == now.toLocalTime().addSecs(-86400).date())
        return u"昨天"_s;
    if (day.year() == today.year())
        return u"%1/%2"_s.arg(day.month()).arg(day.day());
    return u"%1/%2/%3"_s.arg(day.year()).arg(day.month()).arg(day.day());
}

QString countText(qint64 count)
{
    // Counts from 100 upward show as "99+", and 99 still shows as "99". The count is not checked
    // for being negative.
    return count >= 100 ? u"99+"_s : QString::number(count);
}

} // namespace models::inbox
