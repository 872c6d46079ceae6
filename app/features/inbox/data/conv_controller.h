#pragma once

#include "core/api_errors.h"
#include "core/clock.h"
#include "features/inbox/data/server_clock.h"
#include "features/inbox/data/inbox.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;

// Keeps one open conversation up to date while staff read and answer it:
// the newest messages, a 15-second poll (every sixth one fetches the newest
// page whole), the read mark, the detail, and the replies and notes sent from
// here, shown at once as local messages until the Worker confirms them.
// After dispose() every late answer changes nothing and tells nobody.
class ConvController : public QObject
{
    Q_OBJECT
public:
    using Conversation = models::inbox::Conversation;
    using Message = models::inbox::Message;
    using Done = std::function<void()>;
    // None on success (also after dispose), else the failure as it came.
    using PatchDone = std::function<void(const std::optional<ApiError> &)>;

    static constexpr int kPollMs = 15000;
    static constexpr int kPage = 50;
    static constexpr int kFullPollEvery = 6;

    ConvController(WorkerApi *api, ServerClock *serverClock, const Conversation &conversation,
                   std::function<bool()> isActive, std::function<void(const Conversation &)> onConversation,
                   Clock *clock = Clock::system(), QObject *parent = nullptr);
    ~ConvController() override;

    void start();
    void retryInitial(Done done = {});
    void poll(bool force = false, Done done = {});
    void loadOlder(Done done = {});
    void refreshDetail(Done done = {});
    void send(const QString &text, bool note, Done done = {});
    void retryLocal(const Message &message, Done done = {});
    void retryServerFailed(const Message &message, Done done = {});
    void discardLocal(const Message &message);
    void patch(const QJsonObject &body, PatchDone done = {});
    void patch(const models::inbox::ConversationChange &change, PatchDone done = {});
    void applyTags(const QStringList &tags);
    void applyStaff(std::optional<qint64> staffId);
    void updateFromList(const Conversation &conversation);
    void dispose();

    const Conversation &conversation() const { return m_conversation; }
    const std::optional<models::inbox::ConversationDetail> &detail() const { return m_detail; }
    const std::optional<QString> &detailError() const { return m_detailError; }
    const QList<Message> &messages() const { return m_messages; }
    const QList<Message> &localMessages() const { return m_local; }
    const QSet<qint64> &retriedIds() const { return m_retried; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool hasMore() const { return m_hasMore; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool polling() const { return m_polling; }
    int pollCount() const { return m_pollCount; }
    int sendsInFlight() const { return m_sendsInFlight; }
    bool disposed() const { return m_disposed; }
    ServerClock *serverClock() const { return m_serverClock; }

Q_SIGNALS:
    void changed();

private:
    QString path(const QString &tail = {}) const;
    void notify();
    void armPoll();
    void firstLoad(Done done);
    void markRead(Done done);
    void merge(const QList<Message> &fetched);
    void setConv(Conversation next, bool tellList = true);
    void post(const Message &message, Done done);
    void setLocalState(const QString &key, models::inbox::LocalSendState state, const QString &error);
    static QList<Message> readItems(const QJsonObject &reply);

    QPointer<WorkerApi> m_api;
    QPointer<ServerClock> m_serverClock;
    Clock *m_clock;
    std::function<bool()> m_isActive;
    std::function<void(const Conversation &)> m_onConversation;

    Conversation m_conversation;
    std::optional<models::inbox::ConversationDetail> m_detail;
    std::optional<QString> m_detailError;
    QList<Message> m_messages;
    QList<Message> m_local;
    QSet<qint64> m_retried;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    bool m_polling = false;
    int m_pollCount = 0;
    int m_sendsInFlight = 0;
    int m_localSeq = 0;
    QPointer<ClockTimer> m_pollTimer;
    bool m_disposed = false;
};

// The changes staff make from the thread's header (the controller adds the
// version).
enum class ConvAction { takeOver, handBack, reopen, resumeAi };
models::inbox::ConversationChange changeBody(ConvAction action, const models::inbox::Conversation &conversation);
// Notice after a change succeeded.
QString changeNotice(ConvAction action);

// One conversation as the Worker holds it now; its server time is passed to
// `serverClock` when there is one. Dropped when `context` is gone.
void loadConversation(WorkerApi *api, ServerClock *serverClock, qint64 id, QObject *context,
                      std::function<void(const ApiResult<models::inbox::Conversation> &)> done);
// Changes one conversation; the record the Worker answers with, or none when
// its answer carries none.
void changeConversation(WorkerApi *api, qint64 id, const models::inbox::ConversationChange &change, QObject *context,
                        std::function<void(const ApiResult<std::optional<models::inbox::Conversation>> &)> done);

} // namespace core
