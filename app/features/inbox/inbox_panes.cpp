/*
 * Draws the frames around the inbox panes. PaneCard wraps one child and either fills flat with the
 * surface colour, or, when carded, insets the child by kCardBorder inside a bordered rounded card
 * whose shape also masks the child. PaneDivider is a one-pixel line in the border colour.
 * PanelScrim is a translucent layer that hands any press to its callback. PaneCard and PaneDivider
 * repaint on theme changes, reading colours at paint time.
 */
#include "features/inbox/inbox_panes.h"

#include "features/inbox/inbox_page.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace pages {

PaneCard::PaneCard(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    theme::whenThemeChanges(this, [this] { update(); });
}

void PaneCard::setCarded(bool carded)
{
    if (carded == m_carded)
        return;
    // The mask is set or cleared before the flag changes. resizeEvent reapplies it with each new
    // size.
    clipChild(carded);
    m_carded = carded;
    layout()->setContentsMargins(carded ? QMargins(1, 1, 1, 1) * InboxPage::kCardBorder : QMargins());
    update();
}

void PaneCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    clipChild(m_carded);
}

void PaneCard::clipChild(bool carded)
{
    QWidget *child = layout()->itemAt(0)->widget();
    if (!carded) {
        child->clearMask();
        return;
    }
    // The mask covers the child's area inside the border, with a corner radius one less than the
    // card's, so the child stays within the drawn outline.
    const QSize inner = size().shrunkBy(QMargins(1, 1, 1, 1) * InboxPage::kCardBorder);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner)), theme::radius::card - 1, theme::radius::card - 1);
    child->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PaneCard::paintEvent(QPaintEvent *)
{
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    if (!m_carded) {
        p.fillRect(rect(), theme::AppTheme::scheme().surface);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.border, InboxPage::kCardBorder));
    p.setBrush(theme::AppTheme::scheme().surface);
    // The half-pixel inset keeps the antialiased outline inside the widget's rect.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

PaneDivider::PaneDivider(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(1);
    theme::whenThemeChanges(this, [this] { update(); });
}

void PaneDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::tokens().border);
}

PanelScrim::PanelScrim(QWidget *parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick))
{
    setObjectName(u"customerPanelScrim"_s);
}

void PanelScrim::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Without a scrim colour in the scheme, black is used. Either way it is drawn at 16% opacity.
    QColor c = theme::AppTheme::scheme().scrim.isValid() ? theme::AppTheme::scheme().scrim : QColor(Qt::black);
    c.setAlphaF(0.16);
    p.fillRect(rect(), c);
}

void PanelScrim::mousePressEvent(QMouseEvent *)
{
    if (m_onClick)
        m_onClick();
}

} // namespace pages
