#include "widgets/common/field_frame.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"

#include <QtGui/QPainter>

namespace kit {

void paintFieldFrame(QPainter &p, const QRectF &rect, const FieldFrame &state)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    const bool ring = state.focused && state.enabled && !state.readOnly;
    QColor border = (!state.enabled || state.readOnly) ? t.border : t.borderStrong;
    if (state.error)
        border = s.error;
    else if (state.focused && state.enabled)
        border = state.readOnly ? theme::withAlpha(s.primary, 0.5) : s.primary;
    const double width = ring ? 2 : 1;
    const QColor fill = state.readOnly ? t.fillMuted : t.dark ? theme::argb(theme::fixed::fieldDark) : s.surface;
    const double radius = theme::radius::control - width / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, width));
    p.setBrush(fill);
    p.drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    p.restore();
}

} // namespace kit
