// Saving the open group: the saver's run, and the group as the Worker now
// holds it adopted before and after the reload.
#include "features/richmenu/richmenu_page_state.h"

#include "features/richmenu/data/richmenu_page_rules.h"

#include <algorithm>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

void RichMenuPageState::save(Done done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!m_group || locked() || m_busy)
        return answer(false);
    if (!validate())
        return answer(false);
    const RichMenuGroup saving = *m_group;
    const std::optional<RichMenuGroup> pristine = m_pristine;
    const QList<PendingImage> pictures = m_pendingImages;
    const int pageBefore = m_page;
    auto outcome = std::make_shared<core::RichMenuSaver::Outcome>();
    run(
        u"儲存中…"_s,
        [this, saving, pristine, pictures, outcome](Finish finish) {
            auto *saver = new core::RichMenuSaver(api(), saving, pristine, pictures, this);
            saver->onBusy = [this](const QString &label) { setBusy(label); };
            saver->onDone = [this, saver, outcome, finish](const core::RichMenuSaver::Outcome &o) {
                *outcome = o;
                saver->deleteLater();
                // What the Worker took is known whatever the end.
                if (isShown()) {
                    for (auto it = o.uploaded.cbegin(); it != o.uploaded.cend(); ++it) {
                        m_imageCache.insert(it.key(), it.value());
                        m_imageMissing.remove(it.key());
                        dropThumbnails(it.key());
                    }
                    for (const qint64 id : o.deletedIds) {
                        m_imageCache.remove(id);
                        dropThumbnails(id);
                    }
                }
                finish(o.error);
            };
            saver->start();
        },
        u"已儲存草稿"_s,
        [this, saving, pageBefore, outcome, answer](bool ok) {
            if (!isShown())
                return answer(ok);
            finishSave(*outcome, saving, pageBefore, [ok, answer](bool) { answer(ok); });
        });
}

void RichMenuPageState::finishSave(const core::RichMenuSaver::Outcome &outcome, const RichMenuGroup &saved,
                                   int pageBefore, Done done)
{
    // What the Worker holds is known before any reload: a group it created
    // (the create is one request) or everything of a save that went through.
    if (outcome.groupId && (!outcome.error || !saved.id))
        adoptSaved(saved, *outcome.groupId, outcome.keyToId, outcome.uploadedKeys);
    if (!outcome.error && outcome.groupId) {
        load(outcome.groupId, false, [this, pageBefore, done](bool) {
            if (isShown() && m_group && !m_group->pages.isEmpty() && m_page != pageBefore) {
                m_page = std::clamp(pageBefore, 0, int(m_group->pages.size()) - 1);
                announce();
                syncControllers();
                ensurePageImage();
            }
            done(true);
        });
        return;
    }
    if (outcome.groupId) {
        rebase(saved, *outcome.groupId, outcome.keyToId, outcome.uploadedKeys, [done] { done(false); });
        return;
    }
    done(false);
}

void RichMenuPageState::adoptSaved(const RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                                    const QSet<QString> &uploadedKeys)
{
    // The open group carries the Worker's ids whatever the reload does, so a
    // later save sends differences instead of creating the group again.
    const auto settle = [&](const QList<RichMenu> &pages) {
        QList<RichMenu> out = core::rebaseRichMenuPages(pages, groupId, keyToId, uploadedKeys);
        for (RichMenu &p : out) {
            if (uploadedKeys.contains(p.localKey))
                p = p.copyWith({.hasImage = true});
        }
        return out;
    };
    RichMenuGroup accepted = saved;
    accepted.id = groupId;
    accepted.pages = settle(saved.pages);
    // The Worker stamps the save as its newest change: the tile moves to its
    // place now, not a moment later when the reload arrives under the pointer.
    qint64 newest = 0;
    for (const RichMenuGroup &g : std::as_const(m_groups))
        newest = std::max(newest, g.updatedAt.value_or(0));
    accepted.updatedAt = std::max(newest + 1, accepted.updatedAt.value_or(0));

    QList<RichMenuGroup> groups;
    for (const RichMenuGroup &g : std::as_const(m_groups)) {
        if (g.id != groupId)
            groups.append(g);
    }
    groups.append(accepted);
    m_groups = core::sortRichMenuGroups(groups, m_defaultGroupId);

    // Still the group that was saved: its id, or (never saved) a page in common.
    bool same = false;
    if (m_group && m_group->id) {
        same = *m_group->id == groupId;
    } else if (m_group) {
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            for (const RichMenu &q : saved.pages)
                same = same || (!p.id && p.localKey == q.localKey);
        }
    }
    if (same) {
        RichMenuGroup mine = *m_group;
        mine.id = groupId;
        mine.pages = settle(m_group->pages);
        mine.updatedAt = accepted.updatedAt;
        m_group = mine;
        m_pristine = accepted;
        m_pendingImages.removeIf([&uploadedKeys](const PendingImage &p) { return uploadedKeys.contains(p.key); });
    }
    announce();
}

void RichMenuPageState::rebase(const RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                               const QSet<QString> &uploadedKeys, std::function<void()> done)
{
    // The rebase reads the newest list: a load already under way is older.
    const quint64 serial = ++m_loadSerial;
    groupsApi().list(this,
               [this, serial, saved, groupId, keyToId, uploadedKeys, done](const core::ApiResult<RichMenuGroupList> &r) {
                   const std::optional<RichMenuGroupList> list = r.ok() ? std::optional(r.value()) : std::nullopt;
                   const RichMenuGroup *fresh = nullptr;
                   if (list) {
                       for (const RichMenuGroup &g : list->items) {
                           if (g.id == groupId)
                               fresh = &g;
                       }
                   }
                   if (!isShown() || serial != m_loadSerial || !fresh) {
                       if (isShown() && serial == m_loadSerial && m_loading) {
                           m_loading = false;
                           announce();
                       }
                       return done();
                   }
                   const RichMenuGroup base = m_group ? *m_group : saved;
                   RichMenuGroup next = *fresh;
                   next.name = base.name;
                   next.pages = core::rebaseRichMenuPages(base.pages, groupId, keyToId, uploadedKeys);
                   // Listed as a load lists them: the one in use first, the
                   // archived ones last (the Worker's order is not ours).
                   m_groups = core::sortRichMenuGroups(list->items, list->defaultGroupId);
                   m_defaultGroupId = list->defaultGroupId;
                   m_loading = false;
                   m_pristine = *fresh;
                   m_group = next;
                   m_pendingImages.removeIf([&uploadedKeys](const PendingImage &p) { return uploadedKeys.contains(p.key); });
                   announce();
                   done();
               });
}

} // namespace richmenu
