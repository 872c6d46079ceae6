/*
 * Builds the reschedule dialog. It shows a shaded line with the booking's current time and
 * resource, then a slot picker seeded with the booking's service, date, resource and party size,
 * then a summary of the chosen slot. Choosing a slot stores it and rebuilds the summary and error
 * boxes. Confirming sends a reschedule through the store; on success the dialog closes with the
 * result, on failure it shows an error and refreshes the picker's free times. showRescheduleDialog
 * opens the dialog and reports the outcome, or nothing, to a callback.
 */
#include "features/booking/list/booking_reschedule_dialog.h"

#include "theme/app_theme.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// The subtitle is the name and service joined by "・". From 2 guests on a count is added, so
// quantity 3 adds "・3 位".
QString subtitleOf(const Booking &b, const Service &s)
{
    QString out = b.customerName + u"・"_s + s.name;
    if (b.quantity >= 2)
        out += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    return out;
}

// The style rule is keyed to the frame's object name, so the rounded background reaches only this
// frame and not the label inside it.
QWidget *shaded(const QString &text, kit::Icon icon, const QString &name)
{
    auto *box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(u"#%1 { background: %2; border-radius: 10px; }"_s.arg(
        name, theme::AppTheme::scheme().surfaceContainerHigh.name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(12, 10, 12, 10);
    h->addWidget(new kit::IconView(icon, theme::size::iconMedium, theme::colorOf(theme::Role::onSurfaceVariant)));
    auto *t = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    t->setObjectName(name + u"Text"_s);
    t->setWordWrap(true);
    h->addWidget(t, 1);
    return box;
}

} // namespace

// Uses the catalogue's service when the store has it. Otherwise the length is clamped to 5 to 1440
// minutes, so a 0-minute booking asks for 5 and a 2000-minute one for 1440.
Service rescheduleService(const core::BookingData *data, const Booking &b)
{
    if (data)
        if (const auto s = data->serviceById(b.serviceId))
            return *s;
    // Gone from the catalogue: the booking's own service, of its length,
    // booked without a resource.
    Service s;
    s.id = b.serviceId;
    s.name = b.serviceName;
    s.durationMin = std::clamp<qint64>(b.durationMin(), 5, 1440);
    return s;
}

// rescheduleService runs twice: once for the subtitle, which is built before the members exist,
// and once for m_service.
BookingRescheduleDialog::BookingRescheduleDialog(core::BookingData *data, const Booking &booking, QWidget *context)
    : BookingDialogFrame(u"改期"_s, {},
                         {.subtitle = subtitleOf(booking, rescheduleService(data, booking)),
                          .actions = {},
                          .maxWidth = 760,
                          .icon = kit::Icon::eventRepeat},
                         context),
      m_data(data), m_b(booking), m_service(rescheduleService(data, booking))
{
    setObjectName(u"bookingRescheduleDialog"_s);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"bookingRescheduleCancel"_s);
    auto *confirm = new kit::Button(u"確認改期"_s, kit::Button::Variant::filled, kit::Icon::eventRepeat);
    confirm->setObjectName(u"bookingRescheduleOk"_s);
    m_cancel = cancel;
    m_confirm = confirm;
    setActions({cancel, confirm});
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { requestClose(); });
    connect(m_confirm, &QAbstractButton::clicked, this, &BookingRescheduleDialog::submit);

    auto *content = new QWidget;
    content->setObjectName(u"bookingRescheduleBody"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    QString now = u"目前："_s + fmtMonthDayWithWeekday(m_b.start()) + u' ' + fmtRange(m_b.start(), m_b.end());
    if (m_b.resourceId)
        now += u"・"_s + sheetResourceLabel(m_data, m_b);
    m_column->addWidget(shaded(now, kit::Icon::event, u"bookingRescheduleNow"_s));
    SlotPickerInputs in;
    in.service = m_service;
    in.initialDate = dateOnly(m_b.start());
    in.initialResourceId = m_b.resourceId;
    in.quantity = m_b.quantity;
    m_picker = new BookingSlotPicker(m_data, in);
    m_picker->setMinimumHeight(360);
    m_column->addWidget(m_picker);
    // Each picker change, including a cleared selection, replaces m_selection and rebuilds the
    // boxes and button states.
    connect(m_picker, &BookingSlotPicker::selectionChanged, this, [this](const std::optional<SlotSelection> &s) {
        m_selection = s;
        refresh();
    });
    addBody(content);
    refresh();
}

// The summary and error box are deleted and recreated on each call. Because of that they always
// sit after the picker, summary first. Cancel is disabled while busy; confirm also needs a
// selection.
void BookingRescheduleDialog::refresh()
{
    delete m_summary;
    m_summary = nullptr;
    delete m_errorBox;
    m_errorBox = nullptr;
    if (m_selection) {
        QString text = u"改到 "_s + fmtMonthDayWithWeekday(m_selection->date) + u' ' + m_selection->time;
        // The resource part appears only for services that use resources. It falls back to an
        // auto-arranged label when no resource was picked or there is no store.
        if (m_service.resourceMode != ResourceMode::none)
            text += u"・"_s + (m_selection->resourceId && m_data ? m_data->catalogue().resourceName(m_selection->resourceId)
                                                               : u"自動安排資源"_s);
        m_summary = new BookingSelectionSummary(text);
        m_summary->setObjectName(u"bookingRescheduleSummary"_s);
        m_column->addWidget(m_summary);
    }
    if (!m_error.isEmpty()) {
        m_errorBox = new BookingInlineError(m_error);
        m_errorBox->setObjectName(u"bookingRescheduleError"_s);
        m_column->addWidget(m_errorBox);
    }
    m_cancel->setEnabled(!busy());
    m_confirm->setEnabled(!busy() && m_selection.has_value());
}

void BookingRescheduleDialog::submit()
{
    // Ignores a second press while a request is out, and does nothing without a selection or a
    // store.
    if (!m_selection || !m_data || busy())
        return;
    setBusy(true);
    m_error.clear();
    refresh();
    // The selection is copied so the result records the slot that was sent, even if the picker
    // changes meanwhile.
    const SlotSelection s = *m_selection;
    m_data->reschedule(m_b, s.date, s.resourceId, s.time, this,
                       [this, s](const core::ApiResult<std::optional<Booking>> &r) {
        // A reply that arrives after the dialog is hidden is dropped.
        if (!isVisible())
            return;
        if (r.ok()) {
            // Busy until gone: nothing more can be sent from here.
            m_result = RescheduleResult{r.value(), s.date, s.time};
            // Result code 1 is what showRescheduleDialog's handler treats as success before it
            // reads outcome().
            done(1);
            return;
        }
        setBusy(false);
        // A taken slot marks the bookings stale and reloads the picker. The message says the slot
        // was just taken, the free times were refreshed and the original booking is unchanged.
        if (isSlotTaken(r.error())) {
            m_error = u"這個時段剛剛被訂走了，已重新整理可預約時段，請改選其他時段。原預約維持不變。"_s;
            if (m_data)
                m_data->catalogue().touch(core::CatalogueKind::bookings);
            m_picker->reload();
        } else {
            m_error = bookingErrorText(r.error());
            if (isChangedElsewhere(r.error())) {
                // What the text says: the lists and the free times read anew.
                if (m_data)
                    m_data->catalogue().touch(core::CatalogueKind::bookings);
                m_picker->refresh();
            }
        }
        refresh();
    });
}

// Returns null without a context or a store, and done is never called in that case. When the
// dialog finishes, done receives the outcome only for result 1 and nullopt for anything else.
BookingRescheduleDialog *showRescheduleDialog(QWidget *context, core::BookingData *data, const Booking &booking,
                                              std::function<void(const std::optional<RescheduleResult> &)> done)
{
    if (!context || !data)
        return nullptr;
    auto *dialog = new BookingRescheduleDialog(data, booking, context);
    QObject::connect(dialog, &BookingDialogFrame::finished, dialog, [dialog, done](int result) {
        if (done)
            done(result == 1 ? dialog->outcome() : std::nullopt);
    });
    dialog->open();
    return dialog;
}

} // namespace booking
