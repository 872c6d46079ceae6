#pragma once

#include "widgets/common/section_card.h"
#include "features/dashboard/dashboard_rules.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace kit {
class Text;
}

namespace dashboard {

// The day's bar: one segment per state with bookings, then the rest.
class TodayBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 10;
    static constexpr int kGap = 2;

    explicit TodayBar(QWidget *parent = nullptr);
    void setSegments(const QList<TodaySegment> &segments);
    const QList<TodaySegment> &segments() const { return m_segments; }
    // The segments' boxes for a width (also what is painted).
    static QList<QRectF> boxes(const QList<TodaySegment> &segments, double width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TodaySegment> m_segments;
};

// One state under the bar: a square, the label and the count.
class TodayLegend : public QWidget
{
    Q_OBJECT
public:
    explicit TodayLegend(QWidget *parent = nullptr);
    void setPart(const TodayPart &part);
    const TodayPart &part() const { return m_part; }
    QColor squareColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TodayPart m_part;
    kit::Text *m_label;
    kit::Text *m_count;
};

// The strip at the card's foot: bookings waiting (a button), else a note.
class TodayFooter : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TodayFooter(QWidget *parent = nullptr);
    void setState(qint64 pending, bool emptyDay);
    QString message() const;
    bool actionable() const { return m_pending > 0; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    qint64 m_pending = 0;
    bool m_emptyDay = true;
    bool m_hovered = false;
};

// "今日預約": the completion rate, the bar, the legend and the footer.
class TodayCard : public kit::SectionCard
{
    Q_OBJECT
public:
    TodayCard(std::function<void()> onCalendar, std::function<void()> onList, QWidget *parent = nullptr);

    void setToday(const models::TodayBookings &today);
    QString rate() const;
    QString total() const;
    TodayBar *bar() const { return m_bar; }
    TodayFooter *footer() const { return m_footer; }
    const QList<TodayLegend *> &legends() const { return m_legends; }

private:
    kit::Text *m_rate;
    kit::Text *m_total;
    TodayBar *m_bar;
    QList<TodayLegend *> m_legends;
    TodayFooter *m_footer;
};

} // namespace dashboard
