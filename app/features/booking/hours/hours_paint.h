#pragma once

// Small painting helpers of the hours screens: diagonal hatching clipped to
// a rounded box, and a small text pill.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <optional>

namespace booking {

enum class HatchCorners { all, left, right };

// Parallel diagonal lines `spacing` apart over an optional ground.
void paintHatch(QPainter &p, const QRectF &box, double radius, const QColor &line, double spacing,
                const std::optional<QColor> &ground, HatchCorners corners = HatchCorners::all);
// A capsule with the text, its left edge at `leftCentre`'s x, centred on its y.
void paintPill(QPainter &p, const QPointF &leftCentre, const QString &text, const QColor &ink, const QColor &fill);

} // namespace booking
