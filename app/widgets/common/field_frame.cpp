/*
 * Draws the outline and ground that fields share, in two ways: with a QPainter for widgets that
 * paint themselves, or as a style sheet for a plain multi-line editor. Both read the current
 * theme's scheme and tokens when they run. The style sheet is rebuilt on each theme change, so an
 * editor follows the theme.
 */
#include "widgets/common/field_frame.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace kit {

void paintFieldFrame(QPainter &p, const QRectF &rect, const FieldFrame &state)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    // The 2 px ring appears only on a focused field that can be edited. A focused read-only field
    // keeps a 1 px outline in primary at half alpha.
    const bool ring = state.focused && state.enabled && !state.readOnly;
    QColor border = (!state.enabled || state.readOnly) ? t.border : t.borderStrong;
    // The error colour wins over focus, so a field in error keeps it while it is being edited.
    if (state.error)
        border = s.error;
    else if (state.focused && state.enabled)
        border = state.readOnly ? theme::withAlpha(s.primary, 0.5) : s.primary;
    const double width = ring ? 2 : 1;
    const QColor fill = state.readOnly ? t.fillMuted : t.dark ? theme::argb(theme::fixed::fieldDark) : s.surface;
    // The pen is centred on the path, so the rect is inset by half the pen width and the radius is
    // shrunk to match. At width 2 that is 1 px on each side, which keeps the outer edge of the
    // stroke inside rect.
    const double radius = theme::radius::control - width / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, width));
    p.setBrush(fill);
    p.drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    p.restore();
}

void styleTextArea(QPlainTextEdit *edit)
{
    // The colours go into the sheet as fixed names, so the lambda runs once now and again on every
    // theme change.
    const auto style = [edit] {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QColor fill = t.dark ? theme::argb(theme::fixed::fieldDark) : s.surface;
        edit->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: %2px; padding: 6px 8px;"
                            u" background: %3; color: %4; } QPlainTextEdit:focus { border: 2px solid %5; }"_s
                                .arg(t.borderStrong.name())
                                .arg(theme::radius::control)
                                .arg(fill.name(), s.onSurface.name(), s.primary.name()));
    };
    style();
    theme::whenThemeChanges(edit, style);
}

} // namespace kit
