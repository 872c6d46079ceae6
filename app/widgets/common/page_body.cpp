/*
 * Builds the scrolling page body, a column of header and cards with width-dependent insets, and
 * adds pull-to-refresh to it. Once a refresh action is set, a filter on the scroll viewport turns
 * wheel turns and left-button drags at the top of the page into a pull distance. pullTo moves and
 * fills the PullIndicator. letGo starts the refresh past kPullThreshold or shrinks the indicator
 * away. refreshDone ends the turning. m_pull, m_refreshing and m_dragFrom are the shared state.
 * Until refreshDone is called after the action, the indicator keeps turning and new pulls are
 * ignored.
 */
#include "widgets/common/page_frame.h"
#include "widgets/common/page_frame_detail.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/shadow.h"
#include "widgets/common/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

namespace {
// Room under the last card of a page body.
constexpr int kBodyBottom = 48;
} // namespace

using page_frame_detail::kPageBodyProperty;
using page_frame_detail::shortScreen;

// --- PageBody ---

namespace {

// The 96 px box holds the 40 px circle with 28 px on each side for its shadow.
constexpr int kIndicatorBox = 96;     // the circle and room for its shadow
constexpr int kIndicatorCircle = 40;
constexpr int kIndicatorRest = 12;    // the circle's top while it turns
constexpr double kIndicatorStroke = 2.5;
// A pause this long between wheel events counts as letting go of a wheel pull.
constexpr double kShrinkSeconds = 0.18;
constexpr int kWheelRestMs = 250;

// The round refresh indicator over the top of a page body: it follows a
// pull with a growing arc, turns while the refresh runs and shrinks away.
// Its timer runs only while it turns or shrinks and it is shown.
class PullIndicator : public QWidget
{
public:
    enum class State { idle, pulling, turning, shrinking };

    explicit PullIndicator(QWidget *parent) : QWidget(parent), m_ticker(new FrameTicker(this))
    {
        setObjectName(u"pageRefreshIndicator"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kIndicatorBox, kIndicatorBox);
        hide();
    }

    State state() const { return m_state; }
    bool animating() const { return m_ticker->running(); }

    // A pull stops the ticker because the arc follows the pull distance, not time.
    void pull(double progress)
    {
        m_state = State::pulling;
        m_progress = progress;
        show();
        raise();
        m_ticker->setRunning(false);
        update();
    }
    void turn()
    {
        m_state = State::turning;
        m_progress = 1;
        show();
        raise();
        // The ticker runs only if the widget is really visible, for instance not under a hidden
        // parent. Otherwise showEvent starts it later.
        m_ticker->setRunning(isVisible());
        update();
    }
    void shrink()
    {
        // There is nothing to animate when idle or off screen, so it resets straight away.
        if (m_state == State::idle || !isVisible()) {
            stop();
            return;
        }
        m_state = State::shrinking;
        // Shrink time is counted from the ticker's current reading, which paintEvent compares
        // against.
        m_shrinkFrom = m_ticker->seconds();
        m_ticker->setRunning(true);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        double scale = 1;
        if (m_state == State::shrinking) {
            // Scale falls linearly from 1 to 0 over kShrinkSeconds. For example, 0.09 s in, the
            // circle is at half size.
            scale = 1 - (m_ticker->seconds() - m_shrinkFrom) / kShrinkSeconds;
            if (scale <= 0) {
                // Not from inside the paint: hiding repaints what lies under.
                QTimer::singleShot(0, this, [this] {
                    if (m_state == State::shrinking)
                        stop();
                });
                return;
            }
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        const double d = kIndicatorCircle * scale;
        // The shrinking circle keeps its centre at the box's centre, (48, 48).
        const QRectF circle(width() / 2.0 - d / 2, (kIndicatorBox - kIndicatorCircle) / 2.0 + (kIndicatorCircle - d) / 2,
                            d, d);
        paintShadow(&p, circle, d / 2, t.shadowMd(), true);
        // Dark themes add a border, and a raised container fill, to set the circle apart from the
        // page.
        p.setPen(t.dark ? QPen(t.border, 1) : Qt::NoPen);
        p.setBrush(t.dark ? s.surfaceContainerHigh : s.surface);
        p.drawEllipse(circle);
        // Insetting a quarter of the diameter on each side makes the ring half the circle's size.
        const QRectF ring = circle.adjusted(d * 0.25, d * 0.25, -d * 0.25, -d * 0.25);
        if (m_state == State::pulling) {
            // The arc grows with the pull and turns a little with it.
            p.setOpacity(0.4 + 0.6 * std::min(1.0, m_progress));
            QPen pen(s.primary, kIndicatorStroke);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The span grows from 20° to 270° at a full pull, and the start turns back 120° per
            // unit of pull. For example, at 0.5 the arc starts at 30° and sweeps 145° clockwise.
            // Past the threshold the start keeps turning while the span stays capped.
            const double span = 20 + 250 * std::min(1.0, m_progress);
            p.drawArc(ring, int((90 - 120 * m_progress) * 16), int(-span * 16));
            return;
        }
        // The stroke thins as the circle shrinks, but never below 40% of its width.
        paintSpinner(&p, ring, s.primary, kIndicatorStroke * std::max(scale, 0.4), m_ticker->seconds());
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Showing again resumes the animation only for the states that need time.
        m_ticker->setRunning(m_state == State::turning || m_state == State::shrinking);
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_ticker->setRunning(false);
        // A shrink cut short by hiding ends idle, so a later show does not resume it. A turning
        // indicator keeps its state and resumes on show.
        if (m_state == State::shrinking)
            m_state = State::idle;
    }

private:
    void stop()
    {
        m_state = State::idle;
        m_ticker->setRunning(false);
        hide();
    }

    FrameTicker *m_ticker;
    State m_state = State::idle;
    double m_progress = 0;
    double m_shrinkFrom = 0;
};

} // namespace

int PageBody::sideInset(int width)
{
    return theme::pageGutter(width);
}

PageBody::PageBody(PageHeader *header, const QList<QWidget *> &children, int maxWidth, QWidget *parent)
    : QWidget(parent), m_header(header), m_maxWidth(maxWidth)
{
    setObjectName(u"pageBody"_s);
    setProperty(kPageBodyProperty, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new ScrollArea(this);
    outer->addWidget(m_scroll);
    // The content row holds the column with stretch 1 and a trailing zero stretch, so the column
    // widens only up to maxWidth.
    m_content = new QWidget;
    auto *row = new QHBoxLayout(m_content);
    m_columnWidget = new QWidget(m_content);
    m_columnWidget->setMaximumWidth(maxWidth);
    m_column = new QVBoxLayout(m_columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);
    m_column->addWidget(header);
    // The layout already adds lg between items, so only the difference is added here to make an
    // xxl gap under the header.
    m_column->addSpacing(theme::space::xxl - theme::space::lg);
    for (QWidget *child : children)
        m_column->addWidget(child);
    // The trailing stretch keeps the cards at the top. addChild inserts before it.
    m_column->addStretch(1);
    row->addWidget(m_columnWidget, 1);
    row->addStretch(0);
    m_scroll->setContent(m_content);
    applyInsets();
}

void PageBody::addChild(QWidget *child)
{
    // count()-1 is the trailing stretch, so the new child becomes the last card.
    m_column->insertWidget(m_column->count() - 1, child);
}

void PageBody::applyInsets()
{
    const int w = width();
    const int side = sideInset(w);
    // Below the medium breakpoint the top inset is lg. On a short screen it is xl. Otherwise it is
    // xxlXxxl.
    const int top = w < theme::breakpoint::medium ? theme::space::lg
                                                : (shortScreen(this) ? theme::space::xl : theme::space::xxlXxxl);
    m_content->layout()->setContentsMargins(side, top, side, kBodyBottom);
}

void PageBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyInsets();
    placeIndicator();
}

void PageBody::setRefreshAction(std::function<void()> action)
{
    m_refreshAction = std::move(action);
    // The indicator, the timer and the filter are created once. A later action only replaces the
    // callback. Clearing the action leaves them in place, but the filter then passes every event
    // on.
    if (!m_refreshAction || m_indicator)
        return;
    m_indicator = new PullIndicator(this);
    m_wheelRest = new QTimer(this);
    m_wheelRest->setSingleShot(true);
    m_wheelRest->setInterval(kWheelRestMs);
    connect(m_wheelRest, &QTimer::timeout, this, [this] { letGo(); });
    // Wheel turns and drags that the content leaves alone come up here.
    m_scroll->viewport()->installEventFilter(this);
    placeIndicator();
}

QWidget *PageBody::refreshIndicator() const
{
    return m_indicator;
}

bool PageBody::refreshAnimating() const
{
    return m_indicator && static_cast<PullIndicator *>(m_indicator)->animating();
}

bool PageBody::atTop() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Compared with <= so a bar at its minimum, including one with no range, counts as the top.
    return bar->value() <= bar->minimum();
}

void PageBody::placeIndicator()
{
    if (!m_indicator)
        return;
    // Slides down from above the page as the pull grows; rests while turning.
    const double travel = kIndicatorRest + kIndicatorBox;
    const double shown = m_refreshing ? 1.0 : std::min(1.0, m_pull / kPullThreshold);
    const int top = int(std::lround(-kIndicatorBox + travel * shown - (kIndicatorBox - kIndicatorCircle) / 2.0));
    m_indicator->move((width() - kIndicatorBox) / 2, top);
}

void PageBody::pullTo(double distance)
{
    // A negative distance clamps to 0, and the indicator then shrinks.
    m_pull = std::max(0.0, distance);
    auto *indicator = static_cast<PullIndicator *>(m_indicator);
    placeIndicator();
    // The progress passed on can exceed 1 when the pull goes past the threshold.
    if (m_pull > 0)
        indicator->pull(m_pull / kPullThreshold);
    else
        indicator->shrink();
}

void PageBody::letGo()
{
    // Ignored while refreshing or when nothing is pulled, so a stray release cannot shrink a
    // turning indicator.
    if (m_refreshing || m_pull <= 0)
        return;
    // A pull that reached the threshold starts the refresh on release. A shorter one drops back to
    // zero and shrinks.
    if (m_pull >= kPullThreshold) {
        startRefresh();
        return;
    }
    m_pull = 0;
    static_cast<PullIndicator *>(m_indicator)->shrink();
}

void PageBody::startRefresh()
{
    if (m_refreshing || !m_refreshAction)
        return;
    // State is set before the action runs, so an action that calls refreshDone at once finds
    // m_refreshing true and ends the turn properly.
    m_refreshing = true;
    m_pull = 0;
    m_dragFrom.reset();
    placeIndicator();
    static_cast<PullIndicator *>(m_indicator)->turn();
    // A copy: the action may set another one.
    const std::function<void()> action = m_refreshAction;
    action();
}

void PageBody::refreshDone()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    m_pull = 0;
    static_cast<PullIndicator *>(m_indicator)->shrink();
}

bool PageBody::eventFilter(QObject *watched, QEvent *event)
{
    // Only the viewport's events matter here, and only while an action is set.
    if (watched != m_scroll->viewport() || !m_refreshAction)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Touchpads report pixel deltas. A mouse wheel reports angle deltas, 120 per notch, which
        // are scaled down by kWheelPullDivisor.
        const int dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                     : wheel->angleDelta().y() / kWheelPullDivisor;
        // m_wheelScrolled is fixed at the start of each wheel gesture, when the rest timer is
        // idle. A gesture that began away from the top, or with a downward scroll (negative dy),
        // never pulls, even after it reaches the top.
        if (!m_wheelRest->isActive())
            m_wheelScrolled = !atTop() || dy < 0;
        // Restarted on every event, so letGo runs kWheelRestMs after the last one.
        m_wheelRest->start();
        // Sideways turns, the page's own scrolling and the glide after a
        // flick on a touchpad never pull.
        if (m_refreshing || m_wheelScrolled || !atTop() || wheel->phase() == Qt::ScrollMomentum
            || wheel->angleDelta().x() != 0 || dy == 0 || (dy < 0 && m_pull <= 0))
            return false;
        // Returning true keeps the page from scrolling too. A negative dy during a pull lowers the
        // pull. Reaching the threshold starts the refresh at once, without waiting for the rest
        // timer.
        pullTo(m_pull + dy);
        if (m_pull >= kPullThreshold)
            startRefresh();
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left press at the top records an origin. The press itself still reaches the
        // content.
        if (mouse->button() == Qt::LeftButton && !m_refreshing && atTop())
            m_dragFrom = mouse->position();
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragFrom || !(mouse->buttons() & Qt::LeftButton) || m_refreshing)
            return false;
        // The pull is measured from the press point and damped by kDragResistance, so dragging
        // back up lowers it.
        const double dy = mouse->position().y() - m_dragFrom->y();
        // Moving up with no pull under way is left to the content.
        if (dy <= 0 && m_pull <= 0)
            return false;
        pullTo(dy * kDragResistance);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragFrom && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_dragFrom.reset();
            // Read before letGo resets m_pull. The release is consumed only if a pull was under
            // way, so a plain click still reaches the content.
            const bool pulling = m_pull > 0;
            letGo();
            return pulling;
        }
        return false;
    default:
        return false;
    }
}

} // namespace kit
