// Every group of routes the stand-in serves, one file each in this folder
// (pages.cpp, whose page frame other files share, sits beside the frame).
// A new feature adds its file, one line here and one in addRoutes.
#pragma once

#include "db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class Server;
class Tx;

// All groups; the client-test routes only with --test-routes.
void addRoutes(Server &server, bool testRoutes);

// Account server, "/api.php?r=<route>":
// sign-in with the e-mail code, "me", sign-out, new shops, Worker tokens.
void addAccountRoutes(Server &server);    // account_routes.cpp
// "workspace" and "workspace_save".
void addWorkspaceRoutes(Server &server);  // workspace_routes.cpp
// The Cloudflare grant, the deployment runs and the grant's browser page.
void addDeployRoutes(Server &server);     // deploy_routes.cpp
// A shop's members: list, invitations, changes, removal, the invitation page.
void addMemberRoutes(Server &server);     // member_routes.cpp
// The site's pages for the browser and the stand-in's mailbox.
void addPages(Server &server);            // ../pages.cpp

// A shop's Worker, "/w/<id>/v1/...":
// ping and status.
void addWorkerRoutes(Server &server);  // worker_routes.cpp
// The notification feed and AI usage.
void addFeedRoutes(Server &server);    // feed_routes.cpp
// The LINE connection.
void addLineRoutes(Server &server);    // line_routes.cpp
// The full backup, the restore and the move to another Cloudflare account.
void addMigrateRoutes(Server &server);  // migrate_routes.cpp
// The settings document.
void addSettingsRoutes(Server &server);  // settings_routes.cpp
// Webhook forwarding: latest deliveries and the test of an address.
void addWebhookRoutes(Server &server);  // webhook_routes.cpp
// Services, resources, add-ons, schedules, closures, staff and bookings.
void addBookingRoutes(Server &server);   // booking_routes.cpp
// Rich-menu groups.
void addRichMenuRoutes(Server &server);  // richmenu_routes.cpp
// AI usage, provider keys and models, knowledge documents, missed questions.
void addAiRoutes(Server &server);  // ai_routes.cpp
// The inbox: conversations, their messages, read marks and changes.
void addInboxRoutes(Server &server);  // inbox_routes.cpp
// Canned replies and the template render.
void addCannedRoutes(Server &server);  // canned_routes.cpp
// The customer register: list, search, segments, edits, tags and the CSV export.
void addCustomerRoutes(Server &server);  // customer_routes.cpp
// The shop's figures over a date range (a year of the salon's history on first read).
void addReportRoutes(Server &server);  // report_routes.cpp
// The opening-hours preview of the store settings.
void addStoreRoutes(Server &server);  // store_routes.cpp

// With --test-routes only, under "/v1/test/":
// an echo, bytes, text, odd replies and slow answers for the console's client tests.
void addWorkerTestRoutes(Server &server);  // test_routes.cpp
// The switches, status, usage and events that make a shop fail or change (owners only).
void addFeedTestRoutes(Server &server);    // feed_routes.cpp
// N more knowledge documents at once (owners only).
void addKbTestRoutes(Server &server);      // ai_routes.cpp
// Conversations and incoming messages added on demand (benchmarks, polls).
void addInboxTestRoutes(Server &server);   // inbox_routes.cpp
// N more made-up customers at once, and an emptied register.
void addCustomerTestRoutes(Server &server);  // customer_routes.cpp

// Shared with the other files (feed_routes.cpp):
// a failure status a shop's "/v1/status" is switched to answer, if any.
std::optional<int> statusSwitch(Tx &tx, std::int64_t workspaceId);
// "rate" or "not_deployed" when a shop's "worker_token" is switched to refuse.
std::string workerTokenSwitch(Tx &tx, std::int64_t workspaceId);
// The fault a test switched on for one kind of request of a shop, taken
// once (kv "migrate_faults": {"<kind>": "refuse" | "timeout" | ...}); "" for none.
std::string takeFault(Tx &tx, std::int64_t workspaceId, const std::string &kind);
// A failure status a route's name is switched to answer (kv "switches",
// e.g. {"settings": 500}), if any; statuses below 400 mean no failure.
std::optional<int> routeSwitch(Tx &tx, std::int64_t workspaceId, const std::string &name);
// Throws the failure a route's name is switched to: 403 with `forbidden` as
// its message, any other status as a server error.
void failIfSwitched(Tx &tx, std::int64_t workspaceId, const std::string &name,
                    const char *forbidden = "你的帳號沒有這個權限");
// Whether a switch of a shop is set to a number other than 0.
bool switchedOn(Tx &tx, std::int64_t workspaceId, const char *name);

// Shared with the routes that read or seed the settings document (settings_routes.cpp):
// the shop's settings document (a default one until the first write);
Json shopSettings(Tx &tx, std::int64_t workspaceId);
// a partial document merged over a stored one, as PUT "/v1/settings" does.
Json mergeSettings(Json stored, const Json &patch);
// The demo salon's services and opening hours (booking_routes.cpp) and its
// unpublished rich menu (richmenu_routes.cpp).
void seedBookingDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// Beside the salon's seeded services, once: a limited-time service, one that
// needs approval, a stopped one, one without resources, staff pricing on 染髮.
void addDemoCatalogue(Tx &tx, std::int64_t now);
// The salon's demo members (--demo-catalogue, once): a staff member bound to
// two designers, a pending and an expired invitation, a disabled member.
void addDemoMembers(Tx &tx, std::int64_t now);
// the nail studio's smaller booking book (once its shop exists);
void seedSecondBookingBook(Tx &tx, std::int64_t now);
// on start: the demo book moved by whole weeks to stay around today.
void keepBookingBookCurrent(Tx &tx, std::int64_t now);
// Today's bookings by state and those waiting for the shop, from the
// bookings table; not known for a shop without any booking.
struct BookingToday {
    bool known = false;
    Json today = Json::object();
    std::int64_t pending = 0;
};
// With `own`, of those resources only (a member who sees only its own bookings).
BookingToday bookingToday(Tx &tx, std::int64_t workspaceId, std::int64_t now,
                          const std::optional<std::vector<std::int64_t>> &own = std::nullopt);
void seedRichMenuDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// The salon's menu in use (two pages with a tab bar), its archived
// predecessor and the shop's map address (--demo-catalogue, once).
void addRichMenuDemo(Tx &tx, std::int64_t now);
// A three-page draft whose second page no button leads to (--demo-catalogue,
// once; a database made before gets it on its next start).
void addRichMenuDraftDemo(Tx &tx, std::int64_t now);
// One round of the demo's activity: an event in every deployed shop's feed
// and rising counts in their status.
void raiseDemoEvents(Tx &tx, std::int64_t round, std::int64_t now);
// A demo booking event made real (booking_routes.cpp): "booking_new" adds a
// booking for tomorrow, "booking_reschedule" moves the next confirmed one a
// day on, "booking_cancel" cancels the last one; the event's text and the
// booking's id, or none when there is nothing to act on.
struct DemoBookingEvent {
    std::string body;
    std::int64_t bookingId = 0;
};
std::optional<DemoBookingEvent> actOnDemoBooking(Tx &tx, std::int64_t workspaceId, const std::string &type,
                                                 std::int64_t now);
// "/v1/test/bookings/fill": a week of made-up bookings (benchmarks).
void addBookingTestRoutes(Server &server);
// The demo's webhook forwards, their deliveries and an old Worker (webhook_routes.cpp).
void seedWebhookDemo(Tx &tx, std::int64_t now);

// Shared with "/v1/status" and the demo's seeding (ai_routes.cpp):
// the questions of a shop the AI missed that are still open;
std::int64_t openMissCount(Tx &tx, std::int64_t workspaceId);
// today's AI usage as "/v1/usage" answers it, and its summary in the status's "ai";
Json todayUsage(Tx &tx, std::int64_t workspaceId, std::int64_t now);
Json statusAi(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// the salon's documents, missed questions and provider key.
void seedAiDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// Worker versions and AI settings of the other demo shops.
void seedAiGateDemo(Tx &tx, std::int64_t now);

// Shared with "/v1/status" and the demo (inbox_routes.cpp):
struct InboxCounts {
    std::int64_t conversations = 0, unread = 0, pending = 0, manualOpen = 0;
};
InboxCounts inboxCounts(Tx &tx, std::int64_t workspaceId);
// the salon's conversations;
void seedInboxDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// one more customer message in a shop's inbox (the demo's rising activity).
void addDemoIncoming(Tx &tx, std::int64_t workspaceId, std::int64_t round, std::int64_t now);
// The salon's canned replies (canned_routes.cpp).
void seedCannedDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);

// Shared with "/v1/status" and the demo (customer_routes.cpp):
// how many customers a shop keeps;
std::int64_t customerCount(Tx &tx, std::int64_t workspaceId);
// the salon's customers, the LINE users of its conversations among them.
void seedCustomerDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// The LINE-bound customers a segment (its JSON text; "" for all) selects:
// how many, and the first `sample` of them, latest first.
struct SegmentAudience {
    std::int64_t count = 0;
    Json sample = Json::array();
};
SegmentAudience segmentAudience(Tx &tx, std::int64_t workspaceId, const std::string &segment, std::size_t sample,
                                std::int64_t now);

// Broadcasts, the LINE quota and the open slots of a day (broadcast_routes.cpp):
void addBroadcastRoutes(Server &server);
// "/v1/test/broadcasts/fill": N more broadcasts (benchmarks).
void addBroadcastTestRoutes(Server &server);
// the month's LINE quota as "/v1/line/quota" answers it ("quota"), or null
// without a LINE connection; "/v1/status" carries the same;
Json lineQuotaOf(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// the salon's broadcasts in every status and a quota below its audience;
void seedBroadcastDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
// on start: the salon's sending broadcast starts again (and a database made
// before broadcasts existed gets the salon's).
void keepBroadcastsCurrent(Tx &tx, std::int64_t now);

// The store settings (store_routes.cpp): the salon's demo profile, replies
// and notification settings; every PUT "/v1/settings" body kept in a log.
void seedStoreDemo(Tx &tx, std::int64_t workspaceId, std::int64_t now);
void logSettingsPut(Tx &tx, std::int64_t workspaceId, const Json &body, std::int64_t now);

}  // namespace standin
