#pragma once

namespace ravosk {
class Messenger;
}

namespace core {

// The messenger of the running engine, for the program-wide services that are
// created on first use (UiPrefs::instance, PushService::instance). The entry
// point sets it before anything else; none until then.
void setProgramMessenger(ravosk::Messenger *messenger);
ravosk::Messenger *programMessenger();

} // namespace core
