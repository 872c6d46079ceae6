#pragma once

#include "features/staff/data/staff_api.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class WorkerApi;
} // namespace core
namespace booking {
class AddonDescriptionField;
} // namespace booking
namespace kit {
class AppDialog;
class Button;
class Callout;
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace widgets {

class StaffNotifySwitches;

// The body of "編輯員工": name, note, the three switches and 在職.
class StaffEditForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNameMax = 40;
    static constexpr int kNoteMax = 200;

    StaffEditForm(core::WorkerApi *api, const core::StaffMember &member, QWidget *parent = nullptr);

    kit::TextField *nameField() const { return m_name; }
    // One to three lines, at most 200 letters.
    booking::AddonDescriptionField *noteField() const { return m_note; }
    StaffNotifySwitches *switches() const { return m_switches; }
    kit::ToggleSwitch *activeSwitch() const { return m_active; }
    kit::Button *saveButton() const { return m_save; }
    kit::Button *cancelButton() const { return m_cancel; }
    // The line under the name of a linked member; null for others.
    kit::Text *linkNote() const { return m_linkNote; }
    const QString &error() const { return m_error; }
    bool saving() const { return m_saving; }
    // The member as the inputs stand.
    core::StaffMember edited() const;

    void submit();

Q_SIGNALS:
    void saved(const core::StaffMember &member);
    void cancelled();
    void savingChanged(bool saving);

private:
    void setError(const QString &error);
    void setSaving(bool saving);
    void showActiveText();

    core::StaffApi m_staff;
    core::StaffMember m_member;
    bool m_saving = false;
    QString m_error;
    kit::TextField *m_name = nullptr;
    booking::AddonDescriptionField *m_note = nullptr;
    kit::Text *m_linkNote = nullptr;
    StaffNotifySwitches *m_switches = nullptr;
    kit::ToggleSwitch *m_active = nullptr;
    kit::Text *m_activeText = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_save = nullptr;
};

// Opens the edit dialog over the context's window; `done` gets the saved
// member, or none when the user cancels. A tap outside does not close it.
kit::AppDialog *showStaffEditDialog(QWidget *context, core::WorkerApi *api, const core::StaffMember &member,
                                    std::function<void(std::optional<core::StaffMember>)> done);

// The paragraphs of the delete question: two, three for a linked member.
QStringList staffDeleteParagraphs(const core::StaffMember &member);
// Asks before a member is deleted; true only for "刪除".
kit::AppDialog *confirmStaffDelete(QWidget *context, const core::StaffMember &member,
                                   std::function<void(bool)> done);

} // namespace widgets
