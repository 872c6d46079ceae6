#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <utility>
#include <variant>

class QUrl;

namespace core {

// The server answered and refused.
struct ApiException {
    QString error = QStringLiteral("error");   // the reply's error code
    QString message = QStringLiteral("發生錯誤"); // the reply's user text
    int status = 0;                             // HTTP status
    QJsonObject body;                           // the whole reply object, empty when none

    bool isRetired() const;         // "retired" with status 410
    bool isForbidden() const;       // "forbidden", any status
    bool isSessionInvalid() const;  // status 401 and not "auth"
    bool isWorkerOutdated() const;  // "worker_outdated", any status

    // What is shown when the refusal itself is turned into text.
    QString toString() const;
};

// The server could not be reached or gave no usable answer; message is a
// finished user text.
struct NetworkException {
    QString message;
};

// Anything else that went wrong (an unexpected reply shape, a local failure).
struct OtherError {
    QString text;
};

using ApiError = std::variant<ApiException, NetworkException, OtherError>;

// The text form of any failure: ApiException::toString(), the transport
// message, or the other error's text.
QString errorText(const ApiError &error);

// Result of an asynchronous server call: a value or one of the failures.
// Nothing is thrown across the event loop.
template <typename T>
class ApiResult
{
public:
    ApiResult(T value) : m_data(std::in_place_index<0>, std::move(value)) {}      // NOLINT
    ApiResult(ApiException e) : m_data(std::in_place_index<1>, std::move(e)) {}   // NOLINT
    ApiResult(NetworkException e) : m_data(std::in_place_index<1>, std::move(e)) {} // NOLINT
    ApiResult(OtherError e) : m_data(std::in_place_index<1>, std::move(e)) {}     // NOLINT
    ApiResult(ApiError e) : m_data(std::in_place_index<1>, std::move(e)) {}       // NOLINT

    bool ok() const { return m_data.index() == 0; }
    const T &value() const { return std::get<0>(m_data); }
    const ApiError &error() const { return std::get<1>(m_data); }

    // The failure as one kind, or nullptr when it is another kind (or none).
    const ApiException *apiException() const { return failureAs<ApiException>(); }
    const NetworkException *networkException() const { return failureAs<NetworkException>(); }
    const OtherError *otherError() const { return failureAs<OtherError>(); }

    QString errorText() const { return ok() ? QString() : core::errorText(error()); }

private:
    template <typename E>
    const E *failureAs() const
    {
        return ok() ? nullptr : std::get_if<E>(&std::get<1>(m_data));
    }

    std::variant<T, ApiError> m_data;
};

// The one address rule for secrets (net::bearerSafeUrl).
bool bearerSafeUrl(const QUrl &url);

// For calls that deliver nothing but success.
using ApiNothing = std::monostate;

// Hands a result to the caller's callback, unless the caller's context
// (when one was given) is gone by then.
template <typename T>
class Delivery
{
public:
    Delivery(QObject *context, std::function<void(const ApiResult<T> &)> done)
        : m_context(context), m_hasContext(context != nullptr), m_done(std::move(done))
    {
    }
    void operator()(const ApiResult<T> &result) const
    {
        if ((m_hasContext && !m_context) || !m_done)
            return;
        m_done(result);
    }

private:
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void(const ApiResult<T> &)> m_done;
};

} // namespace core
