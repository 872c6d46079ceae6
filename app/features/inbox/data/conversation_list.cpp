/*
 * Keeps the inbox's conversation list filtered, ordered newest first and current. A full load asks
 * the Worker for the rows matching the filter, search and tag, and parses and sorts them on a
 * worker thread. After that, polls ask only for rows changed since the saved cursor and merge them
 * into a copy of the list. A generation counter makes every answer that arrives after a newer load
 * change nothing. Repeated poll failures lengthen the delay between polls, and search input waits
 * for a pause in typing before it reloads.
 */
#include "features/inbox/data/conversation_list.h"

#include "features/inbox/data/server_clock.h"
#include "core/worker_api.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// A missing or non-array "items" value reads as an empty array, so the result is an empty list
// rather than an error.
QList<models::inbox::Conversation> readItems(const QJsonObject &reply)
{
    QList<models::inbox::Conversation> out;
    const QJsonArray items = reply.value("items"_L1).toArray();
    out.reserve(items.size());
    for (const QJsonValue &v : items)
        out.append(models::inbox::Conversation::fromJson(v.toObject()));
    return out;
}

// A cursor is kept only when it is a JSON number; any other value means the answer carried none.
std::optional<qint64> readCursor(const QJsonObject &reply)
{
    const QJsonValue c = reply.value("cursor"_L1);
    if (!c.isDouble())
        return std::nullopt;
    return qint64(c.toDouble());
}
} // namespace

ConversationList::ConversationList(WorkerApi *api, ServerClock *serverClock, std::function<bool()> isActive,
                                   Clock *clock, QObject *parent)
    : QObject(parent), m_api(api), m_serverClock(serverClock), m_isActive(std::move(isActive)), m_clock(clock)
{
}

ConversationList::~ConversationList()
{
    stopPolling();
}

// Orders rows by newest last message, and by higher id when those times are equal; a row with no
// last message counts as 0 and sinks to the end. For example, (ms 5, id 2), (ms 5, id 9), (none,
// id 3) come out as ids 9, 2, 3.
void ConversationList::sortConversations(QList<Conversation> &list)
{
    // Keys once per row: comparing date-times costs more than the sort itself.
    struct Key {
        qint64 ms;
        qint64 id;
        qsizetype at;
    };
    std::vector<Key> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.push_back({list.at(i).lastMessageAt ? list.at(i).lastMessageAt->toMSecsSinceEpoch() : 0, list.at(i).id, i});
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.ms != b.ms)
            return a.ms > b.ms;
        return a.id > b.id;
    });
    QList<Conversation> sorted;
    sorted.reserve(list.size());
    for (const Key &k : keys)
        sorted.append(std::move(list[k.at]));
    list = std::move(sorted);
}

QString ConversationList::filterLabel(Filter filter)
{
    switch (filter) {
    case Filter::all: return u"全部"_s;
    case Filter::pending: return u"待人工"_s;
    case Filter::unread: return u"未讀"_s;
    case Filter::open: return u"進行中"_s;
    case Filter::closed: return u"已結案"_s;
    }
    return {};
}

QList<std::pair<QString, QString>> ConversationList::filterQuery() const
{
    // Indexed by the filter's integer value, so these entries must follow the Filter enum's order.
    // "unread" asks for every status and adds unread=1 below.
    static const char *statuses[] = {"all", "pending", "all", "open", "closed"};
    QList<std::pair<QString, QString>> q{{u"status"_s, QString::fromLatin1(statuses[int(m_filter)])}};
    if (m_filter == Filter::unread)
        q.append({u"unread"_s, u"1"_s});
    if (!m_search.isEmpty())
        q.append({u"q"_s, m_search});
    if (m_tag)
        q.append({u"tag"_s, *m_tag});
    return q;
}

// Mirrors the server's query on the client, so a row changed by a poll can be kept or dropped. The
// open conversation always passes, so the thread being read stays in the list. Search is a
// case-insensitive substring match on the name or the last message.
bool ConversationList::matches(const Conversation &c) const
{
    if (m_openId && *m_openId == c.id)
        return true;
    switch (m_filter) {
    case Filter::all: break;
    case Filter::pending: if (c.status != u"pending"_s) return false; break;
    case Filter::unread: if (c.unread < 1) return false; break;
    case Filter::open: if (c.status != u"open"_s) return false; break;
    case Filter::closed: if (c.status != u"closed"_s) return false; break;
    }
    if (m_tag && !c.tags.contains(*m_tag))
        return false;
    if (m_search.isEmpty())
        return true;
    const QString needle = m_search.toLower();
    return c.name().toLower().contains(needle) || c.lastMessage.toLower().contains(needle);
}

void ConversationList::addTags(const Conversation &c)
{
    for (const QString &t : c.tags)
        m_knownTags.insert(t);
}

void ConversationList::show(QList<Conversation> items)
{
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void ConversationList::loadList(std::function<void()> done)
{
    // Bumping the generation makes the callbacks of every earlier load or poll still in flight
    // only call done.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    if (!m_api) {
        if (done)
            done();
        return;
    }
    WorkerApi::GetOptions options;
    options.query = filterQuery();
    // Ten thousand rows take a while to read and order: that happens on a
    // worker thread, and the list takes the ready rows here.
    struct Loaded {
        QJsonValue serverTime;
        QList<Conversation> items;
        QSet<QString> tags;
        std::optional<qint64> cursor;
    };
    m_api->getInBackground<Loaded>(
        u"/v1/conversations"_s, options, this,
        [](const QJsonObject &answer) {
            Loaded l;
            l.serverTime = answer.value("server_time"_L1);
            l.items = readItems(answer);
            sortConversations(l.items);
            for (const Conversation &c : std::as_const(l.items))
                for (const QString &t : c.tags)
                    l.tags.insert(t);
            l.cursor = readCursor(answer);
            return l;
        },
        [this, generation, done](const ApiResult<Loaded> &r) {
            const auto end = [&] {
                if (done)
                    done();
            };
            if (generation != m_generation)
                return end();
            if (!r.ok()) {
                m_loading = false;
                m_error = errorText(r.error());
                Q_EMIT changed();
                return end();
            }
            const Loaded &l = r.value();
            // A successful load clears the failure count, so the next poll goes back to the normal
            // delay.
            if (m_serverClock)
                m_serverClock->sync(l.serverTime);
            m_knownTags.unite(l.tags);
            show(l.items);
            m_cursor = l.cursor;
            m_loading = false;
            m_loadedOnce = true;
            m_failures = 0;
            Q_EMIT changed();
            end();
        });
}

void ConversationList::pollList(std::function<void()> done)
{
    const auto end = [done] {
        if (done)
            done();
    };
    // Only one poll runs at a time, and none runs during a full load, which replaces the rows
    // anyway.
    if (m_polling || m_loading || !m_api)
        return end();
    // Without a cursor there is nothing to ask "since". If the last load failed, the poll turns
    // into a full load instead.
    if (!m_cursor) {
        if (m_error)
            return loadList(done);
        return end();
    }
    m_polling = true;
    const int generation = m_generation;
    WorkerApi::GetOptions options;
    // Every status is requested so that rows that have left the current filter arrive too and can
    // be removed by matches().
    options.query = {{u"status"_s, u"all"_s}, {u"since"_s, QString::number(*m_cursor)}};
    m_api->get(u"/v1/conversations"_s, options, this, [this, generation, end](const ApiResult<QJsonObject> &r) {
        m_polling = false;
        if (generation != m_generation)
            return end();
        if (!r.ok()) {
            ++m_failures;
            Q_EMIT changed();
            return end();
        }
        if (m_serverClock)
            m_serverClock->sync(r.value().value("server_time"_L1));
        const QList<Conversation> items = readItems(r.value());
        // An answer without a cursor keeps the old one, so the next poll asks from the same point.
        const std::optional<qint64> cursor = readCursor(r.value()).has_value() ? readCursor(r.value()) : m_cursor;
        if (items.isEmpty()) {
            m_cursor = cursor;
            m_failures = 0;
            Q_EMIT changed();
            return end();
        }
        // Each changed row is added when it is new and matches, replaced when it still matches,
        // and removed when it no longer does. The open conversation's row is also passed on
        // through openConversationUpdated.
        QList<Conversation> copy = m_items;
        for (const Conversation &item : items) {
            addTags(item);
            const auto it = std::find_if(copy.begin(), copy.end(), [&](const Conversation &c) { return c.id == item.id; });
            if (it == copy.end()) {
                if (matches(item))
                    copy.append(item);
            } else if (matches(item)) {
                *it = item;
            } else {
                copy.erase(it);
            }
            if (m_openId && *m_openId == item.id)
                Q_EMIT openConversationUpdated(item);
        }
        sortConversations(copy);
        show(std::move(copy));
        m_cursor = cursor;
        m_failures = 0;
        Q_EMIT changed();
        end();
    });
}

// An inactive window polls at the idle rate. Otherwise each failure doubles the delay, up to 4
// doublings, capped at kIdlePollMs. With 3 failures the delay is kPollMs << 3, eight times the
// normal delay, unless that exceeds the idle delay.
qint64 ConversationList::nextPollDelayMs() const
{
    if (m_isActive && !m_isActive())
        return kIdlePollMs;
    if (m_failures == 0)
        return kPollMs;
    return std::clamp<qint64>(qint64(kPollMs) << std::min(m_failures, 4), kPollMs, kIdlePollMs);
}

void ConversationList::scheduleListPoll(std::optional<qint64> delayMs)
{
    // m_polls lets the finished poll re-arm the timer. stopPolling clears it, which ends the
    // chain.
    m_polls = true;
    if (m_pollTimer)
        m_pollTimer->stop();
    m_pollTimer = m_clock->singleShot(delayMs.value_or(nextPollDelayMs()), this, [this] {
        // The next poll is armed only after this one finishes, so polls never overlap. The
        // QPointer check stops re-arming once the list is destroyed.
        pollList([guard = QPointer<ConversationList>(this)] {
            if (guard && guard->m_polls)
                guard->scheduleListPoll();
        });
    });
}

void ConversationList::stopPolling()
{
    // Also cancels a search that is still waiting, so it cannot start a load after polling
    // stopped.
    m_polls = false;
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_searchTimer)
        m_searchTimer->stop();
}

void ConversationList::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    loadList();
}

void ConversationList::setSearchInput(const QString &text)
{
    m_searchInput = text;
    Q_EMIT changed();
    if (m_searchTimer)
        m_searchTimer->stop();
    // Each keystroke restarts the timer. Only after kSearchDelayMs without input is the trimmed
    // text compared, and the list reloads only when it differs.
    m_searchTimer = m_clock->singleShot(kSearchDelayMs, this, [this] {
        const QString trimmed = m_searchInput.trimmed();
        if (trimmed == m_search)
            return;
        m_search = trimmed;
        loadList();
    });
}

void ConversationList::setTag(const std::optional<QString> &tag)
{
    if (tag == m_tag)
        return;
    m_tag = tag;
    loadList();
}

// Always reloads, even when no filter, search or tag was set.
void ConversationList::clearFilters()
{
    m_searchInput.clear();
    if (m_searchTimer)
        m_searchTimer->stop();
    m_filter = Filter::all;
    m_search.clear();
    m_tag.reset();
    loadList();
}

void ConversationList::setOpenId(std::optional<qint64> id)
{
    // Only records the id; it affects later matches() calls and poll merges, with no reload.
    m_openId = id;
}

// An existing row is replaced even if it no longer matches the filter, unlike in a poll merge. A
// new row is added only when it matches.
void ConversationList::onConversation(const Conversation &conversation)
{
    addTags(conversation);
    QList<Conversation> copy = m_items;
    const auto it =
        std::find_if(copy.begin(), copy.end(), [&](const Conversation &c) { return c.id == conversation.id; });
    if (it != copy.end())
        *it = conversation;
    else if (matches(conversation))
        copy.append(conversation);
    else
        return;
    sortConversations(copy);
    show(std::move(copy));
}

void ConversationList::markOpened(qint64 id)
{
    // Clears unread on the first row with this id, and emits only when a change was made.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id && m_items.at(i).unread > 0) {
            Conversation::Changes c;
            c.unread = 0;
            m_items[i] = m_items.at(i).copyWith(c);
            Q_EMIT itemsChanged();
            return;
        }
    }
}

int ConversationList::loadedPending() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const Conversation &c) { return c.isPending(); }));
}

int ConversationList::loadedUnread() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(), [](const Conversation &c) { return c.unread > 0; }));
}

int ConversationList::pendingCount() const
{
    // Counted from loaded rows only, so it is 0 whenever a filter, search or tag narrows the list.
    return m_filter == Filter::all && m_search.isEmpty() && !m_tag ? loadedPending() : 0;
}

int ConversationList::unreadCount() const
{
    return m_filter == Filter::all && m_search.isEmpty() && !m_tag ? loadedUnread() : 0;
}

} // namespace core
