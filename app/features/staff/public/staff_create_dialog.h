#pragma once

#include "features/staff/data/staff_api.h"
#include "features/booking/data/booking_models.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace core {
class BookingData;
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
                    const QString &pictureUrl, core::WorkspaceController *workspace, QWidget *parent = nullptr);

    kit::TextField *nameField() const { return m_name; }
    StaffNotifySwitches *switches() const { return m_switches; }
    kit::Button *createButton() const { return m_create; }
    kit::Button *cancelButton() const { return m_cancel; }
    const QString &error() const { return m_error; }
    bool saving() const { return m_saving; }
    // Null for users without "settings".
    QCheckBox *resourceBox() const { return m_resourceBox; }
    // The services the picker offers, in the store's order.
    QList<models::Service> bookableServices() const;
    const QList<qint64> &chosenServices() const { return m_chosen; }
    void toggleService(qint64 id);
    core::BookingData *store() const { return m_store; }

    void submit();

Q_SIGNALS:
    void finished(const widgets::StaffCreateResult &result);
    void cancelled();
    void savingChanged(bool saving);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setError(const QString &error);
    void setSaving(bool saving);
    void setAddAsResource(bool on);
    void renderPicker();
    void makeResource(const core::StaffMember &member, bool reloaded);
    void addToServices(const core::StaffMember &member, const models::Resource &resource, int next);
    void endWithResourceError(const core::StaffMember &member, const core::ApiError &error);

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
    QPointer<core::WorkspaceController> m_ws;
    QPointer<core::WorkerApi> m_api;
    bool m_addAsResource = false;
    QList<qint64> m_chosen;
    core::BookingData *m_store = nullptr;
    bool m_storeDone = false;
    QList<std::function<void()>> m_afterLoad;
    QCheckBox *m_resourceBox = nullptr;
    QWidget *m_resourceFrame = nullptr;
    QWidget *m_picker = nullptr;
    QVBoxLayout *m_pickerCol = nullptr;
};

// The first palette colour no resource uses (case-insensitive); the first
// one when all are taken.
QString freeStaffColor(const QList<models::Resource> &resources);

// Opens the dialog over the context's window; `done` gets the result, or
// none when the user cancels. A tap outside does not close it.
kit::AppDialog *showStaffCreateDialog(QWidget *context, core::WorkerApi *api, const QString &displayName,
                                      const QString &lineUserId, const QString &pictureUrl,
                                      core::WorkspaceController *workspace,
                                      std::function<void(std::optional<StaffCreateResult>)> done);

} // namespace widgets
