#pragma once

// What the report cards share: the group colours, the card frame, the
// column and text makers and the number format.

#include "theme/colors.h"
#include "theme/text_styles.h"
#include "widgets/common/icons.h"

#include <QColor>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace kit {
class SectionCard;
class Text;
} // namespace kit

namespace reports::parts {

// A count with the zh_TW thousands separator.
QString grouped(qint64 v);
theme::ColorFn group(const QString &key, double alpha = 1);
QColor groupNow(const QString &key, double alpha = 1);
theme::ColorFn muted();
theme::ColorFn secondary();
QColor neutralGround();
kit::SectionCard *card(const QString &title, const QString &subtitle, kit::Icon icon, QWidget *body,
                       const QString &groupKey, QWidget *trailing = nullptr);
QVBoxLayout *column(QWidget *w, int spacing = 0);
kit::Text *text(const QString &s, theme::TextStyle style, theme::ColorFn color, int weight = 0);

} // namespace reports::parts
