#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

namespace kit {

// A soft radial glow as a picture of the given size: the colour at peakAlpha
// in the centre fading linearly to nothing at the radius. Its alpha is
// dithered, since a faint gradient over a large area otherwise shows bands.
// The last few pictures are kept, so repaints at one size cost nothing.
QImage radialGlow(const QSize &size, const QPointF &centre, double radius, const QColor &color,
                  double peakAlpha);

} // namespace kit
