#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace core {

class AuthController;

// An address sent by a server, when it may be opened: http or https with a
// host. Anything else (file:, javascript:, custom schemes, junk) gives none.
std::optional<QUrl> webAddressFromServer(const QString &text);

// The user's page on the account server: the account document's
// "account_url" when it is a web address, else the server's "/account.php".
QUrl accountPageUrl(const AuthController &auth);

// Whether an in-app updater exists. Asked once per run; desktop builds have none.
bool appAutoUpdateAvailable();

// Opens an address for the screen that asked (the kit's openUrl, which shows
// "無法開啟瀏覽器：" with the address when it fails).
using UrlOpener = std::function<void(QWidget *screen, const QUrl &url)>;

// Starts the application update: opens the account's Windows download
// address through `open` while `screen` is still shown. A missing, empty or
// non-web address does nothing.
void startAppUpdate(QWidget *screen, const AuthController &auth, const UrlOpener &open);

} // namespace core
