/*
 * Paints one conversation as a list anchored at its newest end, lets the reader select and copy
 * text within a single bubble, and paints a placeholder skeleton while nothing is loaded.
 * ThreadView keeps an offset measured up from the bottom. It lays entries out upward from there,
 * measures each height lazily by running the same draw code without a painter, and estimates
 * entries not yet measured from the running average. The scroll bar only mirrors that offset.
 * setMessages rebuilds the entries, reuses heights whose signature is unchanged, and holds the
 * reader's place when messages arrive below. Every layout pass rebuilds the hit and text boxes
 * that mouse, tooltip and selection handling look up, so those always reflect the last layout.
 */
#include "features/inbox/thread_view.h"

#include "features/inbox/message_painter.h"
#include "features/inbox/thread_paint.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using models::inbox::Message;

namespace widgets {

namespace {
constexpr int kBottomPad = theme::space::md;
// Until anything is measured this is the per-entry height in the estimate; it is also the scroll
// bar's single step.
constexpr int kUnmeasured = 56;  // a guess for entries not measured yet
// Share of the pane a bubble may take, clamped to the bounds below: a 400 pane gives 272, a 200
// pane rises to 220, and a 1000 pane stops at 520.
constexpr double kMaxShare = 0.68;
constexpr int kMinBubbleW = 220;
constexpr int kMaxBubbleW = 520;
} // namespace

using thread::kAvatar;
using thread::kAvatarGap;
using thread::kBubbleRadius;
using thread::kSide;
using thread::kTopMarkerH;

// ---- ThreadView

ThreadView::ThreadView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(u"threadView"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);  // for copying a selection
    m_now = QDateTime::currentDateTime();
    // The jump button stays hidden until setMessages finds new entries below while the reader is
    // scrolled up.
    m_jump = new kit::Button(u"有新訊息"_s, kit::Button::Variant::filled, kit::Icon::expandMore, this);
    m_jump->setObjectName(u"threadJump"_s);
    m_jump->hide();
    connect(m_jump, &QAbstractButton::clicked, this, &ThreadView::jumpToBottom);
    m_jumpAnim = new QVariantAnimation(this);
    m_jumpAnim->setDuration(kJumpMs);
    m_jumpAnim->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives the offset itself, so each frame goes through the same clamping and
    // scroll notifications as a user scroll.
    connect(m_jumpAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setOffset(v.toInt()); });
    // The bar's value counts from the top and the offset from the bottom, hence max minus value.
    // m_syncing stops the bar's own updates in syncScrollBar from echoing back here.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setOffset(verticalScrollBar()->maximum() - v);
    });
    theme::whenThemeChanges(this, [this] { viewport()->update(); });
}

ThreadView::~ThreadView() = default;

// Day entries and negative indices get a shared empty message, so callers can read fields without
// checking the kind.
const Message &ThreadView::messageOf(const ThreadEntry &entry) const
{
    static const Message none;
    if (entry.kind == ThreadEntry::Kind::day || entry.index < 0)
        return none;
    return entry.local ? m_local.at(entry.index) : m_stored.at(entry.index);
}

// Keys stay stable across refreshes, unlike indices: day entries by ISO date, local ones by
// request key, stored ones by id. The selection is held by key for that reason.
QString ThreadView::keyOf(const ThreadEntry &entry) const
{
    if (entry.kind == ThreadEntry::Kind::day)
        return u"d-"_s + entry.date.toString(Qt::ISODate);
    const Message &m = messageOf(entry);
    return entry.local ? u"l-"_s + m.requestKey.value_or(QString()) : u"m-"_s + QString::number(m.id);
}

int ThreadView::maxBubbleWidth(int paneWidth)
{
    return std::clamp(int(paneWidth * kMaxShare), kMinBubbleW, kMaxBubbleW);
}

void ThreadView::setCanRetry(std::function<bool(const Message &)> canRetry)
{
    m_canRetry = std::move(canRetry);
    viewport()->update();
}

void ThreadView::setContact(const QString &name, const QString &pictureUrl)
{
    m_contactName = name;
    m_picture = {};
    kit::ContactAvatar::requestPicture(pictureUrl, this, [this](const QImage &picture) {
        m_picture = picture;
        viewport()->update();
    });
    viewport()->update();
}

void ThreadView::setMoreAbove(bool more)
{
    if (more == m_moreAbove)
        return;
    m_moreAbove = more;
    viewport()->update();
}

// Folds everything that can change an entry's measured height into one hash. When it matches, the
// cached height is reused. Bit 0 marks a day, bit 1 a group start, bit 2 deleted, bit 3 no
// delivery, bit 4 a creation time, and the local state from bit 5 up.
size_t ThreadView::signature(int index) const
{
    const ThreadEntry &e = m_entries.at(index);
    const Message &m = messageOf(e);
    const int flags = (e.kind == ThreadEntry::Kind::day ? 1 : 0) | (e.groupStart ? 2 : 0) | (m.deleted ? 4 : 0) |
                      (m.delivery.isEmpty() ? 8 : 0) | (m.createdAt ? 16 : 0) | (int(m.localState) << 5);
    return qHashMulti(0, flags, m.text, m.direction, m.sendStatus, m.error, m.msgType, m.sender);
}

void ThreadView::setMessages(const QList<Message> &stored, const QList<Message> &local)
{
    m_now = QDateTime::currentDateTime();
    // Heights of the entries that stay are kept (an older page on top, a
    // poll that changes nothing).
    QHash<qint64, Cached> cache;
    // m_measured bounds how many heights can be cached, since only measured entries (height not
    // -1) go in.
    cache.reserve(m_measured);
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_heights.at(i) >= 0)
            cache.insert(m_entries.at(i).id, {signature(i), m_heights.at(i)});
    const std::optional<qint64> oldNewest = m_newestId;
    m_stored = stored;
    m_local = local;
    m_entries = threadEntries(m_stored, m_local, m_now);
    m_heights = QList<int>(m_entries.size(), -1);
    m_measured = 0;
    m_measuredSum = 0;
    if (!cache.isEmpty()) {
        for (int i = 0; i < m_entries.size(); ++i) {
            const auto it = cache.constFind(m_entries.at(i).id);
            // A height is carried over only when the id is found and its signature still matches.
            // Anything else is measured afresh when first laid out.
            if (it != cache.cend() && it->sig == signature(i)) {
                m_heights[i] = it->height;
                ++m_measured;
                m_measuredSum += it->height;
            }
        }
    }
    m_newestId = m_entries.isEmpty() ? std::nullopt : std::optional<qint64>(m_entries.constLast().id);
    // The selected entry may have vanished or shrunk. With no selectable text left the selection
    // is dropped; otherwise both ends are clamped to the new length.
    if (m_sel) {
        const int entry = entryOfKey(m_sel->key);
        const int length = entry >= 0 ? int(selectableTextOf(entry).size()) : 0;
        if (length == 0) {
            m_sel.reset();
            m_dragging = false;
        } else {
            m_sel->anchor = std::min(m_sel->anchor, length);
            m_sel->cursor = std::min(m_sel->cursor, length);
        }
    }
    // New entries at the newest end while the reader is scrolled up: keep what
    // they read where it is, and offer the jump. An older page on top changes
    // neither.
    bool grewAtBottom = false;
    int added = 0;
    // The old newest id is searched from the end. If it is still present, everything after it is
    // new at the bottom. If the whole list was replaced and it is gone, no adjustment is made.
    if (oldNewest && m_newestId != oldNewest) {
        int at = -1;
        for (int i = int(m_entries.size()) - 1; i >= 0 && at < 0; --i)
            if (m_entries.at(i).id == *oldNewest)
                at = i;
        if (at >= 0) {
            grewAtBottom = true;
            // Adding these heights measures the new entries at once, so the shift is exact rather
            // than estimated.
            for (int i = at + 1; i < m_entries.size(); ++i)
                added += heightOf(i);
        }
    }
    // At offset 0 the view stays pinned to the bottom and shows the new entries. Scrolled up, the
    // offset grows by their height: at offset 300 with 80 pixels added it becomes 380, and the
    // same text stays in view.
    if (grewAtBottom && m_offset > 0)
        m_offset += added;
    if (grewAtBottom && m_offset > kJumpShowAbove) {
        m_jump->show();
        placeJump();
    }
    // Clamping comes last, after the estimate has taken in any new measurements.
    m_offset = std::clamp(m_offset, 0, maxOffset());
    syncScrollBar();
    viewport()->update();
}

// Returns the cached height or measures it by drawing with no painter. It also updates the running
// totals that estimatedContentHeight averages.
int ThreadView::heightOf(int index)
{
    int &h = m_heights[index];
    if (h >= 0)
        return h;
    h = drawEntry(nullptr, index, 0);
    ++m_measured;
    m_measuredSum += h;
    return h;
}

int ThreadView::estimatedContentHeight() const
{
    const int unknown = int(m_entries.size()) - m_measured;
    const qint64 avg = m_measured > 0 ? m_measuredSum / m_measured : kUnmeasured;
    // Unmeasured entries count at the measured average. For example, 10 entries with 4 measured
    // summing 200 average 50, so the content is 200 + 6×50 = 500 plus the top marker and bottom
    // pad.
    return int(m_measuredSum + unknown * avg) + kTopMarkerH + kBottomPad;
}

int ThreadView::maxOffset()
{
    // The offset runs from 0 (newest at the bottom) to this maximum (top marker at the top).
    // Because the estimate changes as entries are measured, this maximum can move.
    return std::max(0, estimatedContentHeight() - viewport()->height());
}

void ThreadView::setOffset(int offset)
{
    const int next = std::clamp(offset, 0, maxOffset());
    if (next == m_offset)
        return;
    m_offset = next;
    syncScrollBar();
    viewport()->update();
    afterScroll();
}

void ThreadView::afterScroll()
{
    // Scrolling back near the bottom dismisses the jump button. reachedTop is emitted on every
    // scroll step that ends near the top, not just once.
    if (m_jump->isVisible() && m_offset < kJumpHideBelow)
        m_jump->hide();
    Q_EMIT scrolled();
    if (nearTop())
        Q_EMIT reachedTop();
}

bool ThreadView::nearTop()
{
    return m_offset >= maxOffset() - kNearTop;
}

bool ThreadView::jumpShown() const
{
    return m_jump->isVisible();
}

void ThreadView::jumpToBottom()
{
    m_jump->hide();
    m_jumpAnim->stop();
    // Animates from wherever the view is to the bottom. Stopping first lets a second click restart
    // from the current offset.
    m_jumpAnim->setStartValue(m_offset);
    m_jumpAnim->setEndValue(0);
    m_jumpAnim->start();
}

void ThreadView::syncScrollBar()
{
    m_syncing = true;
    QScrollBar *bar = verticalScrollBar();
    const int max = maxOffset();
    bar->setRange(0, max);
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(kUnmeasured);
    // With max 1000 and offset 0 the bar sits at 1000, its bottom.
    bar->setValue(max - m_offset);
    m_syncing = false;
}

void ThreadView::placeJump()
{
    const QSize s = m_jump->sizeHint();
    const QRect vp = viewport()->geometry();
    m_jump->setGeometry(vp.left() + (vp.width() - s.width()) / 2, vp.bottom() - kJumpBottom - s.height(), s.width(),
                        s.height());
    m_jump->raise();
}

void ThreadView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only a width change invalidates heights, because wrapping depends on width alone. A height
    // change only re-clamps the offset and moves the jump button.
    if (viewport()->width() != m_width) {
        // Text wraps anew at another width: measure again as needed.
        m_width = viewport()->width();
        m_heights.fill(-1);
        m_measured = 0;
        m_measuredSum = 0;
    }
    m_offset = std::clamp(m_offset, 0, maxOffset());
    syncScrollBar();
    placeJump();
}

void ThreadView::scrollContentsBy(int, int)
{
    // Scrolling is by offset; the scroll bar follows it (see syncScrollBar).
}

void ThreadView::wheelEvent(QWheelEvent *event)
{
    // Trackpads give pixel deltas and wheels give angle deltas. A positive dy, scrolling up,
    // raises the offset toward older entries. A running jump animation is stopped so it does not
    // fight the wheel.
    const int dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
    m_jumpAnim->stop();
    setOffset(m_offset + dy);
    event->accept();
}

// Walks from the newest entry upward, starting at the bottom edge shifted by the offset. Every
// entry passed is measured, but only those whose top is above the viewport's bottom are drawn.
// With a 600 high viewport and offset 200, entries lying wholly in the 200 pixels below the view
// are measured and skipped. The walk stops once it passes the viewport's top.
void ThreadView::layoutVisible(QPainter *p)
{
    m_hits.clear();
    m_texts.clear();
    const int viewH = viewport()->height();
    int bottom = viewH + m_offset - kBottomPad;
    int i = int(m_entries.size()) - 1;
    for (; i >= 0 && bottom > 0; --i) {
        const int h = heightOf(i);
        const int top = bottom - h;
        if (top < viewH)
            drawEntry(p, i, top);
        bottom = top;
    }
    // The marker shows only when the oldest entry was reached with space still left above it.
    if (i < 0 && bottom > 0)
        drawTopMarker(p, bottom);
    // Reached the top: the content may be shorter than the estimate said.
    if (i < 0 && m_measured == m_entries.size()) {
        const int max = maxOffset();
        if (m_offset > max) {
            m_offset = max;
            syncScrollBar();
        }
    }
}

void ThreadView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), theme::AppTheme::tokens().canvas);
    layoutVisible(&p);
}

// Serves for both measuring (null painter) and painting, so heights and painted layout cannot
// disagree. It returns the entry's height either way.
int ThreadView::drawEntry(QPainter *p, int index, int top)
{
    const ThreadEntry &e = m_entries.at(index);
    const int w = viewport()->width();
    if (e.kind == ThreadEntry::Kind::day) {
        if (p)
            thread::paintDay(p, models::inbox::dayLabel(e.date.startOfDay(), m_now), w, top);
        return thread::kDayH;
    }
    const Message &m = messageOf(e);
    if (m.direction == u"system"_s) {
        if (p)
            thread::paintSystem(p, m, w, top);
        return thread::systemHeight(m, w);
    }
    const auto paintWith = [&](const auto &painter) {
        if (p) {
            thread::EntryMarks marks;
            painter.paint(p, top, lookOf(e), &marks);
            // Marks are recorded only when painting, so hit and text boxes exist only for entries
            // drawn in the last layout pass.
            keepMarks(index, marks);
        }
        return painter.height();
    };
    if (m.direction == u"note"_s)
        return paintWith(thread::NotePainter(m, w));
    return paintWith(thread::MessagePainter(m, e.groupStart, w));
}

thread::EntryLook ThreadView::lookOf(const ThreadEntry &entry) const
{
    thread::EntryLook look;
    if (m_sel && keyOf(entry) == m_sel->key)
        look.selection = std::pair(m_sel->anchor, m_sel->cursor);
    look.canRetry = &m_canRetry;
    look.contactName = m_contactName;
    look.picture = m_picture;
    return look;
}

void ThreadView::keepMarks(int index, const thread::EntryMarks &marks)
{
    if (marks.text)
        m_texts.append({index, marks.text->rect, marks.text->area, marks.text->width});
    for (const thread::EntryMarks::Action &a : marks.actions)
        m_hits.append({a.rect, index, a.hit, a.tip});
}

void ThreadView::drawTopMarker(QPainter *p, int bottom)
{
    if (!p)
        return;
    const QRect r(0, bottom - kTopMarkerH, viewport()->width(), kTopMarkerH);
    const QColor muted = theme::AppTheme::scheme().onSurfaceVariant;
    // While older pages remain, a spinner replaces the marker's text in the same slot.
    if (m_moreAbove) {
        const int s = theme::size::iconMedium;
        kit::paintSpinner(p, QRectF(r.center().x() - s / 2.0, r.center().y() - s / 2.0, s, s),
                          theme::AppTheme::scheme().primary, 2, 0);
        return;
    }
    p->setFont(thread::smallFont());
    p->setPen(muted);
    p->drawText(r, Qt::AlignCenter, u"對話從這裡開始"_s);
}

// Runs a full layout into a 1×1 scratch image to refresh the hit boxes without touching the
// screen. It returns an empty rect when the action is not in view.
QRect ThreadView::hitRect(const QString &key, Hit hit)
{
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    layoutVisible(&p);
    for (const HitBox &h : std::as_const(m_hits))
        if (h.hit == hit && keyOf(m_entries.at(h.entry)) == key)
            return h.rect;
    return {};
}

QStringList ThreadView::visibleKeys()
{
    QStringList keys;
    const int viewH = viewport()->height();
    int bottom = viewH + m_offset - kBottomPad;
    for (int i = int(m_entries.size()) - 1; i >= 0 && bottom > 0; --i) {
        const int top = bottom - heightOf(i);
        if (top < viewH)
            keys.prepend(keyOf(m_entries.at(i)));
        bottom = top;
    }
    return keys;
}

std::optional<int> ThreadView::entryTop(const QString &key)
{
    const int viewH = viewport()->height();
    int bottom = viewH + m_offset - kBottomPad;
    // Looks up to one viewport height above the visible top as well, so entries just out of view
    // still get a position. Anything further up yields nullopt.
    for (int i = int(m_entries.size()) - 1; i >= 0 && bottom > -viewH; --i) {
        const int top = bottom - heightOf(i);
        if (keyOf(m_entries.at(i)) == key)
            return top;
        bottom = top;
    }
    return std::nullopt;
}

void ThreadView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Retry and discard boxes win over text. Only boxes carrying a hit count here, since tip-only
    // boxes are not clickable.
    for (const HitBox &h : std::as_const(m_hits)) {
        if (!h.hit || !h.rect.contains(at))
            continue;
        // The message is copied, so the emitted value stays valid even if a connected slot
        // replaces the message lists.
        const Message m = messageOf(m_entries.at(h.entry));
        if (*h.hit == Hit::retry)
            Q_EMIT retryRequested(m);
        else
            Q_EMIT discardRequested(m);
        event->accept();
        return;
    }
    if (const TextBox *box = textBoxAt(at)) {
        const int c = cursorAt(*box, at, false);
        // A press starts an empty selection at the pressed position, and focus is taken so the
        // copy shortcut reaches keyPressEvent.
        m_sel = Selection{keyOf(m_entries.at(box->entry)), c, c};
        setFocus(Qt::MouseFocusReason);
        m_dragging = true;
        viewport()->update();
        event->accept();
        return;
    }
    clearSelection();
    QAbstractScrollArea::mousePressEvent(event);
}

void ThreadView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragging && m_sel && (event->buttons() & Qt::LeftButton)) {
        // The selection stays within the bubble it started in.
        if (const TextBox *box = textBoxOf(m_sel->key)) {
            const int c = cursorAt(*box, at, false);  // above it 0, below it the end
            if (c != m_sel->cursor) {
                m_sel->cursor = c;
                viewport()->update();
            }
        }
        event->accept();
        return;
    }
    bool onAction = false;
    for (const HitBox &h : std::as_const(m_hits))
        onAction = onAction || (h.hit && h.rect.contains(at));
    // The pointer shows a hand over actions, an I-beam over selectable text, and an arrow
    // elsewhere.
    viewport()->setCursor(onAction ? Qt::PointingHandCursor : textBoxAt(at) ? Qt::IBeamCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

QString ThreadView::selectableTextOf(int entry) const
{
    const ThreadEntry &e = m_entries.at(entry);
    if (e.kind == ThreadEntry::Kind::day)
        return {};
    const Message &m = messageOf(e);
    if (m.direction == u"note"_s)
        return m.text;
    if (m.direction == u"system"_s)
        return {};
    // Deleted bodies and icon-only bodies have nothing to select. Returning empty keeps the
    // selection code from starting there.
    const thread::Body b = thread::bodyOf(m);
    return (b.deleted || b.icon) ? QString() : b.text;
}

int ThreadView::entryOfKey(const QString &key) const
{
    for (int i = int(m_entries.size()) - 1; i >= 0; --i)
        if (keyOf(m_entries.at(i)) == key)
            return i;
    return -1;
}

const ThreadView::TextBox *ThreadView::textBoxAt(const QPoint &at) const
{
    for (const TextBox &box : m_texts)
        if (box.area.contains(at))
            return &box;
    return nullptr;
}

const ThreadView::TextBox *ThreadView::textBoxOf(const QString &key) const
{
    for (const TextBox &box : m_texts)
        if (keyOf(m_entries.at(box.entry)) == key)
            return &box;
    return nullptr;
}

// Re-lays the text at the box's width with the body font to map a point to a character index. A
// point above the text gives 0 and one below the last line gives the text's length.
int ThreadView::cursorAt(const TextBox &box, const QPoint &at, bool onCharacter) const
{
    const QString text = selectableTextOf(box.entry);
    const std::unique_ptr<QTextLayout> layout = thread::laidOut(text, thread::bodyFont(), box.width);
    const QPointF local = at - box.rect.topLeft();
    if (local.y() < 0)
        return 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (local.y() < line.rect().bottom())
            return line.xToCursor(local.x(), onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    }
    return int(text.size());
}

QString ThreadView::selectedText() const
{
    if (!m_sel || m_sel->anchor == m_sel->cursor)
        return {};
    const int entry = entryOfKey(m_sel->key);
    if (entry < 0)
        return {};
    const int from = std::min(m_sel->anchor, m_sel->cursor);
    // The anchor may lie after the cursor when dragging backward, hence the min and abs. For
    // anchor 8 and cursor 3 this yields five characters from index 3.
    return selectableTextOf(entry).mid(from, std::abs(m_sel->cursor - m_sel->anchor));
}

void ThreadView::selectAllIn(const QString &key)
{
    const int entry = entryOfKey(key);
    const QString text = entry >= 0 ? selectableTextOf(entry) : QString();
    if (text.isEmpty())
        return;
    m_sel = Selection{key, 0, int(text.size())};
    viewport()->update();
}

void ThreadView::clearSelection()
{
    if (!m_sel)
        return;
    m_sel.reset();
    m_dragging = false;
    viewport()->update();
}

void ThreadView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

QRect ThreadView::textRect(const QString &key)
{
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    layoutVisible(&p);
    const TextBox *box = textBoxOf(key);
    return box ? box->rect : QRect();
}

void ThreadView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ThreadView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const TextBox *box = event->button() == Qt::LeftButton ? textBoxAt(at) : nullptr;
    if (!box)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // The word under the pointer.
    const QString text = selectableTextOf(box->entry);
    // Character mode picks the character under the pointer rather than the nearest gap. For "hello
    // world", a click on "o" at 7 is not a boundary, so the word runs from the previous boundary 6
    // to the next, 11, giving "world".
    const int at0 = std::clamp(cursorAt(*box, at, true), 0, int(text.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at0);
    const qsizetype start = words.isAtBoundary() ? at0 : words.toPreviousBoundary();
    words.setPosition(at0);
    const qsizetype end = words.toNextBoundary();
    // A boundary search with nothing left returns -1, so the start falls back to 0 and the end to
    // the text's length.
    m_sel = Selection{keyOf(m_entries.at(box->entry)), int(std::max<qsizetype>(0, start)),
                      int(end < 0 ? text.size() : end)};
    m_dragging = false;
    viewport()->update();
    event->accept();
}

void ThreadView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copySelection();
        event->accept();
        return;
    }
    // Select-all acts only when a selection exists. It widens that selection to the whole bubble
    // and never spans bubbles.
    if (event->matches(QKeySequence::SelectAll) && m_sel) {
        selectAllIn(m_sel->key);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ThreadView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu appears only over text or while something is selected. Elsewhere the event goes to
    // the base class.
    if (!m_sel && !textBoxAt(event->pos()))
        return QAbstractScrollArea::contextMenuEvent(event);
    auto *menu = new QMenu(this);
    menu->setObjectName(u"threadMenu"_s);
    // The menu deletes itself once closed, so nothing has to own it. Copy stays visible but
    // disabled when the selection is empty.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(u"複製"_s);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedText().isEmpty());
    connect(copy, &QAction::triggered, this, &ThreadView::copySelection);
    menu->popup(event->globalPos());
    event->accept();
}

bool ThreadView::viewportEvent(QEvent *event)
{
    // Tooltips come only from hit boxes with a tip. Off them the tooltip is hidden and the event
    // is still consumed, so the base class shows none.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const HitBox &h : std::as_const(m_hits)) {
            if (!h.tip.isEmpty() && h.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), kit::plainToolTip(h.tip), viewport(), h.rect);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- ThreadSkeleton

ThreadSkeleton::ThreadSkeleton(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"threadSkeleton"_s);
    theme::whenThemeChanges(this, [this] { update(); });
}

void ThreadSkeleton::paintEvent(QPaintEvent *)
{
    struct Placeholder {
        int width;
        bool incoming;
    };
    // Fixed widths and sides: incoming placeholders sit on the left behind an avatar circle,
    // outgoing ones are right-aligned.
    static constexpr Placeholder kBubbles[] = {{180, true}, {260, false}, {140, true},
                                               {220, true}, {300, false}, {160, false}};
    constexpr int kHeight = 38;
    constexpr int kGap = theme::space::md;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AppTheme::tokens().skeleton);
    int y = theme::space::lg;
    for (const Placeholder &b : kBubbles) {
        if (b.incoming) {
            // The avatar circle is centred vertically on the bubble's height.
            p.drawEllipse(QRectF(kSide, y + (kHeight - kAvatar) / 2.0, kAvatar, kAvatar));
            p.drawRoundedRect(QRectF(kSide + kAvatar + kAvatarGap, y, b.width, kHeight), kBubbleRadius, kBubbleRadius);
        } else {
            p.drawRoundedRect(QRectF(width() - kSide - b.width, y, b.width, kHeight), kBubbleRadius, kBubbleRadius);
        }
        y += kHeight + kGap;
    }
}

} // namespace widgets
