#include "widgets/common/date_picker.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

constexpr int kHeader = 40;
constexpr int kWeekdays = 28;
constexpr int kCell = 40;

DatePickerHook &hook()
{
    static DatePickerHook h;
    return h;
}

QDate firstOf(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

} // namespace

void setDatePickerHookForTests(DatePickerHook h)
{
    hook() = std::move(h);
}

DateGrid::DateGrid(const DatePickerOptions &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(7 * kCell, kHeader + kWeekdays + 6 * kCell);
    const QDate start = options.initial.isValid() ? options.initial
                        : options.today.isValid() ? options.today
                                                  : QDate::currentDate();
    m_selected = options.initial;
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

QString DateGrid::title() const
{
    return u"%1 年 %2 月"_s.arg(m_month.year()).arg(m_month.month());
}

void DateGrid::refreshArrows()
{
    m_previous->setEnabled(m_month > firstOf(m_options.first));
    m_next->setEnabled(m_month < firstOf(m_options.last));
}

void DateGrid::setMonth(const QDate &anyDay)
{
    m_month = firstOf(std::clamp(anyDay, m_options.first, m_options.last));
    m_title->setText(title());
    refreshArrows();
    update();
}

bool DateGrid::selectable(const QDate &day) const
{
    return day.isValid() && day >= m_options.first && day <= m_options.last;
}

void DateGrid::select(const QDate &day)
{
    if (!selectable(day))
        return;
    m_selected = day;
    if (firstOf(day) != m_month)
        setMonth(day);
    update();
    Q_EMIT picked(day);
}

void DateGrid::resizeEvent(QResizeEvent *)
{
    m_previous->move(0, (kHeader - 32) / 2);
    m_next->move(width() - 32, (kHeader - 32) / 2);
    m_title->setGeometry(36, 0, width() - 72, kHeader);
}

QRect DateGrid::gridRect() const
{
    return {0, kHeader + kWeekdays, width(), 6 * kCell};
}

QRect monthDayRect(const QDate &month, const QDate &day, const QRect &grid, int cellHeight)
{
    if (firstOf(day) != firstOf(month))
        return {};
    const int index = firstOf(month).dayOfWeek() - 1 + day.day() - 1;
    const int w = grid.width() / 7;
    return {grid.left() + (index % 7) * w, grid.top() + (index / 7) * cellHeight, w, cellHeight};
}

std::optional<QDate> monthDayAt(const QDate &month, const QRect &grid, int cellHeight, const QPoint &pos)
{
    for (int d = 1; d <= month.daysInMonth(); ++d) {
        const QDate day(month.year(), month.month(), d);
        if (monthDayRect(month, day, grid, cellHeight).contains(pos))
            return day;
    }
    return std::nullopt;
}

QRect DateGrid::dayRect(const QDate &day) const
{
    return monthDayRect(m_month, day, gridRect(), kCell);
}

void DateGrid::mousePressEvent(QMouseEvent *event)
{
    if (const auto day = monthDayAt(m_month, gridRect(), kCell, event->position().toPoint()))
        select(*day);
}

void DateGrid::keyPressEvent(QKeyEvent *event)
{
    const QDate from = m_selected.isValid() ? m_selected : m_month;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    case Qt::Key_PageUp: setMonth(m_month.addMonths(-1)); return;
    case Qt::Key_PageDown: setMonth(m_month.addMonths(1)); return;
    default: QWidget::keyPressEvent(event); return;
    }
    select(from.addDays(step));
}

void DateGrid::paintEvent(QPaintEvent *)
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
    for (int d = 1; d <= m_month.daysInMonth(); ++d) {
        const QDate day(m_month.year(), m_month.month(), d);
        const QRectF box = dayRect(day);
        const double r = std::min(box.width(), box.height()) / 2 - 3;
        const QRectF circle(box.center().x() - r, box.center().y() - r, 2 * r, 2 * r);
        QColor ink = s.onSurface;
        if (day == m_selected) {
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
    if (hasFocus() && m_selected.isValid() && firstOf(m_selected) == m_month) {
        p.setPen(QPen(theme::AppTheme::tokens().focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF box = dayRect(m_selected);
        const double r = std::min(box.width(), box.height()) / 2 - 1;
        p.drawEllipse(box.center(), r, r);
    }
}

AppDialog *pickDate(QWidget *context, const DatePickerOptions &options, std::function<void(std::optional<QDate>)> done)
{
    if (hook()) {
        const std::optional<QDate> answer = hook()(options);
        if (done)
            done(answer);
        return nullptr;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *grid = new DateGrid(options, body);
    grid->setObjectName(u"dateGrid"_s);
    column->addWidget(grid);
    auto *cancel = new Button(u"取消"_s, Button::Variant::text);
    cancel->setObjectName(u"datePickerCancel"_s);
    auto *ok = new Button(options.confirmLabel, Button::Variant::filled);
    ok->setObjectName(u"datePickerOk"_s);
    ok->setEnabled(options.initial.isValid());
    AppDialog::Options o;
    o.actions = {cancel, ok};
    o.width = 380;
    o.scrollable = false;
    auto *dialog = new AppDialog(options.help.isEmpty() ? u"選擇日期"_s : options.help, Icon::event, body, o, context);
    dialog->setObjectName(u"datePickerDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(grid, &DateGrid::picked, ok, [ok] { ok->setEnabled(true); });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog, grid, done, answered] {
        *answered = true;
        const QDate day = grid->selected();
        dialog->accept();
        if (done)
            done(day.isValid() ? std::optional<QDate>(day) : std::nullopt);
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(std::nullopt);
    });
    dialog->open();
    grid->setFocus();
    return dialog;
}

} // namespace kit
