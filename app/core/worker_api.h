#pragma once

#include "core/api_errors.h"
#include "core/license_api.h"
#include "core/net/reply_verdict.h"
#include "models/cloud_status.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QUrl;

namespace core {

class WorkerTokenCache;
class WorkspaceController;

namespace net {
class Client;
}

// The client of a shop's Worker. Each page makes its own (with its own HTTP
// client over the session's shared connections). Its credential comes from a
// source: for the shown shop the workspace controller, which gives the Worker
// token and, unless a fixed address was set with at(), the Worker's address
// per request, so a reloaded workspace record takes effect at the next call;
// for another shop the session's WorkerTokenCache.
//
// Every call finishes asynchronously with the reply object (or text, or bytes)
// or one failure: ApiException when the Worker refused or answered in a form
// it never should, NetworkException when it could not be reached, plus
// whatever obtaining the token failed with. Callbacks are dropped when
// `context` (if given) or this client is gone by then.
class WorkerApi : public QObject
{
    Q_OBJECT
public:
    explicit WorkerApi(WorkspaceController *controller, QObject *parent = nullptr);
    // A client bound to a fixed address (one trailing "/" removed), for the
    // old Worker during a move; its "retired" answers never reload the workspace.
    static WorkerApi *at(WorkspaceController *controller, const QString &baseUrl, QObject *parent = nullptr);
    // A client of another of the user's shops, with that shop's credential.
    WorkerApi(WorkerTokenCache *tokens, const QString &workspaceId, QObject *parent = nullptr);
    ~WorkerApi() override;

    WorkspaceController *controller() const;
    const std::optional<QString> &fixedBaseUrl() const { return m_fixedBaseUrl; }
    // Where a request would go now: the fixed address, else the workspace's
    // Worker address as recorded; "not_deployed" (409) when there is none.
    ApiResult<QString> baseUrl() const;

    using ObjectCallback = std::function<void(const ApiResult<QJsonObject> &)>;
    using TextCallback = std::function<void(const ApiResult<QString> &)>;
    // None when the Worker answers 404.
    using BytesCallback = std::function<void(const ApiResult<std::optional<QByteArray>> &)>;
    using Headers = QList<std::pair<QString, QString>>;

    struct GetOptions {
        // Entries with an empty value are dropped; what is left replaces any
        // query the path carries.
        QueryPairs query;
        std::optional<int> timeoutMs;
        // The answer's byte cap; getInBackground and getTextInBackground only
        // (their reading is off the UI thread).
        std::optional<qint64> maxBytes;
    };

    void get(const QString &path, QObject *context, ObjectCallback done);
    void get(const QString &path, const GetOptions &options, QObject *context, ObjectCallback done);
    void getText(const QString &path, QObject *context, TextCallback done);
    void getText(const QString &path, const QueryPairs &query, QObject *context, TextCallback done);
    // As getText(), for big texts (a long CSV export): up to options.maxBytes,
    // decoded off the UI thread.
    void getTextInBackground(const QString &path, const GetOptions &options, QObject *context, TextCallback done);
    void getBytes(const QString &path, QObject *context, BytesCallback done);
    // Without a body the Worker gets "{}".
    void post(const QString &path, const std::optional<QJsonObject> &body, QObject *context, ObjectCallback done);
    void post(const QString &path, const std::optional<QJsonObject> &body, int timeoutMs, QObject *context,
              ObjectCallback done);
    void put(const QString &path, const QJsonObject &body, QObject *context, ObjectCallback done);
    void patch(const QString &path, const QJsonObject &body, QObject *context, ObjectCallback done);
    void del(const QString &path, QObject *context, ObjectCallback done);
    void del(const QString &path, int timeoutMs, QObject *context, ObjectCallback done);
    void putBytes(const QString &path, const QByteArray &bytes, const QString &contentType, QObject *context,
                  ObjectCallback done);
    // As get() and post(), also handing over the reply's bytes as sent, for
    // answers whose member order matters (a QJsonObject sorts its keys).
    using ObjectBytesCallback = std::function<void(const ApiResult<QJsonObject> &, const QByteArray &body)>;
    void getKeepingBody(const QString &path, const GetOptions &options, QObject *context, ObjectBytesCallback done);
    // body: JSON text of an object, sent as it is.
    void postKeepingBody(const QString &path, const QByteArray &body, int timeoutMs, QObject *context,
                         ObjectBytesCallback done);
    // As get(), for big answers: the answer is parsed and handed to `read` on
    // a worker thread (read must touch nothing of the UI thread's), and
    // `done` gets what read made, or the failure, here while `context` lives.
    template <typename T>
    void getInBackground(const QString &path, const GetOptions &options, QObject *context,
                         std::function<T(const QJsonObject &)> read, std::function<void(const ApiResult<T> &)> done)
    {
        auto made = std::make_shared<std::optional<T>>();
        getInBackgroundImpl(
            path, options, context,
            [read = std::move(read), made](const QJsonObject &o, const QByteArray &) { *made = read(o); },
            [made, done = std::move(done)](const std::optional<ApiError> &error) {
                if (error)
                    done(ApiResult<T>(*error));
                else
                    done(ApiResult<T>(std::move(**made)));
            });
    }

    // As getInBackground(), `read` also getting the answer's bytes as sent
    // (for answers whose member order or number spelling matters).
    template <typename T>
    void getInBackgroundKeepingBody(const QString &path, const GetOptions &options, QObject *context,
                                    std::function<T(const QJsonObject &, const QByteArray &)> read,
                                    std::function<void(const ApiResult<T> &)> done)
    {
        auto made = std::make_shared<std::optional<T>>();
        getInBackgroundImpl(
            path, options, context,
            [read = std::move(read), made](const QJsonObject &o, const QByteArray &body) { *made = read(o, body); },
            [made, done = std::move(done)](const std::optional<ApiError> &error) {
                if (error)
                    done(ApiResult<T>(*error));
                else
                    done(ApiResult<T>(std::move(**made)));
            });
    }

    // POST to "/v1/kb/upload" with the caller's headers on top of ours.
    void postBytes(const QByteArray &bytes, const QString &contentType, const Headers &headers, QObject *context,
                   ObjectCallback done);

    // GET "/v1/status": a good answer (status 200, "ok" true) read into a
    // CloudStatus, or the user text of why not. A 410 "retired" answer reloads
    // the shown shop's workspace (not through a client made with at()).
    struct StatusReading {
        std::optional<QJsonObject> answer;       // the good answer
        std::optional<models::CloudStatus> status; // it, read; none when unreadable
        QString failure;                          // the text otherwise
        bool sessionInvalid = false;              // no credential: the session is gone
    };
    using StatusCallback = std::function<void(const StatusReading &)>;
    void status(QObject *context, StatusCallback done);
    // Any GET read as status and JSON object, for replies whose own rules
    // the caller's record applies (the shared quota's usage).
    using ReadingCallback = std::function<void(const ApiResult<net::ReplyReading> &)>;
    void read(const QString &path, QObject *context, ReadingCallback done);

    // The deadline of status() and read(); 15 s unless a test shortens it.
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }

    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr int kUploadTimeoutMs = 120000;
    static constexpr int kReadTimeoutMs = 15000;

private:
    enum class Expect { Object, Text, Bytes };
    struct Call {
        QByteArray verb;
        QString path;
        std::optional<QueryPairs> query;
        std::optional<QByteArray> body;
        QByteArray contentType;
        Headers extraHeaders;
        int timeoutMs = kDefaultTimeoutMs;
        qint64 maxBytes = net::kJsonCap;
    };
    struct Credential {
        QString token;
        QString baseUrl;
    };
    using CredentialCallback = std::function<void(const ApiResult<Credential> &)>;
    // The exchange ends in an outcome of the transport, or, before any
    // request, in the failure to get a credential.
    using OutcomeCallback = std::function<void(const ApiResult<net::Outcome> &)>;

    void credential(CredentialCallback done);
    void exchange(const Call &call, OutcomeCallback done);
    void sendJson(const Call &call, QObject *context, ObjectCallback done);
    void getInBackgroundImpl(const QString &path, const GetOptions &options, QObject *context,
                             std::function<void(const QJsonObject &, const QByteArray &)> read,
                             std::function<void(const std::optional<ApiError> &)> done);
    void sendJsonKeepingBody(const Call &call, QObject *context, ObjectBytesCallback done);
    // The source hears of answers that concern the credential.
    void noteAnswer(const net::Outcome &outcome, const std::optional<QJsonObject> &object);
    // The reply frame's verdict; a "retired" refusal reloads the workspace first.
    ApiResult<QJsonObject> readJson(const net::Outcome &outcome);

    QPointer<WorkspaceController> m_controller;
    QPointer<WorkerTokenCache> m_tokens;
    QString m_workspaceId;  // of m_tokens' shop
    net::Client *m_http;
    std::optional<QString> m_fixedBaseUrl;
    int m_readTimeoutMs = kReadTimeoutMs;
};

// A key that makes a retried write apply once: "rk_" + the time in base 36 +
// "_" + a mixed second part.
QString newRequestKey();

} // namespace core
