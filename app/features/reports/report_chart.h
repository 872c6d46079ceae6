#pragma once

#include "features/reports/report_data.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;
class QRegion;

namespace reports {

// The colours the daily chart and its legend draw with, from the theme in force.
struct ChartColors {
    QColor bar;
    QColor line;
    QColor grid;
    QColor axis;
    QColor tooltipBackground;
    QColor tooltipText;
    QColor hoverBand;
    QColor pointFill;

    static ChartColors current();
};

// Bookings per day as bars against the left axis and revenue as a line with
// a shaded area against the right one, with the hovered day's band and
// tooltip; one painting, no element per day.
class DailyChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 260;
    static constexpr int kMaxPoints = 45;
    static constexpr int kMaxLabels = 8;

    explicit DailyChart(QWidget *parent = nullptr);

    const QList<Day> &days() const { return m_days; }
    // A new day list; a held day past its end is let go.
    void setDays(const QList<Day> &days);
    std::optional<int> hovered() const { return m_hovered; }
    // Holds a day as the pointer would (tests, screenshots); none lets go.
    void setHovered(std::optional<int> index);

    // The plot area of a canvas: the margins hold the axis labels.
    static QRectF plot(const QSizeF &size);
    // The day under a point; none outside the plot's sides or with no days.
    static std::optional<int> indexAt(const QPointF &point, const QSizeF &size, int dayCount);
    // The texts of the left and right axis, bottom to top.
    static QStringList countLabels(const QList<Day> &days);
    static QStringList revenueLabels(const QList<Day> &days);
    // The tooltip's box for the held day on a canvas.
    QRectF tooltipRect(const QSizeF &size) const;

    // The whole chart as the held day shows it, without the widget's caches.
    void paintChart(QPainter &p, const QSizeF &size) const;
    QSize sizeHint() const override { return {600, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum Part {
        base = 0x1,  // grid, axis labels and dates
        band = 0x2,  // the held day's band
        bars = 0x4,
        lines = 0x8,  // revenue area, line and points
        heldPoint = 0x10,
        tooltip = 0x20,
        all = 0x3f,
        alone = 0x40,  // on a clear layer of their own
    };
    using Parts = int;
    enum class BarMode { byHeld, dimAll, heldOnly };
    // Kept between day lists: new buffers on every paint cost more in fresh
    // pages from the system than the painting itself.
    struct Layers {
        bool valid = false;
        bool dimValid = false;
        QImage base;
        QImage bars;
        QImage dimBars;
        QImage lines;
    };

    // The plot area and one day's width in it, as each painting step reads them.
    struct Frame {
        QRectF plot;
        double slot = 0;
        int count = 0;
    };

    void paintParts(QPainter &p, const QSizeF &size, Parts parts, std::optional<int> held, BarMode barMode) const;
    void paintAxes(QPainter &p, const QSizeF &size, const Frame &f, const ChartColors &c) const;
    void paintBars(QPainter &p, const Frame &f, const ChartColors &c, Parts parts, std::optional<int> held,
                   BarMode barMode) const;
    void paintRevenue(QPainter &p, const Frame &f, const ChartColors &c, double revTop, std::optional<int> held) const;
    void paintRevenueArea(QPainter &p, const Frame &f, const ChartColors &c, const QList<QPointF> &points) const;
    void paintTooltip(QPainter &p, const QSizeF &size, const ChartColors &c, int held) const;
    QPointF revenuePoint(const Frame &f, double revTop, int k) const;
    void paintLayer(QImage &image, Parts parts, BarMode barMode) const;
    void invalidate();
    void hold(std::optional<int> index);
    // What a held day paints over the chart: its strip, point and tooltip.
    QRegion heldArea(int index) const;
    QRectF tooltipRect(const QSizeF &size, int index) const;
    QString tooltipText(int index) const;
    QFont axisFont() const;
    QFont tooltipFont() const;

    QList<Day> m_days;
    std::optional<int> m_hovered;
    mutable Layers m_layers;
};

// The chart's key: a bar square "預約數" and a line "營收".
class ChartLegend : public QWidget
{
    Q_OBJECT
public:
    explicit ChartLegend(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace reports
