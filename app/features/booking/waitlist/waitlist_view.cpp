/*
 * Paints the waitlist as fixed-height rows: a delegate draws day titles and entry cards, and the
 * view adds hit testing, keyboard navigation and the notify and cancel buttons. Row geometry lives
 * in the view (notifyRect, cancelRect, narrow, rowHeight) and the delegate reads it while
 * painting, so clicks and paint use the same rectangles. The view emits notifyClicked or
 * cancelClicked with a copy of the entry. Busy entries show a spinner driven by a frame ticker
 * that runs only while the model has a busy mark. Keyboard focus skips title rows and follows its
 * entry id across model resets.
 */
#include "features/booking/waitlist/waitlist_view.h"

#include "features/booking/kit/laid_texts.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace booking {

// ---- painted rows

namespace {

constexpr int kCardRadius = 12;
constexpr int kCircle = 26;
constexpr int kPadX = 16;
// Wide rows reserve this from the right padding: notify (104), the gap (8) and cancel (76) fill
// 188 of it, leaving 8 before the text columns.
constexpr int kButtonsWidth = 196;

// count_ only ends the list; faceFont gives it the body font.
enum class Face { title, count, circle, who, small, pill, button, count_ };

QFont faceFont(Face face)
{
    using theme::TextStyle;
    switch (face) {
    case Face::title: return theme::font(TextStyle::titleSmall, 0, 700);
    case Face::count: return theme::font(TextStyle::bodySmall);
    case Face::circle: return theme::font(TextStyle::labelMedium, 0, 700);
    case Face::who: return theme::font(TextStyle::bodyMedium, 0, 600);
    case Face::small: return theme::font(TextStyle::bodySmall);
    case Face::pill: return theme::font(TextStyle::labelSmall, 0, 600);
    case Face::button: return theme::font(TextStyle::labelLarge, 0, 600);
    case Face::count_: break;
    }
    return theme::font(TextStyle::bodyMedium);
}

using LaidRowTexts = FaceTexts<Face, faceFont>;

// Paints every row from the view's getters and holds no row state beyond cached laid-out texts,
// which are renewed on each theme change.
class WaitlistDelegate : public QStyledItemDelegate
{
public:
    explicit WaitlistDelegate(WaitlistView *view) : QStyledItemDelegate(view), m_view(view)
    {
        theme::whenThemeChanges(this, [this] { m_texts.renew(); });
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every row, title or entry, reports the view's rowHeight, which the view's uniform item
        // sizes rely on.
        return {100, m_view->rowHeight()};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const WaitlistModel *model = m_view->waitlist();
        const WaitlistModel::Row &row = model->rowAt(index.row());
        // Save and restore keep the helpers' clip, pen and brush changes from reaching other rows.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.entry < 0)
            paintTitle(p, option.rect, index.row(), row);
        else
            paintEntry(p, option, index.row(), row);
        p->restore();
    }

private:
    void paintTitle(QPainter *p, const QRect &r, int rowIndex, const WaitlistModel::Row &row) const
    {
        const auto &s = theme::AppTheme::scheme();
        // The title sits low in its row: a 28-pixel line ending 8 above the row's bottom, inset 2
        // on each side.
        const QRect line(r.left() + 2, r.bottom() - 36, r.width() - 4, 28);
        p->setPen(s.onSurface);
        const qreal w =
            m_texts.draw(p, line, Qt::AlignLeft, m_view->waitlist()->titleAt(rowIndex), Face::title, false, false);
        p->setPen(s.onSurfaceVariant);
        // The count starts 8 after the title's drawn width.
        m_texts.draw(p, line.adjusted(int(w) + 8, 0, 0, 0), Qt::AlignLeft, QString::number(row.groupSize) + u" 筆"_s,
                     Face::count, false, false);
    }

    void paintPill(QPainter *p, const QPointF &at, const QString &label, kit::StatusTone tone) const
    {
        // The pill is 16 wider than its label and 20 high, centred vertically on at.y.
        const qreal w = m_texts.width(label, Face::pill) + 16;
        const QRectF pill(at.x(), at.y() - 10, w, 20);
        const kit::ToneColors c = kit::toneColors(tone);
        p->setPen(Qt::NoPen);
        p->setBrush(c.fill);
        p->drawRoundedRect(pill, 10, 10);
        p->setPen(c.text);
        m_texts.draw(p, pill.toAlignedRect(), Qt::AlignHCenter, label, Face::pill, false, false);
    }

    void paintButton(QPainter *p, const QRect &r, const QString &label, std::optional<kit::Icon> icon,
                     const QColor &ink, bool hover, bool focused) const
    {
        if (hover || focused) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme::withAlpha(ink, 0.10));
            p->drawRoundedRect(QRectF(r), 8, 8);
        }
        if (focused) {
            p->setPen(QPen(theme::AppTheme::tokens().focusRing, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 7, 7);
        }
        // Icon and label are centred as one block; e.g. a 60-wide label with an icon gives w 84,
        // starting (r.width() - 84) / 2 from the left.
        const int iconW = icon ? 18 + 6 : 0;
        const int w = iconW + int(m_texts.width(label, Face::button));
        int x = r.left() + (r.width() - w) / 2;
        if (icon) {
            kit::paintIcon(p, QRectF(x, r.center().y() - 9 + 0.5, 18, 18), *icon, ink);
            x += iconW;
        }
        p->setPen(ink);
        m_texts.draw(p, QRect(x, r.top(), w + 2, r.height()), Qt::AlignLeft, label, Face::button, false, false);
    }

    void paintEntry(QPainter *p, const QStyleOptionViewItem &option, int rowIndex,
                    const WaitlistModel::Row &row) const
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRect r = option.rect;
        paintCard(p, r, row, option.state & QStyle::State_MouseOver);
        // The keyboard's row.
        const bool focused = m_view->focusRow() == rowIndex;
        if (focused) {
            p->setPen(QPen(theme::withAlpha(t.focusRing, 0.55), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(4, 3, -4, -3), 9, 9);
        }

        const WaitlistModel *model = m_view->waitlist();
        // Only entry rows reach here, since paint sends title rows to paintTitle, so entryAt is
        // not null.
        const models::WaitlistEntry &e = *model->entryAt(rowIndex);
        const WaitlistModel::Texts &x = model->textsAt(rowIndex);
        const bool narrow = m_view->narrow();
        // Narrow rows stack: who and detail fill a 36-pixel band 12 below the top, with combo and
        // buttons below; wide rows centre on the whole height.
        const int top = narrow ? r.top() + 12 : r.top();
        const int lineH = narrow ? 36 : r.height();

        // The place in the day's queue.
        const QRectF circle(r.left() + kPadX, top + (lineH - kCircle) / 2.0, kCircle, kCircle);
        p->setPen(Qt::NoPen);
        p->setBrush(t.groupColor(u"bookings"_s).soft);
        p->drawEllipse(circle);
        p->setPen(t.groupColor(u"bookings"_s).color);
        m_texts.draw(p, circle.toAlignedRect(), Qt::AlignHCenter, QString::number(row.position), Face::circle, false,
                     false);

        const int left = int(circle.right()) + 12;
        const int right = r.right() - kPadX - (narrow ? 0 : kButtonsWidth);
        // Wide rows split the space between circle and buttons into two equal columns 16 apart:
        // who and detail on the left, combo on the right.
        const int blockW = narrow ? right - left : (right - left - 16) / 2;
        // Who, with the status pill.
        const int pillW = int(m_texts.width(x.status, Face::pill)) + 16;
        // The name line is narrowed by the pill's width plus an 8 gap; the pill then starts after
        // the name's drawn width.
        const QRect whoLine(left, top + lineH / 2 - 20, std::max(0, blockW - pillW - 8), 20);
        p->setPen(s.onSurface);
        const qreal whoW = m_texts.draw(p, whoLine, Qt::AlignLeft, x.who, Face::who);
        paintPill(p, QPointF(left + whoW + 8, whoLine.center().y() + 0.5), x.status, waitlist_status::tone(e.status));
        p->setPen(s.onSurfaceVariant);
        m_texts.draw(p, QRect(left, top + lineH / 2 + 1, blockW, 18), Qt::AlignLeft, x.detail, Face::small);
        paintCombo(p, r, e, x.combo, left, blockW);
        paintRowEnd(p, r, e, rowIndex, focused);
    }

    // The day's card, as if drawn whole over its rows (all rows are of one
    // height) and cut to this one.
    void paintCard(QPainter *p, const QRect &r, const WaitlistModel::Row &row, bool hover) const
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        // Only a day's first and last rows draw curves. The card reaches one row above a last row
        // and one row below a first row, so the clip shows just the proper corners: a single-entry
        // day gets exactly one height, a first of several two heights downward, a last of several
        // two heights upward.
        if (row.position == 1 || row.last) {
            // At most one row above and below matter for the corners.
            const int h = r.height();
            const QRectF card = QRectF(r.left(), r.top() - (row.position == 1 ? 0 : h), r.width(),
                                       h * ((row.position == 1 ? 1 : 2) + (row.last ? 0 : 1)))
                                    .adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath shape;
            shape.addRoundedRect(card, kCardRadius, kCardRadius);
            // The clip keeps the stretched card inside this row; hover is further clipped to the
            // rounded shape so it leaves the corners alone.
            p->setClipRect(r);
            p->setPen(QPen(t.border, 1));
            p->setBrush(s.surface);
            p->drawPath(shape);
            if (hover) {
                p->setClipPath(shape, Qt::IntersectClip);
                p->fillRect(r, t.hover);
            }
            p->setClipping(false);
        } else {
            // Middle rows have no curve: a surface fill and the two side border lines.
            p->fillRect(r, s.surface);
            if (hover)
                p->fillRect(r, t.hover);
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left() + 0.5, r.top()), QPointF(r.left() + 0.5, r.bottom() + 1));
            p->drawLine(QPointF(r.right() + 0.5, r.top()), QPointF(r.right() + 0.5, r.bottom() + 1));
        }
        // A separator inset by kPadX runs under every row but the day's last.
        if (!row.last) {
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left() + kPadX, r.bottom() + 0.5), QPointF(r.right() - kPadX, r.bottom() + 0.5));
        }
    }

    // The service, variant and add-ons: narrow, one line beside the buttons
    // when the row has them; wide, up to two lines in their own column.
    void paintCombo(QPainter *p, const QRect &r, const models::WaitlistEntry &e, const QString &combo, int left,
                    int blockW) const
    {
        if (m_view->narrow()) {
            // The combo line stops 8 before notify whenever paintRowEnd draws something there,
            // under the same three conditions.
            const bool buttons = m_view->waitlist()->busy(e.id) || e.status == "booked"_L1
                                 || (waitlist_status::open(e.status) && m_view->actions());
            const int comboRight = buttons ? m_view->notifyRect(r).left() - 8 : r.right() - kPadX;
            m_texts.draw(p, QRect(left, r.top() + 60, comboRight - left, 18), Qt::AlignLeft, combo, Face::small);
            return;
        }
        const QRect comboRect(left + blockW + 16, r.top() + 8, blockW, r.height() - 16);
        const QStringList &lines = m_texts.twoLines(combo, Face::small, comboRect.width());
        const int lineStep = QFontMetrics(m_texts.font(Face::small)).lineSpacing();
        // The block is centred: its start moves up half the total height, so one line sits at the
        // middle and two straddle it.
        int y = comboRect.center().y() - lineStep * int(lines.size()) / 2;
        for (const QString &line : lines) {
            m_texts.draw(p, QRect(comboRect.left(), y, comboRect.width(), lineStep), Qt::AlignLeft, line, Face::small,
                         false, false);
            y += lineStep;
        }
    }

    // The row's end: a spinner while busy, the buttons, or a booked note.
    void paintRowEnd(QPainter *p, const QRect &r, const models::WaitlistEntry &e, int rowIndex, bool focused) const
    {
        const auto &s = theme::AppTheme::scheme();
        // The spinner replaces both buttons while busy, placed at notify's right end and animated
        // by the ticker's phase.
        if (m_view->waitlist()->busy(e.id)) {
            const QRect n = m_view->notifyRect(r);
            kit::paintSpinner(p, QRectF(n.right() - 18, n.center().y() - 9, 18, 18), s.primary, 2, m_view->phase());
        } else if (waitlist_status::open(e.status) && m_view->actions()) {
            // Hover is read from the cursor at paint time; mouseMoveEvent repaints the row under
            // the mouse so this stays current.
            const QPoint mouse = m_view->viewport()->mapFromGlobal(QCursor::pos());
            const QRect n = m_view->notifyRect(r);
            const QRect c = m_view->cancelRect(r);
            // The keyboard highlight needs this row focused by keys and hasButtons true, which
            // excludes busy rows.
            const bool keys = focused && m_view->hasButtons(rowIndex);
            paintButton(p, n, u"手動通知"_s, kit::Icon::bell, s.primary, n.contains(mouse),
                        keys && m_view->keyButton() == WaitlistView::Hit::notify);
            paintButton(p, c, u"取消"_s, std::nullopt, s.error, c.contains(mouse),
                        keys && m_view->keyButton() == WaitlistView::Hit::cancel);
        } else if (e.status == "booked"_L1) {
            p->setPen(s.onSurfaceVariant);
            const QRect n = m_view->notifyRect(r);
            m_texts.draw(p, QRect(n.left(), n.top(), m_view->cancelRect(r).right() - n.left(), n.height()),
                         Qt::AlignRight, u"已成立預約"_s, Face::small, false, false);
        }
    }

    WaitlistView *m_view;
    // Mutable because paint is const yet the laid-out texts are cached while painting.
    mutable LaidRowTexts m_texts{4000};
};

} // namespace

// ---- view

WaitlistView::WaitlistView(WaitlistModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    setObjectName(u"waitlistView"_s);
    setModel(model);
    setItemDelegate(new WaitlistDelegate(this));
    // Uniform sizes let the list take one sizeHint for all rows, which holds because every row
    // reports rowHeight.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ticker = new kit::FrameTicker(viewport());
    // The ticker runs only while some entry is busy, checked after each busy change and each
    // reset.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { m_ticker->setRunning(m_model->anyBusy()); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_ticker->setRunning(m_model->anyBusy());
        // The keyboard stays on its entry through a reload.
        const qint64 id = m_currentId;
        // A negative id means no entry was current, so the search is skipped; if the entry is gone
        // and the view has focus, the cursor goes to the first entry.
        for (int r = 0; id >= 0 && r < m_model->rowCount(); ++r)
            if (const models::WaitlistEntry *e = m_model->entryAt(r); e && e->id == id) {
                setCurrentIndex(m_model->index(r));
                return;
            }
        if (hasFocus()) {
            const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
            if (first.isValid())
                setCurrentIndex(first);
        }
    });
    theme::whenThemeChanges(this, [this] { viewport()->update(); });
}

double WaitlistView::phase() const
{
    return m_ticker->seconds();
}

void WaitlistView::setActions(bool actions)
{
    if (actions == m_actions)
        return;
    m_actions = actions;
    viewport()->update();
}

QRect WaitlistView::notifyRect(const QRect &row) const
{
    // Narrow rows put the buttons 53 below the top, under the text band; wide rows centre them
    // vertically. Both start 188 left of the right padding.
    if (m_narrow)
        return QRect(row.right() - kPadX - 188, row.top() + 53, 104, 32);
    return QRect(row.right() - kPadX - 188, row.center().y() - 16, 104, 32);
}

QRect WaitlistView::cancelRect(const QRect &row) const
{
    const QRect n = notifyRect(row);
    // Cancel follows notify 8 to the right, 76 wide, at the same top and height.
    return QRect(n.right() + 8, n.top(), 76, n.height());
}

bool WaitlistView::hasButtons(int row) const
{
    const models::WaitlistEntry *e = m_model->entryAt(row);
    // Both hit testing and key presses go through this check: actions on, an entry row, an open
    // status and no busy mark.
    return m_actions && e && waitlist_status::open(e->status) && !m_model->busy(e->id);
}

int WaitlistView::focusRow() const
{
    const QModelIndex current = currentIndex();
    // Gives -1 unless the last input was the keyboard and the view has focus, so mouse use hides
    // the focus ring.
    return m_keyFocus && hasFocus() && current.isValid() ? current.row() : -1;
}

std::pair<WaitlistView::Hit, int> WaitlistView::hitAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // Rows without buttons report none even over the button areas, so clicks on busy or closed
    // entries do nothing.
    if (!index.isValid() || !hasButtons(index.row()))
        return {Hit::none, -1};
    const QRect r = visualRect(index);
    if (notifyRect(r).contains(point))
        return {Hit::notify, index.row()};
    if (cancelRect(r).contains(point))
        return {Hit::cancel, index.row()};
    return {Hit::none, -1};
}

void WaitlistView::mousePressEvent(QMouseEvent *event)
{
    // A click switches to mouse mode, which drops the keyboard ring.
    m_keyFocus = false;
    QListView::mousePressEvent(event);
    viewport()->update();
}

void WaitlistView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    // The cursor is a pointing hand only over active buttons; the row under the mouse is repainted
    // so button hover, worked out at paint time, follows it.
    const bool over = hitAt(event->position().toPoint()).first != Hit::none;
    viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void WaitlistView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Acts on release at the release point, so a press that ends off the button does nothing.
    const auto [hit, row] = hitAt(event->position().toPoint());
    press(hit, row);
}

void WaitlistView::press(Hit hit, int row)
{
    if (hit == Hit::none || !hasButtons(row))
        return;
    // The entry is copied before emitting, so the signal carries a value of its own rather than a
    // reference into the model.
    const models::WaitlistEntry entry = *m_model->entryAt(row);
    if (hit == Hit::notify)
        Q_EMIT notifyClicked(entry);
    else
        Q_EMIT cancelClicked(entry);
}

void WaitlistView::updateRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        viewport()->update(visualRect(m_model->index(row)));
}

void WaitlistView::keyPressEvent(QKeyEvent *event)
{
    // Any key switches to keyboard mode.
    m_keyFocus = true;
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left picks notify and Right cancel; the choice carries over to other rows and only the
        // current row is repainted.
        const Hit next = event->key() == Qt::Key_Left ? Hit::notify : Hit::cancel;
        if (next != m_keyButton) {
            m_keyButton = next;
            updateRow(row);
        }
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A modifier other than the keypad one hands the key to QListView.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        updateRow(row);
        // When the current row has no buttons, the key falls through to QListView.
        if (hasButtons(row)) {
            press(m_keyButton, row);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    // The old row is repainted after the base class moves the cursor; currentChanged repaints the
    // new one.
    updateRow(row);
}

void WaitlistView::focusInEvent(QFocusEvent *event)
{
    // Only tab, backtab or shortcut focus turns keyboard mode on; other reasons leave it as it
    // was.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason)
        m_keyFocus = true;
    QListView::focusInEvent(event);
    // A title may be current after a click on it; the keys start on an entry.
    if (!m_model->entryAt(currentIndex().row())) {
        const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
        if (first.isValid())
            setCurrentIndex(first);
    }
    viewport()->update();
}

void WaitlistView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

QModelIndex WaitlistView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The base move comes first, then a search for an entry row: forward moves look down first,
    // then up; backward moves the reverse. E.g. MoveHome lands on the title at row 0 and goes down
    // to row 1. With no entries the result is invalid.
    const QModelIndex base = QListView::moveCursor(action, modifiers);
    if (!base.isValid())
        return base;
    // Day titles are passed over, on in the direction of the move, else back.
    const bool back = action == MoveUp || action == MovePageUp || action == MovePrevious || action == MoveLeft;
    const int rows = m_model->rowCount();
    for (int dir : {back ? -1 : 1, back ? 1 : -1})
        for (int row = base.row(); row >= 0 && row < rows; row += dir)
            if (m_model->entryAt(row))
                return m_model->index(row);
    return {};
}

void WaitlistView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    const models::WaitlistEntry *e = m_model->entryAt(current.row());
    // The remembered id lets a model reset put the cursor back on the same entry.
    m_currentId = e ? e->id : -1;
    updateRow(previous.row());
    updateRow(current.row());
}

void WaitlistView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Crossing kNarrowBelow changes rowHeight, so items are laid out again and the delegate's
    // sizeHint returns the new height.
    const bool narrow = width() < kNarrowBelow;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        // The rows take the other height.
        scheduleDelayedItemsLayout();
    }
}

} // namespace booking
