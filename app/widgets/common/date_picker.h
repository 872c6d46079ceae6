#pragma once

#include <QDate>
#include <QString>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace kit {

class AppDialog;
class Text;

struct DatePickerOptions {
    // The dialog's title ("跳到日期", a field's label).
    QString help;
    QDate initial;
    QDate first{1900, 1, 1};
    QDate last{2100, 1, 1};
    // Marked with a ring; none marks nothing.
    QDate today;
    QString confirmLabel = QStringLiteral("確定");
};

// A month of days to pick one from, between first and last.
class DateGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DateGrid(const DatePickerOptions &options, QWidget *parent = nullptr);

    QDate selected() const { return m_selected; }
    QDate month() const { return m_month; }
    void setMonth(const QDate &anyDay);
    void select(const QDate &day);
    // The box of a day of the shown month (tests, clicks); empty when absent.
    QRect dayRect(const QDate &day) const;
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QString title() const;

Q_SIGNALS:
    void picked(const QDate &day);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect gridRect() const;
    bool selectable(const QDate &day) const;
    void refreshArrows();

    DatePickerOptions m_options;
    QDate m_month;
    QDate m_selected;
    QAbstractButton *m_previous;
    QAbstractButton *m_next;
    Text *m_title;
};

// Opens the picker; done gets the chosen day, or none when it was closed.
// Returns the open dialog (it deletes itself), null under a test hook.
AppDialog *pickDate(QWidget *context, const DatePickerOptions &options,
                    std::function<void(std::optional<QDate>)> done);

// Tests answer in place of the dialog; an empty hook restores it.
using DatePickerHook = std::function<std::optional<QDate>(const DatePickerOptions &)>;
void setDatePickerHookForTests(DatePickerHook hook);

// The month grid both date pickers draw: six rows of seven days, Monday
// first. The cell of a day of that month (empty for another month's day),
// and the day under a point.
QRect monthDayRect(const QDate &month, const QDate &day, const QRect &grid, int cellHeight);
std::optional<QDate> monthDayAt(const QDate &month, const QRect &grid, int cellHeight, const QPoint &pos);

} // namespace kit
