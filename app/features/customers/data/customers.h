#pragma once

#include "features/inbox/data/inbox.h"
#include "features/customers/data/customer_field_values.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

// The customer register's records, read from the Worker's loosely typed JSON.
// They keep their own readers: the Worker's customer answers are looser than
// the inbox's (numbers as real-number text, lists and objects as JSON text).
namespace models::customers {

// ---- Lenient readers; none of them fails on a value.
// Missing: empty; a text as it stands; anything else its printed form.
QString _s(const QJsonValue &v);
// A whole number; a real number or a real-number text cut toward zero; a flag
// as 1/0; anything else, and a text that is no finite number, 0.
qint64 _i(const QJsonValue &v);
// None when missing, null or empty text; else _i.
std::optional<qint64> _iOrNull(const QJsonValue &v);
// A flag; a number unless 0; the text "1" or "true" (any case); else false.
bool _b(const QJsonValue &v);
// A text that looks like a JSON list or object, decoded; else unchanged.
QJsonValue _jsonish(const QJsonValue &v);
QJsonObject _map(const QJsonValue &v);
QStringList _strList(const QJsonValue &v);
// Elements read with _i; 0 and below dropped.
QList<qint64> _intList(const QJsonValue &v);
// Unix seconds above 0 (a number, cut, or a text of a whole number) as a
// local instant.
std::optional<QDateTime> _instant(const QJsonValue &v);

struct NextBooking {
    std::optional<QDateTime> startAt;
    QString serviceName;

    // None when the value is missing or an empty object.
    static std::optional<NextBooking> fromJson(const QJsonValue &v);
};

struct Customer {
    qint64 id = 0;
    QString lineUserId;
    QString name;
    QString displayName;
    QString pictureUrl;
    QString phone;
    QString email;
    QString birthday;  // "MM-DD" or "YYYY-MM-DD"; empty when not given
    QString note;
    QStringList tags;
    QJsonObject fields;  // custom booking-form answers by field key
    QString source;
    bool blocked = false;
    qint64 visitCount = 0;
    qint64 noShowCount = 0;
    qint64 cancelCount = 0;
    qint64 totalSpent = 0;
    std::optional<QDateTime> firstVisitAt;
    std::optional<QDateTime> lastVisitAt;
    std::optional<NextBooking> nextBooking;
    bool followed = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static Customer fromJson(const QJsonObject &o);

    struct Changes {
        std::optional<QString> name, phone, email, birthday, note;
        std::optional<QStringList> tags;
        std::optional<CustomerFieldValues> fields;
        std::optional<bool> blocked;
        // Only the members set, as the Worker takes a change.
        QJsonObject toJson() const;
    };
    Customer copyWith(const Changes &c) const;
    CustomerFieldValues fieldValues() const { return CustomerFieldValues::fromJson(fields); }

    // How every screen names the customer.
    QString label() const;
    QString sourceLabel() const;
    bool hasLine() const { return !lineUserId.isEmpty(); }
};

// A customer staff add by hand, as the Worker takes it.
struct NewCustomer {
    QString name, phone, email, birthday, note;
    QStringList tags;

    QJsonObject toJson() const;
};

struct CustomerDetail {
    Customer customer;
    QList<inbox::UpcomingBooking> bookings;
    std::optional<qint64> conversationId;

    // Fails (none, with the reason) only when "bookings" is there but no list.
    static std::optional<CustomerDetail> fromJson(const QJsonObject &o, QString *error = nullptr);
    CustomerDetail withCustomer(const Customer &c) const;
    // Still to come and still on, earliest first.
    QList<inbox::UpcomingBooking> upcoming(const QDateTime &now) const;
    // Every other booking, latest first; those without a start last.
    QList<inbox::UpcomingBooking> past(const QDateTime &now) const;
};

struct CustomerTag {
    QString tag;
    qint64 count = 0;

    static CustomerTag fromJson(const QJsonObject &o);
};

struct CustomerPage {
    QList<Customer> items;
    qint64 total = 0;

    // Fails (none, with the reason) when "items" is not a list of objects or
    // "total" is there but not a number.
    static std::optional<CustomerPage> fromJson(const QJsonObject &o, QString *error = nullptr);
};

struct BookingFormField {
    QString key;
    QString label;
    QString type = QStringLiteral("text");
    QStringList options;
    QString placeholder;
    QString help;
    std::optional<QString> saveToCustomer;

    static BookingFormField fromJson(const QJsonObject &o);
    // The fields of the settings document's "booking_form"; empty keys dropped.
    static QList<BookingFormField> listFromSettings(const QJsonObject &settings);
};

// A filter over the register; also a broadcast's audience.
struct CustomerSegment {
    QStringList tagsAny;
    QStringList tagsAll;
    QStringList excludeTags;
    std::optional<qint64> lastVisitBeforeDays;
    std::optional<qint64> lastVisitWithinDays;
    bool neverVisited = false;
    // "current" or a month number.
    std::optional<std::variant<QString, qint64>> birthdayMonth;
    QList<qint64> serviceIds;
    std::optional<qint64> bookedWithinDays;
    std::optional<qint64> minVisits;
    QList<qint64> customerIds;
    bool includeBlocked = false;
    bool blockedOnly = false;

    // An object or its JSON text.
    static CustomerSegment fromJson(const QJsonValue &v);
    QJsonObject toJson() const;
    // The JSON text of toJson(), without blanks, as the list's query sends it.
    QByteArray toQueryText() const;
    bool isEmpty() const { return toJson().isEmpty(); }
};

// The register's quick filters, in the order of the pills.
enum class CustomerQuickSegment { all, returning, lapsed, birthday, neverVisited, blocked };
const QList<CustomerQuickSegment> &quickSegments();
QString quickSegmentName(CustomerQuickSegment s);
QString quickSegmentLabel(CustomerQuickSegment s);
// The segment a quick filter sends; none for `all`.
std::optional<CustomerSegment> quickSegmentFilter(CustomerQuickSegment s);

enum class CustomerSort { recent, lastVisit, visits, spent, name };
const QList<CustomerSort> &customerSorts();
QString sortLabel(CustomerSort s);
QString sortWireValue(CustomerSort s);

// The display text of one custom-field answer.
QString customerFieldText(const QJsonValue &v);

// "今天", "N 天前" up to 364 days, else the date; "—" for none.
QString daysAgo(const std::optional<QDateTime> &at, const QDateTime &now);
// "yyyy/M/d"; "—" for none.
QString fmtShortDate(const std::optional<QDateTime> &at);
// "M/d（E）HH:mm" with the zh_TW weekday; "—" for none.
QString fmtBookingWhen(const std::optional<QDateTime> &at);

} // namespace models::customers
