/*
 * Builds a tinted message box as one row. The row holds an optional icon at the top, a column with
 * an optional title and a selectable message, and an optional action that is centred vertically.
 * The fill, border and text colours all come from the tone; paintEvent draws the rounded
 * background.
 */
#include "widgets/common/callout.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kit {

Callout::Callout(const QString &message, StatusTone tone, std::optional<Icon> icon,
                 const QString &title, QWidget *action, QWidget *parent)
    : QWidget(parent), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::mdLg, theme::space::md, theme::space::md, theme::space::md);
    row->setSpacing(theme::space::md);
    // Colours are passed as functions of the tone, so each call recomputes them from toneColors
    // rather than keeping a fixed colour.
    const auto textColor = [tone] { return toneColors(tone).text; };
    if (icon) {
        auto *iconView = new IconView(*icon, theme::size::icon, [tone] { return toneSolid(tone); }, this);
        row->addWidget(iconView, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(theme::space::xxs);
    column->setContentsMargins(0, 0, 0, 0);
    // Only a null string skips the title: the default {} is null, but an empty non-null title
    // still gets a Text.
    if (!title.isNull()) {
        m_title = new Text(title, theme::TextStyle::titleSmall, textColor, this);
        m_title->setWordWrap(true);
        column->addWidget(m_title);
    }
    m_message = new Text(message, theme::TextStyle::bodyMedium, textColor, this);
    m_message->setWordWrap(true);
    // The message can be selected with the mouse, for example to copy an error.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    row->addLayout(column, 1);
    if (action)
        row->addWidget(action, 0, Qt::AlignVCenter);
    // The accessible name is the message, and setMessage keeps the two in step.
    setAccessibleName(message);
}

QString Callout::message() const
{
    return m_message->text();
}

void Callout::setMessage(const QString &message)
{
    m_message->setText(message);
    setAccessibleName(message);
}

void Callout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is the tone's solid colour at 18% alpha, drawn on a half-pixel inset so the 1 px
    // line is crisp.
    p.setPen(QPen(theme::withAlpha(toneSolid(m_tone), 0.18), 1));
    p.setBrush(toneColors(m_tone).fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace kit
