#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QRegularExpression>

#include <optional>
#include <utility>

// The inbox records: conversations, their LINE contacts, messages, upcoming
// bookings and canned replies, read from the Worker's loosely typed JSON.
namespace models::inbox {

// ---- The lenient readers of the inbox. None of them fails on a value.
// A text as it stands; null is empty; a number or flag as its text form.
QString _s(const QJsonValue &v);
// A number cut toward zero, a flag as 1/0, a text of decimal or 0x-hex
// digits; anything else 0.
qint64 _i(const QJsonValue &v);
// None for null (or missing); else _i.
std::optional<qint64> _iOrNull(const QJsonValue &v);
// A flag, a number unless 0, the text "1" or "true" (any case); anything
// else that is not text gives `fallback`.
bool _b(const QJsonValue &v, bool fallback = false);
// Unix seconds above 0 (a number or a text of digits) as a local instant.
std::optional<QDateTime> _ts(const QJsonValue &v);
// A list of texts (empties dropped), also when sent as the JSON text of one.
QStringList _strList(const QJsonValue &v);
QJsonObject _map(const QJsonValue &v);

// Whole seconds since the epoch, or null.
QJsonValue secondsOrNull(const std::optional<QDateTime> &t);

struct Conversation {
    qint64 id = 0;
    QString lineUserId;
    QString displayName;
    QString pictureUrl;
    QString status = QStringLiteral("open");
    QString mode = QStringLiteral("auto");
    std::optional<QString> assignee;
    qint64 unread = 0;
    QString lastMessage;
    std::optional<QDateTime> lastMessageAt;
    QStringList tags;
    qint64 version = 1;
    std::optional<QDateTime> updatedAt;
    std::optional<qint64> replyExpiresAt;  // Unix seconds by the Worker's clock
    std::optional<qint64> customerId;
    QString resolution;
    std::optional<qint64> staffMemberId;
    bool staffKnown = false;  // the record said something about staff (even null)

    static Conversation fromJson(const QJsonObject &o);
    // The "items" of a list reply; an item that is not an object is passed over.
    static QList<Conversation> listOf(const QJsonObject &reply);
    QJsonObject toJson() const;

    struct Changes {
        std::optional<QString> displayName, pictureUrl, status, mode;
        std::optional<qint64> unread;
        std::optional<QString> lastMessage;
        std::optional<QDateTime> lastMessageAt;
        std::optional<QStringList> tags;
        bool clearReplyWindow = false;
    };
    Conversation copyWith(const Changes &c) const;
    Conversation withStaff(std::optional<qint64> staffId) const;
    Conversation keepStaffFrom(const Conversation &previous) const;

    QString name() const;
    bool isPending() const { return status == QLatin1String("pending"); }
    bool isManual() const { return mode == QLatin1String("manual"); }
    bool isClosed() const { return status == QLatin1String("closed"); }
};

// A change staff make to a conversation; only the members set are sent.
struct ConversationChange {
    std::optional<QString> mode, status, resolution, note;
    std::optional<qint64> version;  // the version the change is made on

    QJsonObject toJson() const;
    bool operator==(const ConversationChange &) const = default;
};

struct Contact {
    QString lineUserId;
    QString displayName;
    QString pictureUrl;
    QString phone;
    QStringList tags;
    QString note;
    bool followed = true;
    std::optional<qint64> staffMemberId;

    static Contact fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    QString name() const;
};

struct UpcomingBooking {
    qint64 id = 0;
    QString code;
    qint64 serviceId = 0;
    QString serviceName;
    std::optional<qint64> staffId;  // resource or staff
    QString staffName;
    QString lineUserId;
    QString customerName;
    QString phone;
    std::optional<QDateTime> startAt, endAt;
    QString status, note, reason, source;
    std::optional<QDateTime> createdAt, updatedAt;
    qint64 version = 0;
    std::optional<qint64> amount;
    std::optional<QDateTime> customerConfirmedAt;
    QList<std::pair<QString, QString>> fields;  // form answers (label, value)

    static UpcomingBooking fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    QString statusLabel() const;
};

struct ConversationDetail {
    Conversation conversation;
    Contact contact;
    QList<UpcomingBooking> bookings;

    static ConversationDetail fromJson(const QJsonObject &o);
};

enum class LocalSendState { none, sending, failed };

struct Message {
    qint64 id = 0;
    QString direction = QStringLiteral("in");
    QString sender;
    QString msgType = QStringLiteral("text");
    QString text;
    QString sendStatus;
    QString error;
    std::optional<QDateTime> createdAt;
    bool deleted = false;
    QString delivery;
    // Only on replies and notes being sent from here.
    LocalSendState localState = LocalSendState::none;
    std::optional<QString> requestKey;
    bool isNote = false;

    static Message fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    QString senderLabel() const;
    QString senderEmail() const;
    QString typeLabel() const;
    bool isText() const { return msgType == QLatin1String("text"); }
    bool isFailed() const { return localState == LocalSendState::failed || sendStatus == QLatin1String("failed"); }
};

struct CannedReply {
    qint64 id = 0;
    QString title;
    QString text;
    qint64 sort = 0;
    QString shortcut;
    QString category;

    static CannedReply fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    static const QRegularExpression &shortcutPattern();
    static QString variableHint(const QString &variable);
    static const QStringList &variables();
};

// Labels of a closed conversation's outcome; any other value unchanged.
QString resolutionLabel(const QString &resolution);

} // namespace models::inbox

namespace models::inbox {
// Time labels of the inbox, against a given now (local time).
QString clockTime(const std::optional<QDateTime> &t);
QString dayLabel(const QDateTime &t, const QDateTime &now);
QString relativeTime(const std::optional<QDateTime> &t, const QDateTime &now);
// Unread counts as badges show them.
QString countText(qint64 count);
} // namespace models::inbox
