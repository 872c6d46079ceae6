#pragma once

#include "core/shared_quota.h"
#include "features/ai/data/ai.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QVBoxLayout;

namespace core {
class Clock;
}
namespace kit {
class Callout;
class IconButton;
class MeterBar;
class RingMeter;
class Spinner;
class StatusPill;
class Text;
} // namespace kit

namespace widgets {

class SharedQuotaNote;

// What the usage card shows, from the usage, the alert percent and the
// shared allowance when there is one.
struct AiUsageState {
    bool shared = false;
    double percent = 0;
    bool reached = false;
    bool nearThreshold = false;
    double used = 0;
    double remaining = 0;

    static AiUsageState of(const models::AiUsage &usage, qint64 alertPercent,
                           const std::optional<core::SharedQuota> &shared);
};

// The bar under the ring: the meter with a mark at the alert percent.
class AiThresholdBar : public QWidget
{
    Q_OBJECT
public:
    explicit AiThresholdBar(QWidget *parent = nullptr);
    void set(double percent, qint64 alertPercent, const QColor &color);
    // The mark's box within the bar.
    QRectF markRect() const;
    QSize sizeHint() const override;

    QWidget *mark() const { return m_mark; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    kit::MeterBar *m_meter;
    QWidget *m_mark;
    qint64 m_alert = 0;
};

// Today's Workers AI neurons against the daily limit.
class AiUsageCard : public QWidget
{
    Q_OBJECT
public:
    AiUsageCard(const QString &title, std::function<void()> refresh, QWidget *parent = nullptr);

    void setUsage(const models::AiUsage &usage, qint64 alertPercent);
    void setRefreshing(bool refreshing);
    void setTitle(const QString &title);
    // Where "now" comes from for the reset texts (the system clock by default).
    void setClock(const core::Clock *clock);

    const AiUsageState &state() const { return m_state; }
    QColor cardColor() const;
    QString percentText() const;
    QString resetShort() const;
    QString resetTooltip() const;
    SharedQuotaNote *sharedNote() const { return m_note; }
    bool showsDegradedCallout() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshState();
    void findQuota();
    // The used amount smaller when it does not fit beside the ring.
    void fitUsed();

    std::optional<models::AiUsage> m_usage;
    qint64 m_alert = 80;
    AiUsageState m_state;
    const core::Clock *m_clock = nullptr;
    QPointer<core::SharedQuotaController> m_quota;
    std::function<void()> m_refresh;

    kit::Text *m_title;
    kit::IconButton *m_refreshButton;
    kit::Spinner *m_spinner;
    kit::Callout *m_degraded;
    kit::RingMeter *m_ring;
    kit::Text *m_ringValue;
    kit::Text *m_usedLabel;
    kit::Text *m_usedValue;
    kit::Text *m_limitText;
    AiThresholdBar *m_bar;
    QVBoxLayout *m_noteSlot;
    SharedQuotaNote *m_note = nullptr;
    QString m_noteKey;
    kit::Text *m_remaining;
    kit::Text *m_alertText;
    kit::Text *m_reset;
};

// Today's use of the external providers: tokens, limit, cost, calls.
class AiExternalUsageCard : public QWidget
{
    Q_OBJECT
public:
    explicit AiExternalUsageCard(QWidget *parent = nullptr);
    void setUsage(const models::AiExternalUsage &usage);

    bool limitReached() const;
    QColor cardColor() const;
    // "OpenAI · gpt-4o", "Gemini"; none without a provider.
    static std::optional<QString> modelLabel(const models::AiExternalUsage &usage);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    models::AiExternalUsage m_usage;
    kit::Text *m_subtitle;
    kit::StatusPill *m_reachedPill;
    kit::Callout *m_callout;
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    int m_columns = 0;
    kit::Text *m_tokens;
    kit::Text *m_tokensLine;
    kit::Text *m_limitValue;
    kit::MeterBar *m_limitMeter;
    kit::Text *m_limitLine;
    kit::Text *m_cost;
    kit::Text *m_costLine;
    kit::Text *m_calls;
    kit::Text *m_callsLine;
};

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
