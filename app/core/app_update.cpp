#include "core/app_update.h"

#include "core/auth_controller.h"
#include "platform/url_launcher.h"

using namespace Qt::StringLiterals;

namespace core {

std::optional<QUrl> webAddressFromServer(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!platform::isOpenableWebAddress(url))
        return std::nullopt;
    return url;
}

QUrl accountPageUrl(const AuthController &auth)
{
    if (const auto &account = auth.account()) {
        if (const auto url = webAddressFromServer(account->accountUrl))
            return *url;
    }
    return auth.api().pageUrl(u"/account.php"_s);
}

bool appAutoUpdateAvailable()
{
    // Desktop builds have no in-app updater; the answer is kept for the run.
    static const bool available = false;
    return available;
}

std::optional<QUrl> appUpdateAddress(const AuthController &auth)
{
    // An in-app updater would start here; desktop builds have none, so the
    // installer's download address is the way to update.
    if (appAutoUpdateAvailable())
        return std::nullopt;
    const auto &account = auth.account();
    if (!account)
        return std::nullopt;
    return webAddressFromServer(account->downloadWindows);
}

} // namespace core
