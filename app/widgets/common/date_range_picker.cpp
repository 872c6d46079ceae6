/*
 * Shows a dialog for choosing a date range from a month grid, or lets a test hook answer in its
 * place. DateRangeGrid holds the range being built and passes each click through selectable()
 * before it moves either end. Every change emits rangeChanged, and the dialog uses that signal to
 * refresh the summary line and enable the confirm button. The done callback gets at most one
 * answer: the range on confirm, or nullopt when the dialog is rejected. A shared flag keeps the
 * confirm and reject paths from both reporting.
 */
#include "widgets/common/date_range_picker.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// A function-local static, so every call sees the same hook; it stays empty until a test sets one.
DateRangePickerHook &rangeHook()
{
    static DateRangePickerHook h;
    return h;
}

QString dayText(const QDate &d)
{
    // The numbers are not zero-padded, so month 3, day 5 shows as 3/5.
    return u"%1/%2/%3"_s.arg(d.year()).arg(d.month()).arg(d.day());
}

QString summaryOf(const DateRangeGrid *grid)
{
    const DateRange r = grid->range();
    if (!r.from.isValid())
        return u"點選開始日期"_s;
    if (!r.to.isValid())
        return dayText(r.from) + u" – 點選結束日期"_s;
    // The count includes both ends: a start and end on the same day gives 1, and a start and the
    // next day gives 2.
    return dayText(r.from) + u" – "_s + dayText(r.to) + u"（%1 天）"_s.arg(r.from.daysTo(r.to) + 1);
}

// The range preselected: none unless both ends are given in order.
DateRange initialRange(const DateRangeOptions &options)
{
    const DateRange &r = options.initial;
    // A half-filled or reversed initial range preselects nothing, so the grid never starts with an
    // end that comes before its start.
    return r.from.isValid() && r.to.isValid() && r.from <= r.to ? r : DateRange{};
}

QDate openingDay(const DateRangeOptions &options)
{
    const QDate from = initialRange(options).from;
    // The grid opens on the preselected start if there is one, otherwise on options.today, and
    // otherwise on the system's current date.
    return from.isValid() ? from : options.today.isValid() ? options.today : QDate::currentDate();
}

} // namespace

void setDateRangePickerHookForTests(DateRangePickerHook h)
{
    // Assigning an empty function makes the hook test false again, so pickDateRange goes back to
    // building the real dialog.
    rangeHook() = std::move(h);
}

// The opening day only chooses which month is shown first; m_range holds the preselection, if any.
DateRangeGrid::DateRangeGrid(const DateRangeOptions &options, QWidget *parent)
    : MonthGrid(options.first, options.last, options.today, openingDay(options), parent),
      m_maxDays(options.maxDays), m_range(initialRange(options))
{
}

bool DateRangeGrid::selectable(const QDate &day) const
{
    if (!MonthGrid::selectable(day))
        return false;
    // While the end is chosen, days beyond the longest range are out of reach.
    if (m_maxDays > 0 && m_range.from.isValid() && !m_range.to.isValid() && day >= m_range.from)
        return m_range.from.daysTo(day) < m_maxDays;
    return true;
}

bool DateRangeGrid::chosen(const QDate &day) const
{
    return day == m_range.from || day == m_range.to;
}

void DateRangeGrid::dayPressed(const QDate &day)
{
    click(day);
}

void DateRangeGrid::click(const QDate &day)
{
    if (!selectable(day))
        return;
    // A click starts a new range when none has begun, when the current one is complete, or when
    // the day comes before the start. Otherwise it sets the end, which may equal the start and
    // give a one-day range.
    if (!m_range.from.isValid() || m_range.to.isValid() || day < m_range.from)
        m_range = {day, {}};
    else
        m_range.to = day;
    // Pressing a day that inMonth() rejects moves the grid to that day's month.
    if (!inMonth(day))
        setMonth(day);
    update();
    Q_EMIT rangeChanged();
}

void DateRangeGrid::paintUnder(QPainter &p, const QDate &day, const QRectF &box, const QRectF &circle) const
{
    const QDate from = m_range.from;
    // With only a start chosen, the end is taken to equal the start, so the check below paints no
    // band.
    const QDate to = m_range.to.isValid() ? m_range.to : m_range.from;
    if (!from.isValid() || from == to || day < from || day > to)
        return;
    // The band joins the ends; it stops at the circles' centres.
    QRectF band(box.left(), circle.top(), box.width(), circle.height());
    // At each end the band begins or stops at the cell's centre, so it reaches the circle without
    // running past it.
    if (day == from)
        band.setLeft(box.center().x());
    if (day == to)
        band.setRight(box.center().x());
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(theme::AppTheme::scheme().primary, 0.14));
    p.drawRect(band);
}

AppDialog *pickDateRange(QWidget *context, const DateRangeOptions &options,
                         std::function<void(std::optional<DateRange>)> done)
{
    // Under a test hook no widget is created; done gets the hook's answer at once and the caller
    // receives null.
    if (rangeHook()) {
        const std::optional<DateRange> answer = rangeHook()(options);
        if (done)
            done(answer);
        return nullptr;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *grid = new DateRangeGrid(options, body);
    grid->setObjectName(u"dateRangeGrid"_s);
    auto *summary = new Text(summaryOf(grid), theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body);
    summary->setObjectName(u"dateRangeSummary"_s);
    column->addWidget(summary);
    column->addWidget(grid);
    auto *cancel = new Button(u"取消"_s, Button::Variant::text);
    cancel->setObjectName(u"dateRangeCancel"_s);
    auto *ok = new Button(options.confirmLabel, Button::Variant::filled);
    ok->setObjectName(u"dateRangeOk"_s);
    // Confirm starts enabled only for a complete preselected range; the rangeChanged handler keeps
    // this in step afterwards.
    ok->setEnabled(grid->complete());
    AppDialog::Options o;
    o.actions = {cancel, ok};
    o.width = 420;  // stays within 480 × 640 with the month grid
    o.scrollable = false;
    auto *dialog = new AppDialog(options.help, Icon::event, body, o, context);
    dialog->setObjectName(u"dateRangeDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumSize(480, 640);
    // Held in a shared_ptr because each lambda below keeps its own copy of the capture, and both
    // must see the same flag.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(grid, &DateRangeGrid::rangeChanged, ok, [ok, grid, summary] {
        ok->setEnabled(grid->complete());
        summary->setText(summaryOf(grid));
    });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, grid, done, answered] {
        // Confirm is enabled only for a complete range, so this guard is a second check against a
        // half-built one.
        if (!grid->complete())
            return;
        *answered = true;
        const DateRange range = grid->range();
        dialog->accept();
        if (done)
            done(range);
    });
    // Reached by the cancel button and any other rejection of the dialog. It reports nullopt
    // unless confirm already answered.
    QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(std::nullopt);
    });
    // QDialog::open() shows the dialog window-modal and returns right away, so the result arrives
    // only through done.
    dialog->open();
    return dialog;
}

} // namespace kit
