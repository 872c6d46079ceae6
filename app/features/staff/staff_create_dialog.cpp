/*
 * Builds the dialog that adds one LINE contact to the staff roster. It shows an identity row, a
 * name field and three notification switches, and users with the "settings" permission also get an
 * option to create a bookable staff resource and attach it to chosen services. StaffCreateForm
 * keeps the state: submit checks the name and calls StaffApi::create. After that it either
 * finishes at once or runs a chain. makeResource waits for the BookingData store to load (queued
 * in m_afterLoad), reloads once if that load failed, and saves the resource. addToServices then
 * saves the chosen services one at a time. Once the member exists, the form ends with a finished
 * signal, and showStaffCreateDialog hands that result, or none on cancel, to the caller when the
 * dialog closes.
 */
#include "features/staff/public/staff_create_dialog.h"

#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QProgressBar>
#include <QSet>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
// The fixed dialog width handed to AppDialog's options.
constexpr int kDialogWidth = 560;
// The avatar size in the identity row, passed to kit::ContactAvatar.
constexpr int kIdentityAvatar = 22;
// Candidate colours for new staff resources, tried in this order. They are written in upper case
// because freeStaffColor compares them with upper-cased resource colours.
const char *const kPalette[] = {"#06A94D", "#2F6FDE", "#E8590C", "#C2255C", "#7048E8",
                                "#0B7285", "#F2A900", "#5C940D", "#868E96", "#A61E4D"};

void paintBox(QWidget *w, const QColor &fill)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so the antialiased edge is
    // not clipped at the widget border.
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                        theme::radius::control);
    p.fillPath(path, fill);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);
}

kit::Text *muted(const QString &text, QWidget *parent)
{
    // Small wrapping helper text in the muted role, used for the hints under each control.
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    return t;
}

// The name a LINE display name gives the input: trimmed, at most 40 code points.
QString startName(const QString &displayName)
{
    const QList<uint> points = displayName.trimmed().toUcs4();
    if (points.size() <= StaffCreateForm::kNameMax)
        return displayName.trimmed();
    // The cut is made on code points, so a character outside the BMP is never split in half. A
    // 45-point name keeps its first 40.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), StaffCreateForm::kNameMax);
}
} // namespace

// ---- identity row

StaffIdentityRow::StaffIdentityRow(const QString &displayName, const QString &lineUserId,
                                   const QString &pictureUrl, QWidget *parent)
    : QWidget(parent)
{
    // A blank display name is replaced by a generic LINE-user label, and the avatar and the name
    // text both use it.
    const QString shown = displayName.trimmed().isEmpty() ? u"LINE 使用者"_s : displayName.trimmed();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::sm);
    row->setSpacing(theme::space::sm);
    row->addWidget(new kit::ContactAvatar(shown, pictureUrl, kIdentityAvatar, this));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(new kit::Text(u"LINE 暱稱"_s, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, this));
    auto *name = new kit::Text(shown, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    name->setObjectName(u"staffIdentityName"_s);
    // The Ignored horizontal policy lets a long name shrink inside the row instead of widening it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    row->addLayout(names, 1);
    // The id appears only when there is one. It is shortened and set in the system fixed-width
    // font at the Text's own point size, and the full id is kept as its tooltip.
    if (!lineUserId.isEmpty()) {
        auto *id = new kit::Text(core::shortLineUserId(lineUserId), theme::TextStyle::bodySmall,
                                 theme::Role::onSurfaceVariant, this);
        id->setObjectName(u"staffIdentityId"_s);
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(id->font().pointSizeF());
        id->setFont(f);
        id->setToolTip(kit::plainToolTip(lineUserId));
        row->addWidget(id);
    }
}

void StaffIdentityRow::paintEvent(QPaintEvent *)
{
    // Fills the row with the low surface colour inside the shared rounded outline.
    paintBox(this, theme::AppTheme::scheme().surfaceContainerLow);
}

// ---- notification switches

StaffNotifySwitches::StaffNotifySwitches(const Flags &flags, QWidget *parent) : QWidget(parent)
{
    struct Row {
        QString title;
        QString text;
        bool on;
    };
    // The row order fixes the switch indexes: 0 for own bookings, 1 for all bookings and 2 for
    // handoff. flags() and switchAt rely on it.
    const Row rows[] = {
        {u"預約通知"_s, u"自己被預約、取消或改期時通知（需要連結預約人員）"_s, flags.notifyBooking},
        {u"全店預約通知"_s, u"全店所有的預約都通知（例如店長、櫃台）"_s, flags.notifyAllBookings},
        {u"轉真人通知"_s, u"顧客要求真人客服、AI 答不出來或 AI 異常時通知"_s, flags.notifyHandoff},
    };
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(theme::space::md, theme::space::xs, theme::space::md, theme::space::xs);
    col->setSpacing(0);
    for (const Row &r : rows) {
        auto *line = new QWidget(this);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
        h->setSpacing(theme::space::md);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(theme::space::xxs);
        texts->addWidget(new kit::Text(r.title, theme::TextStyle::bodyMedium, theme::Role::onSurface, line));
        texts->addWidget(muted(r.text, line));
        h->addLayout(texts, 1);
        auto *sw = new kit::ToggleSwitch(r.on, line);
        sw->setAccessibleName(r.title);
        h->addWidget(sw, 0, Qt::AlignVCenter);
        m_switches << sw;
        // Every toggle emits the full set of flags read back from all three switches, not just the
        // one that changed.
        connect(sw, &QAbstractButton::toggled, this, [this] { Q_EMIT changed(this->flags()); });
        col->addWidget(line);
    }
}

StaffNotifySwitches::Flags StaffNotifySwitches::flags() const
{
    // Reads the switches by the index order the constructor built.
    return {m_switches[0]->isChecked(), m_switches[1]->isChecked(), m_switches[2]->isChecked()};
}

void StaffNotifySwitches::setSwitchesEnabled(bool enabled)
{
    for (auto *sw : std::as_const(m_switches))
        sw->setEnabled(enabled);
}

void StaffNotifySwitches::paintEvent(QPaintEvent *)
{
    // A transparent fill, so only the rounded outline is drawn.
    paintBox(this, Qt::transparent);
}

// ---- the form

QString freeStaffColor(const QList<models::Resource> &resources)
{
    QSet<QString> used;
    for (const auto &r : resources)
        used.insert(r.color.toUpper());
    for (const char *c : kPalette)
        if (!used.contains(QString::fromLatin1(c)))
            return QString::fromLatin1(c);
    // With every palette colour taken, colours start repeating from the first entry.
    return QString::fromLatin1(kPalette[0]);
}

StaffCreateForm::StaffCreateForm(core::WorkerApi *api, const QString &displayName, const QString &lineUserId,
                                 const QString &pictureUrl, core::WorkspaceController *workspace, QWidget *parent)
    : QWidget(parent), m_staff(api), m_lineUserId(lineUserId), m_ws(workspace), m_api(api)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    col->addWidget(new StaffIdentityRow(displayName, lineUserId, pictureUrl, this));

    auto *nameBox = new QWidget(this);
    auto *nameCol = new QVBoxLayout(nameBox);
    nameCol->setContentsMargins(0, 0, 0, 0);
    nameCol->setSpacing(theme::space::xs);
    nameCol->addWidget(
        new kit::Text(u"員工姓名 *"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, nameBox));
    m_name = new kit::TextField(nameBox);
    m_name->setObjectName(u"staffName"_s);
    // 80 UTF-16 units leave room for 40 code points even when every character is outside the BMP.
    m_name->editor()->setMaxLength(kNameMax * 2);  // code points are checked on submit
    m_name->setPlaceholder(u"例如：Amy、小安"_s);
    m_name->setText(startName(displayName));
    // Pressing Enter in the name field submits, just as the create button does.
    connect(m_name->editor(), &QLineEdit::returnPressed, this, &StaffCreateForm::submit);
    nameCol->addWidget(m_name);
    nameCol->addWidget(muted(u"預設帶 LINE 暱稱，可以改成本名或店內稱呼"_s, nameBox));
    col->addWidget(nameBox);

    col->addWidget(new kit::Text(u"LINE 通知"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    // m_flags starts from the Flags defaults and follows the changed signal. submit reads m_flags,
    // not the switches.
    m_switches = new StaffNotifySwitches(m_flags, this);
    m_switches->setObjectName(u"staffSwitches"_s);
    connect(m_switches, &StaffNotifySwitches::changed, this, [this](const StaffNotifySwitches::Flags &f) {
        m_flags = f;
    });
    col->addWidget(m_switches);

    // Without "settings" the resource option is never built, so m_resourceBox, m_resourceFrame,
    // m_picker and m_pickerCol stay null and m_addAsResource stays false.
    if (m_ws && m_ws->can(u"settings"_s)) {
        m_resourceFrame = new QWidget(this);
        m_resourceFrame->setObjectName(u"staffResourceFrame"_s);
        auto *box = new QVBoxLayout(m_resourceFrame);
        box->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::md);
        box->setSpacing(theme::space::xs);
        m_resourceBox = new kit::CheckBox(u"同時新增為預約人員"_s, m_resourceFrame);
        m_resourceBox->setObjectName(u"staffAsResource"_s);
        connect(m_resourceBox, &QCheckBox::toggled, this, &StaffCreateForm::setAddAsResource);
        box->addWidget(m_resourceBox);
        box->addWidget(muted(u"建立一位「人員」並連結這位員工，顧客就能預約他；可預約時段先跟隨全店營業時間。"_s,
                             m_resourceFrame));
        m_picker = new QWidget(m_resourceFrame);
        m_pickerCol = new QVBoxLayout(m_picker);
        m_pickerCol->setContentsMargins(0, theme::space::sm, 0, 0);
        m_pickerCol->setSpacing(theme::space::xs);
        // The service picker stays hidden until the checkbox is turned on.
        m_picker->hide();
        box->addWidget(m_picker);
        // The event filter draws this frame's outline, in the primary colour while the option is
        // on.
        m_resourceFrame->installEventFilter(this);
        col->addWidget(m_resourceFrame);
    }

    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->setObjectName(u"staffCreateError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    // Both buttons are made without a parent; showStaffCreateDialog passes them to the AppDialog
    // as its actions.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"staffCreateCancel"_s);
    m_create = new kit::Button(u"設為員工"_s, kit::Button::Variant::filled, kit::Icon::badge);
    m_create->setObjectName(u"staffCreateSave"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &StaffCreateForm::cancelled);
    connect(m_create, &QAbstractButton::clicked, this, &StaffCreateForm::submit);
}

void StaffCreateForm::setError(const QString &error)
{
    m_error = error;
    m_errorBox->setMessage(error);
    // An empty message hides the box, and submit clears it this way before each request.
    m_errorBox->setVisible(!error.isEmpty());
}

void StaffCreateForm::setSaving(bool saving)
{
    m_saving = saving;
    m_create->setBusy(saving);
    m_create->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_name->setEnabled(!saving);
    // Every input is disabled while a request runs, including the resource checkbox when it
    // exists.
    m_switches->setSwitchesEnabled(!saving);
    if (m_resourceBox)
        m_resourceBox->setEnabled(!saving);
    // Re-rendering lets the service chips pick up the new enabled state.
    renderPicker();
    // The dialog listens for this and hides its close button while saving.
    Q_EMIT savingChanged(saving);
}

void StaffCreateForm::setAddAsResource(bool on)
{
    m_addAsResource = on;
    if (on && !m_store) {
        // Loaded once, on the first check; the dialog owns it.
        m_store = new core::BookingData(m_ws, m_api, this);
        connect(m_store, &core::BookingData::changed, this, &StaffCreateForm::renderPicker);
        // The QPointer guard covers a form that is deleted before the load ends. The callback
        // marks the store loaded, renders the picker, then runs the queued steps. The exchange
        // empties the queue before they run.
        m_store->loadMeta(false, [self = QPointer<StaffCreateForm>(this)] {
            if (!self)
                return;
            self->m_storeDone = true;
            self->renderPicker();
            const auto waiting = std::exchange(self->m_afterLoad, {});
            for (const auto &then : waiting)
                then();
        });
    }
    // The picker's visibility follows the checkbox, and renderPicker does nothing while it is
    // hidden.
    if (m_picker)
        m_picker->setVisible(on);
    renderPicker();
    // The repaint lets the event filter redraw the outline in its new colour.
    if (m_resourceFrame)
        m_resourceFrame->update();
}

QList<models::Service> StaffCreateForm::bookableServices() const
{
    QList<models::Service> out;
    // Before the store exists the list is empty. Otherwise it holds the services that have an id
    // and use resources, in the store's order.
    if (!m_store)
        return out;
    for (const auto &s : m_store->services())
        if (s.id && s.resourceMode != models::ResourceMode::none)
            out << s;
    return out;
}

void StaffCreateForm::toggleService(qint64 id)
{
    // The selection is frozen while saving, because addToServices reads m_chosen by index.
    if (m_saving)
        return;
    // removeOne returns false when the id was not chosen, and the id is then appended. The list
    // keeps the order in which services were picked.
    if (!m_chosen.removeOne(id))
        m_chosen << id;
    renderPicker();
}

void StaffCreateForm::renderPicker()
{
    // Nothing is built while the picker is absent or hidden; setAddAsResource renders it again
    // when it is shown.
    if (!m_pickerCol || !m_picker->isVisibleTo(this))
        return;
    while (QLayoutItem *item = m_pickerCol->takeAt(0)) {
        // deleteLater is used because the clicked chip may be the sender of the signal that led
        // here.
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout()) {
            while (QLayoutItem *sub = inner->takeAt(0)) {
                if (sub->widget())
                    sub->widget()->deleteLater();
                delete sub;
            }
        }
        delete item;
    }
    m_pickerCol->addWidget(
        new kit::Text(u"提供的服務（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, m_picker));
    // While the store is loading and no error is known, an indeterminate bar (range 0 to 0) stands
    // in for the chips.
    if (!m_storeDone && !(m_store && m_store->error())) {
        auto *bar = new QProgressBar(m_picker);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        m_pickerCol->addWidget(bar);
        return;
    }
    // A failed load shows the mapped error text, and the user can still create the member without
    // services.
    if (m_store && m_store->error()) {
        auto *t = new kit::Text(u"無法載入服務："_s + core::staffErrorText(*m_store->error()) +
                                    u"（仍可以先新增人員，之後再到服務項目勾選）"_s,
                                theme::TextStyle::bodySmall, theme::Role::error, m_picker);
        t->setWrapping(true);
        t->setObjectName(u"staffServicesError"_s);
        m_pickerCol->addWidget(t);
        return;
    }
    const QList<models::Service> services = bookableServices();
    // With no service that uses resources, a hint replaces the chips.
    if (services.isEmpty()) {
        m_pickerCol->addWidget(muted(u"目前沒有需要選人員的服務。之後可到「預約 › 服務項目」設定。"_s, m_picker));
        return;
    }
    auto *flow = new kit::FlowLayout(nullptr, theme::space::xs, theme::space::xs);
    for (const auto &s : services) {
        auto *chip = new kit::ChoiceChip(s.name, std::nullopt, std::nullopt, m_picker);
        chip->setCheckable(true);
        // Each chip reflects m_chosen and is disabled while saving. Its object name carries the
        // service id.
        chip->setChecked(m_chosen.contains(*s.id));
        chip->setEnabled(!m_saving);
        chip->setObjectName(u"staffService-"_s + QString::number(*s.id));
        const qint64 id = *s.id;
        // The id is captured by value, because s does not outlive this loop.
        connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleService(id); });
        flow->addWidget(chip);
    }
    m_pickerCol->addLayout(flow);
}

bool StaffCreateForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the outline is drawn here. Passing the event on to the base filter lets the frame
    // handle its own paint too.
    if (watched == m_resourceFrame && event->type() == QEvent::Paint) {
        QPainter p(m_resourceFrame);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &scheme = theme::AppTheme::scheme();
        QPainterPath path;
        path.addRoundedRect(QRectF(m_resourceFrame->rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                            theme::radius::control);
        p.setPen(QPen(m_addAsResource ? scheme.primary : scheme.outlineVariant, 1));
        p.drawPath(path);
    }
    return QWidget::eventFilter(watched, event);
}

void StaffCreateForm::submit()
{
    // Stops a second submit, for example Enter followed by a click, while a request is running.
    if (m_saving)
        return;
    const QString name = m_name->text();
    // The raw text is validated, and create receives the trimmed text.
    const QString invalid = core::validateStaffName(name);
    if (!invalid.isEmpty()) {
        setError(invalid);
        return;
    }
    // Saving is set before the request goes out, and it stays on until the dialog closes or an
    // error arrives.
    setSaving(true);
    setError({});
    m_staff.create(m_lineUserId, name.trimmed(), m_flags.notifyAllBookings, m_flags.notifyBooking,
                   m_flags.notifyHandoff, this, [this](const core::ApiResult<core::StaffApi::Created> &r) {
                       if (!r.ok()) {
                           setSaving(false);
                           // On failure the form stays open with the mapped error, and the user
                           // can try again.
                           setError(core::staffErrorText(r.error()));
                           return;
                       }
                       const core::StaffMember &member = r.value().member;
                       // The form finishes without making a resource when the contact was already
                       // staff, the option is off, or the member already has a resource link.
                       if (r.value().alreadyStaff || !m_addAsResource || member.resourceId) {
                           StaffCreateResult result;
                           result.member = member;
                           result.alreadyStaff = r.value().alreadyStaff;
                           Q_EMIT finished(result);
                           return;
                       }
                       // Otherwise the resource chain runs while the form stays in its saving
                       // state.
                       makeResource(member, false);
                   });
}

void StaffCreateForm::makeResource(const core::StaffMember &member, bool reloaded)
{
    // The store is still loading, so the step is queued and the first load's callback runs it.
    // m_store exists here because m_addAsResource can be on only after setAddAsResource created
    // it.
    if (!m_storeDone) {
        m_afterLoad << [this, member, reloaded] { makeResource(member, reloaded); };
        return;
    }
    // reloaded allows only one retry. After it the chain carries on whatever the second load gave.
    if (m_store->error() && !reloaded) {
        // Its load failed: one more before the resource is made.
        m_storeDone = false;
        m_store->loadMeta(false, [self = QPointer<StaffCreateForm>(this), member] {
            if (!self)
                return;
            self->m_storeDone = true;
            self->renderPicker();
            self->makeResource(member, true);
        });
        return;
    }
    // A staff-type resource for one customer at a time, linked to the member by id and coloured
    // with the first free palette colour.
    models::Resource r;
    r.name = member.label();
    r.type = models::ResourceType::staff;
    r.capacity = 1;
    r.color = freeStaffColor(m_store->resources());
    r.active = true;
    r.sort = 0;
    r.staffMemberId = member.id;
    r.staffName = member.name;
    r.staffFields = true;
    // A failed save still finishes, with the member and the error text. A successful save starts
    // the service chain at index 0.
    m_store->saveResource(r, this, [this, member](const core::ApiResult<models::Resource> &saved) {
        if (!saved.ok()) {
            endWithResourceError(member, saved.error());
            return;
        }
        addToServices(member, saved.value(), 0);
    });
}

void StaffCreateForm::addToServices(const core::StaffMember &member, const models::Resource &resource, int next)
{
    // Services missing from the store, a resource without an id, and services that already list
    // the resource are skipped.
    for (int i = next; i < m_chosen.size(); ++i) {
        const qint64 id = m_chosen.at(i);
        const auto &services = m_store->services();
        const auto it = std::find_if(services.begin(), services.end(), [id](const models::Service &s) {
            return s.id == id;
        });
        if (it == services.end() || !resource.id || it->resourceIds.contains(*resource.id))
            continue;
        models::Service service = *it;
        service.id = id;
        service.resourceIds.append(*resource.id);
        // One service is saved at a time. Its callback continues at index i + 1, so the saves run
        // in order and the first failure ends the chain.
        m_store->saveService(service, this,
                             [this, member, resource, i](const core::ApiResult<models::Service> &r) {
                                 if (!r.ok()) {
                                     endWithResourceError(member, r.error());
                                     return;
                                 }
                                 addToServices(member, resource, i + 1);
                             });
        // Returns after starting one save; the callback carries the loop on.
        return;
    }
    StaffCreateResult result;
    // The link is set only on the local copy through copyWith; no staff update is sent for it.
    core::StaffMember::Changes linked;
    linked.resourceId = resource.id;
    linked.resourceName = resource.name;
    result.member = member.copyWith(linked);
    result.resource = resource;
    Q_EMIT finished(result);
}

void StaffCreateForm::endWithResourceError(const core::StaffMember &member, const core::ApiError &error)
{
    StaffCreateResult result;
    result.member = member;
    // The member exists by now, so the result carries it with the error text and without a
    // resource, and the dialog still closes as accepted.
    result.resourceError = core::staffErrorText(error);
    Q_EMIT finished(result);
}

kit::AppDialog *showStaffCreateDialog(QWidget *context, core::WorkerApi *api, const QString &displayName,
                                      const QString &lineUserId, const QString &pictureUrl,
                                      core::WorkspaceController *workspace,
                                      std::function<void(std::optional<StaffCreateResult>)> done)
{
    auto *form = new StaffCreateForm(api, displayName, lineUserId, pictureUrl, workspace);
    kit::AppDialog::Options options;
    options.subtitle = u"加入員工名單後，可以收到 LINE 通知、在 LINE 查詢自己的預約與業績"_s;
    options.group = u"settings"_s;
    options.width = kDialogWidth;
    options.actions = {form->cancelButton(), form->createButton()};
    auto *dialog = new kit::AppDialog(u"設為員工"_s, kit::Icon::badge, form, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"staffCreateDialog"_s);
    // The dialog deletes itself once it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(form->createButton());
    // Shared by both handlers. It stays empty on cancel or any other close, so done then receives
    // nullopt.
    auto result = std::make_shared<std::optional<StaffCreateResult>>();
    QObject::connect(form, &StaffCreateForm::finished, dialog, [dialog, result](const StaffCreateResult &r) {
        *result = r;
        dialog->accept();
    });
    QObject::connect(form, &StaffCreateForm::cancelled, dialog, &QDialog::reject);
    QObject::connect(form, &StaffCreateForm::savingChanged, dialog, [dialog](bool saving) {
        // The close button is hidden while a request runs and shown again afterwards.
        if (dialog->closeButton())
            dialog->closeButton()->setVisible(!saving);
    });
    // Runs once for each way the dialog closes and hands done whatever result was stored.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), result](int) {
        if (done)
            done(*result);
    });
    dialog->open();
    // Focus goes to the name field so the suggested name can be edited and sent with Enter.
    form->nameField()->editor()->setFocus();
    return dialog;
}

} // namespace widgets
