/*
 * Draws the quota card: a row holding an AI gauge and a LINE gauge, split by a thin upright rule.
 * Each GaugeView is a button whose child widgets all ignore the mouse, so hover, press and click
 * land on the gauge itself. setGauge copies a Gauge value into the ring, the texts and one of two
 * prebuilt pills, and turns the button behaviour on or off by the gauge's action flag.
 * QuotaCard::setGauges shows each gauge only when a value is given, and the rule only when both
 * are.
 */
#include "features/dashboard/dashboard_quota.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/meters.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace dashboard {

namespace {

// The rule keeps a fixed height of its own, whatever height the gauges take; the gauge width is
// only the preferred width from sizeHint.
constexpr int kRuleHeight = 150;
constexpr int kGaugeWidth = 180;

// A thin upright line between the gauges.
class VRule : public QWidget
{
public:
    explicit VRule(QWidget *parent) : QWidget(parent)
    {
        // One pixel wide; the colour is read from the theme at paint time, so a theme change only
        // needs a repaint.
        setFixedSize(1, kRuleHeight);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), theme::AppTheme::tokens().border);
    }
};

} // namespace

// Neutral, danger and warning reuse the solid status-tone colours; ai and line take the theme's
// group colours.
QColor gaugeColor(GaugeColor color)
{
    const auto &t = theme::AppTheme::tokens();
    switch (color) {
    case GaugeColor::neutral: return kit::toneSolid(StatusTone::neutral);
    case GaugeColor::danger: return kit::toneSolid(StatusTone::danger);
    case GaugeColor::warning: return kit::toneSolid(StatusTone::warning);
    case GaugeColor::ai: return t.groupColor(u"ai"_s).color;
    case GaugeColor::line: return t.groupColor(u"line"_s).color;
    }
    // Reached only for a value outside the listed cases; it falls back to the ai colour.
    return t.groupColor(u"ai"_s).color;
}

// --- GaugeView ---

GaugeView::GaugeView(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent), m_onTap(std::move(onTap))
{
    // As tall as the row, so that gauges with and without a pill line up.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The centre widget holds the big text and unit and is handed to the ring meter to sit inside
    // the ring.
    auto *centre = new QWidget;
    auto *inner = new QVBoxLayout(centre);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    m_big = new kit::Text({}, theme::TextStyle::headlineSmall, theme::Role::onSurface, centre);
    m_big->setAlignment(Qt::AlignCenter);
    m_big->setObjectName(u"gaugeBig"_s);
    inner->addWidget(m_big, 0, Qt::AlignHCenter);
    m_unit = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, centre);
    m_unit->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_unit, 0, Qt::AlignHCenter);
    m_ring = new kit::RingMeter(0, kRing, kStroke, std::nullopt, std::nullopt, centre, this);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(theme::space::sm, theme::space::md, theme::space::sm, theme::space::md);
    column->setSpacing(0);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    column->addSpacing(theme::space::md);
    m_title = new kit::Text({}, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(u"gaugeTitle"_s);
    column->addWidget(m_title);
    column->addSpacing(theme::space::xxs);
    m_detail = new kit::ElidedText({}, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setObjectName(u"gaugeDetail"_s);
    column->addWidget(m_detail);
    m_dotPill = new kit::StatusPill({}, StatusTone::neutral, std::nullopt, true, {}, this);
    m_iconPill = new kit::StatusPill({}, StatusTone::info, Icon::share, false, {}, this);
    column->addSpacing(theme::space::sm);
    // Both pills are built once and start hidden; setGauge shows at most one of them.
    for (kit::StatusPill *pill : {m_dotPill, m_iconPill}) {
        column->addWidget(pill, 0, Qt::AlignHCenter);
        pill->hide();
    }
    column->addStretch(1);
    // Every child present at this point stops taking mouse events, so the whole area acts as one
    // button.
    for (QWidget *w : findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A click does nothing unless the current gauge has an action and a callback was given; the
    // LINE gauge is built with an empty callback.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_gauge.action && m_onTap)
            m_onTap();
    });
}

void GaugeView::setGauge(const Gauge &gauge)
{
    m_gauge = gauge;
    m_ring->setPercent(gauge.value);
    const GaugeColor color = gauge.color;
    // The ring gets a function rather than a colour; the enum value is captured by copy, so the
    // theme colour is looked up whenever the ring calls it.
    m_ring->setColor([color] { return gaugeColor(color); });
    m_big->setText(gauge.big);
    // Big text of four characters or fewer uses the larger size: "100%" gets 22, "12,345" gets 18.
    m_big->setTextStyle(theme::TextStyle::headlineSmall, bigTextLarge(gauge.big) ? kBigLarge : kBigSmall, 700);
    m_unit->setText(gauge.unit);
    m_unit->setVisible(!gauge.unit.isEmpty());
    m_title->setText(gauge.title);
    m_detail->setText(gauge.detail);
    // The dot pill is shown for a pill without an icon and the icon pill for one with an icon;
    // with no pill both are hidden.
    m_dotPill->setVisible(gauge.pill && !gauge.pill->icon);
    m_iconPill->setVisible(gauge.pill && gauge.pill->icon);
    if (gauge.pill) {
        kit::StatusPill *pill = gauge.pill->icon ? m_iconPill : m_dotPill;
        pill->setLabel(gauge.pill->text);
        pill->setTone(gauge.pill->tone);
    }
    setToolTip(kit::plainToolTip(gauge.footnote));
    setAccessibleName(gauge.title);
    // A gauge without an action gets neither the pointer cursor nor keyboard focus.
    setCursor(gauge.action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(gauge.action ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

kit::StatusPill *GaugeView::pill() const
{
    // isHidden is checked rather than isVisible, so the answer holds even when the gauge or its
    // card is not on screen.
    if (!m_dotPill->isHidden())
        return m_dotPill;
    if (!m_iconPill->isHidden())
        return m_iconPill;
    return nullptr;
}

QSize GaugeView::sizeHint() const
{
    // The width is fixed; the height follows the layout, so gauges with and without a pill can
    // grow to the row.
    return {kGaugeWidth, layout()->sizeHint().height()};
}

QSize GaugeView::minimumSizeHint() const
{
    // The narrowest a gauge can go is the ring plus the small left and right margins.
    return {kRing + 2 * theme::space::sm, layout()->minimumSize().height()};
}

void GaugeView::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GaugeView::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GaugeView::paintEvent(QPaintEvent *)
{
    // Only an actionable gauge that is hovered or pressed paints anything: a rounded hover fill
    // behind its children.
    if (!m_gauge.action || !(m_hovered || isDown()))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AppTheme::tokens().hover);
    p.drawRoundedRect(QRectF(rect()), theme::radius::card, theme::radius::card);
}

// --- QuotaCard ---

QuotaCard::QuotaCard(std::function<void()> onAiSettings, QWidget *parent)
    : kit::SectionCard(u"額度"_s, u"每天 08:00 重置 AI 額度；LINE 訊息每月計算"_s, Icon::speed, new QWidget,
                       QMargins(theme::space::lg, theme::space::sm, theme::space::lg, theme::space::lg), nullptr,
                       u"ai"_s, false, parent)
{
    setObjectName(u"quotaCard"_s);
    auto *row = new QHBoxLayout(body());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    // Tapping the AI gauge runs the callback given to the card.
    m_ai = new GaugeView(std::move(onAiSettings), body());
    m_ai->setObjectName(u"aiGauge"_s);
    row->addWidget(m_ai, 1);
    m_rule = new VRule(body());
    row->addWidget(m_rule, 0, Qt::AlignVCenter);
    // The LINE gauge gets no callback, so it never reacts to a click even if its gauge had an
    // action.
    m_line = new GaugeView({}, body());
    m_line->setObjectName(u"lineGauge"_s);
    row->addWidget(m_line, 1);
}

// A missing value hides that gauge and keeps its old contents; the rule is shown only when both
// gauges are given.
void QuotaCard::setGauges(const std::optional<Gauge> &ai, const std::optional<Gauge> &line)
{
    m_ai->setVisible(ai.has_value());
    if (ai)
        m_ai->setGauge(*ai);
    m_line->setVisible(line.has_value());
    if (line)
        m_line->setGauge(*line);
    m_rule->setVisible(ai && line);
}

} // namespace dashboard
