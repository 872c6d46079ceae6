#pragma once

// The shop's broadcasts: LINE messages sent to a customer segment at once or
// at a scheduled time, with the monthly message quota and the Worker's
// estimate when a send starts. Read with forgiving readers of their own; the
// instant reader is the customer records' one.

#include "features/customers/data/customers.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace models::broadcast {

// ---- Readers; none of them fails on a value.
// Missing: empty; a text as it stands; anything else its printed form.
QString _s(const QJsonValue &v);
// A whole number; another number cut toward zero; a text of a decimal whole
// number (anything else in a text is 0); any other kind 0.
qint64 _i(const QJsonValue &v);
// None when missing or the empty text; else _i.
std::optional<qint64> _iOrNull(const QJsonValue &v);
// A text that looks like a JSON list or object, decoded; else unchanged.
QJsonValue _jsonish(const QJsonValue &v);
QJsonObject _map(const QJsonValue &v);
// Unix seconds above 0 as a local instant (shared with the customer records).
inline std::optional<QDateTime> _ts(const QJsonValue &v)
{
    return customers::_instant(v);
}

// The rules of a status text.
struct BroadcastStatus {
    static QString label(const QString &status);
    static bool editable(const QString &status);
    static bool deletable(const QString &status);
    static bool cancellable(const QString &status);
};

// The eight variables that make a broadcast go out one message per customer.
const QStringList &personalVariables();

struct BroadcastMessage {
    QString type = QStringLiteral("text");  // "text", "card" or "open_slots"
    QString text;
    QString title;
    QString imageUrl;
    QString buttonLabel;
    QString buttonUrl;
    QString date;  // yyyy-MM-dd, open-slot messages
    std::optional<qint64> serviceId;
    QStringList times;
    QString serviceName;
    QString serviceMeta;  // shown under the service name; never sent

    static BroadcastMessage fromJson(const QJsonObject &o);
    // The request form; keys by type.
    QJsonObject toJson() const;
    // The five texts replaced; the type kept when none is given; the
    // open-slot fields copied.
    BroadcastMessage copyWith(const QString &buttonLabel, const QString &buttonUrl, const QString &imageUrl,
                              const QString &text, const QString &title,
                              const std::optional<QString> &type = std::nullopt) const;
    // The first problem as a user text, or none.
    std::optional<QString> validate() const;

    bool isCard() const { return type == QLatin1String("card"); }
    bool isOpenSlots() const { return type == QLatin1String("open_slots"); }
    bool personal() const;

    bool operator==(const BroadcastMessage &) const = default;

    static constexpr int kMaxTimes = 10;
};

// What a broadcast editor's draft holds; two drafts are equal when they
// would be sent alike.
struct BroadcastDraft {
    QString name;
    customers::CustomerSegment segment;
    QList<BroadcastMessage> messages;

    bool operator==(const BroadcastDraft &other) const;
};

struct Broadcast {
    qint64 id = 0;
    QString title;
    customers::CustomerSegment segment;
    QList<BroadcastMessage> messages;
    QString status = QStringLiteral("draft");
    std::optional<QDateTime> scheduledAt;
    qint64 recipients = 0;
    qint64 sent = 0;
    qint64 failed = 0;
    QString error;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> sentAt;
    QString mode;  // "push": one message per customer
    QMap<QString, qint64> progressCounts;

    static Broadcast fromJson(const QJsonObject &o);

    bool editable() const { return BroadcastStatus::editable(status); }
    QString displayTitle() const;
    bool personal() const;
    // (done, total); none below one recipient.
    std::optional<std::pair<qint64, qint64>> progressNumbers() const;
    // done / total in 0..1; none as above.
    std::optional<double> progress() const;
};

// The shop's monthly LINE message quota.
struct MessageQuota {
    QString type = QStringLiteral("limited");
    qint64 limit = 0;
    qint64 used = 0;
    qint64 remaining = 0;
    QString month;

    // From the reply's "quota" object when it has one, else the reply itself.
    static MessageQuota fromJson(const QJsonObject &o);
    bool unlimited() const { return type == QLatin1String("none"); }
};

// The Worker's estimate when a send starts.
struct BroadcastEstimate {
    qint64 recipients = 0;
    qint64 messagesNeeded = 0;
    std::optional<qint64> quotaRemaining;  // none: the Worker does not know

    static BroadcastEstimate fromJson(const QJsonValue &value);
};

// One picked service of an open-slot announcement.
struct OpenSlotsPick {
    qint64 serviceId = 0;
    QStringList times;
    QString serviceName;
    QString meta;
};

// At most three messages, one per pick that has times (deduplicated,
// sorted, at most ten), all with the same card title and note.
QList<BroadcastMessage> buildOpenSlotsMessages(const QDate &date, const QList<OpenSlotsPick> &picks,
                                               const QString &text, const QString &title, const QDate &today);
QString openSlotsDefaultTitle(const QDate &date, const QDate &today);

// Length in code points (a character outside the basic plane counts once).
qsizetype codePoints(const QString &text);

} // namespace models::broadcast
