/*
 * Small helpers that the usage cards share: the AI group colour from the theme, a padded card
 * frame and two styles of small text.
 */
#include "features/ai/ai_usage_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/text.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets::usageparts {

QColor aiColor()
{
    // Taken from the theme's "ai" group, so it follows whatever that group's colour currently is.
    return theme::AppTheme::tokens().groupColor(u"ai"_s).color;
}

QWidget *wrapInCard(QWidget *self, QWidget *content)
{
    // Installs a layout on `self`, so `self` should not already have one; the card fills it with
    // no outer margins.
    auto *outer = new QVBoxLayout(self);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new kit::AppCard(content, theme::insets(kCardPad));
    outer->addWidget(card);
    return card;
}

kit::Text *mutedSmall(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
}

kit::Text *figure(QWidget *parent, theme::TextStyle style)
{
    // Starts empty; callers set the figure's text later.
    auto *t = new kit::Text({}, style, theme::Role::onSurface, parent);
    t->setTextStyle(style, 0, 700);
    return t;
}

} // namespace widgets::usageparts
