/*
 * Builds dashboard cards. A stat tile shows a label, a large value and an optional hint, with an
 * accent colour. A hero card holds a title, pills and actions over a soft corner glow. A fact grid
 * lays out labelled values with dividing rules. The tile computes its accent at paint time, and
 * highlighting swaps the value's colour and its corner mark. The hero and the grid rearrange on
 * resize: below kWideFrom the actions move under the text, and three or more facts drop to two
 * columns.
 */
#include "widgets/common/stat_tile.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glow.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

constexpr int kDot = 8;
// Hero content insets, in the order left, top, right, bottom.
constexpr QMargins kInsets(24, 22, 20, 22);
// The gap between a fact's label and its value.
constexpr int kFactGap = 3;
// The least a fitted value shrinks to before it is cut.
constexpr double kFitValueScale = 0.55;

// A small round dot in a colour computed when painted.
class Dot : public QWidget
{
public:
    Dot(std::function<QColor()> color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
    {
        setFixedSize(kDot, kDot);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor()> m_color;
};

// The hero's inside: paints the glow behind the content, clipped to the card.
class HeroBody : public QWidget
{
public:
    // Constructed without a parent; the card that wraps it takes it.
    explicit HeroBody(std::optional<QColor> glow) : m_glow(glow) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr double kDiameter = 320;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), AppCard::kRadius, AppCard::kRadius);
        p.setClipPath(clip);
        // A 320-pixel circle whose right edge lies 100 px past the body and whose top lies 140 px
        // above it, so only part of it shows in the top-right corner.
        const QRectF circle(width() + 100 - kDiameter, -140, kDiameter, kDiameter);
        const QRectF visible = circle.intersected(QRectF(rect()));
        // The intersection is empty only for a zero-sized body.
        if (visible.isEmpty())
            return;
        const QColor c = m_glow.value_or(theme::AppTheme::scheme().primary);
        // The glow is stronger on dark themes.
        const double alpha = theme::AppTheme::dark() ? 0.14 : 0.09;
        const QRect area = visible.toAlignedRect();
        // Only the visible part is rendered, with the circle's centre moved into the image's
        // coordinates.
        const QImage img = radialGlow(area.size(), circle.center() - QPointF(area.topLeft()), kDiameter / 2, c, alpha);
        p.drawImage(area.topLeft(), img);
    }

private:
    std::optional<QColor> m_glow;
};

} // namespace

StatTile::StatTile(const QString &label, const QString &value, Icon icon, QWidget *parent)
    : StatTile(label, value, icon, Options{}, parent)
{
}

// The card's body widget is created here and reached later through child(). An empty group falls
// back to the overview group.
StatTile::StatTile(const QString &label, const QString &value, Icon icon, const Options &options, QWidget *parent)
    : AppCard(new QWidget, QMargins(theme::space::lgXl, theme::space::lg, theme::space::lg, theme::space::lg),
              options.onTap, {}, {}, parent),
      m_group(options.group.isEmpty() ? u"overview"_s : options.group), m_color(options.color),
      m_colorFn(options.colorFn)
{
    const auto accentFn = [this] { return accent(); };
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(theme::space::smMd);
    // A colour function takes precedence over the fixed colour for the chip. It is read now and
    // again on each theme change.
    m_chip = new IconChip(icon, 30, m_group, m_colorFn ? std::optional<QColor>(m_colorFn()) : m_color, false, child());
    top->addWidget(m_chip, 0, Qt::AlignVCenter);
    auto *labelText = new ElidedText(label, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, child());
    labelText->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
    top->addWidget(labelText, 1);
    // Both marks exist so that the alert can change in place.
    m_dot = new Dot(accentFn, child());
    top->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_arrow = new IconView(Icon::openInNew, theme::size::iconSmall,
                           [] { return theme::withAlpha(theme::AppTheme::tokens().textFaint, 0.7); }, child());
    top->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(theme::space::mdLg);
    auto *valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    m_value = new ElidedText(value, theme::TextStyle::displaySmall, theme::colorOf(theme::Role::onSurface), child());
    m_value->setTextStyle(theme::TextStyle::displaySmall, theme::fontSize::statValue);
    // Lets the value shrink to 55 percent of its size before it is cut.
    if (options.fitValue)
        m_value->setShrinkToFit(kFitValueScale);
    // Value and unit share a baseline, so the smaller unit sits on the value's text line.
    valueRow->addWidget(m_value, 0, Qt::AlignBaseline);
    if (!options.unit.isEmpty()) {
        auto *unit = new Text(u" "_s + options.unit, theme::TextStyle::bodyMedium, theme::Role::textFaint, child());
        unit->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
        valueRow->addWidget(unit, 0, Qt::AlignBaseline);
    }
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    m_hintGap = new QWidget(child());
    m_hintGap->setFixedHeight(theme::space::xxs);
    column->addWidget(m_hintGap);
    m_hint = new ElidedText(options.hint, theme::TextStyle::bodySmall, theme::Role::textFaint, child());
    column->addWidget(m_hint);
    // Set before setHighlight, which reads it to decide on the arrow.
    m_tappable = bool(options.onTap);
    // The setters apply the initial state, so the hint rows and marks start exactly as they would
    // after later calls.
    setHint(options.hint);
    setHighlight(options.highlight);
    setAccessibleName(label);
    // Only with a colour function is the chip recoloured on theme change.
    if (m_colorFn)
        theme::whenThemeChanges(this, [this] {
            m_chip->setColor(m_colorFn());
            update();
        });
}

QString StatTile::value() const
{
    return m_value->text();
}

void StatTile::setValue(const QString &value)
{
    m_value->setText(value);
}

QString StatTile::hint() const
{
    return m_hint->text();
}

void StatTile::setHint(const QString &hint)
{
    m_hint->setText(hint);
    // An empty hint hides both the text and its gap, so no blank space remains.
    m_hint->setVisible(!hint.isEmpty());
    m_hintGap->setVisible(!hint.isEmpty());
}

void StatTile::setHighlight(bool highlight)
{
    m_highlight = highlight;
    m_dot->setVisible(highlight);
    // The dot replaces the arrow while highlighted, and the arrow shows only on tappable tiles.
    m_arrow->setVisible(!highlight && m_tappable);
    // While highlighted, the value takes the accent, which is evaluated when painted.
    m_value->setColor(highlight ? theme::ColorFn([this] { return accent(); }) : theme::colorOf(theme::Role::onSurface));
}

QColor StatTile::accent() const
{
    if (m_colorFn)
        return m_colorFn();
    // Precedence is the colour function, then the fixed colour, then the group's token colour.
    return m_color.value_or(theme::AppTheme::tokens().groupColor(m_group).color);
}

StatusHero::StatusHero(QWidget *leading, const QString &title, const QString &subtitle, const QList<QWidget *> &pills,
                       const QList<QWidget *> &actions, std::optional<QColor> glow, QWidget *footer, QWidget *parent)
    : AppCard(new HeroBody(glow), QMargins(), {}, {}, {}, parent)
{
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A QBoxLayout, so resizeEvent can flip its direction.
    m_main = new QBoxLayout(QBoxLayout::LeftToRight);
    m_main->setContentsMargins(kInsets);
    m_main->setSpacing(theme::space::lg);
    auto *row = new QHBoxLayout;
    row->setSpacing(theme::space::lg);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleText = new ElidedText(title, theme::TextStyle::titleLarge, theme::Role::onSurface, child());
    titleText->setTextStyle(theme::TextStyle::titleLarge, theme::fontSize::cardHeadline);
    texts->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        texts->addSpacing(theme::space::xxs);
        auto *sub = new Text(subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, child());
        sub->setWordWrap(true);
        // The subtitle is capped at two lines plus 2 px.
        sub->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 2);
        texts->addWidget(sub);
    }
    if (!pills.isEmpty()) {
        texts->addSpacing(theme::space::sm);
        auto *host = new QWidget(child());
        auto *flow = new FlowLayout(host, theme::space::xsSm, theme::space::xsSm);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *pill : pills)
            flow->addWidget(pill);
        texts->addWidget(host);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_main->addLayout(row, 1);
    if (!actions.isEmpty()) {
        m_actions = new QWidget(child());
        auto *flow = new FlowLayout(m_actions, theme::space::sm, theme::space::sm);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *a : actions)
            flow->addWidget(a);
        m_main->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
    column->addLayout(m_main);
    if (footer) {
        column->addWidget(new Rule);
        column->addWidget(footer);
    }
    setAccessibleName(title);
}

bool StatusHero::actionsBeside() const
{
    // True only when actions exist and sit to the right of the text.
    return m_actions && m_main->direction() == QBoxLayout::LeftToRight;
}

void StatusHero::resizeEvent(QResizeEvent *event)
{
    if (m_actions) {
        // Decided from the new width before the base class handles the resize.
        const bool wide = event->size().width() >= kWideFrom;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The direction changes only across the threshold, so other resizes cause no relayout.
        if (m_main->direction() != direction) {
            m_main->setDirection(direction);
            // Beside the text the actions centre vertically; below it they align left.
            m_main->setAlignment(m_actions, wide ? Qt::AlignVCenter : Qt::AlignLeft);
        }
    }
    AppCard::resizeEvent(event);
}

HeroFact::HeroFact(const QString &label, const QString &value, QWidget *valueView, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFactGap);
    column->addWidget(new ElidedText(label, theme::TextStyle::bodySmall, theme::Role::textFaint, this));
    if (valueView) {
        column->addWidget(valueView);
    } else {
        auto *v = new ElidedText(value, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
        v->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
        column->addWidget(v);
    }
    setAccessibleName(label);
}

HeroFacts::HeroFacts(const QList<QWidget *> &facts, QWidget *parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(theme::space::xxl, theme::space::mdLg, theme::space::xxl, theme::space::lg);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(theme::space::md);
    for (QWidget *fact : facts) {
        auto *cell = new QWidget(this);
        // Ignored horizontally, so cells take equal column shares whatever their content width.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *box = new QVBoxLayout(cell);
        box->setContentsMargins(0, 0, theme::space::sm, 0);
        box->addWidget(fact);
        m_cells.append(cell);
    }
    // Width 0 is assumed at first, so three or more facts start at two columns until the first
    // resize.
    arrange(columnsFor(0, int(facts.size())));
    theme::whenThemeChanges(this, [this] { update(); });
}

int HeroFacts::columnsFor(int width, int facts)
{
    // A wide area or fewer than three facts gives one column per fact, and at least one column
    // even with no facts. Otherwise two columns are used, so five facts give rows of 2, 2 and 1.
    if (width >= kWideFrom || facts < 3)
        return std::max(1, facts);
    return 2;
}

void HeroFacts::arrange(int columns)
{
    // Does nothing when the column count is unchanged.
    if (columns == m_columns)
        return;
    for (QWidget *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    // Clears the stretch on every existing column, so columns left from a wider arrangement take
    // no space.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    m_columns = columns;
    for (int i = 0; i < m_cells.size(); ++i) {
        // A rule and room for it before every cell that does not start a row.
        m_cells[i]->layout()->setContentsMargins(i % columns ? theme::space::lg : 0, 0, theme::space::sm, 0);
        // Cell i goes to row i / columns and column i % columns. With 2 columns, cell 3 is at row
        // 1, column 1.
        m_grid->addWidget(m_cells[i], i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
    update();
}

void HeroFacts::resizeEvent(QResizeEvent *event)
{
    // Rearranged before the base handler runs, so this resize already uses the new columns.
    arrange(columnsFor(event->size().width(), int(m_cells.size())));
    QWidget::resizeEvent(event);
}

void HeroFacts::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor border = theme::AppTheme::tokens().border;
    for (int i = 0; i < m_cells.size(); ++i) {
        // No rule is drawn before the first cell of a row.
        if (i % m_columns == 0)
            continue;
        const QRect g = m_cells[i]->geometry();
        // A 1-pixel rule on the cell's left edge, inside the lg margin that arrange leaves for it.
        p.fillRect(QRect(g.left(), g.top(), 1, g.height()), border);
    }
}

} // namespace kit
