/*
 * readReply parses a body into a JSON object or a parse error. judge maps an Outcome through a
 * ReplyContract into an ApiResult. Transport failures become NetworkException texts via
 * transportError, unparsable bodies or 5xx answers become an outage or a bad_response
 * ApiException, an object with "ok": true is returned as is, and anything else becomes an
 * ApiException carrying its error and message. The two contracts differ in their texts and in
 * their last two fields.
 */
#include "core/net/reply_verdict.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace core::net {

namespace {

const QString kTlsFailed = u"安全連線失敗，請確認電腦時間是否正確"_s;
const QString kAccountTooLarge = u"授權伺服器已處理，但回應太大，無法讀取結果"_s;
const QString kWorkerTooLarge = u"雲端客服已處理，但回應太大，無法讀取結果"_s;

QString withStatus(const QString &lead, int status)
{
    // Each lead ends with an opening bracket; this appends the status and the closing one.
    return lead + QString::number(status) + u"）"_s;
}

ApiException badResponse(const ReplyContract &contract, int status)
{
    ApiException e;
    e.error = u"bad_response"_s;
    // Callers check badResponseLead before calling this; dereferencing an empty one is undefined.
    e.message = withStatus(*contract.badResponseLead, status);
    e.status = status;
    return e;
}

} // namespace

ReplyReading readReply(int status, const QByteArray &body)
{
    ReplyReading reading;
    reading.status = status;
    QJsonParseError parseError{};
    // An invalid JSON body and a valid non-object both leave reading.object empty.
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        reading.parseError = parseError.errorString();
    else if (!doc.isObject())
        reading.parseError = u"回應不是 JSON 物件"_s;
    else
        reading.object = doc.object();
    return reading;
}

const ReplyContract &accountServerContract()
{
    static const ReplyContract contract{
        u"連線逾時，請檢查網路"_s,
        u"無法連線到授權伺服器，請檢查網路"_s,
        u"授權伺服器位址不安全或無效，只接受 https（本機可用 http）"_s,
        u"授權伺服器暫時無法使用（"_s,
        std::nullopt,
        true,
    };
    return contract;
}

const ReplyContract &workerContract()
{
    static const ReplyContract contract{
        u"連線雲端客服逾時，請稍後再試"_s,
        u"無法連線到雲端客服，請檢查網路"_s,
        u"雲端客服位址不安全或無效，只接受 https（本機可用 http）"_s,
        u"雲端客服暫時無法使用（"_s,
        u"雲端客服回應格式錯誤（"_s,
        false,
    };
    return contract;
}

ApiError transportError(const ReplyContract &contract, const Outcome &outcome)
{
    switch (outcome.failure) {
    case Outcome::Failure::Timeout:
        return NetworkException{contract.timeoutText};
    case Outcome::Failure::Tls:
        return NetworkException{kTlsFailed};
    case Outcome::Failure::Insecure:
        return NetworkException{contract.insecureText};
    case Outcome::Failure::TooLarge:
        // A success too big to read is no outage: what was asked was done.
        if (outcome.status >= 200 && outcome.status < 300)
            return NetworkException{&contract == &accountServerContract() ? kAccountTooLarge : kWorkerTooLarge};
        // Nothing usable came, whatever the status said.
        return NetworkException{withStatus(contract.unavailableLead, outcome.status)};
    case Outcome::Failure::Unreachable:
    // None only reaches this point when transportError is called directly, because judge checks
    // answered() first.
    case Outcome::Failure::None:
        break;
    }
    return NetworkException{contract.unreachableText};
}

ApiResult<QJsonObject> judge(const ReplyContract &contract, const Outcome &outcome)
{
    if (!outcome.answered())
        return transportError(contract, outcome);
    const int status = outcome.status;
    const ReplyReading reading = readReply(status, outcome.body);
    if (!reading.object) {
        // Example: an HTML 404 page becomes bad_response 404 under a contract with a bad-response
        // lead, and an outage text otherwise.
        if (status < 500 && contract.badResponseLead)
            return badResponse(contract, status);
        return NetworkException{withStatus(contract.unavailableLead, status)};
    }
    // A JSON 5xx still counts as an outage when the contract asks for that.
    if (status >= 500 && contract.unavailableFrom500)
        return NetworkException{withStatus(contract.unavailableLead, status)};
    const QJsonObject &object = *reading.object;
    // Only a literal true counts as success; "ok": 1 or "ok": "true" falls through to a refusal.
    if (object.value("ok"_L1) == QJsonValue(true))
        return object;

    ApiException refusal;
    refusal.status = status;
    refusal.body = object;
    const QJsonValue error = object.value("error"_L1);
    const QJsonValue message = object.value("message"_L1);
    // Used when error or message is present but of the wrong type. Without a bad-response lead,
    // the result is an OtherError naming the field and the status.
    const auto malformed = [&](const QString &what) -> ApiResult<QJsonObject> {
        if (contract.badResponseLead)
            return badResponse(contract, status);
        return OtherError{u"伺服器回應的"_s + what + u"格式不正確（"_s + QString::number(status) + u"）"_s};
    };
    // An absent or null error leaves refusal.error empty rather than counting as malformed.
    if (error.isString())
        refusal.error = error.toString();
    else if (!error.isUndefined() && !error.isNull())
        return malformed(u"錯誤代碼"_s);
    if (message.isString())
        refusal.message = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return malformed(u"錯誤訊息"_s);
    return refusal;
}

} // namespace core::net
