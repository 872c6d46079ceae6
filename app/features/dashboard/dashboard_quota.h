#pragma once

#include "widgets/common/section_card.h"
#include "features/dashboard/dashboard_rules.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace kit {
class RingMeter;
class StatusPill;
class Text;
}

namespace dashboard {

// The colour a gauge is drawn in, in the theme in force.
QColor gaugeColor(GaugeColor color);

// One gauge: a ring with the big text in its centre, the title, the detail
// and the pill below; the footnote is its tooltip. With an action it is a
// button.
class GaugeView : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kRing = 104;
    static constexpr double kStroke = 10;
    static constexpr double kBigLarge = 22;
    static constexpr double kBigSmall = 18;

    explicit GaugeView(std::function<void()> onTap, QWidget *parent = nullptr);

    void setGauge(const Gauge &gauge);
    const Gauge &gauge() const { return m_gauge; }
    kit::RingMeter *ring() const { return m_ring; }
    kit::Text *bigText() const { return m_big; }
    // The pill shown, or null.
    kit::StatusPill *pill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Gauge m_gauge;
    std::function<void()> m_onTap;
    kit::RingMeter *m_ring;
    kit::Text *m_big;
    kit::Text *m_unit;
    kit::Text *m_title;
    kit::Text *m_detail;
    kit::StatusPill *m_dotPill;
    kit::StatusPill *m_iconPill;
    bool m_hovered = false;
};

// "額度": the AI gauge and the LINE gauge side by side.
class QuotaCard : public kit::SectionCard
{
    Q_OBJECT
public:
    explicit QuotaCard(std::function<void()> onAiSettings, QWidget *parent = nullptr);

    // The AI gauge when given; the LINE gauge when given.
    void setGauges(const std::optional<Gauge> &ai, const std::optional<Gauge> &line);
    GaugeView *aiGauge() const { return m_ai; }
    GaugeView *lineGauge() const { return m_line; }

private:
    GaugeView *m_ai;
    QWidget *m_rule;
    GaugeView *m_line;
};

} // namespace dashboard
