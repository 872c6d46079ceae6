/*
 * Builds the "add closure" form, covering dates, time span, scope and note, inside a
 * kit::AppDialog that deletes itself on close and, as the parent, takes this controller with it.
 * Every setter stores its value and calls inputsChanged, which clears the existing-booking count,
 * redraws every widget from the stored state, and starts a store fetch that counts the bookings
 * the closure would cover. save sends a NewClosures request and accepts the dialog on success, and
 * the finished signal carries the result. showClosureDialog opens the dialog and, after success,
 * shows either an alert about affected bookings or a snack before calling done.
 */
#include "features/booking/hours/closure_dialog.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/hours/hours_rules.h"
#include "features/booking/hours/schedule_dialogs.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::TimeRange;

namespace booking {

namespace {

// Width of the form body; the dialog is given this plus 48.
constexpr int kContentWidth = 460;

kit::Text *label(const QString &text)
{
    return new kit::Text(text, theme::TextStyle::labelLarge, theme::Role::onSurfaceVariant);
}

// A resource's colour as a small round icon.
QPixmap resourceDot(const models::Resource &r)
{
    QPixmap dot(10, 10);
    dot.fill(Qt::transparent);
    {
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(resourceColor(r));
        p.drawEllipse(QRectF(0, 0, 10, 10));
    }
    return dot;
}

} // namespace

// Today is cut to a date. The object starts with no parent and is reparented to the dialog below.
ClosureDialog::ClosureDialog(QWidget *context, core::BookingData *store, const QDateTime &today)
    : QObject(nullptr), m_store(store), m_today(models::dateOnly(today))
{
    auto *body = new QWidget;
    body->setFixedWidth(kContentWidth);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::sm);
    addDateRows(v);
    v->addSpacing(theme::space::xs);
    addTimeRows(v);
    v->addSpacing(theme::space::xs);
    addScopeRows(v);
    v->addSpacing(theme::space::xs);
    addNoteRows(v);
    m_summary = new kit::Callout(QString(), kit::StatusTone::success, kit::Icon::checkCircle);
    m_summary->setObjectName(u"closureSummary"_s);
    v->addWidget(m_summary);
    m_warning = new kit::Callout(QString(), kit::StatusTone::warning, kit::Icon::warning);
    m_warning->setObjectName(u"closureExisting"_s);
    v->addWidget(m_warning);
    m_errorBox = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error);
    m_errorBox->setObjectName(u"closureError"_s);
    v->addWidget(m_errorBox);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"closureCancel"_s);
    m_add = new kit::Button(u"新增"_s, kit::Button::Variant::filled);
    m_add->setObjectName(u"closureAdd"_s);
    kit::AppDialog::Options options;
    options.width = kContentWidth + 48;
    options.actions = {m_cancel, m_add};
    options.group = u"bookings"_s;
    m_dialog = new kit::AppDialog(u"新增店休／不開放時段"_s, kit::Icon::eventBusy, body, options, context->window());
    m_dialog->setObjectName(u"closureDialog"_s);
    // With delete-on-close and setParent, closing the dialog also deletes this object, which is
    // why the async callbacks hold a QPointer to it.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    setParent(m_dialog);

    connectInputs();
    // The first redraw fills the button texts, notes and visibility that were created empty.
    redraw();
}

void ClosureDialog::addDateRows(QVBoxLayout *v)
{
    v->addWidget(label(u"日期"_s));
    m_dateMode = new kit::SegmentedControl({{u"one"_s, u"單日"_s, kit::Icon::event, {}},
                                            {u"range"_s, u"連續多天"_s, kit::Icon::eventRepeat, {}}},
                                           u"one"_s);
    m_dateMode->setObjectName(u"closureDateMode"_s);
    v->addWidget(m_dateMode, 0, Qt::AlignLeft);
    m_dateButton = new kit::Button(QString(), kit::Button::Variant::outlined, kit::Icon::event);
    m_dateButton->setObjectName(u"closureDates"_s);
    m_dateButton->setFullWidth(true);
    m_dateButton->setFixedHeight(52);
    v->addWidget(m_dateButton);
    m_tooLong = new kit::Text(u"一次最多 62 天，請縮短範圍或分次新增"_s, theme::TextStyle::bodySmall, theme::Role::error);
    m_tooLong->setObjectName(u"closureTooLong"_s);
    v->addWidget(m_tooLong);

}

void ClosureDialog::addTimeRows(QVBoxLayout *v)
{
    v->addWidget(label(u"時段"_s));
    m_timeMode = new kit::SegmentedControl({{u"whole"_s, u"整天"_s, kit::Icon::block, {}},
                                            {u"hours"_s, u"指定時段"_s, kit::Icon::schedule, {}}},
                                           u"whole"_s);
    m_timeMode->setObjectName(u"closureTimeMode"_s);
    v->addWidget(m_timeMode, 0, Qt::AlignLeft);
    m_hoursBox = new QWidget;
    auto *hv = new QVBoxLayout(m_hoursBox);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(theme::space::xs);
    m_rangeButton = new kit::Button(QString(), kit::Button::Variant::outlined, kit::Icon::schedule);
    m_rangeButton->setObjectName(u"closureRange"_s);
    m_rangeButton->setFullWidth(true);
    m_rangeButton->setFixedHeight(48);
    hv->addWidget(m_rangeButton);
    m_rangeNote = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_rangeNote->setWordWrap(true);
    hv->addWidget(m_rangeNote);
    v->addWidget(m_hoursBox);

}

// The whole shop, or one resource with its colour dot.
void ClosureDialog::addScopeRows(QVBoxLayout *v)
{
    v->addWidget(label(u"範圍"_s));
    m_scope = new kit::Select;
    m_scope->setObjectName(u"closureScope"_s);
    // The whole-shop entry has no item data, so choosing it yields an invalid QVariant, and the
    // scope handler turns that into nullopt.
    m_scope->addItem(kit::iconPixmap(kit::Icon::store, 16, theme::AppTheme::scheme().onSurfaceVariant, 2.0), u"全店"_s);
    if (m_store) {
        for (const models::Resource &r : m_store->resources())
            if (r.id)
                m_scope->addItem(QIcon(resourceDot(r)), models::labelOf(r.type) + u"・"_s + r.name,
                                 QVariant::fromValue(*r.id));
    }
    v->addWidget(m_scope);
    m_scopeHelp = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    v->addWidget(m_scopeHelp);

}

void ClosureDialog::addNoteRows(QVBoxLayout *v)
{
    v->addWidget(label(u"備註（選填）"_s));
    m_note = new QLineEdit;
    m_note->setObjectName(u"closureNote"_s);
    m_note->setPlaceholderText(u"例如：國定假日、員工旅遊、包廂維修"_s);
    m_note->setMaxLength(60);
    m_note->setFont(theme::font(theme::TextStyle::bodyMedium));
    v->addWidget(m_note);
    m_noteCounter = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
    m_noteCounter->setObjectName(u"closureNoteCounter"_s);
    m_noteCounter->setAlignment(Qt::AlignRight);
    v->addWidget(m_noteCounter);

}

void ClosureDialog::connectInputs()
{
    connect(m_dateMode, &kit::SegmentedControl::changed, this, [this](const QString &id) { setRangeMode(id == "range"_L1); });
    connect(m_dateButton, &QAbstractButton::clicked, this, &ClosureDialog::pickDates);
    connect(m_timeMode, &kit::SegmentedControl::changed, this, [this](const QString &id) { setWholeDay(id == "whole"_L1); });
    connect(m_rangeButton, &QAbstractButton::clicked, this, &ClosureDialog::pickRange);
    connect(m_scope, &QComboBox::activated, this, [this](int i) {
        const QVariant id = m_scope->itemData(i);
        setResource(id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt);
    });
    connect(m_note, &QLineEdit::textChanged, this, [this] { countNote(); });
    // Run once so the counter shows "0/60" before any typing.
    countNote();
    connect(m_cancel, &QAbstractButton::clicked, m_dialog, &QDialog::reject);
    connect(m_add, &QAbstractButton::clicked, this, &ClosureDialog::save);
    // m_result is assigned only in save's success callback. Cancelling or closing emits whatever
    // it held before.
    connect(m_dialog, &QDialog::finished, this, [this] { Q_EMIT finished(m_result); });
}

std::optional<QDateTime> ClosureDialog::endInEffect() const
{
    // In single-day mode m_end is ignored, so the closure ends on its start date.
    return m_rangeMode ? m_end : m_start;
}

int ClosureDialog::days() const
{
    const auto end = endInEffect();
    if (!m_start || !end)
        return 0;
    // The count is inclusive, so 1 to 3 March gives 2 + 1 = 3 days. A missing start or end gives
    // 0.
    return int(m_start->date().daysTo(end->date())) + 1;
}

bool ClosureDialog::tooLong() const
{
    return days() > kMostClosureDays;
}

bool ClosureDialog::ready() const
{
    // A single day needs only a start. Range mode also needs an end, and neither mode may exceed
    // the day limit.
    return m_start && !(m_rangeMode && !m_end) && !tooLong();
}

QString ClosureDialog::dateText() const
{
    if (!m_start)
        return m_rangeMode ? u"選擇日期範圍 *"_s : u"選擇日期 *"_s;
    // A range ending on its start day is shown like a single date, without a day count.
    if (m_rangeMode && m_end && !models::sameDay(*m_end, *m_start))
        return fmtDateWithWeekday(*m_start) + u" – "_s + fmtMonthDayWithWeekday(*m_end) + u"（"_s + QString::number(days()) + u" 天）"_s;
    return fmtDateWithWeekday(*m_start);
}

QString ClosureDialog::summary() const
{
    if (!ready())
        return {};
    // A chosen resource is named from the catalogue, with a fallback label when the store is gone.
    // No resource means the whole shop.
    const QString scope = m_resource ? (m_store ? m_store->catalogue().resourceName(m_resource) : u"不指定"_s) : u"全店"_s;
    // A multi-day range is summarised as a day count, and anything else as the start date.
    const QString when = m_rangeMode && days() > 1 ? QString::number(days()) + u" 天"_s : fmtMonthDayWithWeekday(*m_start);
    return scope + u"・"_s + when + u"・"_s + (m_wholeDay ? u"整天"_s : m_range.label()) + u" 不開放預約"_s;
}

void ClosureDialog::setRangeMode(bool on)
{
    m_rangeMode = on;
    // Entering range mode with no end, or an end before the start, sets the end to the start, so
    // the range is one day and ready() holds.
    if (on && m_start && (!m_end || *m_end < *m_start))
        m_end = m_start;
    inputsChanged();
}

void ClosureDialog::setDates(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    m_start = start;
    m_end = end;
    inputsChanged();
}

void ClosureDialog::setWholeDay(bool on)
{
    m_wholeDay = on;
    inputsChanged();
}

void ClosureDialog::setTimeRange(const TimeRange &range)
{
    m_range = range;
    inputsChanged();
}

void ClosureDialog::setResource(std::optional<qint64> id)
{
    m_resource = id;
    // findData returns -1 for an id not in the list, and max(0, …) then selects the whole-shop
    // entry while m_resource keeps the id.
    const int i = id ? m_scope->findData(QVariant::fromValue(*id)) : 0;
    m_scope->setCurrentIndex(std::max(0, i));
    inputsChanged();
}

void ClosureDialog::setNote(const QString &note)
{
    // The note does not affect readiness or overlap, so this goes through textChanged and the
    // counter only, not inputsChanged.
    m_note->setText(note);
}

void ClosureDialog::countNote()
{
    m_noteCounter->setText(QString::number(m_note->text().size()) + u"/"_s + QString::number(m_note->maxLength()));
}

void ClosureDialog::inputsChanged()
{
    // The old count is cleared before redrawing so a stale warning hides while the new check runs.
    m_existing.reset();
    redraw();
    checkExisting();
}

void ClosureDialog::checkExisting()
{
    const auto end = endInEffect();
    // Nothing is fetched for incomplete, over-long or storeless input, so m_existing stays empty
    // and the warning stays hidden.
    if (!m_start || !end || days() > kMostClosureDays || !m_store)
        return;
    // Each check takes a new number, and the callback drops any reply that is no longer the
    // latest. If checks 4 and 5 are in flight and 4 answers last, its count is ignored.
    const int check = ++m_check;
    // The inputs are copied so the count is computed against the request's own inputs, not against
    // later edits.
    const auto resource = m_resource;
    const bool whole = m_wholeDay;
    const TimeRange range = m_range;
    QPointer<ClosureDialog> self(this);
    m_store->fetchBookings(*m_start, *end, QString(), this,
                           [self, check, resource, whole, range](const core::ApiResult<QList<models::Booking>> &r) {
                               // Failed fetches are ignored, which leaves the warning hidden.
                               if (!self || check != self->m_check || !r.ok())
                                   return;
                               self->m_existing = countCoveredBookings(r.value(), resource, whole, range);
                               self->redraw();
                               if (*self->m_existing > 0)
                                   self->m_dialog->bringIntoView(self->m_warning);
                           });
}

void ClosureDialog::redraw()
{
    m_dateMode->setCurrent(m_rangeMode ? u"range"_s : u"one"_s);
    m_timeMode->setCurrent(m_wholeDay ? u"whole"_s : u"hours"_s);
    m_dateButton->setText(dateText());
    m_dateButton->setLeadingIcon(m_rangeMode ? kit::Icon::eventRepeat : kit::Icon::event);
    m_tooLong->setVisible(tooLong());
    m_hoursBox->setVisible(!m_wholeDay);
    m_rangeButton->setText(m_range.label() + u" 不開放"_s);
    m_rangeNote->setText(u"與這段時間重疊的時段（含預約前後間隔）都不會開放"_s + (m_rangeMode ? u"；範圍內每一天都套用"_s : QString())
                         + u"。"_s);
    m_scopeHelp->setText(m_resource ? u"只有這個資源不開放，其他照常"_s : u"所有服務與資源都不開放"_s);
    m_summary->setVisible(ready());
    m_summary->setMessage(summary());
    const bool warn = m_existing && *m_existing > 0;
    m_warning->setVisible(warn);
    if (warn) {
        m_warning->setMessage(u"這段時間"_s + (m_resource ? u"此資源"_s : QString()) + u"已有 "_s + QString::number(*m_existing)
                              + u" 筆預約。新增店休不會自動取消它們，請到日曆逐筆改期或取消。"_s);
    }
    m_errorBox->setVisible(!m_error.isEmpty());
    m_errorBox->setMessage(m_error);
    // While saving, every input and Cancel is disabled, and Add only shows its busy state.
    for (QWidget *w : QList<QWidget *>{m_dateMode, m_dateButton, m_timeMode, m_rangeButton, m_scope,
                                       m_note, m_cancel})
        w->setEnabled(!m_saving);
    m_add->setEnabled(ready() && !m_saving);
    m_add->setBusy(m_saving);
}

void ClosureDialog::pickDates()
{
    if (!m_rangeMode) {
        kit::DatePickerOptions o;
        o.help = u"選擇日期"_s;
        // The picker opens on the current start or today and allows today through one year ahead.
        o.initial = (m_start ? *m_start : m_today).date();
        o.first = m_today.date();
        o.last = m_today.date().addYears(1);
        o.today = m_today.date();
        QPointer<ClosureDialog> self(this);
        kit::pickDate(m_dialog, o, [self](std::optional<QDate> d) {
            if (self && d)
                self->setDates(models::calendarDate(d->year(), d->month(), d->day()), self->m_end);
        });
        return;
    }

    kit::DateRangeOptions o;
    o.help = u"選擇不開放的日期範圍（最多 62 天）"_s;
    o.confirmLabel = u"套用"_s;
    o.first = m_today.date();
    o.last = m_today.date().addYears(1);
    o.today = m_today.date();
    // The range is preselected only when both ends exist.
    if (m_start && m_end)
        o.initial = {m_start->date(), m_end->date()};
    QPointer<ClosureDialog> self(this);
    kit::pickDateRange(m_dialog, o, [self](std::optional<kit::DateRange> range) {
        if (self && range)
            self->setDates(models::calendarDate(range->from.year(), range->from.month(), range->from.day()),
                           models::calendarDate(range->to.year(), range->to.month(), range->to.day()));
    });
}

void ClosureDialog::pickRange()
{
    QPointer<ClosureDialog> self(this);
    showTimeRangeDialog(m_dialog, m_range, u"不開放的時段"_s, [self](std::optional<TimeRange> r) {
        if (self && r)
            self->setTimeRange(*r);
    });
}

void ClosureDialog::save()
{
    const auto end = endInEffect();
    // Guards against incomplete input, a missing store and a second click while a save is in
    // flight.
    if (!ready() || !end || !m_store || m_saving)
        return;
    m_saving = true;
    m_error.clear();
    redraw();
    core::BookingData::NewClosures c;
    c.from = *m_start;
    c.to = *end;
    // A whole-day closure leaves the start and end times unset. Otherwise they come from the
    // chosen range.
    if (!m_wholeDay) {
        c.start = models::hm(m_range.start);
        c.end = models::hm(m_range.end);
    }
    c.resourceId = m_resource;
    c.note = m_note->text().trimmed();
    QPointer<ClosureDialog> self(this);
    m_store->addClosures(c, this, [self](const core::ApiResult<core::ClosureAddResult> &r) {
        // The dialog may have been closed and deleted before the reply arrives.
        if (!self)
            return;
        // On failure the dialog stays open with the error shown and the inputs re-enabled, so the
        // user can retry.
        if (!r.ok()) {
            self->m_saving = false;
            self->m_error = bookingErrorText(r.error());
            self->redraw();
            self->m_dialog->bringIntoView(self->m_errorBox);
            return;
        }
        core::ClosureAddResult result = r.value();
        // If the reply has no affected count, the overlap check's count is used, so an omitted
        // count with 3 found gives 3.
        if (!result.affectedBookings && self->m_existing)
            result.affectedBookings = *self->m_existing;
        self->m_result = result;
        self->m_dialog->accept();
    });
}

ClosureDialog *showClosureDialog(QWidget *context, core::BookingData *store, const QDateTime &today,
                                 std::function<void(std::optional<core::ClosureAddResult>)> done)
{
    // A null context opens nothing and never calls done.
    if (!context)
        return nullptr;
    auto *d = new ClosureDialog(context, store, today);
    QPointer<QWidget> screen(context);
    QObject::connect(d, &ClosureDialog::finished, context, [screen, done](std::optional<core::ClosureAddResult> result) {
        // A cancel (nullopt) goes straight to done.
        if (!result || !screen) {
            if (done)
                done(result);
            return;
        }
        const qint64 n = result->affectedBookings.value_or(0);
        // With affected bookings, done waits until the alert closes. Otherwise a snack is shown
        // and done runs at once.
        if (n > 0) {
            auto *ok = new kit::Button(u"知道了"_s, kit::Button::Variant::filled);
            auto *text = new kit::Text(u"這段時間內已經有 "_s + QString::number(n)
                                           + u" 筆有效預約。新增店休不會自動取消它們，請到「預約日曆」或「預約清單」逐筆聯絡顧客改期或取消。"_s,
                                       theme::TextStyle::bodyMedium, theme::Role::onSurface);
            text->setWordWrap(true);
            kit::AppDialog::Options options;
            options.width = 400;
            options.actions = {ok};
            options.showClose = false;
            auto *alert = new kit::AppDialog(u"已新增，但範圍內有預約"_s, kit::Icon::warning, text, options, screen->window());
            alert->setObjectName(u"closureAffectedAlert"_s);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(ok, &QAbstractButton::clicked, alert, &QDialog::accept);
            QObject::connect(alert, &QDialog::finished, screen, [done, result] {
                if (done)
                    done(result);
            });
            alert->open();
            return;
        }
        showBookingSnack(screen, u"已新增不開放時段"_s);
        if (done)
            done(result);
    });
    // open() does not block, so the result only ever reaches the caller through done.
    d->dialog()->open();
    return d;
}

} // namespace booking
