#pragma once

#include <QPointer>

namespace core {
class WorkspaceController;
}

namespace widgets::setup {

// What a step of the setup wizard reads besides the wizard's own state, for
// one drawing. Steps are drawn anew on every change, so none keeps a copy of
// the controller's state.
struct StepContext {
    QPointer<core::WorkspaceController> ws;
    bool upgrade = false;
    bool canAct = false;   // the owner acts; other roles see the state only
    bool multiOa = false;  // the user has several shops
};

} // namespace widgets::setup
