/*
 * Builds the dashboard's dark banner: a status dot with the date, a large title, a wrapped summary
 * and up to three action buttons on the left, and a strip of up to three figure cells beside or
 * below them. setData pushes one Data value into all of these parts. A button shows only when Data
 * lists its key, and a click reports that key through the callback given to the constructor.
 * resizeEvent calls arrange, which moves the figures under the text when the inner width drops
 * below kHeroStatsBesideFrom. Colours come from fixed values rather than the theme scheme, so the
 * gradient panel is cached in a pixmap and redrawn only when the pixel size changes.
 */
#include "features/dashboard/dashboard_hero.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/marks.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace dashboard {

namespace {

constexpr int kButtonGap = theme::space::smMd;
constexpr int kButtonPadX = theme::space::lg;
constexpr int kDotSize = 8;
constexpr int kGlowSize = 16;
constexpr double kTitleSize = 26;
constexpr double kStatValueSize = 24;
constexpr int kStatPadX = theme::space::xl;
constexpr int kStatPadY = theme::space::md;
// The light in the banner's top right corner: centre offset and radius.
constexpr double kGlowInsetX = 60;
constexpr double kGlowRaiseY = 40;
constexpr double kGlowRadius = 260;
// Opacities of white (and of the bright green) on the dark panel.
constexpr double kInertOpacity = 0.5;
constexpr double kGlassFill = 0.07;
constexpr double kGlassHover = 0.14;
constexpr double kGlassOutline = 0.22;
constexpr double kFocusOutline = 0.8;
constexpr double kStatsFill = 0.06;
constexpr double kStatsRule = 0.12;
constexpr double kDotGlow = 0.28;
constexpr double kCornerLight = 0.16;

// Converts one of the fixed banner colours, which do not follow the light or dark scheme.
QColor fixedColor(QRgb rgb)
{
    return theme::argb(rgb);
}

// Wraps a fixed colour in a ColorFn for the kit::Text widgets, which take colours as functions;
// the function always returns the same colour.
theme::ColorFn fixedFn(QRgb rgb)
{
    return [rgb] { return theme::argb(rgb); };
}

// The status dot: green with a soft glow while the cloud service runs.
class StatusDot : public QWidget
{
public:
    // Sized to the glow so the glow and the smaller dot share one centre.
    explicit StatusDot(QWidget *parent) : QWidget(parent) { setFixedSize(kGlowSize, kGlowSize); }
    void setLive(bool live)
    {
        // Repaints only when the state really changes.
        if (live != m_live) {
            m_live = live;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF c = QRectF(rect()).center();
        // When live, a 16px disc of the bright green at 28% opacity sits behind the 8px dot; an
        // idle dot has no glow.
        if (m_live) {
            p.setBrush(theme::withAlpha(fixedColor(theme::fixed::brandGreenBright), kDotGlow));
            p.drawEllipse(c, kGlowSize / 2.0, kGlowSize / 2.0);
        }
        p.setBrush(fixedColor(m_live ? theme::fixed::brandGreenBright : theme::fixed::heroDotIdle));
        p.drawEllipse(c, kDotSize / 2.0, kDotSize / 2.0);
    }

private:
    bool m_live = false;
};

} // namespace

// --- HeroButton ---

HeroButton::HeroButton(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void HeroButton::setSpec(const HeroButtonSpec &spec, bool actionable)
{
    // sizeHint depends only on the label and the badge, so the layout is asked to re-measure only
    // when the label, the badge's presence or its shown text changes.
    const bool resize = spec.label != m_spec.label || (spec.badge > 0) != (m_spec.badge > 0)
                        || kit::badgeText(spec.badge) != kit::badgeText(m_spec.badge);
    m_spec = spec;
    m_actionable = actionable;
    setText(spec.label);
    setAccessibleName(spec.label);
    setCursor(actionable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Disabling an inert button blocks clicks and focus; paintEvent draws it at half opacity.
    setEnabled(actionable);
    if (resize)
        updateGeometry();
    update();
}

QSize HeroButton::sizeHint() const
{
    const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge));
    // Must match paintEvent's layout: padding, icon, gap, label, padding, plus a gap and the
    // badge's width when the badge count is above 0.
    int w = kButtonPadX + theme::size::iconMedium + theme::space::sm + fm.horizontalAdvance(m_spec.label) + kButtonPadX;
    if (m_spec.badge > 0)
        w += theme::space::sm + kit::CountBadge::badgeSize(m_spec.badge).width();
    return {w, kHeight};
}

void HeroButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HeroButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HeroButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity is set before any drawing, so an inert button's fill, icon, text and badge are all
    // faded.
    if (!m_actionable)
        p.setOpacity(kInertOpacity);
    // Hover is ignored on inert buttons so they never light up.
    const bool hover = m_hovered && m_actionable;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink;
    QColor iconColor;
    // Primary buttons are solid white with dark ink and a green icon; the others are translucent
    // white glass on the dark panel.
    if (m_spec.primary) {
        p.setPen(Qt::NoPen);
        p.setBrush(hover ? fixedColor(theme::fixed::heroButtonHover) : QColor(Qt::white));
        ink = fixedColor(theme::fixed::heroButtonInk);
        iconColor = fixedColor(theme::fixed::brandGreen);
    } else {
        p.setPen(QPen(theme::withAlpha(Qt::white, kGlassOutline), 1));
        p.setBrush(theme::withAlpha(Qt::white, hover ? kGlassHover : kGlassFill));
        ink = Qt::white;
        iconColor = Qt::white;
    }
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    if (hasFocus()) {
        p.setPen(QPen(theme::withAlpha(Qt::white, kFocusOutline), 2));
        p.setBrush(Qt::NoBrush);
        // The focus ring sits 1px outside the button's outline, with its radius grown by 1 so the
        // two curves stay concentric.
        p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), theme::radius::control + 1, theme::radius::control + 1);
    }
    double x = kButtonPadX;
    const double iconSize = theme::size::iconMedium;
    kit::paintIcon(&p, QRectF(x, (height() - iconSize) / 2, iconSize, iconSize), m_spec.icon, iconColor);
    x += iconSize + theme::space::sm;
    p.setFont(theme::font(theme::TextStyle::labelLarge));
    p.setPen(ink);
    const QFontMetrics fm(p.font());
    const int textWidth = fm.horizontalAdvance(m_spec.label);
    // The text box is the measured advance plus one pixel, and x then moves on by the advance, so
    // the badge follows straight after the label.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_spec.label);
    x += textWidth;
    if (m_spec.badge > 0) {
        const QSize b = kit::CountBadge::badgeSize(m_spec.badge);
        x += theme::space::sm;
        // Badge centred vertically, one small gap after the label.
        kit::CountBadge::paintBadge(&p, QRectF(x, (height() - b.height()) / 2.0, b.width(), b.height()),
                                    m_spec.badge, theme::AppTheme::tokens().badge);
    }
}

// --- HeroStats ---

HeroStats::HeroStats(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, kStatPadY, 0, kStatPadY);
    row->setSpacing(0);
    // Always three cells, built once; setStats fills the first ones and hides the rest, and any
    // stats beyond three are not shown.
    for (int i = 0; i < 3; ++i) {
        Cell cell;
        cell.box = new QWidget(this);
        auto *column = new QVBoxLayout(cell.box);
        column->setContentsMargins(kStatPadX, 0, kStatPadX, 0);
        column->setSpacing(theme::space::xxs);
        cell.label = new kit::Text({}, theme::TextStyle::bodySmall, fixedFn(theme::fixed::heroMuted), cell.box);
        column->addWidget(cell.label);
        auto *values = new QHBoxLayout;
        values->setSpacing(theme::space::xs);
        cell.value = new kit::Text({}, theme::TextStyle::headlineSmall, fixedFn(theme::fixed::heroText), cell.box);
        cell.value->setTextStyle(theme::TextStyle::headlineSmall, kStatValueSize, 700);
        cell.value->setObjectName(u"heroStatValue"_s);
        // Value and unit share a baseline even though the value is set in a much larger size.
        values->addWidget(cell.value, 0, Qt::AlignBaseline);
        cell.unit = new kit::Text({}, theme::TextStyle::bodySmall, fixedFn(theme::fixed::heroMuted), cell.box);
        values->addWidget(cell.unit, 0, Qt::AlignBaseline);
        values->addStretch(1);
        column->addLayout(values);
        row->addWidget(cell.box);
        m_cells.append(cell);
    }
    row->addStretch(1);
}

void HeroStats::setStats(const QList<HeroStat> &stats)
{
    m_stats = stats;
    for (int i = 0; i < m_cells.size(); ++i) {
        const Cell &cell = m_cells[i];
        // Example: with two stats, cells 0 and 1 show and cell 2 hides.
        const bool shown = i < stats.size();
        cell.box->setVisible(shown);
        if (!shown)
            continue;
        const HeroStat &s = stats[i];
        cell.label->setText(s.label);
        cell.value->setText(s.value);
        // An alerting figure turns amber; otherwise it uses the normal banner text colour.
        cell.value->setColor(fixedFn(s.alert ? theme::fixed::heroAmber : theme::fixed::heroText));
        cell.unit->setText(s.unit);
    }
    update();
}

void HeroStats::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(Qt::white, kStatsFill));
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
    p.setPen(QPen(theme::withAlpha(Qt::white, kStatsRule), 1));
    // Divider lines run at the left edge of each visible cell after the first, inset vertically
    // from the strip's padding.
    for (int i = 1; i < m_cells.size(); ++i) {
        const QWidget *box = m_cells[i].box;
        if (box->isHidden())
            continue;
        const double x = box->geometry().left() + 0.5;
        p.drawLine(QPointF(x, kStatPadY + theme::space::xs), QPointF(x, height() - kStatPadY - theme::space::xs));
    }
}

// --- Hero ---

Hero::Hero(std::function<void(const QString &key)> onButton, QWidget *parent)
    : QWidget(parent), m_onButton(std::move(onButton))
{
    setObjectName(u"dashboardHero"_s);
    m_main = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_main->setContentsMargins(theme::space::xxlXxxl, theme::space::xxl, theme::space::xxlXxxl, theme::space::xxl);
    m_main->setSpacing(theme::space::xxl);

    auto *left = new QWidget(this);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(theme::space::xsSm);
    auto *dot = new StatusDot(left);
    m_dot = dot;
    statusLine->addWidget(dot, 0, Qt::AlignVCenter);
    m_date = new kit::Text({}, theme::TextStyle::bodySmall, fixedFn(theme::fixed::heroMuted), left);
    m_date->setObjectName(u"heroDate"_s);
    statusLine->addWidget(m_date, 1);
    column->addLayout(statusLine);
    column->addSpacing(theme::space::sm);
    m_title = new kit::ElidedText({}, theme::TextStyle::headlineSmall, fixedFn(theme::fixed::heroText), left);
    m_title->setObjectName(u"heroTitle"_s);
    m_title->setTextStyle(theme::TextStyle::headlineSmall, kTitleSize, 700);
    column->addWidget(m_title);
    column->addSpacing(theme::space::xsSm);
    m_summary = new kit::Text({}, theme::TextStyle::bodyLarge, fixedFn(theme::fixed::heroText), left);
    m_summary->setObjectName(u"heroSummary"_s);
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    column->addSpacing(theme::space::lg);
    auto *buttons = new QWidget(left);
    auto *flow = new kit::FlowLayout(buttons, kButtonGap, kButtonGap, Qt::AlignLeft);
    flow->setContentsMargins(0, 0, 0, 0);
    // All three buttons exist from the start, hidden; setData shows only those whose key it lists.
    for (const QString &key : {u"setup"_s, u"inbox"_s, u"calendar"_s}) {
        auto *b = new HeroButton(buttons);
        b->setObjectName(u"heroButton-"_s + key);
        b->hide();
        connect(b, &QAbstractButton::clicked, this, [this, key] {
            if (m_onButton)
                m_onButton(key);
        });
        flow->addWidget(b);
        m_buttons.insert(key, b);
    }
    column->addWidget(buttons);
    m_main->addWidget(left, 1);

    m_stats = new HeroStats(this);
    m_stats->setObjectName(u"heroStats"_s);
    m_main->addWidget(m_stats, 0, Qt::AlignVCenter);
}

void Hero::setData(const Data &data)
{
    m_data = data;
    // m_dot is set only in the constructor, to a StatusDot, and this cast depends on that.
    static_cast<StatusDot *>(m_dot)->setLive(data.live);
    m_date->setText(data.date);
    m_title->setText(data.title);
    m_summary->setText(data.summary);
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        // Looks up this button's key in data.buttons; if the key appears twice, the first spec
        // wins.
        const auto spec = std::find_if(data.buttons.begin(), data.buttons.end(),
                                       [&](const HeroButtonSpec &s) { return s.key == it.key(); });
        it.value()->setVisible(spec != data.buttons.end());
        if (spec != data.buttons.end())
            it.value()->setSpec(*spec, it.key() != u"setup"_s || data.setupEnabled);
    }
    m_stats->setStats(data.stats);
    // An empty stats list hides the whole strip, so its rounded panel is not drawn.
    m_stats->setVisible(!data.stats.isEmpty());
}

bool Hero::statsBeside() const
{
    return m_main->direction() == QBoxLayout::LeftToRight;
}

void Hero::arrange(int width)
{
    const QMargins m = m_main->contentsMargins();
    // The threshold applies to the width inside the banner's side margins, not to the widget's
    // full width.
    const int inner = width - m.left() - m.right();
    const auto direction = inner >= kHeroStatsBesideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout is touched only when the direction flips, not on every resize.
    if (m_main->direction() != direction) {
        m_main->setDirection(direction);
        // Beside the text the stats are centred vertically; below it they align left.
        m_main->setAlignment(m_stats, direction == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::AlignLeft);
    }
}

void Hero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void Hero::paintEvent(QPaintEvent *)
{
    // The panel is the same in both themes: drawn once per size and scale.
    const qreal dpr = devicePixelRatioF();
    // Size in physical pixels, so a change of scale alone also triggers a redraw: 800x300 at ratio
    // 2 becomes 1600x600.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_background.size() != pixels) {
        m_background = QPixmap(pixels);
        m_background.setDevicePixelRatio(dpr);
        // Filled with transparent first so the area outside the rounded corners shows whatever
        // lies behind the banner.
        m_background.fill(Qt::transparent);
        QPainter p(&m_background);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, fixedColor(theme::fixed::heroPanelTop));
        fill.setColorAt(1, fixedColor(theme::fixed::heroPanelBottom));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kit::AppCard::kRadius, kit::AppCard::kRadius);
        p.fillPath(shape, fill);
        // A soft light in the top right corner.
        p.setClipPath(shape);
        // The glow's centre sits 60 in from the right edge and 40 above the top, with radius 260,
        // and fades from 16% to nothing; the clip keeps it inside the rounded panel.
        QRadialGradient glow(QPointF(width() - kGlowInsetX, -kGlowRaiseY), kGlowRadius);
        glow.setColorAt(0, theme::withAlpha(fixedColor(theme::fixed::brandGreenBright), kCornerLight));
        glow.setColorAt(1, theme::withAlpha(fixedColor(theme::fixed::brandGreenBright), 0.0));
        p.fillRect(rect(), glow);
    }
    // Each paint just blits the cached panel; the child widgets draw on top of it.
    QPainter(this).drawPixmap(0, 0, m_background);
}

} // namespace dashboard
