/*
 * Draws the slot picker from its SlotPickerState and holds no selection of its own: every change
 * the state reports schedules one rebuild, which discards the whole content widget and builds it
 * anew from the state's current values. A rebuild lays out the resource chips, then the places
 * stepper, then either a hint or the month calendar beside (wide) or above (narrow) the chosen
 * day's time chips. Clicks on day cells and chips only call state methods, and the state's next
 * change triggers the rebuild that shows the result. DayCell and BookingTimeChip paint themselves
 * with the app theme's colours.
 */
#include "features/booking/list/booking_slot_picker.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_month_grid.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Width in pixels at and above which the calendar and the times sit side by side; resizeEvent
// redraws only when a resize crosses it.
constexpr int kWideFrom = 640;
// Fixed height of each day cell, also handed to the month grid so its rows match.
constexpr int kCellHeight = 42;

kit::Text *muted(const QString &text, theme::TextStyle style = theme::TextStyle::bodySmall)
{
    return new kit::Text(text, style, theme::Role::onSurfaceVariant);
}

// One day of the month: the day's number and, when it has free times,
// their count under it.
class DayCell : public QAbstractButton
{
public:
    // Only a day that is not past and has at least one free time is enabled and gets the pointing
    // cursor; a past day gets no tooltip, and any other day's tooltip gives its count or says none
    // is free.
    DayCell(const QDateTime &day, qint64 count, bool past, bool selected, bool today, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_day(day), m_count(count), m_past(past), m_selected(selected), m_today(today)
    {
        setObjectName(u"bookingDayCell"_s);
        setAccessibleName(ymd(day));
        setFixedHeight(kCellHeight);
        setMinimumWidth(34);
        setEnabled(available());
        setCursor(available() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (!past)
            setToolTip(count < 1 ? QString(fmtMonthDayWithWeekday(day) + u" 沒有可預約時段"_s)
                                 : QString(fmtMonthDayWithWeekday(day) + u"・"_s + QString::number(count) + u" 個時段"_s));
    }
    bool available() const { return !m_past && m_count > 0; }

protected:
    // The fill gives selection priority over availability: primary when selected, a translucent
    // container colour when free, nothing otherwise.
    void paintEvent(QPaintEvent *) override
    {
        const auto &scheme = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 2 pixels on each side so neighbouring cells show a gap between their rounded
        // boxes.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor fill = Qt::transparent;
        if (m_selected)
            fill = scheme.primary;
        else if (available()) {
            fill = scheme.primaryContainer;
            fill.setAlphaF(0.45);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 10, 10);
        // Today gets an outline ring unless selected, since the filled box already marks it then.
        if (m_today && !m_selected) {
            p.setPen(QPen(scheme.primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 10, 10);
        }
        QColor ink = m_selected ? scheme.onPrimary : scheme.onSurface;
        // Unavailable, unselected days draw their number at 32% opacity.
        if (!m_selected && !available())
            ink.setAlphaF(0.32);
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(available());
        p.setFont(f);
        p.setPen(ink);
        const QString number = QString::number(m_day.date().day());
        // A day without free times shows only its number, centred; a free day splits the box into
        // the number above and the count below.
        if (!available()) {
            p.drawText(box, Qt::AlignCenter, number);
            return;
        }
        // With the 42-pixel cell the box runs from y 2 to 40 (38 high); this rect spans 5 to 22
        // with the number on its bottom edge, and the count's rect below spans 21 to 38 with the
        // count on its top edge.
        p.drawText(box.adjusted(0, 3, 0, -box.height() / 2 + 1), Qt::AlignHCenter | Qt::AlignBottom, number);
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(m_selected ? scheme.onPrimary : scheme.primary);
        p.drawText(box.adjusted(0, box.height() / 2, 0, -2), Qt::AlignHCenter | Qt::AlignTop, QString::number(m_count));
    }

private:
    QDateTime m_day;
    qint64 m_count;
    bool m_past, m_selected, m_today;
};

// A chip: outlined, or filled while selected.
kit::Button *chip(const QString &text, bool selected, std::optional<kit::Icon> icon = std::nullopt)
{
    // The variant is fixed when the chip is built; a changed choice shows because the whole
    // content is rebuilt, not because this chip restyles itself.
    auto *b = new kit::Button(text, selected ? kit::Button::Variant::filled : kit::Button::Variant::outlined, icon);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setFixedHeight(32);
    return b;
}

} // namespace

QString BookingSlotPicker::dayHeader(const QDateTime &day)
{
    // The near days by name; a later day's name would repeat its date.
    const QString relative = fmtRelativeDay(day);
    const QString date = fmtDateWithWeekday(day);
    return relative == fmtMonthDayWithWeekday(day) ? date : date + u"・"_s + relative;
}

// Hover tracking is turned on so event() receives enter and leave and the hover overlay can be
// repainted.
BookingTimeChip::BookingTimeChip(const QString &time, std::optional<qint64> remaining, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_time(time), m_remaining(remaining)
{
    setObjectName(u"bookingPickerTime"_s);
    setAccessibleName(time);
    setCheckable(true);
    setChecked(selected);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QString BookingTimeChip::remainingText() const
{
    // Empty when no count is given, so sizeHint and paintEvent then lay out the time alone.
    return m_remaining ? u" 剩"_s + QString::number(*m_remaining) : QString();
}

QColor BookingTimeChip::remainingColor() const
{
    const auto &s = theme::AppTheme::scheme();
    if (isChecked())
        return s.onPrimary;
    // A count of one or less reads in the error colour; otherwise, or with no count at all, the
    // muted colour.
    return m_remaining && *m_remaining <= 1 ? s.error : s.onSurfaceVariant;
}

QSize BookingTimeChip::sizeHint() const
{
    QFont small = theme::font(theme::TextStyle::labelLarge);
    small.setPixelSize(12);
    // Width is the time in the label font plus the remainder in 12-pixel type plus 14 pixels of
    // padding on each side, rounded up and never under 56; advances of 40 and 22 give 90.
    const double w = QFontMetricsF(theme::font(theme::TextStyle::labelLarge)).horizontalAdvance(m_time)
                     + QFontMetricsF(small).horizontalAdvance(remainingText()) + 2 * 14;
    return {std::max(56, int(std::ceil(w))), kHeight};
}

bool BookingTimeChip::event(QEvent *event)
{
    // Repaint on entering and leaving so the hover overlay in paintEvent appears and goes.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void BookingTimeChip::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    constexpr double radius = theme::radius::control;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    const bool selected = isChecked();
    p.fillPath(shape, selected ? s.primary : s.surface);
    // Overlay strength by priority: pressed 12%, hovered 7%, focused 10%, none otherwise; it is
    // laid in the ink colour over the fill.
    const double overlay = isDown() ? 0.12 : underMouse() ? 0.07 : hasFocus() ? 0.10 : 0;
    if (overlay > 0)
        p.fillPath(shape, theme::withAlpha(selected ? s.onPrimary : s.onSurface, overlay));
    // Only an unselected chip gets a border: 2 pixels in the focus colour while focused, else 1
    // pixel in the strong border colour, inset half a pixel with the radius shrunk to match.
    if (!selected) {
        p.setPen(QPen(hasFocus() ? t.focusRing : t.borderStrong, hasFocus() ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    const QFont main = theme::font(theme::TextStyle::labelLarge);
    QFont small = main;
    small.setPixelSize(12);
    const QString rest = remainingText();
    const double wTime = QFontMetricsF(main).horizontalAdvance(m_time);
    const double wRest = QFontMetricsF(small).horizontalAdvance(rest);
    // The time and remainder are centred as one run: x starts half their joint width left of the
    // box centre.
    double x = std::round(box.center().x() - (wTime + wRest) / 2);
    p.setFont(main);
    p.setPen(selected ? s.onPrimary : s.onSurface);
    // One baseline for both sizes.
    const double baseline = std::round(box.center().y() + (QFontMetricsF(main).ascent() - QFontMetricsF(main).descent()) / 2);
    p.drawText(QPointF(x, baseline), m_time);
    if (!rest.isEmpty()) {
        x += wTime;
        p.setFont(small);
        p.setPen(remainingColor());
        p.drawText(QPointF(x, baseline), rest);
    }
}

BookingSlotPicker::BookingSlotPicker(core::BookingData *data, const SlotPickerInputs &inputs, QWidget *parent)
    : QWidget(parent), m_state(new SlotPickerState(data, inputs, this))
{
    setObjectName(u"bookingSlotPicker"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(m_state, &SlotPickerState::changed, this, [this] {
        // Many steps change state in a row; draw once after them.
        if (m_pending)
            return;
        // The flag is cleared inside the queued call before redraw runs, so a change raised during
        // that redraw queues one more pass instead of being lost.
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            redraw();
        });
    });
    // Selection changes are passed on straight away, unlike redraws, which wait for the queued
    // call.
    connect(m_state, &SlotPickerState::selectionChanged, this, &BookingSlotPicker::selectionChanged);
    // The first build runs at once, not through the timer, so the picker is never shown empty.
    redraw();
}

void BookingSlotPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The wide and narrow layouts differ in structure, so only crossing kWideFrom needs a rebuild;
    // other resizes are left to the layouts.
    if ((width() >= kWideFrom) != m_wide)
        redraw();
}

QWidget *BookingSlotPicker::hint(const QString &text, kit::Icon icon)
{
    // Unparented until the caller adds it to a layout, which then takes it over.
    auto *w = new QWidget;
    w->setObjectName(u"bookingPickerHint"_s);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(12, 16, 12, 16);
    h->addWidget(new kit::IconView(icon, theme::size::icon, theme::colorOf(theme::Role::onSurfaceVariant)), 0,
                 Qt::AlignTop);
    auto *t = muted(text, theme::TextStyle::bodyMedium);
    t->setWordWrap(true);
    h->addWidget(t, 1);
    return w;
}

void BookingSlotPicker::redraw()
{
    m_wide = width() >= kWideFrom;
    // deleteLater leaves destruction to the event loop, so no widget is destroyed while a call
    // into it may still be under way; hiding keeps it from showing meanwhile.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const SlotPickerInputs &in = m_state->inputs();
    // Without a service only a hint shows; otherwise resource and quantity controls come first,
    // then a locked hint, a hint to choose a resource, or the calendar with the times, in that
    // order of priority.
    if (!m_state->hasService()) {
        column->addWidget(hint(u"請先選擇服務項目，再挑選日期與時段。"_s, kit::Icon::arrowForward));
    } else {
        if (m_state->resourceMode() != ResourceMode::none)
            column->addWidget(resourceArea());
        // The stepper shows only when the inputs fix no quantity and the service allows more than
        // one place.
        if (!in.quantity && in.service->maxQuantity > 1)
            column->addWidget(quantityArea());
        if (in.lockedHint) {
            column->addWidget(hint(*in.lockedHint, kit::Icon::arrowForward));
        } else if (m_state->needsResource()) {
            column->addWidget(hint(u"請先選擇資源，再查看可預約的日期。"_s, kit::Icon::arrowForward));
        } else {
            auto *both = new QWidget;
            // Wide places the calendar, fixed at 300 pixels, beside the times; narrow stacks them.
            QBoxLayout *box = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout(both))
                                     : static_cast<QBoxLayout *>(new QVBoxLayout(both));
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(16);
            QWidget *cal = calendar();
            if (m_wide)
                cal->setFixedWidth(300);
            box->addWidget(cal, 0, Qt::AlignTop);
            box->addWidget(slotArea(), 1, Qt::AlignTop);
            column->addWidget(both);
        }
    }
    column->addStretch(1);
    m_column->addWidget(m_content);
}

QWidget *BookingSlotPicker::resourceArea()
{
    auto *area = new QWidget;
    area->setObjectName(u"bookingPickerResources"_s);
    auto *v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const QList<Resource> candidates = m_state->resourceCandidates();
    const bool choose = m_state->resourceMode() == ResourceMode::choose;
    // With no candidates the warning depends on why: if an allowed list narrowed the service's own
    // resources to none, it asks to change the add-ons; otherwise it says the service has no
    // resources set up.
    if (candidates.isEmpty()) {
        const bool limited = m_state->inputs().allowedResourceIds && m_state->data()
                             && !m_state->data()->catalogue().resourcesOf(*m_state->inputs().service).isEmpty();
        v->addWidget(new kit::Callout(limited ? u"沒有人員可以同時做這些項目，請調整加選項目。"_s
                                              : u"這項服務還沒有指定資源，請先到「服務項目」設定。"_s,
                                      kit::StatusTone::warning, kit::Icon::warning));
        return area;
    }
    v->addWidget(new kit::Text(choose ? u"選擇資源 *"_s : u"指定資源（選填）"_s, theme::TextStyle::labelLarge,
                               theme::Role::onSurface));
    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, 8, 8);
    // Only the optional mode gets an auto chip, selected while no resource is set; in choose mode
    // a resource is required, so there is none.
    if (!choose) {
        auto *autoChip = chip(u"自動安排"_s, !m_state->resource(), kit::Icon::swap);
        autoChip->setObjectName(u"bookingPickerAuto"_s);
        autoChip->setToolTip(u"由系統安排有空的資源"_s);
        connect(autoChip, &QAbstractButton::clicked, this, [this] { m_state->setResource(std::nullopt); });
        flow->addWidget(autoChip);
    }
    for (const auto &r : candidates) {
        // A resource without an id is labelled through id 0.
        QString label = m_state->resourceLabel(r.id.value_or(0));
        if (!r.active)
            label += u"（停用）"_s;
        auto *c = chip(u"● "_s + label, m_state->resource() == r.id);
        c->setObjectName(u"bookingPickerResource"_s);
        c->setAccessibleName(label);
        const QColor dot = resourceColor(r);
        c->setAccent([dot] { return dot; });
        // Clicking the chip already chosen leaves the state untouched, so no reload starts and the
        // chip stays filled after the next rebuild.
        connect(c, &QAbstractButton::clicked, this, [this, id = r.id] {
            if (m_state->resource() != id)
                m_state->setResource(id);
        });
        flow->addWidget(c);
    }
    v->addWidget(chips);
    return area;
}

QWidget *BookingSlotPicker::quantityArea()
{
    // maxQuantity is capped to int's range for the stepper, and the start value is clamped into
    // 1..max, so a quantity of 0 shows as 1.
    const int max = int(std::min<qint64>(m_state->inputs().service->maxQuantity, std::numeric_limits<int>::max()));
    auto *stepper = new BookingIntStepper(
        u"人數"_s, int(std::clamp<qint64>(m_state->quantity(), 1, max)), 1, max,
        [this](int v) {
            // Only a real change reaches the state, since setQuantity clears the chosen time and
            // reloads both lists.
            if (v != m_state->quantity())
                m_state->setQuantity(v);
        },
        u"位"_s, u"每筆最多 "_s + QString::number(max) + u" 位"_s);
    stepper->setObjectName(u"bookingPickerQuantity"_s);
    stepper->setMaximumWidth(280);
    return stepper;
}

QWidget *BookingSlotPicker::calendar()
{
    auto *frame = new QFrame;
    frame->setObjectName(u"bookingPickerCalendar"_s);
    frame->setStyleSheet(u"#bookingPickerCalendar { border: 1px solid %1; border-radius: 14px; }"_s.arg(
        theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(6);
    // Days before today count as past, with today taken by the same helper the state uses.
    const QDateTime today = core::taipeiToday();
    auto *grid = new BookingMonthGrid(
        m_state->month(),
        [this, today](const QDateTime &day) -> QWidget * {
            // Days missing from the loaded counts, and every day before counts arrive, count as 0
            // and so are disabled.
            const qint64 count = m_state->dayCounts() ? m_state->dayCounts()->value(ymd(day), 0) : 0;
            auto *cell = new DayCell(day, count, day < today, m_state->date() && sameDay(*m_state->date(), day),
                                     sameDay(day, today));
            connect(cell, &QAbstractButton::clicked, this, [this, day] { m_state->pickDate(day); });
            return cell;
        },
        m_state->canGoBack() ? BookingMonthGrid::Callback([this] { m_state->goMonth(-1); }) : nullptr,
        m_state->canGoForward() ? BookingMonthGrid::Callback([this] { m_state->goMonth(1); }) : nullptr, kCellHeight,
        m_state->daysLoading());
    grid->setObjectName(u"bookingPickerMonth"_s);
    if (grid->previousButton())
        grid->previousButton()->setVisible(m_state->canGoBack());
    if (grid->nextButton())
        grid->nextButton()->setVisible(m_state->canGoForward());
    v->addWidget(grid);
    // A load error replaces the note with the error text and a retry that reloads the day counts
    // only.
    if (m_state->daysError()) {
        auto *row = new QHBoxLayout;
        auto *error = new kit::Text(u"無法載入可預約日期："_s + bookingErrorText(*m_state->daysError()),
                                    theme::TextStyle::bodySmall, theme::Role::error);
        error->setWordWrap(true);
        row->addWidget(error, 1);
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"bookingPickerDaysRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] { m_state->loadDays(); });
        row->addWidget(retry);
        v->addLayout(row);
    } else {
        // The note saying this month has no free days shows only when counts are loaded, none is
        // above zero and no load is running; otherwise the legend for the numbers shows.
        bool any = false;
        if (m_state->dayCounts())
            for (qint64 c : *m_state->dayCounts())
                any = any || c > 0;
        auto *note = muted(!m_state->dayCounts() || any || m_state->daysLoading()
                               ? u"日期下方數字＝可預約的開始時間數"_s
                               : u"這個月沒有可預約的日子，請看下個月。"_s);
        note->setObjectName(u"bookingPickerDaysNote"_s);
        note->setWordWrap(true);
        v->addWidget(note);
    }
    return frame;
}

QWidget *BookingSlotPicker::slotArea()
{
    // No day picked yet: the whole area is just a hint.
    if (!m_state->date())
        return hint(u"請在月曆上選擇日期（有數字的日子可預約）。"_s, kit::Icon::event);
    auto *area = new QWidget;
    area->setObjectName(u"bookingPickerSlots"_s);
    auto *v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(new kit::Text(dayHeader(*m_state->date()),
                               theme::TextStyle::titleSmall, theme::Role::onSurface));
    const auto &slots = m_state->slots();
    // The spinner shows only while nothing is held; a reload over times already held keeps them on
    // screen with a thin progress bar further down.
    if (m_state->slotsLoading() && !slots) {
        v->addWidget(new kit::Spinner(24, theme::colorOf(theme::Role::primary)), 0, Qt::AlignHCenter);
        return area;
    }
    // An error takes precedence over empty or held times; its retry reloads only this day's times.
    if (m_state->slotsError()) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text);
        retry->setObjectName(u"bookingPickerSlotsRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] { m_state->loadSlots(); });
        v->addWidget(new kit::Callout(bookingErrorText(*m_state->slotsError()), kit::StatusTone::danger,
                                      kit::Icon::error, QString(), retry));
        return area;
    }
    if (!slots || slots->isEmpty()) {
        QString text = u"這天沒有可預約的時段"_s;
        // From two places up the hint names the count, since the empty answer was asked for with
        // that quantity.
        if (m_state->quantity() >= 2)
            text += u"（以 "_s + QString::number(m_state->quantity()) + u" 位計算）"_s;
        text += u"，可能已額滿或未開放。請選其他日期。"_s;
        v->addWidget(hint(text, kit::Icon::eventBusy));
        return area;
    }
    if (m_state->slotsLoading()) {
        auto *bar = new kit::LinearProgress([] { return theme::AppTheme::scheme().primary; },
                                            [] { return theme::AppTheme::tokens().border; });
        bar->setFixedHeight(2);
        v->addWidget(bar);
    }
    // Decided once for every chip in the area.
    const bool remaining = m_state->showRemaining();
    // Times come in morning, afternoon and evening rows, each under a 40-pixel label, with empty
    // rows left out.
    for (const auto &group : slotGroups(*slots)) {
        auto *row = new QHBoxLayout;
        auto *label = muted(group.first, theme::TextStyle::labelLarge);
        label->setFixedWidth(40);
        row->addWidget(label, 0, Qt::AlignTop);
        auto *chips = new QWidget;
        auto *flow = new kit::FlowLayout(chips, 6, 6);
        for (const auto &slot : group.second) {
            auto *c = new BookingTimeChip(slot.time, remaining ? std::optional<qint64>(slot.remaining) : std::nullopt,
                                          m_state->time() == slot.time);
            QStringList names;
            // The tooltip names the free resources, an unknown id showing as #id; with no resource
            // ids it gives the places left instead.
            for (qint64 id : slot.resourceIds) {
                const auto r = m_state->data() ? m_state->data()->resourceById(id) : std::nullopt;
                names << (r ? r->name : u"#%1"_s.arg(id));
            }
            c->setToolTip(names.isEmpty() ? QString(u"剩 "_s + QString::number(slot.remaining) + u" 個名額"_s)
                                          : kit::plainToolTip(u"有空："_s + names.join(u"、"_s)));
            // The slot is captured by value, so pickTime receives the data this chip was built
            // from.
            connect(c, &QAbstractButton::clicked, this, [this, slot] { m_state->pickTime(slot); });
            flow->addWidget(c);
        }
        row->addWidget(chips, 1);
        v->addLayout(row);
    }
    // The 安排 row: which of the free resources, when none is chosen.
    const auto selected = m_state->selectedSlot();
    // Shown only when a time is picked, no resource is fixed and at least two resources are free
    // at it; with exactly one, pickTime has already chosen it.
    if (selected && !m_state->resource() && selected->resourceIds.size() >= 2) {
        auto *row = new QHBoxLayout;
        row->addWidget(new kit::Text(u"安排"_s, theme::TextStyle::labelLarge, theme::Role::onSurface), 0, Qt::AlignTop);
        auto *chips = new QWidget;
        chips->setObjectName(u"bookingPickerSlotResources"_s);
        auto *flow = new kit::FlowLayout(chips, 6, 6);
        auto *autoChip = chip(u"自動"_s, !m_state->slotResource(), kit::Icon::swap);
        autoChip->setToolTip(u"由系統安排有空的資源"_s);
        connect(autoChip, &QAbstractButton::clicked, this, [this] { m_state->setSlotResource(std::nullopt); });
        flow->addWidget(autoChip);
        const auto &allowed = m_state->inputs().allowedResourceIds;
        // Ids outside the allowed list are skipped, so the auto chip may be the only one left.
        for (qint64 id : selected->resourceIds) {
            if (allowed && !allowed->contains(id))
                continue;
            auto *c = chip(u"● "_s + m_state->resourceLabel(id), m_state->slotResource() == id);
            c->setObjectName(u"bookingPickerSlotResource"_s);
            const QColor dot = resourceColor(m_state->data() ? m_state->data()->resourceById(id) : std::nullopt);
            c->setAccent([dot] { return dot; });
            connect(c, &QAbstractButton::clicked, this, [this, id] { m_state->setSlotResource(id); });
            flow->addWidget(c);
        }
        row->addWidget(chips, 1);
        v->addLayout(row);
    }
    return area;
}

} // namespace booking
