#pragma once

// The dialog that creates or edits one add-on: name, description, time and
// price it adds, the staff it is limited to, and its switch.

#include "features/booking/data/booking_combination_models.h"
#include "features/shared/addon_description_field.h"
#include "widgets/common/icons.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class BookingData;
}

namespace kit {
class AppDialog;
class Button;
class ChoiceChips;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingMinuteStepper;

// The add-ons' icon, on the section and the dialog.
inline constexpr kit::Icon kAddonIcon = kit::Icon::layers;

class AddonEditorDialog : public QWidget
{
    Q_OBJECT
public:
    AddonEditorDialog(core::BookingData *data, const std::optional<models::Addon> &addon, QWidget *parent = nullptr);

    // What a save would send; none with the field messages shown when the
    // checks refuse it.
    std::optional<models::Addon> checked();
    void save();

    kit::TextField *nameField() const { return m_name; }
    kit::TextField *priceField() const { return m_price; }
    AddonDescriptionField *descriptionField() const { return m_desc; }
    BookingMinuteStepper *minutes() const { return m_minutes; }
    kit::ChoiceChips *staffChips() const { return m_staff; }
    kit::ToggleSwitch *activeSwitch() const { return m_active; }
    kit::Button *saveButton() const { return m_saveButton; }
    kit::Button *cancelButton() const { return m_cancelButton; }
    QString nameError() const;
    QString priceError() const;
    std::optional<QString> saveError() const { return m_saveError; }
    bool saving() const { return m_saving; }

Q_SIGNALS:
    void saved(const std::optional<models::Addon> &addon);

private:
    QWidget *buildNameBox();
    QWidget *buildDescriptionBox();
    QWidget *buildTimeAndPrice();
    QWidget *buildStaffBox();
    QWidget *buildActiveRow();
    void buildButtons();
    void pickStaff(const QStringList &ids);
    kit::Text *fieldLabel(const QString &text);
    void reloadAfterConflict();
    void setSaving(bool saving);
    void refreshStaffHint();

    QPointer<core::BookingData> m_data;
    std::optional<models::Addon> m_addon;
    int m_duration = 0;
    QSet<qint64> m_resources;
    bool m_saving = false;
    std::optional<QString> m_saveError;

    kit::TextField *m_name = nullptr;
    kit::Text *m_nameError = nullptr;
    AddonDescriptionField *m_desc = nullptr;
    BookingMinuteStepper *m_minutes = nullptr;
    kit::TextField *m_price = nullptr;
    kit::Text *m_priceError = nullptr;
    kit::Text *m_staffHint = nullptr;
    kit::ChoiceChips *m_staff = nullptr;
    kit::ToggleSwitch *m_active = nullptr;
    QWidget *m_errorBox = nullptr;
    kit::Text *m_errorText = nullptr;
    kit::Button *m_cancelButton = nullptr;
    kit::Button *m_saveButton = nullptr;
};

// Opens the editor; `done` hears the saved add-on, or none when the dialog
// closed without a save (or the reply carried no record).
kit::AppDialog *showAddonEditor(QWidget *context, core::BookingData *data, const std::optional<models::Addon> &addon,
                                std::function<void(const std::optional<models::Addon> &)> done);

} // namespace booking
