#pragma once

// The live example of the booking buffers: one opening range as a bar with
// the buffers hatched and the bookable starts as a pill, and what it means.

#include "features/booking/hours/hours_rules.h"

#include <QWidget>

namespace kit {
class IconView;
class Text;
}

namespace booking {

class OffsetBar;

class OffsetTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit OffsetTimeline(QWidget *parent = nullptr);
    void setExample(const OffsetExample &example);
    const OffsetExample &example() const { return m_example; }
    QString headline() const;
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OffsetExample m_example;
    kit::Text *m_headline;
    OffsetBar *m_bar;
    kit::IconView *m_icon;
    kit::Text *m_status;
};

// The bar alone, painted.
class OffsetBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 22;
    static constexpr int kLabelsHeight = 16;
    explicit OffsetBar(QWidget *parent = nullptr);
    void setExample(const OffsetExample &example);
    // The pill's span in pixels for a bar this wide; empty when too long.
    QRectF pillRect(double width) const;
    QSize sizeHint() const override { return {320, kBarHeight + 4 + kLabelsHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fraction(int minute) const;
    OffsetExample m_example;
};

} // namespace booking
