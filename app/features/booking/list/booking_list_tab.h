/*
 * Declares the tab widget that owns the list's model and view and, when a store is present, a
 * BookingRangeQuery for the range held in m_from and m_to. The tab's status accessors read through
 * that query when it exists and fall back to fixed answers when it does not. The widget pointers
 * below start as null. m_model has no initializer, so it must be set in the constructor before
 * model() is read.
 */
#pragma once

// "預約清單": every booking of a range of Taipei dates as one sortable table
// with status chips, a search and day headers; the owner exports the range
// as CSV into Downloads, or onto the clipboard when that fails.

#include "core/api_errors.h"
#include "features/booking/data/booking_range_query.h"
#include "features/booking/data/booking_store.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/list/booking_list_model.h"
#include "features/booking/list/booking_list_view.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class QStackedWidget;

namespace core {
class BookingData;
class Clock;
} // namespace core
namespace kit {
class Button;
class IconButton;
class ScrollArea;
class Spinner;
class Text;
class ToolbarSearch;
} // namespace kit

namespace booking {

class BookingPageHeader;
class BookingStaleBanner;
class ListColumnHeader;
class ListRangeButton;

class BookingListTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 600;
    static constexpr int kWideToolbarFrom = 760;

    // The clock is optional and defaults to null, so code that reads m_clock must allow for its
    // absence.
    explicit BookingListTab(core::BookingData *store, core::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~BookingListTab() override;

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    QDate today() const;
    void setRange(const QDate &from, const QDate &to);
    void applyQuickRange(QuickRange which);
    void openRangePicker();
    void load(bool silent = false);
    void exportCsv();
    void toggleStatus(const QString &status);
    void clearStatuses();
    void clearFilters();
    void sortBy(ListSortCol col);
    void setSearchText(const QString &text);

    // Stays true across two phases: while the query is in flight, and after it has landed but
    // before its answer has been prepared off the UI thread. Callers therefore see one unbroken
    // loading period. With no query and nothing preparing it is false.
    bool loading() const { return m_preparing || (m_query && m_query->loading()); }
    bool exporting() const { return m_exporting; }
    // Zero without a query, so a caller comparing generations sees no load has happened.
    int loadGeneration() const { return m_query ? m_query->generation() : 0; }
    // Without a store: the connection is closed.
    const std::optional<core::ApiError> &error() const { return m_query ? m_query->error() : m_closed; }
    bool loaded() const { return m_loaded; }
    BookingListModel *model() const { return m_model; }
    BookingListView *view() const { return m_view; }
    QString rangeText() const;
    QString footerText() const;
    bool staleBannerShown() const;
    // "loading", "error", "list" or "empty".
    QString cardState() const;
    QString emptyTitle() const;
    kit::Button *exportButton() const { return m_export; }

    // Where the export writes; tests point it at a temporary folder.
    static void setDownloadsForTests(std::optional<QString> folder);

Q_SIGNALS:
    void bookingOpened(const models::Booking &booking);
    void createRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onQueryLanded(int generation);
    // Narrow, the card's loading, error and empty states take this height.
    static constexpr int kNarrowStateHeight = 240;

    void build();
    void buildHeader(QVBoxLayout *outer);
    QWidget *buildToolbar();
    QWidget *buildRangeBox(QWidget *parent);
    QWidget *buildChipRow();
    QWidget *buildCard();
    QWidget *buildListPage();
    void fitHeights();
    void refresh();
    void refreshChips();
    void refreshCard();
    void showExportFallback(const QString &text);

    // QPointer reads as null once the store object is destroyed, so each use must check it rather
    // than assume the constructor's pointer still lives.
    QPointer<core::BookingData> m_store;
    // May be null, the constructor's default.
    core::Clock *m_clock;
    QDate m_from;
    QDate m_to;
    bool m_loaded = false;
    // The landed answer is being prepared off the UI thread.
    bool m_preparing = false;
    // The error that error() returns while m_query is null; its text says the cloud service
    // connection is closed.
    std::optional<core::ApiError> m_closed = core::ApiError(core::OtherError{QStringLiteral("雲端客服連線已關閉")});
    bool m_exporting = false;
    // Null means no query. In that case loading() depends only on m_preparing, loadGeneration()
    // gives 0 and error() gives m_closed.
    core::BookingRangeQuery *m_query = nullptr;

    BookingListModel *m_model;
    BookingPageHeader *m_header = nullptr;
    QWidget *m_body = nullptr;
    kit::ScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
    QVBoxLayout *m_pageColumn = nullptr;
    kit::Button *m_export = nullptr;
    kit::Button *m_create = nullptr;
    ListRangeButton *m_range = nullptr;
    kit::IconButton *m_quick = nullptr;
    kit::ToolbarSearch *m_search = nullptr;
    kit::IconButton *m_refresh = nullptr;
    kit::Spinner *m_spinner = nullptr;
    QWidget *m_chipRow = nullptr;
    QHBoxLayout *m_chipLayout = nullptr;
    QHBoxLayout *m_barRow = nullptr;
    QHBoxLayout *m_searchRow = nullptr;
    BookingStaleBanner *m_banner = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_listPage = nullptr;
    ListColumnHeader *m_columns = nullptr;
    BookingListView *m_view = nullptr;
    kit::Text *m_footer = nullptr;
    kit::Text *m_zone = nullptr;
    QString m_emptyTitle;
    bool m_narrow = false;
};

} // namespace booking
