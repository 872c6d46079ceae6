// Small things many route files need alike: Taipei days, a shop's switches
// and name, the id in a route's path.
#pragma once

#include "server.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

inline constexpr std::int64_t kDay = 86400;
// The shops keep Taipei time: UTC+8 all year.
inline constexpr std::int64_t kTaipei = 8 * 3600;
// The 403 of a route a test switched to refuse.
inline constexpr const char *kForbidden = "沒有權限";

// The shop's kv "switches" (the faults tests turn on); an empty object when none.
Json switchesOf(Tx &tx, std::int64_t workspaceId);
// The shop's name; "" for an unknown shop.
std::string shopNameOf(Tx &tx, std::int64_t workspaceId);
// The id in the route's capture `index`; 404 with `missing` when it is no number.
std::int64_t pathId(const WorkerRequest &req, const char *missing, std::size_t index = 0);
// "yyyy-MM-dd" of a moment's UTC day (of a Taipei day when the seconds carry kTaipei).
std::string utcDate(std::int64_t seconds);
// "yyyy-MM-dd" of a Taipei day, given any moment of it in Unix seconds.
std::string ymd(std::int64_t dayStart);
// A column that may be NULL: its integer or null.
Json optInt(const Row &row, const char *column);

}  // namespace standin
