/*
 * Gives the server-refusal type its tests and user text, and turns any ApiError into display text
 * by checking the ApiException alternative, then NetworkException, and otherwise taking
 * OtherError.
 */
#include "core/api_errors.h"

#include "core/net/address_rule.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace core {

bool ApiException::isRetired() const
{
    return error == "retired"_L1 && status == 410;
}

bool ApiException::isForbidden() const
{
    return error == "forbidden"_L1;
}

bool ApiException::isSessionInvalid() const
{
    // A 401 whose code is "auth" is left out, so only other 401 refusals count as a lost session.
    return status == 401 && error != "auth"_L1;
}

bool ApiException::isWorkerOutdated() const
{
    return error == "worker_outdated"_L1;
}

QString ApiException::toString() const
{
    // Known codes replace the server's message with fixed text, so a "forbidden" refusal never
    // shows its own message. Every other code shows message as sent.
    if (isForbidden())
        return u"你的帳號沒有這個權限"_s;
    if (isWorkerOutdated())
        return u"店家的雲端客服需要更新到 0.5.0，請通知老闆更新"_s;
    if (isRetired())
        return u"雲端客服已經搬到新的 Cloudflare 帳號，正在改用新的網址，請稍等幾秒再試一次。"_s;
    return message;
}

QString errorText(const ApiError &error)
{
    if (const auto *api = std::get_if<ApiException>(&error))
        return api->toString();
    if (const auto *net = std::get_if<NetworkException>(&error))
        return net->message;
    return std::get<OtherError>(error).text;
}

bool bearerSafeUrl(const QUrl &url)
{
    return net::bearerSafeUrl(url);
}

} // namespace core
