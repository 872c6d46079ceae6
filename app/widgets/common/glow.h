#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

class QPainter;
class QRectF;

namespace kit {

// A soft radial glow as a picture of the given size: the colour at peakAlpha
// in the centre fading linearly to nothing at the radius. Its alpha is
// dithered, since a faint gradient over a large area otherwise shows bands.
// The last few pictures are kept, so repaints at one size cost nothing.
QImage radialGlow(const QSize &size, const QPointF &centre, double radius, const QColor &color,
                  double peakAlpha);

// The same glow painted into `area` (painter coordinates, as is the centre),
// for glows as large as a window: drawn from a picture of a quarter of the
// side over the circle's box alone and smoothed up, as the glow has no
// detail; a full-size picture cost a window's worth of memory per glow and
// the time to fill it before the first frame.
void paintRadialGlow(QPainter *painter, const QRectF &area, const QPointF &centre, double radius,
                     const QColor &color, double peakAlpha);

} // namespace kit
