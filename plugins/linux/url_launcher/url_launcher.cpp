/*
 * Answers the URL launcher channel with two methods. "launch" opens a web address only after
 * browserUrl accepts it, and "openFile" opens an existing file, named by an absolute path, as a
 * local file URL. Both hand the URL to the opener kept in a function-local static, use
 * QDesktopServices::openUrl while that opener is empty, and reply with a boolean telling whether
 * opening succeeded. Refused input gets a "refused" error instead.
 */
#include "url_launcher.h"

#include "../common/channel_support.h"

#include <QDesktopServices>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ravosk::plugins {

namespace {

UrlOpener &opener()
{
    static UrlOpener instance;
    return instance;
}

// An existing file by its absolute path, handed to the desktop's default
// application for its type.
void openFile(const char *argsJson, RavoskMethodReplyRef reply)
{
    const std::optional<QJsonValue> args = parseArgs(argsJson);
    if (!args || !args->isObject() || !args->toObject().value("path"_L1).isString()) {
        replyBadArgs(reply, u"需要 {\"path\": 字串}"_s);
        return;
    }
    const QString path = args->toObject().value("path"_L1).toString();
    const QFileInfo info(path);
    // A relative path such as notes.txt is refused even if it exists, and so is a directory.
    if (!info.isAbsolute() || !info.isFile()) {
        replyError(reply, u"refused"_s, u"只開啟已存在的檔案："_s + path);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // An empty std::function tests false, which is how setUrlOpener({}) brings back the desktop
    // default.
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    replySuccess(reply, opened);
}

void handle(const char *method, const char *argsJson, RavoskMethodReplyRef reply, void *)
{
    if (qstrcmp(method, "openFile") == 0) {
        openFile(argsJson, reply);
        return;
    }
    if (qstrcmp(method, "launch") != 0) {
        RavoskMethodReplyNotImplemented(reply);
        return;
    }
    const std::optional<QJsonValue> args = parseArgs(argsJson);
    if (!args || !args->isObject() || !args->toObject().value("url"_L1).isString()) {
        replyBadArgs(reply, u"需要 {\"url\": 字串}"_s);
        return;
    }
    const QString address = args->toObject().value("url"_L1).toString();
    const QUrl url = browserUrl(address);
    if (!url.isValid()) {
        replyError(reply, u"refused"_s, u"只開啟 http 與 https 網址："_s + address);
        return;
    }
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    replySuccess(reply, opened);
}

} // namespace

QUrl browserUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme();
    if (scheme != "http"_L1 && scheme != "https"_L1)
        return {};
    if (url.host().isEmpty())
        return {};
    return url;
}

void setUrlOpener(UrlOpener replacement)
{
    opener() = std::move(replacement);
}

} // namespace ravosk::plugins

extern "C" void UrlLauncherPluginRegisterWithRegistrar(RavoskPluginRegistrarRef registrar)
{
    RavoskRegistrarSetMethodHandler(registrar, RAVOSK_CHANNEL_URL_LAUNCHER,
                                    &ravosk::plugins::handle, nullptr);
}
