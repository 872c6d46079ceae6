#pragma once

#include "features/staff/data/staff_api.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace core {
class WorkspaceController;
} // namespace core
namespace kit {
class IconButton;
class LinkText;
class SegmentedControl;
class Text;
} // namespace kit

namespace widgets {

// "2025/3/1（六） – 3/31（一）": the year once, or on both ends across years.
QString staffRangeLabel(const core::StaffRange &range);
// A day as month "/" day "（" weekday "）".
QString staffDayLabel(const QDate &day);

// The booking rows of one answer, one to a painted row.
class StaffBookingModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setRows(const QList<core::StaffBookingRow> &rows);
    const core::StaffBookingRow &row(int i) const { return m_rows.at(i); }
    const QList<core::StaffBookingRow> &rows() const { return m_rows; }

private:
    QList<core::StaffBookingRow> m_rows;
};

// The bookings as a table with fixed-height rows: wide from 640.
class StaffBookingTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 640;
    static constexpr int kHeadHeight = 36;
    static constexpr int kRowHeight = 54;

    StaffBookingTable(StaffBookingModel *model, std::function<void(qint64)> open, QWidget *parent = nullptr);
    bool wide() const { return width() >= kWideFrom; }
    // The service cell's two lines of a row.
    static QString serviceText(const core::StaffBookingRow &row);
    static QString serviceSubText(const core::StaffBookingRow &row, bool wide);
    static QString amountTip(const core::StaffBookingRow &row);
    QRect rowRect(int row) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Cols {
        int when, service, customer, status, minutes, amount;  // x of each, -1 when absent
        int wWhen, wService, wCustomer, wStatus, wMinutes, wAmount;
    };
    Cols cols() const;
    int rowAt(const QPoint &pos) const;
    void relayout();

    StaffBookingModel *m_model;
    std::function<void(qint64)> m_open;
};

// The served bookings per service, with a "合計" row from two services on.
class StaffServiceTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 36;
    static constexpr int kRowHeight = 40;

    explicit StaffServiceTable(const QList<core::StaffServiceStat> &stats, QWidget *parent = nullptr);
    // Cells of the rows as shown (name, count, revenue), the footer last
    // when there is one.
    QList<QStringList> shownRows() const;
    bool hasFooter() const { return m_stats.size() >= 2; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<core::StaffServiceStat> m_stats;
};

// One member's bookings, revenue and hours over a period.
class StaffPerformancePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 720;
    static constexpr int kMaxDays = 366;

    StaffPerformancePanel(core::WorkspaceController *ws, const core::StaffApi &api, const core::StaffMember &member,
                          core::StaffPeriod period, std::function<void()> onClose, QWidget *parent = nullptr);

    const core::StaffMember &member() const { return m_member; }
    // Loads again when the linked resource differs.
    void setMember(const core::StaffMember &member);
    core::StaffPeriod period() const { return m_period; }
    core::StaffRange range() const;
    QString rangeLabel() const;
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    const std::optional<core::StaffPerformance> &result() const { return m_result; }
    bool linked() const;
    // "unlinked", "content", "error" or "placeholder".
    QString bodyState() const;
    StaffBookingModel *bookingModel() const { return m_bookings; }
    StaffServiceTable *serviceTable() const { return m_serviceTable; }
    kit::SegmentedControl *periods() const { return m_periods; }
    QWidget *kpiGrid() const { return m_kpis; }
    kit::Text *truncatedNote() const { return m_truncated; }
    // The period choice and buttons; one row that scrolls sideways when narrow.
    QScrollArea *controls() const { return m_controlsScroll; }

    // As the segments do: custom opens the range picker first.
    void choosePeriod(core::StaffPeriod period);
    void reload();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pickCustom();
    void render();
    void renderHeader();
    void placeHeader();
    QWidget *contentView();

    QPointer<core::WorkspaceController> m_ws;
    core::StaffApi m_api;
    core::StaffMember m_member;
    core::StaffPeriod m_period;
    std::optional<QDate> m_customStart;
    std::optional<QDate> m_customEnd;
    std::optional<core::StaffPerformance> m_result;
    bool m_loading = false;
    QString m_error;
    quint64 m_loadNo = 0;
    std::function<void()> m_onClose;

    QBoxLayout *m_headRow = nullptr;
    QWidget *m_headLeft = nullptr;
    QWidget *m_controls = nullptr;
    QScrollArea *m_controlsScroll = nullptr;
    kit::Text *m_title = nullptr;
    kit::Text *m_range = nullptr;
    kit::LinkText *m_change = nullptr;
    kit::Text *m_resource = nullptr;
    kit::SegmentedControl *m_periods = nullptr;
    kit::IconButton *m_refresh = nullptr;
    kit::IconButton *m_close = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_progressBlank = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyView = nullptr;
    QString m_state;
    StaffBookingModel *m_bookings = nullptr;
    StaffServiceTable *m_serviceTable = nullptr;
    QWidget *m_kpis = nullptr;
    kit::Text *m_truncated = nullptr;
};

} // namespace widgets
