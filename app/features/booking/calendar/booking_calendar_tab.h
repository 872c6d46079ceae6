#pragma once

// "預約日曆": the shop's bookings on a time grid, one week of seven day
// columns or one day split into a column per resource. Reads everything
// through a range query of the page's store, which reloads when the store's
// bookings or closures change, also while hidden.

#include "core/api_errors.h"
#include "features/booking/data/booking_models.h"
#include "features/booking/calendar/calendar_layout.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
class BookingRangeQuery;
class Clock;
} // namespace core
namespace kit {
class AppCard;
class Button;
class IconButton;
class PageHeader;
class ScrollArea;
class SegmentedControl;
class Spinner;
} // namespace kit

namespace booking {

class BookingCalendarGrid;
class BookingPageHeader;
class BookingStaleBanner;
class BookingLegend;
class CalendarTitleButton;

enum class CalendarMode { week, day };

class BookingCalendarTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPhoneBelow = 600;
    static constexpr int kCompactToolbarBelow = 720;
    static constexpr int kLegendHatchFrom = 760;
    static constexpr int kWideInsetFrom = 900;
    // The agenda panel stands beside the card from this content width.
    static constexpr int kAgendaFrom = 1060;

    explicit BookingCalendarTab(core::BookingData *store, core::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~BookingCalendarTab() override;

    CalendarMode mode() const { return m_mode; }
    core::Clock *clock() const { return m_clock; }
    QDateTime anchor() const { return m_anchor; }
    QDateTime from() const;
    QDateTime to() const;
    QString title() const;
    bool periodIsCurrent() const;
    bool loading() const;
    const std::optional<core::ApiError> &error() const;
    const std::optional<QList<models::Booking>> &bookings() const { return m_bookings; }
    const QList<models::Closure> &closures() const { return m_closedTimes; }
    const QList<models::Booking> &pending() const { return m_pending; }
    const QList<models::Booking> &today() const { return m_today; }
    int loadGeneration() const;
    bool showInactive() const { return m_showInactive; }
    std::optional<models::ResourceType> typeFilter() const { return m_typeFilter; }
    // The shown bookings: without cancelled, rejected and expired ones unless asked.
    QList<models::Booking> shownBookings() const;
    // Resource types of the store's resources, in the enumeration's order.
    QList<models::ResourceType> resourceTypes() const;
    bool phoneLayout() const { return m_phone; }
    // The width inside the body's side insets.
    int contentWidth() const { return m_contentWidth; }
    BookingPageHeader *header() const { return m_header; }
    kit::ScrollArea *scrollArea() const { return m_scroll; }

    BookingCalendarGrid *grid() const { return m_grid; }
    // The stale-data banner (shown after a failed reload) and its text.
    QWidget *staleBanner() const;
    QString staleText() const;
    QWidget *errorView() const { return m_errorView; }
    QWidget *emptyCard() const { return m_emptyCard; }
    QWidget *skeleton() const { return m_skeleton; }
    QMenu *displayMenu() const { return m_menu; }
    QAbstractButton *todayButton() const;
    QAbstractButton *titleButton() const;
    BookingLegend *legend() const { return m_legend; }
    // Places kept for the agenda panel, the to-do bar and the create action.
    QWidget *agendaSlot() const { return m_agendaSlot; }
    QWidget *todoSlot() const { return m_todoSlot; }

    // Navigation; each that changes the view loads.
    void setMode(CalendarMode mode);
    void go(int step);
    void goToday();
    void jumpTo(const QDate &date);
    void openDay(const QDateTime &day);
    void setShowInactive(bool on);
    void setTypeFilter(std::optional<models::ResourceType> type);
    void pickDate();
    void load(bool silent = false);
    void onQueryLanded();
    void manualRefresh();

    static QString titleFor(CalendarMode mode, const QDateTime &from, const QDateTime &to);
    // The day a new booking starts on: the day shown in the day view, unless past.
    std::optional<QDateTime> createDate() const;
    // The day offered to the open-slot announcement: the shown day, today in
    // the current week, else the week's first day; never a past day.
    QDateTime pushDay() const;
    void pushOpenSlots();
    kit::Button *pushButton() const { return m_pushButton; }
    // The statuses the legend lists.
    QStringList legendStatuses() const;

Q_SIGNALS:
    // A booking was tapped; its detail sheet comes with the dialogs.
    void bookingOpened(const models::Booking &booking);
    // Every rebuild (tests wait on it).
    void rebuilt();
    // "新增預約": the page opens the create dialog on that day.
    void createRequested(const std::optional<QDateTime> &date);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildHeader(QVBoxLayout *col);
    QWidget *buildToolbar();
    QWidget *buildCardRow();
    QWidget *buildGridPage();
    void buildEmptyCard();
    void rebuild();
    void updateToolbar();
    void updateCard();
    void updateArrangement();
    void ensureSchedules(bool force = false);
    void openMenu();

    QPointer<core::BookingData> m_store;
    core::Clock *m_clock;
    CalendarMode m_mode = CalendarMode::week;
    QDateTime m_anchor;
    bool m_showInactive = false;
    std::optional<models::ResourceType> m_typeFilter;
    std::optional<QList<models::Booking>> m_bookings;
    QList<models::Closure> m_closedTimes;
    QList<models::Booking> m_pending;
    QList<models::Booking> m_today;
    core::BookingRangeQuery *m_query = nullptr;
    bool m_schedulesAsked = false;
    bool m_phone = false;
    bool m_compactToolbar = false;
    int m_contentWidth = 0;

    BookingPageHeader *m_header = nullptr;
    kit::Button *m_pushButton = nullptr;
    kit::Button *m_createButton = nullptr;
    kit::ScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_toolbar = nullptr;
    QGridLayout *m_toolbarGrid = nullptr;
    QWidget *m_navGroup = nullptr;
    kit::IconButton *m_prev = nullptr;
    kit::IconButton *m_next = nullptr;
    kit::Button *m_todayButton = nullptr;
    CalendarTitleButton *m_title = nullptr;
    // With icons, and the compact form without.
    kit::SegmentedControl *m_modeSwitch = nullptr;
    kit::SegmentedControl *m_modeSwitchCompact = nullptr;
    kit::Button *m_displayButton = nullptr;
    kit::IconButton *m_displayIcon = nullptr;
    kit::IconButton *m_refresh = nullptr;
    QMenu *m_menu = nullptr;
    QWidget *m_todoSlot = nullptr;
    BookingStaleBanner *m_banner = nullptr;
    QWidget *m_cardRow = nullptr;
    kit::AppCard *m_card = nullptr;
    QWidget *m_agendaSlot = nullptr;
    QStackedWidget *m_cardStack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_gridPage = nullptr;
    BookingCalendarGrid *m_grid = nullptr;
    BookingLegend *m_legend = nullptr;
    QWidget *m_emptyCard = nullptr;
    QLabel *m_emptyTitle = nullptr;
};

} // namespace booking
