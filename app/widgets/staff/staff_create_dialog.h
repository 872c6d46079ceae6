#pragma once

#include "core/staff_api.h"
#include "models/booking_models.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class AppDialog;
class Button;
class Callout;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace widgets {

struct StaffCreateResult {
    core::StaffMember member;
    bool alreadyStaff = false;
    std::optional<models::Resource> resource;
    std::optional<QString> resourceError;
};

// The LINE identity of a member: avatar, LINE name and the short user id.
class StaffIdentityRow : public QWidget
{
    Q_OBJECT
public:
    StaffIdentityRow(const QString &displayName, const QString &lineUserId, const QString &pictureUrl,
                     QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The three notification switches of a member.
class StaffNotifySwitches : public QWidget
{
    Q_OBJECT
public:
    struct Flags {
        bool notifyBooking = true;
        bool notifyAllBookings = false;
        bool notifyHandoff = false;
    };
    StaffNotifySwitches(const Flags &flags, QWidget *parent = nullptr);

    Flags flags() const;
    void setSwitchesEnabled(bool enabled);
    kit::ToggleSwitch *switchAt(int index) const { return m_switches.value(index); }

Q_SIGNALS:
    void changed(const Flags &flags);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<kit::ToggleSwitch *> m_switches;
};

// The body of "設為員工": adds one LINE contact to the roster.
class StaffCreateForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNameMax = 40;

    StaffCreateForm(core::WorkerApi *api, const QString &displayName, const QString &lineUserId,
                    const QString &pictureUrl, QWidget *parent = nullptr);

    kit::TextField *nameField() const { return m_name; }
    StaffNotifySwitches *switches() const { return m_switches; }
    kit::Button *createButton() const { return m_create; }
    kit::Button *cancelButton() const { return m_cancel; }
    const QString &error() const { return m_error; }
    bool saving() const { return m_saving; }

    void submit();

Q_SIGNALS:
    void finished(const widgets::StaffCreateResult &result);
    void cancelled();
    void savingChanged(bool saving);

private:
    void setError(const QString &error);
    void setSaving(bool saving);

    core::StaffApi m_staff;
    QString m_lineUserId;
    StaffNotifySwitches::Flags m_flags;
    bool m_saving = false;
    QString m_error;
    kit::TextField *m_name = nullptr;
    StaffNotifySwitches *m_switches = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_create = nullptr;
};

// Opens the dialog over the context's window; `done` gets the result, or
// none when the user cancels. A tap outside does not close it.
kit::AppDialog *showStaffCreateDialog(QWidget *context, core::WorkerApi *api, const QString &displayName,
                                      const QString &lineUserId, const QString &pictureUrl,
                                      core::WorkspaceController *workspace,
                                      std::function<void(std::optional<StaffCreateResult>)> done);

} // namespace widgets
