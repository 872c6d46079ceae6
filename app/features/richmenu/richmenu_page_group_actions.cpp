// The open group's actions on the Worker: publishing, the test account,
// rolling back, and new, renamed, copied and deleted groups.
#include "features/richmenu/richmenu_page_state.h"

#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/text.h"
#include "features/richmenu/dialogs/richmenu_group_template_dialog.h"
#include "features/richmenu/dialogs/richmenu_publish_dialog.h"
#include "features/richmenu/dialogs/richmenu_rename_dialog.h"
#include "features/richmenu/dialogs/richmenu_test_user_dialog.h"
#include "features/richmenu/richmenu_page_replies.h"
#include "features/richmenu/richmenu_views.h"

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

void RichMenuPageState::ensureReady(Done done)
{
    if (!m_group || !validate())
        return done(false);
    // [25] Holds zero-based page indices. For example, if pages two and four lack images, without
    // is {1, 3}: page index 1 is selected and the message names "第 2 頁" and "第 4 頁".
    QList<int> without;
    for (int i = 0; i < int(m_group->pages.size()); ++i) {
        if (!pageHasImage(m_group->pages.at(i)))
            without << i;
    }
    if (!without.isEmpty()) {
        selectPage(without.first());
        QStringList named;
        for (const int i : std::as_const(without))
            named << u"第 "_s + QString::number(i + 1) + u" 頁「"_s + m_group->pages.at(i).pageName + u"」"_s;
        snack(named.join(u"、"_s) + u" 還沒有背景圖，LINE 需要每一頁都有背景圖"_s, true);
        return done(false);
    }
    // [38] A group with unsaved edits, or one never saved, is saved first, because the later
    // server calls need a stored id. After the save, readiness is checked again: the page must
    // still be shown, the group must have an id and it must not be dirty. Edits made while the
    // save ran would otherwise go out unsaved.
    if (dirty() || !m_group->id) {
        save([this, done](bool ok) { done(ok && isShown() && m_group && m_group->id && !dirty()); });
        return;
    }
    done(true);
}

void RichMenuPageState::publish()
{
    if (!m_group || locked() || m_busy)
        return;
    ensureReady([this](bool ready) {
        if (!ready || !isShown() || !m_group || !m_group->id)
            return;
        // [52] A snapshot is taken because the dialog answers later, and m_group may have been
        // replaced or edited by then.
        const RichMenuGroup group = *m_group;
        showRichMenuPublishDialog(m_host, group, m_defaultGroupId.has_value(), [this, group](bool yes) {
            if (!yes || !isShown())
                return;
            const qint64 id = *group.id;
            // [57] run takes a busy label, the request (which reports through finish), an optional
            // success message and a follow-up that receives ok. After a successful publish, the
            // group is reloaded by its id so it shows its new state.
            run(
                u"正在發布到 LINE（"_s + QString::number(group.pages.size()) + u" 頁）…"_s,
                [this, id](Finish finish) {
                    groupsApi().publish(id, this,
                                     [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已發布！顧客重新打開聊天室就會看到新選單"_s,
                [this, id](bool ok) {
                    if (ok && isShown())
                        load(id);
                });
        });
    });
}

// [72] Shares publish's readiness step. It captures the id as a value before the asynchronous user
// dialog, so a later change of the open group cannot redirect the request.
void RichMenuPageState::sendTest()
{
    if (!m_group || locked() || m_busy)
        return;
    ensureReady([this](bool ready) {
        if (!ready || !isShown() || !m_group || !m_group->id)
            return;
        const qint64 id = *m_group->id;
        showRichMenuTestUserDialog(m_host, api(), RmTestUserOptions{}, [this, id](std::optional<QString> user) {
            if (!user || !isShown())
                return;
            run(
                u"正在傳給測試帳號（建立每一頁的 LINE 選單、上傳圖片、設定分頁切換、綁定使用者）…"_s,
                [this, id, user](Finish finish) {
                    groupsApi().sendTest(id, *user, this,
                                      [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                std::nullopt,
                [this, id](bool ok) {
                    if (!ok || !isShown())
                        return;
                    load(id, false, [this](bool) {
                        if (!isShown())
                            return;
                        auto *text = new kit::Text(u"請用該帳號打開與官方帳號的聊天室查看選單，並點分頁標籤確認可以切換。\n"
                                                   "如果沒有馬上出現，請離開聊天室再重新進入。\n\n"
                                                   "確認沒問題後，按「發布」讓所有顧客看到。"_s,
                                                   theme::TextStyle::bodyMedium, theme::Role::onSurface);
                        text->setWordWrap(true);
                        // [101] The object name lets this dialog be found among the host's
                        // children.
                        showInfoDialog(m_host, u"已傳給測試帳號"_s, kit::Icon::send, text, u"好"_s, false, {})
                            ->setObjectName(u"testSentDialog"_s);
                    });
                });
        });
    });
}

// [109] Needs no open group. Only the busy flag and the shown state gate it, and the dialog
// options are changed so the same picker reads as an unlink action.
void RichMenuPageState::unlinkTest()
{
    if (m_busy || !isShown())
        return;
    RmTestUserOptions o;
    o.title = u"解除測試帳號的選單"_s;
    o.confirmLabel = u"解除"_s;
    o.description = u"移除這個帳號的個人選單，恢復顯示目前的預設選單。"_s;
    showRichMenuTestUserDialog(m_host, api(), o, [this](std::optional<QString> user) {
        if (!user || !isShown())
            return;
        run(
            u"解除中…"_s,
            [this, user = *user](Finish finish) {
                groupsApi().unlinkTest(user, this,
                                    [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
            },
            u"已解除，該帳號會看到預設選單"_s);
    });
}

void RichMenuPageState::rollback()
{
    if (m_busy || !isShown())
        return;
    showRmConfirm(
        m_host, u"會把上一個封存的正式選單重新發布為預設，所有顧客都會看到那個版本。目前使用中的選單會被封存。"_s, u"還原"_s,
        kit::Icon::history, u"還原上一版？"_s, [this](bool yes) {
            if (!yes || !isShown())
                return;
            run(
                u"還原中…"_s,
                [this](Finish finish) {
                    groupsApi().rollback(this,
                                      [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已還原上一版選單"_s,
                [this](bool ok) {
                    if (!ok || !isShown())
                        return;
                    // [149] The full list is reloaded because the default group changes on the
                    // server. The new default is then opened, unless the editor holds unsaved
                    // edits that opening would replace. The comparison is between two optionals
                    // and m_defaultGroupId is known to be set, so a group without an id never
                    // matches.
                    load(std::nullopt, false, [this](bool) {
                        if (!isShown() || !m_defaultGroupId || dirty())
                            return;
                        for (const RichMenuGroup &g : std::as_const(m_groups)) {
                            if (g.id == m_defaultGroupId)
                                return open(g);
                        }
                    });
                });
        });
}

void RichMenuPageState::newGroup()
{
    if (m_busy || !isShown())
        return;
    // [165] The discard check comes first, so the open group's unsaved edits are never dropped
    // silently. The group built from the template has no id and is opened as an unsaved draft.
    confirmDiscard([this](bool ok) {
        if (!ok || !isShown())
            return;
        showRichMenuGroupTemplatePicker(m_host, m_mapUrl, [this](std::optional<RichMenuGroupStart> start) {
            if (!start || !isShown())
                return;
            RichMenuGroup g;
            g.name = start->name;
            g.status = u"draft"_s;
            g.pages = start->pages;
            open(g);
        });
    });
}

void RichMenuPageState::renameGroup()
{
    if (!m_group || !isShown())
        return;
    showRichMenuRenameDialog(m_host, m_group->name, u"選單名稱"_s, u"重新命名選單"_s, {},
                             [this](std::optional<QString> name) {
                                 // [186] Cancelling, or keeping the same name, changes nothing.
                                 if (!name || !isShown() || !m_group || *name == m_group->name)
                                     return;
                                 // [188] A saved group that is locked cannot take local edits, so
                                 // it is renamed on the server and reloaded. A locked group
                                 // without an id falls through to the return below and stays
                                 // unchanged.
                                 if (m_group->id && locked()) {
                                     const qint64 id = *m_group->id;
                                     const QString newName = *name;
                                     run(
                                         u"重新命名…"_s,
                                         [this, id, newName](Finish finish) {
                                             groupsApi().rename(id, newName, this,
                                                             [finish](const core::ApiResult<core::ApiNothing> &r) {
                                                                 finish(failureOf(r));
                                                             });
                                         },
                                         u"已重新命名"_s,
                                         [this, id](bool ok) {
                                             if (ok && isShown())
                                                 load(id);
                                         });
                                     return;
                                 }
                                 if (locked())
                                     return;
                                 // [208] For editable groups the name changes only in the local
                                 // draft. A group that is already saved keeps its old name on the
                                 // server until the draft is saved.
                                 updateGroup([&name](const RichMenuGroup &g) { return g.copyWith({.name = *name}); });
                                 syncControllers();
                                 if (m_group->id)
                                     snack(u"按「儲存草稿」後生效"_s);
                             });
}

void RichMenuPageState::duplicate()
{
    if (!m_group || m_busy || !isShown())
        return;
    if (!m_group->id) {
        // Never saved: copied here, the chosen pictures going along.
        QList<RichMenu> pages;
        QList<PendingImage> carried;
        // [223] Each page is cloned as new. Any picture waiting to upload under the old page's
        // localKey is re-keyed to the copy's localKey, so the copy opens with the same chosen
        // images.
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            const RichMenu copy = p.cloneAsNew();
            if (const auto picture = pendingImage(p.localKey))
                carried << PendingImage{copy.localKey, picture->bytes, picture->contentType};
            pages << copy;
        }
        RichMenuGroup copy;
        copy.name = m_group->name + u"（複本）"_s;
        copy.status = u"draft"_s;
        copy.pages = pages;
        open(copy, false, carried);
        snack(u"已建立複本，修改後按「儲存草稿」"_s);
        return;
    }
    // [237] A saved group is copied on the server, images included.
    const qint64 id = *m_group->id;
    const auto go = [this, id] {
        // [239] The new id is shared through a pointer because the request callback and the
        // follow-up are separate lambdas. The reply's id reaches the follow-up only this way.
        auto newId = std::make_shared<std::optional<qint64>>();
        run(
            u"複製中（含背景圖）…"_s,
            [this, id, newId](Finish finish) {
                groupsApi().duplicate(id, this, [finish, newId](const core::ApiResult<std::optional<qint64>> &r) {
                    if (r.ok())
                        *newId = r.value();
                    finish(failureOf(r));
                });
            },
            u"已複製成新草稿，可以開始修改"_s,
            [this, newId](bool ok) {
                if (!ok || !isShown())
                    return;
                if (*newId)
                    return load(*newId);
                // [255] When the server returns no id, the list is reloaded and the draft with the
                // highest id is opened. For example, drafts 12, 40 and 35 lead to 40 being opened.
                // newest is only assigned when g.id is set, so dereferencing *newest->id is valid.
                load(std::nullopt, false, [this](bool) {
                    if (!isShown())
                        return;
                    const RichMenuGroup *newest = nullptr;
                    for (const RichMenuGroup &g : std::as_const(m_groups)) {
                        if (g.status == u"draft"_s && g.id && (!newest || *g.id > *newest->id))
                            newest = &g;
                    }
                    if (newest)
                        open(*newest);
                });
            });
    };
    // [268] The copy is always made from the cloud version. When the group is locked or has no
    // local edits, there is no difference to warn about, so it proceeds without asking.
    if (locked() || !dirty())
        return go();
    showRmConfirm(m_host,
                  u"「"_s + m_group->name +
                      u"」有尚未儲存的修改，複本會以雲端上已儲存的內容建立。要先儲存請按取消再按「儲存草稿」。"_s,
                  u"複製已儲存的版本"_s, kit::Icon::copy, u"複製雲端上的版本？"_s, [this, go](bool yes) {
                      if (yes && isShown())
                          go();
                  });
}

void RichMenuPageState::deleteGroup()
{
    if (!m_group || m_busy || !isShown())
        return;
    // [283] An unsaved group exists only locally, so discarding it needs no server call. The
    // callback checks the id again: if a save gave the group an id in the meantime, it is not
    // dropped.
    if (!m_group->id) {
        confirmDiscard([this](bool ok) {
            if (!ok || !isShown() || !m_group || m_group->id)
                return;
            m_group.reset();
            m_pristine.reset();
            // [289] After the drop, the first listed group is opened. With no groups left,
            // announce() publishes the empty state.
            if (!m_groups.isEmpty())
                return open(m_groups.first());
            announce();
        });
        return;
    }
    // [295] The doomed group is copied so that its id and page ids are still known after the
    // confirmation and the request, whatever the editor holds by then.
    const RichMenuGroup doomed = *m_group;
    showRmConfirm(
        m_host,
        u"刪除後無法復原，"_s + QString::number(doomed.pages.size()) + u" 個分頁的背景圖與按鈕設定都會一起移除。"_s,
        u"刪除"_s, kit::Icon::trash, u"刪除「"_s + doomed.name + u"」？"_s,
        [this, doomed](bool yes) {
            if (!yes || !isShown())
                return;
            const qint64 id = *doomed.id;
            run(
                u"刪除中…"_s,
                [this, id](Finish finish) {
                    groupsApi().remove(id, this,
                                    [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已刪除"_s,
                [this, doomed](bool ok) {
                    if (!ok || !isShown())
                        return;
                    // [314] Cached images and thumbnails are keyed by page id. The deleted pages'
                    // entries are removed so nothing stale remains.
                    for (const RichMenu &p : doomed.pages) {
                        if (p.id) {
                            m_imageCache.remove(*p.id);
                            dropThumbnails(*p.id);
                        }
                    }
                    // [320] The editor is cleared only if it still shows the deleted group. Then
                    // the list is reloaded.
                    if (m_group && m_group->id == doomed.id) {
                        m_group.reset();
                        m_pristine.reset();
                    }
                    announce();
                    load();
                });
        },
        true);
}

} // namespace richmenu
