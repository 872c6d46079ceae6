#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <type_traits>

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

// The address the application update opens: the account's Windows download
// address when there is no in-app updater and it is a web address.
std::optional<QUrl> appUpdateAddress(const AuthController &auth);

// Opens an address for the screen that asked (the kit's openUrl, which shows
// "無法開啟瀏覽器：" with the address when it fails).
template <class Screen>
using UrlOpener = std::function<void(Screen *screen, const QUrl &url)>;

// Starts the application update: opens appUpdateAddress() through `open`
// while `screen` is still shown; without an address it does nothing. The
// screen is the caller's widget type, so this layer needs no widgets.
template <class Screen>
void startAppUpdate(Screen *screen, const AuthController &auth,
                    const std::type_identity_t<UrlOpener<Screen>> &open)
{
    if (!screen || !open)
        return;
    if (const auto url = appUpdateAddress(auth))
        open(screen, *url);
}

} // namespace core
