// The catalogue enumerations and the booking form fields (declared in booking_models.h).

#include "features/booking/data/booking_models.h"

#include "models/booking_json.h"
#include "models/json_read.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::StringLiterals;

namespace models {

namespace {

// Matches the text against each listed enumerator's wire text. A missing value, an empty text or
// an unlisted text gives the fallback.
template <typename E, std::size_t N>
E parseWire(const QJsonValue &v, const std::array<E, N> &values, E fallback)
{
    if (read::isAbsent(v))
        return fallback;
    const QString text = _str(v);
    for (E e : values) {
        if (wireOf(e) == text && !text.isEmpty())
            return e;
    }
    return fallback;
}

} // namespace

// ---- enumerations

QString wireOf(ApprovalMode v)
{
    switch (v) {
    case ApprovalMode::auto_: return u"auto"_s;
    case ApprovalMode::manual: return u"manual"_s;
    case ApprovalMode::byDefault: break;
    }
    // byDefault falls out of the switch into this return; so does any value the switch does not
    // name.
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
    // none has an empty wire text, which toJson sends as null.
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
    // Seats and other resources share the generic counter word.
    case ResourceType::seat:
    case ResourceType::other: break;
    }
    return u"個"_s;
}

ApprovalMode parseApprovalMode(const QJsonValue &v)
{
    // The fallback is listed too, so "default" reads back as byDefault.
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
    // none is not listed, so every text other than these four gives none through the fallback.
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
    // Key and label are stored untrimmed; problems() judges them.
    f.key = _str(o.value("key"_L1));
    f.label = _str(o.value("label"_L1));
    f.type = parseFormFieldType(o.value("type"_L1));
    f.required = _bool(o.value("required"_L1));
    if (const QJsonValue options = o.value("options"_L1); options.isArray()) {
        for (const QJsonValue &e : options.toArray()) {
            // Options are trimmed and blank ones dropped, but duplicates stay so problems() can
            // report them.
            const QString t = _str(e).trimmed();
            if (!t.isEmpty())
                f.options << t;
        }
    }
    f.placeholder = _str(o.value("placeholder"_L1));
    f.help = _str(o.value("help"_L1));
    f.saveToCustomer = parseSaveToCustomer(o.value("save_to_customer"_L1));
    // ask_in_line is read with true as its fallback.
    f.askInLine = _bool(o.value("ask_in_line"_L1), true);
    return f;
}

QJsonObject BookingFormField::toJson() const
{
    // Options are sent only for select and multiselect; other types send an empty list even when
    // options are held.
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
    // A lowercase letter, then at most 30 lowercase letters, digits or underscores (31 in all):
    // "1abc" and "Name" fail.
    static const QRegularExpression keyPattern(u"^[a-z][a-z0-9_]{0,30}$"_s);
    if (!keyPattern.match(key).hasMatch())
        out << u"代號需以小寫英文字母開頭，只能用小寫英文、數字與底線（最多 31 字）"_s;
    if (type == FormFieldType::select || type == FormFieldType::multiselect) {
        if (options.isEmpty())
            out << u"請至少新增一個選項"_s;
        if (options.size() > 20)
            out << u"選項最多 20 個"_s;
        // If the set is smaller than the list, some option occurs twice. Options that differ only
        // in case count as different.
        if (QSet<QString>(options.begin(), options.end()).size() != options.size())
            out << u"選項不可重複"_s;
    }
    // A text field may also feed the customer's email, and likewise the birthday below.
    if (saveToCustomer == SaveToCustomer::email && type != FormFieldType::email && type != FormFieldType::text)
        out << u"存到顧客 Email 時，欄位類型請用 Email"_s;
    if (saveToCustomer == SaveToCustomer::birthday && type != FormFieldType::date && type != FormFieldType::text)
        out << u"存到顧客生日時，欄位類型請用日期"_s;
    return out;
}

QStringList validateBookingForm(const QList<BookingFormField> &fields)
{
    QStringList out;
    // Going over the limit does not stop the loop, so every field is still checked.
    if (fields.size() > 15)
        out << u"最多 15 個欄位"_s;
    QSet<QString> seen;
    for (const BookingFormField &f : fields) {
        const QString name = f.label.trimmed().isEmpty() ? u"（未命名欄位）"_s : f.label.trimmed();
        for (const QString &p : f.problems())
            out << name + u"："_s + p;
        // An empty key is never reported as a duplicate, even though it goes into seen; the key
        // pattern in problems() flags it already.
        if (!f.key.isEmpty() && seen.contains(f.key))
            out << name + u"：代號「"_s + f.key + u"」重複"_s;
        seen.insert(f.key);
    }
    return out;
}

QString fieldKeyFromLabel(const QString &label, const QSet<QString> &inUse)
{
    // Checked in order, and the first keyword found inside the label wins: "客戶生日" gives
    // "birthday". The label is lowercased first, so "Email" matches the "email" entry.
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
        // With no keyword, each run of characters other than a-z and 0-9 becomes one underscore:
        // "Car Color!" gives "car_color_", and trimming gives "car_color". A label made only of
        // other characters gives an empty key.
        key = QString(text).replace(others, u"_"_s);
        while (key.startsWith(u'_'))
            key.remove(0, 1);
        while (key.endsWith(u'_'))
            key.chop(1);
        // A key starting with a digit gets "f_" in front: "2nd visit" gives "f_2nd_visit".
        if (!key.isEmpty() && !(key.at(0) >= u'a' && key.at(0) <= u'z'))
            key.prepend(u"f_"_s);
    }
    // Cut to 24 characters, which leaves room for a numeric suffix inside the 31-character limit
    // that problems() checks; underscores left at the cut end are dropped.
    if (key.size() > 24) {
        key.truncate(24);
        while (key.endsWith(u'_'))
            key.chop(1);
    }
    if (!key.isEmpty()) {
        if (!inUse.contains(key))
            return key;
        // A taken key gets _2, _3 and so on: with "birthday" in use the result is "birthday_2".
        for (int n = 2;; ++n) {
            const QString candidate = key + u'_' + QString::number(n);
            if (!inUse.contains(candidate))
                return candidate;
        }
    }
    // A label that leaves no key becomes field_1, or the first free field_n.
    for (int n = 1;; ++n) {
        const QString candidate = u"field_"_s + QString::number(n);
        if (!inUse.contains(candidate))
            return candidate;
    }
}

QString renderSampleTemplate(const QString &tmpl, const QString &shopName)
{
    // Fills the four placeholders with fixed sample values for a preview; an empty shop name shows
    // as 本店.
    QString out = tmpl;
    out.replace(u"{顧客名}"_s, u"王小明"_s);
    out.replace(u"{服務}"_s, u"剪髮"_s);
    out.replace(u"{時間}"_s, u"明天 14:00"_s);
    out.replace(u"{店名}"_s, shopName.isEmpty() ? u"本店"_s : shopName);
    return out;
}

} // namespace models
