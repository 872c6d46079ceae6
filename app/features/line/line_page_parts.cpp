/*
 * Small pieces for the LINE page: a container that places two children in a row or a column
 * depending on its width, an avatar framed by a ring in the LINE group colour, and a card with a
 * warning stripe. The ring and the card repaint on theme changes.
 */
#include "features/line/line_page_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/contact_avatar.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets::line {

QWidget *SideBySide::topAligned(QWidget *child)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The trailing stretch takes any extra height, so the child keeps its own height when the
    // other column is taller.
    layout->addStretch(1);
    return column;
}

SideBySide::SideBySide(QWidget *first, QWidget *second, int firstStretch, int secondStretch, int wideFrom,
                       QWidget *parent)
    : QWidget(parent), m_wideFrom(wideFrom)
{
    // The layout starts stacked; resizeEvent picks the real direction from the width.
    m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(theme::space::lg);
    m_box->addWidget(topAligned(first), firstStretch);
    m_box->addWidget(topAligned(second), secondStretch);
}

void SideBySide::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With wideFrom 900, a width of 900 gives a row and 899 gives a stack. Direction is set only
    // when it changes.
    const auto direction = event->size().width() >= m_wideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_box->direction() != direction)
        m_box->setDirection(direction);
}

RingedAvatar::RingedAvatar(const QString &name, const QString &pictureUrl, QWidget *parent) : QWidget(parent)
{
    // A 4 px margin on each side: 56 + 8 = 64, with the avatar moved to (4, 4).
    setFixedSize(kAvatarSize + 8, kAvatarSize + 8);
    auto *avatar = new kit::ContactAvatar(name, pictureUrl, kAvatarSize, this);
    avatar->setObjectName(u"lineAvatar"_s);
    avatar->move(4, 4);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RingedAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::AppTheme::tokens().groupColor(u"line"_s).color, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2 px pen, centred on the edge, stays inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

WarningCard::WarningCard(QWidget *parent) : QWidget(parent)
{
    theme::whenThemeChanges(this, [this] { update(); });
}

void WarningCard::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset lets the 1 px border fall on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kit::AppCard::kRadius, kit::AppCard::kRadius);
    p.fillPath(shape, theme::AppTheme::scheme().surface);
    p.save();
    // Clipping to the rounded shape makes the 4 px stripe follow the corners. restore drops the
    // clip before the border is drawn.
    p.setClipPath(shape);
    p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), t.warning);
    p.restore();
    p.setPen(QPen(theme::withAlpha(t.warning, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace widgets::line
