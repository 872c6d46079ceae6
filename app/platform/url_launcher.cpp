/*
 * Hands web addresses and existing local files to the platform's URL-launcher plug-in after
 * checking them here first. Input that fails the check is answered with code refused through
 * postLater. The callback then still runs after the call returns, and it is dropped if context is
 * gone by then.
 */
#include "platform/url_launcher.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace platform {

bool isOpenableWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}

UrlLauncher::UrlLauncher(ravosk::Messenger *messenger)
    : m_client(messenger, QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER))
{
}

void UrlLauncher::launch(const QUrl &url, QObject *context,
                         std::function<void(const Result<bool> &)> done) const
{
    if (!isOpenableWebAddress(url)) {
        postLater(context, [done = std::move(done)] {
            done({false, false, u"refused"_s, u"只能開啟 http 或 https 網址"_s});
        });
        return;
    }
    m_client.call(u"launch"_s, QJsonObject{{u"url"_s, url.toString(QUrl::FullyEncoded)}}, context,
                  [done = std::move(done)](const ravosk::MethodResult &r) {
                      if (!r.ok)
                          return done({false, false, r.code, r.message});
                      // A success reply that is not a boolean counts as opened; only an explicit
                      // false gives value false.
                      done({true, r.value.toBool(true), {}, {}});
                  });
}

void UrlLauncher::openFile(const QString &path, QObject *context,
                           std::function<void(const Result<bool> &)> done) const
{
    const QFileInfo info(path);
    // isFile rejects directories and paths that do not exist. The absolute path, with native
    // separators, is what gets sent.
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile()) {
        postLater(context, [done = std::move(done)] {
            done({false, false, u"refused"_s, u"只能開啟這台電腦上已存在的檔案"_s});
        });
        return;
    }
    m_client.call(u"openFile"_s, QJsonObject{{u"path"_s, QDir::toNativeSeparators(info.absoluteFilePath())}}, context,
                  [done = std::move(done)](const ravosk::MethodResult &r) {
                      if (!r.ok)
                          return done({false, false, r.code, r.message});
                      done({true, r.value.toBool(true), {}, {}});
                  });
}

} // namespace platform
