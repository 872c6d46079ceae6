#pragma once

#include "widgets/common/month_grid.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace kit {

class AppDialog;

struct DateRange {
    QDate from;
    QDate to;  // included
    bool operator==(const DateRange &) const = default;
};

struct DateRangeOptions {
    // The dialog's title.
    QString help = QStringLiteral("選擇日期區間");
    // Preselected; an invalid range preselects nothing.
    DateRange initial;
    QDate first{2020, 1, 1};
    QDate last{2100, 1, 1};
    // Marked with a ring; none marks nothing.
    QDate today;
    QString confirmLabel = QStringLiteral("套用");
    // Longest range in days, both ends counted; 0 means no limit.
    int maxDays = 0;
};

// A month of days to pick a range from: the first click starts a range, the
// second ends it (an earlier day starts it anew).
class DateRangeGrid : public MonthGrid
{
    Q_OBJECT
public:
    explicit DateRangeGrid(const DateRangeOptions &options, QWidget *parent = nullptr);

    // Both ends once the range is complete; from alone while one end is chosen.
    DateRange range() const { return m_range; }
    bool complete() const { return m_range.from.isValid() && m_range.to.isValid(); }
    void click(const QDate &day);

Q_SIGNALS:
    void rangeChanged();

protected:
    bool selectable(const QDate &day) const override;
    bool chosen(const QDate &day) const override;
    void dayPressed(const QDate &day) override;
    void paintUnder(QPainter &p, const QDate &day, const QRectF &box, const QRectF &circle) const override;

private:
    int m_maxDays;
    DateRange m_range;
};

// Opens the picker (at most 480 × 640); done gets the chosen range, or none
// when it was dismissed. Returns the open dialog (it deletes itself), null
// under a test hook.
AppDialog *pickDateRange(QWidget *context, const DateRangeOptions &options,
                         std::function<void(std::optional<DateRange>)> done);

// Tests answer in place of the dialog; an empty hook restores it.
using DateRangePickerHook = std::function<std::optional<DateRange>(const DateRangeOptions &)>;
void setDateRangePickerHookForTests(DateRangePickerHook hook);

} // namespace kit
