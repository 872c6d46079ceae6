// The knowledge, missed question and tester records (declared in ai.h).

#include "features/ai/data/ai.h"

#include "features/ai/data/ai_read_lists.h"
#include "models/json_read.h"

#include <QSet>
#include <QTimeZone>

#include <limits>

using namespace Qt::StringLiterals;

namespace models {

using namespace ai_read;

namespace {

// Formats milliseconds with one decimal. For example, 1234 ms gives "1.2 秒".
QString oneDecimalSeconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1) + u" 秒"_s;
}

} // namespace

// ---- Knowledge

KbDoc KbDoc::fromJson(const QJsonObject &o)
{
    KbDoc d;
    d.id = whole(o.value("id"_L1));
    d.title = text(o.value("title"_L1));
    // Any source other than "file", including a missing one, becomes "text".
    d.source = text(o.value("source"_L1)) == "file"_L1 ? u"file"_s : u"text"_s;
    d.fileName = text(o.value("file_name"_L1));
    d.mime = text(o.value("mime"_L1));
    if (const QJsonValue content = o.value("content"_L1); content.isString())
        d.content = content.toString();
    // A numeric chars from the server wins. Otherwise the content length in UTF-16 units is used.
    // With neither present, chars keeps its default.
    if (const QJsonValue chars = o.value("chars"_L1); chars.isDouble())
        d.chars = whole(chars);
    else if (d.content)
        d.chars = d.content->size();
    // Any status other than "disabled" becomes "active".
    d.status = text(o.value("status"_L1)) == "disabled"_L1 ? u"disabled"_s : u"active"_s;
    d.excerpt = text(o.value("excerpt"_L1));
    d.createdAt = wholeOrNone(o.value("created_at"_L1));
    d.updatedAt = wholeOrNone(o.value("updated_at"_L1));
    return d;
}

std::optional<KbDoc> KbDoc::fromResponse(const QJsonObject &reply)
{
    QJsonValue v = reply.value("doc"_L1);
    // The reply is read under "item" only when read::isAbsent judges "doc" absent. A present "doc"
    // that is not an object gives none.
    if (read::isAbsent(v))
        v = reply.value("item"_L1);
    if (!v.isObject())
        return std::nullopt;
    return fromJson(v.toObject());
}

KbDoc KbDoc::copyWith(const Changes &c) const
{
    KbDoc d = *this;
    // Only the fields set in Changes are overwritten; every unset one keeps the copied value.
    if (c.title)
        d.title = *c.title;
    if (c.content)
        d.content = *c.content;
    if (c.status)
        d.status = *c.status;
    return d;
}

QString KbDoc::fileExt() const
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // No dot, or a trailing dot as in "notes.", gives an empty extension. "Report.PDF" gives
    // "pdf".
    if (dot < 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1).toLower();
}

std::optional<KbList> KbList::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray items;
    // When listOrMissing refuses the "items" field, the whole list fails with none.
    if (!listOrMissing(o, "items"_L1, items, error))
        return std::nullopt;
    KbList list;
    qint64 sum = 0;
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        const KbDoc doc = KbDoc::fromJson(item.toObject());
        // Disabled documents stay in the list but are left out of the fallback sum.
        if (!doc.disabled())
            sum += doc.chars;
        list.items.append(doc);
    }
    const QJsonValue total = o.value("total_chars"_L1);
    // The server's total_chars wins over the sum. For example, active documents of 100 and 50
    // chars plus a disabled one of 30 give 150 when total_chars is missing.
    list.totalChars = total.isDouble() ? whole(total) : sum;
    return list;
}

// ---- Missed questions

AiMiss AiMiss::fromJson(const QJsonObject &o)
{
    AiMiss m;
    m.id = whole(o.value("id"_L1));
    m.question = text(o.value("question"_L1));
    m.reply = text(o.value("reply"_L1));
    m.reason = text(o.value("reason"_L1), u"handoff"_s);
    // An absent or empty line_user_id leaves lineUserId unset rather than holding an empty string.
    if (const QJsonValue v = o.value("line_user_id"_L1); !read::isAbsent(v)) {
        if (const QString id = text(v); !id.isEmpty())
            m.lineUserId = id;
    }
    m.conversationId = wholeOrNone(o.value("conversation_id"_L1));
    // count falls back to 1, and reason and status also get fallbacks.
    m.count = whole(o.value("count"_L1), 1);
    m.status = text(o.value("status"_L1), u"open"_s);
    m.answer = text(o.value("answer"_L1));
    m.createdAt = wholeOrNone(o.value("created_at"_L1));
    m.lastAt = wholeOrNone(o.value("last_at"_L1));
    // lastAt falls back to createdAt, so open misses still sort by a time.
    if (!m.lastAt)
        m.lastAt = m.createdAt;
    m.updatedAt = wholeOrNone(o.value("updated_at"_L1));
    return m;
}

std::optional<AiMiss> AiMiss::fromResponse(const QJsonObject &reply)
{
    // Tries "miss" first, then "item". Unlike KbDoc::fromResponse, a non-object "miss" falls
    // through to "item".
    for (const auto key : {"miss"_L1, "item"_L1}) {
        if (const QJsonValue v = reply.value(key); v.isObject())
            return fromJson(v.toObject());
    }
    return std::nullopt;
}

AiMiss AiMiss::copyWith(const QString &newStatus, const std::optional<QString> &newAnswer) const
{
    AiMiss m = *this;
    m.status = newStatus;
    // The status is always replaced; the answer is replaced only when one is given.
    if (newAnswer)
        m.answer = *newAnswer;
    return m;
}

QString AiMiss::reasonLabel(const QString &reason)
{
    if (reason == "handoff"_L1)
        return u"轉真人"_s;
    if (reason == "fallback"_L1)
        return u"無法回答"_s;
    if (reason == "timeout"_L1)
        return u"回覆逾時"_s;
    if (reason == "error"_L1)
        return u"發生錯誤"_s;
    if (reason.isEmpty())
        return u"其他"_s;
    // Unknown reasons are shown as they are; only the empty reason gets the generic label.
    return reason;
}

// ---- Tester

AiSourceRef AiSourceRef::fromJson(const QJsonObject &o)
{
    return {wholeOrNone(o.value("doc_id"_L1)), text(o.value("title"_L1))};
}

AiAttempt AiAttempt::fromJson(const QJsonObject &o)
{
    AiAttempt a;
    a.model = text(o.value("model"_L1));
    const QString provider = text(o.value("provider"_L1));
    // A provider not in AiProvider::ids() is replaced by the one AiProvider::of derives from the
    // model.
    a.provider = AiProvider::ids().contains(provider) ? provider : AiProvider::of(a.model);
    a.ok = flag(o.value("ok"_L1));
    a.error = text(o.value("error"_L1));
    a.ms = whole(o.value("ms"_L1));
    return a;
}

QList<AiAttempt> AiAttempt::listFromJson(const QJsonValue &value)
{
    QList<AiAttempt> out;
    if (!value.isArray())
        return out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            continue;
        const AiAttempt a = fromJson(item.toObject());
        // Attempts without a model are dropped.
        if (!a.model.isEmpty())
            out.append(a);
    }
    return out;
}

QJsonObject AiAttempt::toJson() const
{
    return {{u"model"_s, model}, {u"provider"_s, provider}, {u"ok"_s, ok}, {u"error"_s, error}, {u"ms"_s, ms}};
}

QString AiAttempt::describe() const
{
    const QString label = AiProvider::chainLabel(model);
    if (ok)
        return label + u"：成功 "_s + oneDecimalSeconds(ms);
    // A failed attempt with nonzero ms shows the error label alone. One with zero ms is also
    // marked as skipped.
    if (ms != 0)
        return label + u"："_s + AiProvider::attemptErrorLabel(error);
    return label + u"："_s + AiProvider::attemptErrorLabel(error) + u"（跳過）"_s;
}

QString AiAttempt::describeAll(const QList<AiAttempt> &attempts)
{
    if (attempts.isEmpty())
        return {};
    QStringList parts;
    bool anyOk = false;
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        // The first 20 attempts each get one character from consecutive code points starting at
        // 0x2460. From the 21st on, the mark is the number in parentheses; for example, i = 20
        // gives "(21)".
        const QString mark = i < 20 ? QString(QChar(char16_t(0x2460 + i))) : u'(' + QString::number(i + 1) + u')';
        parts.append(mark + u' ' + attempts.at(i).describe());
        anyOk = anyOk || attempts.at(i).ok;
    }
    // When no attempt succeeded, a final step naming the handoff to human service is appended.
    if (!anyOk)
        parts.append(u"轉真人客服"_s);
    return parts.join(u" → "_s);
}

namespace {

// "service_name" else "service"; an object gives its "name" else "title".
QString namedValue(const QJsonObject &o, QLatin1StringView primary, QLatin1StringView secondary)
{
    QJsonValue v = o.value(primary);
    if (read::isAbsent(v))
        v = o.value(secondary);
    // For an object value, its "name" is read, else its "title"; any other value goes to text as
    // it is.
    if (v.isObject()) {
        const QJsonObject inner = v.toObject();
        v = inner.value("name"_L1);
        if (read::isAbsent(v))
            v = inner.value("title"_L1);
    }
    return text(v);
}

} // namespace

BookingIntent BookingIntent::fromJson(const QJsonObject &o)
{
    BookingIntent b;
    b.service = namedValue(o, "service_name"_L1, "service"_L1);
    b.resource = namedValue(o, "resource_name"_L1, "resource"_L1);
    b.date = text(o.value("date"_L1));
    b.time = text(o.value("time"_L1));
    b.period = text(o.value("period"_L1));
    b.quantity = wholeOrNone(o.value("quantity"_L1));
    QJsonValue action = o.value("action"_L1);
    // action falls back to "intent" when absent.
    if (read::isAbsent(action))
        action = o.value("intent"_L1);
    b.action = text(action);
    return b;
}

QList<std::pair<QString, QString>> BookingIntent::entries() const
{
    const QString unset = u"未指定"_s;
    QList<std::pair<QString, QString>> out;
    // Action and resource rows appear only when set. Service, date, time and quantity rows always
    // appear, showing "未指定" when empty.
    if (!action.isEmpty())
        out.append({u"動作"_s, actionLabel(action)});
    out.append({u"服務"_s, service.isEmpty() ? unset : service});
    if (!resource.isEmpty())
        out.append({u"對象"_s, resource});
    out.append({u"日期"_s, date.isEmpty() ? unset : dateLabel(date)});
    QString when = time;
    // An exact time wins over a period. For example, the period "morning" gives "上午（時段偏好）", and
    // unknown periods keep their raw name.
    if (when.isEmpty() && !period.isEmpty()) {
        QString name = period;
        if (period == "morning"_L1)
            name = u"上午"_s;
        else if (period == "afternoon"_L1)
            name = u"下午"_s;
        else if (period == "evening"_L1)
            name = u"晚上"_s;
        when = name + u"（時段偏好）"_s;
    }
    out.append({u"時間"_s, when.isEmpty() ? unset : when});
    out.append({u"人數"_s, quantity ? QString::number(*quantity) + u" 位"_s : unset});
    return out;
}

QString BookingIntent::dateLabel(const QString &date)
{
    // Accepts an ISO date or an ISO date-time; anything else is returned unchanged.
    QDate d = QDate::fromString(date.trimmed(), Qt::ISODate);
    if (!d.isValid())
        d = QDateTime::fromString(date.trimmed(), Qt::ISODate).date();
    if (!d.isValid())
        return date;
    static const QString weekdays = u"一二三四五六日"_s;
    // dayOfWeek runs from 1 (Monday) to 7, so dayOfWeek - 1 indexes the seven weekday characters.
    // The month and day carry no leading zeros.
    return QString::number(d.month()) + u'/' + QString::number(d.day()) + u"（週"_s + weekdays.at(d.dayOfWeek() - 1)
        + u"）"_s;
}

QString BookingIntent::actionLabel(const QString &action)
{
    // Three spellings mean a new booking and two mean a lookup; any other action is shown raw.
    if (action == "book"_L1 || action == "booking"_L1 || action == "create"_L1)
        return u"新預約"_s;
    if (action == "cancel"_L1)
        return u"取消預約"_s;
    if (action == "reschedule"_L1)
        return u"改期"_s;
    if (action == "my_bookings"_L1 || action == "list"_L1)
        return u"查詢預約"_s;
    return action;
}

std::optional<AiTestResult> AiTestResult::fromJson(const QJsonObject &o, QString *error)
{
    QJsonArray sources;
    // When listOrMissing refuses "sources", the whole result fails with none.
    if (!listOrMissing(o, "sources"_L1, sources, error))
        return std::nullopt;
    AiTestResult r;
    r.reply = text(o.value("reply"_L1));
    r.source = text(o.value("source"_L1), u"ai"_s);
    QSet<std::pair<qint64, QString>> seen;
    for (const QJsonValue &item : sources) {
        // A non-object source is taken as a bare title with no document id.
        const AiSourceRef ref = item.isObject() ? AiSourceRef::fromJson(item.toObject())
                                                : AiSourceRef{std::nullopt, text(item)};
        // Untitled references are dropped.
        if (ref.title.isEmpty())
            continue;
        // A reference without a document id is keyed apart from every id.
        const std::pair<qint64, QString> key{ref.docId ? *ref.docId : std::numeric_limits<qint64>::min(), ref.title};
        // A duplicate needs both the same id and the same title. The same title under two ids is
        // kept twice.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        r.sources.append(ref);
    }
    r.model = text(o.value("model"_L1));
    r.ms = whole(o.value("ms"_L1));
    r.neuronsEst = real(o.value("neurons_est"_L1));
    if (const QJsonValue intent = o.value("booking_intent"_L1); intent.isObject())
        r.bookingIntent = BookingIntent::fromJson(intent.toObject());
    r.fallbackUsed = flag(o.value("fallback_used"_L1));
    // An empty error string leaves error unset.
    if (const QJsonValue e = o.value("error"_L1); e.isString() && !e.toString().isEmpty())
        r.error = e.toString();
    r.attempts = AiAttempt::listFromJson(o.value("attempts"_L1));
    return r;
}

namespace {

struct SourceTexts {
    const char16_t *code;
    const char16_t *label;
    const char16_t *help;
};

// Maps each source code of a test reply to its short label and its help text.
constexpr SourceTexts kSourceTexts[] = {
    {u"ai", u"AI", u"由 AI 模型依系統風格指令與知識庫產生回覆"},
    {u"fallback", u"轉人工", u"AI 不知道答案、逾時或額度用盡，改用「無法回答時的訊息」並轉真人客服"},
    {u"handoff", u"轉人工", u"顧客要求真人客服，已轉接"},
    {u"booking", u"預約流程", u"偵測到預約意圖，交給預約流程（LINE 上會送出預約卡片）"},
    {u"disabled", u"已關閉", u"自動回覆或 AI 已關閉"},
    {u"skip_keyword", u"不回覆", u"訊息完全符合「回覆規則」的不回覆關鍵字，AI 不會回覆"},
};

// Linear scan over the table. An unknown code gives nullptr, so sourceLabel shows the raw code and
// sourceHelp shows an empty string.
const SourceTexts *sourceTexts(const QString &code)
{
    for (const SourceTexts &s : kSourceTexts) {
        if (code == QStringView(s.code))
            return &s;
    }
    return nullptr;
}

} // namespace

QString AiTestResult::sourceLabel(const QString &source)
{
    const SourceTexts *s = sourceTexts(source);
    return s ? QString::fromUtf16(s->label) : source;
}

QString AiTestResult::sourceHelp(const QString &source)
{
    const SourceTexts *s = sourceTexts(source);
    return s ? QString::fromUtf16(s->help) : QString();
}

QJsonObject ChatTurn::toJson() const
{
    return {{u"role"_s, role}, {u"text"_s, text}};
}

} // namespace models
