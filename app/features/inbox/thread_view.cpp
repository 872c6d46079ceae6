#include "features/inbox/thread_view.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimeZone>

#include <limits>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using models::inbox::LocalSendState;
using models::inbox::Message;

namespace widgets {

namespace {
constexpr int kSide = theme::space::lg;
constexpr int kAvatar = 30;
constexpr int kAvatarGap = theme::space::sm;
constexpr int kPadX = theme::space::md;
constexpr int kPadY = theme::space::sm;
constexpr int kMinBubble = 34;
constexpr int kRunGap = theme::space::md;
constexpr int kInRunGap = 3;
constexpr int kSenderH = 24;
constexpr int kFailH = 26;
constexpr int kStatusGap = theme::space::xsSm;
constexpr int kDayH = 44;
constexpr int kTopMarkerH = 44;
constexpr int kBottomPad = theme::space::md;
constexpr int kNoteExtra = 80;
constexpr int kNotePad = theme::space::smMd;
constexpr int kNoteHeaderH = 20;
constexpr int kBubbleRadius = 16;
constexpr int kSquareCorner = 4;
constexpr int kRunMinutes = 5;
constexpr int kUnmeasured = 56;  // a guess for entries not measured yet
constexpr double kSendingOpacity = 0.6;
constexpr double kDeletedOpacity = 0.7;
constexpr double kMaxShare = 0.68;
constexpr int kMinBubbleW = 220;
constexpr int kMaxBubbleW = 520;
constexpr qint64 kDayIds = -(qint64(1) << 40);  // days count down from here

QFont bodyFont()
{
    return theme::font(theme::TextStyle::bodyMedium);
}
QFont smallFont()
{
    QFont f = theme::font(theme::TextStyle::labelSmall);
    return f;
}

bool isOut(const Message &m)
{
    return m.direction == u"out"_s;
}

bool isAutomated(const Message &m)
{
    return m.sender == u"ai"_s || m.sender == u"auto"_s || m.sender == u"broadcast"_s;
}

struct BubbleColors {
    QColor background, foreground, border;
};

BubbleColors bubbleColors(bool automated, bool outgoing)
{
    const bool dark = theme::AppTheme::tokens().dark;
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    if (outgoing && automated)
        return dark ? BubbleColors{theme::argb(0xFF15291F), theme::argb(0xFFCDEBDC), theme::argb(0xFF1F3F2F)}
                    : BubbleColors{theme::argb(0xFFE2F1E8), theme::argb(0xFF0A4A2E), theme::argb(0xFFCBE5D6)};
    if (outgoing)
        return dark ? BubbleColors{theme::argb(0xFF1C6A47), theme::argb(0xFFF1FAF5), {}}
                    : BubbleColors{theme::argb(0xFF0E7A4D), Qt::white, {}};
    return dark ? BubbleColors{theme::argb(0xFF1F2623), scheme.onSurface, theme::argb(0xFF2A322E)}
                : BubbleColors{Qt::white, scheme.onSurface, theme::AppTheme::tokens().border};
}

kit::Icon typeIcon(const QString &type)
{
    if (type == u"image"_s)
        return kit::Icon::layers;
    if (type == u"video"_s)
        return kit::Icon::play;
    if (type == u"audio"_s)
        return kit::Icon::bell;
    if (type == u"file"_s)
        return kit::Icon::kbAttach;
    if (type == u"location"_s)
        return kit::Icon::route;
    if (type == u"sticker"_s)
        return kit::Icon::sparkle;
    return kit::Icon::chat;
}

// What a bubble says, and the type icon before it when it stands for media.
struct Body {
    QString text;
    std::optional<kit::Icon> icon;
    bool deleted = false;
};

Body bodyOf(const Message &m)
{
    if (m.deleted)
        return {u"顧客已收回訊息"_s, kit::Icon::undo, true};
    static const QRegularExpression placeholder(u"^\\[[^\\]]*\\]$"_s);
    if (!m.isText() && (m.text.isEmpty() || placeholder.match(m.text).hasMatch())) {
        if (isOut(m))
            return {u"["_s + m.typeLabel() + u"]"_s, typeIcon(m.msgType), false};
        return {u"顧客傳送了"_s + m.typeLabel() + u"（請在 LINE 官方帳號後台查看）"_s, typeIcon(m.msgType), false};
    }
    return {m.text, std::nullopt, false};
}

// Bubble and note texts are laid out here for measuring, painting and hit
// tests alike, so a drag maps onto the letters as drawn.
std::unique_ptr<QTextLayout> laidOut(const QString &text, const QFont &font, int width)
{
    // A message of megabytes shows its start: laying it all out would hold
    // the window for seconds. Offsets within the shown part stay the text's.
    QString shown = kit::shownText(text);
    shown.replace(u'\n', QChar::LineSeparator);  // same length: offsets stay the text's
    auto layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

QSize sizeOf(const QTextLayout &layout)
{
    qreal w = 0, h = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
        h = layout.lineAt(i).rect().bottom();
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QList<QTextLayout::FormatRange> selectionRange(int from, int to, const QColor &background)
{
    if (from == to)
        return {};
    QTextLayout::FormatRange range;
    range.start = std::min(from, to);
    range.length = std::abs(to - from);
    range.format.setBackground(background);
    return {range};
}

// One line of the small column beside a bubble.
struct StatusLine {
    QString text;
    QColor color;
    std::optional<kit::Icon> icon;
    bool spinner = false;
    QString tip;
};

QList<StatusLine> statusLines(const Message &m)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QList<StatusLine> lines;
    const bool out = isOut(m);
    if (m.localState == LocalSendState::sending) {
        lines.append({u"傳送中"_s, scheme.onSurfaceVariant, std::nullopt, true, {}});
    } else if (out && m.isFailed()) {
        lines.append({u"傳送失敗"_s, scheme.error, kit::Icon::error, false, {}});
    } else if (out && m.sendStatus == u"unknown"_s) {
        lines.append({u"未確認送達"_s, kit::toneSolid(kit::StatusTone::warning), std::nullopt, false,
                      u"已送出，但 LINE 沒有及時回應，無法確認是否送達（不會自動改用 Push 重送，以免顧客收到兩次）"_s});
    } else if (out && m.localState == LocalSendState::none && !m.delivery.isEmpty()) {
        if (m.delivery == u"reply"_s)
            lines.append({u"免費回覆"_s, kit::toneSolid(kit::StatusTone::success), kit::Icon::bolt, false,
                          u"以 Reply API 傳送：免費，不計入每月訊息額度"_s});
        else if (m.delivery == u"push"_s)
            lines.append({u"Push"_s, scheme.onSurfaceVariant, kit::Icon::send, false,
                          u"以 Push API 傳送：計入每月訊息額度"_s});
    }
    lines.append({models::inbox::clockTime(m.createdAt), scheme.onSurfaceVariant, std::nullopt, false, {}});
    return lines;
}

int statusWidth(const QList<StatusLine> &lines)
{
    const QFontMetrics fm(smallFont());
    int w = 0;
    for (const StatusLine &l : lines)
        w = std::max(w, fm.horizontalAdvance(l.text) + ((l.icon || l.spinner) ? theme::size::iconTiny + 3 : 0));
    return w;
}

QPainterPath bubblePath(const QRectF &r, bool out, bool first)
{
    // The corner toward the sender is nearly square on a run's first bubble.
    const double big = std::min<double>(kBubbleRadius, r.height() / 2);
    const double tl = (!out && first) ? kSquareCorner : big;
    const double tr = (out && first) ? kSquareCorner : big;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - big);
    path.quadTo(r.right(), r.bottom(), r.right() - big, r.bottom());
    path.lineTo(r.left() + big, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - big);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    return path;
}

QString firstLetter(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return u"?"_s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = finder.toNextBoundary();
    return t.left(end > 0 ? end : 1).toUpper();
}

// A text button drawn in the row under a failed message; returns its left.
int textButton(QPainter *p, int right, int centerY, const QString &label, const QColor &color,
               std::optional<kit::Icon> icon, QRect *box)
{
    const QFont f = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const QFontMetrics fm(f);
    const int iconW = icon ? theme::size::iconSmall + 3 : 0;
    const int w = fm.horizontalAdvance(label) + iconW + theme::space::sm * 2;
    const QRect r(right - w, centerY - kFailH / 2 + 1, w, kFailH - 2);
    *box = r;
    if (p) {
        if (icon)
            kit::paintIcon(p, QRectF(r.left() + theme::space::sm, r.center().y() - theme::size::iconSmall / 2.0,
                                     theme::size::iconSmall, theme::size::iconSmall),
                           *icon, color);
        p->setFont(f);
        p->setPen(color);
        p->drawText(r.adjusted(theme::space::sm + iconW, 0, -theme::space::sm, 0), Qt::AlignCenter, label);
    }
    return r.left();
}
} // namespace

QList<ThreadEntry> threadEntries(const QList<Message> &stored, const QList<Message> &local, const QDateTime &now)
{
    QList<ThreadEntry> out;
    out.reserve(stored.size() + local.size() + 16);
    std::optional<QDate> lastDay;
    const Message *prev = nullptr;
    std::optional<qint64> prevTime;  // seconds; none: the remembered one had no time
    // Days come from the zone's offset at the message (the C library's local
    // time asks the file system on every call). The offset is looked up once
    // per stretch between the zone's transitions, since each lookup reads the
    // zone's rules; a day is cut where a transition falls in it.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const bool transitions = zone.hasTransitions();
    qint64 dayFrom = 1, dayTo = 0;
    qint64 offsetFrom = 1, offsetTo = 0;
    int offset = 0;
    QDate day;
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const auto add = [&](const Message &m, bool isLocal, int index) {
        const qint64 secs = m.createdAt ? m.createdAt->toSecsSinceEpoch() : nowSecs;
        if (secs < dayFrom || secs >= dayTo) {
            if (secs < offsetFrom || secs >= offsetTo) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
                offset = zone.offsetFromUtc(at);
                offsetFrom = std::numeric_limits<qint64>::min();
                offsetTo = std::numeric_limits<qint64>::max();
                if (transitions) {
                    const QTimeZone::OffsetData before = zone.previousTransition(at.addSecs(1));
                    const QTimeZone::OffsetData after = zone.nextTransition(at);
                    if (before.atUtc.isValid())
                        offsetFrom = before.atUtc.toSecsSinceEpoch();
                    if (after.atUtc.isValid())
                        offsetTo = after.atUtc.toSecsSinceEpoch();
                }
            }
            const qint64 wall = secs + offset;
            const qint64 days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
            day = QDate(1970, 1, 1).addDays(days);
            const qint64 midnight = secs - (wall - days * 86400);
            dayFrom = std::max(midnight, offsetFrom);
            dayTo = std::min(midnight + 86400, offsetTo);
            if (!transitions) {
                // A zone that does not list its changes: asked again each day.
                offsetFrom = dayFrom;
                offsetTo = dayTo;
            }
        }
        if (!lastDay || day != *lastDay) {
            out.append({ThreadEntry::Kind::day, day, -1, false, true, kDayIds - day.toJulianDay()});
            lastDay = day;
            prev = nullptr;
        }
        const bool side = m.direction == u"in"_s || m.direction == u"out"_s;
        bool continues = side && prev && prev->direction == m.direction;
        if (continues && m.direction == u"out"_s)
            continues = prev->sender == m.sender;
        if (continues && prevTime) {
            const qint64 minutes = (secs - *prevTime) / 60;
            continues = std::abs(minutes) < kRunMinutes;
        }
        const qint64 id = isLocal ? -1 - qint64(qHash(m.requestKey.value_or(QString())) & 0x3FFFFFFF) : m.id;
        out.append({ThreadEntry::Kind::message, day, index, isLocal, !continues, id});
        if (side) {
            prev = &m;
            prevTime = m.createdAt ? std::optional<qint64>(secs) : std::nullopt;
        } else {
            prev = nullptr;
            prevTime.reset();
        }
    };
    for (int i = 0; i < stored.size(); ++i)
        add(stored.at(i), false, i);
    for (int i = 0; i < local.size(); ++i)
        add(local.at(i), true, i);
    return out;
}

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
    m_jump = new kit::Button(u"有新訊息"_s, kit::Button::Variant::filled, kit::Icon::expandMore, this);
    m_jump->setObjectName(u"threadJump"_s);
    m_jump->hide();
    connect(m_jump, &QAbstractButton::clicked, this, &ThreadView::jumpToBottom);
    m_jumpAnim = new QVariantAnimation(this);
    m_jumpAnim->setDuration(kJumpMs);
    m_jumpAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_jumpAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setOffset(v.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setOffset(verticalScrollBar()->maximum() - v);
    });
    theme::whenThemeChanges(this, [this] { viewport()->update(); });
}

ThreadView::~ThreadView() = default;

const Message &ThreadView::messageOf(const ThreadEntry &entry) const
{
    static const Message none;
    if (entry.kind == ThreadEntry::Kind::day || entry.index < 0)
        return none;
    return entry.local ? m_local.at(entry.index) : m_stored.at(entry.index);
}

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
            if (it != cache.cend() && it->sig == signature(i)) {
                m_heights[i] = it->height;
                ++m_measured;
                m_measuredSum += it->height;
            }
        }
    }
    m_newestId = m_entries.isEmpty() ? std::nullopt : std::optional<qint64>(m_entries.constLast().id);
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
    if (oldNewest && m_newestId != oldNewest) {
        int at = -1;
        for (int i = int(m_entries.size()) - 1; i >= 0 && at < 0; --i)
            if (m_entries.at(i).id == *oldNewest)
                at = i;
        if (at >= 0) {
            grewAtBottom = true;
            for (int i = at + 1; i < m_entries.size(); ++i)
                added += heightOf(i);
        }
    }
    if (grewAtBottom && m_offset > 0)
        m_offset += added;
    if (grewAtBottom && m_offset > kJumpShowAbove) {
        m_jump->show();
        placeJump();
    }
    m_offset = std::clamp(m_offset, 0, maxOffset());
    syncScrollBar();
    viewport()->update();
}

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
    return int(m_measuredSum + unknown * avg) + kTopMarkerH + kBottomPad;
}

int ThreadView::maxOffset()
{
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
    const int dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
    m_jumpAnim->stop();
    setOffset(m_offset + dy);
    event->accept();
}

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

int ThreadView::drawEntry(QPainter *p, int index, int top)
{
    const ThreadEntry &e = m_entries.at(index);
    const int w = viewport()->width();
    if (e.kind == ThreadEntry::Kind::day) {
        if (p)
            drawDay(p, index, top);
        return kDayH;
    }
    const Message &m = messageOf(e);
    const QFontMetrics body(bodyFont());
    const int maxW = maxBubbleWidth(w);
    if (m.direction == u"note"_s) {
        const int noteW = std::min(maxW + kNoteExtra, w - 2 * kSide);
        const int textH = sizeOf(*laidOut(m.text, bodyFont(), noteW - 2 * kNotePad)).height();
        const bool failed = m.localState == LocalSendState::failed;
        if (p)
            drawNote(p, index, top);
        return kRunGap + kNotePad + kNoteHeaderH + theme::space::xs + textH + kNotePad + (failed ? kFailH : 0);
    }
    if (m.direction == u"system"_s) {
        const int textH =
            body.boundingRect(QRect(0, 0, w - 2 * kSide - theme::size::iconSmall * 4, INT_MAX / 4), Qt::TextWordWrap, m.text)
                .height();
        if (p)
            drawSystem(p, index, top);
        return kRunGap + textH + theme::space::xs;
    }
    return drawMessage(p, index, top);
}

void ThreadView::drawDay(QPainter *p, int index, int top)
{
    const ThreadEntry &e = m_entries.at(index);
    const QString label = models::inbox::dayLabel(e.date.startOfDay(), m_now);
    const QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(label) + theme::space::md * 2;
    const int h = fm.height() + theme::space::xsSm;
    const QRectF pill((viewport()->width() - w) / 2.0, top + (kDayH - h) / 2.0, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::AppTheme::tokens().fillMuted);
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    p->setFont(f);
    p->setPen(theme::AppTheme::scheme().onSurfaceVariant);
    p->drawText(pill, Qt::AlignCenter, label);
}

void ThreadView::drawSystem(QPainter *p, int index, int top)
{
    const Message &m = messageOf(m_entries.at(index));
    const QFont f = bodyFont();
    const QFontMetrics fm(f);
    const int w = viewport()->width();
    QString text = m.text;
    if (m.createdAt)
        text += u"  "_s + models::inbox::clockTime(m.createdAt);
    const int textW = w - 2 * kSide - theme::size::iconSmall * 4;
    const QRect bounds = fm.boundingRect(QRect(0, 0, textW, INT_MAX / 4), Qt::TextWordWrap | Qt::AlignHCenter, text);
    const int left = (w - bounds.width()) / 2;
    const QColor muted = theme::AppTheme::scheme().onSurfaceVariant;
    const int y = top + kRunGap;
    kit::paintIcon(p, QRectF(left - theme::size::iconSmall - theme::space::xs, y + (fm.height() - theme::size::iconSmall) / 2.0,
                             theme::size::iconSmall, theme::size::iconSmall),
                   kit::Icon::info, muted);
    p->setFont(f);
    p->setPen(muted);
    p->drawText(QRect(left, y, bounds.width(), bounds.height()), Qt::TextWordWrap | Qt::AlignHCenter, text);
}

void ThreadView::drawNote(QPainter *p, int index, int top)
{
    const ThreadEntry &e = m_entries.at(index);
    const Message &m = messageOf(e);
    const int w = viewport()->width();
    const int noteW = std::min(maxBubbleWidth(w) + kNoteExtra, w - 2 * kSide);
    const std::unique_ptr<QTextLayout> layout = laidOut(m.text, bodyFont(), noteW - 2 * kNotePad);
    const int textH = sizeOf(*layout).height();
    const bool failed = m.localState == LocalSendState::failed;
    const bool sending = m.localState == LocalSendState::sending;
    const int cardH = kNotePad + kNoteHeaderH + theme::space::xs + textH + kNotePad;
    const QRect card((w - noteW) / 2, top + kRunGap, noteW, cardH);
    const kit::ToneColors warn = kit::toneColors(kit::StatusTone::warning);
    const QColor solid = kit::toneSolid(kit::StatusTone::warning);
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    if (p) {
        p->save();
        if (sending)
            p->setOpacity(kSendingOpacity);
        p->setBrush(warn.fill);
        p->setPen(QPen(theme::withAlpha(solid, 0.35), 1));
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
        const int hy = card.top() + kNotePad;
        const int icon = theme::size::iconSmall;
        kit::paintIcon(p, QRectF(card.left() + kNotePad, hy + (kNoteHeaderH - icon) / 2.0, icon, icon), kit::Icon::lock,
                       solid);
        const QFont bold = theme::font(theme::TextStyle::labelMedium, 0, 700);
        const QFont small = smallFont();
        int x = card.left() + kNotePad + icon + theme::space::xs;
        p->setFont(bold);
        p->setPen(warn.text);
        const QString title = u"內部備註"_s;
        p->drawText(QRect(x, hy, QFontMetrics(bold).horizontalAdvance(title) + 1, kNoteHeaderH), Qt::AlignVCenter, title);
        x += QFontMetrics(bold).horizontalAdvance(title);
        QString right = sending ? u"儲存中…"_s : failed ? u"儲存失敗"_s : models::inbox::clockTime(m.createdAt);
        const QFontMetrics sfm(small);
        const int rightW = sfm.horizontalAdvance(right);
        p->setFont(small);
        p->setPen(failed ? scheme.error : warn.text);
        p->drawText(QRect(card.right() - kNotePad - rightW, hy, rightW + 1, kNoteHeaderH), Qt::AlignVCenter | Qt::AlignRight,
                    right);
        if (!m.sender.isEmpty()) {
            const int room = card.right() - kNotePad - rightW - theme::space::sm - x;
            p->setPen(warn.text);
            p->drawText(QRect(x, hy, std::max(0, room), kNoteHeaderH), Qt::AlignVCenter,
                        sfm.elidedText(u"  ·  "_s + m.senderEmail(), Qt::ElideRight, std::max(0, room)));
        }
        const QPoint origin(card.left() + kNotePad, hy + kNoteHeaderH + theme::space::xs);
        m_texts.append({index, QRect(origin, QSize(noteW - 2 * kNotePad, textH)), card, noteW - 2 * kNotePad});
        const bool selected = m_sel && keyOf(e) == m_sel->key;
        p->setPen(warn.text);
        layout->draw(p, origin,
                     selected ? selectionRange(m_sel->anchor, m_sel->cursor, theme::withAlpha(scheme.primary, 0.28))
                              : QList<QTextLayout::FormatRange>{});
        p->restore();
    }
    if (failed && p) {
        const int cy = card.bottom() + kFailH / 2 + 1;
        QRect box;
        int right = card.right();
        if (m_canRetry && m_canRetry(m)) {
            right = textButton(p, right, cy, u"重試"_s, scheme.error, kit::Icon::refresh, &box) - theme::space::xs;
            m_hits.append({box, index, Hit::retry, {}});
        }
        textButton(p, right, cy, u"移除"_s, scheme.onSurfaceVariant, std::nullopt, &box);
        m_hits.append({box, index, Hit::discard, {}});
    }
}

int ThreadView::drawMessage(QPainter *p, int index, int top)
{
    const ThreadEntry &e = m_entries.at(index);
    const Message &m = messageOf(e);
    const int w = viewport()->width();
    const bool out = isOut(m);
    const bool automated = isAutomated(m);
    const bool failed = out && m.isFailed();
    const bool sending = m.localState == LocalSendState::sending;
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    const QFont bf = bodyFont();
    const QFontMetrics body(bf);
    const int maxW = maxBubbleWidth(w);
    const Body b = bodyOf(m);
    const int iconW = b.icon ? theme::size::iconSmall + theme::space::xs : 0;
    QFont tf = bf;
    tf.setItalic(b.deleted);
    const int textW = maxW - 2 * kPadX - iconW;
    const std::unique_ptr<QTextLayout> layout = laidOut(b.text, tf, textW);
    const QSize textSize = sizeOf(*layout);
    const int bubbleW = std::min(maxW, textSize.width() + iconW + 2 * kPadX + 1);
    const int bubbleH = std::max(kMinBubble, textSize.height() + 2 * kPadY);
    const int height = (e.groupStart ? kRunGap : kInRunGap) + (out && e.groupStart ? kSenderH : 0) + bubbleH +
                       (failed ? kFailH : 0);
    if (!p)
        return height;  // measured once: the layout above is the costly part
    int y = top + (e.groupStart ? kRunGap : kInRunGap);

    // The sender above an outgoing run.
    if (out && e.groupStart) {
        const QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
        const QFontMetrics fm(f);
        const int icon = theme::size::iconTiny;
        const int right = w - kSide;
        if (automated) {
            const theme::GroupTint tint = tokens.groupColor(m.sender == u"broadcast"_s ? u"customers"_s : u"ai"_s);
            const QString label = m.sender == u"ai"_s ? u"AI 回覆"_s : m.sender == u"auto"_s ? u"自動回覆"_s : u"群發"_s;
            const kit::Icon ic = m.sender == u"ai"_s ? kit::Icon::sparkle : m.sender == u"auto"_s ? kit::Icon::bolt : kit::Icon::bell;
            const int chipW = theme::space::sm * 2 + icon + theme::space::xs + fm.horizontalAdvance(label);
            const int chipH = fm.height() + 4;
            const QRectF chip(right - chipW, y + (kSenderH - chipH) / 2.0 - 2, chipW, chipH);
            p->setPen(Qt::NoPen);
            p->setBrush(tint.soft);
            p->drawRoundedRect(chip, chipH / 2.0, chipH / 2.0);
            kit::paintIcon(p, QRectF(chip.left() + theme::space::sm, chip.center().y() - icon / 2.0, icon, icon), ic,
                           tint.color);
            p->setFont(f);
            p->setPen(tint.color);
            p->drawText(chip.adjusted(theme::space::sm + icon + theme::space::xs, 0, 0, 0), Qt::AlignVCenter, label);
        } else {
            const QString label = m.senderLabel();
            const int room = maxW;
            const QString shown = fm.elidedText(label, Qt::ElideRight, room);
            const int tw = fm.horizontalAdvance(shown);
            kit::paintIcon(p, QRectF(right - tw - icon - theme::space::xs, y + (kSenderH - icon) / 2.0 - 2, icon, icon),
                           kit::Icon::supportAgent, scheme.onSurfaceVariant);
            p->setFont(f);
            p->setPen(scheme.onSurfaceVariant);
            p->drawText(QRect(right - tw, y, tw + 1, kSenderH - 4), Qt::AlignVCenter | Qt::AlignRight, shown);
        }
        y += kSenderH;
    }

    const int bubbleLeft = out ? w - kSide - bubbleW : kSide + kAvatar + kAvatarGap;
    const QRect bubble(bubbleLeft, y, bubbleW, bubbleH);

    // The customer's avatar at the top of an incoming run.
    if (!out && e.groupStart) {
        const QRectF circle(kSide, y, kAvatar, kAvatar);
        const theme::GroupTint tint = tokens.groupColor(kit::ContactAvatar::tintKey(m_contactName));
        if (!m_picture.isNull()) {
            p->save();
            QPainterPath clip;
            clip.addEllipse(circle);
            p->setClipPath(clip);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(circle, m_picture);
            p->restore();
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(tint.soft);
            p->drawEllipse(circle);
            p->setPen(tint.color);
            p->setFont(theme::font(theme::TextStyle::titleSmall, kAvatar * 0.42, 600));
            p->drawText(circle, Qt::AlignCenter, firstLetter(m_contactName));
        }
    }

    // The bubble.
    const BubbleColors colors = bubbleColors(automated, out);
    p->save();
    if (sending)
        p->setOpacity(kSendingOpacity);
    const QPainterPath path = bubblePath(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), out, e.groupStart);
    p->setBrush(colors.background);
    if (failed)
        p->setPen(QPen(scheme.error, 1.2));
    else if (colors.border.isValid())
        p->setPen(QPen(colors.border, 1));
    else
        p->setPen(Qt::NoPen);
    p->drawPath(path);
    QColor fg = colors.foreground;
    if (b.deleted)
        fg = theme::withAlpha(fg, kDeletedOpacity);
    int tx = bubble.left() + kPadX;
    if (b.icon) {
        const int icon = theme::size::iconSmall;
        kit::paintIcon(p, QRectF(tx, bubble.top() + kPadY + (body.height() - icon) / 2.0, icon, icon), *b.icon, fg);
        tx += iconW;
    }
    p->setPen(fg);
    const QPoint origin(tx, bubble.top() + (bubbleH - textSize.height()) / 2);
    QList<QTextLayout::FormatRange> selection;
    if (!b.deleted && !b.icon) {  // only what was written can be selected
        m_texts.append({index, QRect(origin, QSize(bubble.right() - kPadX - tx + 1, textSize.height())), bubble, textW});
        if (m_sel && keyOf(e) == m_sel->key) {
            // Staff bubbles are dark green with white letters.
            const QColor mark = (out && !automated) ? theme::withAlpha(Qt::white, 0.35)
                                                    : theme::withAlpha(scheme.primary, 0.28);
            selection = selectionRange(m_sel->anchor, m_sel->cursor, mark);
        }
    }
    layout->draw(p, origin, selection);
    p->restore();

    // The status column at the bubble's bottom edge.
    const QList<StatusLine> lines = statusLines(m);
    const QFont sf = smallFont();
    const QFontMetrics sfm(sf);
    const int sw = statusWidth(lines);
    const int lineH = sfm.height();
    int sy = bubble.bottom() + 1 - lineH * int(lines.size());
    const int sx = out ? bubble.left() - kStatusGap - sw : bubble.right() + 1 + kStatusGap;
    for (const StatusLine &l : lines) {
        int x = sx;
        const int lw = sfm.horizontalAdvance(l.text) + ((l.icon || l.spinner) ? theme::size::iconTiny + 3 : 0);
        if (out)
            x = sx + sw - lw;
        if (l.spinner) {
            kit::paintSpinner(p, QRectF(x, sy + (lineH - theme::size::iconTiny) / 2.0, theme::size::iconTiny, theme::size::iconTiny),
                              l.color, 1.6, 0);
            x += theme::size::iconTiny + 3;
        } else if (l.icon) {
            kit::paintIcon(p, QRectF(x, sy + (lineH - theme::size::iconTiny) / 2.0, theme::size::iconTiny, theme::size::iconTiny),
                           *l.icon, l.color);
            x += theme::size::iconTiny + 3;
        }
        p->setFont(sf);
        p->setPen(l.color);
        p->drawText(QRect(x, sy, sfm.horizontalAdvance(l.text) + 1, lineH), Qt::AlignVCenter, l.text);
        if (!l.tip.isEmpty())
            m_hits.append({QRect(out ? sx + sw - lw : sx, sy, lw, lineH), index, std::nullopt, l.tip});
        sy += lineH;
    }

    // Under a failed bubble: the reason and what can be done.
    if (failed) {
        const int cy = bubble.bottom() + kFailH / 2 + 1;
        int right = bubble.right();
        QRect box;
        if (m_canRetry && m_canRetry(m)) {
            right = textButton(p, right, cy, u"重試"_s, scheme.error, kit::Icon::refresh, &box) - theme::space::xs;
            m_hits.append({box, index, Hit::retry, {}});
        }
        if (m.localState == LocalSendState::failed) {
            right = textButton(p, right, cy, u"移除"_s, scheme.onSurfaceVariant, std::nullopt, &box) - theme::space::xs;
            m_hits.append({box, index, Hit::discard, {}});
        }
        const QString reason = m.error.isEmpty() ? u"訊息沒有送達顧客"_s : m.error;
        const int room = std::max(0, right - kSide - theme::space::sm);
        const QString shown = sfm.elidedText(reason, Qt::ElideRight, room);
        const int rw = sfm.horizontalAdvance(shown);
        p->setFont(sf);
        p->setPen(scheme.error);
        p->drawText(QRect(right - theme::space::xs - rw, cy - lineH / 2, rw + 1, lineH), Qt::AlignVCenter, shown);
    }
    return height;
}

void ThreadView::drawTopMarker(QPainter *p, int bottom)
{
    if (!p)
        return;
    const QRect r(0, bottom - kTopMarkerH, viewport()->width(), kTopMarkerH);
    const QColor muted = theme::AppTheme::scheme().onSurfaceVariant;
    if (m_moreAbove) {
        const int s = theme::size::iconMedium;
        kit::paintSpinner(p, QRectF(r.center().x() - s / 2.0, r.center().y() - s / 2.0, s, s),
                          theme::AppTheme::scheme().primary, 2, 0);
        return;
    }
    p->setFont(smallFont());
    p->setPen(muted);
    p->drawText(r, Qt::AlignCenter, u"對話從這裡開始"_s);
}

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
    for (const HitBox &h : std::as_const(m_hits)) {
        if (!h.hit || !h.rect.contains(at))
            continue;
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
    const Body b = bodyOf(m);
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

int ThreadView::cursorAt(const TextBox &box, const QPoint &at, bool onCharacter) const
{
    const QString text = selectableTextOf(box.entry);
    const std::unique_ptr<QTextLayout> layout = laidOut(text, bodyFont(), box.width);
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
    const int at0 = std::clamp(cursorAt(*box, at, true), 0, int(text.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at0);
    const qsizetype start = words.isAtBoundary() ? at0 : words.toPreviousBoundary();
    words.setPosition(at0);
    const qsizetype end = words.toNextBoundary();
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
    if (event->matches(QKeySequence::SelectAll) && m_sel) {
        selectAllIn(m_sel->key);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ThreadView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_sel && !textBoxAt(event->pos()))
        return QAbstractScrollArea::contextMenuEvent(event);
    auto *menu = new QMenu(this);
    menu->setObjectName(u"threadMenu"_s);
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
            p.drawEllipse(QRectF(kSide, y + (kHeight - kAvatar) / 2.0, kAvatar, kAvatar));
            p.drawRoundedRect(QRectF(kSide + kAvatar + kAvatarGap, y, b.width, kHeight), kBubbleRadius, kBubbleRadius);
        } else {
            p.drawRoundedRect(QRectF(width() - kSide - b.width, y, b.width, kHeight), kBubbleRadius, kBubbleRadius);
        }
        y += kHeight + kGap;
    }
}

} // namespace widgets
