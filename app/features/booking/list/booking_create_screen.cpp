// The create-booking dialog's screen: every area follows the dialog's
// state, made again only where what it shows changed.

#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/kit/booking_form_parts.h"

#include "core/clock.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/list/booking_customer_picker.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVariantAnimation>
#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Minimum height in pixels given to the slot picker by pickerInputs, applied only while a service
// is chosen and no variant is still required; zero otherwise.
constexpr int kPickerLeast = 360;  // a month beside its times

// Drops a widget that may be the sender of the signal being handled; it
// keeps its parent, so it goes with the dialog at the latest.
void retire(QWidget *w)
{
    // A null widget is ignored, so callers can retire an area that was never made.
    if (!w)
        return;
    // Hiding first takes it out of view at once, and deleteLater waits until control returns to
    // the event loop, so a chip whose click is still being handled is not destroyed under its own
    // signal.
    w->hide();
    w->deleteLater();
}

// The muted box of the estimate; paints its own rounded fill.
class EstimateBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Paints a muted rounded rectangle with a radius of 10 and no outline, antialiased so the
    // corners are smooth; the children of the box draw over it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().fillMuted);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

void CreateBookingDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the name and telephone fields beside or under each other as the width changes.
    refreshFieldRow();
}

void CreateBookingDialog::refreshFieldRow()
{
    // At 440 pixels or more both fields share row 0. For example, at a width of 500 the telephone
    // goes to row 0, column 1, and at 400 it goes to row 1, column 0.
    const bool side = width() >= kSideBySideFrom;
    // Skips the work only when the mode is unchanged and the grid already holds both fields, so
    // the first call places them even though m_sideBySide starts true.
    if (side == m_sideBySide && m_fieldGrid->count() == 2)
        return;
    m_sideBySide = side;
    // Both are taken out before being added again, so each sits in the grid once.
    m_fieldGrid->removeWidget(m_nameBox);
    m_fieldGrid->removeWidget(m_phoneBox);
    m_fieldGrid->addWidget(m_nameBox, 0, 0, Qt::AlignTop);
    m_fieldGrid->addWidget(m_phoneBox, side ? 0 : 1, side ? 1 : 0, Qt::AlignTop);
    m_fieldGrid->setColumnStretch(0, 1);
    // Column 1 stretches only side by side; stacked, the single column takes all the width.
    m_fieldGrid->setColumnStretch(1, side ? 1 : 0);
}

void CreateBookingDialog::showError()
{
    // With no error there is nothing to reveal.
    if (m_error.isEmpty())
        return;
    QScrollArea *scroll = nullptr;
    // Walks up the parents to the nearest scroll area; outside one there is nothing to scroll.
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll)
        return;
    // Laid out first, so the places are the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // For a taken time the picker is brought into view first and the error line last, so where
    // both cannot fit, the error line is the one left showing, with a large-space margin below it.
    if (m_errorByPicker)
        scroll->ensureWidgetVisible(m_picker, 0, 0);
    scroll->ensureWidgetVisible(m_errorArea, 0, theme::space::lg);
}

bool CreateBookingDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts only while m_followError is set, and only to a resize of the picker or the error
    // area. showError is deferred by a zero timer until the current layout pass is done, and the
    // QPointer drops the call if the dialog is gone by then.
    if ((watched == m_picker || watched == m_errorArea) && event->type() == QEvent::Resize && m_followError) {
        // The dialog places the error line after the picker in the same pass;
        // revealed once that pass is done.
        QTimer::singleShot(0, this, [self = QPointer<CreateBookingDialog>(this)] {
            if (self)
                self->showError();
        });
    }
    // The event is still passed to the base class, so the watched widgets get their resize as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void CreateBookingDialog::pickerInputs()
{
    // Variant and add-ons reach the picker only with combination pricing; otherwise it gets no
    // variant and an empty add-on list.
    const bool combinations = m_data && m_data->hasCombinationPricing();
    // Starts from the picker's current inputs, so any field not set below keeps its value.
    SlotPickerInputs in = m_picker->state()->inputs();
    in.service = service();
    in.initialDate = m_in.date;
    in.variantId = combinations ? m_variantId : std::nullopt;
    in.addonIds = combinations ? addonList() : QList<qint64>();
    in.allowedResourceIds = allowedResources();
    in.resourceNotes = resourceNotes();
    // While a variant is still required, the picker gets a hint in place of dates and times.
    in.lockedHint = needsVariant() ? std::optional(u"請先選擇方案，再挑選日期與時段。"_s) : std::nullopt;
    m_picker->setInputs(in);
    // Room for a month and its times only once they show: a hint alone
    // would leave an empty area above the customer's fields.
    m_picker->setMinimumHeight(in.service && !in.lockedHint ? kPickerLeast : 0);
}

QString CreateBookingDialog::estimateText() const
{
    // The estimate line as plain text, as last computed by refreshCombo with the bold tags
    // removed.
    return m_estimateText;
}

QString CreateBookingDialog::summaryText() const
{
    // With no time chosen there is no summary.
    if (!m_selection)
        return {};
    const auto s = service();
    QString text = fmtDateWithWeekday(m_selection->date) + u" "_s + m_selection->time;
    // Only a service that uses resources names one, either the chosen resource or the
    // automatic-assignment text when none is picked.
    if (s && s->resourceMode != ResourceMode::none)
        text += u"・"_s + (m_selection->resourceId && m_data ? m_data->catalogue().resourceName(m_selection->resourceId)
                                                           : u"自動安排資源"_s);
    // A quantity of 1 adds no count; for example, 3 adds "・3 位".
    if (m_selection->quantity >= 2)
        text += u"・"_s + QString::number(m_selection->quantity) + u" 位"_s;
    if (const auto m = minutes())
        text += u"・"_s + fmtMinutes(*m);
    // A quoted amount of 0 is left out of the summary.
    if (m_quote && m_quote->amount >= 1)
        text += u"・"_s + fmtPrice(m_quote->amount);
    return text;
}

QString CreateBookingDialog::footnoteText() const
{
    // Reads the footnote as refresh last set it.
    return m_footnote->text();
}

void CreateBookingDialog::refresh()
{
    // Pushes the whole dialog state onto every area. The areas decide for themselves whether to
    // rebuild, so calling this after any change is cheap where nothing changed.
    const auto s = service();
    const bool any = m_serviceBox->count() > 0;
    m_serviceArea->setVisible(any);
    m_noServices->setVisible(!any);
    if (s) {
        const int i = m_serviceBox->findData(QVariant::fromValue(*s->id));
        // The box's index is set only when it differs, so an unchanged service does not re-set the
        // box.
        if (i != m_serviceBox->currentIndex())
            m_serviceBox->setCurrentIndex(i);
    }
    m_serviceBox->setEnabled(!m_submitting);
    // The first three step headers count as done once a service is set, once a time is chosen, and
    // once the name holds more than blanks.
    m_steps[0]->setDone(m_serviceId.has_value());
    m_steps[1]->setTitle(s && s->resourceMode != ResourceMode::none ? u"資源、日期與時段"_s : u"日期與時段"_s);
    m_steps[1]->setDone(m_selection.has_value());
    m_steps[2]->setDone(!m_name->text().trimmed().isEmpty());
    refreshCombo();
    pickerInputs();
    refreshSummary();
    refreshCustomer();
    m_name->setEnabled(!m_submitting);
    m_phone->setEnabled(!m_submitting);
    m_note->setEnabled(!m_submitting);
    refreshFields();

    // The message is set only when it changed.
    if (m_errorLine->message() != m_error)
        m_errorLine->setMessage(m_error);
    m_errorArea->setVisible(!m_error.isEmpty());
    // A taken time is told under the picker that offers the times again.
    QWidget *after = m_errorByPicker && !m_error.isEmpty() ? m_summaryArea : nullptr;
    // Puts the error area right after the summary for a taken time, otherwise just before the
    // footnote. Either target position counts as already placed. The index is looked up again
    // after removal because removing shifts the widgets. For example, with the summary at 5, the
    // error at 9 and the footnote at 10, a taken time moves the error to 6. A plain error at 6
    // with the footnote at 10 is removed, the footnote falls to 9, and the error is inserted at 9.
    const int at = m_column->indexOf(m_errorArea);
    const int wanted = after ? m_column->indexOf(after) + 1 : m_column->indexOf(m_footnote);
    if (at != wanted && at + 1 != wanted) {
        m_column->removeWidget(m_errorArea);
        m_column->insertWidget(after ? m_column->indexOf(after) + 1 : m_column->indexOf(m_footnote), m_errorArea);
    }
    // The footnote names the chosen customer's label, or falls back to the no-customer text.
    m_footnote->setText(m_customer ? u"預約會記在「"_s + m_customer->label() + u"」名下。"_s : createNoCustomerFootnote());

    m_cancel->setEnabled(!m_submitting);
    // Submit follows canSubmit, and the frame is marked busy for as long as a create is in flight.
    m_submit->setEnabled(canSubmit());
    if (m_frame)
        m_frame->setBusy(m_submitting);
}

void CreateBookingDialog::refreshCombo()
{
    const auto s = service();
    // An estimate and a key exist only with combination pricing and a chosen service.
    const bool combinations = m_data && m_data->hasCombinationPricing();
    const QString estimate = combinations && s ? comboEstimate(*s) : QString();
    const QString key = combinations && s ? comboKey(*s, estimate) : QString();
    // The plain text is stored before the early return, so estimateText stays current even when
    // the area is not rebuilt.
    m_estimateText = estimate;
    m_estimateText.remove(u"<b>"_s).remove(u"</b>"_s);
    // A matching non-empty key keeps the area. An empty key never matches, so without combinations
    // the area is remade on each call and then hidden.
    if (m_comboArea->property("sig").toString() == key && !key.isEmpty())
        return;
    QWidget *old = m_comboArea;
    m_comboArea = new QWidget(this);
    m_comboArea->setProperty("sig", key);
    delete m_column->replaceWidget(old, m_comboArea);  // the old item is ours to free
    // The old area may hold the chip whose click led here, so it is retired and not deleted at
    // once.
    retire(old);
    m_comboArea->setVisible(combinations && s);
    if (!combinations || !s)
        return;
    // Rebuilds in order: variant chips when the service has variants, then add-on chips, then the
    // estimate box when there is estimate text.
    auto *col = new QVBoxLayout(m_comboArea);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (s->hasVariants())
        addVariantChips(col, *s);
    addAddonChips(col);
    if (!estimate.isEmpty())
        addEstimate(col, *s, estimate);
}

// The line of the combination's length and amount, or what it waits for.
QString CreateBookingDialog::comboEstimate(const Service &s) const
{
    QString estimate;
    // With no time chosen, a quantity of 1 is assumed.
    const qint64 n = m_selection ? m_selection->quantity : 1;
    const auto local = localEstimate();
    // Each figure prefers the Worker's quote, then the local estimate, then the service's base
    // length and price.
    const qint64 mins = m_quote ? m_quote->duration : local ? local->minutes : s.durationMin;
    // A quoted amount is used as it stands, while the local or base amount is multiplied by the
    // quantity. For example, with no quote, a local amount of 800 and 3 people, the total is 2400
    // with a unit price of 800.
    const qint64 amount = m_quote ? m_quote->amount : (local ? local->amount : s.price) * n;
    const qint64 unit = m_quote ? m_quote->unitPrice : local ? local->amount : s.price;
    const QList<Addon> list = addons();
    // A plain service with no variants, add-ons or staff adjustments gets no estimate text, and so
    // no estimate box.
    if (s.hasVariants() || !list.isEmpty() || !s.staffAdjust.isEmpty()) {
        if (needsVariant()) {
            estimate = u"選擇方案後顯示時長與金額"_s;
        } else {
            estimate = u"總時長 <b>%1</b>・金額 <b>%2</b>"_s.arg(fmtMinutes(mins), fmtPrice(amount));
            if (n >= 2)
                estimate += u"（%1 × %2 位）"_s.arg(fmtPrice(unit)).arg(n);
            // Without a quote but with a quote error, the local figures are marked as an estimate.
            if (!m_quote && m_quoteError)
                estimate += u"・估算"_s;
        }
    }
    return estimate;
}

// What the combination area shows: it is made again only when this changes.
QString CreateBookingDialog::comboKey(const Service &s, const QString &estimate) const
{
    QStringList sig;
    // The key holds everything the area draws: the service, the variant (-1 for none), the
    // estimate text, the spinner state, the enabled state, the chosen and offered add-ons, and
    // whether a resource is picked, which governs the staff note.
    sig << QString::number(*s.id) << QString::number(m_variantId.value_or(-1)) << estimate
        << QString::number(m_quoting) << QString::number(m_submitting);
    for (qint64 id : addonList())
        sig << QString::number(id);
    for (const Addon &a : addons())
        sig << QString::number(a.id.value_or(0)) << a.name;
    // The boolean is written as 0 or 1.
    sig << QString::number(m_selection && m_selection->resourceId);
    return sig.join(u'|');
}

void CreateBookingDialog::addVariantChips(QVBoxLayout *col, const Service &s)
{
    // Chips are keyed by the variant id as text. A variant without an id gets key "0" and no click
    // handler.
    col->addWidget(fieldLabel(u"方案 *"_s, m_comboArea));
    QList<kit::ChoiceChips::Choice> choices;
    QStringList chosen;
    for (const ServiceVariant &v : s.variants) {
        const QString id = QString::number(v.id.value_or(0));
        choices.append({id, createVariantLabel(v), std::nullopt, std::nullopt});
        // The chosen chip mirrors m_variantId. The chips hold no state of their own, since a
        // choice rebuilds the area through the key.
        if (m_variantId && v.id == m_variantId)
            chosen << id;
    }
    auto *chips = new kit::ChoiceChips(choices, chosen, kit::ChoiceChips::Mode::single, m_comboArea);
    chips->setObjectName(u"createVariants"_s);
    for (const ServiceVariant &v : s.variants) {
        if (!v.id)
            continue;
        kit::ChoiceChip *chip = chips->chip(QString::number(*v.id));
        // Ticks are hidden on single-choice variant chips.
        chip->setShowsTick(false);
        chip->setEnabled(!m_submitting);
        const qint64 id = *v.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { chooseVariant(id); });
    }
    col->addWidget(chips);
}

void CreateBookingDialog::addAddonChips(QVBoxLayout *col)
{
    const QList<Addon> list = addons();
    // With no add-ons, neither the label nor the chips are added.
    if (list.isEmpty())
        return;
    col->addWidget(fieldLabel(u"加選（可複選）"_s, m_comboArea));
    QList<kit::ChoiceChips::Choice> choices;
    QStringList chosen;
    for (const Addon &a : list) {
        const QString id = QString::number(a.id.value_or(0));
        choices.append({id, createAddonLabel(a), std::nullopt, std::nullopt});
        if (a.id && m_addonIds.contains(*a.id))
            chosen << id;
    }
    auto *chips = new kit::ChoiceChips(choices, chosen, kit::ChoiceChips::Mode::multiple, m_comboArea);
    chips->setObjectName(u"createAddons"_s);
    for (const Addon &a : list) {
        if (!a.id)
            continue;
        kit::ChoiceChip *chip = chips->chip(QString::number(*a.id));
        chip->setEnabled(!m_submitting);
        // An add-on tied to resources gets a tooltip naming them, and a resource not found is
        // shown as "#" followed by its id.
        if (!a.resourceIds.isEmpty()) {
            QStringList names;
            for (qint64 r : a.resourceIds) {
                const auto res = m_data->resourceById(r);
                names << (res ? res->name : u"#"_s + QString::number(r));
            }
            chip->setToolTip(kit::plainToolTip(u"限 "_s + names.join(u"、"_s)));
        }
        const qint64 id = *a.id;
        // A click only toggles the id in the dialog's state; the chips are drawn again from
        // m_addonIds.
        connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleAddon(id); });
    }
    col->addWidget(chips);
}

void CreateBookingDialog::addEstimate(QVBoxLayout *col, const Service &s, const QString &estimate)
{
    auto *box = new EstimateBox(m_comboArea);
    box->setObjectName(u"createEstimate"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new kit::IconView(kit::Icon::barChart, 18, theme::colorOf(theme::Role::onSurfaceVariant)));
    auto *text = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, box);
    text->setObjectName(u"createEstimateText"_s);
    kit::setRichText(text, estimate);
    text->setWrapping(true);
    row->addWidget(text, 1);
    // A spinner shows beside the text while a quote is being fetched.
    if (m_quoting)
        row->addWidget(new kit::Spinner(14, theme::colorOf(theme::Role::onSurfaceVariant), box));
    col->addWidget(box);
    // The staff note shows only for a service that uses resources and has staff adjustments, while
    // no resource is picked and the variant requirement is met.
    if (s.resourceMode != ResourceMode::none && !s.staffAdjust.isEmpty()
        && !(m_selection && m_selection->resourceId) && !needsVariant()) {
        auto *note = new kit::Text(u"不同人員的價格與時間不同（見下方人員），選好人員與時段後會更新金額。"_s,
                                   theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_comboArea);
        note->setObjectName(u"createStaffNote"_s);
        note->setWrapping(true);
        col->addWidget(note);
    }
}

void CreateBookingDialog::refreshSummary()
{
    const QString text = summaryText();
    // The area is kept when the text is unchanged, unless there is text and the area has no layout
    // yet; an area made here always gets a layout.
    if (m_summaryArea->property("text").toString() == text && (text.isEmpty() || m_summaryArea->layout()))
        return;
    QWidget *old = m_summaryArea;
    m_summaryArea = new QWidget(this);
    m_summaryArea->setProperty("text", text);
    delete m_column->replaceWidget(old, m_summaryArea);  // the old item is ours to free
    retire(old);
    auto *col = new QVBoxLayout(m_summaryArea);
    col->setContentsMargins(0, 0, 0, 0);
    if (!text.isEmpty()) {
        auto *summary = new BookingSelectionSummary(text, m_summaryArea);
        summary->setObjectName(u"createSummary"_s);
        col->addWidget(summary);
    }
    m_summaryArea->setVisible(!text.isEmpty());
}

void CreateBookingDialog::refreshCustomer()
{
    const bool may = m_data && m_data->canCustomers();
    // The key covers the four layouts: no customer permission, loading, a chosen customer (id,
    // label and submitting) and none chosen (submitting). The area is remade only when the key
    // changes.
    const QString key = !may                ? u"-"_s
                        : m_loadingCustomer ? u"loading"_s
                        : m_customer        ? u"c%1|%2|%3"_s.arg(m_customer->id).arg(m_customer->label()).arg(m_submitting)
                                            : u"none|%1"_s.arg(m_submitting);
    if (m_customerArea->property("key").toString() == key)
        return;
    QWidget *old = m_customerArea;
    m_customerArea = new QWidget(this);
    m_customerArea->setObjectName(u"createCustomerArea"_s);
    m_customerArea->setProperty("key", key);
    delete m_column->replaceWidget(old, m_customerArea);  // the old item is ours to free
    retire(old);
    // Without customer permission the area stays hidden and empty.
    m_customerArea->setVisible(may);
    if (!may)
        return;
    auto *col = new QVBoxLayout(m_customerArea);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_loadingCustomer) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new kit::Spinner(16, theme::colorOf(theme::Role::primary), m_customerArea));
        row->addWidget(new kit::Text(u"載入顧客資料…"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant,
                                     m_customerArea),
                       1);
        col->addLayout(row);
    } else if (!m_customer) {
        auto *pick = new kit::Button(u"從顧客名冊選擇（選填）"_s, kit::Button::Variant::outlined, kit::Icon::search,
                                     m_customerArea);
        pick->setObjectName(u"createPickCustomer"_s);
        pick->setEnabled(!m_submitting);
        connect(pick, &QAbstractButton::clicked, this, &CreateBookingDialog::pickCustomer);
        col->addWidget(pick, 0, Qt::AlignLeft);
    } else {
        auto *trailing = new QWidget;
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *change = new kit::Button(u"更換"_s, kit::Button::Variant::text, std::nullopt, trailing);
        change->setObjectName(u"createChangeCustomer"_s);
        change->setEnabled(!m_submitting);
        connect(change, &QAbstractButton::clicked, this, &CreateBookingDialog::pickCustomer);
        auto *clear = new kit::IconButton(kit::Icon::close, u"不指定顧客"_s, trailing);
        clear->setObjectName(u"createClearCustomer"_s);
        clear->setEnabled(!m_submitting);
        // Clearing goes through applyCustomer with no customer, like any other customer change.
        connect(clear, &QAbstractButton::clicked, this, [this] { applyCustomer(std::nullopt); });
        row->addWidget(change);
        row->addWidget(clear);
        col->addWidget(new CustomerSummaryTile(*m_customer, {}, trailing, m_customerArea));
    }
}

void CreateBookingDialog::refreshFields()
{
    // The editor is rebuilt only when the sequence of field keys changes, order included, or when
    // there are fields but no editor. A field that changes in other ways under the same key keeps
    // the current editor.
    const QList<BookingFormField> fields = formFields();
    QStringList keys;
    for (const BookingFormField &f : fields)
        keys << f.key;
    QStringList shownKeys;
    for (const BookingFormField &f : std::as_const(m_shownFields))
        shownKeys << f.key;
    if (keys != shownKeys || (!fields.isEmpty() && !m_fields)) {
        m_shownFields = fields;
        if (m_fields)
            retire(m_fields);
        m_fields = nullptr;
        if (!fields.isEmpty()) {
            QPointer<CreateBookingDialog> self(this);
            // A rebuilt editor starts from m_seedAnswers. Its callback copies every change into
            // m_answers and marks step 4 done once the cleaned answers are non-empty, and the
            // QPointer ignores calls made after the dialog is gone.
            m_fields = new BookingFieldsEditor(
                fields, m_seedAnswers,
                [self](const models::BookingFieldValues &values) {
                    if (!self)
                        return;
                    self->m_answers = values;
                    self->m_steps[3]->setDone(!values.cleaned().isEmpty());
                },
                !m_submitting, m_fieldsArea);
            m_fields->setObjectName(u"createFields"_s);
            m_fieldsArea->layout()->addWidget(m_fields);
        }
    }
    m_fieldsShown = !fields.isEmpty();
    // With no form fields, both step 4's header and its area are hidden.
    m_steps[3]->setVisible(m_fieldsShown);
    m_fieldsArea->setVisible(m_fieldsShown);
    if (m_fields)
        m_fields->setEnabled(!m_submitting);
    // The done mark is worked out again from the stored answers, so it also holds when the editor
    // was not rebuilt.
    m_steps[3]->setDone(m_fieldsShown && !m_answers.cleaned().isEmpty());
}

} // namespace booking
