/*
 * Converts the Worker's customer JSON into the customer models and back. The underscore helpers
 * read any JSON value leniently into text, a whole number, a flag, a list or an instant, falling
 * back to empty or zero instead of failing, and every fromJson below builds on them. Only
 * CustomerDetail and CustomerPage report a malformed list, through their error text. The write
 * side sends only the changes that are set and writes segment keys in a fixed order. The rest
 * supplies the quick segments, the sort choices and the Chinese texts and dates of the screens.
 */
#include "features/customers/data/customers.h"

#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models::customers {

namespace {

using read::cutToWhole;

// Only a whole decimal text, with spaces around it allowed: "12.5" or "" give none, so callers can
// then try it as a double.
std::optional<qint64> wholeText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// A quick check before parsing: only text whose first non-space character opens an array or object
// is handed to the JSON parser.
bool startsLikeJson(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(u'[') || t.startsWith(u'{');
}

} // namespace

// Null and a missing key both give "", so an absent field reads the same as an empty one.
QString _s(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return {};
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // A whole double below 9e15 prints without a decimal point, so 42.0 gives "42". Other
        // values use the shortest round-trip form, so 0.1 gives "0.1". The bound keeps the qint64
        // cast inside the range where doubles are exact integers.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        // Arrays and objects come back as compact JSON text rather than "".
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Never fails: a number, flag or numeric text becomes a whole number, and anything else becomes 0.
qint64 _i(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Double:
        return cutToWhole(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString text = v.toString().trimmed();
        // A whole text is read exactly first, because a double loses digits beyond 2^53. Only then
        // is a text like "12.7" tried as a double.
        if (const auto whole = wholeText(text))
            return *whole;
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? cutToWhole(d) : 0;
    }
    default:
        return 0;
    }
}

// Keeps a missing value apart from 0: absent, null and "" give none, while "abc" still gives 0
// through _i.
std::optional<qint64> _iOrNull(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return std::nullopt;
    return _i(v);
}

// Only true, a nonzero number, "1" or "true" in any case count as set; "yes" and "0" give false.
bool _b(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0;
    case QJsonValue::String: {
        const QString text = v.toString();
        return text == u"1"_s || text.compare(u"true"_s, Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

// Some answers hold a list or object as JSON text, and this unwraps such text. The value comes
// back unchanged when it is not a string, does not start like JSON or does not parse.
QJsonValue _jsonish(const QJsonValue &v)
{
    if (!v.isString() || !startsLikeJson(v.toString()))
        return v;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return v;
    // A document that parsed is either an array or an object: the text ["vip","new"] becomes a
    // two-item array.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Anything that is neither an object nor the JSON text of one gives an empty object, which callers
// treat as nothing given.
QJsonObject _map(const QJsonValue &v)
{
    const QJsonValue d = _jsonish(v);
    return d.isObject() ? d.toObject() : QJsonObject();
}

// Items are converted with _s and blanks dropped, so ["a", "", null, 3] gives a and 3.
QStringList _strList(const QJsonValue &v)
{
    QStringList out;
    const QJsonValue d = _jsonish(v);
    if (!d.isArray())
        return out;
    for (const QJsonValue &e : d.toArray())
        if (QString s = _s(e); !s.isEmpty())
            out << s;
    return out;
}

// Only positive ids are kept: [3, "4", 0, -1, "x"] gives 3 and 4.
QList<qint64> _intList(const QJsonValue &v)
{
    QList<qint64> out;
    const QJsonValue d = _jsonish(v);
    if (!d.isArray())
        return out;
    for (const QJsonValue &e : d.toArray())
        if (const qint64 n = _i(e); n > 0)
            out << n;
    return out;
}

// Reads seconds since the epoch, given as a number or a whole-number text; zero, negative and
// unreadable values give none.
std::optional<QDateTime> _instant(const QJsonValue &v)
{
    std::optional<qint64> seconds;
    if (v.isDouble() && std::isfinite(v.toDouble()))
        seconds = cutToWhole(v.toDouble());
    else if (v.isString())
        seconds = wholeText(v.toString());
    // Beyond year 9999 QDateTime has no local form worth showing.
    if (!seconds || *seconds <= 0 || *seconds > 253402300799LL)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds);
}

// A missing or empty next_booking gives none; a present one keeps an unreadable start as an empty
// start inside it.
std::optional<NextBooking> NextBooking::fromJson(const QJsonValue &v)
{
    const QJsonObject o = _map(v);
    if (o.isEmpty())
        return std::nullopt;
    return NextBooking{_instant(o.value("start_at"_L1)), _s(o.value("service_name"_L1))};
}

// Missing keys give empty or zero members rather than a failure, so even {} yields a Customer with
// id 0.
Customer Customer::fromJson(const QJsonObject &o)
{
    Customer c;
    c.id = _i(o.value("id"_L1));
    c.lineUserId = _s(o.value("line_user_id"_L1));
    c.name = _s(o.value("name"_L1));
    c.displayName = _s(o.value("display_name"_L1));
    c.pictureUrl = _s(o.value("picture_url"_L1));
    c.phone = _s(o.value("phone"_L1));
    c.email = _s(o.value("email"_L1));
    c.birthday = _s(o.value("birthday"_L1));
    c.note = _s(o.value("note"_L1));
    // tags and fields may arrive as real JSON or as JSON text, and _strList and _map accept both.
    c.tags = _strList(o.value("tags"_L1));
    c.fields = _map(o.value("fields"_L1));
    c.source = _s(o.value("source"_L1));
    c.blocked = _b(o.value("blocked"_L1));
    c.visitCount = _i(o.value("visit_count"_L1));
    c.noShowCount = _i(o.value("no_show_count"_L1));
    c.cancelCount = _i(o.value("cancel_count"_L1));
    c.totalSpent = _i(o.value("total_spent"_L1));
    c.firstVisitAt = _instant(o.value("first_visit_at"_L1));
    c.lastVisitAt = _instant(o.value("last_visit_at"_L1));
    c.nextBooking = NextBooking::fromJson(o.value("next_booking"_L1));
    c.followed = _b(o.value("followed"_L1));
    c.createdAt = _instant(o.value("created_at"_L1));
    c.updatedAt = _instant(o.value("updated_at"_L1));
    return c;
}

// Only the changes that are set are written, so the body carries just the keys to change; a set
// empty string is still sent.
QJsonObject Customer::Changes::toJson() const
{
    QJsonObject o;
    if (name)
        o.insert("name"_L1, *name);
    if (phone)
        o.insert("phone"_L1, *phone);
    if (email)
        o.insert("email"_L1, *email);
    if (birthday)
        o.insert("birthday"_L1, *birthday);
    if (note)
        o.insert("note"_L1, *note);
    if (tags)
        o.insert("tags"_L1, QJsonArray::fromStringList(*tags));
    // fields goes as its whole answers object, in which empty answers have no key.
    if (fields)
        o.insert("fields"_L1, fields->toJson());
    if (blocked)
        o.insert("blocked"_L1, *blocked);
    return o;
}

// Unlike Changes, every key is sent here, empty strings and an empty tag list included.
QJsonObject NewCustomer::toJson() const
{
    return {{"name"_L1, name},   {"phone"_L1, phone}, {"email"_L1, email},
            {"birthday"_L1, birthday}, {"note"_L1, note}, {"tags"_L1, QJsonArray::fromStringList(tags)}};
}

// Applies to a copy the same rule as Changes::toJson: only the changes that are set replace
// members.
Customer Customer::copyWith(const Changes &ch) const
{
    Customer c = *this;
    if (ch.name)
        c.name = *ch.name;
    if (ch.phone)
        c.phone = *ch.phone;
    if (ch.email)
        c.email = *ch.email;
    if (ch.birthday)
        c.birthday = *ch.birthday;
    if (ch.note)
        c.note = *ch.note;
    if (ch.tags)
        c.tags = *ch.tags;
    if (ch.fields)
        c.fields = ch.fields->toJson();
    if (ch.blocked)
        c.blocked = *ch.blocked;
    return c;
}

// Returns the first non-blank of name, display name and phone, trimmed; when all are blank it
// returns the fixed unnamed label.
QString Customer::label() const
{
    for (const QString *text : {&name, &displayName, &phone})
        if (const QString t = text->trimmed(); !t.isEmpty())
            return t;
    return u"未命名顧客"_s;
}

// Known sources get their screen wording, "admin" and "app" share one, and an unknown source is
// shown as stored.
QString Customer::sourceLabel() const
{
    if (source == "line"_L1)
        return u"LINE"_s;
    if (source == "booking"_L1)
        return u"預約"_s;
    if (source == "admin"_L1 || source == "app"_L1)
        return u"後台建立"_s;
    if (source == "import"_L1)
        return u"匯入"_s;
    if (source.isEmpty())
        return u"—"_s;
    return source;
}

// Fails only when bookings is present but is not a list. A missing customer object gives an empty
// Customer, and booking items that are not objects read as empty bookings.
std::optional<CustomerDetail> CustomerDetail::fromJson(const QJsonObject &o, QString *error)
{
    CustomerDetail d;
    d.customer = Customer::fromJson(_map(o.value("customer"_L1)));
    const QJsonValue bookings = o.value("bookings"_L1);
    if (!bookings.isUndefined() && !bookings.isNull()) {
        if (!bookings.isArray()) {
            if (error)
                *error = u"顧客資料格式不正確：bookings 不是清單"_s;
            return std::nullopt;
        }
        for (const QJsonValue &b : bookings.toArray())
            d.bookings << inbox::UpcomingBooking::fromJson(_map(b));
    }
    // _iOrNull keeps a missing conversation apart from id 0.
    d.conversationId = _iOrNull(o.value("conversation_id"_L1));
    return d;
}

CustomerDetail CustomerDetail::withCustomer(const Customer &c) const
{
    CustomerDetail d = *this;
    d.customer = c;
    return d;
}

// A booking is upcoming only with a start after now and a live status, so one without a start is
// never upcoming. stable_sort keeps the Worker's order for equal starts.
QList<inbox::UpcomingBooking> CustomerDetail::upcoming(const QDateTime &now) const
{
    static const QStringList live{u"held"_s, u"pending"_s, u"confirmed"_s, u"checked_in"_s};
    QList<inbox::UpcomingBooking> out;
    for (const auto &b : bookings)
        if (b.startAt && *b.startAt > now && live.contains(b.status))
            out << b;
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return *a.startAt < *b.startAt; });
    return out;
}

// Every booking not upcoming, matched by id, ordered newest first with undated ones last. A
// cancelled booking set for tomorrow therefore lands here, at the top.
QList<inbox::UpcomingBooking> CustomerDetail::past(const QDateTime &now) const
{
    QList<qint64> upcomingIds;
    for (const auto &b : upcoming(now))
        upcomingIds << b.id;
    QList<inbox::UpcomingBooking> out;
    for (const auto &b : bookings)
        if (!upcomingIds.contains(b.id))
            out << b;
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        // A dated booking sorts before an undated one, and two undated ones compare equal, which
        // keeps the ordering strict and weak.
        if (!a.startAt || !b.startAt)
            return a.startAt.has_value() && !b.startAt.has_value();
        return *a.startAt > *b.startAt;
    });
    return out;
}

// A missing count reads as 0.
CustomerTag CustomerTag::fromJson(const QJsonObject &o)
{
    return {_s(o.value("tag"_L1)), _i(o.value("count"_L1))};
}

// Unlike Customer, lists here are strict: an items value that is not a list, an item that is not
// an object or a total that is not a number fails the whole page.
std::optional<CustomerPage> CustomerPage::fromJson(const QJsonObject &o, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<CustomerPage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CustomerPage page;
    const QJsonValue items = o.value("items"_L1);
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            return fail(u"顧客清單格式不正確：items 不是清單"_s);
        for (const QJsonValue &item : items.toArray()) {
            if (!item.isObject())
                return fail(u"顧客清單格式不正確：項目不是物件"_s);
            page.items << Customer::fromJson(item.toObject());
        }
    }
    const QJsonValue total = o.value("total"_L1);
    // Without total, the total is the number of items read, so 3 items give 3.
    if (total.isUndefined() || total.isNull())
        page.total = page.items.size();
    else if (!total.isDouble())
        return fail(u"顧客清單格式不正確：total 不是數字"_s);
    else
        page.total = cutToWhole(total.toDouble());
    return page;
}

// The label falls back to the key and the type to "text"; saveToCustomer stays unset when it is
// empty.
BookingFormField BookingFormField::fromJson(const QJsonObject &o)
{
    BookingFormField f;
    f.key = _s(o.value("key"_L1));
    const QString label = _s(o.value("label"_L1));
    f.label = label.isEmpty() ? f.key : label;
    const QString type = _s(o.value("type"_L1));
    f.type = type.isEmpty() ? u"text"_s : type;
    f.options = _strList(o.value("options"_L1));
    f.placeholder = _s(o.value("placeholder"_L1));
    f.help = _s(o.value("help"_L1));
    if (const QString save = _s(o.value("save_to_customer"_L1)); !save.isEmpty())
        f.saveToCustomer = save;
    return f;
}

// booking_form and its fields may each be real JSON or JSON text; fields without a key are
// dropped.
QList<BookingFormField> BookingFormField::listFromSettings(const QJsonObject &settings)
{
    QList<BookingFormField> out;
    const QJsonValue fields = _jsonish(_map(settings.value("booking_form"_L1)).value("fields"_L1));
    if (!fields.isArray())
        return out;
    for (const QJsonValue &e : fields.toArray()) {
        BookingFormField f = fromJson(_map(e));
        if (!f.key.isEmpty())
            out << f;
    }
    return out;
}

// Each missing or unreadable filter reads as off or empty. birthday_month is either the word
// "current" or a month number.
CustomerSegment CustomerSegment::fromJson(const QJsonValue &v)
{
    const QJsonObject o = _map(v);
    CustomerSegment s;
    s.tagsAny = _strList(o.value("tags_any"_L1));
    s.tagsAll = _strList(o.value("tags_all"_L1));
    s.excludeTags = _strList(o.value("exclude_tags"_L1));
    s.lastVisitBeforeDays = _iOrNull(o.value("last_visit_before_days"_L1));
    s.lastVisitWithinDays = _iOrNull(o.value("last_visit_within_days"_L1));
    s.neverVisited = _b(o.value("never_visited"_L1));
    const QJsonValue month = o.value("birthday_month"_L1);
    if (month.isString() && month.toString() == "current"_L1)
        s.birthdayMonth = u"current"_s;
    else if (const auto n = _iOrNull(month))
        s.birthdayMonth = *n;
    s.serviceIds = _intList(o.value("service_ids"_L1));
    s.bookedWithinDays = _iOrNull(o.value("booked_within_days"_L1));
    s.minVisits = _iOrNull(o.value("min_visits"_L1));
    s.customerIds = _intList(o.value("customer_ids"_L1));
    s.includeBlocked = _b(o.value("include_blocked"_L1));
    s.blockedOnly = _b(o.value("blocked_only"_L1));
    return s;
}

// Writes only the filters that are set, so an empty segment becomes {}.
QJsonObject CustomerSegment::toJson() const
{
    QJsonObject o;
    const auto ints = [](const QList<qint64> &list) {
        QJsonArray a;
        for (const qint64 n : list)
            a.append(n);
        return a;
    };
    if (!tagsAny.isEmpty())
        o.insert("tags_any"_L1, QJsonArray::fromStringList(tagsAny));
    if (!tagsAll.isEmpty())
        o.insert("tags_all"_L1, QJsonArray::fromStringList(tagsAll));
    if (!excludeTags.isEmpty())
        o.insert("exclude_tags"_L1, QJsonArray::fromStringList(excludeTags));
    if (lastVisitBeforeDays)
        o.insert("last_visit_before_days"_L1, *lastVisitBeforeDays);
    if (lastVisitWithinDays)
        o.insert("last_visit_within_days"_L1, *lastVisitWithinDays);
    if (neverVisited)
        o.insert("never_visited"_L1, true);
    if (birthdayMonth) {
        if (const auto *text = std::get_if<QString>(&*birthdayMonth))
            o.insert("birthday_month"_L1, *text);
        else
            o.insert("birthday_month"_L1, std::get<qint64>(*birthdayMonth));
    }
    if (!serviceIds.isEmpty())
        o.insert("service_ids"_L1, ints(serviceIds));
    if (bookedWithinDays)
        o.insert("booked_within_days"_L1, *bookedWithinDays);
    if (minVisits)
        o.insert("min_visits"_L1, *minVisits);
    if (!customerIds.isEmpty())
        o.insert("customer_ids"_L1, ints(customerIds));
    // blockedOnly implies include_blocked, so the blocked-only filter always sends both flags.
    if (includeBlocked || blockedOnly)
        o.insert("include_blocked"_L1, true);
    if (blockedOnly)
        o.insert("blocked_only"_L1, true);
    return o;
}

// Each value is written through a one-item JSON array with its brackets stripped, so QJsonDocument
// does the escaping; minVisits 2 alone gives {"min_visits":2}.
QByteArray CustomerSegment::toQueryText() const
{
    // Written by hand so the keys keep the order above (QJsonObject sorts them).
    const QJsonObject o = toJson();
    static const char *const order[] = {"tags_any",      "tags_all",       "exclude_tags",
                                        "last_visit_before_days", "last_visit_within_days",
                                        "never_visited", "birthday_month", "service_ids",
                                        "booked_within_days", "min_visits", "customer_ids",
                                        "include_blocked", "blocked_only"};
    QByteArray out = "{";
    for (const char *key : order) {
        const QJsonValue value = o.value(QLatin1StringView(key));
        if (value.isUndefined())
            continue;
        if (out.size() > 1)
            out += ',';
        QJsonArray wrap{value};
        const QByteArray inner = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
        // inner looks like [2] or [["a","b"]], and mid(1, size - 2) drops the outer brackets.
        out += '"' + QByteArray(key) + "\":" + inner.mid(1, inner.size() - 2);
    }
    return out + '}';
}

const QList<CustomerQuickSegment> &quickSegments()
{
    using Q = CustomerQuickSegment;
    // The six quick segments in a fixed order, built once.
    static const QList<Q> all{Q::all, Q::returning, Q::lapsed, Q::birthday, Q::neverVisited, Q::blocked};
    return all;
}

QString quickSegmentName(CustomerQuickSegment s)
{
    switch (s) {
    case CustomerQuickSegment::all: return u"all"_s;
    case CustomerQuickSegment::returning: return u"returning"_s;
    case CustomerQuickSegment::lapsed: return u"lapsed"_s;
    case CustomerQuickSegment::birthday: return u"birthday"_s;
    case CustomerQuickSegment::neverVisited: return u"neverVisited"_s;
    case CustomerQuickSegment::blocked: return u"blocked"_s;
    }
    return {};
}

QString quickSegmentLabel(CustomerQuickSegment s)
{
    switch (s) {
    case CustomerQuickSegment::all: return u"全部"_s;
    case CustomerQuickSegment::returning: return u"回頭客"_s;
    case CustomerQuickSegment::lapsed: return u"超過 60 天沒來"_s;
    case CustomerQuickSegment::birthday: return u"本月壽星"_s;
    case CustomerQuickSegment::neverVisited: return u"未到過"_s;
    case CustomerQuickSegment::blocked: return u"封鎖"_s;
    }
    return {};
}

// Each quick segment but all includes blocked customers; all gives none, meaning no segment filter
// at all.
std::optional<CustomerSegment> quickSegmentFilter(CustomerQuickSegment s)
{
    CustomerSegment seg;
    seg.includeBlocked = true;
    switch (s) {
    case CustomerQuickSegment::all: return std::nullopt;
    case CustomerQuickSegment::returning: seg.minVisits = 2; break;
    // lapsed means a last visit more than 60 days back, as its label says.
    case CustomerQuickSegment::lapsed: seg.lastVisitBeforeDays = 60; break;
    case CustomerQuickSegment::birthday: seg.birthdayMonth = u"current"_s; break;
    case CustomerQuickSegment::neverVisited: seg.neverVisited = true; break;
    case CustomerQuickSegment::blocked: seg.blockedOnly = true; break;
    }
    return seg;
}

const QList<CustomerSort> &customerSorts()
{
    using S = CustomerSort;
    // The five sort choices in a fixed order, built once.
    static const QList<S> all{S::recent, S::lastVisit, S::visits, S::spent, S::name};
    return all;
}

QString sortLabel(CustomerSort s)
{
    switch (s) {
    case CustomerSort::recent: return u"最近活動"_s;
    case CustomerSort::lastVisit: return u"最近到店"_s;
    case CustomerSort::visits: return u"到店次數"_s;
    case CustomerSort::spent: return u"消費金額"_s;
    case CustomerSort::name: return u"姓名"_s;
    }
    return {};
}

// The sort as sent to the Worker; lastVisit goes as "last_visit".
QString sortWireValue(CustomerSort s)
{
    switch (s) {
    case CustomerSort::recent: return u"recent"_s;
    case CustomerSort::lastVisit: return u"last_visit"_s;
    case CustomerSort::visits: return u"visits"_s;
    case CustomerSort::spent: return u"spent"_s;
    case CustomerSort::name: return u"name"_s;
    }
    return {};
}

// List answers drop blanks and are joined with the Chinese enumeration comma, flags show as yes or
// no in Chinese, and other values go through _s.
QString customerFieldText(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue &e : v.toArray())
            if (QString s = _s(e); !s.isEmpty())
                parts << s;
        return parts.join(u"、"_s);
    }
    if (v.isBool())
        return v.toBool() ? u"是"_s : u"否"_s;
    return _s(v);
}

// Counts whole days from `at` to now, cut toward zero: 30 hours ago gives 1 天前. Gaps from 1 to 364
// days are counted, while older or future instants show the date.
QString daysAgo(const std::optional<QDateTime> &at, const QDateTime &now)
{
    if (!at)
        return u"—"_s;
    const qint64 days = at->secsTo(now) / 86400;  // cut toward zero
    // Anything less than a day away, before or after now, reads as today.
    if (days == 0 && at->secsTo(now) > -86400)
        return u"今天"_s;
    if (days >= 1 && days <= 364)
        return QString::number(days) + u" 天前"_s;
    return fmtShortDate(at);
}

// Year, month and day without leading zeros, in the computer's own time zone.
QString fmtShortDate(const std::optional<QDateTime> &at)
{
    if (!at)
        return u"—"_s;
    return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan).toString(*at, u"yyyy/M/d"_s);
}

// Shows month/day, the weekday in Chinese and 24-hour time at UTC+8 whatever the computer's zone;
// an instant at 01:30 UTC shows as 09:30.
QString fmtBookingWhen(const std::optional<QDateTime> &at)
{
    if (!at)
        return u"—"_s;
    // The shop's clock (Taipei, no daylight saving), not the computer's zone.
    constexpr int kTaipeiOffset = 8 * 3600;
    return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
        .toString(at->toOffsetFromUtc(kTaipeiOffset), u"M/d（ddd）HH:mm"_s);
}

} // namespace models::customers
