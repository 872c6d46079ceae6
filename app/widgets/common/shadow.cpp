#include "widgets/common/shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// A blur radius as the browsers and Flutter read it: sigma = r·0.57735 + 0.5.
double sigmaOf(double blur)
{
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

// Three box blurs in a row approximate a Gaussian closely and cost the same
// at any radius.
std::vector<int> boxSizes(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? wl : wu);
    return sizes;
}

// One running-sum pass over count values spaced stride apart.
void boxPass(const float *src, float *dst, int count, int stride, int r)
{
    const float scale = 1.0f / float(2 * r + 1);
    float acc = 0;
    for (int k = -r; k <= r; ++k)
        acc += src[std::clamp(k, 0, count - 1) * stride];
    for (int i = 0; i < count; ++i) {
        dst[i * stride] = acc * scale;
        acc += src[std::min(i + r + 1, count - 1) * stride] - src[std::max(i - r, 0) * stride];
    }
}

void blurAlpha(QImage &image, double sigma)
{
    if (sigma <= 0.5)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<float> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(line[x]));
    }
    std::vector<float> b(a.size());
    for (int box : boxSizes(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxPass(&a[size_t(y) * size_t(w)], &b[size_t(y) * size_t(w)], w, 1, r);
        for (int x = 0; x < w; ++x)
            boxPass(&b[size_t(x)], &a[size_t(x)], h, w, r);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[size_t(y) * size_t(w) + size_t(x)])), 0, 255));
    }
}

// A blurred rounded square whose middle can be stretched: the corners and
// edges are exact, the centre is flat.
QPixmap shadowTile(double radius, double blur, qreal dpr, int *marginOut, int *cornerOut)
{
    const double sigma = sigmaOf(blur);
    const int margin = int(std::ceil(sigma * 3));
    const int corner = int(std::ceil(radius)) + margin;
    const int core = 2 * corner + 2;
    const int side = core + 2 * margin;
    *marginOut = margin;
    *cornerOut = corner;
    const QString key = u"kit-shadow:%1:%2:%3"_s.arg(radius).arg(blur).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const int physical = int(std::ceil(side * dpr));
    QImage image(physical, physical, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, core, core), radius, radius);
    }
    blurAlpha(image, sigma * dpr);
    pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace

QMarginsF shadowExtent(const theme::ShadowRecipe &recipe)
{
    QMarginsF m;
    for (const auto &layer : recipe) {
        const double reach = std::ceil(sigmaOf(layer.blur) * 3);
        m.setLeft(std::max(m.left(), reach - layer.offset.x()));
        m.setRight(std::max(m.right(), reach + layer.offset.x()));
        m.setTop(std::max(m.top(), reach - layer.offset.y()));
        m.setBottom(std::max(m.bottom(), reach + layer.offset.y()));
    }
    return m;
}

void paintShadow(QPainter *painter, const QRectF &box, double radius,
                 const theme::ShadowRecipe &recipe, bool covered)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    for (const auto &layer : recipe) {
        if (layer.color.alpha() == 0)
            continue;
        int margin = 0;
        int corner = 0;
        const QPixmap tile = shadowTile(radius, layer.blur, dpr, &margin, &corner);
        const QRectF target = box.translated(layer.offset).adjusted(-margin, -margin, margin, margin);
        // Tint the black tile: draw it as a mask of the layer's colour.
        const QString key = u"kit-shadow-tint:%1:%2"_s.arg(tile.cacheKey()).arg(layer.color.rgba());
        QPixmap tinted;
        if (!QPixmapCache::find(key, &tinted)) {
            QImage img = tile.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tp(&img);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(img.rect(), QColor(layer.color.red(), layer.color.green(), layer.color.blue()));
            tp.end();
            tinted = QPixmap::fromImage(img);
            tinted.setDevicePixelRatio(dpr);
            QPixmapCache::insert(key, tinted);
        }
        const double edge = corner + margin; // logical size of each corner piece
        const double tileSide = tinted.width() / dpr;
        const auto src = [&](double x, double y, double w, double h) {
            return QRectF(x * dpr, y * dpr, w * dpr, h * dpr);
        };
        const double midW = std::max(0.0, target.width() - 2 * edge);
        const double midH = std::max(0.0, target.height() - 2 * edge);
        const double srcMid = tileSide - 2 * edge;
        const double ex = std::min(edge, target.width() / 2);
        const double ey = std::min(edge, target.height() / 2);
        painter->save();
        painter->setOpacity(painter->opacity() * layer.color.alphaF());
        const double l = target.left(), t = target.top(), r = target.right(), b = target.bottom();
        // Corners.
        painter->drawPixmap(QRectF(l, t, ex, ey), tinted, src(0, 0, ex, ey));
        painter->drawPixmap(QRectF(r - ex, t, ex, ey), tinted, src(tileSide - ex, 0, ex, ey));
        painter->drawPixmap(QRectF(l, b - ey, ex, ey), tinted, src(0, tileSide - ey, ex, ey));
        painter->drawPixmap(QRectF(r - ex, b - ey, ex, ey), tinted, src(tileSide - ex, tileSide - ey, ex, ey));
        // Edges and centre, stretched from the tile's flat middle. Under an
        // opaque box only their strips outside its straight sides show (a
        // pixel more for the box's own antialiased edge): stretching the
        // whole strips over a tall card costs more than the rest of it.
        const auto outside = [covered](double reach, double full) {
            return covered ? std::clamp(std::ceil(reach) + 1, 0.0, full) : full;
        };
        const double top = outside(box.top() - t, ey);
        const double bottom = outside(b - box.bottom(), ey);
        const double left = outside(box.left() - l, ex);
        const double right = outside(r - box.right(), ex);
        if (midW > 0) {
            if (top > 0)
                painter->drawPixmap(QRectF(l + ex, t, midW, top), tinted, src(edge, 0, srcMid, top));
            if (bottom > 0)
                painter->drawPixmap(QRectF(l + ex, b - bottom, midW, bottom), tinted,
                                    src(edge, tileSide - bottom, srcMid, bottom));
        }
        if (midH > 0) {
            if (left > 0)
                painter->drawPixmap(QRectF(l, t + ey, left, midH), tinted, src(0, edge, left, srcMid));
            if (right > 0)
                painter->drawPixmap(QRectF(r - right, t + ey, right, midH), tinted,
                                    src(tileSide - right, edge, right, srcMid));
        }
        // The middle lies inside the box, shrunk by the radius and the blur,
        // as long as the layer's offset stays within that; blending it over
        // a large card costs more than the rest of the card's paint.
        const QRectF middle(l + ex, t + ey, midW, midH);
        const bool hidden = covered && box.adjusted(radius, radius, -radius, -radius).contains(middle);
        if (midW > 0 && midH > 0 && !hidden)
            painter->drawPixmap(QRectF(l + ex, t + ey, midW, midH), tinted, src(edge, edge, srcMid, srcMid));
        painter->restore();
    }
}

} // namespace kit
