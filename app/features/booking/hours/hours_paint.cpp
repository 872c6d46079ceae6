/*
 * Two painting helpers for the hours screens, each of which saves and restores the painter's
 * state: paintHatch clips the shared booking hatch to a rounded box, and paintPill draws a text
 * capsule.
 */
#include "features/booking/hours/hours_paint.h"

#include "theme/text_styles.h"
#include "features/booking/kit/booking_marks.h"

#include <QPainterPath>

namespace booking {

void paintHatch(QPainter &p, const QRectF &box, double radius, const QColor &line, double spacing,
                const std::optional<QColor> &ground, HatchCorners corners)
{
    if (box.width() <= 0 || box.height() <= 0)
        return;
    p.save();
    QPainterPath clip;
    // The radius is capped at half the shorter side so the rounded rect stays valid on thin boxes.
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    clip.addRoundedRect(box, r, r);
    if (corners != HatchCorners::all) {
        // Square off the side that joins the rest of the bar.
        QRectF square = box;
        // Uniting a plain rect over the far half squares off those two corners: left keeps its
        // left corners rounded, right keeps its right corners rounded.
        if (corners == HatchCorners::left)
            square.setLeft(box.center().x());
        else
            square.setRight(box.center().x());
        QPainterPath sq;
        sq.addRect(square);
        clip = clip.united(sq);
    }
    // Intersects with any clip already set instead of replacing it.
    p.setClipPath(clip, Qt::IntersectClip);
    paintBookingHatch(&p, box, line, ground, spacing);
    p.restore();
}

void paintPill(QPainter &p, const QPointF &leftCentre, const QString &text, const QColor &ink, const QColor &fill)
{
    p.save();
    const QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // Adds 7 px of padding on each side and 2 px above and below; a corner radius of half the
    // height makes the ends round.
    const QRectF box(leftCentre.x(), leftCentre.y() - fm.height() / 2 - 2, fm.horizontalAdvance(text) + 14,
                     fm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace booking
