/*
 * Drives one open conversation: it loads the newest page of messages, marks them read, refreshes
 * the conversation detail and polls on a timer, merging each fetched page into an id-sorted
 * message list. A send first appears as a local message with a negative id and a request key, and
 * leaves the local list once the server accepts it. The controller's request callbacks end early
 * once m_disposed is set. Changes are announced through the changed signal, which dispose
 * disconnects. The free functions at the end load or change a conversation by id without a
 * controller.
 */
#include "features/inbox/data/conv_controller.h"

#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"

#include <QJsonArray>
#include <QMap>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::inbox::ConversationDetail;
using models::inbox::LocalSendState;

namespace core {

namespace {
// done is optional; every early exit goes through here, so a caller waiting on done is still told.
void finish(const ConvController::Done &done)
{
    if (done)
        done();
}
} // namespace

ConvController::ConvController(WorkerApi *api, ServerClock *serverClock, const Conversation &conversation,
                               std::function<bool()> isActive,
                               std::function<void(const Conversation &)> onConversation, Clock *clock,
                               QObject *parent)
    : QObject(parent), m_api(api), m_serverClock(serverClock), m_clock(clock), m_isActive(std::move(isActive)),
      m_onConversation(std::move(onConversation)), m_conversation(conversation)
{
}

ConvController::~ConvController()
{
    dispose();
}

QString ConvController::path(const QString &tail) const
{
    // Id 42 with tail "/read" gives "/v1/conversations/42/read"; an empty tail gives the
    // conversation itself.
    return u"/v1/conversations/%1%2"_s.arg(m_conversation.id).arg(tail);
}

void ConvController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QList<ConvController::Message> ConvController::readItems(const QJsonObject &reply)
{
    QList<Message> out;
    // Non-object entries are skipped.
    for (const QJsonValue &item : reply.value("items"_L1).toArray())
        if (item.isObject())
            out.append(Message::fromJson(item.toObject()));
    return out;
}

void ConvController::start()
{
    // These three run side by side: the first page, the read mark (which then refreshes the
    // detail), and the poll timer.
    firstLoad({});
    markRead({});
    armPoll();
}

void ConvController::armPoll()
{
    if (m_disposed)
        return;
    // Only one timer is pending at a time. Each tick re-arms before it polls, so polling continues
    // every kPollMs even when a poll is skipped or fails.
    if (m_pollTimer)
        m_pollTimer->stop();
    m_pollTimer = m_clock->singleShot(kPollMs, this, [this] {
        armPoll();
        poll(false);
    });
}

void ConvController::retryInitial(Done done)
{
    firstLoad(std::move(done));
}

// Replaces the message list with the newest page, sorted by id; a full page (at least kPage) means
// older messages may exist. On failure the list is kept and m_loadError holds the text.
void ConvController::firstLoad(Done done)
{
    if (m_disposed || !m_api)
        return finish(done);
    m_loading = true;
    m_loadError.reset();
    notify();
    m_api->get(path(u"/messages"_s), this, [this, done](const ApiResult<QJsonObject> &r) {
        if (m_disposed)
            return finish(done);
        if (r.ok()) {
            QList<Message> items = readItems(r.value());
            std::sort(items.begin(), items.end(), [](const Message &a, const Message &b) { return a.id < b.id; });
            m_messages = items;
            m_hasMore = items.size() >= kPage;
        } else {
            m_loadError = errorText(r.error());
        }
        m_loading = false;
        notify();
        finish(done);
    });
}

void ConvController::markRead(Done done)
{
    if (m_disposed || !m_api)
        return finish(done);
    m_api->post(path(u"/read"_s), QJsonObject(), this, [this, done](const ApiResult<QJsonObject> &r) {
        if (m_disposed)
            return finish(done);
        // The unread count is cleared locally only after a successful post and only if it was
        // nonzero; the detail is refreshed on either outcome, and done is called at the end.
        if (r.ok() && m_conversation.unread != 0) {
            Conversation::Changes c;
            c.unread = 0;
            setConv(m_conversation.copyWith(c));
        }
        refreshDetail(done);
    });
}

void ConvController::refreshDetail(Done done)
{
    if (m_disposed || !m_api)
        return finish(done);
    m_api->get(path(), this, [this, done](const ApiResult<QJsonObject> &r) {
        if (m_disposed)
            return finish(done);
        if (r.ok()) {
            // Each detail answer also syncs the server clock.
            if (m_serverClock)
                m_serverClock->sync(r.value().value("server_time"_L1));
            m_detail = ConversationDetail::fromJson(r.value());
            m_detailError.reset();
            // A reply without the conversation keeps the one we have rather
            // than wiping it (id and version would read as 0).
            if (r.value().value("conversation"_L1).isObject())
                setConv(m_detail->conversation);
            else
                m_detail->conversation = m_conversation;
        } else {
            m_detailError = errorText(r.error());
        }
        notify();
        finish(done);
    });
}

void ConvController::setConv(Conversation next, bool tellList)
{
    // An empty name or picture in the new value keeps the current one; tellList false skips the
    // list callback, for changes that came from the list.
    if (next.displayName.isEmpty())
        next.displayName = m_conversation.displayName;
    if (next.pictureUrl.isEmpty())
        next.pictureUrl = m_conversation.pictureUrl;
    m_conversation = next.keepStaffFrom(m_conversation);
    if (tellList && m_onConversation)
        m_onConversation(m_conversation);
}

void ConvController::merge(const QList<Message> &fetched)
{
    if (fetched.isEmpty())
        return;
    // Most pages land wholly after or before what is stored.
    const bool after = m_messages.isEmpty() || std::all_of(fetched.begin(), fetched.end(), [&](const Message &m) {
        return m.id > m_messages.constLast().id;
    });
    const bool before = !m_messages.isEmpty() && std::all_of(fetched.begin(), fetched.end(), [&](const Message &m) {
        return m.id < m_messages.constFirst().id;
    });
    if (after || before) {
        QList<Message> sorted = fetched;
        std::sort(sorted.begin(), sorted.end(), [](const Message &a, const Message &b) { return a.id < b.id; });
        // One per id, the later fetched one winning.
        QList<Message> unique;
        for (const Message &m : sorted) {
            if (!unique.isEmpty() && unique.constLast().id == m.id)
                unique.last() = m;
            else
                unique.append(m);
        }
        if (after)
            m_messages.append(unique);
        else
            m_messages = unique + m_messages;
        return;
    }
    // Overlapping pages go through a map keyed by id, which also leaves the list sorted; fetched
    // entries replace stored ones, but a fetched message without delivery keeps the stored
    // delivery.
    QMap<qint64, Message> byId;
    for (const Message &m : std::as_const(m_messages))
        byId.insert(m.id, m);
    for (Message m : fetched) {
        const auto it = byId.constFind(m.id);
        if (m.delivery.isEmpty() && it != byId.constEnd() && !it->delivery.isEmpty())
            m.delivery = it->delivery;
        byId.insert(m.id, m);
    }
    m_messages = byId.values();
}

void ConvController::poll(bool force, Done done)
{
    // Skipped while another poll or the first load runs, after dispose, or without an api; unless
    // forced, also skipped while isActive reports the page inactive or a send is in flight.
    if (m_disposed || m_polling || m_loading || !m_api)
        return finish(done);
    if (!force && ((m_isActive && !m_isActive()) || m_sendsInFlight > 0))
        return finish(done);
    m_polling = true;
    ++m_pollCount;
    // Every kFullPollEvery-th poll, or any poll with no messages stored, fetches the newest page;
    // other polls ask only for messages after the last stored id.
    const bool full = m_pollCount % kFullPollEvery == 0 || m_messages.isEmpty();
    WorkerApi::GetOptions options;
    if (!full)
        options.query = {{u"after"_s, QString::number(m_messages.constLast().id)}};
    m_api->get(path(u"/messages"_s), options, this, [this, full, done](const ApiResult<QJsonObject> &r) {
        // A failed poll only clears m_polling; the next tick tries again.
        if (m_disposed || !r.ok()) {
            m_polling = false;
            return finish(done);
        }
        // lastId is read before merge, so newer compares against what was stored when the answer
        // arrived.
        const qint64 lastId = m_messages.isEmpty() ? 0 : m_messages.constLast().id;
        const QList<Message> items = readItems(r.value());
        merge(items);
        bool newer = false, newerIn = false;
        for (const Message &m : items) {
            if (m.id > lastId) {
                newer = true;
                newerIn = newerIn || m.direction == u"in"_s;
            }
        }
        const auto end = [this, done] {
            m_polling = false;
            finish(done);
        };
        // New incoming messages on an active page go through markRead; new outgoing ones or a full
        // poll refresh the detail directly; otherwise changed is only emitted. m_polling is
        // cleared before each chained call.
        if (newerIn && (!m_isActive || m_isActive())) {
            notify();
            // The read mark refreshes the detail; the poll ends with it.
            m_polling = false;
            markRead(done);
            return;
        }
        if (newer || full) {
            notify();
            m_polling = false;
            refreshDetail(done);
            return;
        }
        notify();
        end();
    });
}

void ConvController::loadOlder(Done done)
{
    // Needs a stored oldest message and m_hasMore; only one older-page request runs at a time.
    if (m_disposed || m_loadingOlder || !m_hasMore || m_messages.isEmpty() || !m_api)
        return finish(done);
    m_loadingOlder = true;
    notify();
    WorkerApi::GetOptions options;
    options.query = {{u"before"_s, QString::number(m_messages.constFirst().id)}};
    m_api->get(path(u"/messages"_s), options, this, [this, done](const ApiResult<QJsonObject> &r) {
        if (m_disposed) {
            m_loadingOlder = false;
            return finish(done);
        }
        if (r.ok()) {
            const QList<Message> items = readItems(r.value());
            merge(items);
            // A short page clears m_hasMore; a failed answer leaves it unchanged, so loading can
            // be retried.
            m_hasMore = items.size() >= kPage;
        }
        m_loadingOlder = false;
        notify();
        finish(done);
    });
}

void ConvController::send(const QString &text, bool note, Done done)
{
    if (m_disposed)
        return finish(done);
    Message m;
    // Local ids count down from -1 (-1, -2, ...), so each pending send has its own id until the
    // server's message replaces it.
    m.id = -1 - m_localSeq;
    m.direction = note ? u"note"_s : u"out"_s;
    m.text = text;
    m.createdAt = m_clock->now();
    m.localState = LocalSendState::sending;
    m.requestKey = newRequestKey();
    m.isNote = note;
    ++m_localSeq;
    m_local.append(m);
    notify();
    post(m, std::move(done));
}

void ConvController::setLocalState(const QString &key, LocalSendState state, const QString &error)
{
    // Every local message with this request key takes the new state and error text.
    for (Message &m : m_local) {
        if (m.requestKey == key) {
            m.localState = state;
            m.error = error;
        }
    }
}

void ConvController::post(const Message &message, Done done)
{
    if (!m_api)
        return finish(done);
    // The in-flight count is decremented before the dispose check, so it stays balanced even when
    // the answer is ignored.
    ++m_sendsInFlight;
    const QString key = message.requestKey.value_or(QString());
    const QJsonObject body{{u"text"_s, message.text}, {u"request_key"_s, key}};
    const bool note = message.isNote;
    const QString text = message.text;
    m_api->post(path(note ? u"/notes"_s : u"/messages"_s), body, this,
                [this, key, note, text, done](const ApiResult<QJsonObject> &r) {
                    --m_sendsInFlight;
                    if (m_disposed)
                        return finish(done);
                    if (!r.ok()) {
                        setLocalState(key, LocalSendState::failed, errorText(r.error()));
                        notify();
                        return finish(done);
                    }
                    // On success the local copy leaves by request key, and the stored message,
                    // when returned, joins the list.
                    m_local.removeIf([&](const Message &m) { return m.requestKey == key; });
                    const QJsonValue stored = r.value().value("message"_L1);
                    if (stored.isObject())
                        merge({Message::fromJson(stored.toObject())});
                    if (!note) {
                        // A customer-facing message also updates the conversation locally: manual
                        // mode, open, no unread, the new last message and time, reply window
                        // cleared. Notes leave the conversation unchanged.
                        Conversation::Changes c;
                        c.mode = u"manual"_s;
                        c.status = u"open"_s;
                        c.unread = 0;
                        c.lastMessage = text;
                        c.lastMessageAt = m_clock->now();
                        c.clearReplyWindow = true;
                        setConv(m_conversation.copyWith(c));
                    }
                    notify();
                    // When the answer lacks the stored message, a forced poll fetches it before
                    // the detail refresh.
                    if (!stored.isObject()) {
                        poll(true, [this, done] {
                            if (m_disposed)
                                return finish(done);
                            refreshDetail(done);
                        });
                        return;
                    }
                    refreshDetail(done);
                });
}

void ConvController::retryLocal(const Message &message, Done done)
{
    if (m_disposed || !message.requestKey)
        return finish(done);
    setLocalState(*message.requestKey, LocalSendState::sending, QString());
    notify();
    const auto it = std::find_if(m_local.cbegin(), m_local.cend(),
                                 [&](const Message &m) { return m.requestKey == message.requestKey; });
    // The local copy is resent if still held, otherwise the given message, under the same request
    // key.
    post(it != m_local.cend() ? *it : message, std::move(done));
}

void ConvController::retryServerFailed(const Message &message, Done done)
{
    // Only outgoing messages the server marked failed qualify; the id is noted in m_retried, and
    // the text goes out as a new local send with a new key.
    if (m_disposed || message.direction != u"out"_s || message.sendStatus != u"failed"_s)
        return finish(done);
    m_retried.insert(message.id);
    send(message.text, false, std::move(done));
}

void ConvController::discardLocal(const Message &message)
{
    if (m_disposed || !message.requestKey)
        return;
    // Only the local copy is dropped; nothing is sent.
    m_local.removeIf([&](const Message &m) { return m.requestKey == message.requestKey; });
    notify();
}

void ConvController::patch(const QJsonObject &body, PatchDone done)
{
    const auto finishPatch = [done](const std::optional<ApiError> &e) {
        if (done)
            done(e);
    };
    // A disposed controller or a missing api reports success without sending.
    if (m_disposed || !m_api)
        return finishPatch(std::nullopt);
    QJsonObject withVersion = body;
    // The current version goes with every change.
    withVersion.insert(u"version"_s, m_conversation.version);
    m_api->patch(path(), withVersion, this, [this, finishPatch](const ApiResult<QJsonObject> &r) {
        if (m_disposed)
            return finishPatch(std::nullopt);
        if (!r.ok())
            return finishPatch(r.error());
        QJsonObject record;
        // The record may come wrapped in "conversation" or as the top-level object with an id;
        // with neither, the detail is refreshed before done.
        if (const QJsonValue c = r.value().value("conversation"_L1); c.isObject())
            record = c.toObject();
        else if (const QJsonValue id = r.value().value("id"_L1); !id.isNull() && !id.isUndefined())
            record = r.value();
        if (record.isEmpty()) {
            notify();
            refreshDetail([finishPatch] { finishPatch(std::nullopt); });
            return;
        }
        Conversation next = Conversation::fromJson(record);
        // Tags missing from the record keep the current ones.
        if (!record.contains("tags"_L1))
            next.tags = m_conversation.tags;
        setConv(next);
        notify();
        finishPatch(std::nullopt);
    });
}

void ConvController::patch(const models::inbox::ConversationChange &change, PatchDone done)
{
    patch(change.toJson(), std::move(done));
}

void ConvController::applyTags(const QStringList &tags)
{
    // Local only: nothing is sent and the list is told through setConv.
    if (m_disposed)
        return;
    Conversation::Changes c;
    c.tags = tags;
    setConv(m_conversation.copyWith(c));
    notify();
}

void ConvController::applyStaff(std::optional<qint64> staffId)
{
    if (m_disposed)
        return;
    // Assigned directly rather than through setConv, then passed to the list callback.
    m_conversation = m_conversation.withStaff(staffId);
    if (m_onConversation)
        m_onConversation(m_conversation);
    notify();
}

void ConvController::updateFromList(const Conversation &conversation)
{
    // Versions older than the one held are ignored.
    if (m_disposed || conversation.version < m_conversation.version)
        return;
    // A missing message time counts as 0; a later time, any unread messages or a changed last text
    // counts as news and triggers a poll. The list is not told back.
    const auto ms = [](const std::optional<QDateTime> &t) { return t ? t->toMSecsSinceEpoch() : 0; };
    const bool news = ms(conversation.lastMessageAt) > ms(m_conversation.lastMessageAt) || conversation.unread > 0 ||
                      conversation.lastMessage != m_conversation.lastMessage;
    setConv(conversation, false);
    notify();
    if (news)
        poll(false);
}

void ConvController::dispose()
{
    // Safe to call twice; answers still in flight arrive later and end on m_disposed.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_pollTimer)
        m_pollTimer->stop();
    disconnect(this, &ConvController::changed, nullptr, nullptr);
}

models::inbox::ConversationChange changeBody(ConvAction action, const models::inbox::Conversation &conversation)
{
    models::inbox::ConversationChange change;
    // Maps each action to the mode and status to send; reopen changes only the status.
    switch (action) {
    case ConvAction::takeOver:
        change.mode = u"manual"_s;
        break;
    case ConvAction::handBack:
        change.mode = u"auto"_s;
        // A conversation waiting for a person is no longer waiting once the AI has it.
        if (conversation.isPending())
            change.status = u"open"_s;
        break;
    case ConvAction::reopen:
        change.status = u"open"_s;
        break;
    case ConvAction::resumeAi:
        change.mode = u"auto"_s;
        break;
    }
    return change;
}

QString changeNotice(ConvAction action)
{
    switch (action) {
    case ConvAction::takeOver:
        return u"已接手對話，AI 暫停回覆這位顧客"_s;
    case ConvAction::reopen:
        return u"已重新開啟對話"_s;
    case ConvAction::handBack:
    // handBack and resumeAi share one notice.
    case ConvAction::resumeAi:
        return u"已恢復 AI 自動回覆"_s;
    }
    return {};
}

namespace {
QString conversationPath(qint64 id)
{
    return u"/v1/conversations/%1"_s.arg(id);
}
} // namespace

void loadConversation(WorkerApi *api, ServerClock *serverClock, qint64 id, QObject *context,
                      std::function<void(const ApiResult<models::inbox::Conversation> &)> done)
{
    // Without an api, done is not called.
    if (!api)
        return;
    // The clock is held by QPointer and synced only if it still exists when the answer arrives.
    QPointer<ServerClock> clock(serverClock);
    api->get(conversationPath(id), context, [clock, done = std::move(done)](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return done(r.error());
        if (clock)
            clock->sync(r.value().value("server_time"_L1));
        done(models::inbox::ConversationDetail::fromJson(r.value()).conversation);
    });
}

void changeConversation(WorkerApi *api, qint64 id, const models::inbox::ConversationChange &change, QObject *context,
                        std::function<void(const ApiResult<std::optional<models::inbox::Conversation>> &)> done)
{
    if (!api)
        return;
    api->patch(conversationPath(id), change.toJson(), context,
               [done = std::move(done)](const ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return done(r.error());
                   // The record stays empty when the answer has neither a "conversation" object
                   // nor an id.
                   std::optional<models::inbox::Conversation> record;
                   if (const QJsonValue c = r.value().value("conversation"_L1); c.isObject())
                       record = models::inbox::Conversation::fromJson(c.toObject());
                   else if (r.value().contains("id"_L1))
                       record = models::inbox::Conversation::fromJson(r.value());
                   done(record);
               });
}

} // namespace core
