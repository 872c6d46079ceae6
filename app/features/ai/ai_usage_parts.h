#pragma once

// What the usage cards and the history card share: the AI colour, the card
// frame and the small texts.

#include "theme/metrics.h"
#include "theme/text_styles.h"

#include <QColor>
#include <QString>

class QWidget;

namespace kit {
class Text;
} // namespace kit

namespace widgets::usageparts {

// The padding inside a usage card.
inline constexpr int kCardPad = theme::space::xl;

QColor aiColor();
// A card around `content` with the standard padding.
QWidget *wrapInCard(QWidget *self, QWidget *content);
kit::Text *mutedSmall(const QString &text, QWidget *parent);
kit::Text *figure(QWidget *parent, theme::TextStyle style = theme::TextStyle::titleLarge);

} // namespace widgets::usageparts
