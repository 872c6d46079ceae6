/*
 * Paints a contact's round avatar with a caller's painter. A picture, when present, is drawn
 * clipped to the circle. Otherwise a soft tinted disc is drawn with the first letter of `letterOf`
 * in the tint's colour. The tint comes from ContactAvatar::tintKey of `tintName`, so the same name
 * keeps the same colour across views.
 */
#include "features/inbox/avatar_paint.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "widgets/common/contact_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace widgets {

void paintContactAvatar(QPainter *p, const QRectF &circle, const QImage &picture, const QString &tintName,
                        const QString &letterOf, const QFont &letterFont)
{
    if (!picture.isNull()) {
        // Save and restore limit the clip and smoothing hint to the picture. The letter path
        // leaves pen, brush and font changed on the caller's painter.
        p->save();
        QPainterPath clip;
        clip.addEllipse(circle);
        p->setClipPath(clip);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(circle, picture);
        p->restore();
        return;
    }
    const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(tintName));
    p->setPen(Qt::NoPen);
    p->setBrush(tint.soft);
    p->drawEllipse(circle);
    p->setPen(tint.color);
    p->setFont(letterFont);
    p->drawText(circle, Qt::AlignCenter, kit::firstLetter(letterOf));
}

} // namespace widgets
