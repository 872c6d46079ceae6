/*
 * Registers every route group on the server in one call; the test-only groups and request holds
 * are added only when testRoutes is set.
 */
#include "routes.h"

#include "server.h"

namespace standin {

void addRoutes(Server &server, bool testRoutes)
{
    addAccountRoutes(server);
    addWorkspaceRoutes(server);
    addDeployRoutes(server);
    addMemberRoutes(server);
    addPages(server);
    // Worker routes are matched in this order.
    addWorkerRoutes(server);
    addFeedRoutes(server);
    addLineRoutes(server);
    addMigrateRoutes(server);
    addSettingsRoutes(server);
    addWebhookRoutes(server);
    addBookingRoutes(server);
    addRichMenuRoutes(server);
    addAiRoutes(server);
    addInboxRoutes(server);
    addCannedRoutes(server);
    addCustomerRoutes(server);
    addReportRoutes(server);
    addStoreRoutes(server);
    addBroadcastRoutes(server);
    // Test groups are added after every regular group, so they come after them in the Worker
    // routes' matching order.
    if (testRoutes) {
        // Request holds are switched on only together with the test groups.
        server.enableHolds();
        addWorkerTestRoutes(server);
        addFeedTestRoutes(server);
        addKbTestRoutes(server);
        addInboxTestRoutes(server);
        addCustomerTestRoutes(server);
        addBookingTestRoutes(server);
        addBroadcastTestRoutes(server);
    }
}

}  // namespace standin
