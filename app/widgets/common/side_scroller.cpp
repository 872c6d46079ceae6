/*
 * Implements a row that scrolls sideways, with two shade widgets laid over the ends of the
 * viewport. The shades are children of the viewport. placeShades sizes them, shows or hides them
 * and raises them whenever the scroll value, the scroll range or the viewport size changes. A
 * click on a shade or a wheel turn moves the horizontal bar and forgets any revealed widget.
 * reveal stores a widget and scrolls to it at once, again after pending layout events, and again
 * on every later range change.
 */
#include "widgets/common/side_scroller.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace kit {

namespace {

// Fades from clear to the ground towards its edge of the viewport, under a
// chevron that says there is more that way; clicking scrolls that way.
class Shade : public QWidget
{
public:
    // Starts hidden, because placeShades decides when it shows. The ground is a function, so the
    // fade takes the theme's current colour at each paint.
    Shade(bool left, theme::ColorFn ground, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_left(left), m_ground(std::move(ground)), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor ground = m_ground();
        // The gradient runs from the viewport's inner side to this shade's outer edge. For the
        // left shade that is x = width to x = 0, so the full ground lands at the outer edge.
        QLinearGradient g(m_left ? QPointF(width(), 0) : QPointF(0, 0), m_left ? QPointF(0, 0) : QPointF(width(), 0));
        g.setColorAt(0, theme::withAlpha(ground, 0));
        g.setColorAt(1, ground);
        QPainter p(this);
        p.fillRect(rect(), g);
        const int icon = theme::size::iconSmall;
        // The chevron sits flush against the outer edge and is centred vertically. For example, a
        // 28-wide right shade with icon size s draws its chevron at x = 28 - s.
        paintIcon(&p, QRectF(m_left ? 0 : width() - icon, (height() - icon) / 2.0, icon, icon),
                  m_left ? Icon::chevronLeft : Icon::chevronRight, theme::roleColor(theme::Role::onSurfaceVariant));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        // The press is accepted for any button, so it never reaches the row beneath the shade.
        event->accept();
    }

private:
    bool m_left;
    theme::ColorFn m_ground;
    std::function<void()> m_onClick;
};

} // namespace

SideScroller::SideScroller(theme::ColorFn ground, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    // Most of the row's width per click, so a control half in view stays in view.
    const auto by = [this](int sign) {
        // The revealed widget is cleared so that a later range change does not pull the view back
        // to it. A 300-pixel viewport moves 200 pixels per click.
        m_revealed = nullptr;
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() + sign * viewport()->width() * 2 / 3);
    };
    // Both shades share one step lambda and differ only in sign. The left shade gets a copy of
    // ground before the right shade takes it by move.
    m_shadeLeft = new Shade(true, ground, [by] { by(-1); }, viewport());
    m_shadeRight = new Shade(false, std::move(ground), [by] { by(1); }, viewport());
    // The shades read their colours while painting, so a theme change only needs a repaint.
    theme::whenThemeChanges(this, [this] {
        m_shadeLeft->update();
        m_shadeRight->update();
    });
    const QScrollBar *bar = horizontalScrollBar();
    // Each scroll value change decides again which ends show a shade.
    connect(bar, &QScrollBar::valueChanged, this, &SideScroller::placeShades);
    // A range change means the row or the viewport changed size. The revealed widget is scrolled
    // back into view before the shades are placed.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        showRevealed();
        placeShades();
    });
}

void SideScroller::setContent(QWidget *row)
{
    setWidget(row);
    row->setAutoFillBackground(false);
    // Placed at once, so the shades match the new row's width without waiting for a scroll.
    placeShades();
}

void SideScroller::reveal(QWidget *child)
{
    m_revealed = child;
    showRevealed();
    // A row that just gained or moved widgets is laid out by posted events.
    QTimer::singleShot(0, this, [this] { showRevealed(); });
}

void SideScroller::showRevealed()
{
    // QPointer clears the widget if it is deleted, and a widget outside the current row is
    // skipped. The kShade margin keeps the widget clear of the shades.
    if (m_revealed && widget() && widget()->isAncestorOf(m_revealed))
        ensureWidgetVisible(m_revealed, kShade, 0);
}

bool SideScroller::shadeShown(Qt::Edge edge) const
{
    // isVisibleTo(this) reports whether the shade itself is set to show, even while the area is
    // hidden.
    return (edge == Qt::LeftEdge ? m_shadeLeft : m_shadeRight)->isVisibleTo(this);
}

void SideScroller::placeShades()
{
    const QScrollBar *bar = horizontalScrollBar();
    const QSize box = viewport()->size();
    m_shadeLeft->setGeometry(0, 0, kShade, box.height());
    m_shadeRight->setGeometry(box.width() - kShade, 0, kShade, box.height());
    // The left shade shows only when the row is scrolled off its start, and the right only while
    // more lies past the end. When the row fits (maximum 0), neither shows.
    m_shadeLeft->setVisible(bar->value() > bar->minimum());
    m_shadeRight->setVisible(bar->value() < bar->maximum());
    // Raised each time so that a row set later in the viewport cannot paint over the shades.
    m_shadeLeft->raise();
    m_shadeRight->raise();
}

bool SideScroller::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        placeShades();
        break;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint d = wheel->angleDelta();
        // The larger axis wins, so a plain vertical wheel scrolls sideways. For example,
        // angleDelta (10, -120) gives -120, and the bar moves by +60.
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar *bar = horizontalScrollBar();
        // Only a row that overflows takes the turn; otherwise the event goes to the base class.
        if (bar->maximum() > 0 && delta != 0) {
            m_revealed = nullptr;
            // Half the angle delta: a 120 notch moves 60 pixels. It is subtracted, so turning down
            // or right moves towards the end.
            bar->setValue(bar->value() - delta / 2);
            wheel->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}

} // namespace kit
