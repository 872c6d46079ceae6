#pragma once

#include "core/api_errors.h"
#include "features/inbox/data/inbox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {

class WorkerApi;

// The shop's canned replies for one inbox page: the list in display order,
// its loading state, and the writes that reload it. The first load happens
// when someone first needs the list; later ones only when forced. A forced
// load asked for while a load runs waits for it and then runs (at most one
// waits), so a reply saved during a load is never missing afterwards; a
// reply removed during a load stays removed when that load ends.
class CannedRepliesController : public QObject
{
    Q_OBJECT
public:
    using CannedReply = models::inbox::CannedReply;
    // None on success, else the failure as it came.
    using Done = std::function<void(const std::optional<ApiError> &)>;
    struct Rendered {
        QString text;
        QStringList missing;
    };
    using RenderDone = std::function<void(const ApiResult<Rendered> &)>;

    explicit CannedRepliesController(WorkerApi *api, QObject *parent = nullptr);
    ~CannedRepliesController() override;

    const QList<CannedReply> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }
    bool reloadWaiting() const { return m_reloadWaiting; }

    void load(bool force = false);
    // `done` is dropped when `context` (if given) is gone; the store's own
    // reload happens regardless.
    void create(const CannedReply &reply, QObject *context, Done done);
    void update(qint64 id, const CannedReply &reply, QObject *context, Done done);
    void remove(qint64 id, QObject *context, Done done);
    // Without a "{" the text comes back at once, unchanged.
    void render(const QString &text, qint64 conversationId, QObject *context, RenderDone done);

    QStringList categories() const;
    QList<CannedReply> match(const QString &query) const;

    // The ranking of `match` over any list: shortcut prefix, then title, then text.
    static QList<CannedReply> rank(const QList<CannedReply> &items, const QString &query);
    // What a typed shortcut is stored as: "" for blanks, else "/" + trimmed lower case.
    static QString storedShortcut(const QString &typed);
    // The edit rules of a shortcut against the other replies; "" when none is broken.
    static QString shortcutError(const QString &stored, qint64 editedId, const QList<CannedReply> &items);

Q_SIGNALS:
    void changed();

private:
    struct Lowered {
        QString shortcut, title, text;
    };
    void setItems(QList<CannedReply> items);
    void write(const QString &method, const QString &path, const QJsonObject &body, QObject *context, Done done);

    QPointer<WorkerApi> m_api;
    QList<CannedReply> m_items;
    QList<Lowered> m_lowered;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_reloadWaiting = false;
    // Replies removed while a load ran: that load may have read them first.
    QList<qint64> m_removedDuringLoad;
    std::optional<QString> m_error;
};

} // namespace core
