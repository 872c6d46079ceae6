#pragma once

#include "features/dashboard/data/setup_facts.h"

#include <functional>

class QObject;

namespace core {

class WorkerApi;

// Asks the Worker what the status did not tell the setup checklist: one
// probe per probed key missing from `known`, all at once; a failure or a
// reply of another shape leaves its key out. `done` gets the facts once
// every probe has answered (at once when none is due), unless `context` is
// gone by then.
void probeSetupFacts(WorkerApi *api, QObject *context, const models::setup::Facts &known,
                     std::function<void(const models::setup::Facts &)> done);

} // namespace core
