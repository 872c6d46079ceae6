#pragma once

#include "core/api_errors.h"
#include "core/net/http_client.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace core::net {

// What one HTTP answer holds, read once: its status and its JSON object, or
// why it has none.
struct ReplyReading {
    int status = 0;
    std::optional<QJsonObject> object;
    QString parseError;  // empty when there is an object
};
ReplyReading readReply(int status, const QByteArray &body);

// The reply contract of one server: "ok" true delivers the object, anything
// else is a refusal with "error" and "message". Where the account server and
// the Worker are read differently, the difference is a field here.
struct ReplyContract {
    QString timeoutText;
    QString unreachableText;
    QString insecureText;
    QString unavailableLead;  // + status + "）": the server answered nothing usable
    // Below status 500 a body without an object, or a refusal whose code or
    // message is not text, is the refusal "bad_response" with this lead; with
    // none, the former counts as unavailable and the latter as an unexpected
    // error.
    std::optional<QString> badResponseLead;
    // From status 500 on the server counts as unavailable whatever it says.
    bool unavailableFrom500 = false;
};

const ReplyContract &accountServerContract();
const ReplyContract &workerContract();

// The verdict on a finished exchange: the reply object or one failure.
ApiResult<QJsonObject> judge(const ReplyContract &contract, const Outcome &outcome);
// The verdict on a transport failure alone (outcome.answered() is false).
ApiError transportError(const ReplyContract &contract, const Outcome &outcome);

} // namespace core::net
