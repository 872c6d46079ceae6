// The resource editor's draft on the frame's form: each input a field, the
// staff link and the hours too, so the form alone says what is unsaved.

#include "features/booking/catalogue/resource_editor.h"

#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/data/booking_line_ids.h"
#include "features/booking/data/booking_store.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

using namespace models;

namespace booking {

namespace {

// A value the page puts in itself (a chip, a swatch, a stepper, the picker):
// the widget shows it, and set() is the user's edit.
template <class T>
kit::FieldWidget<T> shownBy(QWidget *widget, const T &start, std::function<void(const T &)> show)
{
    return {widget, [start] { return start; }, std::move(show), [](QObject *, const std::function<void()> &) {}};
}

// A text as it is saved: spaces around it do not count.
kit::FieldWidget<QString> trimmedTextOf(kit::TextField *field)
{
    kit::FieldWidget<QString> access = kit::fieldOf(field);
    access.read = [edit = field->editor()] { return edit->text().trimmed(); };
    return access;
}

// The ids as they are saved: each once, in order.
kit::FieldWidget<QStringList> idsOf(LineUserIdsField *field)
{
    return {field, [field] { return LineUserIds::distinct(field->text()); },
            [field](const QStringList &ids) { field->setText(ids.join(u'\n')); },
            [field](QObject *ctx, std::function<void()> changed) {
                QObject::connect(field, &LineUserIdsField::textChanged, ctx, std::move(changed));
            }};
}

// The week as its rows; the schedule editor works on the controller.
kit::FieldWidget<QList<ScheduleItem>> hoursOf(QWidget *editor, core::ScheduleController *controller)
{
    return {editor, [controller] { return controller->items(); },
            [controller](const QList<ScheduleItem> &rows) { controller->reset(rows); },
            [controller](QObject *ctx, std::function<void()> changed) {
                QObject::connect(controller, &core::ScheduleController::changed, ctx, std::move(changed));
            }};
}

template <class T>
void keep(kit::Field<T> *field, const T &saved, bool underDraft)
{
    if (underDraft)
        field->rebase(saved);
    else
        field->load(saved);
}

} // namespace

void ResourceEditorPage::bindForm()
{
    kit::EditorForm *form = m_frame->form();
    m_boundKind = &form->add(shownBy<ResourceType>(m_kinds, ResourceType::staff, [this](const ResourceType &kind) {
        m_kinds->setSelected({wireOf(kind)});
    }));
    // Added after the kind, so a revert puts the kind back first.
    m_boundStaff = &form->add(shownBy<std::optional<qint64>>(m_picker, std::nullopt,
                                                             [this](const std::optional<qint64> &id) {
                                                                 if (canLink())
                                                                     m_staffPick = id;
                                                             }));
    m_boundKind->onEdited([this](const ResourceType &) { m_boundStaff->set(linkFor(m_staffPick)); });
    m_boundName = &form->add(trimmedTextOf(m_name));
    m_boundDescription = &form->add(trimmedTextOf(m_description));
    m_boundCapacity = &form->add(shownBy<qint64>(m_capacity, 1, [this](const qint64 &capacity) {
        m_capacity->setValue(int(std::clamp<qint64>(capacity, 1, kCapacityMax)));
    }));
    m_boundActive = &form->add(kit::fieldOf(m_activeSwitch));
    m_boundLineIds = &form->add(idsOf(m_lineIds));
    m_boundColour = &form->add(
        shownBy<QString>(m_swatches, QString(), [this](const QString &colour) { m_swatches->setCurrent(colour); }));
    m_boundHours = &form->add(hoursOf(m_scheduleEditor, m_controller));
    m_infoFields = {m_boundKind,     m_boundStaff,  m_boundName,    m_boundDescription,
                    m_boundCapacity, m_boundActive, m_boundLineIds, m_boundColour};
    connect(form, &kit::EditorForm::edited, this, [this] { refresh(); });
}

void ResourceEditorPage::takeRecord(const Resource &record, bool underDraft)
{
    keep(m_boundKind, record.type, underDraft);
    if (!underDraft)
        m_staffPick = record.staffMemberId;
    keep(m_boundStaff, linkFor(record.staffMemberId), underDraft);
    keep(m_boundName, record.name, underDraft);
    keep(m_boundDescription, record.description, underDraft);
    keep(m_boundCapacity, record.capacity, underDraft);
    keep(m_boundActive, record.active, underDraft);
    keep(m_boundLineIds, LineUserIds::distinct(record.lineUserIds), underDraft);
    keep(m_boundColour, record.color, underDraft);
}

std::optional<qint64> ResourceEditorPage::linkFor(std::optional<qint64> picked) const
{
    return canLink() ? picked : std::nullopt;
}

bool ResourceEditorPage::infoDirty() const
{
    return std::any_of(m_infoFields.begin(), m_infoFields.end(), [](const kit::BoundField *f) { return f->dirty(); });
}

bool ResourceEditorPage::dirty() const
{
    return m_frame->dirty();
}

ResourceType ResourceEditorPage::type() const
{
    return m_boundKind->value();
}

} // namespace booking
