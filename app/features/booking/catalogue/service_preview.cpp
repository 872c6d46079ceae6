/*
 * Shows the start times a stored service offers on one chosen day, with controls to step or pick
 * the day, set the number of places and narrow to one resource. ServicePreview keeps the date,
 * quantity and resource as state. Each setter clamps its value and calls reload. reload numbers
 * the request and asks the store for availability. When the newest answer arrives it fills m_slots
 * or m_error, and redraw rebuilds the result area from scratch. ServicePreviewSection creates the
 * preview only after its first show, and only once the model holds a saved service with an id.
 */
#include "features/booking/catalogue/service_preview.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/catalogue/booking_choice_field.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "widgets/common/button.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QPainter>
#include <QTimeZone>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// One start time: the time, then the places left.
class SlotChip : public QWidget
{
public:
    // The places-left text switches to the error role at one or fewer, so a slot with 1 left is
    // tinted as an error and one with 2 is not.
    SlotChip(const AvailabilitySlot &slot, const QString &tip, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"previewSlot"_s);
        setToolTip(kit::plainToolTip(tip));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(0);
        auto *time = new kit::Text(slot.time, theme::TextStyle::labelLarge, theme::Role::onSurface);
        time->setTextStyle(theme::TextStyle::labelLarge, 0, 600);
        row->addWidget(time);
        auto *left = new kit::Text(u"  剩 %1"_s.arg(slot.remaining), theme::TextStyle::labelSmall,
                                   slot.remaining <= 1 ? theme::Role::error : theme::Role::onSurfaceVariant);
        row->addWidget(left);
        // The frame is painted by hand from theme tokens, so a theme change has to trigger a
        // repaint.
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::AppTheme::tokens().border, 1));
        p.setBrush(theme::AppTheme::scheme().surface);
        // Insetting by half a pixel puts the 1px pen on whole pixels, so the rounded outline is
        // not clipped at the widget's edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

ServicePreview::ServicePreview(core::BookingData *store, const Service &service, QWidget *parent)
    : QWidget(parent), m_store(store), m_service(service)
{
    setObjectName(u"servicePreview"_s);
    // The date starts at today; setDate and setToday then keep it at or after m_today.
    m_today = core::taipeiToday();
    m_date = m_today;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    m_controls = new QWidget;
    new kit::FlowLayout(m_controls, theme::space::sm, theme::space::sm);
    column->addWidget(m_controls);
    auto *below = new QWidget;
    m_below = new QVBoxLayout(below);
    m_below->setContentsMargins(0, 0, 0, 0);
    column->addWidget(below);
    // The controls must exist before anything calls refreshControls, which dereferences m_prev.
    // reload then issues the first request, or draws nothing if there is no store or service id.
    rebuildControls();
    reload();
}

void ServicePreview::setToday(const QDateTime &today)
{
    m_today = today;
    // When today moves past the shown date, the date is pulled up to it; a date two days behind
    // the new today becomes today.
    if (m_date < m_today)
        m_date = m_today;
    refreshControls();
}

void ServicePreview::setService(const Service &service)
{
    const bool other = service.id != m_service.id;
    // The same id with identical JSON means nothing changed. A changed service with the same id
    // only rebuilds the stepper and resource list, since its limits may differ. Only a different
    // id issues a new request.
    if (!other && service.toJson() == m_service.toJson())
        return;
    m_service = service;
    rebuildControls();
    if (other)
        reload();
}

void ServicePreview::setDate(const QDateTime &date)
{
    m_date = date < m_today ? m_today : date;
    refreshControls();
    reload();
}

void ServicePreview::setQuantity(int quantity)
{
    // Clamps to 1..maxQuantity, treating a maximum below 1 as 1. For example, 5 with a maximum of
    // 3 gives 3, and 0 gives 1. The stepper is then set so it shows the clamped value.
    m_quantity = std::clamp(quantity, 1, int(std::max<qint64>(1, m_service.maxQuantity)));
    if (m_qty)
        m_qty->setValue(m_quantity);
    reload();
}

void ServicePreview::setResource(std::optional<qint64> id)
{
    // std::nullopt means no resource filter.
    m_resourceId = id;
    reload();
}

QAbstractButton *ServicePreview::previousButton() const
{
    return m_prev;
}

QAbstractButton *ServicePreview::nextButton() const
{
    return m_next;
}

void ServicePreview::refreshControls()
{
    // Stepping back stops at today; there is no lower bound on stepping forward.
    m_prev->setEnabled(m_date > m_today);
    m_dateButton->setText(fmtDateWithWeekday(m_date) + u"・"_s + fmtRelativeDay(m_date, m_today));
}

void ServicePreview::rebuildControls()
{
    auto *flow = m_controls->layout();
    // m_prev already set means the fixed day controls exist, so only the service-dependent widgets
    // are removed and made again. deleteLater keeps the deletion out of the current call stack.
    if (m_prev) {
        // Only the stepper and the resource list follow the service.
        for (QWidget *w : {static_cast<QWidget *>(m_qty), static_cast<QWidget *>(m_resource)}) {
            if (!w)
                continue;
            flow->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        rebuildExtras();
        return;
    }
    m_prev = new kit::IconButton(kit::Icon::chevronLeft, u"前一天"_s);
    m_prev->setObjectName(u"previewPrev"_s);
    m_prev->setEnabled(m_date > m_today);
    connect(m_prev, &QAbstractButton::clicked, this, [this] { setDate(m_date.addDays(-1)); });
    m_dateButton = new kit::Button(fmtDateWithWeekday(m_date) + u"・"_s + fmtRelativeDay(m_date, m_today),
                                   kit::Button::Variant::outlined, kit::Icon::event);
    m_dateButton->setObjectName(u"previewDate"_s);
    connect(m_dateButton, &QAbstractButton::clicked, this, [this] {
        kit::DatePickerOptions o;
        o.help = u"預覽日期"_s;
        o.initial = m_date.date();
        o.first = m_today.date();
        // The picker offers today through one year ahead.
        o.last = m_today.date().addYears(1);
        o.today = m_today.date();
        // The picker answers later, so the QPointer drops the answer if the preview is gone. A
        // picked day becomes midnight in today's time zone.
        QPointer<ServicePreview> self(this);
        kit::pickDate(this, o, [self](std::optional<QDate> day) {
            if (self && day)
                self->setDate(QDateTime(*day, QTime(0, 0), self->m_today.timeZone()));
        });
    });
    m_next = new kit::IconButton(kit::Icon::chevronRight, u"後一天"_s);
    m_next->setObjectName(u"previewNext"_s);
    connect(m_next, &QAbstractButton::clicked, this, [this] { setDate(m_date.addDays(1)); });
    flow->addWidget(m_prev);
    flow->addWidget(m_dateButton);
    flow->addWidget(m_next);
    refreshControls();
    rebuildExtras();
}

void ServicePreview::rebuildExtras()
{
    auto *flow = m_controls->layout();
    m_qty = nullptr;
    // The stepper appears only when more than one place can be booked. The kept m_quantity
    // survives a rebuild, clamped to the new maximum.
    if (m_service.maxQuantity > 1) {
        const int most = int(m_service.maxQuantity);
        m_qty = new BookingIntStepper(u"人數"_s, std::clamp(m_quantity, 1, most), 1, most,
                                      [this](int v) { setQuantity(v); }, u"位"_s);
        m_qty->setObjectName(u"previewQuantity"_s);
        m_qty->setFixedWidth(200);
        flow->addWidget(m_qty);
    }
    m_resource = nullptr;
    // Without a store the list is empty, so no resource field is made.
    const QList<Resource> resources = m_store ? m_store->catalogue().resourcesOf(m_service) : QList<Resource>{};
    if (m_service.resourceMode != ResourceMode::none && !resources.isEmpty()) {
        m_resource = new BookingChoiceField(u"資源"_s);
        m_resource->setObjectName(u"previewResource"_s);
        m_resource->setFixedWidth(220);
        // The first entry carries an invalid QVariant that stands for no resource. A resource
        // without an id is listed with the value 0.
        QList<BookingChoiceField::Entry> entries{{u"全部（不指定）"_s, QVariant()}};
        for (const Resource &r : resources)
            entries.append({r.name, QVariant::fromValue(r.id.value_or(0))});
        m_resource->setEntries(entries);
        m_resource->setCurrentIndex(
            m_resourceId ? std::max(0, m_resource->indexOfValue(QVariant::fromValue(*m_resourceId))) : 0);
        connect(m_resource, &BookingChoiceField::activated, this, [this](int index) {
            const QVariant id = m_resource->entries().value(index).value;
            // An invalid value, from the first entry, clears the filter.
            setResource(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
        });
        flow->addWidget(m_resource);
    }
}

void ServicePreview::reload()
{
    // Without a store or a saved id no request is made and the result area is left as it is.
    if (!m_store || !m_service.id)
        return;
    // Only the answer whose number matches the latest request is applied. When the day is stepped
    // quickly, earlier answers are dropped and only the last day's slots appear.
    const int number = ++m_request;
    m_loading = true;
    // Old slots stay in m_slots while loading, so redraw shows a progress bar over them instead of
    // the spinner.
    m_error.reset();
    redraw();
    core::BookingData::SlotQuery q;
    q.serviceId = *m_service.id;
    q.resourceId = m_resourceId;
    q.quantity = m_quantity;
    m_store->availability(q, m_date, this, [this, number](const core::ApiResult<QList<AvailabilitySlot>> &r) {
        // Kept while hidden too: the editor shows its lower sections a moment
        // after it opens.
        if (number != m_request)
            return;
        m_loading = false;
        // A failure keeps the previous slots, so the error row appears above the last good chips.
        if (r.ok())
            m_slots = r.value();
        else
            m_error = r.error();
        redraw();
    });
}

QString ServicePreview::countText() const
{
    if (!m_slots)
        return {};
    QString out = u"共 %1 個開始時間"_s.arg(m_slots->size());
    // For example, 12 slots at quantity 3 adds the per-3-places note; quantity 1 adds nothing.
    if (m_quantity >= 2)
        out += u"（以 %1 位計算）"_s.arg(m_quantity);
    return out;
}

QString ServicePreview::stateText() const
{
    // Error text wins, then the empty-day message, then the count. With no slots and no error the
    // result is an empty string.
    if (m_error)
        return bookingErrorText(*m_error);
    if (m_slots && m_slots->isEmpty())
        return fmtMonthDayWithWeekday(m_date) + u" 沒有可預約的時段（可能未開放、已額滿、店休，或未達最短提前時間）。"_s;
    return countText();
}

void ServicePreview::redraw()
{
    // Every redraw discards the whole result widget and builds a new one from the current state.
    if (m_result) {
        m_result->hide();
        m_result->deleteLater();
    }
    m_result = new QWidget;
    auto *box = new QVBoxLayout(m_result);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    m_below->addWidget(m_result);
    // The spinner appears only while nothing has loaded yet.
    if (m_loading && !m_slots) {
        auto *spin = new kit::Spinner(22, theme::colorOf(theme::Role::primary));
        box->addWidget(spin, 0, Qt::AlignLeft);
        return;
    }
    // The retry button calls reload directly. After the error row, any earlier slots are still
    // drawn below.
    if (m_error) {
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        auto *t = new kit::Text(bookingErrorText(*m_error), theme::TextStyle::bodyMedium, theme::Role::error);
        t->setObjectName(u"previewError"_s);
        t->setWordWrap(true);
        r->addWidget(t, 1);
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"previewRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, &ServicePreview::reload);
        r->addWidget(retry);
        box->addWidget(row);
    }
    if (!m_slots)
        return;
    if (m_slots->isEmpty()) {
        box->addWidget(new BookingHint(stateText(), kit::Icon::eventBusy));
        return;
    }
    if (m_loading) {
        auto *bar = new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                            [] { return theme::AppTheme::tokens().border; });
        box->addWidget(bar);
    }
    auto *count = new kit::Text(countText(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    count->setObjectName(u"previewCount"_s);
    box->addWidget(count);
    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, 6, 6);
    for (const AvailabilitySlot &s : *m_slots) {
        QString tip;
        // Without resource ids the tip gives the places left. Otherwise it lists the free
        // resources by name, falling back to "#" and the id (id 7 gives "#7") when the store has
        // no name.
        if (s.resourceIds.isEmpty()) {
            tip = u"剩 %1 位"_s.arg(s.remaining);
        } else {
            QStringList names;
            for (qint64 id : s.resourceIds)
                names << (m_store ? m_store->catalogue().resourceName(id, u"#"_s + QString::number(id)) : u"#"_s + QString::number(id));
            tip = u"有空："_s + names.join(u"、"_s);
        }
        flow->addWidget(new SlotChip(s, tip));
    }
    box->addWidget(chips);
}

// ---- section

ServicePreviewSection::ServicePreviewSection(ServiceEditorModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(u"servicePreviewSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_unsaved = new BookingHint(u"儲存後就能預覽實際可預約的時段。"_s);
    m_stale = new BookingHint(u"預覽依「已儲存」的設定計算；剛才的修改要先儲存才會反映。"_s, kit::Icon::warning, u"warn"_s);
    m_stale->setObjectName(u"previewStale"_s);
    auto *host = new QWidget;
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BookingFormSection(u"預覽某天的可預約時段"_s,
                                            u"用雲端客服實際計算（含已被預約的名額、店休、提前時間）。"_s,
                                            kit::Icon::eye, nullptr, {m_unsaved, m_stale, host}));
    // At construction m_live is false, so this call only sets the two hints.
    sync();
}

void ServicePreviewSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show creates the preview; later shows return here.
    if (m_live)
        return;
    m_live = true;
    sync();
    if (m_preview)
        m_preview->show();
}

void ServicePreviewSection::sync()
{
    const auto &saved = m_model->saved();
    // A service counts as stored only if a saved copy exists and it has an id.
    const bool stored = saved && saved->id;
    m_unsaved->setVisible(!stored);
    // The stale warning appears while the stored service's form has unsaved info or schedule
    // changes.
    m_stale->setVisible(stored && (m_model->infoDirty() || m_model->scheduleDirty()));
    // The calendar and its first request wait until the section shows.
    if (!stored || !m_live)
        return;
    // The first call creates the preview with the store and the saved copy. Later calls pass the
    // copy to setService, which ignores an identical one.
    if (!m_preview) {
        m_preview = new ServicePreview(m_model->store(), *saved);
        m_column->addWidget(m_preview);
    } else {
        m_preview->setService(*saved);
    }
}

} // namespace booking
