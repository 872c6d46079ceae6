/*
 * Builds the form that creates or edits a booking add-on, and the dialog that hosts it. The
 * constructor stacks the name, description, time-and-price, staff and active sections, and keeps
 * the chosen duration and resource ids in members rather than reading them back from widgets.
 * checked() validates the name and price, shows inline errors, and merges the inputs over the
 * stored add-on. save() sends the result to BookingData with the form disabled, then either emits
 * saved or shows the error callout, reloading add-ons after a conflict. showAddonEditor puts the
 * form's cancel and save buttons in the dialog's actions bar and reports the outcome through done.
 */
#include "features/booking/catalogue/addon_editor_dialog.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {


// A label above its field, with the field's own spacing.
QWidget *labelled(QWidget *label, QWidget *field)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(label);
    col->addWidget(field);
    return box;
}

} // namespace

AddonEditorDialog::AddonEditorDialog(core::BookingData *data, const std::optional<Addon> &addon, QWidget *parent)
    : QWidget(parent), m_data(data), m_addon(addon), m_duration(addon ? int(addon->duration) : 0)
{
    setObjectName(u"addonEditor"_s);
    // Seeded before buildStaffBox, which reads m_resources for the chips' first selection and the
    // hint text.
    if (addon)
        for (qint64 id : addon->resourceIds)
            m_resources.insert(id);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(buildNameBox());
    col->addWidget(buildDescriptionBox());
    col->addWidget(buildTimeAndPrice());
    col->addWidget(buildStaffBox());
    // Must follow buildStaffBox, which creates m_staffHint.
    refreshStaffHint();
    col->addWidget(buildActiveRow());
    // Hidden until a failed save puts its message in and shows it.
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, this);
    m_errorBox->setObjectName(u"addonSaveError"_s);
    m_errorBox->hide();
    col->addWidget(m_errorBox);
    buildButtons();
}

kit::Text *AddonEditorDialog::fieldLabel(const QString &text)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurface, this);
}

QWidget *AddonEditorDialog::buildNameBox()
{
    auto *box = new QWidget(this);
    auto *nameBox = new QVBoxLayout(box);
    nameBox->setContentsMargins(0, 0, 0, 0);
    nameBox->setSpacing(6);
    nameBox->addWidget(fieldLabel(u"名稱 *"_s));
    m_name = new kit::TextField(this);
    m_name->setObjectName(u"addonName"_s);
    m_name->setMaxLetters(40);
    m_name->setPlaceholder(u"例如：刮痧、拔罐、洗髮"_s);
    m_name->setText(m_addon ? m_addon->name : QString());
    auto *counter = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, m_name);
    m_name->addTrailingWidget(counter);
    // Counts code points through toUcs4, so a character stored as a surrogate pair counts as one.
    // The call just below fills the counter for an existing name at once.
    const auto count = [this, counter] { counter->setText(u"%1/40"_s.arg(m_name->text().toUcs4().size())); };
    connect(m_name->editor(), &QLineEdit::textChanged, counter, count);
    count();
    nameBox->addWidget(m_name);
    m_nameError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_nameError->hide();
    nameBox->addWidget(m_nameError);
    return box;
}

QWidget *AddonEditorDialog::buildDescriptionBox()
{
    m_desc = new AddonDescriptionField(this);
    m_desc->setObjectName(u"addonDescription"_s);
    m_desc->editor()->setPlaceholderText(u"顧客選擇時看到的補充說明"_s);
    m_desc->editor()->setAccessibleName(u"說明（選填）"_s);
    m_desc->setText(m_addon ? m_addon->description : QString());
    return labelled(fieldLabel(u"說明（選填）"_s), m_desc);
}

QWidget *AddonEditorDialog::buildTimeAndPrice()
{
    // Stores the picked minutes (0 to 600) in m_duration, which checked() reads, and echoes the
    // value back to the stepper.
    m_minutes = new BookingMinuteStepper(u"加多少時間"_s, m_duration, 0, 600, [this](int v) {
        m_duration = v;
        m_minutes->setValue(v);
    }, u"0–600 分鐘"_s, u"不加時間"_s);
    m_minutes->setObjectName(u"addonMinutes"_s);
    // Beside the price field: labels above both, boxes level.
    m_minutes->setLabelAbove();
    auto *priceCol = new QWidget;
    auto *priceBox = new QVBoxLayout(priceCol);
    priceBox->setContentsMargins(0, 0, 0, 0);
    priceBox->setSpacing(theme::space::xs);
    priceBox->addWidget(new kit::Text(u"加價"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, priceCol));
    m_price = new kit::TextField(priceCol);
    m_price->setObjectName(u"addonPrice"_s);
    m_price->addLeadingWidget(
        new kit::Text(u"NT$ "_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_price));
    m_price->setPlaceholder(u"0"_s);
    // Allows up to eight digits and no sign. An empty field is accepted and read as 0, and the
    // upper limit is enforced by checked().
    m_price->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,8}"_s), m_price->editor()));
    m_price->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_price->setText(m_addon ? QString::number(m_addon->price) : QString());
    priceBox->addWidget(m_price);
    m_priceError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, priceCol);
    m_priceError->hide();
    priceBox->addWidget(m_priceError);
    priceBox->addWidget(new kit::Text(u"0＝免費"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, priceCol));
    return new BookingPair(m_minutes, priceCol, 460);
}

QWidget *AddonEditorDialog::buildStaffBox()
{
    auto *box = new QWidget(this);
    auto *staffBox = new QVBoxLayout(box);
    staffBox->setContentsMargins(0, 0, 0, 0);
    staffBox->setSpacing(6);
    staffBox->addWidget(fieldLabel(u"限定人員"_s));
    m_staffHint = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_staffHint->setWrapping(true);
    staffBox->addWidget(m_staffHint);
    // "none" is the chip for no restriction, and resource chips are keyed by their decimal id.
    // Resources without an id are left out, and inactive ones get a marker in their label.
    QList<kit::ChoiceChips::Choice> choices{{u"none"_s, u"不限"_s, std::nullopt, std::nullopt}};
    if (m_data)
        for (const Resource &r : m_data->resources())
            if (r.id)
                choices.append({QString::number(*r.id), r.name + (r.active ? QString() : u"（停用）"_s), std::nullopt,
                                std::nullopt});
    // With only "none" left there are no resources. A note shows instead, and m_staff stays null,
    // which setSaving checks for.
    if (choices.size() <= 1) {
        staffBox->addWidget(new kit::Text(u"還沒有人員或資源。"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, this));
        return box;
    }
    QStringList selected;
    for (qint64 id : std::as_const(m_resources))
        selected << QString::number(id);
    // An empty set shows "不限" as selected.
    if (selected.isEmpty())
        selected << u"none"_s;
    m_staff = new kit::ChoiceChips(choices, selected, kit::ChoiceChips::Mode::multiple, this);
    m_staff->setObjectName(u"addonStaff"_s);
    for (const Resource &r : m_data->resources())
        if (r.id)
            m_staff->chip(QString::number(*r.id))->setDot(resourceColor(r));
    connect(m_staff, &kit::ChoiceChips::selectionChanged, this, &AddonEditorDialog::pickStaff);
    staffBox->addWidget(m_staff);
    return box;
}

// "不限" clears the others; picking one of them clears "不限".
void AddonEditorDialog::pickStaff(const QStringList &ids)
{
    // chosenNone holds only when "none" is in ids while resources were picked, that is, "不限" was
    // just tapped. For example, {3} plus a tap on 不限 gives ids {none, 3} and clears the set. An
    // empty set with ids {none, 5} drops none and keeps 5.
    const bool chosenNone = ids.contains(u"none"_s) && !m_resources.isEmpty();
    m_resources.clear();
    if (!chosenNone)
        for (const QString &id : ids)
            if (id != u"none"_s)
                m_resources.insert(id.toLongLong());
    QStringList shown;
    for (qint64 id : std::as_const(m_resources))
        shown << QString::number(id);
    if (shown.isEmpty())
        shown << u"none"_s;
    // Pushes the normalised selection back to the chips, so "none" and resource chips are never
    // both selected.
    m_staff->setSelected(shown);
    refreshStaffHint();
}

QWidget *AddonEditorDialog::buildActiveRow()
{
    auto *box = new QWidget(this);
    auto *activeRow = new QHBoxLayout(box);
    activeRow->setContentsMargins(0, 0, 0, 0);
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(fieldLabel(u"啟用"_s));
    activeTexts->addWidget(new kit::Text(u"停用後顧客看不到這個項目，已成立的預約不受影響"_s,
                                         theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this));
    activeRow->addLayout(activeTexts, 1);
    m_active = new kit::ToggleSwitch(m_addon ? m_addon->active : true, this);
    m_active->setObjectName(u"addonActive"_s);
    activeRow->addWidget(m_active, 0, Qt::AlignVCenter);
    return box;
}

void AddonEditorDialog::buildButtons()
{
    // Owned here until the dialog's actions bar takes them.
    m_cancelButton = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_cancelButton->setObjectName(u"addonCancel"_s);
    m_saveButton = new kit::Button(u"儲存"_s, kit::Button::Variant::filled, kit::Icon::check, this);
    m_saveButton->setObjectName(u"addonSave"_s);
    connect(m_saveButton, &QAbstractButton::clicked, this, &AddonEditorDialog::save);
}

void AddonEditorDialog::refreshStaffHint()
{
    m_staffHint->setText(m_resources.isEmpty() ? u"不限：所有可做這項服務的人員都能加選"_s
                                               : u"只有勾選的人員能做；顧客加選後只會看到這些人員"_s);
}

QString AddonEditorDialog::nameError() const
{
    // Returns the text only while the error is shown; isVisibleTo also works while the dialog is
    // off screen.
    return m_nameError->isVisibleTo(this) ? m_nameError->text() : QString();
}

QString AddonEditorDialog::priceError() const
{
    return m_priceError->isVisibleTo(this) ? m_priceError->text() : QString();
}

std::optional<Addon> AddonEditorDialog::checked()
{
    const QString name = m_name->text().trimmed();
    // An empty price means free (0).
    const qint64 price = m_price->text().trimmed().isEmpty() ? 0 : m_price->text().trimmed().toLongLong();
    const bool nameOk = !name.isEmpty();
    // Eight digits can still exceed kAddonPriceMax, so the range is checked here.
    const bool priceOk = price >= 0 && price <= models::kAddonPriceMax;
    m_nameError->setText(u"請輸入名稱"_s);
    m_nameError->setVisible(!nameOk);
    m_name->setError(!nameOk);
    m_priceError->setText(u"請輸入 0–10,000,000"_s);
    m_priceError->setVisible(!priceOk);
    m_price->setError(!priceOk);
    if (!nameOk || !priceOk)
        return std::nullopt;
    // Starts from the stored add-on, so its id and any fields the form does not edit carry over; a
    // new add-on starts from defaults.
    Addon a = m_addon.value_or(Addon());
    a.name = name;
    a.description = m_desc->text().trimmed();
    a.duration = m_duration;
    a.price = price;
    // Resources that have gone meanwhile are dropped.
    a.resourceIds.clear();
    // Keeps only picked ids that the store still lists, in the store's order.
    if (m_data)
        for (const Resource &r : m_data->resources())
            if (r.id && m_resources.contains(*r.id))
                a.resourceIds << *r.id;
    a.active = m_active->isChecked();
    return a;
}

void AddonEditorDialog::setSaving(bool saving)
{
    m_saving = saving;
    // The save button is not disabled, only set busy; the m_saving guard in save() stops repeated
    // clicks.
    for (QWidget *w : QList<QWidget *>{m_name, m_desc, m_minutes, m_price, m_active, m_cancelButton})
        w->setEnabled(!saving);
    if (m_staff)
        m_staff->setEnabled(!saving);
    m_saveButton->setBusy(saving);
}

void AddonEditorDialog::save()
{
    if (m_saving || !m_data)
        return;
    const std::optional<Addon> a = checked();
    if (!a)
        return;
    setSaving(true);
    m_saveError.reset();
    m_errorBox->hide();
    // The dialog deletes itself on close, so the reply may arrive after this widget is gone.
    QPointer<AddonEditorDialog> self(this);
    m_data->saveAddon(*a, this, [self](const core::ApiResult<std::optional<Addon>> &r) {
        if (!self)
            return;
        if (!r.ok()) {
            self->setSaving(false);
            self->m_saveError = bookingErrorText(r.error());
            static_cast<kit::Callout *>(self->m_errorBox)->setMessage(*self->m_saveError);
            self->m_errorBox->show();
            // Only an ApiException whose error is "conflict" triggers the reload. The form stays
            // open with what was typed.
            if (const auto *api = std::get_if<core::ApiException>(&r.error()); api && api->error == "conflict"_L1)
                self->reloadAfterConflict();
            return;
        }
        // Applied by the Worker: done, even when the list could not follow.
        Q_EMIT self->saved(r.value());
    });
}

void AddonEditorDialog::reloadAfterConflict()
{
    // The text says the data was reloaded: the list is, and the next save
    // goes over the add-on as it is stored now, with what was typed kept.
    QPointer<AddonEditorDialog> self(this);
    m_data->loadAddons(this, [self](const core::ApiResult<QList<Addon>> &r) {
        // Replaces m_addon only when the reloaded list holds an add-on with the same id. A new
        // add-on, or one no longer listed, keeps what it had.
        if (!self || !r.ok() || !self->m_addon || !self->m_addon->id)
            return;
        for (const Addon &a : r.value())
            if (a.id == self->m_addon->id)
                self->m_addon = a;
    });
}

kit::AppDialog *showAddonEditor(QWidget *context, core::BookingData *data, const std::optional<Addon> &addon,
                                std::function<void(const std::optional<Addon> &)> done)
{
    if (!context)
        return nullptr;
    auto *editor = new AddonEditorDialog(data, addon);
    kit::AppDialog::Options options;
    options.subtitle = u"加選的時間與價格會加在顧客選的方案上"_s;
    options.group = u"bookings"_s;
    options.width = 560;
    // The actions bar takes the form's buttons, so cancel and save sit in the dialog's footer.
    options.actions = {editor->cancelButton(), editor->saveButton()};
    auto *dialog = new kit::AppDialog(addon ? u"編輯加選項目"_s : u"新增加選項目"_s, kAddonIcon, editor, options,
                                      context->window());
    dialog->setObjectName(u"addonEditorDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared between the saved and finished handlers, which outlive this function. A rejected
    // dialog reports none.
    auto result = std::make_shared<std::optional<Addon>>();
    QObject::connect(editor->cancelButton(), &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(editor, &AddonEditorDialog::saved, dialog, [dialog, result](const std::optional<Addon> &a) {
        *result = a;
        dialog->accept();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    dialog->open();
    // Only a new add-on's name field takes focus.
    if (!addon)
        editor->nameField()->editor()->setFocus();
    return dialog;
}

} // namespace booking
