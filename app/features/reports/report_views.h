#pragma once

#include "theme/colors.h"
#include "widgets/common/icons.h"
#include "features/reports/report_data.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

namespace kit {
class SectionCard;
}

// The small views and the cards of the reports page.
namespace reports {

// A section heading: label style, secondary text colour, 28 above, 12 below.
QWidget *eyebrow(const QString &text, QWidget *parent = nullptr);

// A rounded bar of segments sized by their counts; the neutral ground when
// every count is 0.
class StackBar : public QWidget
{
    Q_OBJECT
public:
    using Segment = std::pair<qint64, theme::ColorFn>;
    StackBar(QList<Segment> segments, int height, QWidget *parent = nullptr);
    // The widths of the segments drawn (tests).
    QList<double> shownWidths(double width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Segment> m_segments;
};

// An 8-wide dot, 6 apart from a small text.
QWidget *dot(theme::ColorFn color, const QString &text, QWidget *parent = nullptr);

// A rank number on a 26 × 26 rounded box, filled for the first.
class RankBadge : public QWidget
{
    Q_OBJECT
public:
    explicit RankBadge(int rank, QWidget *parent = nullptr);
    int rank() const { return m_rank; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rank;
};

// A line of an optional dot, the label and the value, with an optional
// meter bar under it.
class MetricRow : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        std::optional<double> percent;
        theme::ColorFn barColor;
        theme::ColorFn dotColor;
    };
    MetricRow(const QString &label, const QString &value, const Options &options, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString value() const { return m_value; }
    std::optional<double> percent() const { return m_percent; }

private:
    QString m_label;
    QString m_value;
    std::optional<double> m_percent;
};

// The card makers; each reads the report as it is.
kit::SectionCard *statusCard(const Report &report);
kit::SectionCard *rankCard(const QString &title, kit::Icon icon, const QList<Rank> &items, const QString &unit);
kit::SectionCard *topCustomersCard(const Report &report);
kit::SectionCard *customersCard(const Report &report);
kit::SectionCard *aiCard(const Report &report);
kit::SectionCard *inboxCard(const Report &report);

// The card's subtitle of a rank list: "共 11 項 · 240 筆"; empty for none.
QString rankSubtitle(const QList<Rank> &items, const QString &unit);
// The facts of the inbox card, (label, value) in order.
QList<std::pair<QString, QString>> inboxFacts(const Report &report);

} // namespace reports
