#pragma once

// The store settings the console owns inside the shop's settings document:
// the shop profile and what the AI may tell of it, the automatic replies and
// skip keywords, the LINE notification lists, and the opening-hours preview.
// Every other group of the document is kept as read and written back as is.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace settings {

// Which pieces of the shop profile the Worker may use.
struct ShopVisibility {
    bool name = true;
    bool phone = true;
    bool address = true;
    bool mapUrl = true;
    bool hours = true;

    struct Changes {
        std::optional<bool> name, phone, address, mapUrl, hours;
    };
    ShopVisibility copyWith(const Changes &c) const;

    static ShopVisibility fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const ShopVisibility &other) const = default;
};

size_t qHash(const ShopVisibility &v, size_t seed = 0);

struct ShopInfo {
    QString name;
    QString phone;
    QString address;
    QString mapUrl;
    ShopVisibility visible;

    static ShopInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

struct AutoReplySettings {
    bool enabled = true;
    QString greeting;
    QString handoffMessage;
    QString fallbackMessage;
    // None: the Worker does not know skip keywords at all.
    std::optional<QStringList> skipKeywords;

    static AutoReplySettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

struct NotifySettings {
    // As typed, any separators; written in normal form.
    QString handoffUserIds;
    QString bookingUserIds;
    bool notifyResource = true;
    bool aiAlert = true;

    static NotifySettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

struct StoreSettings {
    static constexpr int kDefaultAutoCloseHours = 12;

    ShopInfo shop;
    AutoReplySettings autoReply;
    NotifySettings notify;
    // The whole document as read, less "business_hours".
    QJsonObject raw;

    static StoreSettings fromJson(const QJsonObject &document);
    QJsonObject toJson() const;
    // The groups ("shop", "auto_reply", "notify") in which this value
    // differs from other, each as this value writes it.
    QJsonObject diff(const StoreSettings &other) const;
    // Whether both write the same document.
    bool writesSameAs(const StoreSettings &other) const { return toJson() == other.toJson(); }

    bool supportsNotify() const;
    bool supportsAiAlert() const;
    bool supportsShopHours() const;
    bool supportsVisibility() const;
    bool supportsAutoClose() const;
    bool supportsSkipKeywords() const { return autoReply.skipKeywords.has_value(); }
    // "inbox"."auto_close_hours"; 12 when missing or not a number.
    int autoCloseHours() const;
};

// What the AI sees of the opening hours of the coming 14 days.
struct HoursPreview {
    bool configured = false;
    QString text;

    static HoursPreview fromJson(const QJsonObject &reply);
    // Trimmed lines, empty ones dropped.
    QStringList lines() const;
};

// The loose readers the settings share.
namespace loose {
QString text(const QJsonValue &value);
bool flag(const QJsonValue &value, bool fallback);
QJsonObject object(const QJsonValue &value);
} // namespace loose

} // namespace settings
