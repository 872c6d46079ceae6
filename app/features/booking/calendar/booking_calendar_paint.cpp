/*
 * Shared painting helpers for the calendar grid: cached fonts, the text lines of a booking, tiled
 * hatching, and the pictures of booking boxes. The grid's paintBlock asks PaintCache::pieces for a
 * box's pictures, which are cached by BoxKey, and drawPieces puts them on screen, stitching tall
 * boxes from a top, a repeated middle and a bottom strip. layFace lays out a block's text as
 * QStaticText once per box size, and paintFace draws it on every paint. Fonts and hatch tiles live
 * in function-static hashes. Box pictures and texts live in PaintCache and are dropped whole once
 * they pass a size.
 */
#include "features/booking/calendar/booking_calendar_paint.h"

#include "theme/app_theme.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/laid_texts.h"
#include "widgets/common/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

using namespace Qt::StringLiterals;
using models::Booking;

namespace booking {

namespace calendarpaint {

using theme::withAlpha;

const QFont &px(double size, int weight)
{
    static QHash<quint32, QFont> fonts;
    // The size in tenths sits above bit 16 and the weight below it; for example, 12 px at weight
    // 700 gives (120 << 16) | 700.
    const quint32 key = quint32(size * 10) << 16 | quint32(weight);
    auto it = fonts.constFind(key);
    if (it == fonts.cend())
        it = fonts.insert(key, theme::font(theme::TextStyle::bodyMedium, size, weight));
    return *it;
}

QString hmText(int minute)
{
    // Minutes of 1440 or more show as "24:00", and negative minutes clamp to 0.
    return minute >= 1440 ? u"24:00"_s : models::hm(std::max(0, minute));
}

QString nameLine(const Booking &b)
{
    // An empty customer name is replaced by a fixed placeholder. A quantity above 1 is appended,
    // so a quantity of 3 adds "・3 位".
    QString name = b.customerName.isEmpty() ? u"（未填姓名）"_s : b.customerName;
    if (b.quantity > 1)
        name += u"・"_s + QString::number(b.quantity) + u" 位"_s;
    return name;
}

QString detailLine(const Booking &b)
{
    // Joins the service label and the resource name with "・", skipping whichever is empty; the
    // result is empty when both are.
    QStringList parts;
    if (!b.serviceLabel().isEmpty())
        parts << b.serviceLabel();
    if (!b.resourceName.isEmpty())
        parts << b.resourceName;
    return parts.join(u"・"_s);
}

namespace {

constexpr int kHatchGap = 9;
// The tile is 28 gaps (252 px) wide, so the diagonals leave one edge exactly where they enter the
// opposite one.
constexpr int kHatchTile = kHatchGap * 28;

// A square of the hatching whose side is whole gaps, so copies of it meet
// without a seam.
const QImage &hatchTile(const QColor &hatch, const QColor &bg, qreal dpr)
{
    // Tiles are keyed by both colours and the pixel ratio, and this cache is never emptied.
    static QHash<QString, QImage> tiles;
    const QString key = hatch.name(QColor::HexArgb) + bg.name(QColor::HexArgb) + QString::number(dpr);
    auto it = tiles.constFind(key);
    if (it != tiles.cend())
        return *it;
    QImage tile(QSize(kHatchTile, kHatchTile) * dpr, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter q(&tile);
    q.fillRect(QRectF(0, 0, kHatchTile, kHatchTile), bg);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(QPen(hatch, 1));
    // Lines run from the bottom edge up to the right and start a full tile to the left, so the
    // tile's left half is covered as well.
    for (int x = -kHatchTile; x <= kHatchTile; x += kHatchGap)
        q.drawLine(QLineF(x, kHatchTile, x + kHatchTile, 0));
    q.end();
    return *tiles.insert(key, tile);
}

} // namespace

void paintHatchIn(QPainter &p, const QRectF &band, const QRectF &visible, const QColor &hatch, const QColor &bg)
{
    const QRectF area = band.intersected(visible);
    if (area.isEmpty())
        return;
    const QImage &tile = hatchTile(hatch, bg, p.device()->devicePixelRatioF());
    const QPoint origin = band.topLeft().toPoint();
    // Returns the tile-grid position at or before `to`, on a grid anchored at the band's corner,
    // so the hatching stays fixed to the band however it is clipped. For example, from 100 to 400
    // gives 100 + 1 × 252 = 352.
    const auto first = [](int from, double to) {
        return from + int(std::floor((to - from) / kHatchTile)) * kHatchTile;
    };
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    for (int y = first(origin.y(), area.top()); y < area.bottom(); y += kHatchTile) {
        for (int x = first(origin.x(), area.left()); x < area.right(); x += kHatchTile)
            p.drawImage(QPoint(x, y), tile);
    }
    p.restore();
}

size_t qHash(const BoxKey &k, size_t seed)
{
    // Every field of the key goes into the hash, so keys that compare equal also hash equal.
    return qHashMulti(seed, k.w, k.h, k.bg, k.accent, k.shadow, k.held, k.muted, k.bare, k.dark, k.dpr);
}

namespace {

// The box drawn with r at (1, 1) of a picture one pixel wider on each side
// and two taller below (the shadow).
void drawBox(QPainter &p, const QRectF &r, const BookingTone &tone, const QColor &bg, const BoxKey &k)
{
    // A bare box is a flat fill, inset half a pixel top and bottom, with an accent stripe up to
    // 3.5 px wide. It has no rounding, border or shadow.
    if (k.bare) {
        p.fillRect(r.adjusted(0, 0.5, 0, -0.5), bg);
        p.fillRect(QRectF(r.left(), r.top() + 0.5, std::min(3.5, r.width()), r.height() - 1), tone.accent);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // The shadow is the same rounded rect 1 px lower, drawn only for non-muted boxes in the light
    // theme.
    if (!k.muted && !k.dark) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(k.shadow));
        p.drawRoundedRect(r.translated(0, 1), 8, 8);
    }
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    // A held booking gets the strongest border (0.70); otherwise the border is 0.30 in the dark
    // theme and 0.22 in the light one.
    const double borderAlpha = k.held ? 0.70 : k.dark ? 0.30 : 0.22;
    p.setPen(QPen(withAlpha(tone.accent, borderAlpha), 1));
    p.setBrush(bg);
    p.drawRoundedRect(box, 8, 8);
    // The stripe along the left edge keeps the box's rounded corners.
    p.save();
    p.setClipRect(QRectF(r.left(), r.top(), 3.5, r.height()), Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(tone.accent);
    p.drawRoundedRect(box, 8, 8);
    p.restore();
}

QPixmap boxPicture(int w, int h, qreal dpr, const BookingTone &tone, const QColor &bg, const BoxKey &k)
{
    // The picture is 1 px wider on each side and 1 px taller above plus 2 px below, for the margin
    // and the shadow.
    QPixmap pm(QSize(w + 2, h + 3) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter q(&pm);
    // Muted blocks are faded whole; baked in, it is the same as fading each part.
    if (k.muted)
        q.setOpacity(0.7);
    drawBox(q, QRectF(1, 1, w, h), tone, bg, k);
    q.end();
    return pm;
}

QPixmap rows(const QPixmap &pm, int from, int count)
{
    const qreal dpr = pm.devicePixelRatio();
    // from and count are logical rows, so they are scaled by the pixel ratio before the copy.
    QPixmap part = pm.copy(QRect(0, int(from * dpr), pm.width(), int(count * dpr)));
    part.setDevicePixelRatio(dpr);
    return part;
}

} // namespace

void drawPieces(QPainter &p, const BoxPieces &pieces, const QPoint &at, int height, bool whole)
{
    const qreal dpr = p.device()->devicePixelRatioF();
    if (whole) {
        p.drawPixmap(at, pieces.whole);
    } else {
        const int total = height + 3;
        p.drawPixmap(at, pieces.top);
        // When there is room between the top and bottom pieces, the middle strip is repeated at
        // its own height; otherwise the step falls back to 1.
        const int step = total - kPieceTop - kPieceBottom > 0 ? kWholeBoxUpTo + 3 - kPieceTop - kPieceBottom : 1;
        // end is where the bottom piece starts: the picture's full height less that piece.
        const int end = at.y() + total - kPieceBottom;
        for (int y = at.y() + kPieceTop; y < end; y += step) {
            const int n = std::min(step, end - y);
            if (n == step)
                p.drawPixmap(QPoint(at.x(), y), pieces.middle);
            else
                p.drawPixmap(QRectF(at.x(), y, pieces.middle.width() / dpr, n), pieces.middle,
                             QRectF(0, 0, pieces.middle.width(), n * dpr));
        }
        p.drawPixmap(QPoint(at.x(), end), pieces.bottom);
    }
}

} // namespace calendarpaint

using namespace calendarpaint;

void BookingCalendarGrid::PaintCache::clearLook()
{
    // Looks drop the box pictures and the dash row and mark every face for relayout; laid-out
    // texts are kept, since their keys do not depend on colours.
    boxes.clear();
    dashes = QPixmap();
    for (Face &f : faces)
        f.ready = false;
}

const BoxPieces &BookingCalendarGrid::PaintCache::pieces(const BoxKey &k, qreal dpr, const BookingTone &tone,
                                                          const QColor &bg)
{
    auto it = boxes.constFind(k);
    if (it != boxes.cend())
        return *it;
    // Past 512 entries the whole cache is emptied at once instead of evicting single entries.
    if (boxes.size() > 512)
        boxes.clear();
    BoxPieces made;
    if (k.h > 0) {
        made.whole = boxPicture(k.w, k.h, dpr, tone, bg, k);
    } else {
        // Taller boxes are cut from one picture of height kWholeBoxUpTo, into top, middle and
        // bottom strips.
        const QPixmap proto = boxPicture(k.w, kWholeBoxUpTo, dpr, tone, bg, k);
        const int total = kWholeBoxUpTo + 3;
        made.top = rows(proto, 0, kPieceTop);
        made.middle = rows(proto, kPieceTop, total - kPieceTop - kPieceBottom);
        made.bottom = rows(proto, total - kPieceBottom, kPieceBottom);
    }
    return *boxes.insert(k, made);
}

QStaticText BookingCalendarGrid::PaintCache::text(const QString &value, const QFont &font, quint32 fontKey, double width,
                                                  bool twoLines)
{
    // The key joins the text, the font key, the width in quarter pixels and the line mode, with
    // 0x1f as separator.
    QString key = value;
    key += QChar(0x1f);
    key += QString::number(fontKey);
    key += QChar(0x1f);
    key += QString::number(int(width * 4));
    key += twoLines ? u'2' : u'1';
    auto it = texts.constFind(key);
    if (it != texts.cend())
        return *it;
    // Past 8192 entries the texts are emptied at once.
    if (texts.size() > 8192)
        texts.clear();
    const QFontMetricsF fm(font);
    QStaticText st;
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    // In two-line mode the text wraps at the width and is first elided to twice the width less 8,
    // so it fits in two lines. In one-line mode a width of 0 leaves the text whole, to be cut by
    // the clip.
    if (twoLines) {
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        st.setTextOption(opt);
        st.setTextWidth(width);
        st.setText(fm.elidedText(value, Qt::ElideRight, width * 2 - 8));
    } else if (width > 0) {
        st.setText(fm.elidedText(value, Qt::ElideRight, width));
    } else {
        st.setText(value);
    }
    st.prepare(QTransform(), font);
    return *texts.insert(key, st);
}

void BookingCalendarGrid::PaintCache::layFace(Face &face, const Booking &b, bool muted, const QRect &box, double h)
{
    // The face is reset first, so fields left unset by a shorter layout cannot survive from an
    // earlier one.
    face = {};
    face.ready = true;
    face.box = box;
    // From the box's corner: the box moves as the grid scrolls.
    const QFont &timeFont = px(12, 500);
    // Lines as tall as the fonts draw them (a fallback for Chinese runs
    // taller than its size): two lines only where both fit.
    const double timeLineH = std::max(kTimeLine, QFontMetricsF(timeFont).height());
    const double nameLineH = std::max(kNameLine, QFontMetricsF(px(13, 700)).height());
    // A box uses one line when it cannot hold the top inset, the time line, the name line and the
    // bottom inset.
    const bool oneLine = h < kBlockTop + timeLineH + nameLineH + kBlockBottom;
    face.content =
        QRectF(QPointF(0, 0), box.size()).adjusted(7, oneLine ? kBlockTopShort : kBlockTop, -5, -kBlockBottom);
    const double w = face.content.width();
    const auto fontKey = [](double size, int weight, bool strike) {
        return quint32(size * 10) << 16 | quint32(weight) << 1 | quint32(strike);
    };
    const double nameSize = oneLine ? 12 : 13;
    QFont &nameFont = face.nameFont;
    nameFont = px(nameSize, 700);
    // A confirmed booking's 12 px mark and 3 px gap push the name right and narrow it by the same
    // amount.
    const double mark = b.customerConfirmedAt ? 12 + 3 : 0;
    face.nameX = mark;
    const double nameW = std::max(0.0, w - mark);
    const double timeH = QFontMetricsF(timeFont).height();
    const double nameH = QFontMetricsF(nameFont).height();
    double y = 0;
    const auto timeLine = [&](const QString &line) {
        // Cut off, not elided.
        face.first = this->text(line, timeFont, fontKey(12, 500, false), 0);
        face.firstY = y + (timeLineH - timeH) / 2;
        y += timeLineH;
    };
    const auto nameLineAt = [&](const QString &lead) {
        const QString text = lead.isEmpty() ? nameLine(b) : lead + u' ' + nameLine(b);
        face.name = this->text(text, nameFont, fontKey(nameSize, 700, muted), nameW);
        face.nameY = y;
        face.nameLineY = y;
        face.hasName = true;
        y += nameLineH;
    };
    // Layout by height: at 56 px or more, a time range then the name, plus detail from 74 px (on
    // two lines from 96 px). Shorter two-line boxes show the start time over the name; one-line
    // boxes put the start time before the name.
    if (h >= 56) {
        timeLine(fmtRange(b.start(), b.end()));
        nameLineAt({});
        const QString detail = detailLine(b);
        if (h >= 74 && !detail.isEmpty()) {
            const QFont &f = px(12, 400);
            face.detail = this->text(detail, f, fontKey(12, 400, false), w, h >= 96);
            face.detailY = h >= 96 ? y : y + (16 - QFontMetricsF(f).height()) / 2;
            face.hasDetail = true;
        }
    } else if (!oneLine) {
        timeLine(fmtHm(b.start()));
        nameLineAt({});
    } else {
        nameLineAt(fmtHm(b.start()));
    }
    // This centres the name's font height within its line: the standard line in one-line boxes,
    // the measured line otherwise.
    face.nameY += ((oneLine ? kNameLine : nameLineH) - nameH) / 2;
}

void BookingCalendarGrid::PaintCache::paintFace(QPainter &p, const Face &face, const Booking &b, const BookingTone &tone)
{
    const QRect &box = face.box;
    p.save();
    if (tone.muted)
        p.setOpacity(0.7);
    const QRectF content = face.content.translated(box.topLeft());
    // Drawing is clipped to the content rect, so a time line that is cut rather than elided ends
    // at the box's inner edge.
    p.setClipRect(content, Qt::IntersectClip);
    const QPointF in = content.topLeft();
    const QColor soft = withAlpha(tone.foreground, 0.78);
    if (!face.first.text().isEmpty()) {
        p.setFont(px(12, 500));
        p.setPen(soft);
        p.drawStaticText(in + QPointF(0, face.firstY), face.first);
    }
    if (face.hasName) {
        if (b.customerConfirmedAt) {
            // The confirmed mark, icon only.
            const QRectF mark(in.x(), in.y() + face.nameLineY + 2.5, 12, 12);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::AppTheme::tokens().success);
            p.drawEllipse(mark);
            kit::paintIcon(&p, mark.adjusted(2, 2, -2, -2), kit::Icon::check, QColor(Qt::white));
        }
        p.setFont(face.nameFont);
        p.setPen(tone.foreground);
        p.drawStaticText(in + QPointF(face.nameX, face.nameY), face.name);
        if (tone.muted)
            strikeThrough(&p, face.nameFont, in + QPointF(face.nameX, face.nameY), face.name.size().width());
    }
    if (face.hasDetail) {
        p.setFont(px(12, 400));
        p.setPen(soft);
        p.drawStaticText(in + QPointF(0, face.detailY), face.detail);
    }
    p.restore();
}

} // namespace booking
