#include "widgets/common/date_range_picker.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

constexpr int kHeader = 40;
constexpr int kWeekdays = 28;
constexpr int kCell = 40;

DateRangePickerHook &hook()
{
    static DateRangePickerHook h;
    return h;
}

QDate firstOf(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

QString dayText(const QDate &d)
{
    return u"%1/%2/%3"_s.arg(d.year()).arg(d.month()).arg(d.day());
}

QString summaryOf(const DateRangeGrid *grid)
{
    const DateRange r = grid->range();
    if (!r.from.isValid())
        return u"點選開始日期"_s;
    if (!r.to.isValid())
        return dayText(r.from) + u" – 點選結束日期"_s;
    return dayText(r.from) + u" – "_s + dayText(r.to) + u"（%1 天）"_s.arg(r.from.daysTo(r.to) + 1);
}

} // namespace

void setDateRangePickerHookForTests(DateRangePickerHook h)
{
    hook() = std::move(h);
}

DateRangeGrid::DateRangeGrid(const DateRangeOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(7 * kCell, kHeader + kWeekdays + 6 * kCell);
    if (options.initial.from.isValid() && options.initial.to.isValid() && options.initial.from <= options.initial.to)
        m_range = options.initial;
    const QDate start = m_range.from.isValid() ? m_range.from
                        : options.today.isValid() ? options.today
                                                  : QDate::currentDate();
    m_month = firstOf(std::clamp(start, options.first, options.last));
    auto *prev = new IconButton(Icon::chevronLeft, u"上個月"_s, this);
    prev->setBoxSize(32);
    auto *next = new IconButton(Icon::chevronRight, u"下個月"_s, this);
    next->setBoxSize(32);
    m_previous = prev;
    m_next = next;
    m_title = new Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    m_title->setAlignment(Qt::AlignCenter);
    connect(prev, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(-1)); });
    connect(next, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(1)); });
    theme::whenThemeChanges(this, [this] { update(); });
    setMonth(m_month);
}

QString DateRangeGrid::title() const
{
    return u"%1 年 %2 月"_s.arg(m_month.year()).arg(m_month.month());
}

void DateRangeGrid::setMonth(const QDate &anyDay)
{
    m_month = firstOf(std::clamp(anyDay, m_options.first, m_options.last));
    m_title->setText(title());
    m_previous->setEnabled(m_month > firstOf(m_options.first));
    m_next->setEnabled(m_month < firstOf(m_options.last));
    update();
}

bool DateRangeGrid::selectable(const QDate &day) const
{
    if (!day.isValid() || day < m_options.first || day > m_options.last)
        return false;
    // While the end is chosen, days beyond the longest range are out of reach.
    if (m_options.maxDays > 0 && m_range.from.isValid() && !m_range.to.isValid() && day >= m_range.from)
        return m_range.from.daysTo(day) < m_options.maxDays;
    return true;
}

void DateRangeGrid::click(const QDate &day)
{
    if (!selectable(day))
        return;
    if (!m_range.from.isValid() || m_range.to.isValid() || day < m_range.from)
        m_range = {day, {}};
    else
        m_range.to = day;
    if (firstOf(day) != m_month)
        setMonth(day);
    update();
    Q_EMIT rangeChanged();
}

void DateRangeGrid::resizeEvent(QResizeEvent *)
{
    m_previous->move(0, (kHeader - 32) / 2);
    m_next->move(width() - 32, (kHeader - 32) / 2);
    m_title->setGeometry(36, 0, width() - 72, kHeader);
}

QRect DateRangeGrid::gridRect() const
{
    return {0, kHeader + kWeekdays, width(), 6 * kCell};
}

QRect DateRangeGrid::dayRect(const QDate &day) const
{
    return monthDayRect(m_month, day, gridRect(), kCell);
}

void DateRangeGrid::mousePressEvent(QMouseEvent *event)
{
    if (const auto day = monthDayAt(m_month, gridRect(), kCell, event->position().toPoint()))
        click(*day);
}

void DateRangeGrid::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width() / 7;
    p.setFont(theme::font(theme::TextStyle::labelSmall));
    const QStringList signs{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s, u"日"_s};
    for (int k = 0; k < 7; ++k) {
        p.setPen(k >= 5 ? s.error : s.onSurfaceVariant);
        p.drawText(QRect(k * w, kHeader, w, kWeekdays), Qt::AlignCenter, signs.at(k));
    }
    p.setFont(theme::font(theme::TextStyle::bodyMedium));
    const QDate from = m_range.from;
    const QDate to = m_range.to.isValid() ? m_range.to : m_range.from;
    for (int d = 1; d <= m_month.daysInMonth(); ++d) {
        const QDate day(m_month.year(), m_month.month(), d);
        const QRectF box = dayRect(day);
        const double r = std::min(box.width(), box.height()) / 2 - 3;
        const QRectF circle(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r);
        QColor ink = s.onSurface;
        const bool inside = from.isValid() && day >= from && day <= to;
        if (inside && from != to) {
            // The band joins the ends; it stops at the circles' centres.
            QRectF band(box.left(), circle.top(), box.width(), circle.height());
            if (day == from)
                band.setLeft(box.center().x());
            if (day == to)
                band.setRight(box.center().x());
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(s.primary, 0.14));
            p.drawRect(band);
        }
        if (day == from || day == to) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawEllipse(circle);
            ink = s.onPrimary;
        } else if (day == m_options.today) {
            p.setPen(QPen(s.primary, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
            ink = s.primary;
        }
        if (!selectable(day))
            ink = theme::withAlpha(s.onSurface, 0.3);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, QString::number(d));
    }
}

AppDialog *pickDateRange(QWidget *context, const DateRangeOptions &options,
                         std::function<void(std::optional<DateRange>)> done)
{
    if (hook()) {
        const std::optional<DateRange> answer = hook()(options);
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
    ok->setEnabled(grid->complete());
    AppDialog::Options o;
    o.actions = {cancel, ok};
    o.width = 420;  // stays within 480 × 640 with the month grid
    o.scrollable = false;
    auto *dialog = new AppDialog(options.help, Icon::event, body, o, context);
    dialog->setObjectName(u"dateRangeDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumSize(480, 640);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(grid, &DateRangeGrid::rangeChanged, ok, [ok, grid, summary] {
        ok->setEnabled(grid->complete());
        summary->setText(summaryOf(grid));
    });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, grid, done, answered] {
        if (!grid->complete())
            return;
        *answered = true;
        const DateRange range = grid->range();
        dialog->accept();
        if (done)
            done(range);
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(std::nullopt);
    });
    dialog->open();
    return dialog;
}

} // namespace kit
