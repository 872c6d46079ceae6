#include "features/booking/calendar/booking_todo_rows.h"

#include "features/booking/calendar/booking_todo.h"
#include "features/booking/kit/booking_status.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

namespace {

// Each tick advances the phase by one, which paintControls turns into 24 degrees of rotation, so a
// full turn takes 15 ticks, 750 ms.
constexpr int kSpinMs = 50;

// The reject mark and the 確認 button at the right of a pending item, or a
// spinner while its change runs; the rectangles of the two buttons.
struct Controls {
    QRectF reject;
    QRectF confirm;
};

// Both buttons are 34 tall and centred on the box's middle; confirm is 56 wide with 12 of margin
// on the right, the reject mark a 34 square 6 to its left. For a box from x 0 to 300, confirm
// spans 232 to 288 and reject 192 to 226, so the controls take 108 of the right side, which is why
// paintItem keeps 110 clear of text.
Controls controlsIn(const QRectF &box)
{
    const double h = 34;
    const double y = box.center().y() - h / 2;
    const QRectF confirm(box.right() - 12 - 56, y, 56, h);
    return {QRectF(confirm.left() - 6 - 34, y, 34, h), confirm};
}

// Busy wins over canAll: a booking whose change runs shows only an 18-square arc 12 from the right
// and no buttons. Without canAll nothing is drawn, and paintItem then keeps only 12 clear on the
// right.
void paintControls(QPainter *p, const QRectF &box, bool busy, bool canAll, int phase)
{
    const auto &scheme = theme::AppTheme::scheme();
    if (busy) {
        const QRectF spin(box.right() - 12 - 18, box.center().y() - 9, 18, 18);
        p->setPen(QPen(scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree: the arc spans 270 degrees and its start moves
        // 24 degrees per phase step, turning clockwise.
        p->drawArc(spin, -phase * 16 * 24, 270 * 16);
        return;
    }
    if (!canAll)
        return;
    const Controls c = controlsIn(box);
    // The icon is inset 7 on each side, so it draws 20 square inside the 34-square area that
    // editorEvent tests.
    kit::paintIcon(p, c.reject.adjusted(7, 7, -7, -7), kit::Icon::close, scheme.error);
    p->setPen(Qt::NoPen);
    p->setBrush(scheme.primary);
    p->drawRoundedRect(c.confirm, 10, 10);
    p->setPen(scheme.onPrimary);
    p->setFont(todoFont(theme::TextStyle::labelLarge, true));
    p->drawText(c.confirm, Qt::AlignCenter, u"確認"_s);
}

} // namespace

QColor todoGroupColor()
{
    // The bookings group's colour, which also fills the pending section's count pill.
    return theme::AppTheme::tokens().groupColor(u"bookings"_s).color;
}

QString todoCustomerName(const Booking &b)
{
    // An empty name gets a placeholder, so an item never shows a blank name line.
    return b.customerName.isEmpty() ? u"（未填姓名）"_s : b.customerName;
}

QFont todoFont(theme::TextStyle style, bool bold)
{
    QFont f = theme::font(style);
    // Bold only overrides the weight; size and family stay the style's.
    if (bold)
        f.setWeight(QFont::Bold);
    return f;
}

// ---- the delegate

TodoDelegate::TodoDelegate(BookingTodo *todo, QWidget *host, bool chips, int chipWidth, int *phase)
    : QStyledItemDelegate(host), m_todo(todo), m_host(host), m_chips(chips), m_chipWidth(chipWidth), m_phase(phase)
{
}

QSize TodoDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Every chip has the same size: the chip width plus the 8 that paintItem trims off the right
    // as the gap between chips, by 54 tall. List rows ask for width 0 and a height by kind; the
    // final return covers a value outside the enum.
    if (m_chips)
        return {m_chipWidth + 8, 54};
    switch (BookingTodoModel::Kind(index.data(BookingTodoModel::KindRole).toInt())) {
    case BookingTodoModel::Kind::title: return {0, 38};
    case BookingTodoModel::Kind::pending: return {0, 92};
    case BookingTodoModel::Kind::agenda: return {0, 54};
    case BookingTodoModel::Kind::empty: return {0, 40};
    }
    return {0, 40};
}

void TodoDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // save and restore bracket the painters, which change pen, brush, font and, for past agenda
    // rows, opacity without resetting them.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    const auto kind = BookingTodoModel::Kind(index.data(BookingTodoModel::KindRole).toInt());
    const QString text = index.data(BookingTodoModel::TextRole).toString();
    const auto b = index.data(BookingTodoModel::BookingRole).value<Booking>();
    // The busy flag is looked up for every row, but only the item painter uses it.
    const bool busy = m_todo->busy().contains(b.id);
    if (kind == BookingTodoModel::Kind::title)
        paintTitle(p, r, index, text);
    else if (kind == BookingTodoModel::Kind::empty)
        paintEmpty(p, r, text);
    else if (m_chips || kind == BookingTodoModel::Kind::pending)
        paintItem(p, r, b, busy);
    else
        paintAgendaRow(p, r, index, b);
    p->restore();
}

// A section title with its count in a pill.
void TodoDelegate::paintTitle(QPainter *p, const QRectF &r, const QModelIndex &index, const QString &text) const
{
    const auto &scheme = theme::AppTheme::scheme();
    p->setFont(todoFont(theme::TextStyle::titleSmall, true));
    p->setPen(scheme.onSurface);
    // The text is pushed 8 down, leaving space between a title and the rows above it.
    const QRectF t = r.adjusted(4, 8, 0, 0);
    p->drawText(t, Qt::AlignLeft | Qt::AlignVCenter, text);
    const qsizetype count = index.data(BookingTodoModel::CountRole).toLongLong();
    // The pill starts 8 past the title's width, measured in the title font before the switch to
    // the label font. Its width is the badge's advance plus 12, at least 20: a badge 14 wide gives
    // 26, while a single narrow digit is held at 20, a circle.
    if (count > 0) {
        const int w = p->fontMetrics().horizontalAdvance(text);
        const QString badge = countBadgeText(count);
        p->setFont(todoFont(theme::TextStyle::labelSmall, true));
        const double bw = std::max(20, p->fontMetrics().horizontalAdvance(badge) + 12);
        const QRectF pill(t.left() + w + 8, t.center().y() - 10, bw, 20);
        p->setPen(Qt::NoPen);
        // The pending section's title is found by its text and gets the group colour; other titles
        // get a neutral one, so changing that title's text in the model drops the colour.
        p->setBrush(text == u"待確認"_s ? todoGroupColor() : scheme.onSurfaceVariant);
        p->drawRoundedRect(pill, 10, 10);
        p->setPen(Qt::white);
        p->drawText(pill, Qt::AlignCenter, badge);
    }
}

void TodoDelegate::paintEmpty(QPainter *p, const QRectF &r, const QString &text) const
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    p->setFont(todoFont(theme::TextStyle::bodyMedium));
    // Only the empty row carrying the nothing-to-confirm text gets the success check, and its text
    // moves 24 to the right; any other empty text is drawn plain.
    const bool done = text == u"沒有需要確認的預約"_s;
    QRectF t = r.adjusted(4, 0, 0, 0);
    if (done) {
        kit::paintIcon(p, QRectF(t.left(), t.center().y() - 9, 18, 18), kit::Icon::checkCircle, tokens.success);
        t.adjust(24, 0, 0, 0);
    }
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(t, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// A pending booking (or any on the bar's chips) with its quick buttons.
void TodoDelegate::paintItem(QPainter *p, const QRectF &r, const Booking &b, bool busy) const
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    // Chips are inset 2 top and bottom and 8 on the right for the gap between chips; list items 4
    // top and bottom. editorEvent and helpEvent rebuild the same box, so these insets must change
    // together.
    const QRectF box = m_chips ? r.adjusted(0, 2, -8, -2) : r.adjusted(0, 4, 0, -4);
    QColor tint = m_chips ? tokens.fillMuted : tokens.warningSoft;
    // Dark themes get a lower alpha for both tints: 0.6 or 0.7 on chips, 0.35 or 0.45 on pending
    // rows.
    tint.setAlphaF(m_chips ? (tokens.dark ? 0.6 : 0.7) : (tokens.dark ? 0.35 : 0.45));
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(box, 10, 10);
    // The text stops short of the controls: 40 for the spinner (18 wide plus 12 of margin and a
    // gap), 110 for the two buttons (which take 108), 12 when none are drawn.
    const double right = busy ? 40 : (m_todo->canAll() ? 110 : 12);
    const QRectF lines = box.adjusted(12, 8, -right, -8);
    const QString when = fmtRelativeDay(b.start()) + u' ' + fmtHm(b.start());
    const QFont small = todoFont(theme::TextStyle::bodySmall);
    // Chips split the lines area in two halves, time with name and then the details; list items
    // use three fixed bands from the top, time in warning ink at 0, name at 22 and details at 46.
    if (m_chips) {
        p->setFont(todoFont(theme::TextStyle::bodyMedium, true));
        p->setPen(scheme.onSurface);
        const QString first = when + u"・"_s + todoCustomerName(b);
        p->drawText(QRectF(lines.left(), lines.top(), lines.width(), lines.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(first, Qt::ElideRight, int(lines.width())));
    } else {
        p->setFont(todoFont(theme::TextStyle::labelMedium, true));
        p->setPen(tokens.warningInk);
        p->drawText(QRectF(lines.left(), lines.top(), lines.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, when);
        p->setFont(todoFont(theme::TextStyle::bodyMedium, true));
        p->setPen(scheme.onSurface);
        p->drawText(QRectF(lines.left(), lines.top() + 22, lines.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(todoCustomerName(b), Qt::ElideRight, int(lines.width())));
    }
    p->setFont(small);
    p->setPen(scheme.onSurfaceVariant);
    const QRectF meta = m_chips ? QRectF(lines.left(), lines.center().y(), lines.width(), lines.height() / 2)
                                : QRectF(lines.left(), lines.top() + 46, lines.width(), 22);
    p->drawText(meta, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(bookingMeta(b), Qt::ElideRight, int(lines.width())));
    // The controls are painted last so they sit on top of the tint; the phase is read through the
    // pointer the spin timer advances.
    paintControls(p, box, busy, m_todo->canAll(), *m_phase);
}

// A row of today's schedule; faded once it has ended.
void TodoDelegate::paintAgendaRow(QPainter *p, const QRectF &r, const QModelIndex &index, const Booking &b) const
{
    const auto &scheme = theme::AppTheme::scheme();
    if (index.data(BookingTodoModel::PastRole).toBool())
        p->setOpacity(0.55);
    p->setFont(todoFont(theme::TextStyle::bodyMedium, true));
    p->setPen(scheme.onSurface);
    // Layout from the left: the time in 46 from x+4, a 3-wide bar at 52 in the status tone's
    // accent, the text from 64; the status label is right-aligned 6 from the edge. The text's
    // width is the rest, width minus 64, the label and 14: a row 300 wide with a label 40 wide
    // leaves 182.
    p->drawText(QRectF(r.left() + 4, r.top(), 46, r.height()), Qt::AlignLeft | Qt::AlignVCenter, fmtHm(b.start()));
    p->setPen(Qt::NoPen);
    p->setBrush(BookingTone::of(b.status).accent);
    p->drawRoundedRect(QRectF(r.left() + 52, r.center().y() - 18, 3, 36), 1.5, 1.5);
    const QString label = BookingStatus::label(b.status);
    p->setFont(todoFont(theme::TextStyle::bodySmall));
    const int lw = p->fontMetrics().horizontalAdvance(label);
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(QRectF(r.right() - lw - 6, r.top(), lw + 4, r.height()), Qt::AlignRight | Qt::AlignVCenter, label);
    const QRectF lines(r.left() + 64, r.top() + 6, r.width() - 64 - lw - 14, r.height() - 12);
    QString name = todoCustomerName(b);
    // The party size is shown only from 2 people on.
    if (b.quantity >= 2)
        name += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    p->setFont(todoFont(theme::TextStyle::bodyMedium, true));
    p->setPen(scheme.onSurface);
    p->drawText(QRectF(lines.left(), lines.top(), lines.width(), lines.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(name, Qt::ElideRight, int(lines.width())));
    p->setFont(todoFont(theme::TextStyle::bodySmall));
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(QRectF(lines.left(), lines.center().y(), lines.width(), lines.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(bookingMeta(b), Qt::ElideRight, int(lines.width())));
}

bool TodoDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    // Only a release acts; returning false for every other event, and for title and empty rows,
    // leaves them to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto kind = BookingTodoModel::Kind(index.data(BookingTodoModel::KindRole).toInt());
    if (kind == BookingTodoModel::Kind::title || kind == BookingTodoModel::Kind::empty)
        return false;
    const auto b = index.data(BookingTodoModel::BookingRole).value<Booking>();
    const QPointF at = static_cast<QMouseEvent *>(event)->position();
    if (m_chips || kind == BookingTodoModel::Kind::pending) {
        // This rebuilds the box that paintItem drew, so the rectangles tested here are the painted
        // buttons.
        const QRectF box = m_chips ? QRectF(option.rect).adjusted(0, 2, -8, -2) : QRectF(option.rect).adjusted(0, 4, 0, -4);
        const Controls c = controlsIn(box);
        // A tap on a busy booking is swallowed, neither acting nor opening it, so one change runs
        // at a time per booking.
        if (m_todo->busy().contains(b.id))
            return true;
        // The buttons are tested only under canAll, as only then are they drawn; a tap anywhere
        // else on the item, including the gap between the two buttons, falls through to open.
        if (m_todo->canAll() && c.reject.contains(at)) {
            m_todo->quick(m_host, b, false);
            return true;
        }
        if (m_todo->canAll() && c.confirm.contains(at)) {
            m_todo->quick(m_host, b, true);
            return true;
        }
    }
    // Agenda rows, and item taps outside the buttons, open the booking.
    m_todo->open(b);
    return true;
}

bool TodoDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    const auto kind = BookingTodoModel::Kind(index.data(BookingTodoModel::KindRole).toInt());
    // The tooltip names only the reject mark, an icon without a word; elsewhere the default
    // handling takes over, which shows the model's tooltip role if it has one.
    if ((m_chips || kind == BookingTodoModel::Kind::pending) && m_todo->canAll()) {
        const QRectF box = m_chips ? QRectF(option.rect).adjusted(0, 2, -8, -2) : QRectF(option.rect).adjusted(0, 4, 0, -4);
        if (controlsIn(box).reject.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), u"拒絕"_s, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the lists

QListView *makeTodoList(QWidget *parent, bool horizontal)
{
    auto *list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    // Uniform sizes only for the chips, which all share one size; list rows differ by kind and
    // must be measured row by row.
    list->setUniformItemSizes(horizontal);
    list->setMouseTracking(true);
    // The viewport does not paint a background, so the panel or bar painted behind shows through.
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // Scrolling by pixel suits rows of unequal heights, from 38 to 92.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (horizontal) {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(false);
        // The wheel scrolls it sideways; a bar would cover the chips.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return list;
}

// Keeps the views' spinners turning while a quick action runs.
QTimer *todoSpinTimer(QWidget *owner, BookingTodo *todo, QListView *list, int *phase)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(kSpinMs);
    // Each tick advances the shared phase and repaints the list; the list is the context, so the
    // connection ends with the list.
    QObject::connect(timer, &QTimer::timeout, list, [list, phase] {
        ++*phase;
        list->viewport()->update();
    });
    // The timer starts only when changed fires while a booking is busy, and stops at the first
    // changed after the busy set empties.
    QObject::connect(todo, &BookingTodo::changed, timer, [timer, todo] {
        if (todo->busy().isEmpty())
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    });
    return timer;
}

} // namespace booking
