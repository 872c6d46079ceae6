// Who may call each Worker route and how large its body may be: one table for
// every route, consulted before any body is read and before any handler runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace standin {

enum class Method;

// The body a route takes unless its row names another.
inline constexpr std::size_t kDefaultMaxBody = 1024 * 1024;

struct RouteAccess {
    // Permission names of the role table, any one of which admits; empty
    // admits every member of the shop.
    std::string permissions;
    std::size_t maxBody = kDefaultMaxBody;
    // The body is a document the Worker wrote itself (a backup), taken back
    // whole: the rules for what people type do not apply to what it holds.
    bool ownDocument = false;
};

// The row of a route as it is registered (method and pattern); none for a
// route the table does not name, which the frame refuses to register.
std::optional<RouteAccess> routeAccess(Method method, const std::string &pattern);

// Whether a role holds a permission: the owner holds every name, the other
// roles those of their row.
bool roleHolds(const std::string &role, const std::string &permission);

// Whether a role holds any of the "|"-separated names (an empty list: yes).
bool roleAdmitted(const std::string &role, const std::string &permissions);

}  // namespace standin
