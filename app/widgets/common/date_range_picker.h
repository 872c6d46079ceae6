#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace kit {

class AppDialog;
class Text;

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
class DateRangeGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DateRangeGrid(const DateRangeOptions &options, QWidget *parent = nullptr);

    // Both ends once the range is complete; from alone while one end is chosen.
    DateRange range() const { return m_range; }
    bool complete() const { return m_range.from.isValid() && m_range.to.isValid(); }
    QDate month() const { return m_month; }
    void setMonth(const QDate &anyDay);
    void click(const QDate &day);
    QRect dayRect(const QDate &day) const;
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QString title() const;

Q_SIGNALS:
    void rangeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect gridRect() const;
    bool selectable(const QDate &day) const;

    DateRangeOptions m_options;
    QDate m_month;
    DateRange m_range;
    QAbstractButton *m_previous;
    QAbstractButton *m_next;
    Text *m_title;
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
