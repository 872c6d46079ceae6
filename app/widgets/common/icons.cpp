#include "widgets/common/icons.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// Bodies of 24×24 line drawings; "C" stands for the tint.
QLatin1StringView body(Icon icon)
{
    switch (icon) {
    case Icon::mail:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="M3.8 7.5l8.2 5.7 8.2-5.7"/>)"_L1;
    case Icon::mailUnread:
        return R"(<path d="M14 5H5.5A2.5 2.5 0 0 0 3 7.5v9A2.5 2.5 0 0 0 5.5 19h13a2.5 2.5 0 0 0 2.5-2.5V11.5"/><path d="M3.8 7.8l8.2 5.6 3.2-2.2"/><circle cx="19" cy="5.8" r="2.6" fill="C" stroke="none"/>)"_L1;
    case Icon::mailRead:
        return R"(<path d="M3 10.2l9-6.2 9 6.2v8.3a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 18.5z"/><path d="M3.6 10.6l8.4 5.6 8.4-5.6"/>)"_L1;
    case Icon::lock:
        return R"(<rect x="4.5" y="10.5" width="15" height="10" rx="2.5"/><path d="M8 10.5V7.8a4 4 0 0 1 8 0v2.7"/><path d="M12 14.6v2.2"/>)"_L1;
    case Icon::eye:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/>)"_L1;
    case Icon::eyeOff:
        return R"(<path d="M9.9 5.8A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a16.4 16.4 0 0 1-2.6 3.4"/><path d="M6.3 7.4C3.9 9.1 2.5 12 2.5 12S6 18.5 12 18.5c1.8 0 3.3-.5 4.6-1.3"/><path d="M9.9 9.9a3 3 0 0 0 4.2 4.2"/><path d="M3.5 3.5l17 17"/>)"_L1;
    case Icon::arrowForward:
        return R"(<path d="M4.5 12h14.5M13.5 6.2l5.8 5.8-5.8 5.8"/>)"_L1;
    case Icon::personAdd:
        return R"(<circle cx="9.5" cy="8" r="3.6"/><path d="M3 19.8c0-3.4 2.9-5.8 6.5-5.8s6.5 2.4 6.5 5.8"/><path d="M19 8.2v6M16 11.2h6"/>)"_L1;
    case Icon::person:
        return R"(<circle cx="12" cy="8" r="3.8"/><path d="M4.6 20c0-3.9 3.3-6.4 7.4-6.4s7.4 2.5 7.4 6.4"/>)"_L1;
    case Icon::error:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.6v5.4"/><circle cx="12" cy="16.3" r="1.15" fill="C" stroke="none"/>)"_L1;
    case Icon::refresh:
        return R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M18.2 3.3v4.2H14"/>)"_L1;
    case Icon::swap:
        return R"(<path d="M4.5 8.5h14.5M15.5 5l3.5 3.5-3.5 3.5"/><path d="M19.5 15.5H5M8.5 12L5 15.5 8.5 19"/>)"_L1;
    case Icon::openInNew:
        return R"(<path d="M13.5 4.5h6v6"/><path d="M19.3 4.7L11 13"/><path d="M18 14v3.5a2 2 0 0 1-2 2H6.5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2H10"/>)"_L1;
    case Icon::systemUpdate:
        return R"(<path d="M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5"/><path d="M4 15.5v2.5a2.5 2.5 0 0 0 2.5 2.5h11a2.5 2.5 0 0 0 2.5-2.5v-2.5"/>)"_L1;
    case Icon::store:
        return R"(<path d="M4.5 10.5V19a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5v-8.5"/><path d="M3.2 8.6l1.5-3.9A1.8 1.8 0 0 1 6.4 3.5h11.2a1.8 1.8 0 0 1 1.7 1.2l1.5 3.9a2.6 2.6 0 0 1-5.2.4 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-2-.4z"/><path d="M10 20.5v-4.5a2 2 0 0 1 4 0v4.5"/>)"_L1;
    case Icon::block:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M5.7 5.7l12.6 12.6"/>)"_L1;
    case Icon::group:
        return R"(<circle cx="9" cy="8.5" r="3.3"/><path d="M2.8 19.5c0-3.3 2.8-5.6 6.2-5.6s6.2 2.3 6.2 5.6"/><path d="M15.6 5.4a3.3 3.3 0 0 1 0 6.2"/><path d="M17.6 14.2c2.1.7 3.6 2.5 3.6 5.3"/>)"_L1;
    case Icon::chevronRight:
        return R"(<path d="M9.5 6l6 6-6 6"/>)"_L1;
    case Icon::check:
        return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"_L1;
    case Icon::checkCircle:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.3l2.8 2.8L16.2 9.6"/>)"_L1;
    case Icon::sparkle:
        return R"(<path d="M10.5 3.5l1.9 5.1 5.1 1.9-5.1 1.9-1.9 5.1-1.9-5.1-5.1-1.9 5.1-1.9z" fill="C"/><path d="M18 14.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z" fill="C" stroke-width="1.2"/>)"_L1;
    case Icon::calendarCheck:
        return R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 10h17M8 3v4M16 3v4"/><path d="M9 15.2l2 2 4-4"/>)"_L1;
    case Icon::close:
        return R"(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>)"_L1;
    case Icon::logout:
        return R"(<path d="M14 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2H14"/><path d="M10 12h10M16.5 8.5L20 12l-3.5 3.5"/>)"_L1;
    case Icon::info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><circle cx="12" cy="7.8" r="1.15" fill="C" stroke="none"/>)"_L1;
    case Icon::warning:
        return R"(<path d="M10.3 4.3L2.9 17.2A2 2 0 0 0 4.6 20.2h14.8a2 2 0 0 0 1.7-3L13.7 4.3a2 2 0 0 0-3.4 0z"/><path d="M12 9.5v4.5"/><circle cx="12" cy="17" r="1.1" fill="C" stroke="none"/>)"_L1;
    case Icon::copy:
        return R"(<rect x="8.5" y="8.5" width="12" height="12" rx="2.5"/><path d="M15.5 8.5V6a2.5 2.5 0 0 0-2.5-2.5H6A2.5 2.5 0 0 0 3.5 6v7A2.5 2.5 0 0 0 6 15.5h2.5"/>)"_L1;
    case Icon::search:
        return R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2"/>)"_L1;
    case Icon::help:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M9.4 9.3a2.7 2.7 0 0 1 5.2 1c0 1.8-2.6 2.4-2.6 4"/><circle cx="12" cy="17.2" r="1.1" fill="C" stroke="none"/>)"_L1;
    }
    return {};
}

QByteArray svgFor(Icon icon, const QColor &color)
{
    const QString hex = color.name(QColor::HexRgb);
    QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                  "stroke=\"C\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"_s
                  + QString(body(icon)) + u"</svg>"_s;
    svg.replace(u"\"C\""_s, u'"' + hex + u'"');
    return svg.toUtf8();
}

} // namespace

QPixmap iconPixmap(Icon icon, int size, const QColor &color, qreal devicePixelRatio)
{
    const int physical = int(std::ceil(size * devicePixelRatio));
    const QString key = u"kit-icon:%1:%2:%3"_s.arg(int(icon)).arg(physical).arg(color.rgba(), 8, 16);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        QImage image(physical, physical, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svgFor(icon, color));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, physical, physical));
        p.end();
        // The tint's alpha is applied here; SVG colours are opaque.
        if (color.alpha() != 255) {
            QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(color.alphaF());
            fp.drawImage(0, 0, image);
            fp.end();
            image = faded;
        }
        pm = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pm);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

void paintIcon(QPainter *painter, const QRectF &rect, Icon icon, const QColor &color)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int size = int(std::round(std::min(rect.width(), rect.height())));
    if (size <= 0)
        return;
    const QPixmap pm = iconPixmap(icon, size, color, dpr);
    // Whole device pixels, so the line drawing stays crisp.
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    const QPointF topLeft(snap(rect.center().x() - size / 2.0), snap(rect.center().y() - size / 2.0));
    painter->drawPixmap(topLeft, pm);
}

QIcon makeIcon(Icon icon, const QColor &color)
{
    QIcon result;
    for (int size : {16, 20, 24, 32})
        result.addPixmap(iconPixmap(icon, size, color, 1.0));
    return result;
}

} // namespace kit
