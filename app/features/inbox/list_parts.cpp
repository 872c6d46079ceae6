/*
 * Paints the conversation list's filter tabs and the tag-filter chip by hand. A FilterTab centres
 * its label and an optional count badge, elides the label first when space runs short, and
 * underlines itself when checked. Its size hint is measured in the bold font, which the checked
 * state uses. A TagChip draws a pill holding an icon and its text, places a clear button near the
 * pill's right end, and re-emits that button's click as cleared.
 */
#include "features/inbox/list_parts.h"

#include "features/inbox/data/inbox.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/icons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
// Pixel sizes: underline thickness, the gap between label and badge, the chip's height, and the
// clear button's square box.
constexpr int kUnderline = 2;
constexpr int kBadgeGap = 3;
constexpr int kChipHeight = 30;
constexpr int kChipClear = 24;

QFont tabFont(bool bold)
{
    // Checked tabs use weight 700, others 500.
    return theme::font(theme::TextStyle::labelMedium, 0, bold ? 700 : 500);
}
QFont badgeFont()
{
    return theme::font(theme::TextStyle::labelSmall, 0, 700);
}
} // namespace

FilterTab::FilterTab(const QString &label, bool highlight, QWidget *parent)
    : QAbstractButton(parent), m_highlight(highlight)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // The Ignored horizontal policy lets the layout squeeze tabs below their hint, and paintEvent
    // then elides the label.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, &FilterTab::updateAccessible);
    theme::whenThemeChanges(this, [this] { update(); });
    updateAccessible();
}

void FilterTab::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateAccessible();
    update();
}

void FilterTab::updateAccessible()
{
    // The count is appended after a full-width comma only when it is above zero.
    setAccessibleName(m_count > 0 ? text() + u"，"_s + QString::number(m_count) : text());
}

QSize FilterTab::sizeHint() const
{
    // sm of padding on each side. A badge adds the gap, the count's width and another sm.
    int w = QFontMetrics(tabFont(true)).horizontalAdvance(text()) + theme::space::sm * 2;
    if (m_count > 0)
        w += kBadgeGap + QFontMetrics(badgeFont()).horizontalAdvance(models::inbox::countText(m_count)) + theme::space::sm;
    return {w, kHeight};
}

QSize FilterTab::minimumSizeHint() const
{
    // A width of 0 lets the tab be squeezed to nothing.
    return {0, kHeight};
}

void FilterTab::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterTab::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FilterTab::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QFont f = tabFont(on);
    const QFontMetrics fm(f);
    const QString countText = m_count > 0 ? models::inbox::countText(m_count) : QString();
    const QFontMetrics bfm(badgeFont());
    const int badgeH = bfm.height() + 2;
    // The badge is at least as wide as it is tall, so a short count gets a circle.
    const int badgeW = countText.isEmpty() ? 0 : std::max(badgeH, bfm.horizontalAdvance(countText) + theme::space::xsSm);
    // One pixel of margin on each side. The label gets what is left after the badge and its gap,
    // never below zero.
    const int room = width() - 2;
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0, room - (badgeW ? badgeW + kBadgeGap : 0)));
    const int labelW = fm.horizontalAdvance(label);
    const int total = labelW + (badgeW ? kBadgeGap + badgeW : 0);
    // Label and badge are centred as one group. For example, with width 100, label 40, gap 3 and
    // badge 18, the total is 61 and x starts at (100 − 61) / 2 = 19.
    int x = (width() - total) / 2;
    p.setFont(f);
    p.setPen(on || m_hover ? scheme.onSurface : scheme.onSurfaceVariant);
    p.drawText(QRect(x, 0, labelW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (badgeW) {
        x += labelW + kBadgeGap;
        const QRectF box(x, (height() - badgeH) / 2.0, badgeW, badgeH);
        p.setPen(Qt::NoPen);
        // Highlighted tabs get the strong badge fill with white digits. Others get a muted fill.
        p.setBrush(m_highlight ? tokens.badge : tokens.fillMuted);
        p.drawRoundedRect(box, badgeH / 2.0, badgeH / 2.0);
        p.setFont(badgeFont());
        p.setPen(m_highlight ? QColor(Qt::white) : scheme.onSurfaceVariant);
        p.drawText(box, Qt::AlignCenter, countText);
    }
    // The checked tab's underline runs along its bottom edge across the full width.
    if (on)
        p.fillRect(QRect(0, height() - kUnderline, width(), kUnderline), scheme.primary);
}

TagChip::TagChip(QWidget *parent)
    : QWidget(parent), m_clear(new kit::IconButton(kit::Icon::close, u"清除標籤篩選"_s, this, theme::size::iconTiny))
{
    setObjectName(u"tagChip"_s);
    m_clear->setObjectName(u"tagChipClear"_s);
    m_clear->setBoxSize(kChipClear);
    // The widget is sm taller than the pill, leaving room around it.
    setFixedHeight(kChipHeight + theme::space::sm);
    connect(m_clear, &QAbstractButton::clicked, this, &TagChip::cleared);
    theme::whenThemeChanges(this, [this] { update(); });
}

void TagChip::setTag(const QString &tag)
{
    m_text = u"標籤："_s + tag;
    updateGeometry();
    update();
}

QSize TagChip::sizeHint() const
{
    // Width: the text in the regular tab font, plus the clear button, the leading icon and lg of
    // padding on each side.
    return {QFontMetrics(tabFont(false)).horizontalAdvance(m_text) + kChipClear + theme::size::iconSmall + theme::space::lg * 2,
            kChipHeight + theme::space::sm};
}

void TagChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pill starts at (sm, xs) and takes its hinted width, but never more than the widget less
    // sm on each side. paintEvent builds the same rectangle, so the two must change together.
    const QRect chip(theme::space::sm, theme::space::xs, std::min(width() - theme::space::sm * 2, sizeHint().width()),
                     kChipHeight);
    // The clear button sits 2 pixels in from the pill's right and is centred vertically: (30 − 24)
    // / 2 = 3 pixels below its top.
    m_clear->move(chip.right() - kChipClear - 2, chip.top() + (kChipHeight - kChipClear) / 2);
}

void TagChip::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect chip(theme::space::sm, theme::space::xs, std::min(width() - theme::space::sm * 2, sizeHint().width()),
                     kChipHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primaryContainer);
    p.drawRoundedRect(QRectF(chip), kChipHeight / 2.0, kChipHeight / 2.0);
    const int icon = theme::size::iconSmall;
    kit::paintIcon(&p, QRectF(chip.left() + theme::space::smMd, chip.center().y() - icon / 2.0 + 1, icon, icon),
                   kit::Icon::badge, scheme.onPrimaryContainer);
    // The text starts after the icon's inset, the icon and an xs gap, and is elided to end before
    // the clear button.
    const int x = chip.left() + theme::space::smMd + icon + theme::space::xs;
    const QFontMetrics fm(tabFont(false));
    p.setFont(tabFont(false));
    p.setPen(scheme.onPrimaryContainer);
    p.drawText(QRect(x, chip.top(), chip.right() - kChipClear - x, chip.height()), Qt::AlignVCenter,
               fm.elidedText(m_text, Qt::ElideRight, chip.right() - kChipClear - x));
}

} // namespace widgets
