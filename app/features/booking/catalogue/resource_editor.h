#pragma once

// The full-page editor of one resource: its basics (kind, staff link, name,
// description, capacity, switch, who hears of its bookings, colour) and its
// own weekly schedule, saved through the store beside the resource. Its
// draft is bound to the frame's form, the hours and the staff link too.

#include "features/booking/data/schedule_controller.h"
#include "features/staff/data/staff_api.h"
#include "features/booking/data/booking_models.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QStackedWidget;

namespace core {
class BookingData;
}

namespace kit {
class BoundField;
template <class T>
class Field;
class ChoiceChips;
class IconView;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingEditorScaffold;
class BookingIntStepper;
class LineUserIdsField;
class ScheduleEditor;

// The ten colours a resource can take, in order.
const QStringList &resourcePalette();
// The first palette colour no resource uses (compared in upper case), else
// the first of the palette.
QString suggestedResourceColor(const QList<models::Resource> &resources);
// "例如：…" under the name field, by kind.
QString resourceNameHint(models::ResourceType type);

// The record a save sends, from what the editor holds.
models::Resource buildResourceDraft(bool active, const std::optional<models::Resource> &base, qint64 capacity,
                                    const QString &colour, const QString &description, const QString &lineIdsText,
                                    const QString &name, const std::optional<core::StaffMember> &member,
                                    std::optional<qint64> staffId, models::ResourceType type, bool staffSupported);

// Lays a page over the whole window of `context`, following its size, until
// the page is deleted.
void hostFullPage(QWidget *context, QWidget *page);
// Keeps the page at the window's size for as long as the page lives.
void followWindowSize(QWidget *window, QWidget *page);

// The palette swatches: 32 circles, 10 apart, wrapping.
class ResourceSwatches : public QWidget
{
    Q_OBJECT
public:
    explicit ResourceSwatches(QWidget *parent = nullptr);
    void setCurrent(const QString &colour);
    QRect swatchRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect swatchRectFor(int index, int width) const;
    QString m_current;
};

class ResourceEditorPage : public QWidget
{
    Q_OBJECT
public:
    ResourceEditorPage(core::BookingData *data, const std::optional<models::Resource> &resource,
                       std::optional<models::ResourceType> type, QWidget *parent = nullptr);
    ~ResourceEditorPage() override;

    // What the page works out of its state. Dirty: a bound field differs from
    // its saved value (infoDirty: one other than the hours).
    bool canLink() const;
    bool linked() const;
    std::optional<core::StaffMember> staff() const;
    models::Resource draft() const;
    bool infoDirty() const;
    bool dirty() const;

    void save();
    void pickStaff(std::optional<qint64> staffId);
    void goStaffList(std::optional<qint64> staffId);
    void loadSchedule();

    // Tests and screenshots.
    BookingEditorScaffold *scaffold() const { return m_frame; }
    core::ScheduleController *controller() const { return m_controller; }
    kit::TextField *nameField() const { return m_name; }
    kit::TextField *descriptionField() const { return m_description; }
    LineUserIdsField *lineIdsField() const { return m_lineIds; }
    kit::ChoiceChips *kindChips() const { return m_kinds; }
    QComboBox *staffPicker() const { return m_picker; }
    // The small note an entry of the staff picker shows beside its text.
    static constexpr int kPickerNoteRole = Qt::UserRole + 1;
    BookingIntStepper *capacityStepper() const { return m_capacity; }
    ResourceSwatches *swatches() const { return m_swatches; }
    const std::optional<models::Resource> &saved() const { return m_saved; }
    std::optional<QString> message() const { return m_message; }
    QString nameError() const;
    models::ResourceType type() const;
    bool saving() const { return m_saving; }
    void setType(models::ResourceType type);
    void setCapacity(qint64 capacity);
    void setActive(bool active);
    void setColour(const QString &colour);
    QWidget *linkedBox() const { return m_linkedBox; }
    QString linkedBoxText() const;
    QString pickerNote() const;

Q_SIGNALS:
    // Once, when the page goes: the saved resource, or none.
    void finished(const std::optional<models::Resource> &saved);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Limits of the fields, in letters, ids and groups.
    static constexpr int kNameMax = 40;
    static constexpr int kDescriptionMax = 200;
    static constexpr int kLineIdsMax = 10;
    static constexpr int kCapacityMax = 100;

    QWidget *buildInfoSection();
    QWidget *buildKindBox();
    QWidget *buildPickerBox();
    QWidget *buildNameBox();
    QWidget *buildDescriptionBox();
    QWidget *buildCapacityRow();
    QWidget *buildLineBox();
    QWidget *buildLinkedBox();
    QWidget *buildColourBox();
    QWidget *buildScheduleSection();
    void bindForm();
    // The saved record into the fields: shown (an opened page), or under
    // what the user holds (a save that stored it).
    void takeRecord(const models::Resource &record, bool underDraft);
    // The staff link a kind that can link keeps: the member last picked.
    std::optional<qint64> linkFor(std::optional<qint64> picked) const;
    void refresh();
    void refreshPicker();
    void refreshSchedule();
    void setSaving(bool saving);
    void setMessage(const std::optional<QString> &message);
    void saveSchedulePart();
    void fail(const QString &text);
    void finish(const std::optional<models::Resource> &result);
    bool staffOk() const;

    QPointer<core::BookingData> m_data;
    std::optional<models::Resource> m_resource;
    std::optional<models::Resource> m_saved;
    // The member the picker last chose, kept while the kind cannot link.
    std::optional<qint64> m_staffPick;
    bool m_forceLineErrors = false;
    bool m_triedSave = false;
    bool m_scheduleLoading = false;
    std::optional<QString> m_scheduleError;
    std::optional<core::ApiError> m_scheduleErrorValue;
    bool m_saving = false;
    bool m_done = false;
    std::optional<QString> m_message;
    QString m_pickerSignature;

    core::ScheduleController *m_controller;
    BookingEditorScaffold *m_frame = nullptr;
    kit::ChoiceChips *m_kinds = nullptr;
    QWidget *m_pickerBox = nullptr;
    QComboBox *m_picker = nullptr;
    kit::Text *m_pickerNote = nullptr;
    kit::Text *m_nameLabel = nullptr;
    kit::TextField *m_name = nullptr;
    kit::Text *m_nameCount = nullptr;
    kit::IconView *m_nameLock = nullptr;
    kit::Text *m_nameError = nullptr;
    kit::Text *m_nameNote = nullptr;
    kit::TextField *m_description = nullptr;
    BookingIntStepper *m_capacity = nullptr;
    kit::Text *m_capacityNote = nullptr;
    kit::ToggleSwitch *m_activeSwitch = nullptr;
    kit::Text *m_activeNote = nullptr;
    QWidget *m_lineBox = nullptr;
    LineUserIdsField *m_lineIds = nullptr;
    QWidget *m_linkedBox = nullptr;
    kit::IconView *m_linkedBell = nullptr;
    kit::Text *m_linkedTitle = nullptr;
    kit::Text *m_linkedText = nullptr;
    ResourceSwatches *m_swatches = nullptr;
    QWidget *m_usedHint = nullptr;
    QStackedWidget *m_scheduleStack = nullptr;
    QWidget *m_scheduleLoadingView = nullptr;
    QWidget *m_scheduleErrorHost = nullptr;
    QWidget *m_scheduleErrorView = nullptr;
    ScheduleEditor *m_scheduleEditor = nullptr;

    // The draft, bound to the frame's form.
    kit::Field<models::ResourceType> *m_boundKind = nullptr;
    kit::Field<std::optional<qint64>> *m_boundStaff = nullptr;
    kit::Field<QString> *m_boundName = nullptr;
    kit::Field<QString> *m_boundDescription = nullptr;
    kit::Field<qint64> *m_boundCapacity = nullptr;
    kit::Field<bool> *m_boundActive = nullptr;
    kit::Field<QStringList> *m_boundLineIds = nullptr;
    kit::Field<QString> *m_boundColour = nullptr;
    kit::Field<QList<models::ScheduleItem>> *m_boundHours = nullptr;
    QList<const kit::BoundField *> m_infoFields;
};

// Opens the editor over the window of `context`; `done` hears the saved
// resource, or none when the user left without saving.
ResourceEditorPage *showResourceEditor(QWidget *context, core::BookingData *data,
                                       const std::optional<models::Resource> &resource,
                                       std::optional<models::ResourceType> type,
                                       std::function<void(const std::optional<models::Resource> &)> done);

} // namespace booking
