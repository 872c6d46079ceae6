#pragma once

#include "core/api_errors.h"
#include "features/line/data/line_status.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace core {

class WorkerApi;

// The shop Worker's LINE connection: read, save, retest and disconnect, on a
// Worker client the caller owns. Callbacks are dropped when `context` is gone.
class LineApi
{
public:
    explicit LineApi(WorkerApi *api);

    using StatusCallback = std::function<void(const ApiResult<models::LineStatus> &)>;
    // None when the reply carries no "test" object.
    using TestCallback = std::function<void(const ApiResult<std::optional<models::WebhookTestResult>> &)>;
    using DoneCallback = std::function<void(const ApiResult<ApiNothing> &)>;

    void load(QObject *context, StatusCallback done);
    // Sends both credentials trimmed; the reply carries the test the save ran.
    void save(const QString &secret, const QString &token, QObject *context, StatusCallback done);
    void retest(QObject *context, TestCallback done);
    void disconnect(QObject *context, DoneCallback done);

    // What a failed save tells the user: LINE refused the credentials (422)
    // with the server's words, another refusal's own message, or the
    // failure's text.
    struct SaveFailure {
        QString message;
        bool verifyFailed = false;
    };
    static SaveFailure saveFailure(const ApiError &error);

private:
    QPointer<WorkerApi> m_api;
};

} // namespace core
