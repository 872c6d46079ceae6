#pragma once

#include "platform/platform_client.h"

class QUrl;

namespace platform {

// Only web addresses are handed to the browser; anything else (file:,
// javascript:, custom schemes from a server) is refused here already.
bool isOpenableWebAddress(const QUrl &url);

class UrlLauncher
{
public:
    explicit UrlLauncher(ravosk::Messenger *messenger);

    // Finishes with ok, or with code "refused" for an address that is not
    // http or https; the caller shows "無法開啟瀏覽器：" with the address.
    void launch(const QUrl &url, QObject *context,
                std::function<void(const Result<bool> &)> done) const;
    // Opens a file that exists on this computer with its default
    // application (method "openFile", {"path"}). Anything that is not an
    // existing file named by an absolute path finishes with "refused" here.
    void openFile(const QString &path, QObject *context,
                  std::function<void(const Result<bool> &)> done) const;

private:
    PlatformClient m_client;
};

} // namespace platform
