#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace models {
struct CloudStatus;
}

namespace core {

class AuthController;

// The three counts of another shop that make it "new" when they rise.
struct OaCounts {
    qint64 unread = 0;
    qint64 manual = 0;
    qint64 pending = 0;

    bool operator==(const OaCounts &) const = default;
};

// What the user has not seen yet in one of their other shops.
struct OaActivity {
    std::optional<OaCounts> baseline;
    std::optional<OaCounts> last;
    std::optional<QString> lineName;
    std::optional<QString> pictureUrl;
    int pulse = 0;
    bool error = false;

    bool hasNew() const;
    qint64 badge() const;
};

// Watches the user's other shops for new activity. One per signed-in user,
// kept across shop switches; the shown shop never carries activity.
class CrossOaWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CrossOaWatcher(AuthController *auth, QObject *parent = nullptr);
    ~CrossOaWatcher() override;

    void start();
    void stop();
    void dispose();
    bool running() const { return m_running; }
    bool disposed() const { return m_disposed; }

    // The shell of a shop hands over what the user last saw there.
    void seed(const QString &workspaceId, const std::optional<models::CloudStatus> &status);

    const OaActivity *activityOf(const QString &workspaceId) const;
    qint64 badgeOf(const QString &workspaceId) const;
    int pulseOf(const QString &workspaceId) const;
    qint64 otherTotal() const;
    int pulseTotal() const;
    QString nameOf(const QString &workspaceId) const;

    // The navigation id to open once the given workspace is shown, if any.
    std::optional<QString> takePendingRoute(const QString &workspaceId);

Q_SIGNALS:
    void changed();

protected:
    QPointer<AuthController> m_auth;
    QHash<QString, OaActivity> m_activity;
    std::optional<QString> m_shownId;
    std::optional<std::pair<QString, QString>> m_pendingRoute;
    bool m_running = false;
    bool m_disposed = false;
};

} // namespace core
