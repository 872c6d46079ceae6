/*
 * Draws the template chooser. RichMenuAreasPreview paints a scaled picture of a menu's tap areas.
 * RmTemplateCard adopts a preview and paints a border, the title with an optional badge, and up to
 * two description lines below it. RmCardGrid places the cards in two or three equal columns.
 * Heights pass upward through heightForWidth: the preview's height comes from its width, a card
 * adds its text lines, and a grid row takes its tallest card. Cards call their tap callback on
 * click, Space or Enter, and that callback may replace the grid's cards.
 */
#include "features/richmenu/dialogs/richmenu_template_cards.h"

#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using namespace models;
using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// Text laid on at most `lines` lines of `width`, the last one elided.
QStringList wrapLines(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    const QFontMetrics fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() + 1 == lines) {
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

RichMenuAreasPreview::RichMenuAreasPreview(const QString &size, const RichMenuAreas &areas,
                                           std::optional<int> currentPage, QWidget *parent)
    : QWidget(parent), m_size(size), m_areas(areas), m_current(currentPage)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    theme::whenThemeChanges(this, [this] { update(); });
}

int RichMenuAreasPreview::heightForWidth(int width) const
{
    // The preview always keeps the full-height ratio of 1686 to kRichMenuWidth, whatever the
    // menu's size.
    return int(std::lround(width * 1686.0 / kRichMenuWidth));
}

QSize RichMenuAreasPreview::sizeHint() const
{
    return {200, heightForWidth(200)};
}

void RichMenuAreasPreview::paintEvent(QPaintEvent *)
{
    const auto &sc = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double s = w / kRichMenuWidth;
    const double boxH = 1686 * s;
    // t is how far a shorter menu is pushed down: the box is always 1686 units tall, and the menu
    // takes its lower part, with (1686 - its height) units scaled above it.
    const double t = (1686 - richMenuHeight(m_size)) * s;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(sc.surfaceContainerHighest, 0.5));
    p.drawRoundedRect(QRectF(0, 0, w, boxH), 6, 6);
    if (m_areas.isEmpty()) {
        // With no areas, an icon is centred in the menu part. It is at most 28 px and at most half
        // that part's height.
        const double icon = std::min(28.0, (boxH - t) * 0.5);
        const QRectF r(w / 2 - icon / 2, t + (boxH - t) / 2 - icon / 2, icon, icon);
        kit::paintIcon(&p, r, kit::Icon::designTool, sc.onSurfaceVariant);
        return;
    }
    QFont f = theme::font(theme::TextStyle::labelMedium);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    for (int i = 0; i < int(m_areas.size()); ++i) {
        const RichMenuArea &a = m_areas.at(i);
        // Each area is inset 1.5 on every side, 3 in all, so neighbours show a gap. Width and
        // height never drop below 1.
        const QRectF r(a.x * s + 1.5, t + a.y * s + 1.5, std::max(1.0, a.w * s - 3), std::max(1.0, a.h * s - 3));
        QColor fill;
        QColor ink;
        const bool pageLink = a.action.type == u"page"_s;
        // When a current page is given, areas that do nothing or link to that page are
        // highlighted, and links to other pages are dimmed. Otherwise the first area gets the
        // primary container and the rest the secondary container.
        if (m_current && (a.action.isNoop() || (pageLink && a.action.page == *m_current))) {
            fill = sc.primary;
            ink = sc.onPrimary;
        } else if (m_current && pageLink) {
            fill = sc.surfaceContainerHighest;
            ink = sc.onSurfaceVariant;
        } else if (i == 0) {
            fill = sc.primaryContainer;
            ink = sc.onPrimaryContainer;
        } else {
            fill = sc.secondaryContainer;
            ink = sc.onSecondaryContainer;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 4, 4);
        const QString label = a.action.label;
        if (label.isEmpty())
            continue;
        // Shrunk until it fits the box, 2 inside it.
        const QRectF inner = r.adjusted(2, 2, -2, -2);
        if (inner.width() < 4 || inner.height() < 4)
            continue;
        QFont lf = f;
        const QFontMetricsF fm0(lf);
        // The font scales down by the tighter of the width and height ratios, never up. A label 80
        // px wide in a 40 px box gives a factor of 0.5, so 12 px becomes 6 px, and the size never
        // goes below 1 px.
        const double fit = std::min({1.0, inner.width() / std::max(1.0, fm0.horizontalAdvance(label)),
                                     inner.height() / std::max(1.0, fm0.height())});
        lf.setPixelSize(std::max(1, int(12 * fit)));
        p.setFont(lf);
        p.setPen(ink);
        p.drawText(inner, Qt::AlignCenter, label);
    }
}

// ---- template card

namespace {
// Padding around the card's contents.
constexpr int kCardPad = 10;
// Space between the preview and the title.
constexpr int kCardGap = 8;
} // namespace

RmTemplateCard::RmTemplateCard(const QString &title, const QString &description, RichMenuAreasPreview *preview,
                               std::function<void()> onTap, const QString &badge, bool selected, QWidget *parent)
    : QWidget(parent), m_title(title), m_description(description), m_badge(badge), m_preview(preview),
      m_onTap(std::move(onTap)), m_selected(selected)
{
    // The card becomes the preview's parent. Mouse events pass through the preview, so clicks on
    // the picture reach the card.
    m_preview->setParent(this);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    theme::whenThemeChanges(this, [this] { update(); });
}

int RmTemplateCard::heightForWidth(int width) const
{
    const QFontMetrics title(theme::font(theme::TextStyle::titleSmall));
    const QFontMetrics small(theme::font(theme::TextStyle::bodySmall));
    // Padding, the preview's height at the inner width, the gap, the title line plus 2, two
    // description lines and the bottom padding, the same stack that paintEvent draws.
    return kCardPad + m_preview->heightForWidth(width - 2 * kCardPad) + kCardGap + title.height() + 2 +
           2 * small.lineSpacing() + kCardPad;
}

QSize RmTemplateCard::sizeHint() const
{
    return {200, heightForWidth(200)};
}

void RmTemplateCard::resizeEvent(QResizeEvent *)
{
    place();
}

void RmTemplateCard::place()
{
    const int w = width() - 2 * kCardPad;
    // The preview fills the inner width at its own height for that width.
    m_preview->setGeometry(kCardPad, kCardPad, w, m_preview->heightForWidth(w));
}

void RmTemplateCard::paintEvent(QPaintEvent *)
{
    const auto &sc = AppTheme::scheme();
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(m_hover ? tk.hover : QColor(Qt::transparent));
    // A selected card gets a 2 px primary border. The focus ring is drawn only on cards that are
    // not selected, so the selection colour is not covered.
    p.setPen(m_selected ? QPen(sc.primary, 2) : QPen(tk.border, 1));
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus() && !m_selected) {
        p.setPen(QPen(tk.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
    }

    const int w = width() - 2 * kCardPad;
    // The text starts one gap below the preview's actual bottom edge.
    int y = m_preview->geometry().bottom() + 1 + kCardGap;
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall);
    const QFontMetrics tfm(titleFont);
    int badgeW = 0;
    QFont badgeFont = theme::font(theme::TextStyle::labelSmall);
    if (!m_badge.isEmpty())
        badgeW = QFontMetrics(badgeFont).horizontalAdvance(m_badge) + 12;
    // When there is a badge, the title gives up the badge's width plus a 6 gap.
    const QString title = tfm.elidedText(m_title, Qt::ElideRight, std::max(0, w - (badgeW ? badgeW + 6 : 0)));
    p.setFont(titleFont);
    p.setPen(sc.onSurface);
    p.drawText(QRect(kCardPad, y, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (badgeW) {
        const int bh = QFontMetrics(badgeFont).height() + 2;
        // The pill sits 6 past the width of the title as drawn, elided or not, and is centred on
        // the title line.
        const QRectF pill(kCardPad + tfm.horizontalAdvance(title) + 6, y + (tfm.height() - bh) / 2.0, badgeW, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(sc.tertiaryContainer);
        p.drawRoundedRect(pill, bh / 2.0, bh / 2.0);
        p.setFont(badgeFont);
        p.setPen(sc.onTertiaryContainer);
        p.drawText(pill, Qt::AlignCenter, m_badge);
    }
    y += tfm.height() + 2;
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics sfm(small);
    p.setFont(small);
    p.setPen(sc.onSurfaceVariant);
    for (const QString &line : wrapLines(m_description, small, w, 2)) {
        p.drawText(QRect(kCardPad, y, w, sfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sfm.lineSpacing();
    }
}

void RmTemplateCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap fires on release and only inside the card, so pressing and dragging off it cancels
    // the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void RmTemplateCard::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onTap) {
        m_onTap();
        return;
    }
    // Other keys go to QWidget, so focus navigation still works.
    QWidget::keyPressEvent(event);
}

void RmTemplateCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    update();
}

void RmTemplateCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

// ---- card grid

RmCardGrid::RmCardGrid(int wide, int gap, QWidget *parent) : QWidget(parent), m_wide(wide), m_gap(gap)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void RmCardGrid::setCards(const QList<RmTemplateCard *> &cards)
{
    // A tap on a card may rebuild the grid from inside the card's handler.
    for (RmTemplateCard *c : std::as_const(m_cards)) {
        // The old cards are hidden at once but deleted later, so a card whose tap handler is still
        // running is not destroyed under it.
        c->hide();
        c->deleteLater();
    }
    m_cards = cards;
    for (RmTemplateCard *c : std::as_const(m_cards)) {
        c->setParent(this);
        c->show();
    }
    // Geometry is applied at the current width straight away, and updateGeometry makes the parent
    // layout ask for the new height.
    layoutCards(width(), true);
    updateGeometry();
}

int RmCardGrid::columnsFor(int width) const
{
    // Three columns from the wide threshold up, two below it.
    return width >= m_wide ? 3 : 2;
}

int RmCardGrid::columns() const
{
    return columnsFor(width());
}

int RmCardGrid::layoutCards(int width, bool apply) const
{
    const int cols = columnsFor(width);
    // For example, width 620, gap 10 and 3 columns give (620 - 20) / 3 = 200 per card. The width
    // never drops below 1.
    const int cardW = std::max(1, (width - (cols - 1) * m_gap) / cols);
    int y = 0;
    for (int start = 0; start < int(m_cards.size()); start += cols) {
        int rowH = 0;
        for (int i = start; i < std::min(int(m_cards.size()), start + cols); ++i)
            rowH = std::max(rowH, m_cards.at(i)->heightForWidth(cardW));
        if (apply) {
            for (int i = start; i < std::min(int(m_cards.size()), start + cols); ++i)
                m_cards.at(i)->setGeometry((i - start) * (cardW + m_gap), y, cardW, rowH);
        }
        y += rowH + m_gap;
    }
    // The gap added after the last row is removed, and an empty grid has height 0.
    return m_cards.isEmpty() ? 0 : y - m_gap;
}

int RmCardGrid::heightForWidth(int width) const
{
    // The same walk as layout, without moving the cards, so the reported height always matches
    // what resizeEvent produces.
    return layoutCards(width, false);
}

QSize RmCardGrid::sizeHint() const
{
    // Preferred at the wide threshold, which lays the cards out in three columns.
    return {m_wide, heightForWidth(m_wide)};
}

QSize RmCardGrid::minimumSizeHint() const
{
    return {200, 0};
}

void RmCardGrid::resizeEvent(QResizeEvent *)
{
    layoutCards(width(), true);
}

} // namespace richmenu
