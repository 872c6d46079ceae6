/*
 * Pure decisions for the rich-menu page, with no screen state of their own; callers pass in every
 * input and act on the result. A load sorts the Worker's groups with sortRichMenuGroups, then
 * hands that sorted list to chooseRichMenuGroup. Saving an already-saved group runs
 * planRichMenuSave against the pristine copy. Afterwards the caller's map from local keys to
 * created ids drives richMenuReorder and rebaseRichMenuPages, and newRichMenuPageIdFrom can supply
 * those ids from add-page replies.
 */
#include "features/richmenu/data/richmenu_page_rules.h"

#include <QJsonValue>

#include <algorithm>

using namespace models;
using namespace Qt::StringLiterals;

namespace core {

QList<RichMenuGroup> sortRichMenuGroups(const QList<RichMenuGroup> &groups, std::optional<qint64> defaultGroupId)
{
    // Rank 0 wins even for an archived group, so the group in use always comes first.
    const auto rank = [&](const RichMenuGroup &g) {
        if (g.id && defaultGroupId && *g.id == *defaultGroupId)
            return 0;
        return g.status == u"archived"_s ? 2 : 1;
    };
    QList<RichMenuGroup> out = groups;
    // Stable, so groups with equal rank and equal time keep the Worker's order.
    std::stable_sort(out.begin(), out.end(), [&](const RichMenuGroup &a, const RichMenuGroup &b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a.updatedAt.value_or(0) > b.updatedAt.value_or(0);
    });
    return out;
}

RmLoadChoice chooseRichMenuGroup(const QList<RichMenuGroup> &sorted, std::optional<qint64> selectId, bool reopen,
                                 const std::optional<RichMenuGroup> &open)
{
    // An explicit selectId beats reopening the open group.
    std::optional<qint64> target = selectId;
    if (!target && reopen && open)
        target = open->id;
    const auto listed = [&](qint64 id) -> const RichMenuGroup * {
        for (const RichMenuGroup &g : sorted)
            if (g.id == id)
                return &g;
        return nullptr;
    };
    RmLoadChoice c;
    // A target the list lacks falls through to the rules below, as if no target were given.
    if (const RichMenuGroup *found = target ? listed(*target) : nullptr) {
        c.kind = RmLoadChoice::Kind::open;
        c.group = *found;
        // keepPage is true only when the listed group has the same id as the open one.
        c.keepPage = open && open->id && *open->id == *found->id;
        return c;
    }
    const std::optional<RichMenuGroup> first = sorted.isEmpty() ? std::nullopt : std::optional(sorted.first());
    // Nothing is open: open the first group, or stay at keep with no group when the list is empty.
    if (!open) {
        if (first) {
            c.kind = RmLoadChoice::Kind::openFirst;
            c.group = first;
        }
        return c;
    }
    // A saved group the Worker no longer lists is dropped; an unsaved one,
    // or one still listed, stays as it is being edited.
    if (open->id && !listed(*open->id)) {
        // The group may be none here when the list is empty, which just clears the open group.
        c.kind = RmLoadChoice::Kind::clearAndOpenFirst;
        c.group = first;
    }
    return c;
}

bool richMenuGroupLocked(const std::optional<RichMenuGroup> &open, std::optional<qint64> defaultGroupId)
{
    if (!open)
        return false;
    // The default group counts as locked even while its status says draft.
    return open->locked() || (open->id && defaultGroupId && *open->id == *defaultGroupId);
}

bool richMenuGroupDirty(const std::optional<RichMenuGroup> &group, const std::optional<RichMenuGroup> &pristine,
                        bool picturesPending)
{
    if (!group)
        return false;
    // No pristine copy means the group was never saved, so it is always dirty.
    if (!pristine || picturesPending)
        return true;
    if (group->name != pristine->name || group->pages.size() != pristine->pages.size())
        return true;
    for (int i = 0; i < int(group->pages.size()); ++i) {
        const RichMenu &p = group->pages.at(i);
        const RichMenu &q = pristine->pages.at(i);
        // Pages are compared by position, so reordering the same pages counts as a change, and a
        // page without an id always does.
        if (!p.id || p.id != q.id || !p.sameContent(q))
            return true;
    }
    return false;
}

std::optional<RmErrorPick> firstRichMenuError(const RichMenuIssues &issues)
{
    const RichMenuIssues errors = issueErrors(issues);
    if (errors.isEmpty())
        return std::nullopt;
    // Starts from the first error, so a list with no page-specific error still yields a pick; the
    // count covers every error.
    RmErrorPick pick{int(errors.size()), errors.first()};
    for (const RichMenuIssue &i : errors) {
        if (i.pageIndex) {
            pick.issue = i;
            break;
        }
    }
    return pick;
}

RmFailure richMenuFailure(const ApiError &error)
{
    if (const auto *e = std::get_if<ApiException>(&error)) {
        if (e->error == u"menu_locked"_s)
            return {u"這個選單已發布過，內容不能修改。請「複製成新草稿」後再編輯。"_s};
        if (e->error == u"menu_in_use"_s)
            return {u"這是目前顧客看到的選單，不能刪除。請先發布或還原其他選單。"_s};
        // Only 422 replies set lineRefusal and show the Worker's message as it stands.
        if (e->status == 422)
            return {e->message, true};
        return {e->toString()};
    }
    if (const auto *n = std::get_if<NetworkException>(&error))
        return {n->message};
    return {u"發生錯誤："_s + errorText(error)};
}

QString richMenuMapUrlFrom(const QJsonObject &reply)
{
    // A missing "settings" turns into an empty object, so the lookup below stays harmless.
    const QJsonValue shop = reply.value(u"settings"_s).toObject().value(u"shop"_s);
    if (!shop.isObject())
        return {};
    return shop.toObject().value(u"map_url"_s).toString().trimmed();
}

std::optional<qint64> newRichMenuPageIdFrom(const QJsonObject &reply, const QSet<qint64> &knownIds)
{
    // Keys are tried in this order, and the first object with a numeric id wins.
    for (const QString &key : {u"page"_s, u"rich_menu"_s, u"item"_s}) {
        const QJsonValue v = reply.value(key);
        if (v.isObject() && v.toObject().value(u"id"_s).isDouble())
            return qint64(v.toObject().value(u"id"_s).toDouble());
    }
    if (const auto group = richMenuGroupFrom(reply)) {
        std::optional<qint64> best;
        // Picks the highest id not in knownIds; for example, known {4, 7} with pages 4, 7 and 9
        // gives 9.
        for (const RichMenu &p : group->pages) {
            if (p.id && !knownIds.contains(*p.id) && (!best || *p.id > *best))
                best = p.id;
        }
        if (best)
            return best;
    }
    if (reply.value(u"id"_s).isDouble())
        return qint64(reply.value(u"id"_s).toDouble());
    return std::nullopt;
}

RmSavePlan planRichMenuSave(const RichMenuGroup &group, const RichMenuGroup &pristine)
{
    RmSavePlan plan;
    plan.rename = group.name != pristine.name;
    QSet<qint64> kept;
    for (const RichMenu &p : group.pages) {
        // Unsaved pages are sent by local key and never compared with the pristine copy.
        if (!p.id) {
            plan.addKeys << p.localKey;
            continue;
        }
        kept.insert(*p.id);
        const auto same = std::find_if(pristine.pages.cbegin(), pristine.pages.cend(),
                                       [&](const RichMenu &q) { return q.id == p.id; });
        // A page missing from pristine or with different content is changed.
        if (same == pristine.pages.cend() || !same->sameContent(p))
            plan.changeIds << *p.id;
    }
    for (const RichMenu &q : pristine.pages) {
        if (q.id && !kept.contains(*q.id))
            plan.deleteIds << *q.id;
    }
    return plan;
}

std::optional<QList<qint64>> richMenuReorder(const RichMenuGroup &group, const QHash<QString, qint64> &keyToId,
                                              const QList<qint64> &workerOrder)
{
    QList<qint64> wanted;
    // A page with neither an id nor a created id, such as one whose add failed, is left out of the
    // order.
    for (const RichMenu &p : group.pages) {
        if (p.id)
            wanted << *p.id;
        else if (keyToId.contains(p.localKey))
            wanted << keyToId.value(p.localKey);
    }
    if (wanted == workerOrder)
        return std::nullopt;
    return wanted;
}

QList<RichMenu> rebaseRichMenuPages(const QList<RichMenu> &pages, qint64 groupId, const QHash<QString, qint64> &keyToId,
                                    const QSet<QString> &uploadedKeys)
{
    QList<RichMenu> out;
    for (const RichMenu &p : pages) {
        // Pages that already had an id, or that the Worker did not create, pass through untouched.
        if (p.id || !keyToId.contains(p.localKey)) {
            out << p;
            continue;
        }
        // copyWith keeps the local key; hasImage is set only when the upload for that key went
        // through.
        out << p.copyWith(
            {.id = keyToId.value(p.localKey), .groupId = groupId, .hasImage = uploadedKeys.contains(p.localKey)});
    }
    return out;
}

} // namespace core
