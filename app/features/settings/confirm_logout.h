#pragma once

class QWidget;

namespace core {
class AuthController;
}

namespace pages {

// Asks in a dialog over `from` whether to sign this computer out; on yes it
// signs out without waiting for the server. Cancel or dismissal does nothing.
// Returns at once; the dialog deletes itself when closed.
void confirmLogout(QWidget *from, core::AuthController *auth);

} // namespace pages
