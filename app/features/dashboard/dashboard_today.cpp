/*
 * Builds the dashboard card for today's bookings: a completion rate with the total beside it, a
 * proportional status bar, four legend cells and a footer strip. TodayCard::setToday takes a
 * models::TodayBookings and passes it out. todayRate fills the rate text, todaySegments feeds
 * TodayBar, and todayParts fills each TodayLegend. The pending count and whether the day is empty
 * set TodayFooter's state. Each painted widget repaints on a theme change so its token colours
 * follow the theme. The header's calendar button and the footer call the two callbacks given to
 * the card, and the footer reacts only while bookings wait.
 */
#include "features/dashboard/dashboard_today.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/format.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace dashboard {

namespace {

// Side of the legend's colour square. It is also part of the legend's left margin, so the label
// and count start just past the square.
constexpr int kSquare = 10;
// Point size passed to setTextStyle for the large completion-rate figure.
constexpr double kRateSize = 32;
// The footer's fixed height, used by both size hints so the strip never grows or shrinks
// vertically.
constexpr int kFooterHeight = 44;
constexpr int kFooterWidth = 200;
constexpr double kSquareRadius = 2.5;

// A segment with a tone takes that tone's solid colour. A segment without one, the remainder of
// the day, takes the strong border colour.
QColor segmentColor(const TodaySegment &s)
{
    return s.tone ? kit::toneSolid(*s.tone) : theme::AppTheme::tokens().borderStrong;
}

} // namespace

// --- TodayBar ---

TodayBar::TodayBar(QWidget *parent) : QWidget(parent)
{
    // The height is fixed at the bar's thickness while the width expands, so the bar always fills
    // its row in the card.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read from the theme at paint time, so a repaint is all a theme change needs.
    theme::whenThemeChanges(this, [this] { update(); });
}

// The boxes are not cached. paintEvent recomputes them from these segments and the current width,
// so a resize needs no extra step.
void TodayBar::setSegments(const QList<TodaySegment> &segments)
{
    m_segments = segments;
    update();
}

// Splits the width, less one kGap between neighbours, in proportion to each count. Example: counts
// 3 and 1 at width 102 with kGap 2 leave a room of 100, giving boxes 75 and 25 wide at x 0 and 77.
// Empty output means the total is zero or the width is not positive. A zero-count segment still
// gets a zero-width box and still takes a gap.
QList<QRectF> TodayBar::boxes(const QList<TodaySegment> &segments, double width)
{
    QList<QRectF> out;
    // The sum is 64-bit, so many large counts cannot overflow before the division.
    qint64 sum = 0;
    for (const TodaySegment &s : segments)
        sum += s.count;
    if (sum <= 0 || width <= 0)
        return out;
    // One segment gives no gap. An empty list makes this -kGap, but the zero sum has already
    // returned by then.
    const double gaps = kGap * double(segments.size() - 1);
    // Clamped so a width narrower than all the gaps gives zero-width boxes rather than negative
    // ones.
    const double room = std::max(0.0, width - gaps);
    double x = 0;
    for (const TodaySegment &s : segments) {
        // Each box's share of the room is its count over the sum. The boxes fill the room exactly,
        // so the last box ends at the right edge.
        const double w = room * double(s.count) / double(sum);
        out.append(QRectF(x, 0, w, kHeight));
        x += w + kGap;
    }
    return out;
}

// The track is centred vertically in the widget. Its corner radius is half its height, which gives
// the bar pill-shaped ends.
void TodayBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(0, (height() - kHeight) / 2.0, width(), kHeight);
    const double r = kHeight / 2.0;
    QPainterPath clip;
    clip.addRoundedRect(track, r, r);
    // With no segments at all, the whole track shows the muted fill as an empty bar.
    if (m_segments.isEmpty()) {
        p.fillPath(clip, theme::AppTheme::tokens().fillMuted);
        return;
    }
    // The bar's ends are round; inner segment edges stay square.
    p.setClipPath(clip);
    // boxes returns either one rectangle per segment or none, so index i always matches
    // m_segments[i]. The rectangles start at y 0 and are moved down to the track.
    const QList<QRectF> rects = boxes(m_segments, width());
    for (int i = 0; i < rects.size(); ++i)
        p.fillRect(rects[i].translated(0, track.top()), segmentColor(m_segments[i]));
}

// --- TodayLegend ---

TodayLegend::TodayLegend(QWidget *parent) : QWidget(parent)
{
    // The left margin leaves room for the square that paintEvent draws at x 0, plus a small gap.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSquare + theme::space::xsSm, 0, 0, 0);
    column->setSpacing(theme::space::xxs);
    m_label = new kit::ElidedText({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    column->addWidget(m_label);
    m_count = new kit::Text({}, theme::TextStyle::titleMedium, theme::Role::onSurface, this);
    // Keeps the titleMedium style but sets the count's weight to 700 (bold).
    m_count->setTextStyle(theme::TextStyle::titleMedium, 0, 700);
    column->addWidget(m_count);
    theme::whenThemeChanges(this, [this] { update(); });
}

// A zero count is shown in the faint text colour. squareColor also turns neutral for zero, so an
// empty state reads as inactive in both places.
void TodayLegend::setPart(const TodayPart &part)
{
    m_part = part;
    m_label->setText(part.label);
    m_count->setText(QString::number(part.count));
    m_count->setColor(theme::colorOf(part.count == 0 ? theme::Role::textFaint : theme::Role::onSurface));
    update();
}

QColor TodayLegend::squareColor() const
{
    // A zero count gets the strong border colour whatever the part's tone, matching the faint
    // count text.
    return m_part.count == 0 ? theme::AppTheme::tokens().borderStrong : kit::toneSolid(m_part.tone);
}

void TodayLegend::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(squareColor());
    // The square is centred on the label's line rather than on the whole widget, so it stays level
    // with the label text above the count. Example: a label centred at y 8 puts the square's top
    // at 8 - 5 + 0.5 = 3.5.
    const double y = (m_label->geometry().center().y()) - kSquare / 2.0 + 0.5;
    p.drawRoundedRect(QRectF(0, y, kSquare, kSquare), kSquareRadius, kSquareRadius);
}

// --- TodayFooter ---

TodayFooter::TodayFooter(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

// The footer is enabled only while bookings wait. A disabled button emits no clicked, so onList is
// reachable only when there is something to confirm. The accessible name follows the same message
// that is painted.
void TodayFooter::setState(qint64 pending, bool emptyDay)
{
    m_pending = pending;
    m_emptyDay = emptyDay;
    setEnabled(pending > 0);
    setCursor(pending > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(message());
    update();
}

// Pending bookings take priority. Otherwise emptyDay chooses between a note that bookings will
// appear here and a note that everything is confirmed.
QString TodayFooter::message() const
{
    if (m_pending > 0)
        return QString::number(m_pending) + u" 筆預約等你確認"_s;
    return m_emptyDay ? u"有新預約時會即時出現在這裡"_s : u"今天的預約都已確認"_s;
}

QSize TodayFooter::sizeHint() const
{
    return {kFooterWidth, kFooterHeight};
}

QSize TodayFooter::minimumSizeHint() const
{
    // A minimum width of zero lets the card shrink. The message is then elided in paintEvent
    // instead of widening the layout.
    return {0, kFooterHeight};
}

void TodayFooter::enterEvent(QEnterEvent *event)
{
    // The hover flag changes the fill only while waiting, but both hover changes repaint.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TodayFooter::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Painted from both ends: the background, then the icon at the left margin. While waiting, the
// chevron sits at the right margin with the call-to-action text to its left. The message fills
// whatever remains between the two and is elided at its end.
void TodayFooter::paintEvent(QPaintEvent *)
{
    const bool waiting = m_pending > 0;
    const kit::ToneColors tone = kit::toneColors(waiting ? StatusTone::warning : StatusTone::neutral);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = tone.fill;
    // Hovering an actionable footer blends 12% toward the warning colour, giving feedback only
    // where a click does something.
    if (waiting && m_hovered)
        fill = theme::lerpColor(fill, kit::toneSolid(StatusTone::warning), 0.12);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), theme::radius::control, theme::radius::control);
    const double icon = theme::size::iconMedium;
    double x = theme::space::md;
    kit::paintIcon(&p, QRectF(x, (height() - icon) / 2, icon, icon), waiting ? Icon::hourglass : Icon::checkCircle,
                   waiting ? kit::toneSolid(StatusTone::warning) : tone.text);
    x += icon + theme::space::sm;
    p.setPen(tone.text);
    // The weight is 600 while waiting. Zero is passed otherwise, and what that means is left to
    // theme::font.
    QFont font = theme::font(theme::TextStyle::bodyMedium, 0, waiting ? 600 : 0);
    p.setFont(font);
    double right = width() - theme::space::md;
    if (waiting) {
        const QString go = u"前往確認"_s;
        const QFontMetrics fm(font);
        const double chevron = theme::size::iconSmall;
        kit::paintIcon(&p, QRectF(right - chevron, (height() - chevron) / 2, chevron, chevron), Icon::chevronRight,
                       tone.text);
        right -= chevron + theme::space::xxs;
        const double w = fm.horizontalAdvance(go);
        p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, go);
        // After the right-side pieces are placed, `right` marks where the message must stop, with
        // md spacing before the action text.
        right -= w + theme::space::md;
    }
    const QFontMetrics fm(font);
    // Width clamped at zero, so a very narrow footer elides the whole message instead of passing a
    // negative width.
    p.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(message(), Qt::ElideRight, int(std::max(0.0, right - x))));
}

// --- TodayCard ---

TodayCard::TodayCard(std::function<void()> onCalendar, std::function<void()> onList, QWidget *parent)
    : kit::SectionCard(u"今日預約"_s, u"依狀態統計，每分鐘更新"_s, Icon::event, new QWidget,
                       QMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::xl),
                       new kit::Button(u"開啟日曆"_s, kit::Button::Variant::text), u"bookings"_s, false, parent)
{
    // Object names give lookups by findChild a stable handle on the card and its parts.
    setObjectName(u"todayCard"_s);
    // Takes the first kit::Button that findChild reaches under the card as the header's calendar
    // action. This relies on the body, built below, holding no earlier button.
    auto *open = findChild<kit::Button *>();
    open->setObjectName(u"todayOpenCalendar"_s);
    // Either callback may be empty. It is checked at click time, so a card with no calendar or
    // list handler simply ignores clicks.
    connect(open, &QAbstractButton::clicked, this, [onCalendar] {
        if (onCalendar)
            onCalendar();
    });
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(theme::space::sm);
    m_rate = new kit::Text({}, theme::TextStyle::displaySmall, theme::Role::onSurface, body());
    m_rate->setObjectName(u"todayRate"_s);
    m_rate->setTextStyle(theme::TextStyle::displaySmall, kRateSize, 700);
    // Baseline alignment keeps the large rate figure and the small caption on one text line.
    top->addWidget(m_rate, 0, Qt::AlignBaseline);
    top->addWidget(new kit::Text(u"完成率"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body()), 0,
                   Qt::AlignBaseline);
    // The stretch pushes the total to the row's right end.
    top->addStretch(1);
    m_total = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body());
    m_total->setObjectName(u"todayTotal"_s);
    top->addWidget(m_total, 0, Qt::AlignBaseline);
    column->addLayout(top);
    column->addSpacing(theme::space::md);
    m_bar = new TodayBar(body());
    column->addWidget(m_bar);
    column->addSpacing(theme::space::lg);
    auto *legends = new QGridLayout;
    legends->setHorizontalSpacing(theme::space::md);
    legends->setContentsMargins(0, 0, 0, 0);
    // Exactly four legend cells with equal column stretch. setToday fills only as many as
    // todayParts returns, and any other cells keep their previous part.
    for (int i = 0; i < 4; ++i) {
        auto *legend = new TodayLegend(body());
        legends->addWidget(legend, 0, i);
        legends->setColumnStretch(i, 1);
        m_legends.append(legend);
    }
    column->addLayout(legends);
    column->addSpacing(theme::space::lg);
    // This stretch takes any extra card height, so the footer stays at the card's bottom edge.
    column->addStretch(1);
    m_footer = new TodayFooter(body());
    m_footer->setObjectName(u"todayFooter"_s);
    connect(m_footer, &QAbstractButton::clicked, this, [onList] {
        if (onList)
            onList();
    });
    column->addWidget(m_footer);
}

void TodayCard::setToday(const models::TodayBookings &today)
{
    // The subtitle switches to a no-bookings note for an empty day and returns to the default text
    // otherwise.
    header()->setSubtitle(today.bookings == 0 ? u"今天還沒有預約"_s : u"依狀態統計，每分鐘更新"_s);
    m_rate->setText(todayRate(today));
    // The total runs through kit::fmtInt, which takes a double, so the count is converted before
    // formatting.
    m_total->setText(u"共 "_s + kit::fmtInt(double(today.bookings)) + u" 筆"_s);
    m_bar->setSegments(todaySegments(today));
    const QList<TodayPart> parts = todayParts(today);
    // Bounded by both lists, so a different number of parts can never index past either one.
    for (int i = 0; i < m_legends.size() && i < parts.size(); ++i)
        m_legends[i]->setPart(parts[i]);
    // bookings == 0 selects the empty-day note. When bookings exist but none are pending, the
    // footer reports all confirmed.
    m_footer->setState(today.pending, today.bookings == 0);
}

QString TodayCard::rate() const
{
    // Returns the shown text itself, exactly as setToday last formatted it.
    return m_rate->text();
}

QString TodayCard::total() const
{
    return m_total->text();
}

} // namespace dashboard
