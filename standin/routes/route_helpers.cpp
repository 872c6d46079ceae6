/*
 * Helpers that route handlers share: a shop's switches object and name from the open transaction,
 * a path capture turned into an id or a 404, and a day formatted as yyyy-MM-dd.
 */
#include "route_helpers.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace standin {

Json switchesOf(Tx &tx, std::int64_t workspaceId)
{
    const auto stored = tx.kvGet(workspaceId, "switches");
    // A stored value that is not an object is treated as no switches at all.
    return stored && stored->is_object() ? *stored : Json::object();
}

std::string shopNameOf(Tx &tx, std::int64_t workspaceId)
{
    const auto row = tx.one("SELECT shop_name FROM workspaces WHERE id = ?", {workspaceId});
    return row ? row->text("shop_name") : std::string{};
}

std::int64_t pathId(const WorkerRequest &req, const char *missing, std::size_t index)
{
    try {
        return std::stoll(req.params.at(index));
    } catch (const std::exception &) {
        // Covers both a capture index past the end (at throws) and text stoll cannot parse; stoll
        // reads a leading number, so "12abc" gives 12.
        throw ApiError(404, "not_found", missing);
    }
}

std::string utcDate(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string ymd(std::int64_t dayStart)
{
    // Adding eight hours first makes any moment from 16:00 UTC on fall on the next Taipei day.
    return utcDate(dayStart + kTaipei);
}

Json optInt(const Row &row, const char *column)
{
    return row.isNull(column) ? Json(nullptr) : Json(row.integer(column));
}

}  // namespace standin
