/*
 * Decides whether a URL may carry a secret. https goes to any host, plain http only to a loopback
 * host, and every other scheme or a URL without a host is refused.
 */
#include "core/net/address_rule.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace core::net {

bool bearerSafeUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1)
        return true;
    if (scheme != "http"_L1)
        return false;
    const QString host = url.host().toLower();
    if (host == "localhost"_L1)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace core::net
