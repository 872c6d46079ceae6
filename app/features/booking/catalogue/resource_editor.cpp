/*
 * Builds the full-window page that creates or edits a bookable resource, with one section for its
 * details and one for its bookable hours. The page copies the opened record into bound fields,
 * optionally links it to a staff member from the store's roster, and rebuilds labels, notes and
 * the staff picker in refresh on each store change. Saving is staged: validation, an optional
 * confirmation for empty hours, then saveResource when the details changed or the record is new,
 * then saveSchedule. finish closes the page once, emits the result and deletes it. Helper
 * functions pick a free palette colour, build the record to send and host a page over its window.
 */
#include "features/booking/catalogue/resource_editor.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QSet>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QApplication>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Counts Unicode code points rather than UTF-16 units, so a character outside the basic plane
// counts as one toward the name limit.
int letters(const QString &text)
{
    return int(text.toUcs4().size());
}

// Follows the window's size for as long as the page lives.
class PageFollower : public QObject
{
public:
    // Parented to the page, so the filter is destroyed along with the page and stops resizing it.
    PageFollower(QWidget *window, QWidget *page) : QObject(page), m_page(page)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Keeps the page covering the watched window on each resize. Returning false lets the
        // window handle its resize as usual.
        if (event->type() == QEvent::Resize && m_page)
            m_page->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

// The record a new resource starts from (the kind given, else staff; the
// first free colour); an opened one is its own.
Resource openedResource(const std::optional<Resource> &resource, std::optional<ResourceType> type,
                        const QList<Resource> &others)
{
    // An opened record is returned as it is. A new one gets capacity 1, active, the given type or
    // staff, and a colour not yet used by the other resources.
    if (resource)
        return *resource;
    Resource start;
    start.type = type.value_or(ResourceType::staff);
    start.capacity = 1;
    start.active = true;
    start.color = suggestedResourceColor(others);
    return start;
}

// The rows as the controller holds them once it has read them.
QList<ScheduleItem> heldRows(const QList<ScheduleItem> &rows)
{
    // Passes rows through a draft and back, so loaded rows take the same normalised form the
    // controller produces. Dirty checks then compare like with like.
    return ScheduleDraft::fromItems(rows).toItems();
}

// A page has an opaque background of its own.
void paintSurface(QWidget *w)
{
    // Without autofill, a widget placed over the window would show what lies beneath through its
    // background.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
    w->setPalette(pal);
}
} // namespace

const QStringList &resourcePalette()
{
    static const QStringList list{u"#06A94D"_s, u"#2F6FDE"_s, u"#E8590C"_s, u"#C2255C"_s, u"#7048E8"_s,
                                  u"#0B7285"_s, u"#F2A900"_s, u"#5C940D"_s, u"#868E96"_s, u"#A61E4D"_s};
    return list;
}

// Colours are compared case-insensitively. For example, an existing lowercase value of the first
// palette entry still counts as used. When all ten palette colours are taken, the first one is
// suggested again.
QString suggestedResourceColor(const QList<Resource> &resources)
{
    QSet<QString> used;
    for (const Resource &r : resources)
        used.insert(r.color.toUpper());
    for (const QString &c : resourcePalette())
        if (!used.contains(c.toUpper()))
            return c;
    return resourcePalette().first();
}

QString resourceNameHint(ResourceType type)
{
    switch (type) {
    case ResourceType::staff: return u"例如：小美 設計師"_s;
    case ResourceType::room: return u"例如：A 包廂（4 人）"_s;
    case ResourceType::seat: return u"例如：吧台座位"_s;
    case ResourceType::equipment: return u"例如：雷射儀器 1 號"_s;
    // The other type leaves the switch and gets the generic example below.
    case ResourceType::other: break;
    }
    return u"例如：1 號球場"_s;
}

Resource buildResourceDraft(bool active, const std::optional<Resource> &base, qint64 capacity, const QString &colour,
                            const QString &description, const QString &lineIdsText, const QString &name,
                            const std::optional<core::StaffMember> &member, std::optional<qint64> staffId,
                            ResourceType type, bool staffSupported)
{
    // Linking applies only when the roster is supported, the type is staff and a staff id is
    // chosen. A linked resource takes its name from the member's label whenever that member is
    // known.
    const bool linkedHere = staffSupported && type == ResourceType::staff && staffId.has_value();
    const QString shownName = (linkedHere && member ? member->label() : name).trimmed();
    Resource from;
    // Edits start from the saved record so fields the form does not show are kept. A new record
    // starts as active staff with capacity 1 and sort 0.
    if (base) {
        from = *base;
    } else {
        from.type = ResourceType::staff;
        from.capacity = 1;
        from.active = true;
        from.sort = 0;
    }
    Resource::Changes c;
    c.name = shownName;
    c.type = type;
    c.description = description.trimmed();
    c.capacity = capacity;
    c.color = colour;
    c.active = active;
    c.lineUserIds = LineUserIds::normalize(lineIdsText);
    c.staffFields = staffSupported;
    Resource out = from.copyWith(c);
    // Unlinked drafts have all staff fields cleared. Linked ones get the chosen id and, when the
    // member is known, its name.
    if (!linkedHere) {
        Resource::Changes clear;
        clear.clearStaff = true;
        out = out.copyWith(clear);
    } else {
        out.staffMemberId = staffId;
        if (member)
            out.staffName = member->name;
    }
    return out;
}

void followWindowSize(QWidget *window, QWidget *page)
{
    new PageFollower(window, page);
}

void hostFullPage(QWidget *context, QWidget *page)
{
    // With no window to cover, the page is shown as its own top-level window. Otherwise it is
    // reparented to the window, sized to it, made to follow its resizes, and raised above the
    // window's other children.
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        page->show();
        return;
    }
    page->setParent(window);
    page->setGeometry(window->rect());
    followWindowSize(window, page);
    page->show();
    page->raise();
}

// ---- page

ResourceEditorPage::ResourceEditorPage(core::BookingData *data, const std::optional<Resource> &resource,
                                       std::optional<ResourceType> type, QWidget *parent)
    : QWidget(parent), m_data(data), m_resource(resource), m_saved(resource),
      m_controller(new core::ScheduleController(this))
{
    setObjectName(u"resourceEditorPage"_s);
    paintSurface(this);
    const bool isNew = !resource || !resource->id;
    // The resource list is read only for the colour suggestion of a new record. Without data it is
    // empty, so the first palette colour is used.
    const Resource opened = openedResource(resource, type, data ? data->resources() : QList<Resource>());

    BookingEditorScaffold::Options options;
    options.title = isNew ? u"新增"_s + labelOf(opened.type) : u"編輯資源"_s;
    options.subtitle = isNew ? QString() : resource->name;
    options.icon = resourceTypeIcon(opened.type);
    options.sections = {{u"基本資料"_s, kit::Icon::info, buildInfoSection(), std::nullopt},
                        {u"可預約時段"_s, kit::Icon::schedule, buildScheduleSection(), std::nullopt}};
    m_frame = new BookingEditorScaffold(options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    connect(m_frame, &BookingEditorScaffold::saveRequested, this, &ResourceEditorPage::save);
    connect(m_frame, &BookingEditorScaffold::closed, this, [this] { finish(std::nullopt); });
    // Bindings are set up before takeRecord feeds the opened record into them. The second argument
    // is false here, while the post-save call passes true.
    bindForm();
    takeRecord(opened, false);
    if (m_data)
        connect(m_data, &core::BookingData::changed, this, [this] { refresh(); });

    // The staff roster is loaded only when the store supports one. refresh later shows the picker
    // and fills it as the roster arrives.
    if (m_data && m_data->hasStaffRoster())
        m_data->loadStaff(this);
    if (isNew) {
        // A new resource starts with one rule set in which days 1 through 5 each hold the range
        // 600 to 1080. An existing one loads its saved rows instead.
        m_controller->update([](ScheduleDraft &d) {
            ScheduleRuleSet set;
            for (int dow = 1; dow <= 5; ++dow)
                set.days[std::size_t(dow)] = {TimeRange{600, 1080}};
            d.ruleSets = {set};
        });
    } else {
        loadSchedule();
    }
    refresh();
    // When there is no staff picker to choose from, the name field gets focus, because it is the
    // first field to fill.
    if (isNew && !canLink())
        m_name->editor()->setFocus();
}

ResourceEditorPage::~ResourceEditorPage() = default;

QWidget *ResourceEditorPage::buildScheduleSection()
{
    m_scheduleStack = new QStackedWidget;
    m_scheduleLoadingView = new BookingLoadingView(u"載入時段中…"_s, m_scheduleStack);
    m_scheduleLoadingView->setAccessibleName(u"載入時段中…"_s);
    m_scheduleLoadingView->setFixedHeight(160);
    m_scheduleStack->addWidget(m_scheduleLoadingView);
    m_scheduleErrorHost = new QWidget(m_scheduleStack);
    m_scheduleErrorHost->setFixedHeight(200);
    auto *errorCol = new QVBoxLayout(m_scheduleErrorHost);
    errorCol->setContentsMargins(0, 0, 0, 0);
    m_scheduleStack->addWidget(m_scheduleErrorHost);
    ScheduleEditor::Options options;
    options.previewTitle = u"月曆預覽"_s;
    options.emptyMeansUnlimited = false;
    // Empty hours are not treated as unlimited here. save asks for confirmation instead when the
    // controller is empty.
    m_scheduleEditor = new ScheduleEditor(m_controller, options, m_scheduleStack);
    m_scheduleStack->addWidget(m_scheduleEditor);
    m_scheduleStack->setCurrentWidget(m_scheduleEditor);
    // The stack takes the height of the page it shows.
    connect(m_scheduleStack, &QStackedWidget::currentChanged, m_scheduleStack, [stack = m_scheduleStack] {
        for (int i = 0; i < stack->count(); ++i)
            stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == stack->currentIndex()
                                                                        ? QSizePolicy::Preferred
                                                                        : QSizePolicy::Ignored);
        stack->adjustSize();
        stack->updateGeometry();
    });
    return new BookingFormSection(
        u"可預約時段"_s,
        u"這個資源可以被預約的時間（例如設計師的上班時間、包廂的開放時間）。服務本身若另有時段限制，會取兩者重疊的部分；"
        "也不會超出全店營業時間。不設定＝跟隨全店營業時間。臨時休假請到「營業時間與店休」新增。"_s,
        kit::Icon::schedule, nullptr, {m_scheduleStack});
}

// Linking needs data with a staff roster and the staff type. Changing the type away from staff
// turns linking off without clearing the chosen id.
bool ResourceEditorPage::canLink() const
{
    return m_data && m_data->hasStaffRoster() && type() == ResourceType::staff;
}

bool ResourceEditorPage::linked() const
{
    return canLink() && m_boundStaff->value().has_value();
}

// When the chosen member is missing from the roster, for example before it loads, and it is the
// member the saved record points at, a member is built from the record's stored names. The picker
// and the name then keep working.
std::optional<core::StaffMember> ResourceEditorPage::staff() const
{
    const std::optional<qint64> staffId = m_boundStaff->value();
    if (!staffId || !canLink())
        return std::nullopt;
    if (const auto m = m_data->catalogue().staffById(staffId))
        return m;
    if (m_resource && m_resource->staffMemberId == staffId && !m_resource->staffName.isEmpty()) {
        core::StaffMember sub;
        sub.id = *staffId;
        sub.name = m_resource->staffName;
        sub.lineName = m_resource->staffLineName;
        sub.active = true;
        sub.notifyBooking = true;
        sub.notifyAllBookings = false;
        sub.notifyHandoff = false;
        return sub;
    }
    return std::nullopt;
}

Resource ResourceEditorPage::draft() const
{
    return buildResourceDraft(m_boundActive->value(), m_saved, m_boundCapacity->value(), m_boundColour->value(),
                              m_description->text(), m_lineIds->text(), m_name->text(), staff(),
                              m_boundStaff->value(), type(), m_data && m_data->hasStaffRoster());
}

QString ResourceEditorPage::nameError() const
{
    return m_nameError->isVisible() ? m_nameError->text() : QString();
}

QString ResourceEditorPage::linkedBoxText() const
{
    return m_linkedTitle->text() + u'\n' + m_linkedText->text();
}

QString ResourceEditorPage::pickerNote() const
{
    return m_pickerNote->isVisible() ? m_pickerNote->text() : QString();
}

void ResourceEditorPage::setType(ResourceType type)
{
    if (m_saving)
        return;
    m_boundKind->set(type);
}

// Out-of-range values are clamped; for example, 0 becomes 1. Unlike setType and setColour, this is
// not blocked while saving.
void ResourceEditorPage::setCapacity(qint64 capacity)
{
    m_boundCapacity->set(std::clamp<qint64>(capacity, 1, kCapacityMax));
}

void ResourceEditorPage::setActive(bool active)
{
    m_boundActive->set(active);
}

void ResourceEditorPage::setColour(const QString &colour)
{
    if (m_saving)
        return;
    m_boundColour->set(colour);
}

void ResourceEditorPage::refresh()
{
    // Store notifications may still arrive after finish, so a closed page ignores them.
    if (m_done)
        return;
    const bool isNew = !m_resource || !m_resource->id;
    const bool link = linked();
    if (isNew)
        m_frame->setTitle(u"新增"_s + labelOf(type()));
    m_pickerBox->setVisible(canLink());
    if (canLink())
        refreshPicker();

    const std::optional<core::StaffMember> member = staff();
    // While linked, the name is rewritten to the member's label whenever they differ, and the
    // field is read-only.
    if (link && member && m_name->text() != member->label())
        m_name->setText(member->label());
    m_nameLabel->setText(link ? u"名稱（跟著員工姓名）"_s : u"名稱 *"_s);
    m_name->editor()->setReadOnly(link);
    m_nameLock->setVisible(link);
    m_nameNote->setVisible(link);
    m_name->setPlaceholder(resourceNameHint(type()));
    m_nameCount->setText(u"%1/%2"_s.arg(letters(m_name->text())).arg(kNameMax));
    // The blank-name error appears only after a save attempt, so a new empty form does not open in
    // an error state.
    if (m_triedSave) {
        const bool blank = m_name->text().trimmed().isEmpty();
        m_nameError->setText(u"請輸入名稱"_s);
        m_nameError->setVisible(blank);
        m_name->setError(blank);
    }

    const qint64 capacity = m_boundCapacity->value();
    m_capacityNote->setText(capacity <= 1 ? u"一次只接一組（例如一位設計師、一間包廂）"_s
                                          : u"同一時間最多 %1 組（例如 %1 張按摩床共用一個名稱）"_s.arg(capacity));
    m_activeNote->setText(m_boundActive->value() ? u"顧客可以預約"_s : u"停用中：不會出現在可預約時段"_s);

    m_lineBox->setVisible(!link);
    m_lineIds->setShowAllErrors(m_forceLineErrors);
    m_linkedBox->setVisible(link);
    if (link) {
        // The notification box reads the roster member directly. An unknown member gets generic
        // text instead of an on or off state.
        const std::optional<core::StaffMember> m =
            m_data ? m_data->catalogue().staffById(m_boundStaff->value()) : std::nullopt;
        const bool off = m && !m->notifyBooking;
        m_linkedBell->setColor(theme::colorOf(off ? theme::Role::onSurfaceVariant : theme::Role::primary));
        m_linkedBell->setIcon(off ? kit::Icon::block : kit::Icon::bell);
        m_linkedTitle->setText(!m ? u"預約通知：在員工名單設定"_s
                                  : u"預約通知："_s + (m->notifyBooking ? u"開"_s : u"關"_s) + u"（在員工名單設定）"_s);
        m_linkedText->setText(u"被預約、取消或改期時通知"_s + (!m ? u"這位員工"_s : u"「"_s + m->label() + u"」"_s)
                              + u"的 LINE。"_s);
    }
}

void ResourceEditorPage::refreshPicker()
{
    const QList<core::StaffMember> roster = m_data ? m_data->catalogue().staff() : QList<core::StaffMember>();
    const std::optional<qint64> staffId = m_boundStaff->value();
    bool holds = false;
    for (const auto &m : roster)
        holds |= staffId && m.id == *staffId;
    // The signature captures everything the picker shows: roster size, whether the chosen id is on
    // the roster, each member's id, label, link and active flag, the chosen id, the load error and
    // the loaded flag. If nothing changed, the combo is not rebuilt, so frequent refreshes leave
    // its current index as it is.
    QString signature = QString::number(roster.size()) + (holds ? u"+"_s : u"-"_s);
    for (const auto &m : roster)
        signature += u"|%1:%2:%3:%4"_s.arg(m.id).arg(m.label()).arg(m.resourceId.value_or(-1)).arg(m.active);
    signature += u"#"_s + (staffId ? QString::number(*staffId) : QString());
    if (m_data && m_data->catalogue().staffError())
        signature += u"!"_s + bookingErrorText(*m_data->catalogue().staffError());
    signature += m_data && m_data->catalogue().staffLoaded() ? u"L"_s : u"-"_s;
    if (signature == m_pickerSignature)
        return;
    m_pickerSignature = signature;

    auto *model = static_cast<QStandardItemModel *>(m_picker->model());
    model->clear();
    const auto &scheme = theme::AppTheme::scheme();
    auto add = [&](const QString &text, const QVariant &id, bool enabled, const QString &note = {}) {
        auto *item = new QStandardItem(kit::makeIcon(kit::Icon::badge, scheme.onSurfaceVariant), text);
        item->setData(id, Qt::UserRole);
        if (!note.isEmpty())
            item->setData(note, kPickerNoteRole);
        if (!enabled)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        model->appendRow(item);
    };
    // The first row, with a null id, means no link.
    add(u"不連結（手動輸入名稱）"_s, QVariant(), true);
    int current = 0;
    // A chosen id that is not on the roster gets its own row at index 1, labelled by staff() or by
    // the id. The current selection then stays visible.
    if (staffId && !holds) {
        const auto sub = staff();
        add(sub ? sub->label() : u"員工 #%1"_s.arg(*staffId), QVariant(*staffId), true);
        current = 1;
    }
    const qint64 ownId = m_resource && m_resource->id ? *m_resource->id : -1;
    for (const auto &m : roster) {
        QString text = m.label();
        if (!m.lineName.isEmpty() && m.lineName != m.label())
            text += u"（LINE："_s + m.lineName + u"）"_s;
        // Members already linked to another resource are disabled and show which one. The member
        // linked to this resource stays choosable. A stopped member stays choosable but is marked.
        const bool choosable = !m.resourceId || *m.resourceId == ownId;
        QString note;
        if (!choosable)
            note = u"已連結「"_s + (m.resourceName.isEmpty() ? u"其他人員"_s : m.resourceName) + u"」"_s;
        else if (!m.active)
            note = u"已停用"_s;
        if (staffId && m.id == *staffId)
            current = model->rowCount();
        add(text, QVariant(m.id), choosable, note);
    }
    m_picker->setCurrentIndex(current);

    std::optional<QString> note;
    if (m_data && m_data->catalogue().staffError())
        note = u"無法載入員工名單："_s + bookingErrorText(*m_data->catalogue().staffError());
    else if (m_data && m_data->catalogue().staffLoaded() && roster.isEmpty())
        note = u"員工名單還是空的：到客服收件匣打開員工的對話，按「設為員工」。"_s;
    m_pickerNote->setText(note.value_or(QString()));
    m_pickerNote->setVisible(note.has_value());
}

void ResourceEditorPage::pickStaff(std::optional<qint64> staffId)
{
    if (m_saving)
        return;
    m_staffPick = staffId;
    m_boundStaff->set(linkFor(staffId));
    if (const auto member = staff()) {
        m_name->setText(member->label());
    } else if (!staffId && m_resource && m_resource->staffMemberId && m_name->text().trimmed().isEmpty()) {
        m_name->setText(m_resource->name);
    }
}

void ResourceEditorPage::goStaffList(std::optional<qint64> staffId)
{
    QPointer<ResourceEditorPage> self(this);
    // go records the member to open on the staff page when an id and a workspace are available,
    // closes this page without a result, and then navigates. Unsaved changes are confirmed first.
    const auto go = [self, staffId] {
        if (!self || self->m_done)
            return;
        if (staffId && self->m_data && self->m_data->ws()) {
            if (const auto ws = self->m_data->ws()->workspaceIdParam())
                core::StaffNav::open(*ws, *staffId);
        }
        self->finish(std::nullopt);
        core::AppNav::go(u"staff.list"_s);
    };
    if (!dirty())
        return go();
    confirmBookingAction(this, u"這個人員還有尚未儲存的變更，離開後不會保存。"_s, u"放棄並前往"_s,
                         u"放棄未儲存的變更？"_s, true, [go](bool ok) {
                             if (ok)
                                 go();
                         });
}

void ResourceEditorPage::loadSchedule()
{
    // Only saved records have hours to fetch. New ones keep the default rule set from the
    // constructor.
    if (!m_data || !m_saved || !m_saved->id)
        return;
    m_scheduleLoading = true;
    m_scheduleError.reset();
    refreshSchedule();
    m_data->fetchSchedule(ScheduleOwner::resource, *m_saved->id, this,
                          [this](const core::ApiResult<QList<ScheduleItem>> &r) {
                              m_scheduleLoading = false;
                              if (r.ok())
                                  m_boundHours->load(heldRows(r.value()));
                              else
                                  m_scheduleError = bookingErrorText(r.error());
                              refreshSchedule();
                              refresh();
                          });
}

void ResourceEditorPage::refreshSchedule()
{
    if (m_scheduleLoading) {
        m_scheduleStack->setCurrentWidget(m_scheduleLoadingView);
    } else if (m_scheduleError) {
        // The error view is rebuilt each time so its text and retry action match the latest error.
        // The previous view is deleted first.
        delete m_scheduleErrorView;
        m_scheduleErrorView = new BookingErrorView(*m_scheduleError, [this] { loadSchedule(); }, m_scheduleErrorHost);
        m_scheduleErrorHost->layout()->addWidget(m_scheduleErrorView);
        m_scheduleStack->setCurrentWidget(m_scheduleErrorHost);
    } else {
        m_scheduleStack->setCurrentWidget(m_scheduleEditor);
    }
}

void ResourceEditorPage::setSaving(bool saving)
{
    m_saving = saving;
    m_frame->setSaving(saving);
    // Every input is disabled while a save runs. setType and setColour also refuse changes on
    // their own during that time.
    for (QWidget *w : QList<QWidget *>{m_kinds, m_picker, m_name, m_description, m_capacity, m_activeSwitch,
                                        m_lineIds, m_linkedBox, m_swatches})
        w->setEnabled(!saving);
    m_scheduleEditor->setEditable(!saving);
}

void ResourceEditorPage::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    m_frame->setError(message);
}

void ResourceEditorPage::save()
{
    if (m_saving || m_done || !m_data)
        return;
    m_triedSave = true;
    std::optional<QString> lineError;
    // The LINE id field is checked only when not linked, because linked records hide it and their
    // ids are cleared.
    if (!linked())
        lineError = LineUserIds::validate(m_lineIds->text(), kLineIdsMax);
    const bool nameOk = !m_name->text().trimmed().isEmpty();
    const bool fieldsOk = nameOk && !lineError;
    if (lineError)
        m_forceLineErrors = true;
    // Hours that failed to load are not validated. Field problems are reported before hour
    // problems.
    const QStringList problems = m_scheduleError ? QStringList() : m_controller->validate();
    refresh();
    if (!fieldsOk) {
        setMessage(u"請檢查標示紅字的欄位。"_s);
        return;
    }
    if (!problems.isEmpty()) {
        setMessage(u"可預約時段有錯誤：\n・"_s + problems.join(u"\n・"_s));
        return;
    }
    QPointer<ResourceEditorPage> self(this);
    const auto go = [self] {
        if (!self || self->m_done || self->m_saving)
            return;
        self->setSaving(true);
        self->setMessage(std::nullopt);
        // The resource itself is saved only when its details changed or it has no id yet.
        // Otherwise go moves on to the hours. After a successful save, takeRecord makes the stored
        // record the new baseline.
        if (self->infoDirty() || !self->m_saved || !self->m_saved->id) {
            self->m_data->saveResource(self->draft(), self, [self](const core::ApiResult<Resource> &r) {
                if (!self || self->m_done)
                    return;
                if (!r.ok())
                    return self->fail(bookingErrorText(r.error()));
                self->m_saved = r.value();
                // The resource is stored: only what the user changed since stays unsaved.
                self->takeRecord(r.value(), true);
                self->saveSchedulePart();
            });
            return;
        }
        self->saveSchedulePart();
    };
    // Empty hours need confirmation, because the resource then follows the shop-wide hours. A
    // failed hours load skips this question.
    if (!m_scheduleError && m_controller->isEmpty()) {
        confirmBookingAction(this,
                             u"沒有自己時段的資源會跟隨「全店營業時間」；如果全店也沒有設定營業時間，顧客就約不到它。仍要儲存嗎？"_s,
                             u"仍要儲存"_s, u"還沒有設定可預約時段"_s, false, [go](bool ok) {
                                 if (ok)
                                     go();
                             });
        return;
    }
    go();
}

void ResourceEditorPage::saveSchedulePart()
{
    const bool openedNew = !m_resource || !m_resource->id;
    // Hours are saved only when they loaded, and either changed or the resource was opened as new,
    // so new defaults are always stored. In every other case the page finishes with the saved
    // record.
    if (m_scheduleError || !(m_boundHours->dirty() || openedNew) || !m_saved || !m_saved->id)
        return finish(m_saved);
    QPointer<ResourceEditorPage> self(this);
    m_data->saveSchedule(ScheduleOwner::resource, *m_saved->id, m_controller->items(), this,
                         [self](const core::ApiResult<QList<ScheduleItem>> &r) {
                             if (!self || self->m_done)
                                 return;
                             if (!r.ok())
                                 return self->fail(bookingErrorText(r.error()));
                             self->m_boundHours->load(heldRows(r.value()));
                             self->finish(self->m_saved);
                         });
}

void ResourceEditorPage::fail(const QString &text)
{
    setSaving(false);
    const bool openedNew = !m_resource || !m_resource->id;
    // For a new resource whose record saved but whose hours failed, the message asks the user to
    // save again. On that retry m_saved has an id and the details are no longer dirty, so only the
    // hours are sent.
    if (openedNew && m_saved && m_saved->id)
        setMessage(u"資源已建立，但時段沒有存成功："_s + text + u"。請再按一次「儲存」。"_s);
    else
        setMessage(text);
    refresh();
}

void ResourceEditorPage::finish(const std::optional<Resource> &result)
{
    // Runs only once. Later closes, saves or store changes after it do nothing because of m_done.
    if (m_done)
        return;
    m_done = true;
    hide();
    Q_EMIT finished(result);
    deleteLater();
}

void ResourceEditorPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the page only when the scaffold allows going back.
        if (m_frame->allowBack())
            finish(std::nullopt);
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}

ResourceEditorPage *showResourceEditor(QWidget *context, core::BookingData *data,
                                       const std::optional<Resource> &resource, std::optional<ResourceType> type,
                                       std::function<void(const std::optional<Resource> &)> done)
{
    // The page is created without a parent, and hostFullPage places it over the context's window.
    // The done callback is connected with the page as context.
    auto *page = new ResourceEditorPage(data, resource, type);
    if (done)
        QObject::connect(page, &ResourceEditorPage::finished, page, done);
    hostFullPage(context, page);
    if (!resource || !resource->id) {
        if (!page->canLink())
            page->nameField()->editor()->setFocus();
    }
    return page;
}

} // namespace booking
