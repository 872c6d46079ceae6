/*
 * Decides which Cloudflare account the wizard may pick and which it preselects, which deploy run
 * it shows, and which step is current, all from plain values passed in. Account blocking is
 * checked by id when an id is known and by name otherwise. The step number ranges from 0 to 3.
 */
#include "features/setup/public/setup_rules.h"

#include "core/migration_controller.h"
#include "models/account.h"
#include "platform/url_launcher.h"

#include <QUrl>

using namespace Qt::StringLiterals;
using models::CfAccount;

namespace widgets::setup {

bool workerSupportsMigration(const std::optional<QString> &version)
{
    return core::workerSupportsMigration(version);
}

bool isCurrentAccount(const CfAccount &account, const std::optional<QString> &currentId, const QString &currentName)
{
    // Ids decide when both sides have one; otherwise names are compared, and an empty currentName
    // never matches.
    if (currentId && !currentId->isEmpty() && !account.id.isEmpty())
        return account.id == *currentId;
    return !currentName.isEmpty() && account.name == currentName;
}

bool cfAccountBlocked(const CfAccount &account, const std::optional<QString> &currentId,
                      const std::optional<models::Workspace> &workspace)
{
    // An account with no count, or below its maximum, is never blocked.
    if (!account.oaCount || *account.oaCount < account.oaMax)
        return false;
    // A full account stays choosable only when it is the current one, matched by id, or else by
    // the name of a non-draft workspace.
    if (currentId && !currentId->isEmpty())
        return account.id != *currentId;
    const bool ownByName = workspace && workspace->status != "draft"_L1 && workspace->cfAccountName
        && !workspace->cfAccountName->isEmpty() && *workspace->cfAccountName == account.name;
    return !ownByName;
}

std::optional<QString> chooseAccount(const QList<CfAccount> &offered, const std::optional<QString> &selected,
                                     const std::optional<QString> &currentId,
                                     const std::optional<models::Workspace> &workspace)
{
    // The choice falls back in this order: the kept selection if it is offered and not blocked,
    // then the current account, then the first unblocked account, then none. An empty offer keeps
    // the selection as it is.
    if (offered.isEmpty())
        return selected;
    const auto blocked = [&](const CfAccount &a) { return cfAccountBlocked(a, currentId, workspace); };
    if (selected) {
        const auto it = std::find_if(offered.begin(), offered.end(), [&](const CfAccount &a) { return a.id == *selected; });
        // One the last grant no longer offers is chosen again as well.
        if (it != offered.end() && !blocked(*it))
            return selected;
    }
    const QString currentName = workspace ? workspace->cfAccountName.value_or(QString()) : QString();
    for (const CfAccount &a : offered) {
        if (isCurrentAccount(a, currentId, currentName) && !blocked(a))
            return a.id;
    }
    for (const CfAccount &a : offered) {
        if (!blocked(a))
            return a.id;
    }
    return std::nullopt;
}

std::optional<models::DeployRun> shownRun(const std::optional<models::DeployRun> &run,
                                          const std::optional<QString> &initialRunId, bool upgrade)
{
    if (!run)
        return std::nullopt;
    // During an upgrade, the run that existed at the start is hidden.
    if (upgrade && initialRunId && run->id == *initialRunId)
        return std::nullopt;
    return run;
}

int wizardStep(const StepInputs &in)
{
    // No record gives 0. A shown move gives 2, or 3 once it has finished. Success, or a deployed
    // status when not busy, gives 3. An active or failed run gives 2. Otherwise step 2 needs an
    // authorized Cloudflare state, and step 1 covers the rest.
    if (!in.hasRecord)
        return 0;
    if (in.moveShown)
        return in.moveFinished ? 3 : 2;
    const auto run = shownRun(in.run, in.initialRunId, in.upgrade);
    const bool runActive = run && (in.busy || run->status == "running"_L1 || run->failed());
    if (in.upgrade) {
        if (run && run->succeeded() && !in.busy)
            return 3;
        if (runActive)
            return 2;
    } else {
        if (in.status == "deployed"_L1 && !in.busy)
            return 3;
        if (runActive)
            return 2;
    }
    return in.cfState == "authorized"_L1 ? 2 : 1;
}

bool isWebAddress(const QString &address)
{
    return platform::isOpenableWebAddress(QUrl(address, QUrl::StrictMode));
}

} // namespace widgets::setup
