#pragma once

// The full-page editor of one bookable service over the bookings page: its
// basics, booking mode and resources, slot rules, form questions, own hours,
// on newer Workers its variants, add-ons and staff pricing, and a preview of
// the saved service's free start times. It closes with the saved service, or
// with nothing when the user leaves without saving.

#include "features/booking/data/booking_models.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/catalogue/service_editor_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPlainTextEdit;

namespace core {
class BookingData;
}

namespace kit {
template <class T>
class Field;
class Button;
class ChoiceChips;
class SegmentedControl;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingMinuteStepper;
class BookingStepperBase;
class LazySection;
class ScheduleEditor;
class ServiceAddonsSection;
class ServiceComboPreview;
class ServicePreviewSection;
class ServiceStaffPricingSection;
class ServiceVariantsSection;

// A labelled text field with its check message and help under it.
class ServiceField : public QWidget
{
    Q_OBJECT
public:
    ServiceField(const QString &label, const QString &help, const QString &hint, QWidget *parent = nullptr);
    kit::TextField *field() const { return m_field; }
    QString text() const;
    void setMessage(const std::optional<QString> &message);
    QString message() const;

private:
    kit::TextField *m_field;
    kit::Text *m_error;
};

class ServiceEditorPage : public QWidget
{
    Q_OBJECT
public:
    ServiceEditorPage(core::BookingData *store, const std::optional<models::Service> &service,
                      QWidget *parent = nullptr);
    ~ServiceEditorPage() override;

    ServiceEditorModel *model() const { return m_model; }
    BookingEditorScaffold *frame() const { return m_frame; }
    // The frame's save button: checks the fields, then saves.
    void save();
    // Opens the custom interval dialog.
    void customInterval();

    // Tests and screenshots.
    ServiceField *nameField() const { return m_name; }
    ServiceField *imageField() const { return m_image; }
    ServiceField *noticeField() const { return m_notice; }
    ServiceField *maxDaysField() const { return m_maxDays; }
    ServiceField *priceField() const { return m_price; }
    kit::Text *gapText() const { return m_gapText; }
    kit::ToggleSwitch *ownScheduleSwitch() const { return m_ownSwitch; }
    ScheduleEditor *scheduleEditor() const { return m_scheduleEditor; }
    ServiceVariantsSection *variantsSection() const { return m_variants; }
    ServiceAddonsSection *addonsSection() const { return m_addons; }
    ServicePreviewSection *previewSection() const { return m_preview; }
    QStringList sectionTitles() const;
    std::optional<QString> sectionMark(const QString &title) const;
    // Whether every section is made: the first frame holds only the first,
    // the others are made one a turn of the event loop after it, or at once
    // when a jump or a save needs them.
    // The staff pricing lines come a few a turn too.
    bool settled() const;

Q_SIGNALS:
    // Once: the saved service, or none when the user left.
    void finished(const std::optional<models::Service> &saved);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LazySection *later(std::function<QWidget *()> make);
    bool placesBuilt() const;
    void buildNext();
    bool buildOne();
    void buildThrough(int index);
    QWidget *buildBasics();
    void buildName();
    // Binds an input to the frame's form: typing edits the model.
    void bindText(ServiceField *field, const QString &saved, std::function<void(const QString &)> edit);
    // Binds a switch to the frame's form: a flip edits the model; the
    // model's value shows on it through the field, not as the user's flip.
    kit::Field<bool> *bindSwitch(kit::ToggleSwitch *toggle, std::function<void(bool)> edit);
    // Binds a stepper to the frame's form over one of the model's inputs: a
    // step edits the input; the input shows on it through the field, not as
    // the user's step.
    void bindStepper(BookingStepperBase *stepper, int ServiceEditorModel::Inputs::*input);
    QWidget *buildDescription();
    QWidget *buildPictureRow();
    QList<QWidget *> buildTimeRows();
    QList<QWidget *> buildPriceRows();
    QWidget *buildMode();
    QWidget *buildRules();
    QList<QWidget *> buildIntervalRows();
    QWidget *buildMaxQtyRow();
    QList<QWidget *> buildWindowRows();
    QList<QWidget *> buildLimitRows();
    QList<QWidget *> buildApprovalRows();
    QWidget *buildAskNoteRow();
    QWidget *buildForm();
    QWidget *buildSchedule();
    void buildScheduleEditor();
    void sync();
    void syncSections();
    void syncResourcePicker();
    void buildResourcePicker(const QList<models::Resource> &candidates);
    void syncFormRows();
    void finish(const std::optional<models::Service> &saved);
    void goAddons();

    ServiceEditorModel *m_model;
    BookingEditorScaffold *m_frame = nullptr;
    QList<std::function<void()>> m_syncs;
    QList<BookingEditorSection> m_sections;
    QString m_sectionsKey;
    bool m_finished = false;
    bool m_syncing = false;
    // The lower sections' places in the column, in the order they are made.
    QList<QPointer<LazySection>> m_later;
    bool m_building = false;
    bool m_painted = false;
    // The field checks of the last save, for a section made after it.
    bool m_checked = false;
    std::optional<QString> m_noticeMessage;
    std::optional<QString> m_maxDaysMessage;

    ServiceField *m_name = nullptr;
    QPlainTextEdit *m_desc = nullptr;
    kit::ToggleSwitch *m_active = nullptr;
    ServiceField *m_image = nullptr;
    ServiceField *m_price = nullptr;
    ServiceField *m_priceNote = nullptr;
    ServiceField *m_notice = nullptr;
    ServiceField *m_maxDays = nullptr;
    BookingMinuteStepper *m_duration = nullptr;
    BookingMinuteStepper *m_before = nullptr;
    BookingMinuteStepper *m_after = nullptr;
    kit::Text *m_gapText = nullptr;
    kit::ToggleSwitch *m_ownSwitch = nullptr;
    QWidget *m_scheduleHost = nullptr;
    ScheduleEditor *m_scheduleEditor = nullptr;
    QWidget *m_pickerHost = nullptr;
    QString m_pickerKey;
    // One group of chips a resource kind, with its select-all button.
    struct PickerGroup {
        QList<qint64> ids;
        kit::Button *toggleAll = nullptr;
        kit::ChoiceChips *chips = nullptr;
    };
    QList<PickerGroup> m_pickerGroups;
    kit::Text *m_pickerLabel = nullptr;
    kit::Text *m_pickerNone = nullptr;
    QWidget *m_formRowsHost = nullptr;
    QString m_formKey;

    QWidget *m_basics = nullptr;
    LazySection *m_modePlace = nullptr;
    LazySection *m_rulesPlace = nullptr;
    LazySection *m_formPlace = nullptr;
    LazySection *m_schedulePlace = nullptr;
    LazySection *m_previewPlace = nullptr;
    LazySection *m_variantsPlace = nullptr;
    LazySection *m_addonsPlace = nullptr;
    LazySection *m_upgradePlace = nullptr;
    QPointer<LazySection> m_staffPlace;
    // Staff lines come a few a turn while the page opens below the fold.
    bool m_sliceStaff = true;
    QWidget *m_modeSection = nullptr;
    QWidget *m_rules = nullptr;
    QWidget *m_formSection = nullptr;
    QWidget *m_scheduleSection = nullptr;
    ServiceVariantsSection *m_variants = nullptr;
    ServiceAddonsSection *m_addons = nullptr;
    QPointer<ServiceStaffPricingSection> m_staff;
    ServiceComboPreview *m_combo = nullptr;
    ServicePreviewSection *m_preview = nullptr;
};

// Opens the editor over the window of `context`; `done` gets the saved
// service or none. Returns the page (it deletes itself when it closes).
ServiceEditorPage *showServiceEditor(QWidget *context, core::BookingData *store,
                                     const std::optional<models::Service> &service,
                                     std::function<void(std::optional<models::Service>)> done);

} // namespace booking
