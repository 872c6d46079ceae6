#pragma once

#include "widgets/common/month_grid.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace kit {

class AppDialog;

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
class DateGrid : public MonthGrid
{
    Q_OBJECT
public:
    explicit DateGrid(const DatePickerOptions &options, QWidget *parent = nullptr);

    QDate selected() const { return m_selected; }
    void select(const QDate &day);

Q_SIGNALS:
    void picked(const QDate &day);

protected:
    bool chosen(const QDate &day) const override;
    void dayPressed(const QDate &day) override;
    void paintOver(QPainter &p) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QDate m_selected;
};

// Opens the picker; done gets the chosen day, or none when it was closed.
// Returns the open dialog (it deletes itself), null under a test hook.
AppDialog *pickDate(QWidget *context, const DatePickerOptions &options,
                    std::function<void(std::optional<QDate>)> done);

// Tests answer in place of the dialog; an empty hook restores it.
using DatePickerHook = std::function<std::optional<QDate>(const DatePickerOptions &)>;
void setDatePickerHookForTests(DatePickerHook hook);

} // namespace kit
