/*
 * Paints soft round glows. A dithered radial fade is drawn into a small image, and the image is
 * scaled up to the target area. paintRadialGlow renders only the part of the circle inside the
 * area, at a quarter of the resolution, through radialGlow. radialGlow keeps the last six images
 * it rendered in a static list and returns one again when the exact same arguments come back.
 */
#include "widgets/common/glow.h"

#include <QList>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

struct Entry {
    QSize size;
    QPointF centre;
    double radius;
    QRgb color;
    double peak;
    QImage image;
};

// Past this count the oldest entry inserted is dropped. A cache hit does not move its entry to the
// front.
constexpr qsizetype kKept = 6;
// How many window pixels a pixel of a painted glow's picture covers, per side.
constexpr int kCoarse = 4;

// An ordered 4×4 threshold, so the pattern is stable from frame to frame.
constexpr float kBayer[4][4] = {{0.0f / 16, 8.0f / 16, 2.0f / 16, 10.0f / 16},
                                {12.0f / 16, 4.0f / 16, 14.0f / 16, 6.0f / 16},
                                {3.0f / 16, 11.0f / 16, 1.0f / 16, 9.0f / 16},
                                {15.0f / 16, 7.0f / 16, 13.0f / 16, 5.0f / 16}};

QImage render(const QSize &size, const QPointF &centre, double radius, const QColor &color, double peakAlpha)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Alpha falls linearly from the peak at the centre to zero at the radius. Example: a peakAlpha
    // of 0.5 gives 127.5.
    const float peak = float(std::clamp(peakAlpha, 0.0, 1.0)) * 255.0f;
    const float r = float(std::max(1.0, radius));
    const float cx = float(centre.x());
    const float cy = float(centre.y());
    // Only the circle's bounding square, clipped to the image, is visited. The +1 covers the
    // partial pixel after the ceiling.
    const int top = std::max(0, int(std::floor(cy - r)));
    const int bottom = std::min(size.height(), int(std::ceil(cy + r)) + 1);
    const int left = std::max(0, int(std::floor(cx - r)));
    const int right = std::min(size.width(), int(std::ceil(cx + r)) + 1);
    for (int y = top; y < bottom; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float dy = float(y) + 0.5f - cy;
        for (int x = left; x < right; ++x) {
            const float dx = float(x) + 0.5f - cx;
            const float d = std::sqrt(dx * dx + dy * dy) / r;
            if (d >= 1.0f)
                continue;
            // The threshold is added before truncating, so a fractional alpha dithers. Example:
            // 63.75 gives 64 where the threshold is at least 0.25, and 63 elsewhere.
            const int a = std::min(255, int(peak * (1.0f - d) + kBayer[y & 3][x & 3]));
            if (a > 0)
                line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return image;
}

} // namespace

QImage radialGlow(const QSize &size, const QPointF &centre, double radius, const QColor &color, double peakAlpha)
{
    static QList<Entry> kept;
    for (const Entry &e : kept) {
        // A match needs every argument to compare equal, the doubles exactly, so a centre that
        // moves by a fraction renders again.
        if (e.size == size && e.centre == centre && e.radius == radius && e.color == color.rgba() && e.peak == peakAlpha)
            return e.image;
    }
    // The check comes after the lookup, and an empty size is never cached.
    if (size.isEmpty())
        return {};
    Entry entry{size, centre, radius, color.rgba(), peakAlpha, render(size, centre, radius, color, peakAlpha)};
    kept.prepend(entry);
    if (kept.size() > kKept)
        kept.removeLast();
    return entry.image;
}

void paintRadialGlow(QPainter *painter, const QRectF &area, const QPointF &centre, double radius,
                     const QColor &color, double peakAlpha)
{
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const QRect box = circle.intersected(area).toAlignedRect();
    if (box.isEmpty() || radius <= 0)
        return;
    // Sizes round up, so a box 50 px wide gets 13 coarse pixels. Drawn back that is 52 px, and the
    // clip to area trims the overhang.
    const QSize coarse((box.width() + kCoarse - 1) / kCoarse, (box.height() + kCoarse - 1) / kCoarse);
    // The centre is moved into the box's coordinates, and centre and radius are divided by kCoarse
    // to match the smaller image.
    const QImage image = radialGlow(coarse, (centre - QPointF(box.topLeft())) / kCoarse, radius / kCoarse, color,
                                    peakAlpha);
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    // Smooth scaling blends the coarse pixels and the dither when the image is drawn four times
    // larger.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(box.topLeft()), QSizeF(coarse * kCoarse)), image);
    painter->restore();
}

} // namespace kit
