#pragma once

// Adding closures: one day or a run of at most 62, whole day or hours, the
// whole shop or one resource, with a warning about bookings already there.

#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_schedule.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

namespace kit {
class AppDialog;
class Button;
class Callout;
class SegmentedControl;
class Text;
}

namespace booking {

class ClosureDialog : public QObject
{
    Q_OBJECT
public:
    ClosureDialog(QWidget *context, core::BookingData *store, const QDateTime &today);
    kit::AppDialog *dialog() const { return m_dialog; }

    // State (the dialog's inputs), settable for tests as the controls set it.
    void setRangeMode(bool on);
    void setDates(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);
    void setWholeDay(bool on);
    void setTimeRange(const models::TimeRange &range);
    void setResource(std::optional<qint64> id);
    void setNote(const QString &note);

    int days() const;
    bool tooLong() const;
    bool ready() const;
    QString dateText() const;
    QString summary() const;
    std::optional<int> existingCount() const { return m_existing; }
    bool saving() const { return m_saving; }
    void save();

Q_SIGNALS:
    void finished(std::optional<core::ClosureAddResult> result);

private:
    std::optional<QDateTime> endInEffect() const;
    void inputsChanged();
    void countNote();
    void checkExisting();
    void redraw();
    void pickDates();
    void pickRange();

    QPointer<core::BookingData> m_store;
    QDateTime m_today;
    kit::AppDialog *m_dialog = nullptr;
    bool m_rangeMode = false;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    bool m_wholeDay = true;
    models::TimeRange m_range{780, 1080};
    std::optional<qint64> m_resource;
    bool m_saving = false;
    QString m_error;
    std::optional<int> m_existing;
    int m_check = 0;
    std::optional<core::ClosureAddResult> m_result;

    kit::SegmentedControl *m_dateMode = nullptr;
    kit::Button *m_dateButton = nullptr;
    kit::Text *m_tooLong = nullptr;
    kit::SegmentedControl *m_timeMode = nullptr;
    QWidget *m_hoursBox = nullptr;
    kit::Button *m_rangeButton = nullptr;
    kit::Text *m_rangeNote = nullptr;
    QComboBox *m_scope = nullptr;
    kit::Text *m_scopeHelp = nullptr;
    QLineEdit *m_note = nullptr;
    kit::Text *m_noteCounter = nullptr;
    kit::Callout *m_summary = nullptr;
    kit::Callout *m_warning = nullptr;
    kit::Callout *m_errorBox = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_add = nullptr;
};

// Opens the dialog; on an add, tells about the bookings the Worker found or
// shows "已新增不開放時段". `done` gets the result, none when dismissed.
ClosureDialog *showClosureDialog(QWidget *context, core::BookingData *store, const QDateTime &today,
                                 std::function<void(std::optional<core::ClosureAddResult>)> done);

} // namespace booking
