#pragma once

// The rich-menu page's rules that need no screen: the order of the group
// list, which group a load opens, when the open group is locked or has
// unsaved changes, which validation error the page shows first, what a
// failed operation tells the user, and the plan of a save (what differs
// from the Worker's copy) with the bookkeeping a partial save leaves.

#include "core/api_errors.h"
#include "features/richmenu/data/richmenu_rules.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <optional>

namespace core {

// The group in use first, archived groups last, newest change first within
// each (a missing time counts as 0).
QList<models::RichMenuGroup> sortRichMenuGroups(const QList<models::RichMenuGroup> &groups,
                                                std::optional<qint64> defaultGroupId);

// What a finished load does with the open group.
struct RmLoadChoice
{
    enum class Kind { keep, open, clearAndOpenFirst, openFirst };
    Kind kind = Kind::keep;
    // For open: the listed group, and whether it is the open one again.
    std::optional<models::RichMenuGroup> group;
    bool keepPage = false;
};
RmLoadChoice chooseRichMenuGroup(const QList<models::RichMenuGroup> &sorted, std::optional<qint64> selectId,
                                 bool reopen, const std::optional<models::RichMenuGroup> &open);

// Published, archived, or the group LINE shows now.
bool richMenuGroupLocked(const std::optional<models::RichMenuGroup> &open, std::optional<qint64> defaultGroupId);
// Unsaved changes against the last saved copy; pictures count only while
// some wait to be uploaded.
bool richMenuGroupDirty(const std::optional<models::RichMenuGroup> &group,
                        const std::optional<models::RichMenuGroup> &pristine, bool picturesPending);

// The error the validation gate shows: the first naming a page, else the
// first; with the count of all errors (warnings left out).
struct RmErrorPick
{
    int errors = 0;
    models::RichMenuIssue issue;
};
std::optional<RmErrorPick> firstRichMenuError(const models::RichMenuIssues &issues);

// What a failed operation shows: a notice, or LINE's refusal in its dialog.
struct RmFailure
{
    QString text;
    bool lineRefusal = false;
};
RmFailure richMenuFailure(const ApiError &error);

// The shop's map address in a "/v1/settings" reply; empty when absent.
QString richMenuMapUrlFrom(const QJsonObject &reply);

// The id of the page an add-page reply created, or none.
std::optional<qint64> newRichMenuPageIdFrom(const QJsonObject &reply, const QSet<qint64> &knownIds);

// What saving a saved group sends, in this order: the name, the pages
// without an id (by local key), the changed pages, the deleted pages.
struct RmSavePlan
{
    bool rename = false;
    QStringList addKeys;
    QList<qint64> changeIds;
    QList<qint64> deleteIds;
};
RmSavePlan planRichMenuSave(const models::RichMenuGroup &group, const models::RichMenuGroup &pristine);
// The page order to send after adds and deletes, or none when the Worker's
// order is already right.
std::optional<QList<qint64>> richMenuReorder(const models::RichMenuGroup &group,
                                              const QHash<QString, qint64> &keyToId,
                                              const QList<qint64> &workerOrder);
// The open group's pages after a partial save: pages the Worker created take
// their ids, and a picture it took marks its page.
QList<models::RichMenu> rebaseRichMenuPages(const QList<models::RichMenu> &pages, qint64 groupId,
                                            const QHash<QString, qint64> &keyToId, const QSet<QString> &uploadedKeys);

} // namespace core
