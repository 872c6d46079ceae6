// The shop Worker's LINE connection as the stand-in simulates it (line_routes.cpp).
#pragma once

#include "server.h"

namespace standin {

// What the status route tells about LINE: whether credentials are held and
// the bot's profile (null when not connected).
struct LineSummary {
    bool configured = false;
    Json bot = nullptr;
};
LineSummary lineSummary(Tx &tx, std::int64_t workspaceId, const std::string &shopName);

// A shop whose Worker was just deployed for the first time has no LINE
// channel yet (shops without a record count as connected to the demo one).
void markLineNotConnected(Tx &tx, std::int64_t workspaceId, std::int64_t now);

// Points LINE's webhook of a connected shop at an address (a move switches it
// to the new Worker and a cancelled one back); false when not connected.
bool pointLineWebhook(Tx &tx, std::int64_t workspaceId, const std::string &shopName,
                      const std::string &ownWebhookUrl, const std::string &endpoint, std::int64_t now);

}  // namespace standin
