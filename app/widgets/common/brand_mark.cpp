/*
 * Draws the product mark in code and, for larger marks, its shadow outside the widget's own
 * square. Small marks paint themselves in paintEvent. For marks of kShadowMinSize and up, syncFace
 * keeps a MarkFace as a sibling in the same parent. That sibling is enlarged by shadowMargins and
 * stacked under the mark, and it paints the shadow and the mark together, so the mark leaves its
 * own paint empty. event() reruns syncFace whenever position, size, visibility or parent change.
 * Both widgets draw with the same static paint functions.
 */
#include "widgets/common/brand_mark.h"

#include "app_info.h"
#include "theme/app_tokens.h"
#include "theme/fixed_colors.h"
#include "widgets/common/shadow.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kit {

namespace {

// Corner radius as a fraction of the side, shared by the clip and the shadow so they match: at a
// 100 px mark the radius is 23.5 px.
constexpr double kCornerRatio = 0.235;
constexpr double kGrid = 824.0;     // design grid: points 100..924 span the square
constexpr double kGridOrigin = 100.0;
constexpr double kBubbleRadius = 140.0;
// Straight segments approximating the spark's outline; more give a smoother curve.
constexpr int kSparkSegments = 120;

// Shadow scales with the side s: at s = 40 the offset is 4 px down and the blur 14 px.
theme::ShadowRecipe markShadow(double s)
{
    return {{theme::withAlpha(theme::argb(theme::fixed::brandGreen), 0.3), {0, 0.1 * s}, 0.35 * s}};
}

// Companion that draws the mark and its shadow, sized to the shadow's reach.
class MarkFace : public QWidget
{
public:
    // The companion takes no mouse events or focus, so clicks and tabbing reach the widgets under
    // and around it.
    MarkFace(int size, QWidget *parent) : QWidget(parent), m_size(size)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The face is the mark's geometry plus these margins, so insetting by them puts this
        // square exactly over the BrandMark's square.
        const QMargins m = BrandMark::shadowMargins(m_size);
        const QRectF square(m.left(), m.top(), m_size, m_size);
        BrandMark::paintMarkShadow(&p, square);
        BrandMark::paintMark(&p, square);
    }

private:
    int m_size;
};

} // namespace

BrandMark::BrandMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral(RAVOSK_PRODUCT_NAME));
}

// The face is parented to the mark's parent, not to the mark, so it is not destroyed with the mark
// and is deleted here; the QPointer yields null if it is already gone.
BrandMark::~BrandMark()
{
    delete m_face.data();
}

QMargins BrandMark::shadowMargins(int size)
{
    // Below the threshold there is no shadow, so the margins are zero and no face is enlarged.
    if (size < kShadowMinSize)
        return {};
    const QMarginsF m = shadowExtent(markShadow(size));
    // Each side is rounded up so the integer face geometry covers the whole fractional reach of
    // the blur.
    return {int(std::ceil(m.left())), int(std::ceil(m.top())), int(std::ceil(m.right())),
            int(std::ceil(m.bottom()))};
}

void BrandMark::paintMarkShadow(QPainter *painter, const QRectF &square)
{
    const double s = square.width();
    if (s < kShadowMinSize)
        return;
    // The radius is the same as in paintMark's clip, so the shadow follows the rounded square.
    paintShadow(painter, square, kCornerRatio * s, markShadow(s));
}

void BrandMark::paintMark(QPainter *painter, const QRectF &square)
{
    // Only the width is read, so square is expected to be square.
    const double s = square.width();
    // save/restore leave the caller's painter unchanged after the clip, translation, pen and brush
    // set below.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(square.topLeft());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, s, s), kCornerRatio * s, kCornerRatio * s);
    painter->setClipPath(clip);

    // Alignment (-0.36, -1) to (0.36, 1) of the square.
    QLinearGradient g(QPointF((1 - 0.36) * s / 2, 0), QPointF((1 + 0.36) * s / 2, s));
    g.setColorAt(0, theme::argb(theme::fixed::brandMarkTop));
    g.setColorAt(1, theme::argb(theme::fixed::brandMarkBottom));
    painter->fillRect(QRectF(0, 0, s, s), g);

    // Maps the design grid to pixels: x = 100 maps to 0 and 924 to s. At s = 824, pt(172, 214) is
    // (72, 114).
    const auto pt = [s](double x, double y) {
        return QPointF((x - kGridOrigin) / kGrid * s, (y - kGridOrigin) / kGrid * s);
    };
    const double radius = kBubbleRadius / kGrid * s;
    // The body and the triangular tail are united into one path, so a bubble is filled in one pass
    // with no seam where the tail meets the body.
    const auto bubble = [&](QPointF topLeft, QPointF bottomRight, QPointF t1, QPointF t2, QPointF tip) {
        QPainterPath body;
        body.addRoundedRect(QRectF(topLeft, bottomRight), radius, radius);
        QPainterPath tail;
        tail.moveTo(t1);
        tail.lineTo(t2);
        tail.lineTo(tip);
        tail.closeSubpath();
        return body.united(tail);
    };
    painter->setPen(Qt::NoPen);
    // The pale bubble, upper left, tail down and to the left.
    painter->setBrush(theme::argb(theme::fixed::brandMarkBubble));
    painter->drawPath(bubble(pt(172, 214), pt(612, 566), pt(236, 470), pt(372, 566), pt(176, 694)));
    // The white bubble, lower right and over it, tail down and to the right.
    painter->setBrush(Qt::white);
    painter->drawPath(bubble(pt(392, 408), pt(852, 790), pt(700, 790), pt(852, 660), pt(870, 880)));

    // The four-pointed spark: a superellipse with exponent 3.
    const QPointF c = pt(613, 612);
    const double r = 96.0 / kGrid * s;
    QPainterPath spark;
    // k runs to kSparkSegments inclusive, so the last point at t = 2π coincides with the first.
    for (int k = 0; k <= kSparkSegments; ++k) {
        const double t = k * 2 * std::numbers::pi / kSparkSegments;
        const double ct = std::cos(t);
        const double st = std::sin(t);
        // Cubing |cos| and |sin| while keeping their sign pulls the curve in towards the axes: at
        // t = π/4 each offset is about 0.354·r instead of 0.707·r. That leaves four points on the
        // axes.
        const QPointF q(c.x() + r * std::copysign(std::pow(std::abs(ct), 3), ct),
                        c.y() + r * std::copysign(std::pow(std::abs(st), 3), st));
        if (k == 0)
            spark.moveTo(q);
        else
            spark.lineTo(q);
    }
    spark.closeSubpath();
    painter->setBrush(theme::argb(theme::fixed::brandGreen));
    painter->drawPath(spark);
    painter->restore();
}

bool BrandMark::event(QEvent *event)
{
    // These events change where, or whether, the face must be shown; the event still goes on to
    // QWidget::event.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        syncFace();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void BrandMark::syncFace()
{
    // Small marks never get a face and always paint themselves.
    if (!castsShadow())
        return;
    QWidget *parent = parentWidget();
    if (!parent) {
        // Without a parent there is nowhere to put the sibling; the QPointer then reads null, so
        // paintEvent draws the mark itself.
        delete m_face.data();
        return;
    }
    // After a reparent the old face sits in the wrong parent, so it is replaced.
    if (!m_face || m_face->parentWidget() != parent) {
        delete m_face.data();
        m_face = new MarkFace(m_size, parent);
    }
    m_face->setGeometry(geometry().marginsAdded(shadowMargins(m_size)));
    // The face mirrors the mark's visibility within the shared parent, and stackUnder keeps it
    // beneath the mark.
    m_face->setVisible(isVisibleTo(parent));
    m_face->stackUnder(this);
    update();
}

void BrandMark::paintEvent(QPaintEvent *)
{
    // With a companion the mark is drawn there, together with its shadow.
    if (m_face && m_face->isVisible())
        return;
    QPainter p(this);
    paintMark(&p, QRectF(0, 0, m_size, m_size));
}

} // namespace kit
