#pragma once

class QFont;
class QImage;
class QPainter;
class QRectF;
class QString;

namespace widgets {

// A contact's round picture in a painted view (a thread, a list row); without
// one, the first letter of `letterOf` on the tint `tintName` picks.
void paintContactAvatar(QPainter *p, const QRectF &circle, const QImage &picture, const QString &tintName,
                        const QString &letterOf, const QFont &letterFont);

} // namespace widgets
