#pragma once

#include "widgets/common/status_tone.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace core {
class NativeNotifications;
}
namespace kit {
class IconView;
class StatusPill;
class Text;
} // namespace kit

namespace settings {

// What the notification block shows for a permission status (none: not read yet).
struct DesktopNotifyView {
    enum class Action { none, openSettings, request };
    QString label;
    kit::StatusTone tone = kit::StatusTone::neutral;
    QString hint;
    Action action = Action::none;
};
DesktopNotifyView desktopNotifyView(const std::optional<QString> &status);

// The notification section's first block: the desktop-notification
// permission with the way to allow it or to open the system's settings.
// Reads the status when made and whenever the program returns to the
// foreground; the card's parts are updated in place.
class DesktopNotifyBlock : public QWidget
{
    Q_OBJECT
public:
    // The desktop-notification service as the block uses it; tests hand in their own.
    struct Service {
        std::function<void(QObject *context, std::function<void(const QString &)> done)> status;
        std::function<void(QObject *context, std::function<void(bool)> done)> request;
        std::function<void()> openSettings;
    };
    static Service serviceOf(core::NativeNotifications *notifications);

    // Without a service, the program's notifications.
    explicit DesktopNotifyBlock(QWidget *parent = nullptr, Service service = {});

    const std::optional<QString> &status() const { return m_status; }
    kit::StatusPill *pill() const { return m_pill; }
    QString hint() const;
    // The button on show, if any.
    QAbstractButton *action() const;
    void readStatus();

Q_SIGNALS:
    void statusRead();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    Service m_service;
    std::optional<QString> m_status;
    kit::IconView *m_icon;
    kit::StatusPill *m_pill;
    kit::Text *m_hint;
    QAbstractButton *m_openSettings;
    QAbstractButton *m_request;
};

} // namespace settings
