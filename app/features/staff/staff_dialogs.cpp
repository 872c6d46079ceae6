/*
 * Builds the staff edit form, the dialog that hosts it, and the delete confirmation. StaffEditForm
 * lays out the name, note, notification switches, 在職 toggle and an error callout, and creates
 * Cancel/Save buttons that it does not place itself; showStaffEditDialog puts them in the dialog's
 * action row. Submitting validates the name, locks the inputs through setSaving and sends the
 * update through StaffApi. On failure the inputs unlock and the error shows; on success the form
 * emits saved and the dialog closes. confirmStaffDelete renders staffDeleteParagraphs and reports
 * through its callback whether the user confirmed.
 */
#include "features/staff/staff_dialogs.h"

#include "core/worker_api.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/shared/addon_description_field.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/staff/public/staff_create_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
// Fixed dialog widths passed through AppDialog::Options: the edit dialog uses the wider value and
// the delete question the narrower one.
constexpr int kEditDialogWidth = 560;
constexpr int kDeleteWidth = 480;
// Keeps the form's published note limit equal to the field's own letter cap, so changing only one
// of them fails the build.
static_assert(StaffEditForm::kNoteMax == booking::AddonDescriptionField::kMaxLetters);

// Wrapping small secondary text, used for the linked-resource note and the 在職 status line.
kit::Text *mutedText(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    return t;
}

kit::Text *label(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant, parent);
}

// The bordered row of 在職.
class ActiveRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws only a one-pixel rounded outline and no fill. The half-pixel inset centres the stroke
    // on pixel rows so the edges are not clipped by the widget bounds.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control,
                            theme::radius::control);
        p.setPen(QPen(theme::AppTheme::scheme().outlineVariant, 1));
        p.drawPath(path);
    }
};
} // namespace

// Cancel and Save are created without a parent and are not added to this layout.
// showStaffEditDialog hands them to the dialog as actions.
StaffEditForm::StaffEditForm(core::WorkerApi *api, const core::StaffMember &member, QWidget *parent)
    : QWidget(parent), m_staff(api), m_member(member)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::md);
    col->addWidget(new StaffIdentityRow(member.lineName, member.lineUserId, member.pictureUrl, this));

    auto *nameBox = new QWidget(this);
    auto *nameCol = new QVBoxLayout(nameBox);
    nameCol->setContentsMargins(0, 0, 0, 0);
    nameCol->setSpacing(theme::space::xs);
    nameCol->addWidget(label(u"員工姓名 *"_s, nameBox));
    m_name = new kit::TextField(nameBox);
    m_name->setObjectName(u"staffEditName"_s);
    // QLineEdit counts UTF-16 units, so doubling the cap leaves room for characters that take two
    // units each. For example, 40 emoji take 80 units.
    m_name->editor()->setMaxLength(kNameMax * 2);  // code points are checked on save
    m_name->setText(member.name);
    // Pressing Enter in the name field takes the same path as clicking Save.
    connect(m_name->editor(), &QLineEdit::returnPressed, this, &StaffEditForm::submit);
    nameCol->addWidget(m_name);
    // Only a member linked to a booking resource gets the rename note. For all other members,
    // m_linkNote stays null.
    if (member.resourceId) {
        m_linkNote = mutedText(u"連結的預約人員「"_s + member.resourceName + u"」名稱也會一起更新"_s, nameBox);
        m_linkNote->setObjectName(u"staffEditLinkNote"_s);
        nameCol->addWidget(m_linkNote);
    }
    col->addWidget(nameBox);

    auto *noteBox = new QWidget(this);
    auto *noteCol = new QVBoxLayout(noteBox);
    noteCol->setContentsMargins(0, 0, 0, 0);
    noteCol->setSpacing(theme::space::xs);
    noteCol->addWidget(label(u"備註（選填）"_s, noteBox));
    // The add-on description's field: the same 200 letters in one to three lines.
    m_note = new booking::AddonDescriptionField(noteBox);
    m_note->setObjectName(u"staffEditNote"_s);
    m_note->editor()->setPlaceholderText(u"例如：週末班、負責染燙"_s);
    m_note->setText(member.note);
    noteCol->addWidget(m_note);
    col->addWidget(noteBox);

    col->addWidget(new kit::Text(u"LINE 通知"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    // Seeded in the order booking, all bookings, handoff; edited() reads them back through
    // flags().
    m_switches = new StaffNotifySwitches({member.notifyBooking, member.notifyAllBookings, member.notifyHandoff}, this);
    m_switches->setObjectName(u"staffEditSwitches"_s);
    col->addWidget(m_switches);

    auto *activeRow = new ActiveRow(this);
    auto *h = new QHBoxLayout(activeRow);
    h->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::sm);
    h->setSpacing(theme::space::md);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    texts->addWidget(new kit::Text(u"在職"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface, activeRow));
    m_activeText = mutedText(QString(), activeRow);
    m_activeText->setObjectName(u"staffEditActiveText"_s);
    texts->addWidget(m_activeText);
    h->addLayout(texts, 1);
    m_active = new kit::ToggleSwitch(member.active, activeRow);
    m_active->setObjectName(u"staffEditActive"_s);
    m_active->setAccessibleName(u"在職"_s);
    connect(m_active, &QAbstractButton::toggled, this, &StaffEditForm::showActiveText);
    h->addWidget(m_active, 0, Qt::AlignVCenter);
    col->addWidget(activeRow);
    // Called once here because toggled fires only on later changes, so the status line would
    // otherwise start empty.
    showActiveText();

    // Hidden until setError receives a non-empty message.
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, {}, nullptr, this);
    m_errorBox->setObjectName(u"staffEditError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"staffEditCancel"_s);
    m_save = new kit::Button(u"儲存"_s, kit::Button::Variant::filled);
    m_save->setObjectName(u"staffEditSave"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &StaffEditForm::cancelled);
    connect(m_save, &QAbstractButton::clicked, this, &StaffEditForm::submit);
}

void StaffEditForm::showActiveText()
{
    m_activeText->setText(m_active->isChecked() ? u"會收到開啟的通知，也能在 LINE 查詢"_s
                                                : u"已停用：不會收到任何通知，也不能在 LINE 查詢"_s);
}

// Trims the name and note, copies the three switch flags and the active state into Changes, and
// applies them to the member given at construction through copyWith.
core::StaffMember StaffEditForm::edited() const
{
    const StaffNotifySwitches::Flags f = m_switches->flags();
    core::StaffMember::Changes c;
    c.name = m_name->text().trimmed();
    c.note = m_note->text().trimmed();
    c.notifyBooking = f.notifyBooking;
    c.notifyAllBookings = f.notifyAllBookings;
    c.notifyHandoff = f.notifyHandoff;
    c.active = m_active->isChecked();
    return m_member.copyWith(c);
}

// An empty message hides the callout. m_error keeps the text for the error() getter.
void StaffEditForm::setError(const QString &error)
{
    m_error = error;
    m_errorBox->setMessage(error);
    m_errorBox->setVisible(!error.isEmpty());
}

// While a request runs, every input and both buttons are disabled. savingChanged lets the dialog
// hide its close button so it cannot be dismissed mid-request.
void StaffEditForm::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setBusy(saving);
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_name->setEnabled(!saving);
    m_note->setEnabled(!saving);
    m_switches->setSwitchesEnabled(!saving);
    m_active->setEnabled(!saving);
    Q_EMIT savingChanged(saving);
}

void StaffEditForm::submit()
{
    // Guards against a second request, for example Enter pressed while a save is already pending.
    if (m_saving)
        return;
    // Validation runs on the untrimmed text. A non-empty result is the message to show, and the
    // name field is also flagged.
    const QString invalid = core::validateStaffName(m_name->text());
    if (!invalid.isEmpty()) {
        setError(invalid);
        m_name->setError(true);
        return;
    }
    m_name->setError(false);
    // The snapshot is taken before the inputs are locked. It is sent as the new state alongside
    // the original member.
    const core::StaffMember changed = edited();
    setSaving(true);
    setError({});
    // The form is passed as the callback's context. On failure the inputs unlock and a readable
    // error is shown. On success the form stays locked and emits saved with the server's member,
    // which closes the dialog.
    m_staff.update(m_member, changed, this, [this](const core::ApiResult<core::StaffMember> &r) {
        if (!r.ok()) {
            setSaving(false);
            setError(core::staffErrorText(r.error()));
            return;
        }
        Q_EMIT saved(r.value());
    });
}

kit::AppDialog *showStaffEditDialog(QWidget *context, core::WorkerApi *api, const core::StaffMember &member,
                                    std::function<void(std::optional<core::StaffMember>)> done)
{
    // The form gets no parent here; it becomes the AppDialog's content.
    auto *form = new StaffEditForm(api, member);
    kit::AppDialog::Options options;
    options.subtitle = member.label();
    options.group = u"settings"_s;
    options.width = kEditDialogWidth;
    options.actions = {form->cancelButton(), form->saveButton()};
    auto *dialog = new kit::AppDialog(u"編輯員工"_s, kit::Icon::editNote, form, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"staffEditDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(form->saveButton());
    // Shared between the saved handler, which fills it, and the finished handler, which reads it.
    // It stays empty on cancel or any other close, so done receives no member.
    auto result = std::make_shared<std::optional<core::StaffMember>>();
    QObject::connect(form, &StaffEditForm::saved, dialog, [dialog, result](const core::StaffMember &m) {
        *result = m;
        dialog->accept();
    });
    QObject::connect(form, &StaffEditForm::cancelled, dialog, &QDialog::reject);
    // closeButton() may be null, so it is checked before the button is shown or hidden.
    QObject::connect(form, &StaffEditForm::savingChanged, dialog, [dialog](bool saving) {
        if (dialog->closeButton())
            dialog->closeButton()->setVisible(!saving);
    });
    // finished fires for both accept and reject, so done is called exactly once per dialog. An
    // empty done is ignored.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done), result](int) {
        if (done)
            done(*result);
    });
    dialog->open();
    // Focus moves to the name field after open() so typing starts there.
    form->nameField()->editor()->setFocus();
    return dialog;
}

// The first and last paragraphs are always present. A member with a resourceId gets a middle
// paragraph explaining that the resource is kept but unlinked.
QStringList staffDeleteParagraphs(const core::StaffMember &member)
{
    const QString label = member.label();
    QStringList out{u"刪除後「"_s + label + u"」不會再收到任何 LINE 通知，也不能在 LINE 查詢預約與業績。"_s};
    if (member.resourceId)
        out << u"連結的預約人員「"_s + member.resourceName +
                   u"」會保留（名稱與過去的預約都不變），但會解除連結；之後這位人員的預約通知改用人員自己設定的 LINE userId。"_s;
    out << u"他的對話與顧客資料不受影響，之後也可以在收件匣重新「設為員工」。"_s;
    return out;
}

// The body and both buttons are created without parents and handed to the dialog. The confirm
// button's accent is given as a function that returns the scheme's error colour.
kit::AppDialog *confirmStaffDelete(QWidget *context, const core::StaffMember &member, std::function<void(bool)> done)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    for (const QString &text : staffDeleteParagraphs(member)) {
        auto *t = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body);
        t->setWrapping(true);
        t->setObjectName(u"staffDeleteParagraph"_s);
        col->addWidget(t);
    }
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"staffDeleteCancel"_s);
    auto *confirm = new kit::Button(u"刪除"_s, kit::Button::Variant::filled);
    confirm->setObjectName(u"staffDeleteOk"_s);
    confirm->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = kDeleteWidth;
    options.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(u"刪除員工「"_s + member.label() + u"」？"_s, kit::Icon::trash, body, options,
                                      context ? context->window() : nullptr);
    dialog->setObjectName(u"staffDeleteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Only the 刪除 button accepts, so true means the user confirmed. Any other result reports
    // false.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    dialog->open();
    return dialog;
}

} // namespace widgets
