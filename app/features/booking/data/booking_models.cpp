#include "features/booking/data/booking_models.h"

#include "models/json_read.h"

#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace models {

namespace {

constexpr qint64 kTaipeiOffsetSecs = 8 * 3600;
const std::array<QString, 7> kWeekSigns{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};

bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

QJsonValue orNull(const std::optional<qint64> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<bool> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QDateTime> &v)
{
    return orNull(_unix(v));
}

QJsonArray intArray(const QList<qint64> &list)
{
    QJsonArray out;
    for (qint64 v : list)
        out.append(v);
    return out;
}

template <typename E, std::size_t N>
E parseWire(const QJsonValue &v, const std::array<E, N> &values, E fallback)
{
    if (absent(v))
        return fallback;
    const QString text = _str(v);
    for (E e : values) {
        if (wireOf(e) == text && !text.isEmpty())
            return e;
    }
    return fallback;
}

} // namespace

// ---- dates

QDateTime toTaipei(const QDateTime &instant)
{
    // Plain epoch arithmetic: Taipei keeps UTC+8 all year, and an instant
    // held in local time would cost a zone lookup here.
    if (!instant.isValid())
        return {};
    return QDateTime::fromMSecsSinceEpoch(instant.toMSecsSinceEpoch() + kTaipeiOffsetSecs * 1000, Qt::UTC);
}

QDateTime instantAt(qint64 secsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::UTC);
}

QDateTime calendarDate(int year, int month, int day)
{
    const int total = year * 12 + (month - 1);
    const int y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int m = total - y * 12 + 1;
    return QDateTime(QDate(y, m, 1).addDays(day - 1), QTime(0, 0), Qt::UTC);
}

QDateTime dateOnly(const QDateTime &value)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month(), d.day());
}

QDateTime addDays(const QDateTime &value, int n)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month(), d.day() + n);
}

QDateTime addMonths(const QDateTime &value, int n)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month() + n, 1);
}

QDateTime monthStartOf(const QDateTime &value)
{
    return addMonths(value, 0);
}

QDateTime monthEndOf(const QDateTime &value)
{
    const QDate d = value.date();
    return calendarDate(d.year(), d.month() + 1, 0);
}

QDateTime weekStartOf(const QDateTime &value)
{
    return addDays(dateOnly(value), 1 - value.date().dayOfWeek());
}

bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.date() == b.date();
}

int dowOf(const QDateTime &value)
{
    return value.date().dayOfWeek() % 7;
}

int minuteOfDay(const QDateTime &value)
{
    return value.time().hour() * 60 + value.time().minute();
}

QString ymd(const QDateTime &value)
{
    const QDate d = value.date();
    return u"%1-%2-%3"_s.arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString hm(int m)
{
    return u"%1:%2"_s.arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> parseHm(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression re(u"^([0-9]{1,2}):([0-9]{2})$"_s);
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

std::optional<QDateTime> parseYmd(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression re(u"^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"_s);
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return calendarDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString dowLabel(int dow)
{
    return u"週"_s + kWeekSigns[std::size_t(((dow % 7) + 7 + 6) % 7)];
}

QString weekdayLabel(const QDateTime &value)
{
    return u"週"_s + kWeekSigns[std::size_t(value.date().dayOfWeek() - 1)];
}

// ---- instants

std::optional<qint64> _unix(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return std::nullopt;
    return instant->toMSecsSinceEpoch() / 1000;
}

std::optional<QDateTime> _ts(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const auto secs = read::wholePart(value.toDouble());
    if (!secs)
        return std::nullopt;
    return instantAt(*secs);
}

// ---- enumerations

QString wireOf(ApprovalMode v)
{
    switch (v) {
    case ApprovalMode::auto_: return u"auto"_s;
    case ApprovalMode::manual: return u"manual"_s;
    case ApprovalMode::byDefault: break;
    }
    return u"default"_s;
}

QString wireOf(ResourceMode v)
{
    switch (v) {
    case ResourceMode::auto_: return u"auto"_s;
    case ResourceMode::choose: return u"choose"_s;
    case ResourceMode::none: break;
    }
    return u"none"_s;
}

QString wireOf(ResourceType v)
{
    switch (v) {
    case ResourceType::staff: return u"staff"_s;
    case ResourceType::room: return u"room"_s;
    case ResourceType::seat: return u"seat"_s;
    case ResourceType::equipment: return u"equipment"_s;
    case ResourceType::other: break;
    }
    return u"other"_s;
}

QString wireOf(SaveToCustomer v)
{
    switch (v) {
    case SaveToCustomer::email: return u"email"_s;
    case SaveToCustomer::birthday: return u"birthday"_s;
    case SaveToCustomer::note: return u"note"_s;
    case SaveToCustomer::field: return u"field"_s;
    case SaveToCustomer::none: break;
    }
    return {};
}

QString wireOf(FormFieldType v)
{
    switch (v) {
    case FormFieldType::textarea: return u"textarea"_s;
    case FormFieldType::number: return u"number"_s;
    case FormFieldType::select: return u"select"_s;
    case FormFieldType::multiselect: return u"multiselect"_s;
    case FormFieldType::date: return u"date"_s;
    case FormFieldType::email: return u"email"_s;
    case FormFieldType::text: break;
    }
    return u"text"_s;
}

QString labelOf(ApprovalMode v)
{
    switch (v) {
    case ApprovalMode::auto_: return u"自動確認"_s;
    case ApprovalMode::manual: return u"人工確認"_s;
    case ApprovalMode::byDefault: break;
    }
    return u"依全店設定"_s;
}

QString labelOf(ResourceMode v)
{
    switch (v) {
    case ResourceMode::auto_: return u"自動安排資源"_s;
    case ResourceMode::choose: return u"讓顧客選擇"_s;
    case ResourceMode::none: break;
    }
    return u"直接預約服務"_s;
}

QString labelOf(ResourceType v)
{
    switch (v) {
    case ResourceType::staff: return u"人員"_s;
    case ResourceType::room: return u"包廂"_s;
    case ResourceType::seat: return u"座位"_s;
    case ResourceType::equipment: return u"設備"_s;
    case ResourceType::other: break;
    }
    return u"其他"_s;
}

QString labelOf(SaveToCustomer v)
{
    switch (v) {
    case SaveToCustomer::email: return u"顧客 Email"_s;
    case SaveToCustomer::birthday: return u"顧客生日"_s;
    case SaveToCustomer::note: return u"附加到顧客備註"_s;
    case SaveToCustomer::field: return u"顧客自訂欄位"_s;
    case SaveToCustomer::none: break;
    }
    return u"不存"_s;
}

QString labelOf(FormFieldType v)
{
    switch (v) {
    case FormFieldType::textarea: return u"多行文字"_s;
    case FormFieldType::number: return u"數字"_s;
    case FormFieldType::select: return u"單選"_s;
    case FormFieldType::multiselect: return u"多選"_s;
    case FormFieldType::date: return u"日期"_s;
    case FormFieldType::email: return u"Email"_s;
    case FormFieldType::text: break;
    }
    return u"單行文字"_s;
}

QString counterWordOf(ResourceType v)
{
    switch (v) {
    case ResourceType::staff: return u"位"_s;
    case ResourceType::room: return u"間"_s;
    case ResourceType::equipment: return u"台"_s;
    case ResourceType::seat:
    case ResourceType::other: break;
    }
    return u"個"_s;
}

ApprovalMode parseApprovalMode(const QJsonValue &v)
{
    return parseWire(v, std::array{ApprovalMode::byDefault, ApprovalMode::auto_, ApprovalMode::manual},
                     ApprovalMode::byDefault);
}

ResourceMode parseResourceMode(const QJsonValue &v)
{
    return parseWire(v, std::array{ResourceMode::none, ResourceMode::auto_, ResourceMode::choose}, ResourceMode::none);
}

ResourceType parseResourceType(const QJsonValue &v)
{
    return parseWire(v,
                     std::array{ResourceType::staff, ResourceType::room, ResourceType::seat, ResourceType::equipment,
                                ResourceType::other},
                     ResourceType::other);
}

SaveToCustomer parseSaveToCustomer(const QJsonValue &v)
{
    return parseWire(v,
                     std::array{SaveToCustomer::email, SaveToCustomer::birthday, SaveToCustomer::note,
                                SaveToCustomer::field},
                     SaveToCustomer::none);
}

FormFieldType parseFormFieldType(const QJsonValue &v)
{
    return parseWire(v,
                     std::array{FormFieldType::text, FormFieldType::textarea, FormFieldType::number,
                                FormFieldType::select, FormFieldType::multiselect, FormFieldType::date,
                                FormFieldType::email},
                     FormFieldType::text);
}

// ---- form fields

BookingFormField BookingFormField::fromJson(const QJsonObject &o)
{
    BookingFormField f;
    f.key = _str(o.value("key"_L1));
    f.label = _str(o.value("label"_L1));
    f.type = parseFormFieldType(o.value("type"_L1));
    f.required = _bool(o.value("required"_L1));
    if (const QJsonValue options = o.value("options"_L1); options.isArray()) {
        for (const QJsonValue &e : options.toArray()) {
            const QString t = _str(e).trimmed();
            if (!t.isEmpty())
                f.options << t;
        }
    }
    f.placeholder = _str(o.value("placeholder"_L1));
    f.help = _str(o.value("help"_L1));
    f.saveToCustomer = parseSaveToCustomer(o.value("save_to_customer"_L1));
    f.askInLine = _bool(o.value("ask_in_line"_L1), true);
    return f;
}

QJsonObject BookingFormField::toJson() const
{
    const bool choices = type == FormFieldType::select || type == FormFieldType::multiselect;
    const QString save = wireOf(saveToCustomer);
    return {{u"key"_s, key},
            {u"label"_s, label},
            {u"type"_s, wireOf(type)},
            {u"required"_s, required},
            {u"options"_s, choices ? QJsonArray::fromStringList(options) : QJsonArray()},
            {u"placeholder"_s, placeholder},
            {u"help"_s, help},
            {u"save_to_customer"_s, save.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(save)},
            {u"ask_in_line"_s, askInLine}};
}

QStringList BookingFormField::problems() const
{
    QStringList out;
    if (label.trimmed().isEmpty())
        out << u"請輸入欄位名稱"_s;
    static const QRegularExpression keyPattern(u"^[a-z][a-z0-9_]{0,30}$"_s);
    if (!keyPattern.match(key).hasMatch())
        out << u"代號需以小寫英文字母開頭，只能用小寫英文、數字與底線（最多 31 字）"_s;
    if (type == FormFieldType::select || type == FormFieldType::multiselect) {
        if (options.isEmpty())
            out << u"請至少新增一個選項"_s;
        if (options.size() > 20)
            out << u"選項最多 20 個"_s;
        if (QSet<QString>(options.begin(), options.end()).size() != options.size())
            out << u"選項不可重複"_s;
    }
    if (saveToCustomer == SaveToCustomer::email && type != FormFieldType::email && type != FormFieldType::text)
        out << u"存到顧客 Email 時，欄位類型請用 Email"_s;
    if (saveToCustomer == SaveToCustomer::birthday && type != FormFieldType::date && type != FormFieldType::text)
        out << u"存到顧客生日時，欄位類型請用日期"_s;
    return out;
}

QStringList validateBookingForm(const QList<BookingFormField> &fields)
{
    QStringList out;
    if (fields.size() > 15)
        out << u"最多 15 個欄位"_s;
    QSet<QString> seen;
    for (const BookingFormField &f : fields) {
        const QString name = f.label.trimmed().isEmpty() ? u"（未命名欄位）"_s : f.label.trimmed();
        for (const QString &p : f.problems())
            out << name + u"："_s + p;
        if (!f.key.isEmpty() && seen.contains(f.key))
            out << name + u"：代號「"_s + f.key + u"」重複"_s;
        seen.insert(f.key);
    }
    return out;
}

QString fieldKeyFromLabel(const QString &label, const QSet<QString> &inUse)
{
    static const std::array<std::pair<const char16_t *, const char *>, 43> keywords{{
        {u"生日", "birthday"},   {u"出生", "birthday"},  {u"email", "email"},       {u"信箱", "email"},
        {u"電子郵件", "email"},  {u"郵件", "email"},     {u"性別", "gender"},       {u"年齡", "age"},
        {u"地址", "address"},    {u"公司", "company"},   {u"統編", "tax_id"},       {u"統一編號", "tax_id"},
        {u"人數", "people"},     {u"過敏", "allergy"},   {u"寵物", "pet"},          {u"品種", "breed"},
        {u"體重", "weight"},     {u"身高", "height"},    {u"車牌", "plate"},        {u"車型", "car_model"},
        {u"髮長", "hair_length"}, {u"頭髮", "hair"},     {u"需求", "needs"},        {u"來源", "referral"},
        {u"得知", "referral"},   {u"介紹", "referral"},  {u"設計師", "stylist"},    {u"預算", "budget"},
        {u"用途", "purpose"},    {u"尺寸", "size"},      {u"顏色", "color"},        {u"偏好", "preference"},
        {u"職業", "job"},        {u"暱稱", "nickname"},  {u"身分證", "id_number"},  {u"會員", "member_no"},
        {u"病史", "medical_history"}, {u"症狀", "symptom"}, {u"部位", "body_part"}, {u"小孩", "kids"},
        {u"兒童", "kids"},       {u"停車", "parking"},   {u"備註", "remark"},
    }};
    const QString text = label.trimmed().toLower();
    QString key;
    for (const auto &entry : keywords) {
        if (text.contains(QString::fromUtf16(entry.first))) {
            key = QString::fromLatin1(entry.second);
            break;
        }
    }
    if (key.isEmpty()) {
        static const QRegularExpression others(u"[^a-z0-9]+"_s);
        key = QString(text).replace(others, u"_"_s);
        while (key.startsWith(u'_'))
            key.remove(0, 1);
        while (key.endsWith(u'_'))
            key.chop(1);
        if (!key.isEmpty() && !(key.at(0) >= u'a' && key.at(0) <= u'z'))
            key.prepend(u"f_"_s);
    }
    if (key.size() > 24) {
        key.truncate(24);
        while (key.endsWith(u'_'))
            key.chop(1);
    }
    if (!key.isEmpty()) {
        if (!inUse.contains(key))
            return key;
        for (int n = 2;; ++n) {
            const QString candidate = key + u'_' + QString::number(n);
            if (!inUse.contains(candidate))
                return candidate;
        }
    }
    for (int n = 1;; ++n) {
        const QString candidate = u"field_"_s + QString::number(n);
        if (!inUse.contains(candidate))
            return candidate;
    }
}

QString renderSampleTemplate(const QString &tmpl, const QString &shopName)
{
    QString out = tmpl;
    out.replace(u"{顧客名}"_s, u"王小明"_s);
    out.replace(u"{服務}"_s, u"剪髮"_s);
    out.replace(u"{時間}"_s, u"明天 14:00"_s);
    out.replace(u"{店名}"_s, shopName.isEmpty() ? u"本店"_s : shopName);
    return out;
}

// ---- booking

BookingFieldAnswer BookingFieldAnswer::fromJson(const QJsonObject &o)
{
    BookingFieldAnswer a{_str(o.value("key"_L1)), _str(o.value("label"_L1)), _str(o.value("value_text"_L1))};
    if (a.label.isEmpty())
        a.label = a.key;
    return a;
}

QJsonObject BookingFieldAnswer::toJson() const
{
    return {{u"key"_s, key}, {u"label"_s, label}, {u"value_text"_s, valueText}};
}

QString formValueText(const QJsonValue &value)
{
    if (absent(value))
        return {};
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &e : value.toArray()) {
            const QString t = _str(e);
            if (!t.isEmpty())
                parts << t;
        }
        return parts.join(u"、"_s);
    }
    if (value.isBool())
        return value.toBool() ? u"是"_s : u"否"_s;
    return _str(value).trimmed();
}

QString bookingSourceLabel(const QString &source)
{
    if (source == "admin"_L1 || source == "app"_L1)
        return u"後台"_s;
    if (source == "line"_L1)
        return u"LINE"_s;
    if (source == "web"_L1)
        return u"網頁預約"_s;
    if (source.isEmpty())
        return u"—"_s;
    return source;
}

Booking Booking::fromJson(const QJsonObject &o)
{
    Booking b;
    b.id = _int(o.value("id"_L1));
    b.code = _str(o.value("code"_L1));
    b.serviceId = _int(o.value("service_id"_L1));
    b.serviceName = _str(o.value("service_name"_L1));
    b.resourceId = _intOrNull(o.value("resource_id"_L1));
    b.resourceName = _str(o.value("resource_name"_L1));
    b.quantity = std::max<qint64>(1, _int(o.value("quantity"_L1), 1));
    if (const QJsonValue line = o.value("line_user_id"_L1); !absent(line))
        b.lineUserId = _str(line);
    b.customerName = _str(o.value("customer_name"_L1));
    b.phone = _str(o.value("phone"_L1));
    if (const auto start = _ts(o.value("start_at"_L1)))
        b.startAt = *start;
    b.endAt = _ts(o.value("end_at"_L1)).value_or(b.startAt);
    b.status = _str(o.value("status"_L1));
    b.note = _str(o.value("note"_L1));
    b.reason = _str(o.value("reason"_L1));
    if (const QJsonValue source = o.value("source"_L1); !absent(source))
        b.source = _str(source);
    b.createdAt = _ts(o.value("created_at"_L1));
    b.updatedAt = _ts(o.value("updated_at"_L1));
    b.version = _int(o.value("version"_L1), 1);
    b.fields = _jsonObject(o.value("fields"_L1));
    for (const QJsonObject &a : asJsonList(o.value("field_list"_L1)))
        b.fieldList << BookingFieldAnswer::fromJson(a);
    b.customerConfirmedAt = _ts(o.value("customer_confirmed_at"_L1));
    b.amount = _intOrNull(o.value("amount"_L1));
    b.completedAt = _ts(o.value("completed_at"_L1));
    b.customerId = _intOrNull(o.value("customer_id"_L1));
    b.items = BookingItem::listFrom(o.value("items"_L1));
    b.serviceMinutes = _intOrNull(o.value("duration_min"_L1));
    b.variantId = _intOrNull(o.value("variant_id"_L1));
    return b;
}

// QJsonObject keeps its keys sorted: the Worker reads them by name.
QJsonObject Booking::toJson() const
{
    QJsonArray answers;
    for (const BookingFieldAnswer &a : fieldList)
        answers.append(a.toJson());
    QJsonObject o{{u"id"_s, id},
                  {u"code"_s, code},
                  {u"service_id"_s, serviceId},
                  {u"service_name"_s, serviceName},
                  {u"resource_id"_s, orNull(resourceId)},
                  {u"resource_name"_s, resourceName},
                  {u"quantity"_s, quantity},
                  {u"line_user_id"_s, orNull(lineUserId)},
                  {u"customer_name"_s, customerName},
                  {u"phone"_s, phone},
                  {u"start_at"_s, *_unix(startAt)},
                  {u"end_at"_s, *_unix(endAt)},
                  {u"status"_s, status},
                  {u"note"_s, note},
                  {u"reason"_s, reason},
                  {u"source"_s, source},
                  {u"created_at"_s, orNull(createdAt)},
                  {u"updated_at"_s, orNull(updatedAt)},
                  {u"version"_s, version},
                  {u"fields"_s, fields},
                  {u"field_list"_s, answers},
                  {u"customer_confirmed_at"_s, orNull(customerConfirmedAt)},
                  {u"amount"_s, orNull(amount)},
                  {u"completed_at"_s, orNull(completedAt)},
                  {u"customer_id"_s, orNull(customerId)}};
    if (!items.isEmpty()) {
        QJsonArray list;
        for (const BookingItem &i : items)
            list.append(i.toJson());
        o.insert(u"items"_s, list);
    }
    if (serviceMinutes)
        o.insert(u"duration_min"_s, *serviceMinutes);
    if (variantId)
        o.insert(u"variant_id"_s, *variantId);
    return o;
}

Booking Booking::copyWith(std::optional<QString> statusArg, std::optional<QString> noteArg,
                          std::optional<QString> reasonArg, std::optional<qint64> amountArg, bool clearAmount) const
{
    Booking b = *this;
    if (statusArg)
        b.status = *statusArg;
    if (noteArg)
        b.note = *noteArg;
    if (reasonArg)
        b.reason = *reasonArg;
    if (amountArg)
        b.amount = amountArg;
    if (clearAmount)
        b.amount.reset();
    return b;
}

qint64 Booking::durationMin() const
{
    return startAt.secsTo(endAt) / 60;
}

QString Booking::serviceLabel() const
{
    if (itemsSummary(items).isEmpty())
        return serviceName;
    QStringList head;
    if (!serviceName.isEmpty())
        head << serviceName;
    for (const BookingItem &i : items) {
        if (i.kind == "variant"_L1) {
            if (!i.name.isEmpty())
                head << i.name;
            break;
        }
    }
    QString out = head.join(u"・"_s);
    QStringList addons;
    for (const BookingItem &i : items) {
        if (i.kind == "addon"_L1)
            addons << i.name;
    }
    if (!addons.isEmpty())
        out += u"＋"_s + addons.join(u"、"_s);
    return out;
}

bool Booking::isInactive() const
{
    return status == "cancelled"_L1 || status == "rejected"_L1 || status == "expired"_L1;
}

bool Booking::hasExtras() const
{
    return std::any_of(items.begin(), items.end(), [](const BookingItem &i) { return i.kind != "service"_L1; });
}

QList<BookingFieldAnswer> Booking::answers(const QList<BookingFormField> &form) const
{
    if (!fieldList.isEmpty())
        return fieldList;
    QList<BookingFieldAnswer> out;
    if (fields.isEmpty())
        return out;
    QSet<QString> covered;
    for (const BookingFormField &f : form) {
        covered.insert(f.key);
        if (!fields.contains(f.key))
            continue;
        const QString text = formValueText(fields.value(f.key));
        if (!text.isEmpty())
            out << BookingFieldAnswer{f.key, f.label, text};
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (covered.contains(it.key()))
            continue;
        const QString text = formValueText(it.value());
        if (!text.isEmpty())
            out << BookingFieldAnswer{it.key(), it.key(), text};
    }
    return out;
}

bool isOccupyingStatus(const QString &status)
{
    static const QSet<QString> occupying{u"held"_s, u"pending"_s, u"confirmed"_s, u"checked_in"_s, u"completed"_s};
    return occupying.contains(status);
}

qint64 peakConcurrentQuantity(const QList<Booking> &bookings)
{
    QList<std::pair<qint64, qint64>> events;
    for (const Booking &b : bookings) {
        if (!isOccupyingStatus(b.status))
            continue;
        events.append({b.startAt.toMSecsSinceEpoch(), b.quantity});
        events.append({b.endAt.toMSecsSinceEpoch(), -b.quantity});
    }
    // At one moment an end comes before a start: back to back is no overlap.
    std::sort(events.begin(), events.end());
    qint64 running = 0;
    qint64 peak = 0;
    for (const auto &e : events) {
        running += e.second;
        peak = std::max(peak, running);
    }
    return peak;
}

// ---- customer and availability

CustomerLite CustomerLite::fromJson(const QJsonObject &o)
{
    CustomerLite c;
    c.id = _int(o.value("id"_L1));
    c.name = _str(o.value("name"_L1));
    c.displayName = _str(o.value("display_name"_L1));
    c.phone = _str(o.value("phone"_L1));
    c.email = _str(o.value("email"_L1));
    c.birthday = _str(o.value("birthday"_L1));
    c.lineUserId = _strOrNull(o.value("line_user_id"_L1));
    c.visitCount = _int(o.value("visit_count"_L1));
    c.noShowCount = _int(o.value("no_show_count"_L1));
    c.blocked = _bool(o.value("blocked"_L1));
    c.fields = _jsonObject(o.value("fields"_L1));
    return c;
}

QString CustomerLite::label() const
{
    if (!name.isEmpty())
        return name;
    if (!displayName.isEmpty())
        return displayName;
    return u"顧客 #"_s + QString::number(id);
}

QJsonObject CustomerLite::prefillFor(const QList<BookingFormField> &form) const
{
    static const QRegularExpression fullDate(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    QJsonObject out;
    for (const BookingFormField &f : form) {
        QJsonValue value;
        switch (f.saveToCustomer) {
        case SaveToCustomer::email:
            value = email;
            break;
        case SaveToCustomer::birthday:
            if (fullDate.match(birthday).hasMatch())
                value = birthday;
            break;
        case SaveToCustomer::field:
            value = fields.value(f.key);
            break;
        case SaveToCustomer::none:
        case SaveToCustomer::note:
            break;
        }
        if (absent(value) || (value.isString() && value.toString().isEmpty()))
            continue;
        out.insert(f.key, value);
    }
    return out;
}

AvailabilitySlot AvailabilitySlot::fromJson(const QJsonObject &o)
{
    return {_str(o.value("time"_L1)), _intList(o.value("resource_ids"_L1)), _int(o.value("remaining"_L1), 1)};
}

QJsonObject AvailabilitySlot::toJson() const
{
    return {{u"time"_s, time}, {u"resource_ids"_s, intArray(resourceIds)}, {u"remaining"_s, remaining}};
}

AvailabilityDay AvailabilityDay::fromJson(const QJsonObject &o)
{
    AvailabilityDay d;
    if (const auto date = parseYmd(_str(o.value("date"_L1))))
        d.date = *date;
    d.count = _int(o.value("count"_L1));
    return d;
}

// ---- service

Service Service::fromJson(const QJsonObject &o)
{
    Service s;
    s.id = _intOrNull(o.value("id"_L1));
    s.name = _str(o.value("name"_L1));
    s.description = _str(o.value("description"_L1));
    s.imageUrl = _str(o.value("image_url"_L1));
    s.durationMin = _int(o.value("duration_min"_L1), 60);
    s.bufferBefore = _int(o.value("buffer_before"_L1));
    s.bufferAfter = _int(o.value("buffer_after"_L1));
    s.price = _int(o.value("price"_L1));
    s.priceNote = _str(o.value("price_note"_L1));
    s.slotIntervalMin = _int(o.value("slot_interval_min"_L1), 30);
    s.resourceMode = parseResourceMode(o.value("resource_mode"_L1));
    s.resourceIds = _intList(o.value("resource_ids"_L1));
    s.capacity = std::max<qint64>(1, _int(o.value("capacity"_L1), 1));
    s.maxQuantity = std::max<qint64>(1, _int(o.value("max_quantity"_L1), 1));
    s.windowFrom = _strOrNull(o.value("window_from"_L1));
    s.windowTo = _strOrNull(o.value("window_to"_L1));
    s.minNoticeMinutes = _intOrNull(o.value("min_notice_minutes"_L1));
    s.maxDaysAhead = _intOrNull(o.value("max_days_ahead"_L1));
    s.approval = parseApprovalMode(o.value("approval"_L1));
    s.askPhone = _boolOrNull(o.value("ask_phone"_L1));
    s.askNote = _bool(o.value("ask_note"_L1));
    s.active = _bool(o.value("active"_L1), true);
    s.sort = _int(o.value("sort"_L1));
    s.formFieldKeys = _strListOrNull(o.value("form_field_keys"_L1));
    s.variants = ServiceVariant::listFrom(o.value("variants"_L1));
    s.addonIds = _intList(o.value("addon_ids"_L1));
    s.staffAdjust = staffAdjustMapFrom(o.value("staff_adjust"_L1));
    s.carriesExtras = o.contains("variants"_L1) || o.contains("addon_ids"_L1) || o.contains("staff_adjust"_L1);
    return s;
}

QJsonObject Service::toJson() const
{
    const bool usesResources = resourceMode != ResourceMode::none;
    QJsonObject o{{u"name"_s, name},
                  {u"description"_s, description},
                  {u"image_url"_s, imageUrl},
                  {u"duration_min"_s, durationMin},
                  {u"buffer_before"_s, bufferBefore},
                  {u"buffer_after"_s, bufferAfter},
                  {u"price"_s, price},
                  {u"price_note"_s, priceNote},
                  {u"slot_interval_min"_s, slotIntervalMin},
                  {u"resource_mode"_s, wireOf(resourceMode)},
                  {u"resource_ids"_s, usesResources ? intArray(resourceIds) : QJsonArray()},
                  {u"capacity"_s, capacity},
                  {u"max_quantity"_s, maxQuantity},
                  {u"window_from"_s, orNull(windowFrom)},
                  {u"window_to"_s, orNull(windowTo)},
                  {u"min_notice_minutes"_s, orNull(minNoticeMinutes)},
                  {u"max_days_ahead"_s, orNull(maxDaysAhead)},
                  {u"approval"_s, wireOf(approval)},
                  {u"ask_phone"_s, orNull(askPhone)},
                  {u"ask_note"_s, askNote},
                  {u"active"_s, active},
                  {u"sort"_s, sort},
                  {u"form_field_keys"_s,
                   formFieldKeys ? QJsonValue(QJsonArray::fromStringList(*formFieldKeys)) : QJsonValue(QJsonValue::Null)}};
    if (carriesExtras) {
        QJsonArray list;
        for (const ServiceVariant &v : variants)
            list.append(v.toJson());
        o.insert(u"variants"_s, list);
        o.insert(u"addon_ids"_s, intArray(addonIds));
        o.insert(u"staff_adjust"_s, staffAdjustMapToJson(usesResources ? staffAdjust : StaffAdjustMap{}));
    }
    return o;
}

Service Service::copyWith(std::optional<bool> activeArg, std::optional<qint64> sortArg) const
{
    QJsonObject o = toJson();
    o.insert(u"id"_s, orNull(id));
    o.insert(u"resource_ids"_s, intArray(resourceIds));
    if (sortArg)
        o.insert(u"sort"_s, *sortArg);
    if (activeArg)
        o.insert(u"active"_s, *activeArg);
    return fromJson(o);
}

Service Service::copyWithExtras(const QList<ServiceVariant> &variantsArg, const QList<qint64> &addonIdsArg,
                                const StaffAdjustMap &staffAdjustArg, bool carriesExtrasArg) const
{
    Service s = *this;
    s.variants = variantsArg;
    s.addonIds = addonIdsArg;
    s.staffAdjust = staffAdjustArg;
    s.carriesExtras = carriesExtrasArg;
    return s;
}

std::pair<qint64, qint64> Service::priceRange() const
{
    if (variants.isEmpty())
        return {price, price};
    qint64 lo = variants.first().price, hi = lo;
    for (const ServiceVariant &v : variants) {
        lo = std::min(lo, v.price);
        hi = std::max(hi, v.price);
    }
    return {lo, hi};
}

std::pair<qint64, qint64> Service::durationRange() const
{
    if (variants.isEmpty())
        return {durationMin, durationMin};
    qint64 lo = variants.first().duration, hi = lo;
    for (const ServiceVariant &v : variants) {
        lo = std::min(lo, v.duration);
        hi = std::max(hi, v.duration);
    }
    return {lo, hi};
}

QList<BookingFormField> Service::formFieldsOf(const QList<BookingFormField> &form) const
{
    if (!formFieldKeys)
        return form;
    QList<BookingFormField> out;
    for (const BookingFormField &f : form) {
        if (formFieldKeys->contains(f.key))
            out << f;
    }
    return out;
}

// ---- resource

Resource Resource::fromJson(const QJsonObject &o)
{
    Resource r;
    r.id = _intOrNull(o.value("id"_L1));
    r.name = _str(o.value("name"_L1));
    r.type = parseResourceType(o.value("type"_L1));
    r.description = _str(o.value("description"_L1));
    r.capacity = std::max<qint64>(1, _int(o.value("capacity"_L1), 1));
    r.color = _str(o.value("color"_L1));
    r.active = _bool(o.value("active"_L1), true);
    r.sort = _int(o.value("sort"_L1));
    r.lineUserIds = _str(o.value("line_user_ids"_L1));
    r.staffMemberId = _intOrNull(o.value("staff_member_id"_L1));
    r.staffName = _str(o.value("staff_name"_L1));
    r.staffLineName = _str(o.value("staff_line_name"_L1));
    r.staffFields = o.contains("staff_member_id"_L1);
    return r;
}

QJsonObject Resource::toJson() const
{
    QJsonObject o{{u"name"_s, name},      {u"type"_s, wireOf(type)}, {u"description"_s, description},
                  {u"capacity"_s, capacity}, {u"color"_s, color},     {u"active"_s, active},
                  {u"sort"_s, sort},      {u"line_user_ids"_s, lineUserIds}};
    if (staffFields)
        o.insert(u"staff_member_id"_s, type == ResourceType::staff ? orNull(staffMemberId)
                                                                   : QJsonValue(QJsonValue::Null));
    return o;
}

Resource Resource::copyWith(const Changes &c) const
{
    Resource r = *this;
    if (c.name) r.name = *c.name;
    if (c.type) r.type = *c.type;
    if (c.description) r.description = *c.description;
    if (c.capacity) r.capacity = *c.capacity;
    if (c.color) r.color = *c.color;
    if (c.active) r.active = *c.active;
    if (c.sort) r.sort = *c.sort;
    if (c.lineUserIds) r.lineUserIds = *c.lineUserIds;
    if (c.staffMemberId) r.staffMemberId = c.staffMemberId;
    if (c.staffName) r.staffName = *c.staffName;
    if (c.staffFields) r.staffFields = *c.staffFields;
    if (c.clearStaff) {
        r.staffMemberId.reset();
        r.staffName.clear();
        r.staffLineName.clear();
    }
    return r;
}

std::optional<QColor> Resource::colorValue() const
{
    static const QRegularExpression hex(u"^#([0-9a-fA-F]{6})$"_s);
    const auto m = hex.match(color);
    if (!m.hasMatch())
        return std::nullopt;
    const uint rgb = m.captured(1).toUInt(nullptr, 16);
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// ---- settings

BookingSettings BookingSettings::fromJson(const QJsonObject &o)
{
    BookingSettings s;
    s.enabled = _bool(o.value("enabled"_L1), true);
    s.autoConfirm = _bool(o.value("auto_confirm"_L1), false);
    s.holdMinutes = _int(o.value("hold_minutes"_L1), 5);
    s.minNoticeMinutes = _int(o.value("min_notice_minutes"_L1), 60);
    s.maxDaysAhead = _int(o.value("max_days_ahead"_L1), 30);
    s.pendingExpireHours = _int(o.value("pending_expire_hours"_L1), 24);
    if (o.contains("reminder_hours"_L1))
        s.reminderHours = _intList(o.value("reminder_hours"_L1));
    s.cancelDeadlineHours = _int(o.value("cancel_deadline_hours"_L1), 2);
    s.askPhone = _bool(o.value("ask_phone"_L1), true);
    s.allowCustomerReschedule = _bool(o.value("allow_customer_reschedule"_L1), true);
    s.openOffsetMin = _int(o.value("open_offset_min"_L1));
    s.closeOffsetMin = _int(o.value("close_offset_min"_L1));
    if (const QJsonValue m = o.value("reminder_message"_L1); m.isString())
        s.reminderMessage = m.toString();
    s.autoCompleteHours = _int(o.value("auto_complete_hours"_L1));
    s.noShowLimit = _int(o.value("no_show_limit"_L1));
    s.blockedMode = o.value("blocked_mode"_L1) == QJsonValue(u"deny"_s) ? u"deny"_s : u"manual"_s;
    return s;
}

QJsonObject BookingSettings::toJson() const
{
    return {{u"enabled"_s, enabled},
            {u"auto_confirm"_s, autoConfirm},
            {u"hold_minutes"_s, holdMinutes},
            {u"min_notice_minutes"_s, minNoticeMinutes},
            {u"max_days_ahead"_s, maxDaysAhead},
            {u"pending_expire_hours"_s, pendingExpireHours},
            {u"reminder_hours"_s, intArray(reminderHours)},
            {u"cancel_deadline_hours"_s, cancelDeadlineHours},
            {u"ask_phone"_s, askPhone},
            {u"allow_customer_reschedule"_s, allowCustomerReschedule},
            {u"open_offset_min"_s, openOffsetMin},
            {u"close_offset_min"_s, closeOffsetMin},
            {u"reminder_message"_s, reminderMessage},
            {u"auto_complete_hours"_s, autoCompleteHours},
            {u"no_show_limit"_s, noShowLimit},
            {u"blocked_mode"_s, blockedMode}};
}

size_t qHash(const BookingSettings &s, size_t seed)
{
    return qHashMulti(seed, s.enabled, s.autoConfirm, s.holdMinutes, s.minNoticeMinutes, s.maxDaysAhead,
                      s.pendingExpireHours, s.reminderHours, s.cancelDeadlineHours, s.askPhone,
                      s.allowCustomerReschedule, s.openOffsetMin, s.closeOffsetMin, s.reminderMessage,
                      s.autoCompleteHours, s.noShowLimit, s.blockedMode);
}

ReviewSettings ReviewSettings::fromJson(const QJsonObject &o)
{
    ReviewSettings r;
    r.enabled = _bool(o.value("enabled"_L1), false);
    r.url = _str(o.value("url"_L1));
    r.delayHours = _int(o.value("delay_hours"_L1), 2);
    if (const QJsonValue m = o.value("message"_L1); m.isString())
        r.message = m.toString();
    r.onlyFirstVisit = _bool(o.value("only_first_visit"_L1), false);
    return r;
}

QJsonObject ReviewSettings::toJson() const
{
    return {{u"enabled"_s, enabled},
            {u"url"_s, url},
            {u"delay_hours"_s, delayHours},
            {u"message"_s, message},
            {u"only_first_visit"_s, onlyFirstVisit}};
}

size_t qHash(const ReviewSettings &s, size_t seed)
{
    return qHashMulti(seed, s.enabled, s.url, s.delayHours, s.message, s.onlyFirstVisit);
}

} // namespace models
