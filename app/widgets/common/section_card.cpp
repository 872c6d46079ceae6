/*
 * Builds the pieces of a section card. SectionHeader lays out an icon chip, a wrapping title, an
 * optional subtitle and a trailing widget. SectionCard places that header, an optional divider and
 * the body inside an AppCard's child widget. CardFooter is a strip with a note and wrapping
 * actions, and IconTile paints a rounded square with an icon. Both painted widgets read theme
 * colours at paint time and repaint when the theme changes.
 */
#include "widgets/common/section_card.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kit {

namespace {

constexpr double kChipRadius = 9.6;
// Used only as the CardFooter row's margins.
constexpr QMargins kHeaderInsets(20, 13, 16, 12);
} // namespace

SectionHeader::SectionHeader(const QString &title, const QString &subtitle, Icon icon, QWidget *trailing,
                             const QString &group, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    row->addWidget(new IconChip(icon, 32, group, std::nullopt, false, this), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(theme::space::xxs);
    m_title = new Text(title, theme::TextStyle::titleMedium, theme::Role::onSurface, this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    // Always made, so that a subtitle can come and go in place.
    m_subtitle = new Text(subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    column->addWidget(m_subtitle);
    // Stretch 1 gives the text column the spare width, so the title wraps while the chip and
    // trailing widget keep their size.
    row->addLayout(column, 1);
    if (trailing) {
        // Spacer items get no layout spacing of their own, so with the row's md spacing the gap
        // before trailing comes to sm.
        row->addSpacing(theme::space::sm - theme::space::md);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    setAccessibleName(title);
}

QString SectionHeader::title() const
{
    return m_title->text();
}

QString SectionHeader::subtitle() const
{
    return m_subtitle->text();
}

void SectionHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden subtitle takes no row and no xxs gap under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

SectionCard::SectionCard(const QString &title, const QString &subtitle, Icon icon, QWidget *body,
                         QMargins padding, QWidget *trailing, const QString &group, bool divider, QWidget *parent)
    : AppCard(new QWidget, QMargins(), {}, {}, {}, parent), m_body(body)
{
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new SectionHeader(title, subtitle, icon, trailing, group);
    auto *headerBox = new QVBoxLayout;
    // The bottom inset is mdLg only when a divider follows; otherwise the body's own padding sets
    // the gap.
    headerBox->setContentsMargins(theme::space::xl, theme::space::lgXl, theme::space::lg, divider ? theme::space::mdLg : 0);
    headerBox->addWidget(m_header);
    column->addLayout(headerBox);
    if (divider)
        column->addWidget(new Rule);
    auto *bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(padding);
    if (body)
        bodyBox->addWidget(body);
    // Stretch 1 lets the body take any extra card height.
    column->addLayout(bodyBox, 1);
}

CardFooter::CardFooter(const QString &note, const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHeaderInsets);
    row->setSpacing(theme::space::md);
    // Only a null note gives a stretch; an empty but non-null one still makes a Text that takes
    // the stretch. Either way the actions stay at the right.
    if (!note.isNull()) {
        auto *text = new Text(note, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
    } else {
        row->addStretch(1);
    }
    if (!actions.isEmpty()) {
        auto *host = new QWidget(this);
        // FlowLayout wraps the actions onto further lines, right-aligned, when the footer is
        // narrow.
        auto *flow = new FlowLayout(host, theme::space::sm, theme::space::sm, Qt::AlignRight);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *a : actions)
            flow->addWidget(a);
        row->addWidget(host, 0, Qt::AlignVCenter);
    }
    theme::whenThemeChanges(this, [this] { update(); });
}

void CardFooter::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    // Inside a card the strip keeps to the card's rounded box and its border.
    AppCard::clipToCard(&p, this);
    // Translucent white in the dark theme, a fixed light colour otherwise; then a 1-pixel border
    // line runs along the top.
    p.fillRect(rect(), t.dark ? theme::withAlpha(Qt::white, 0.02) : theme::argb(theme::fixed::subtleSurfaceLight));
    p.fillRect(QRect(0, 0, width(), 1), t.border);
}

IconTile::IconTile(Icon icon, std::optional<QColor> color, std::optional<QColor> background, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color), m_background(background)
{
    setFixedSize(kSize, kSize);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    theme::whenThemeChanges(this, [this] { update(); });
}

void IconTile::paintEvent(QPaintEvent *)
{
    const QColor c = m_color.value_or(theme::AppTheme::scheme().primary);
    // The default background is the icon colour at 18% alpha in the dark theme and 10% in the
    // light one.
    const QColor bg = m_background.value_or(theme::withAlpha(c, theme::AppTheme::dark() ? 0.18 : 0.10));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), kChipRadius, kChipRadius);
    const double icon = 17.6;
    // Centres the 17.6-pixel icon, with (kSize - 17.6) / 2 on each side.
    paintIcon(&p, QRectF((kSize - icon) / 2, (kSize - icon) / 2, icon, icon), m_icon, c);
}

} // namespace kit
