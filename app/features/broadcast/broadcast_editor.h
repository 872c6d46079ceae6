#pragma once

// The editor of one broadcast, shown by the broadcasts section in place of
// its list while a broadcast is open.

#include "widgets/common/status_tone.h"

#include <QWidget>

#include <functional>

namespace core {
class BroadcastApi;
class Clock;
class CustomerApi;
class WorkspaceController;
}

namespace models::broadcast {
struct Broadcast;
struct MessageQuota;
}

namespace broadcast {

struct BroadcastEditorInputs {
    // Read for the shop name only.
    core::WorkspaceController *workspace = nullptr;
    // The section's clients; the editor keeps copies.
    const core::BroadcastApi *broadcasts = nullptr;
    const core::CustomerApi *customers = nullptr;
    // The broadcast to open (copied); null for a new one.
    const models::broadcast::Broadcast *broadcast = nullptr;
    // The LINE quota as the list last read it (copied); null when unknown.
    const models::broadcast::MessageQuota *quota = nullptr;
    // Called from the back button (with whether anything was saved, sent or
    // re-read) and after a successful send or schedule (with true). The
    // caller removes the editor then.
    std::function<void(bool changed)> onClose;
    // Times the count's delay and the progress reads; the workspace's when null.
    core::Clock *clock = nullptr;
};

// Builds a fresh editor in parent for every broadcast opened.
QWidget *openBroadcastEditor(const BroadcastEditorInputs &inputs, QWidget *parent);

// The tone of a broadcast's status pill (the list's tiles and the editor's header).
kit::StatusTone broadcastTone(const QString &status);

} // namespace broadcast
