#pragma once

#include "models/cf_account.h"
#include "models/workspace.h"

#include <QList>
#include <QString>

#include <optional>

// The decisions of the setup wizard, apart from its widgets.
namespace widgets::setup {

// A Worker of 0.8.0 or newer can move to another Cloudflare account; a
// missing or empty version cannot.
bool workerSupportsMigration(const std::optional<QString> &version);

// Whether an offered account is the one the shop runs in. Two accounts may
// share a name, so ids decide whenever the shop's account id is known; the
// name counts only without one.
bool isCurrentAccount(const models::CfAccount &account, const std::optional<QString> &currentId,
                      const QString &currentName);

// Full (its count reached its maximum), unless it is the shop's own account.
// Without a known account id, the own account is recognised by name only
// for a shop that is past its draft.
bool cfAccountBlocked(const models::CfAccount &account, const std::optional<QString> &currentId,
                      const std::optional<models::Workspace> &workspace);

// The account the deployment step selects: the given one while it is offered
// and usable (one no longer offered is replaced too); else the shop's own account when usable, else the first usable
// one, else none. The given one stands when nothing is offered.
std::optional<QString> chooseAccount(const QList<models::CfAccount> &offered,
                                     const std::optional<QString> &selected,
                                     const std::optional<QString> &currentId,
                                     const std::optional<models::Workspace> &workspace);

// Everything the step rule reads.
struct StepInputs {
    bool hasRecord = false;
    QString status;                  // the record's status
    bool moveShown = false;
    bool moveFinished = false;
    bool upgrade = false;
    std::optional<models::DeployRun> run;
    std::optional<QString> initialRunId;
    bool busy = false;
    QString cfState = QStringLiteral("idle");
};

// 0 shop name, 1 Cloudflare, 2 deployment, 3 completion.
int wizardStep(const StepInputs &in);

// The run the deployment step shows: with upgrade only one started after
// the wizard opened.
std::optional<models::DeployRun> shownRun(const std::optional<models::DeployRun> &run,
                                          const std::optional<QString> &initialRunId, bool upgrade);

// Addresses from the servers go to the browser only when they are web pages.
bool isWebAddress(const QString &address);

} // namespace widgets::setup
