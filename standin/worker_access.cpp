#include "worker_access.h"

#include "server.h"

#include <array>
#include <string_view>

namespace standin {

namespace {

// The role table of the console: the owner holds every name, including the
// owner-only ones no row lists ("cloud", "line", "bookings.export",
// "customers.export", "customers.delete", and "backup" and "ai.keys" below).
constexpr std::array<std::string_view, 11> kManager{"inbox",   "bookings.all", "bookings.own", "customers",
                                                    "broadcast", "reports",     "ai",           "richmenu",
                                                    "settings",  "members",     "customers.merge"};
constexpr std::array<std::string_view, 4> kFrontdesk{"inbox", "bookings.all", "bookings.own", "customers"};
constexpr std::array<std::string_view, 1> kStaff{"bookings.own"};

// Knowledge files up to 10 MiB, with room for the route to refuse a little
// more in its own words.
constexpr std::size_t kUploadBody = 12 * 1024 * 1024;
// Backup files up to 60 MiB.
constexpr std::size_t kRestoreBody = 60 * 1024 * 1024;

struct AccessRow {
    Method method;
    std::string_view pattern;
    std::string_view permissions;  // "" for every member
    std::size_t maxBody = kDefaultMaxBody;
    bool ownDocument = false;
};

using M = Method;

// Each route with the permission the page that calls it asks for.
const AccessRow kRows[] = {
    // Status, feed and usage: the shell of every member.
    {M::Any, "/v1/ping", ""},
    {M::Get, "/v1/status", ""},
    {M::Get, "/v1/notifications", ""},
    {M::Get, "/v1/usage", ""},

    // The settings document: read by the booking, customer and inbox pages of
    // every role; written by the settings, AI and booking-rule pages.
    {M::Get, "/v1/settings", ""},
    {M::Put, "/v1/settings", "settings|ai"},
    {M::Get, "/v1/ai/hours-preview", "settings|ai"},

    // LINE connection: the page is shown with "settings"; only the owner connects.
    {M::Get, "/v1/line", "settings"},
    {M::Post, "/v1/line", "line"},
    {M::Delete, "/v1/line", "line"},
    {M::Post, "/v1/line/test", "settings"},
    {M::Get, "/v1/webhook-forwards/status", "settings"},
    {M::Post, "/v1/webhook-forwards/test", "settings"},

    // Backup and the move to another Cloudflare account: the owner alone.
    {M::Get, "/v1/backup", "backup"},
    // A restore takes back what the backup gave, whatever its texts hold.
    {M::Post, "/v1/backup/restore", "backup", kRestoreBody, true},
    {M::Post, "/v1/migrate/begin", "cloud"},
    {M::Post, "/v1/migrate/export", "cloud"},
    {M::Post, "/v1/migrate/import", "cloud"},
    {M::Post, "/v1/migrate/retire", "cloud"},
    {M::Delete, "/v1/migrate/retire", "cloud"},

    // Booking catalogue: read by every booking screen, changed in the settings
    // sections of the bookings page.
    {M::Get, "/v1/services", "bookings.own"},
    {M::Post, "/v1/services", "settings"},
    {M::Put, "/v1/services/(\\d+)", "settings"},
    {M::Delete, "/v1/services/(\\d+)", "settings"},
    {M::Get, "/v1/resources", "bookings.own"},
    {M::Post, "/v1/resources", "settings"},
    {M::Put, "/v1/resources/(\\d+)", "settings"},
    {M::Delete, "/v1/resources/(\\d+)", "settings"},
    {M::Get, "/v1/addons", "bookings.own"},
    {M::Post, "/v1/addons", "settings"},
    {M::Put, "/v1/addons/(\\d+)", "settings"},
    {M::Delete, "/v1/addons/(\\d+)", "settings"},
    {M::Get, "/v1/schedules", "bookings.own"},
    {M::Put, "/v1/schedules", "settings"},
    {M::Get, "/v1/closures", "bookings.own"},
    {M::Post, "/v1/closures", "settings"},
    {M::Delete, "/v1/closures/(\\d+)", "settings"},

    // The LINE staff roster: read by the booking store and the roster page
    // ("settings" or "inbox"), changed by those holding "settings".
    {M::Get, "/v1/staff-members", ""},
    {M::Post, "/v1/staff-members", "settings"},
    {M::Put, "/v1/staff-members/(\\d+)", "settings"},
    {M::Delete, "/v1/staff-members/(\\d+)", "settings"},
    {M::Get, "/v1/staff-members/(\\d+)/performance", "settings|inbox"},

    // Bookings: "bookings.own" sees the member's resources only; creating,
    // rescheduling and free times belong to "bookings.all".
    {M::Get, "/v1/bookings", "bookings.own"},
    {M::Get, "/v1/bookings/(\\d+)", "bookings.own"},
    {M::Post, "/v1/bookings", "bookings.all"},
    {M::Get, "/v1/bookings/quote", "bookings.all"},
    {M::Patch, "/v1/bookings/(\\d+)", "bookings.own"},
    {M::Post, "/v1/bookings/(\\d+)/reschedule", "bookings.all"},
    {M::Get, "/v1/availability", "bookings.all|settings"},
    {M::Get, "/v1/availability/days", "bookings.all"},
    {M::Get, "/v1/bookings/export\\.csv", "bookings.export"},
    {M::Get, "/v1/waitlist", "bookings.own"},  // read by all; acting on it needs "bookings.all"
    {M::Delete, "/v1/waitlist/(\\d+)", "bookings.all"},
    {M::Post, "/v1/waitlist/(\\d+)/notify", "bookings.all"},

    // Rich menus.
    {M::Get, "/v1/rich-menu-groups", "richmenu"},
    {M::Post, "/v1/rich-menu-groups", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/rollback", "richmenu"},
    {M::Put, "/v1/rich-menu-groups/(\\d+)", "richmenu"},
    {M::Delete, "/v1/rich-menu-groups/(\\d+)", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/(\\d+)/pages", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/(\\d+)/reorder", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/(\\d+)/duplicate", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/(\\d+)/publish", "richmenu"},
    {M::Post, "/v1/rich-menu-groups/(\\d+)/test", "richmenu"},
    {M::Delete, "/v1/rich-menus/test-link/([^/]+)", "richmenu"},
    {M::Put, "/v1/rich-menus/(\\d+)", "richmenu"},
    {M::Delete, "/v1/rich-menus/(\\d+)", "richmenu"},
    {M::Get, "/v1/rich-menus/(\\d+)/image", "richmenu"},
    {M::Put, "/v1/rich-menus/(\\d+)/image", "richmenu"},  // pictures of at most 1 MiB

    // AI settings, knowledge, tester and missed questions; the providers'
    // keys are the owner's alone.
    {M::Get, "/v1/ai/providers", "ai"},
    {M::Get, "/v1/ai/providers/([a-z_]+)/models", "ai"},
    {M::Put, "/v1/ai/providers/([a-z_]+)", "ai.keys"},
    {M::Delete, "/v1/ai/providers/([a-z_]+)", "ai.keys"},
    {M::Post, "/v1/ai/providers/([a-z_]+)/test", "ai"},
    {M::Get, "/v1/kb", "ai"},
    {M::Get, "/v1/kb/(\\d+)", "ai"},
    {M::Post, "/v1/kb", "ai"},
    {M::Put, "/v1/kb/(\\d+)", "ai"},
    {M::Delete, "/v1/kb/(\\d+)", "ai"},
    {M::Post, "/v1/kb/upload", "ai", kUploadBody},
    {M::Post, "/v1/ai/test", "ai"},
    {M::Get, "/v1/ai/misses", "ai"},
    {M::Put, "/v1/ai/misses/(\\d+)", "ai"},
    {M::Post, "/v1/ai/misses/(\\d+)/resolve", "ai"},

    // Inbox and canned replies.
    {M::Get, "/v1/conversations", "inbox"},
    {M::Get, "/v1/conversations/(\\d+)", "inbox"},
    {M::Get, "/v1/conversations/(\\d+)/messages", "inbox"},
    {M::Post, "/v1/conversations/(\\d+)/messages", "inbox"},
    {M::Post, "/v1/conversations/(\\d+)/notes", "inbox"},
    {M::Post, "/v1/conversations/(\\d+)/read", "inbox"},
    {M::Patch, "/v1/conversations/(\\d+)", "inbox"},
    {M::Get, "/v1/canned-replies", "inbox"},
    {M::Post, "/v1/canned-replies", "inbox"},
    {M::Put, "/v1/canned-replies/(\\d+)", "inbox"},
    {M::Delete, "/v1/canned-replies/(\\d+)", "inbox"},
    {M::Post, "/v1/templates/render", "inbox"},

    // Customers: the register, and the inbox's customer panel.
    {M::Get, "/v1/customers", "customers"},
    {M::Post, "/v1/customers", "customers"},
    {M::Get, "/v1/customers/export\\.csv", "customers.export"},
    {M::Get, "/v1/customers/by-line/(.+)", "customers|inbox"},
    {M::Get, "/v1/customers/(\\d+)", "customers"},
    {M::Put, "/v1/customers/(\\d+)", "customers|inbox"},
    {M::Delete, "/v1/customers/(\\d+)", "customers.delete"},
    {M::Post, "/v1/customers/merge", "customers.merge"},
    {M::Put, "/v1/contacts/(.+)", "customers|inbox"},
    {M::Get, "/v1/customer-tags", "customers|inbox"},

    // Reports, broadcasts and the open times they announce.
    {M::Get, "/v1/reports", "reports"},
    {M::Get, "/v1/broadcasts", "broadcast"},
    {M::Post, "/v1/broadcasts", "broadcast"},
    {M::Post, "/v1/broadcasts/preview", "broadcast"},
    {M::Get, "/v1/broadcasts/(\\d+)", "broadcast"},
    {M::Put, "/v1/broadcasts/(\\d+)", "broadcast"},
    {M::Delete, "/v1/broadcasts/(\\d+)", "broadcast"},
    {M::Post, "/v1/broadcasts/(\\d+)/cancel", "broadcast"},
    {M::Post, "/v1/broadcasts/(\\d+)/send", "broadcast"},
    {M::Post, "/v1/broadcasts/(\\d+)/test", "broadcast"},
    {M::Get, "/v1/line/quota", "broadcast"},
    {M::Get, "/v1/open-slots", "broadcast"},
};

// The client-test routes (only with --test-routes) change or fill a shop:
// the owner alone.
constexpr std::string_view kTestPrefix = "/v1/test/";
constexpr std::string_view kTestPermission = "test";

}  // namespace

std::optional<RouteAccess> routeAccess(Method method, const std::string &pattern)
{
    if (std::string_view(pattern).substr(0, kTestPrefix.size()) == kTestPrefix)
        return RouteAccess{std::string(kTestPermission), kDefaultMaxBody};
    for (const AccessRow &row : kRows)
        if (row.method == method && row.pattern == pattern)
            return RouteAccess{std::string(row.permissions), row.maxBody, row.ownDocument};
    return std::nullopt;
}

bool roleHolds(const std::string &role, const std::string &permission)
{
    const auto in = [&](const auto &names) {
        for (const std::string_view name : names)
            if (name == permission)
                return true;
        return false;
    };
    if (role == "owner")
        return true;
    if (role == "manager")
        return in(kManager);
    if (role == "frontdesk")
        return in(kFrontdesk);
    if (role == "staff")
        return in(kStaff);
    return false;
}

bool roleAdmitted(const std::string &role, const std::string &permissions)
{
    if (permissions.empty())
        return role == "owner" || role == "manager" || role == "frontdesk" || role == "staff";
    std::string_view rest(permissions);
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        if (roleHolds(role, std::string(rest.substr(0, bar))))
            return true;
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return false;
}

}  // namespace standin
