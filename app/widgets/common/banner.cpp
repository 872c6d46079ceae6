/*
 * Draws a full-width strip of fixed height: an icon, wrapping text and an optional action in a
 * row, over a faint tint of the colour from the colour function, repainted when the theme changes.
 */
#include "widgets/common/banner.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kit {

namespace {
constexpr QMargins kInsets(24, 9, 24, 10);
} // namespace

Banner2::Banner2(Icon icon, const QString &text, theme::ColorFn color, QWidget *action, QWidget *parent)
    : QWidget(parent), m_color(std::move(color)), m_action(action)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kInsets);
    row->setSpacing(theme::space::md);
    row->addWidget(new IconView(icon, 19, m_color, this), 0, Qt::AlignVCenter);
    m_text = new Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    row->addSpacing(theme::space::sm - theme::space::md);
    if (action)
        row->addWidget(action, 0, Qt::AlignVCenter);
    setAccessibleName(text);
    theme::whenThemeChanges(this, [this] { update(); });
}

QString Banner2::text() const
{
    return m_text->text();
}

void Banner2::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour function is called on each paint, so it must be set. The fill is 14 % in dark
    // themes and 8 % in light ones, with a 22 % line along the bottom.
    const QColor c = m_color();
    p.fillRect(rect(), theme::withAlpha(c, theme::AppTheme::dark() ? 0.14 : 0.08));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::withAlpha(c, 0.22));
}

} // namespace kit
