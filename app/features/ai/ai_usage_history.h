#pragma once

#include "features/ai/data/ai.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace kit {
class Text;
} // namespace kit

namespace widgets {

// The days as bars with a dashed line at the daily limit.
class AiUsageBarChart : public QWidget
{
    Q_OBJECT
public:
    explicit AiUsageBarChart(QWidget *parent = nullptr);
    void setDays(const QList<models::UsageDay> &days, double limit);

    static constexpr int kHeight = 186;
    static constexpr int kLabelBand = 18;
    // Label step by width: 3 below 360, 2 below 520, else 1.
    static int labelStep(int width);
    // Whether day i of n carries a label at that width.
    static bool hasLabel(int index, int count, int width);
    // "YYYY-MM-DD" as month/day without leading zeros.
    static QString md(const QString &date);
    // Height of a day's bar in a plot of that height.
    static double barHeight(double neurons, double top, double plotHeight);
    double scaleTop() const;
    std::optional<int> hovered() const { return m_hover; }
    QString tooltipOf(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int slotAt(int x) const;

    QList<models::UsageDay> m_days;
    double m_limit = 0;
    std::optional<int> m_hover;
};

// The last 14 days: totals and the chart.
class AiUsageHistoryCard : public QWidget
{
    Q_OBJECT
public:
    explicit AiUsageHistoryCard(QWidget *parent = nullptr);
    void setUsage(const models::AiUsage &usage, const QDateTime &now = QDateTime::currentDateTimeUtc());

    AiUsageBarChart *chart() const { return m_chart; }
    QString totalText() const;
    QString averageText() const;
    QString callsText() const;

private:
    kit::Text *m_total;
    kit::Text *m_average;
    kit::Text *m_calls;
    AiUsageBarChart *m_chart;
};

} // namespace widgets
