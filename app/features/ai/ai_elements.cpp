/*
 * Builders and small self-painted widgets for the AI pages: a section that puts an optional header
 * above a body, page gutter margins, a tappable row with hover, selection bar and divider, an
 * error state with a retry button, rounded pills and outlined chips, an overline label and a
 * five-dot meter. Pills and chips share pillSize() for their size hint and paintPillContent() for
 * the icon and elided label, so both stay in step when the padding or font changes. Colours are
 * read from the theme while painting, and rows repaint when the theme changes.
 */
#include "features/ai/public/ai_elements.h"

#include "features/ai/data/ai.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/text.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// The selection bar: 3 px wide, kept 8 px from the row's top and bottom.
constexpr int kBarWidth = 3;
constexpr int kBarInset = 8;
constexpr double kPillPadX = 9;
constexpr double kPillPadY = 3.5;
constexpr double kChipPadX = 8;
constexpr double kChipPadY = 3;
constexpr int kSmallIcon = 13;
constexpr int kSmallGap = 4;
constexpr double kSmallText = 12.5;
// The dot meter is 5 × 7 + 4 × 3 = 47 px wide and 7 px high.
constexpr int kDot = 7;
constexpr int kDotGap = 3;
constexpr int kDots = 5;

// Pills use weight 600 and chips 400; both are 12.5 px labelMedium.
QFont smallFont(int weight)
{
    return theme::font(theme::TextStyle::labelMedium, kSmallText, weight);
}

// A pill's size: padding, optional icon and gap, the label at 1.2 lines.
QSize pillSize(const QString &label, bool icon, double padX, double padY, int weight)
{
    // Example: a 40 px label with an icon in a pill is ceil(2 × 9 + 13 + 4 + 40) = 75 px wide; the
    // height is max(12.5 × 1.2, 13) = 15 plus 2 × 3.5 = 22 px.
    const QFontMetricsF fm(smallFont(weight));
    const double text = fm.horizontalAdvance(label);
    const double h = std::max(kSmallText * 1.2, double(kSmallIcon));
    return QSize(int(std::ceil(2 * padX + (icon ? kSmallIcon + kSmallGap : 0) + text)), int(std::ceil(h + 2 * padY)));
}

void paintPillContent(QPainter &p, const QRectF &box, const QString &label, std::optional<kit::Icon> icon,
                      const QColor &color, double padX, int weight)
{
    // The icon is centred vertically after the left padding; the label fills the rest up to the
    // right padding.
    double x = box.left() + padX;
    if (icon) {
        kit::paintIcon(&p, QRectF(x, box.center().y() - kSmallIcon / 2.0, kSmallIcon, kSmallIcon), *icon, color);
        x += kSmallIcon + kSmallGap;
    }
    p.setFont(smallFont(weight));
    p.setPen(color);
    const QRectF text(x, box.top(), box.right() - padX - x, box.height());
    // Pills and chips may be squeezed below their hint (horizontal policy Maximum), so the label
    // is elided at the right instead of clipped.
    const QString shown = QFontMetricsF(p.font()).elidedText(label, Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace

QWidget *aiWithHeader(const AiHeaderBuilder &header, QWidget *body, const QList<QWidget *> &actions)
{
    auto *section = new QWidget;
    auto *col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The builder gets the actions and no parent; if it returns null, no header row is added.
    if (header) {
        if (QWidget *h = header(actions, nullptr))
            col->addWidget(h);
    }
    col->addWidget(body, 1);
    // Without a header the actions have no place; they still go with the section.
    if (!header) {
        for (QWidget *action : actions) {
            if (action && !action->parent()) {
                action->setParent(section);
                action->hide();
            }
        }
    }
    return section;
}

QMargins aiGutter(int width, int bottom)
{
    // Left and right follow the page gutter for this width; the top is always 0.
    const int side = theme::pageGutter(width);
    return {side, 0, side, bottom};
}

// ---- hover row

AiHoverRow::AiHoverRow(QWidget *content, std::function<void()> onTap, bool selected, bool divider, QMargins padding,
                       int minHeight, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_selected(selected), m_divider(divider)
{
    auto *layout = new QVBoxLayout(this);
    // A row with a divider gets one more pixel at the bottom, where paintEvent draws the line, so
    // it never covers the content.
    layout->setContentsMargins(padding.left(), padding.top(), padding.right(), padding.bottom() + (divider ? 1 : 0));
    layout->addWidget(content);
    setMinimumHeight(minHeight);
    // Only tappable rows get the hand cursor and hover events; background() also ignores hover
    // without a tap action.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    // Colours are read when painting, so a theme change only needs a repaint.
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void AiHoverRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor AiHoverRow::background() const
{
    const auto &tokens = theme::AppTheme::tokens();
    // Selection wins over hover; an invalid colour means no fill, which paintEvent checks.
    if (m_selected)
        return tokens.selected;
    if (m_onTap && m_hover)
        return tokens.hover;
    return {};
}

void AiHoverRow::enterEvent(QEnterEvent *event)
{
    if (m_onTap) {
        m_hover = true;
        update();
    }
    QWidget::enterEvent(event);
}

void AiHoverRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void AiHoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap fires on a left release inside the row, so dragging off the row cancels it; a
    // handled release is not passed on.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AiHoverRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const QColor fill = background(); fill.isValid())
        p.fillRect(rect(), fill);
    if (m_selected) {
        // Example: a 48 px row gets a bar from y 8 to 40. The rounded rect reaches 3 px past the
        // left edge and is clipped to the bar, so only its right corners show rounded.
        const QRectF bar(0, kBarInset, kBarWidth, height() - 2 * kBarInset);
        QPainterPath path;
        path.addRoundedRect(bar.adjusted(-kBarWidth, 0, 0, 0), kBarWidth, kBarWidth);
        p.setClipRect(bar);
        p.fillPath(path, theme::AppTheme::scheme().primary);
        p.setClipping(false);
    }
    // The divider takes the bottom pixel row reserved by the layout margin.
    if (m_divider)
        p.fillRect(QRect(0, height() - 1, width(), 1), theme::AppTheme::tokens().border);
}

// ---- error view

QWidget *aiErrorView(const QString &title, const QString &message, std::function<void()> retry, bool compact,
                     QWidget *parent)
{
    auto *retryButton = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    // The connection lives as long as the button; an empty retry makes a click do nothing.
    QObject::connect(retryButton, &QAbstractButton::clicked, retryButton, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    kit::EmptyState::Options options;
    options.action = retryButton;
    options.color = theme::AppTheme::scheme().error;
    options.compact = compact;
    auto *state = new kit::EmptyState(kit::Icon::cloudOff, title, message, options);
    // Non-compact states are returned as they are; compact ones are wrapped in a box with large
    // insets, which alone gets the parent.
    if (!compact) {
        state->setParent(parent);
        return state;
    }
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(theme::insets(theme::space::lg));
    layout->addWidget(state);
    return box;
}

// ---- pill

AiPill::AiPill(const QString &label, QColor background, QColor foreground, std::optional<kit::Icon> icon,
               const QString &tooltip, QWidget *parent)
    : QWidget(parent), m_label(label), m_background(background), m_foreground(foreground), m_icon(icon)
{
    // The tooltip is set only for non-empty text; the label doubles as the accessible name.
    if (!tooltip.isEmpty())
        setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize AiPill::sizeHint() const
{
    return pillSize(m_label, m_icon.has_value(), kPillPadX, kPillPadY, 600);
}

void AiPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintPillContent(p, box, m_label, m_icon, m_foreground, kPillPadX, 600);
}

AiPill *aiSourceBadge(const QString &kind, QWidget *parent)
{
    const auto &tokens = theme::AppTheme::tokens();
    const auto &scheme = theme::AppTheme::scheme();
    // Defaults: muted fill with the help icon; ai and booking take their group tints, fallback and
    // handoff the error colours, disabled and skip_keyword keep the muted colours with a block
    // icon.
    QColor bg = tokens.fillMuted;
    QColor fg = scheme.onSurfaceVariant;
    kit::Icon icon = kit::Icon::help;
    if (kind == "ai"_L1) {
        const auto tint = tokens.groupColor(u"ai"_s);
        bg = tint.soft;
        fg = tint.color;
        icon = kit::Icon::autoAwesome;
    } else if (kind == "booking"_L1) {
        const auto tint = tokens.groupColor(u"bookings"_s);
        bg = tint.soft;
        fg = tint.color;
        icon = kit::Icon::calendarCheck;
    } else if (kind == "fallback"_L1 || kind == "handoff"_L1) {
        bg = scheme.errorContainer;
        fg = scheme.onErrorContainer;
        icon = kit::Icon::person;
    } else if (kind == "disabled"_L1 || kind == "skip_keyword"_L1) {
        icon = kit::Icon::block;
    }
    // Label and help text come from AiTestResult; a kind with empty help gets no tooltip.
    return new AiPill(models::AiTestResult::sourceLabel(kind), bg, fg, icon, models::AiTestResult::sourceHelp(kind),
                      parent);
}

// ---- meta chip

AiMetaChip::AiMetaChip(kit::Icon icon, const QString &label, const QString &tooltip, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label)
{
    setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize AiMetaChip::sizeHint() const
{
    // The outline is drawn half a pixel inside each edge: room for it, or
    // the label gets cut.
    return pillSize(m_label, true, kChipPadX, kChipPadY, 400) + QSize(2, 0);
}

void AiMetaChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px outline falls on whole pixels instead of blurring across
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::AppTheme::tokens().border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintPillContent(p, box, m_label, m_icon, theme::AppTheme::scheme().onSurfaceVariant, kChipPadX, 400);
}

// ---- overline

QWidget *aiOverline(const QString &text, QWidget *parent)
{
    auto *label = new kit::Text(text, theme::TextStyle::labelMedium, [] { return theme::AppTheme::tokens().textFaint; },
                                parent);
    QFont f = theme::font(theme::TextStyle::labelMedium, 0, 600);
    // Extra spacing of 0.4 px between letters, in absolute units rather than a percentage.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(f);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// ---- dots

AiDots::AiDots(int value, QWidget *parent) : QWidget(parent), m_value(value)
{
    // Always 47 × 7; the accessible name reads the filled count out of five.
    setFixedSize(sizeHint());
    setAccessibleName(QString::number(filled()) + u"／5"_s);
}

int AiDots::filled() const
{
    // Example: -2 shows no dots, 8 shows all five.
    return std::clamp(m_value, 0, kDots);
}

QSize AiDots::sizeHint() const
{
    return {kDots * kDot + (kDots - 1) * kDotGap, kDot};
}

void AiDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor on = theme::AppTheme::tokens().groupColor(u"ai"_s).color;
    const QColor off = theme::AppTheme::tokens().border;
    // Dot i starts at x = i × 10; the first filled() dots take the AI tint, the rest the border
    // colour.
    for (int i = 0; i < kDots; ++i) {
        p.setBrush(i < filled() ? on : off);
        p.drawEllipse(QRectF(i * (kDot + kDotGap), 0, kDot, kDot));
    }
}

} // namespace widgets
