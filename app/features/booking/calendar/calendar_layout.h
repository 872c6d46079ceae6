#pragma once

// What the calendar grid draws, computed without widgets: the columns of the
// week and day views with their closed time, the visible hours, and where
// each booking block goes (lanes for overlapping bookings). All minutes are
// Taipei minutes of the day.

#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_schedule.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace booking {

// A timed closure drawn over a column.
struct CalendarBlock {
    int startMin = 0;
    int endMin = 0;
    QString label;
    friend bool operator==(const CalendarBlock &, const CalendarBlock &) = default;
};

struct CalendarCapacity {
    qint64 peak = 0;
    qint64 capacity = 0;
    friend bool operator==(const CalendarCapacity &, const CalendarCapacity &) = default;
};

struct CalendarColumn {
    QDateTime date;
    QString title;
    // Week view only; its presence selects the day header.
    std::optional<QString> dayNumber;
    std::optional<QString> subtitle;
    QList<models::Booking> bookings;
    // Closed the whole day: hatched whole, the label in the header.
    std::optional<QString> closedLabel;
    // Open hours; the rest of the visible range is hatched. Empty: no shading.
    QList<models::TimeRange> openRanges;
    QList<CalendarBlock> blocks;
    std::function<void()> headerAction;
    std::optional<QString> headerTooltip;
    // Resource columns only; selects the avatar header.
    std::optional<QColor> colour;
    std::optional<CalendarCapacity> capacity;
    std::optional<QString> capacityTooltip;
};

// The cached weekly schedule of an owner, none when not cached.
using ScheduleLookup =
    std::function<std::optional<QList<models::ScheduleItem>>(models::ScheduleOwner, qint64)>;

// What the columns are built from.
struct CalendarInputs {
    // First shown day (a calendar date); the week view shows seven from it.
    QDateTime from;
    bool dayView = false;
    std::optional<models::ResourceType> typeFilter;
    // The shown bookings, in the order loaded.
    QList<models::Booking> bookings;
    // Closures of the shown range, sorted by date.
    QList<models::Closure> closures;
    // The store's lists, in the store's order.
    QList<models::Resource> resources;
    QList<models::Service> services;
    ScheduleLookup cachedSchedule;
    // Weekly schedules read once per build (the lookup's rows parsed).
    struct Drafts;
    mutable std::shared_ptr<Drafts> drafts;
};

using ScheduleOwnerId = std::pair<models::ScheduleOwner, qint64>;

// Active resources, then active services booked without a resource.
QList<ScheduleOwnerId> scheduleOwners(const CalendarInputs &in);
// Merged opening hours of every owner with a cached schedule; none when no
// owner has one.
std::optional<QList<models::TimeRange>> unionOn(const CalendarInputs &in, const QDateTime &day);
// First and last minute the grid shows.
std::pair<int, int> visibleHours(const CalendarInputs &in);
std::optional<QString> shopClosed(const CalendarInputs &in, const QDateTime &day);
std::optional<QString> closedLabel(const CalendarInputs &in, const QDateTime &day,
                                   std::optional<ScheduleOwnerId> owner = std::nullopt);
// Timed closures of the day: the shop's, and the resource's when given.
QList<CalendarBlock> blocksOn(const CalendarInputs &in, const QDateTime &day,
                              std::optional<qint64> resourceId = std::nullopt);
// "沒有預約", "3 筆", "3 筆・5 位".
QString summaryLine(const QList<models::Booking> &bookings);
// Monday to Sunday; a header tap calls openDay with the column's day.
QList<CalendarColumn> weekColumns(const CalendarInputs &in,
                                  const std::function<void(const QDateTime &)> &openDay = {});
// One column per resource, per directly booked service, "其他資源", or "全店".
QList<CalendarColumn> dayColumns(const CalendarInputs &in);

// Taipei minutes of a booking's start and end (1440 when it ends on a later day).
int startMinute(const models::Booking &b);
int endMinute(const models::Booking &b);
// Starts and ends held as UTC values (the same instants): a value read from
// JSON is in the computer's zone, and reading its seconds then costs a zone
// lookup every time. Done once per load; every pass below reads them often.
void holdInUtc(QList<models::Booking> &bookings);
// The Taipei day of an instant as a day number (days since 1970-01-01).
qint64 taipeiDayNumber(qint64 secsSinceEpoch);

// ---- grid geometry

struct GridGeometry {
    static constexpr double kTop = 12;
    static constexpr double kExtra = 26;
    static constexpr double kGutter = 60;
    static constexpr double kCompactBelow = 84;

    int startMin = 540;
    int endMin = 1260;
    double hourHeight = 52;

    int hours() const { return std::max(1, (endMin - startMin) / 60); }
    double y(double minute) const { return (minute - startMin) / 60.0 * hourHeight + kTop; }
    double totalHeight() const { return hours() * hourHeight + kExtra; }
};

// The larger of the least hour height and what fills the body.
double hourHeightFor(double bodyHeight, int hours, double minHourHeight);
// Width of the columns' area: wider than the view when the least column
// width does not fit (the grid then scrolls sideways).
double columnsAreaWidth(double availableWidth, int columns, double minColumnWidth);
bool compactHeaders(double availableWidth, int columns, double minColumnWidth);

struct LanePlace {
    // Index into the column's booking list.
    int index = 0;
    int lane = 0;
    int lanes = 1;
    // Which cluster of overlapping bookings, counted from 0 in start order.
    int cluster = 0;
    friend bool operator==(const LanePlace &, const LanePlace &) = default;
};

// Overlapping bookings side by side: one pass over the bookings sorted by
// start (longer first at equal starts). Bookings that only touch fall into
// separate clusters; a booking's lane count is its own cluster's.
QList<LanePlace> laneLayout(const QList<models::Booking> &bookings);

// The stretches of [startMin, endMin) outside the open ranges, to hatch.
QList<models::TimeRange> closedStretches(QList<models::TimeRange> open, int startMin, int endMin);

// A booking's box inside a column of width `width` (column coordinates).
QRectF placeBlock(const models::Booking &b, const GridGeometry &g, double width, int lane, int lanes);

} // namespace booking
