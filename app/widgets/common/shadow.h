#pragma once

#include "theme/app_tokens.h"

#include <QRectF>

class QPainter;

namespace kit {

// Draws the layers of a box shadow behind a rounded box (the box itself is
// not filled). Blurred corners are rendered once per size and reused. When
// the caller fills the box opaquely afterwards (`covered`), the shadow's
// middle, which lies under the box, is not drawn.
void paintShadow(QPainter *painter, const QRectF &box, double radius,
                 const theme::ShadowRecipe &recipe, bool covered = false);

// How far the recipe's shadows reach beyond the box on each side; widgets
// that paint their own shadow keep this much margin around the box.
QMarginsF shadowExtent(const theme::ShadowRecipe &recipe);

} // namespace kit
