#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace core {

// One event of a shop's notification feed (or a watcher's own notice of
// another shop, whose type begins with "oa:"). Equal when the ids are equal.
struct AppNotification {
    qint64 id = 0;
    QString type;
    qint64 refId = 0;
    QString title;
    QString body;
    std::optional<QDateTime> createdAt;
    // The workspace whose feed raised it; empty when unknown (a push tap).
    // Feed ids are only unique within one Worker.
    QString workspaceId;

    bool isHandoff() const;
    bool isBooking() const;
    bool isAiAlert() const;
    // The trimmed title, else a fixed title by type.
    QString displayTitle() const;
    QString toString() const;

    static AppNotification fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const AppNotification &a, const AppNotification &b) { return a.id == b.id; }
};

} // namespace core

Q_DECLARE_METATYPE(core::AppNotification)
