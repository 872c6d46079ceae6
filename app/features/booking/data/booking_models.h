#pragma once

// Booking records and Taipei calendar arithmetic. Every booking date and
// clock time is Taipei time (UTC+8, no daylight saving) whatever the
// computer's zone: a Taipei wall-clock value is an instant moved to UTC plus
// 8 hours, read through its UTC fields; a calendar date is 00:00 UTC of the
// day. Results are built from year, month and day numbers, so no zone rule
// of the computer can shift them.

#include "features/booking/data/booking_combination_models.h"
#include "features/booking/data/booking_field_values.h"
#include "models/booking_json.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace models {

// ---- dates

QDateTime toTaipei(const QDateTime &instant);
// An instant held in UTC, so reading it never looks up the computer's zone.
QDateTime instantAt(qint64 secsSinceEpoch);
// From a year, month and day that may overflow (day 0, month 13).
QDateTime calendarDate(int year, int month, int day);
QDateTime dateOnly(const QDateTime &value);
QDateTime addDays(const QDateTime &value, int n);
// The FIRST day of the month n months on.
QDateTime addMonths(const QDateTime &value, int n);
QDateTime monthStartOf(const QDateTime &value);
QDateTime monthEndOf(const QDateTime &value);
// The Monday on or before.
QDateTime weekStartOf(const QDateTime &value);
bool sameDay(const QDateTime &a, const QDateTime &b);
// Schedule day of the week: Sunday 0 … Saturday 6.
int dowOf(const QDateTime &value);
int minuteOfDay(const QDateTime &value);
QString ymd(const QDateTime &value);
QString hm(int minuteOfDay);
std::optional<int> parseHm(const std::optional<QString> &text);
std::optional<QDateTime> parseYmd(const std::optional<QString> &text);
QString dowLabel(int dow);
QString weekdayLabel(const QDateTime &value);

// Instants as unix seconds, both ways.
std::optional<qint64> _unix(const std::optional<QDateTime> &instant);
std::optional<QDateTime> _ts(const QJsonValue &value);

// ---- catalogue enumerations

enum class ApprovalMode { byDefault, auto_, manual };
enum class ResourceMode { none, auto_, choose };
enum class ResourceType { staff, room, seat, equipment, other };
enum class SaveToCustomer { none, email, birthday, note, field };
enum class FormFieldType { text, textarea, number, select, multiselect, date, email };

// A field answered by picking from its options.
inline bool isChoice(FormFieldType t)
{
    return t == FormFieldType::select || t == FormFieldType::multiselect;
}

QString wireOf(ApprovalMode v);
QString wireOf(ResourceMode v);
QString wireOf(ResourceType v);
QString wireOf(SaveToCustomer v);  // empty for none (written as null)
QString wireOf(FormFieldType v);
QString labelOf(ApprovalMode v);
QString labelOf(ResourceMode v);
QString labelOf(ResourceType v);
QString labelOf(SaveToCustomer v);
QString labelOf(FormFieldType v);
QString counterWordOf(ResourceType v);
ApprovalMode parseApprovalMode(const QJsonValue &v);
ResourceMode parseResourceMode(const QJsonValue &v);
ResourceType parseResourceType(const QJsonValue &v);
SaveToCustomer parseSaveToCustomer(const QJsonValue &v);
FormFieldType parseFormFieldType(const QJsonValue &v);

// ---- form fields

struct BookingFormField {
    QString key;
    QString label;
    FormFieldType type = FormFieldType::text;
    bool required = false;
    QStringList options;
    QString placeholder;
    QString help;
    SaveToCustomer saveToCustomer = SaveToCustomer::none;
    bool askInLine = true;

    static BookingFormField fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    QStringList problems() const;
    friend bool operator==(const BookingFormField &, const BookingFormField &) = default;
};

QStringList validateBookingForm(const QList<BookingFormField> &fields);
QString fieldKeyFromLabel(const QString &label, const QSet<QString> &inUse);
QString renderSampleTemplate(const QString &tmpl, const QString &shopName);

// ---- booking and its small records

struct BookingFieldAnswer {
    QString key;
    QString label;
    QString valueText;

    static BookingFieldAnswer fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    friend bool operator==(const BookingFieldAnswer &, const BookingFieldAnswer &) = default;
};

QString bookingSourceLabel(const QString &source);

struct Booking {
    qint64 id = 0;
    QString code;
    qint64 serviceId = 0;
    QString serviceName;
    std::optional<qint64> resourceId;
    QString resourceName;
    qint64 quantity = 1;
    std::optional<QString> lineUserId;
    QString customerName;
    QString phone;
    QDateTime startAt = instantAt(0);
    QDateTime endAt = instantAt(0);
    QString status;
    QString note;
    QString reason;
    QString source = QStringLiteral("admin");
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    qint64 version = 1;
    BookingFieldValues fields;
    QList<BookingFieldAnswer> fieldList;
    std::optional<QDateTime> customerConfirmedAt;
    std::optional<qint64> amount;
    std::optional<QDateTime> completedAt;
    std::optional<qint64> customerId;
    QList<BookingItem> items;
    std::optional<qint64> serviceMinutes;
    std::optional<qint64> variantId;

    static Booking fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    Booking copyWith(std::optional<QString> status = std::nullopt, std::optional<QString> note = std::nullopt,
                     std::optional<QString> reason = std::nullopt, std::optional<qint64> amount = std::nullopt,
                     bool clearAmount = false) const;

    QDateTime start() const { return toTaipei(startAt); }
    QDateTime end() const { return toTaipei(endAt); }
    qint64 durationMin() const;
    QString serviceLabel() const;
    bool isInactive() const;
    bool fromLine() const { return lineUserId && !lineUserId->isEmpty(); }
    bool hasExtras() const;
    QList<BookingFieldAnswer> answers(const QList<BookingFormField> &form) const;
};

bool isOccupyingStatus(const QString &status);
qint64 peakConcurrentQuantity(const QList<Booking> &bookings);

// The customer summary used when booking; apart from the register's record.
struct CustomerLite {
    qint64 id = 0;
    QString name;
    QString displayName;
    QString phone;
    QString email;
    QString birthday;
    std::optional<QString> lineUserId;
    qint64 visitCount = 0;
    qint64 noShowCount = 0;
    bool blocked = false;
    QJsonObject fields;

    static CustomerLite fromJson(const QJsonObject &o);
    QString label() const;
    bool hasLine() const { return lineUserId && !lineUserId->isEmpty(); }
    BookingFieldValues prefillFor(const QList<BookingFormField> &form) const;
};

struct AvailabilitySlot {
    QString time;
    QList<qint64> resourceIds;
    qint64 remaining = 1;

    static AvailabilitySlot fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    int minutes() const { return parseHm(time).value_or(0); }
};

struct AvailabilityDay {
    QDateTime date = calendarDate(1970, 1, 1);
    qint64 count = 0;

    static AvailabilityDay fromJson(const QJsonObject &o);
};

// ---- catalogue and settings

struct Service {
    std::optional<qint64> id;
    QString name;
    QString description;
    QString imageUrl;
    qint64 durationMin = 60;
    qint64 bufferBefore = 0;
    qint64 bufferAfter = 0;
    qint64 price = 0;
    QString priceNote;
    qint64 slotIntervalMin = 30;
    ResourceMode resourceMode = ResourceMode::none;
    QList<qint64> resourceIds;
    qint64 capacity = 1;
    qint64 maxQuantity = 1;
    std::optional<QString> windowFrom;
    std::optional<QString> windowTo;
    std::optional<qint64> minNoticeMinutes;
    std::optional<qint64> maxDaysAhead;
    ApprovalMode approval = ApprovalMode::byDefault;
    std::optional<bool> askPhone;
    bool askNote = false;
    bool active = true;
    qint64 sort = 0;
    std::optional<QStringList> formFieldKeys;
    QList<ServiceVariant> variants;
    QList<qint64> addonIds;
    StaffAdjustMap staffAdjust;
    bool carriesExtras = false;

    static Service fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    // Whether the two write the same body: what toJson leaves out or folds
    // together does not count (the id; the resources and staff prices of a
    // direct booking; zero staff prices; the extras of a service without).
    bool sameBody(const Service &other) const;
    // Through the JSON form: what the writer leaves out is lost.
    Service copyWith(std::optional<bool> active = std::nullopt, std::optional<qint64> sort = std::nullopt) const;
    Service copyWithExtras(const QList<ServiceVariant> &variants, const QList<qint64> &addonIds,
                           const StaffAdjustMap &staffAdjust, bool carriesExtras) const;
    bool hasVariants() const { return !variants.isEmpty(); }
    std::pair<qint64, qint64> priceRange() const;
    std::pair<qint64, qint64> durationRange() const;
    QList<BookingFormField> formFieldsOf(const QList<BookingFormField> &form) const;
};

struct Resource {
    std::optional<qint64> id;
    QString name;
    ResourceType type = ResourceType::other;
    QString description;
    qint64 capacity = 1;
    QString color;
    bool active = true;
    qint64 sort = 0;
    QString lineUserIds;
    std::optional<qint64> staffMemberId;
    QString staffName;
    QString staffLineName;
    bool staffFields = false;

    static Resource fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    struct Changes {
        std::optional<QString> name;
        std::optional<ResourceType> type;
        std::optional<QString> description;
        std::optional<qint64> capacity;
        std::optional<QString> color;
        std::optional<bool> active;
        std::optional<qint64> sort;
        std::optional<QString> lineUserIds;
        std::optional<qint64> staffMemberId;
        std::optional<QString> staffName;
        std::optional<bool> staffFields;
        bool clearStaff = false;
    };
    Resource copyWith(const Changes &changes) const;
    std::optional<QColor> colorValue() const;
};

struct BookingSettings {
    bool enabled = true;
    bool autoConfirm = false;
    qint64 holdMinutes = 5;
    qint64 minNoticeMinutes = 60;
    qint64 maxDaysAhead = 30;
    qint64 pendingExpireHours = 24;
    QList<qint64> reminderHours{24};
    qint64 cancelDeadlineHours = 2;
    bool askPhone = true;
    bool allowCustomerReschedule = true;
    qint64 openOffsetMin = 0;
    qint64 closeOffsetMin = 0;
    QString reminderMessage = QStringLiteral("提醒您明天的預約，期待您的光臨！");
    qint64 autoCompleteHours = 0;
    qint64 noShowLimit = 0;
    QString blockedMode = QStringLiteral("manual");

    static BookingSettings fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    friend bool operator==(const BookingSettings &, const BookingSettings &) = default;
};
size_t qHash(const BookingSettings &s, size_t seed = 0);

struct ReviewSettings {
    bool enabled = false;
    QString url;
    qint64 delayHours = 2;
    QString message = QStringLiteral("感謝您今天的光臨！如果滿意我們的服務，歡迎留下評價 🙏");
    bool onlyFirstVisit = false;

    static ReviewSettings fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    friend bool operator==(const ReviewSettings &, const ReviewSettings &) = default;
};
size_t qHash(const ReviewSettings &s, size_t seed = 0);

} // namespace models
