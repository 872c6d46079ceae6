/*
 * Reads and writes broadcast, message, quota and estimate records, checks message content before
 * it is saved, and builds open-slot announcements. Reading is lenient: the _s, _i and _iOrNull
 * helpers turn missing or ill-typed values into empty strings, zero or nullopt instead of failing.
 * fromJson falls back to the text type, or keeps the default status, when those fields are empty.
 * toJson writes only the fields each message type uses, and BroadcastDraft equality compares those
 * written forms. Text limits are counted in code points of the trimmed text.
 */
#include "features/broadcast/data/broadcast_models.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace models::broadcast {

namespace {

using read::cutToWhole;

// Treats an absent key and an explicit null the same way.
bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The first of the keys that holds a value, read by _i; 0 when none does.
qint64 firstOf(const QJsonObject &o, std::initializer_list<QLatin1StringView> keys)
{
    // Keys are tried in order, so "recipients" wins over "recipient_count" and "total". A present
    // but unreadable value still stops the search: "recipients": "abc" gives 0 even when "total"
    // is 50.
    for (const QLatin1StringView key : keys)
        if (const QJsonValue v = o.value(key); present(v))
            return _i(v);
    return 0;
}

QString weekday(const QDate &date)
{
    static const QString kDays[] = {u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. An invalid date gives 0, which maps to an
    // empty string.
    const int d = date.dayOfWeek();
    return d >= 1 && d <= 7 ? kDays[d - 1] : QString();
}

} // namespace

QString _s(const QJsonValue &v)
{
    return customers::_s(v);
}

qint64 _i(const QJsonValue &v)
{
    if (v.isDouble())
        return cutToWhole(v.toDouble());
    // Strings are trimmed and parsed in base 10. "12.5" or "1e3" fail and give 0. Booleans, arrays
    // and objects also give 0.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<qint64> _iOrNull(const QJsonValue &v)
{
    // Only an empty string counts as absent here. " " goes on to _i and gives 0, not nullopt.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return std::nullopt;
    return _i(v);
}

QJsonValue _jsonish(const QJsonValue &v)
{
    return customers::_jsonish(v);
}

QJsonObject _map(const QJsonValue &v)
{
    return customers::_map(v);
}

qsizetype codePoints(const QString &text)
{
    qsizetype n = 0;
    // A valid surrogate pair counts once, and a lone surrogate also counts once. "a" followed by
    // an emoji has size 3 but counts as 2.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// ---- status

QString BroadcastStatus::label(const QString &status)
{
    if (status == "draft"_L1)
        return u"草稿"_s;
    if (status == "scheduled"_L1)
        return u"已排程"_s;
    if (status == "sending"_L1)
        return u"傳送中"_s;
    if (status == "sent"_L1)
        return u"已送出"_s;
    if (status == "cancelled"_L1)
        return u"已取消"_s;
    if (status == "failed"_L1)
        return u"失敗"_s;
    // An unknown status is returned as it is, so new server states still display.
    return status;
}

// Together these define the allowed actions. A sending broadcast can be cancelled but not edited
// or deleted. Sent and failed allow none of the three actions.
bool BroadcastStatus::editable(const QString &status)
{
    return status == "draft"_L1 || status == "scheduled"_L1;
}

bool BroadcastStatus::deletable(const QString &status)
{
    return status == "draft"_L1 || status == "scheduled"_L1 || status == "cancelled"_L1;
}

bool BroadcastStatus::cancellable(const QString &status)
{
    return status == "scheduled"_L1 || status == "sending"_L1;
}

const QStringList &personalVariables()
{
    static const QStringList kVars = {u"{顧客名}"_s, u"{下次預約}"_s, u"{下次預約服務}"_s, u"{下次預約人員}"_s,
                                      u"{預約代碼}"_s, u"{服務}"_s,   u"{時間}"_s,         u"{人員}"_s};
    return kVars;
}

// ---- messages

BroadcastMessage BroadcastMessage::fromJson(const QJsonObject &o)
{
    BroadcastMessage m;
    const QString type = _s(o.value("type"_L1));
    // A missing or unknown type becomes text. toJson and validate then treat the message as plain
    // text.
    m.type = (type == "card"_L1 || type == "open_slots"_L1) ? type : u"text"_s;
    m.text = _s(o.value("text"_L1));
    m.title = _s(o.value("title"_L1));
    m.imageUrl = _s(o.value("image_url"_L1));
    m.buttonLabel = _s(o.value("button_label"_L1));
    m.buttonUrl = _s(o.value("button_url"_L1));
    m.date = _s(o.value("date"_L1));
    m.serviceId = _iOrNull(o.value("service_id"_L1));
    const QJsonValue times = _jsonish(o.value("times"_L1));
    // Only the array form of "times" is read; any other result from _jsonish leaves times empty.
    if (times.isArray())
        for (const QJsonValue &t : times.toArray())
            m.times << _s(t);
    // serviceName is read for display, but toJson never writes it or serviceMeta back.
    m.serviceName = _s(o.value("service_name"_L1));
    return m;
}

QJsonObject BroadcastMessage::toJson() const
{
    QJsonObject o;
    if (isCard()) {
        o.insert("type"_L1, u"card"_s);
        o.insert("title"_L1, title.trimmed());
        o.insert("text"_L1, text.trimmed());
        if (const QString image = imageUrl.trimmed(); !image.isEmpty())
            o.insert("image_url"_L1, image);
        const QString label = buttonLabel.trimmed(), link = buttonUrl.trimmed();
        // The label is sent only together with a link, but a link may go alone. Label "Book" with
        // no link sends neither. A link with no label sends only button_url.
        if (!label.isEmpty() && !link.isEmpty())
            o.insert("button_label"_L1, label);
        if (!link.isEmpty())
            o.insert("button_url"_L1, link);
    } else if (isOpenSlots()) {
        o.insert("type"_L1, u"open_slots"_s);
        o.insert("date"_L1, date);
        o.insert("service_id"_L1, serviceId ? QJsonValue(*serviceId) : QJsonValue(QJsonValue::Null));
        // service_id is sent as an explicit null when unset. Times past kMaxTimes are dropped
        // here, while validate rejects them.
        o.insert("times"_L1, QJsonArray::fromStringList(times.mid(0, kMaxTimes)));
        if (const QString t = title.trimmed(); !t.isEmpty())
            o.insert("title"_L1, t);
        if (const QString t = text.trimmed(); !t.isEmpty())
            o.insert("text"_L1, t);
    } else {
        o.insert("type"_L1, u"text"_s);
        o.insert("text"_L1, text.trimmed());
    }
    return o;
}

BroadcastMessage BroadcastMessage::copyWith(const QString &newButtonLabel, const QString &newButtonUrl,
                                            const QString &newImageUrl, const QString &newText,
                                            const QString &newTitle, const std::optional<QString> &newType) const
{
    // Every text field is replaced, even with an empty value. The type changes only when one is
    // given. Date, service and times are kept.
    BroadcastMessage m = *this;
    m.buttonLabel = newButtonLabel;
    m.buttonUrl = newButtonUrl;
    m.imageUrl = newImageUrl;
    m.text = newText;
    m.title = newTitle;
    if (newType)
        m.type = *newType;
    return m;
}

std::optional<QString> BroadcastMessage::validate() const
{
    // Rules run in order and return the first failing message, or nullopt when all pass.
    const QString t = title.trimmed(), body = text.trimmed();
    if (isOpenSlots()) {
        // Title and text may be empty here, because toJson leaves them out.
        if (date.isEmpty() || !serviceId)
            return u"空檔推播缺少日期或服務"_s;
        if (times.isEmpty())
            return u"請至少選一個時段"_s;
        if (times.size() > kMaxTimes)
            return u"每則最多 10 個時段"_s;
        if (codePoints(t) > 40)
            return u"標題最多 40 字"_s;
        if (codePoints(body) > 300)
            return u"補充說明最多 300 字"_s;
        return std::nullopt;
    }
    if (isCard()) {
        const QString image = imageUrl.trimmed(), label = buttonLabel.trimmed(), link = buttonUrl.trimmed();
        if (t.isEmpty() && body.isEmpty())
            return u"卡片需要標題或內文"_s;
        if (codePoints(t) > 100)
            return u"卡片標題最多 100 字"_s;
        if (codePoints(body) > 1000)
            return u"卡片內文最多 1000 字"_s;
        if (!image.isEmpty() && !image.startsWith("https://"_L1))
            return u"圖片網址必須以 https:// 開頭"_s;
        if (!label.isEmpty() && link.isEmpty())
            return u"有按鈕文字時需要填按鈕連結"_s;
        static const QRegularExpression kLink(u"^(https?://|line://|tel:)"_s);
        if (!link.isEmpty() && !kLink.match(link).hasMatch())
            return u"按鈕連結需以 https://、http://、line:// 或 tel: 開頭"_s;
        if (codePoints(label) > 20)
            return u"按鈕文字最多 20 字"_s;
        return std::nullopt;
    }
    if (body.isEmpty())
        return u"訊息內容不可空白"_s;
    if (codePoints(body) > 5000)
        return u"單則訊息最多 5000 字"_s;
    return std::nullopt;
}

bool BroadcastMessage::personal() const
{
    // Only text, title and button label are searched for placeholders, not the URLs.
    for (const QString &v : personalVariables())
        if (text.contains(v) || title.contains(v) || buttonLabel.contains(v))
            return true;
    return false;
}

// ---- broadcasts

Broadcast Broadcast::fromJson(const QJsonObject &o)
{
    Broadcast b;
    b.id = _i(o.value("id"_L1));
    b.title = _s(o.value("title"_L1));
    b.segment = customers::CustomerSegment::fromJson(o.value("segment"_L1));
    const QJsonValue messages = _jsonish(o.value("messages"_L1));
    if (messages.isArray())
        for (const QJsonValue &m : messages.toArray())
            b.messages << BroadcastMessage::fromJson(_map(m));
    // An empty status keeps the field's default.
    if (const QString status = _s(o.value("status"_L1)); !status.isEmpty())
        b.status = status;
    b.scheduledAt = _ts(o.value("scheduled_at"_L1));
    // Each count accepts alternate key names; see firstOf.
    b.recipients = firstOf(o, {"recipients"_L1, "recipient_count"_L1, "total"_L1});
    b.sent = firstOf(o, {"sent"_L1, "sent_count"_L1});
    b.failed = firstOf(o, {"failed"_L1, "failed_count"_L1});
    b.error = _s(o.value("error"_L1));
    b.updatedAt = _ts(o.value("updated_at"_L1));
    b.sentAt = _ts(o.value("sent_at"_L1));
    b.mode = _s(o.value("mode"_L1));
    const QJsonObject progress = _map(o.value("progress"_L1));
    for (auto it = progress.begin(); it != progress.end(); ++it)
        b.progressCounts.insert(it.key(), _i(it.value()));
    return b;
}

QString Broadcast::displayTitle() const
{
    const QString t = title.trimmed();
    return t.isEmpty() ? u"未命名群發"_s : t;
}

bool Broadcast::personal() const
{
    // Push mode counts as personal even when no message holds a placeholder.
    return mode == "push"_L1
        || std::any_of(messages.begin(), messages.end(), [](const BroadcastMessage &m) { return m.personal(); });
}

std::optional<std::pair<qint64, qint64>> Broadcast::progressNumbers() const
{
    qint64 done = 0, total = 0;
    // Per-state counts, when present, take over from recipients, sent and failed. {sent:30,
    // failed:5, pending:65} gives (35, 100). Without them, recipients 200, sent 150 and failed 10
    // give (160, 200).
    if (progressCounts.isEmpty()) {
        total = recipients;
        done = sent + failed;
    } else {
        for (const qint64 n : progressCounts)
            total += n;
        done = progressCounts.value(u"sent"_s) + progressCounts.value(u"failed"_s)
            + progressCounts.value(u"cancelled"_s);
    }
    // A total below 1 gives nullopt, which also keeps progress from dividing by zero.
    if (total < 1)
        return std::nullopt;
    return std::pair(done, total);
}

std::optional<double> Broadcast::progress() const
{
    const auto numbers = progressNumbers();
    if (!numbers)
        return std::nullopt;
    // The clamp bounds the result, since done can exceed total: sent 12 of recipients 10 would
    // otherwise give 1.2.
    return std::clamp(double(numbers->first) / double(numbers->second), 0.0, 1.0);
}

// ---- quota and estimate

MessageQuota MessageQuota::fromJson(const QJsonObject &reply)
{
    // Like broadcastOf, this accepts a nested "quota" object or a flat reply.
    const QJsonValue inner = reply.value("quota"_L1);
    const QJsonObject o = inner.isObject() ? inner.toObject() : reply;
    MessageQuota q;
    if (const QString type = _s(o.value("type"_L1)); !type.isEmpty())
        q.type = type;
    q.limit = _i(o.value("limit"_L1));
    q.used = _i(o.value("used"_L1));
    q.remaining = _i(o.value("remaining"_L1));
    q.month = _s(o.value("month"_L1));
    return q;
}

BroadcastEstimate BroadcastEstimate::fromJson(const QJsonValue &value)
{
    const QJsonObject o = _map(value);
    BroadcastEstimate e;
    e.recipients = _i(o.value("recipients"_L1));
    e.messagesNeeded = _i(o.value("messages_needed"_L1));
    // Absent means unknown, which keeps it distinct from a known 0.
    e.quotaRemaining = _iOrNull(o.value("quota_remaining"_L1));
    return e;
}

// ---- open-slot announcements

QString openSlotsDefaultTitle(const QDate &date, const QDate &today)
{
    // Month 3, day 7 gives a title that starts with 3/7, followed by the weekday in full-width
    // parentheses.
    if (date.year() == today.year() && date.month() == today.month() && date.day() == today.day())
        return u"今天還有空位"_s;
    return QString::number(date.month()) + u'/' + QString::number(date.day()) + u"（"_s + weekday(date)
        + u"）還有空位"_s;
}

QList<BroadcastMessage> buildOpenSlotsMessages(const QDate &date, const QList<OpenSlotsPick> &picks,
                                               const QString &text, const QString &title, const QDate &today)
{
    // Zero-padded year-month-day, so month 3, day 7 ends in "-03-07".
    const QString dateText = u"%1-%2-%3"_s.arg(date.year(), 4, 10, QLatin1Char('0'))
                                 .arg(date.month(), 2, 10, QLatin1Char('0'))
                                 .arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString cardTitle = title.trimmed().isEmpty() ? openSlotsDefaultTitle(date, today) : title.trimmed();
    const QString note = text.trimmed();
    QList<BroadcastMessage> out;
    for (const OpenSlotsPick &pick : picks) {
        // At most three messages are built. Picks with no times are skipped and do not count
        // toward the three.
        if (out.size() >= 3)
            break;
        QStringList times = pick.times;
        // Duplicates are removed before sorting. The sort is by string, so "09:00" comes before
        // "14:30".
        times.removeDuplicates();
        std::sort(times.begin(), times.end());
        if (times.isEmpty())
            continue;
        BroadcastMessage m;
        m.type = u"open_slots"_s;
        m.text = note;
        m.title = cardTitle;
        m.date = dateText;
        m.serviceId = pick.serviceId;
        // The cap applies after sorting, so the earliest strings are kept.
        m.times = times.mid(0, BroadcastMessage::kMaxTimes);
        m.serviceName = pick.serviceName;
        m.serviceMeta = pick.meta;
        out << m;
    }
    return out;
}

bool BroadcastDraft::operator==(const BroadcastDraft &other) const
{
    // Equality uses the written forms. "hi " equals "hi", and serviceName or serviceMeta
    // differences are ignored. Message order matters, and name is compared exactly.
    if (name != other.name || segment.toJson() != other.segment.toJson() || messages.size() != other.messages.size())
        return false;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).toJson() != other.messages.at(i).toJson())
            return false;
    return true;
}

} // namespace models::broadcast
