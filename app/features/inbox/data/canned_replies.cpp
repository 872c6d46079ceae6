/*
 * Keeps the shop's canned replies in memory, alongside a lower-cased copy of each shortcut, title
 * and text used for searching. It loads the list from /v1/canned-replies and sends creates,
 * updates and deletes. Loads never overlap: a forced load requested during a load becomes one
 * waiting flag and runs when the current load ends, and ids deleted during a load are filtered out
 * of its result. Search ranks matches in three tiers, and static helpers normalise and check the
 * shortcuts staff type.
 */
#include "features/inbox/data/canned_replies.h"

#include "core/worker_api.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

namespace {

QString normalisedQuery(const QString &query)
{
    // Trims, lower-cases and drops one leading slash, so "/Hi " and "hi" search the same.
    QString q = query.trimmed().toLower();
    if (q.startsWith(u'/'))
        q.remove(0, 1);
    return q;
}

// Each item goes into the first bucket whose test it passes: shortcut starting with "/" + query,
// title containing it, or text containing it. Items passing none are left out, and each bucket
// keeps the input order. For query "re", shortcut "/refund" ranks first and title "Greeting"
// second. lowerAt gives the lower-cased fields for index i.
template <typename LowerAt>
QList<models::inbox::CannedReply> ranked(const QList<models::inbox::CannedReply> &items, const QString &query,
                                         LowerAt lowerAt)
{
    const QString q = normalisedQuery(query);
    // An empty query returns every item in its given order.
    if (q.isEmpty())
        return items;
    const QString prefix = u'/' + q;
    QList<models::inbox::CannedReply> groups[3];
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &[shortcut, title, text] = lowerAt(i);
        if (shortcut.startsWith(prefix))
            groups[0].append(items.at(i));
        else if (title.contains(q))
            groups[1].append(items.at(i));
        else if (text.contains(q))
            groups[2].append(items.at(i));
    }
    return groups[0] + groups[1] + groups[2];
}

} // namespace

CannedRepliesController::CannedRepliesController(WorkerApi *api, QObject *parent) : QObject(parent), m_api(api) {}

CannedRepliesController::~CannedRepliesController() = default;

void CannedRepliesController::load(bool force)
{
    // During a load, a forced call only sets m_reloadWaiting, and repeated calls still queue just
    // one; a plain call is dropped.
    if (m_loading) {
        if (force)
            m_reloadWaiting = true;
        return;
    }
    if ((m_loaded && !force) || !m_api)
        return;
    m_loading = true;
    // The removal list belongs to a single load, so it is cleared before each request.
    m_removedDuringLoad.clear();
    m_error.reset();
    Q_EMIT changed();
    m_api->get(u"/v1/canned-replies"_s, this, [this](const ApiResult<QJsonObject> &r) {
        if (r.ok()) {
            const QJsonValue list = r.value().value("items"_L1);
            QList<CannedReply> next;
            // A missing or null items value reads as an empty list; any other non-array value, or
            // any non-object element, marks the whole answer malformed and keeps the old items.
            bool malformed = !(list.isArray() || list.isNull() || list.isUndefined());
            for (const QJsonValue &v : list.toArray()) {
                if (!v.isObject()) {
                    malformed = true;
                    break;
                }
                CannedReply reply = CannedReply::fromJson(v.toObject());
                if (!m_removedDuringLoad.contains(reply.id))
                    next.append(std::move(reply));
            }
            if (malformed) {
                m_error = u"罐頭回覆的資料格式不正確"_s;
            } else {
                std::stable_sort(next.begin(), next.end(), [](const CannedReply &a, const CannedReply &b) {
                    // Ordered by sort, with id breaking ties.
                    return a.sort != b.sort ? a.sort < b.sort : a.id < b.id;
                });
                setItems(std::move(next));
                m_loaded = true;
            }
        } else {
            // A failed request keeps the old items and m_loaded unchanged.
            m_error = r.errorText();
        }
        m_loading = false;
        Q_EMIT changed();
        // The waiting forced load starts after changed, so listeners see this load's result first.
        if (m_reloadWaiting) {
            m_reloadWaiting = false;
            load(true);
        }
    });
}

void CannedRepliesController::setItems(QList<CannedReply> items)
{
    m_items = std::move(items);
    m_lowered.clear();
    m_lowered.reserve(m_items.size());
    for (const auto &r : m_items)
        m_lowered.append({r.shortcut.toLower(), r.title.toLower(), r.text.toLower()});
}

void CannedRepliesController::write(const QString &method, const QString &path, const QJsonObject &body,
                                    QObject *context, Done done)
{
    // done is skipped if a context was given and has since been destroyed; the list update still
    // runs, because the request is bound to this controller.
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    const bool isRemove = method == "DELETE"_L1;
    const bool reload = !isRemove;
    auto finish = [this, guard, hadContext, done, reload, path, isRemove](const ApiResult<QJsonObject> &r) {
        if (r.ok()) {
            if (isRemove) {
                // A delete is applied locally, using the id from the path's last segment, instead
                // of reloading; during a load the id is also recorded so that load cannot bring it
                // back. POST and PUT force a reload.
                const qint64 id = path.section(u'/', -1).toLongLong();
                if (m_loading)
                    m_removedDuringLoad.append(id);
                QList<CannedReply> kept;
                for (const auto &item : std::as_const(m_items))
                    if (item.id != id)
                        kept.append(item);
                setItems(std::move(kept));
                Q_EMIT changed();
            } else if (reload) {
                load(true);
            }
        }
        if (done && (!hadContext || guard))
            done(r.ok() ? std::nullopt : std::optional<ApiError>(r.error()));
    };
    if (!m_api) {
        if (done)
            done(ApiError(OtherError{u"連線已結束"_s}));
        return;
    }
    // Any method other than POST or PUT goes out as DELETE.
    if (method == "POST"_L1)
        m_api->post(path, body, this, finish);
    else if (method == "PUT"_L1)
        m_api->put(path, body, this, finish);
    else
        m_api->del(path, this, finish);
}

void CannedRepliesController::create(const CannedReply &reply, QObject *context, Done done)
{
    QJsonObject body = reply.toJson();
    // Each create carries a freshly made request key.
    body.insert(u"request_key"_s, newRequestKey());
    write(u"POST"_s, u"/v1/canned-replies"_s, body, context, std::move(done));
}

void CannedRepliesController::update(qint64 id, const CannedReply &reply, QObject *context, Done done)
{
    write(u"PUT"_s, u"/v1/canned-replies/%1"_s.arg(id), reply.toJson(), context, std::move(done));
}

void CannedRepliesController::remove(qint64 id, QObject *context, Done done)
{
    write(u"DELETE"_s, u"/v1/canned-replies/%1"_s.arg(id), {}, context, std::move(done));
}

void CannedRepliesController::render(const QString &text, qint64 conversationId, QObject *context, RenderDone done)
{
    if (!text.contains(u'{')) {
        done(Rendered{text, {}});
        return;
    }
    if (!m_api) {
        done(OtherError{u"連線已結束"_s});
        return;
    }
    const QJsonObject body{{u"text"_s, text}, {u"conversation_id"_s, conversationId}};
    // The server fills placeholders for the conversation; if the answer has no string text, the
    // input text is kept.
    m_api->post(u"/v1/templates/render"_s, body, context, [text, done](const ApiResult<QJsonObject> &r) {
        if (!r.ok()) {
            done(r.error());
            return;
        }
        const QJsonValue filled = r.value().value("text"_L1);
        Rendered out{filled.isString() ? filled.toString() : text, {}};
        for (const QJsonValue &v : r.value().value("missing"_L1).toArray()) {
            // Non-string names are converted through QVariant, and empty names are dropped.
            const QString name = v.isString() ? v.toString() : v.toVariant().toString();
            if (!name.isEmpty())
                out.missing.append(name);
        }
        done(out);
    });
}

QStringList CannedRepliesController::categories() const
{
    QStringList out;
    for (const auto &r : m_items) {
        const QString c = r.category.trimmed();
        // Trimmed, non-empty and de-duplicated, then sorted.
        if (!c.isEmpty() && !out.contains(c))
            out.append(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QList<models::inbox::CannedReply> CannedRepliesController::match(const QString &query) const
{
    // Uses the cached lower-cased fields; rank instead lowers each item on every call.
    return ranked(m_items, query, [this](qsizetype i) -> const Lowered & { return m_lowered.at(i); });
}

QList<models::inbox::CannedReply> CannedRepliesController::rank(const QList<CannedReply> &items, const QString &query)
{
    return ranked(items, query, [&items](qsizetype i) {
        const auto &r = items.at(i);
        return Lowered{r.shortcut.toLower(), r.title.toLower(), r.text.toLower()};
    });
}

QString CannedRepliesController::storedShortcut(const QString &typed)
{
    const QString t = typed.trimmed();
    // " Hi " becomes "/hi"; blank input becomes empty, meaning no shortcut.
    return t.isEmpty() ? QString() : u'/' + t.toLower();
}

QString CannedRepliesController::shortcutError(const QString &stored, qint64 editedId,
                                               const QList<CannedReply> &items)
{
    // An empty shortcut is always allowed; otherwise the pattern is checked first, then uniqueness
    // against replies with other ids, so the reply being edited may keep its own shortcut.
    if (stored.isEmpty())
        return {};
    if (!CannedReply::shortcutPattern().match(stored).hasMatch())
        return u"只能用英文小寫、數字、- 或 _，最多 20 字"_s;
    for (const auto &r : items)
        if (r.id != editedId && r.shortcut == stored)
            return u"已被「"_s + r.title + u"」使用"_s;
    return {};
}

} // namespace core
