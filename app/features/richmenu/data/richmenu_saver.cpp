/*
 * Saves a rich menu group through WorkerApi as a chain of asynchronous requests, each step handing
 * control to the next through a Next callback. With no group id or no pristine copy, create posts
 * the whole group and goes straight to picture upload. Otherwise start diffs the group against the
 * pristine copy and runs rename if needed, add, change, delete, reorder and picture upload, in
 * that order. m_out gathers the group id, the map from local keys to page ids, deleted ids,
 * uploads and any error. m_known and m_workerOrder track which page ids exist on the server and
 * their order there. The first error stops the chain through fail, and finish delivers m_out to
 * onDone once.
 */
#include "features/richmenu/data/richmenu_saver.h"

#include "features/richmenu/data/richmenu_page_rules.h"
#include "core/worker_api.h"

#include <QJsonArray>

using namespace models;
using namespace Qt::StringLiterals;

namespace core {

namespace {

QString groupPath(qint64 id)
{
    return u"/v1/rich-menu-groups/"_s + QString::number(id);
}

QString pagePath(qint64 id)
{
    return u"/v1/rich-menus/"_s + QString::number(id);
}

} // namespace

// Only stores its inputs; no request is made until start() is called.
RichMenuSaver::RichMenuSaver(WorkerApi *api, RichMenuGroup group, std::optional<RichMenuGroup> pristine,
                             QList<Picture> pictures, QObject *parent)
    : QObject(parent), m_api(api), m_group(std::move(group)), m_pristine(std::move(pristine)),
      m_pictures(std::move(pictures))
{
}

// Turns the count of left-behind pictures into the user-facing message for pictures_not_uploaded.
QString RichMenuSaver::picturesKeptText(int count)
{
    return u"選單已建立，但有 %1 張背景圖沒有上傳（新頁面對不上），請再儲存一次。"_s.arg(count);
}

void RichMenuSaver::start()
{
    if (!m_api) {
        fail(OtherError{u"沒有可用的連線"_s});
        return;
    }
    // Pages that already have ids are mapped from their local keys at once, so picture upload can
    // find them even if no page is added.
    for (const RichMenu &p : std::as_const(m_group.pages)) {
        if (p.id)
            m_out.keyToId.insert(p.localKey, *p.id);
    }
    if (!m_group.id || !m_pristine) {
        create();
        return;
    }
    m_out.groupId = m_group.id;
    // m_known and m_workerOrder begin as the server's pages before the save, in pristine order;
    // add and delete then keep them current for reorder.
    for (const RichMenu &p : std::as_const(m_pristine->pages)) {
        if (p.id) {
            m_known.insert(*p.id);
            m_workerOrder << *p.id;
        }
    }
    const RmSavePlan plan = planRichMenuSave(m_group, *m_pristine);
    m_deletes = plan.deleteIds;
    // m_changes holds positions in m_group.pages, not ids, so changePages can read the page as it
    // is now.
    for (int i = 0; i < int(m_group.pages.size()); ++i) {
        const RichMenu &p = m_group.pages.at(i);
        if (p.id && plan.changeIds.contains(*p.id))
            m_changes << i;
    }
    const bool renamed = plan.rename;
    // Builds the fixed order add, change, delete, reorder, pictures; rename, when needed, runs
    // first and then enters the same chain.
    const auto afterRename = [this] {
        addPages(0, [this] {
            changePages(0, [this] { deletePages(0, [this] { reorder([this] { uploadPictures(0); }); }); });
        });
    };
    if (renamed)
        rename(afterRename);
    else
        afterRename();
}

void RichMenuSaver::busy(const QString &label)
{
    if (onBusy)
        onBusy(label);
}

void RichMenuSaver::fail(const ApiError &error)
{
    m_out.error = error;
    finish();
}

void RichMenuSaver::finish()
{
    // Guards against a second delivery; fail and finish can each be reached from many callbacks.
    if (m_done)
        return;
    m_done = true;
    if (onDone)
        onDone(m_out);
}

void RichMenuSaver::rename(Next next)
{
    // Sends only the name; pages are handled by the later steps.
    m_api->put(groupPath(*m_out.groupId), QJsonObject{{u"name"_s, m_group.name}}, this,
               [this, next](const ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return fail(r.error());
                   next();
               });
}

void RichMenuSaver::addPages(int from, Next next)
{
    int i = from;
    // Skips pages that already have ids. Each new page is posted alone, and its reply leads on to
    // the next.
    while (i < int(m_group.pages.size()) && m_group.pages.at(i).id)
        ++i;
    if (i >= int(m_group.pages.size()))
        return next();
    const RichMenu page = m_group.pages.at(i);
    busy(u"新增分頁「"_s + page.pageName + u"」…"_s);
    m_api->post(groupPath(*m_out.groupId) + u"/pages"_s, page.toWriteJson(), this,
                [this, page, i, next](const ApiResult<QJsonObject> &r) {
                    if (!r.ok())
                        return fail(r.error());
                    const Next more = [this, i, next] { addPages(i + 1, next); };
                    // newRichMenuPageIdFrom is given m_known so it can tell the new id apart. If
                    // it finds none, the group list is fetched instead.
                    if (const auto id = newRichMenuPageIdFrom(r.value(), m_known)) {
                        m_out.keyToId.insert(page.localKey, *id);
                        m_known.insert(*id);
                        m_workerOrder << *id;
                        return more();
                    }
                    findNewPage(page, more);
                });
}

void RichMenuSaver::findNewPage(const RichMenu &page, Next next)
{
    // Falls back to listing groups and takes the highest page id in this group that is not yet
    // known as the page just added.
    m_api->get(u"/v1/rich-menu-groups"_s, this, [this, page, next](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return fail(r.error());
        std::optional<qint64> best;
        if (const auto list = RichMenuGroupList::fromJson(r.value())) {
            for (const RichMenuGroup &g : list->items) {
                if (g.id != m_out.groupId)
                    continue;
                for (const RichMenu &p : g.pages) {
                    if (p.id && !m_known.contains(*p.id) && (!best || *p.id > *best))
                        best = p.id;
                }
                break;
            }
        }
        if (!best)
            return fail(ApiException{u"bad_response"_s, u"新增分頁後找不到新頁面，請重新整理"_s, 500, {}});
        m_out.keyToId.insert(page.localKey, *best);
        m_known.insert(*best);
        m_workerOrder << *best;
        next();
    });
}

void RichMenuSaver::changePages(int from, Next next)
{
    // Puts the edited pages one after another, stopping at the first failure.
    if (from >= int(m_changes.size()))
        return next();
    const RichMenu &page = m_group.pages.at(m_changes.at(from));
    busy(u"儲存分頁「"_s + page.pageName + u"」…"_s);
    m_api->put(pagePath(*page.id), page.toWriteJson(), this,
               [this, from, next](const ApiResult<QJsonObject> &r) {
                   if (!r.ok())
                       return fail(r.error());
                   changePages(from + 1, next);
               });
}

void RichMenuSaver::deletePages(int from, Next next)
{
    if (from >= int(m_deletes.size()))
        return next();
    const qint64 id = m_deletes.at(from);
    m_api->del(pagePath(id), this, [this, id, from, next](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return fail(r.error());
        // The deleted id is dropped from m_workerOrder so reorder compares against what the server
        // now holds.
        m_workerOrder.removeAll(id);
        m_out.deletedIds << id;
        deletePages(from + 1, next);
    });
}

void RichMenuSaver::reorder(Next next)
{
    // richMenuReorder gives nothing when the server order already matches, and the reorder request
    // is then skipped.
    const auto wanted = richMenuReorder(m_group, m_out.keyToId, m_workerOrder);
    if (!wanted)
        return next();
    QJsonArray ids;
    for (qint64 id : *wanted)
        ids.append(id);
    m_api->post(groupPath(*m_out.groupId) + u"/reorder"_s, QJsonObject{{u"page_ids"_s, ids}}, this,
                [this, next](const ApiResult<QJsonObject> &r) {
                    if (!r.ok())
                        return fail(r.error());
                    next();
                });
}

void RichMenuSaver::create()
{
    m_api->post(u"/v1/rich-menu-groups"_s, m_group.toCreateJson(), this, [this](const ApiResult<QJsonObject> &r) {
        if (!r.ok())
            return fail(r.error());
        const auto created = [this](const std::optional<RichMenuGroup> &g) {
            m_out.groupId = g ? g->id : std::nullopt;
            // Reply pages are paired with local pages by position, and only when the counts match;
            // otherwise no keys get ids and their pictures are later counted as kept.
            if (g && g->pages.size() == m_group.pages.size()) {
                for (int i = 0; i < int(g->pages.size()); ++i) {
                    if (g->pages.at(i).id)
                        m_out.keyToId.insert(m_group.pages.at(i).localKey, *g->pages.at(i).id);
                }
            }
            uploadPictures(0);
        };
        if (const auto g = richMenuGroupFrom(r.value()))
            return created(g);
        // No group in the reply: the newest listed one of that name.
        m_api->get(u"/v1/rich-menu-groups"_s, this, [this, created](const ApiResult<QJsonObject> &list) {
            if (!list.ok())
                return fail(list.error());
            std::optional<RichMenuGroup> best;
            if (const auto groups = RichMenuGroupList::fromJson(list.value())) {
                for (const RichMenuGroup &g : groups->items) {
                    if (g.name == m_group.name && g.id && (!best || *g.id > *best->id))
                        best = g;
                }
            }
            created(best);
        });
    });
}

void RichMenuSaver::uploadPictures(int from)
{
    int i = from;
    // Pictures whose key has no page id are skipped, not uploaded.
    while (i < int(m_pictures.size()) && !m_out.keyToId.contains(m_pictures.at(i).key))
        ++i;
    // After the last picture, pictures for pages still in the group that were never uploaded turn
    // the save into a pictures_not_uploaded failure. Pictures for pages no longer in the group are
    // ignored.
    if (i >= int(m_pictures.size())) {
        // A page's picture left behind is never passed off as saved.
        QSet<QString> keys;
        for (const RichMenu &p : std::as_const(m_group.pages))
            keys.insert(p.localKey);
        int kept = 0;
        for (const Picture &p : std::as_const(m_pictures))
            kept += keys.contains(p.key) && !m_out.uploadedKeys.contains(p.key) ? 1 : 0;
        if (kept > 0)
            return fail(ApiException{u"pictures_not_uploaded"_s, picturesKeptText(kept), 0, {}});
        return finish();
    }
    const Picture picture = m_pictures.at(i);
    const qint64 id = m_out.keyToId.value(picture.key);
    busy(u"上傳背景圖…"_s);
    m_api->putBytes(pagePath(id) + u"/image"_s, picture.bytes, picture.contentType, this,
                    [this, picture, id, i](const ApiResult<QJsonObject> &r) {
                        if (!r.ok())
                            return fail(r.error());
                        // Records the uploaded bytes by page id and the key as done, so the final
                        // count leaves this picture out.
                        m_out.uploaded.insert(id, picture.bytes);
                        m_out.uploadedKeys.insert(picture.key);
                        uploadPictures(i + 1);
                    });
}

} // namespace core
