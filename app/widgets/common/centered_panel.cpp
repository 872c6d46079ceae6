/*
 * Builds the centred card screen. The card gets padding reduced by kBleed, and the content inside
 * it gets kBleed margins. The card sits in a Stage that centres it, and the Stage sits in a
 * ScrollArea. The Stage paints the card's box and shadow on its own surface, where they are not
 * cut off at the card's edge. The panel itself paints the canvas colour, the glow and the dot
 * grid.
 */
#include "widgets/common/centered_panel.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "widgets/common/centering_host.h"
#include "widgets/common/glow.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Dot grid: 1 px dots, the first 12 px in from the top left, then one every 22 px.
constexpr double kDotRadius = 1.0;
constexpr double kDotStart = 12.0;
constexpr double kDotStep = 22.0;

// The scrolled area: centres the card and paints its box and shadow, which
// reach beyond the card.
class Stage : public CenteringHost
{
public:
    Stage(QWidget *card, int maxWidth)
        : CenteringHost(card, maxWidth, QMargins(CenteredPanel::kOuterInset, CenteredPanel::kOuterInset,
                                                 CenteredPanel::kOuterInset, CenteredPanel::kOuterInset))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The column is the card, so the card's box and shadow are painted around its geometry.
        const QRectF box = QRectF(column()->geometry());
        const double r = CenteredPanel::kCardRadius;
        paintShadow(&p, box, r, t.shadowLg());
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.surfaceRaised);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }
};

} // namespace

void paintCanvasPattern(QPainter *painter, const QRectF &area, bool dark)
{
    const double w = area.width();
    const double h = area.height();
    painter->save();
    painter->translate(area.topLeft());
    // The glow is centred above the top edge, at 10% of the height, with a radius of 0.9 of the
    // height; it is stronger in dark mode.
    paintRadialGlow(painter, QRectF(0, 0, w, h), QPointF(0.5 * w, -0.1 * h), 0.9 * h,
                    theme::argb(theme::fixed::brandGreen), dark ? 0.22 : 0.10);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(dark ? theme::withAlpha(Qt::white, 0.035)
                           : theme::withAlpha(theme::argb(theme::fixed::brandInk), 0.045));
    // With a width of 100 the dots fall at x = 12, 34, 56 and 78; nothing is drawn at or past the
    // edge.
    for (double y = kDotStart; y < h; y += kDotStep)
        for (double x = kDotStart; x < w; x += kDotStep)
            painter->drawEllipse(QPointF(x, y), kDotRadius, kDotRadius);
    painter->restore();
}

CenteredPanel::CenteredPanel(int maxWidth, QWidget *parent) : QWidget(parent), m_maxWidth(maxWidth)
{
    // The card is created without a parent; the Stage's CenteringHost constructor reparents it.
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("centeredPanelCard"));
    auto *cardLayout = new QVBoxLayout(m_card);
    // Card margins plus content margins add up to kCardPadding, so content sits at the full
    // padding while its area reaches kBleed into it.
    const int inner = kCardPadding - kBleed;
    cardLayout->setContentsMargins(inner, inner, inner, inner);
    m_content = new QWidget(m_card);
    cardLayout->addWidget(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(kBleed, kBleed, kBleed, kBleed);
    m_column->setSpacing(0);

    m_scroll = new ScrollArea(this);
    // The stage follows the viewport's width; the card adapts to it.
    m_scroll->setContent(new Stage(m_card, maxWidth));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

CenteredPanel::CenteredPanel(QWidget *child, int maxWidth, QWidget *parent)
    : CenteredPanel(maxWidth, parent)
{
    // A null child leaves the column empty.
    if (child)
        m_column->addWidget(child);
}

void CenteredPanel::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.fillRect(rect(), t.canvas);
    paintCanvasPattern(&p, QRectF(rect()), t.dark);
}

} // namespace kit
