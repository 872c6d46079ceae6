/*
 * Builds the dialog that adds one LINE contact to the staff roster: an identity row, an editable
 * name, three notification switches, an error callout and cancel and create buttons.
 * StaffCreateForm holds the state, and its m_flags start from the Flags defaults and are replaced
 * whenever the switches emit changed. submit validates the name, locks the form through setSaving
 * and calls StaffApi::create; on failure it unlocks and shows the error text, and on success it
 * emits finished. showStaffCreateDialog wraps the form in a kit::AppDialog, keeps the result in a
 * shared optional and passes it to done when the dialog finishes; the optional stays empty unless
 * the form finished.
 */
#include "widgets/staff/staff_create_dialog.h"

#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
constexpr int kDialogWidth = 560;
constexpr int kIdentityAvatar = 22;

// Fills the widget as a rounded box of the control radius and outlines it with a 1 px
// outlineVariant pen; the half-pixel inset keeps the antialiased stroke inside the widget.
void paintBox(QWidget *w, const QColor &fill)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = theme::AppTheme::scheme();
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                        theme::radius::control);
    p.fillPath(path, fill);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);
}

// Secondary text in the small style and the variant colour, set to wrap so long hints break onto
// more lines.
kit::Text *muted(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    return t;
}

// The name a LINE display name gives the input: trimmed, at most 40 code points.
QString startName(const QString &displayName)
{
    // Counts code points rather than UTF-16 units, so a character outside the BMP counts once; a
    // 41-point name keeps its first 40.
    const QList<uint> points = displayName.trimmed().toUcs4();
    if (points.size() <= StaffCreateForm::kNameMax)
        return displayName.trimmed();
    // The 32-bit values are reinterpreted as char32_t to rebuild the string from only the first
    // kNameMax points.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), StaffCreateForm::kNameMax);
}
} // namespace

// ---- identity row

StaffIdentityRow::StaffIdentityRow(const QString &displayName, const QString &lineUserId,
                                   const QString &pictureUrl, QWidget *parent)
    : QWidget(parent)
{
    // A blank or whitespace-only display name falls back to a fixed placeholder label, which both
    // the avatar and the name text then use.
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
    // The Ignored horizontal policy lets a long name shrink instead of pushing the id out of the
    // row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    row->addLayout(names, 1);
    // The id text appears only when a LINE user id was given; it shows the short form.
    if (!lineUserId.isEmpty()) {
        auto *id = new kit::Text(core::shortLineUserId(lineUserId), theme::TextStyle::bodySmall,
                                 theme::Role::onSurfaceVariant, this);
        id->setObjectName(u"staffIdentityId"_s);
        // Uses the fixed-width system font at the label's own point size, and the tooltip keeps
        // the full id reachable.
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(id->font().pointSizeF());
        id->setFont(f);
        id->setToolTip(lineUserId);
        row->addWidget(id);
    }
}

void StaffIdentityRow::paintEvent(QPaintEvent *)
{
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
    // This order fixes the switch indices (0 booking, 1 all bookings, 2 handoff), which flags()
    // relies on.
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
        // Each toggle re-reads all three switches, so changed carries the full current set.
        connect(sw, &QAbstractButton::toggled, this, [this] { Q_EMIT changed(this->flags()); });
        col->addWidget(line);
    }
}

StaffNotifySwitches::Flags StaffNotifySwitches::flags() const
{
    // Indices 0 to 2 follow the order of the rows array in the constructor.
    return {m_switches[0]->isChecked(), m_switches[1]->isChecked(), m_switches[2]->isChecked()};
}

void StaffNotifySwitches::setSwitchesEnabled(bool enabled)
{
    for (auto *sw : std::as_const(m_switches))
        sw->setEnabled(enabled);
}

void StaffNotifySwitches::paintEvent(QPaintEvent *)
{
    // A transparent fill means only the rounded outline is drawn.
    paintBox(this, Qt::transparent);
}

// ---- the form

StaffCreateForm::StaffCreateForm(core::WorkerApi *api, const QString &displayName, const QString &lineUserId,
                                 const QString &pictureUrl, QWidget *parent)
    : QWidget(parent), m_staff(api), m_lineUserId(lineUserId)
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
    // The cap is twice kNameMax in UTF-16 units, which leaves room for 40 code points even if each
    // one is a surrogate pair.
    m_name->editor()->setMaxLength(kNameMax * 2);  // code points are checked on submit
    m_name->setPlaceholder(u"例如：Amy、小安"_s);
    // Prefilled with the trimmed display name, cut to kNameMax code points.
    m_name->setText(startName(displayName));
    // Pressing Return in the field submits, the same as the create button.
    connect(m_name->editor(), &QLineEdit::returnPressed, this, &StaffCreateForm::submit);
    nameCol->addWidget(m_name);
    nameCol->addWidget(muted(u"預設帶 LINE 暱稱，可以改成本名或店內稱呼"_s, nameBox));
    col->addWidget(nameBox);

    col->addWidget(new kit::Text(u"LINE 通知"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    // The switches start from m_flags' defaults (booking on, the other two off), and the slot
    // below keeps m_flags in step with every toggle for submit to read.
    m_switches = new StaffNotifySwitches(m_flags, this);
    m_switches->setObjectName(u"staffSwitches"_s);
    connect(m_switches, &StaffNotifySwitches::changed, this, [this](const StaffNotifySwitches::Flags &f) {
        m_flags = f;
    });
    col->addWidget(m_switches);

    // The callout stays hidden until setError gets a non-empty message.
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->setObjectName(u"staffCreateError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"staffCreateCancel"_s);
    m_create = new kit::Button(u"設為員工"_s, kit::Button::Variant::filled, kit::Icon::badge);
    m_create->setObjectName(u"staffCreateSave"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &StaffCreateForm::cancelled);
    connect(m_create, &QAbstractButton::clicked, this, &StaffCreateForm::submit);
}

void StaffCreateForm::setError(const QString &error)
{
    // An empty string both clears the stored error and hides the callout.
    m_error = error;
    m_errorBox->setMessage(error);
    m_errorBox->setVisible(!error.isEmpty());
}

void StaffCreateForm::setSaving(bool saving)
{
    // Locks the buttons, name and switches while a request is out; savingChanged lets the dialog
    // hide its close button as well.
    m_saving = saving;
    m_create->setBusy(saving);
    m_create->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_name->setEnabled(!saving);
    m_switches->setSwitchesEnabled(!saving);
    Q_EMIT savingChanged(saving);
}

void StaffCreateForm::submit()
{
    // A submit during a request is dropped, so only one create call is in flight at a time.
    if (m_saving)
        return;
    const QString name = m_name->text();
    // An empty answer means the name passes; any other text is shown and nothing is sent.
    const QString invalid = core::validateStaffName(name);
    if (!invalid.isEmpty()) {
        setError(invalid);
        return;
    }
    setSaving(true);
    setError({});
    // Validation ran on the raw text, but the trimmed name is sent; the flags go in the order all
    // bookings, booking, handoff.
    m_staff.create(m_lineUserId, name.trimmed(), m_flags.notifyAllBookings, m_flags.notifyBooking,
                   m_flags.notifyHandoff, this, [this](const core::ApiResult<core::StaffApi::Created> &r) {
                       // On failure the form unlocks so the user can edit and retry, and the API
                       // error is turned into display text.
                       if (!r.ok()) {
                           setSaving(false);
                           setError(core::staffErrorText(r.error()));
                           return;
                       }
                       // Only member and alreadyStaff are filled; resource and resourceError stay
                       // empty.
                       StaffCreateResult result;
                       result.member = r.value().member;
                       result.alreadyStaff = r.value().alreadyStaff;
                       Q_EMIT finished(result);
                   });
}

kit::AppDialog *showStaffCreateDialog(QWidget *context, core::WorkerApi *api, const QString &displayName,
                                      const QString &lineUserId, const QString &pictureUrl,
                                      core::WorkspaceController *workspace,
                                      std::function<void(std::optional<StaffCreateResult>)> done)
{
    Q_UNUSED(workspace);
    auto *form = new StaffCreateForm(api, displayName, lineUserId, pictureUrl);
    kit::AppDialog::Options options;
    options.subtitle = u"加入員工名單後，可以收到 LINE 通知、在 LINE 查詢自己的預約與業績"_s;
    options.group = u"settings"_s;
    options.width = kDialogWidth;
    // The form's own buttons go into the dialog's action row, so their clicks still reach the
    // form's slots.
    options.actions = {form->cancelButton(), form->createButton()};
    auto *dialog = new kit::AppDialog(u"設為員工"_s, kit::Icon::badge, form, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"staffCreateDialog"_s);
    // The dialog deletes itself once closed, so the returned pointer is not valid after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(form->createButton());
    // Shared by both slots; it is set only when finished fires, so a cancel or a close leaves it
    // empty and done gets none.
    auto result = std::make_shared<std::optional<StaffCreateResult>>();
    QObject::connect(form, &StaffCreateForm::finished, dialog, [dialog, result](const StaffCreateResult &r) {
        *result = r;
        dialog->accept();
    });
    QObject::connect(form, &StaffCreateForm::cancelled, dialog, &QDialog::reject);
    // While saving, the close button is hidden so the dialog can't be dismissed mid-request
    // through it.
    QObject::connect(form, &StaffCreateForm::savingChanged, dialog, [dialog](bool saving) {
        if (dialog->closeButton())
            dialog->closeButton()->setVisible(!saving);
    });
    // Runs on accept and on reject alike; done is moved into the slot and, if set, gets the stored
    // result.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), result](int) {
        if (done)
            done(*result);
    });
    dialog->open();
    // Focus goes to the name field after opening, so typing starts there.
    form->nameField()->editor()->setFocus();
    return dialog;
}

} // namespace widgets
