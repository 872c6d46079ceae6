#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace testsupport {

// The strokes (text, icons) drawn in `area` of a grabbed image, counted by
// the colour they are drawn in. A pixel is a stroke when it stands out from
// the area's most common colour (its background); an edge blended with the
// background lies between the two, so each stroke counts for the colour
// whose blend line it lies nearer to.
struct InkCount {
    int first = 0;
    int second = 0;
};

inline InkCount inkByColour(const QImage &grabbed, const QRect &area, const QColor &first, const QColor &second)
{
    const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
    const QRect box = area.intersected(image.rect());
    QHash<QRgb, int> seen;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++seen[image.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    struct V {
        double r, g, b;
    };
    const auto v = [](QRgb c) { return V{double(qRed(c)), double(qGreen(c)), double(qBlue(c))}; };
    const V bg = v(background);
    // Distance from p to the segment bg..to.
    const auto toLine = [&](V p, V to) {
        const V d{to.r - bg.r, to.g - bg.g, to.b - bg.b};
        const V w{p.r - bg.r, p.g - bg.g, p.b - bg.b};
        const double len = d.r * d.r + d.g * d.g + d.b * d.b;
        const double t = len > 0 ? std::clamp((w.r * d.r + w.g * d.g + w.b * d.b) / len, 0.0, 1.0) : 0.0;
        const V q{w.r - t * d.r, w.g - t * d.g, w.b - t * d.b};
        return std::sqrt(q.r * q.r + q.g * q.g + q.b * q.b);
    };
    const V a = v(first.rgb()), b = v(second.rgb());
    InkCount out;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const V p = v(image.pixel(x, y));
            const double off = std::sqrt((p.r - bg.r) * (p.r - bg.r) + (p.g - bg.g) * (p.g - bg.g) +
                                         (p.b - bg.b) * (p.b - bg.b));
            if (off < 48)
                continue;
            (toLine(p, a) <= toLine(p, b) ? out.first : out.second) += 1;
        }
    return out;
}

// The strokes of one row of an open menu, as the menu shows it now.
inline InkCount menuRowInk(QMenu *menu, QAction *row, const QColor &first, const QColor &second)
{
    const QImage shot = menu->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Inside the row: its edges may touch the menu's frame.
    const QRect r = menu->actionGeometry(row).adjusted(2, 2, -2, -2);
    return inkByColour(shot, QRect((QPointF(r.topLeft()) * dpr).toPoint(), r.size() * dpr), first, second);
}

// The menu's row of that text, or null.
inline QAction *menuRow(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace testsupport
