/*
 * Draws the booking list's own controls: the sortable column header, the range button and the
 * status chips. listColumnsFor turns a row width into column rectangles. The header rebuilds that
 * layout on every paint, tooltip and click, and hit-tests the pointer by x alone. The header reads
 * the sort column, its direction and the day grouping from the model, and passes a clicked column
 * to its callback rather than sorting itself. The range button and the chips work out their size
 * hints from the same font metrics and offsets that their paint code uses, so the hint fits the
 * drawn content.
 */
#include "features/booking/list/booking_list_controls.h"

#include "features/booking/kit/booking_status.h"
#include "features/booking/list/booking_list_tab.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace booking {

// Rebuilds the date through models::calendarDate from its year, month and day.
QDateTime listDayStart(const QDate &d)
{
    return models::calendarDate(d.year(), d.month(), d.day());
}

QString listDayLabel(const QDate &d)
{
    return fmtMonthDayWithWeekday(listDayStart(d));
}

// Fixed columns keep their widths, and the share columns split what is left after a 16 px pad on
// each side. For example, byTime false and a width past both thresholds give shares
// 24+20+17+16+17=94 and fixed 64+116+84=264. At width 1000, free is 1000-32-264=704, and the time
// column gets 704*24/94=179. Each rect has height 0, so callers supply the vertical extent.
QList<ListColumn> listColumnsFor(int width, bool byTime)
{
    struct Spec {
        ListSortCol col;
        // A nonzero share wins, and fixed is only read when share is 0.
        int share;  // 0: fixed
        int fixed;
    };
    QList<Spec> specs{{ListSortCol::time, byTime ? 17 : 24, 0}, {ListSortCol::customer, 20, 0}};
    if (width >= BookingListView::kPhoneFrom)
        specs.append({ListSortCol::phone, 17, 0});
    specs.append({ListSortCol::service, 16, 0});
    specs.append({ListSortCol::resource, 17, 0});
    specs.append({ListSortCol::quantity, 0, 64});
    specs.append({ListSortCol::status, 0, 116});
    if (width >= BookingListView::kSourceFrom)
        specs.append({ListSortCol::source, 0, 84});
    constexpr int pad = 16;
    int fixed = 0;
    int shares = 0;
    for (const Spec &s : specs) {
        fixed += s.fixed;
        shares += s.share;
    }
    // Clamped at 0, so a narrow width gives zero-width share columns while the fixed columns keep
    // their widths and run past the right edge.
    const int free = std::max(0, width - 2 * pad - fixed);
    QList<ListColumn> out;
    int x = pad;
    for (const Spec &s : specs) {
        // Integer division truncates, so the share columns can sum to a few pixels less than free.
        const int w = s.share ? free * s.share / shares : s.fixed;
        out.append({s.col, QRect(x, 0, w, 0)});
        x += w;
    }
    return out;
}

// Only the time column's label depends on byTime. The empty return covers values outside the enum.
QString listColumnLabel(ListSortCol col, bool byTime)
{
    switch (col) {
    case ListSortCol::time: return byTime ? u"時間"_s : u"日期與時間"_s;
    case ListSortCol::customer: return u"顧客"_s;
    case ListSortCol::phone: return u"電話"_s;
    case ListSortCol::service: return u"服務"_s;
    case ListSortCol::resource: return u"人員／資源"_s;
    case ListSortCol::quantity: return u"人數"_s;
    case ListSortCol::status: return u"狀態"_s;
    case ListSortCol::source: return u"來源"_s;
    }
    return {};
}

// ---- the column header row

ListColumnHeader::ListColumnHeader(BookingListModel *model, std::function<void(ListSortCol)> onClick, QWidget *parent)
    : QWidget(parent), m_model(model), m_onClick(std::move(onClick))
{
    setObjectName(u"bookingListColumns"_s);
    setFixedHeight(40);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void ListColumnHeader::setRowWidth(int width)
{
    // Skips the repaint when the width is unchanged.
    if (width == m_rowWidth)
        return;
    m_rowWidth = width;
    update();
}

// Uses the header's full height. The result is an empty rect when the column is not in the layout
// at this width, such as phone or source below their thresholds.
QRect ListColumnHeader::cellRect(ListSortCol col) const
{
    for (const ListColumn &c : listColumnsFor(rowWidth(), m_model->groupedByDay()))
        if (c.col == col)
            return QRect(c.rect.left(), 0, c.rect.width(), height());
    return {};
}

// The tooltip text is set before the base class handles the event, so the text shown names the
// column under the pointer.
bool ListColumnHeader::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(e);
        for (const ListColumn &c : listColumnsFor(rowWidth(), m_model->groupedByDay())) {
            if (help->pos().x() >= c.rect.left() && help->pos().x() < c.rect.right()) {
                setToolTip(u"依"_s + listColumnLabel(c.col, m_model->groupedByDay()) + u"排序"_s);
                return QWidget::event(e);
            }
        }
    }
    return QWidget::event(e);
}

// Only the first column whose span holds x fires the callback, and a release in the side padding
// does nothing.
void ListColumnHeader::mouseReleaseEvent(QMouseEvent *e)
{
    for (const ListColumn &c : listColumnsFor(rowWidth(), m_model->groupedByDay()))
        if (e->position().x() >= c.rect.left() && e->position().x() < c.rect.right())
            return m_onClick(c.col);
}

// The sort column's label and arrow use the stronger ink. Each arrow sits 8 px after its label.
void ListColumnHeader::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    const auto &t = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool byTime = m_model->groupedByDay();
    const QFont f = theme::font(theme::TextStyle::labelMedium, 0, 600);
    p.setFont(f);
    for (const ListColumn &c : listColumnsFor(rowWidth(), byTime)) {
        const bool sorted = c.col == m_model->sortCol();
        const QString label = listColumnLabel(c.col, byTime);
        const QColor ink = sorted ? s.onSurface : s.onSurfaceVariant;
        const int w = QFontMetrics(f).horizontalAdvance(label);
        int x = c.rect.left();
        if (c.col == ListSortCol::quantity)
            x = c.rect.left() + (c.rect.width() - w - 14) / 2;
        p.setPen(ink);
        p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        paintSortArrow(p, x + w + 8, sorted, ink);
    }
    p.setPen(QPen(t.border, 1));
    // The half-pixel offset puts the 1 px line exactly on the bottom pixel row.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// Up or down on the sort column, a faint up-down mark elsewhere.
void ListColumnHeader::paintSortArrow(QPainter &p, double ax, bool sorted, const QColor &ink) const
{
    const auto &s = AppTheme::scheme();
    const double cy = height() / 2.0;
    // Arrows are centred vertically on cy and use round caps. An unsorted column gets a half-alpha
    // ink.
    QPen pen(sorted ? ink : theme::withAlpha(s.onSurfaceVariant, 0.5), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (sorted && m_model->ascending()) {
        p.drawPolyline(QPolygonF{{ax - 3.5, cy + 1.5}, {ax, cy - 2}, {ax + 3.5, cy + 1.5}});
    } else if (sorted) {
        p.drawPolyline(QPolygonF{{ax - 3.5, cy - 1.5}, {ax, cy + 2}, {ax + 3.5, cy - 1.5}});
    } else {
        p.drawPolyline(QPolygonF{{ax - 3, cy - 1.5}, {ax, cy - 4.5}, {ax + 3, cy - 1.5}});
        p.drawPolyline(QPolygonF{{ax - 3, cy + 1.5}, {ax, cy + 4.5}, {ax + 3, cy + 1.5}});
    }
}

// ---- the range control

ListRangeButton::ListRangeButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(u"bookingListRange"_s);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"選擇日期區間"_s);
    setFixedHeight(theme::size::control);
}

void ListRangeButton::setRange(const QString &text, int days, bool showDays)
{
    // With showDays false the day text is empty, and sizeHint and paint then leave it out.
    // updateGeometry is needed because the size hint depends on both texts.
    m_text = text;
    m_days = showDays ? QString::number(days) + u" 天"_s : QString();
    updateGeometry();
    update();
}

QSize ListRangeButton::sizeHint() const
{
    const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge, 0, 600));
    // 12 px pad, 18 px icon, 8 px gap, the text and 12 px pad. The text therefore starts at x=38,
    // which paintEvent relies on. The day count adds its own width plus a 10 px gap.
    int w = 12 + 18 + 8 + fm.horizontalAdvance(m_text) + 12;
    if (!m_days.isEmpty())
        w += QFontMetrics(theme::font(theme::TextStyle::labelSmall)).horizontalAdvance(m_days) + 10;
    return {w, theme::size::control};
}

void ListRangeButton::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    const auto &t = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hover fill depends on enterEvent and leaveEvent in the header calling update().
    if (underMouse())
        p.fillRect(rect(), t.hover);
    kit::paintIcon(&p, QRectF(12, (height() - 18) / 2.0, 18, 18), kit::Icon::event, t.groupColor(u"bookings"_s).color);
    QFont f = theme::font(theme::TextStyle::labelLarge, 0, 600);
    p.setFont(f);
    p.setPen(s.onSurface);
    const int tw = QFontMetrics(f).horizontalAdvance(m_text);
    p.drawText(QRect(38, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (!m_days.isEmpty()) {
        p.setFont(theme::font(theme::TextStyle::labelSmall));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRect(38 + tw + 10, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_days);
    }
}

// ---- status chips

ListStatusChip::ListStatusChip(const QString &status, const QString &label, int count, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_status(status), m_label(label), m_count(count), m_selected(selected)
{
    // An empty status is named "all" in the object name, and it gets no tooltip.
    setObjectName(u"bookingListChip_"_s + (status.isEmpty() ? u"all"_s : status));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(34);
    if (!status.isEmpty())
        setToolTip(BookingStatus::describe(status));
    // Hover makes the widget repaint on enter and leave, which the unselected chip's underMouse
    // background needs.
    setAttribute(Qt::WA_Hover);
}

QSize ListStatusChip::sizeHint() const
{
    const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge, 0, 600));
    const QFontMetrics fc(theme::font(theme::TextStyle::labelSmall));
    // Mirrors paintEvent: 14 px pad, 14 px for the dot on a real status, the label, an 8 px gap,
    // the count and a 14 px pad.
    return {14 + (m_status.isEmpty() ? 0 : 14) + fm.horizontalAdvance(m_label) + 8 +
                fc.horizontalAdvance(QString::number(m_count)) + 14,
            34};
}

void ListStatusChip::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    const auto &t = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A chip with no bookings that is not selected fades its dot to 40% of its alpha.
    const bool dim = m_count == 0 && !m_selected;
    if (m_selected) {
        p.setPen(QPen(t.borderStrong, 1));
        p.setBrush(s.surface);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? theme::withAlpha(s.onSurface, t.dark ? 0.07 : 0.05) : QColor(Qt::transparent));
    }
    // A corner radius of half the height makes a pill shape.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = 14;
    if (!m_status.isEmpty()) {
        QColor dot = BookingTone::of(m_status).accent;
        if (dim)
            dot.setAlphaF(dot.alphaF() * 0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(x + 4, height() / 2.0), 4, 4);
        x += 14;
    }
    const QFont f = theme::font(theme::TextStyle::labelLarge, 0, m_selected ? 600 : 500);
    p.setFont(f);
    p.setPen(m_selected ? s.onSurface : s.onSurfaceVariant);
    const int lw = QFontMetrics(f).horizontalAdvance(m_label);
    p.drawText(QRectF(x, 0, lw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    QFont c = theme::font(theme::TextStyle::labelSmall);
    p.setFont(c);
    p.setPen(s.onSurfaceVariant);
    // The count gets a fixed 60 px wide box.
    p.drawText(QRectF(x + lw + 8, 0, 60, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_count));
}

} // namespace booking
