#pragma once

#include "core/clock.h"
#include "features/inbox/data/inbox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace core {

class ServerClock;
class WorkerApi;

// The inbox's conversation list: full loads with the chosen tab, search and
// tag, and polls for changes since the cursor merged under the same rules.
// A poll waits 3 s, after n failures in a row 3 × 2^min(n, 4) s (at most
// 30), and 30 s while the inbox is not active. Every full load raises the
// generation; answers of older loads and polls are dropped.
class ConversationList : public QObject
{
    Q_OBJECT
public:
    using Conversation = models::inbox::Conversation;
    enum class Filter { all, pending, unread, open, closed };

    static constexpr int kPollMs = 3000;
    static constexpr int kIdlePollMs = 30000;
    static constexpr int kSearchDelayMs = 400;

    ConversationList(WorkerApi *api, ServerClock *serverClock, std::function<bool()> isActive,
                     Clock *clock = Clock::system(), QObject *parent = nullptr);
    ~ConversationList() override;

    void loadList(std::function<void()> done = {});
    void pollList(std::function<void()> done = {});
    // Starts (or restarts) the poll turns; none: the regular step.
    void scheduleListPoll(std::optional<qint64> delayMs = std::nullopt);
    void stopPolling();

    void setFilter(Filter filter);
    // Each change waits 400 ms; the trimmed text then loads when it differs.
    void setSearchInput(const QString &text);
    void setTag(const std::optional<QString> &tag);
    void clearFilters();
    // The conversation open in the thread (always matches locally).
    void setOpenId(std::optional<qint64> id);
    // A newer record from the open thread or an open request.
    void onConversation(const Conversation &conversation);
    // Zeroes the row's unread count at once when a conversation is opened.
    void markOpened(qint64 id);
    bool matches(const Conversation &conversation) const;
    // The full-load query of the current filters.
    QList<std::pair<QString, QString>> filterQuery() const;

    const QList<Conversation> &conversations() const { return m_items; }
    bool loading() const { return m_loading; }
    bool loadedOnce() const { return m_loadedOnce; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> cursor() const { return m_cursor; }
    int generation() const { return m_generation; }
    int failures() const { return m_failures; }
    const QSet<QString> &knownTags() const { return m_knownTags; }
    Filter filter() const { return m_filter; }
    const QString &searchText() const { return m_search; }
    const QString &searchInput() const { return m_searchInput; }
    const std::optional<QString> &tag() const { return m_tag; }
    std::optional<qint64> openId() const { return m_openId; }
    // Counts of the tabs: only while no filter, search or tag is set.
    int pendingCount() const;
    int unreadCount() const;
    // Over the loaded list whatever is set (the header's pill).
    int loadedPending() const;
    int loadedUnread() const;
    qint64 nextPollDelayMs() const;

    static void sortConversations(QList<Conversation> &list);
    static QString filterLabel(Filter filter);

Q_SIGNALS:
    void changed();
    // The list itself changed (rows to show).
    void itemsChanged();
    // A poll brought the open conversation (for its thread controller).
    void openConversationUpdated(const models::inbox::Conversation &conversation);

private:
    void show(QList<Conversation> items);
    void addTags(const Conversation &c);

    QPointer<WorkerApi> m_api;
    QPointer<ServerClock> m_serverClock;
    std::function<bool()> m_isActive;
    Clock *m_clock;
    QList<Conversation> m_items;
    bool m_loading = true;
    bool m_loadedOnce = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_cursor;
    int m_generation = 0;
    bool m_polling = false;
    int m_failures = 0;
    QSet<QString> m_knownTags;
    Filter m_filter = Filter::all;
    QString m_search;
    QString m_searchInput;
    std::optional<QString> m_tag;
    std::optional<qint64> m_openId;
    QPointer<ClockTimer> m_pollTimer;
    QPointer<ClockTimer> m_searchTimer;
    bool m_polls = false;
};

} // namespace core
