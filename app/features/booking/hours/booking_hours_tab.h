/*
 * Declares the hours tab widget, which holds a possibly vanishing core::BookingData store, a
 * ScheduleController for the weekly schedule, and its own open and close offsets compared against
 * saved base values. The tab is dirty when either the loaded schedule or the offsets have changed.
 * saveHours and revertHours act on both together, and bar() exposes the unsaved bar. Shop data and
 * closures each keep their own loading flag, error and optional result, so each card can show a
 * placeholder, an error or content on its own. The settled signal is what callers wait on after a
 * load or save.
 */
#pragma once

// The hours section of the bookings page ("bookings.hours"): the shop's
// weekly schedule, the booking buffers with their live example, the next
// seven days, and the closures. One save for schedule and buffers.

#include "core/api_errors.h"
#include "features/booking/data/schedule_controller.h"
#include "features/booking/data/booking_schedule.h"
#include "features/booking/hours/hours_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;

namespace core {
class BookingData;
class Clock;
}

namespace kit {
class UnsavedChanges;
class UnsavedBar;
class Callout;
class ScrollArea;
class SectionCard;
class StatusPill;
class Text;
class Button;
}

namespace booking {

class BookingLoadingView;
class BookingSectionCard;
class BookingStaleBanner;
class BookingSyncIndicator;
class BookingVisibleReload;
class ClosureListView;
class BookingMinuteStepper;
class OffsetTimeline;
class ScheduleEditor;
class ScheduleWeekTimeline;

class BookingHoursTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTwoColumnsFrom = 1080;

    // The clock may be left null.
    explicit BookingHoursTab(core::BookingData *store, core::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~BookingHoursTab() override;

    core::ScheduleController *controller() const { return m_controller; }
    ScheduleEditor *editor() const { return m_editor; }
    ScheduleWeekTimeline *week() const { return m_week; }
    OffsetTimeline *example() const { return m_example; }
    ClosureListView *closureList() const { return m_closureList; }
    kit::UnsavedBar *bar() const { return m_bar; }
    QDateTime today() const;

    bool shopLoaded() const { return m_shopLoaded; }
    bool saving() const { return m_saving; }
    // Each offset is compared with its base value, so editing 15 to 30 and back to 15 makes the
    // offsets clean again.
    bool offDirty() const { return m_openOff != m_openOffBase || m_closeOff != m_closeOffBase; }
    // The controller's dirty flag counts only after the shop has loaded, so an unloaded controller
    // never marks the tab dirty, but changed offsets always do.
    bool hoursDirty() const { return (m_shopLoaded && m_controller->dirty()) || offDirty(); }
    std::optional<QString> hoursMessage() const { return m_message; }
    int openOff() const { return m_openOff; }
    int closeOff() const { return m_closeOff; }
    void setOffsets(int openOff, int closeOff);
    const std::optional<QList<models::Closure>> &closures() const { return m_closures; }

    void reloadSilently();
    void loadShop(bool silent = false);
    void loadClosures(bool silent = false);
    void saveHours();
    void revertHours();
    void saveShortcut();
    void addClosure();

Q_SIGNALS:
    // A save or load finished (tests wait on it).
    void settled();

private:
    void onData();
    void resetOffsets();
    void redraw();
    void revealMessage(const QString &notice);
    void arrange();
    void deleteGroup(const ClosureGroup &group);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A QPointer, so a destroyed store reads as null instead of dangling.
    QPointer<core::BookingData> m_store;
    core::Clock *m_clock;
    core::ScheduleController *m_controller;
    BookingVisibleReload *m_reload = nullptr;

    bool m_shopLoading = false;
    bool m_shopLoaded = false;
    std::optional<core::ApiError> m_shopError;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    // nullopt means there is no hours message to show.
    std::optional<QString> m_message;
    int m_openOff = 0;
    int m_closeOff = 0;
    // Offsets as last loaded or saved; offDirty() measures edits against these.
    int m_openOffBase = 0;
    int m_closeOffBase = 0;
    // nullopt means closures have not arrived yet, which is distinct from a loaded empty list.
    std::optional<QList<models::Closure>> m_closures;
    std::optional<core::ApiError> m_closuresError;
    bool m_closuresLoading = false;
    int m_closuresRequest = 0;
    QSet<QString> m_deleting;

    kit::ScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_metaError = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_hoursCard = nullptr;
    QWidget *m_offsetsCard = nullptr;
    QWidget *m_closuresCard = nullptr;
    QWidget *m_whereCard = nullptr;
    BookingSectionCard *m_hoursSection = nullptr;
    BookingSectionCard *m_weekSection = nullptr;
    BookingSectionCard *m_closuresSection = nullptr;
    BookingSyncIndicator *m_hoursSync = nullptr;
    BookingSyncIndicator *m_closuresSync = nullptr;
    kit::StatusPill *m_hoursPill = nullptr;
    kit::StatusPill *m_offsetsPill = nullptr;
    kit::StatusPill *m_weekPill = nullptr;
    BookingLoadingView *m_hoursPlaceholder = nullptr;
    QWidget *m_hoursError = nullptr;
    ScheduleEditor *m_editor = nullptr;
    kit::Callout *m_messageBox = nullptr;
    BookingMinuteStepper *m_openStepper = nullptr;
    BookingMinuteStepper *m_closeStepper = nullptr;
    QBoxLayout *m_steppers = nullptr;
    OffsetTimeline *m_example = nullptr;
    kit::Text *m_offsetsNote = nullptr;
    ScheduleWeekTimeline *m_week = nullptr;
    kit::Text *m_weekPlaceholder = nullptr;
    BookingLoadingView *m_closuresPlaceholder = nullptr;
    QWidget *m_closuresErrorHost = nullptr;
    QWidget *m_closuresEmpty = nullptr;
    BookingStaleBanner *m_closuresStale = nullptr;
    ClosureListView *m_closureList = nullptr;
    kit::UnsavedBar *m_bar = nullptr;
};

} // namespace booking
