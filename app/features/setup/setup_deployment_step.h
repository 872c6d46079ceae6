#pragma once

#include "models/cf_account.h"
#include "models/workspace.h"
#include "widgets/common/icons.h"
#include "features/setup/setup_step.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace widgets::setup {

// Step 2: choose the Cloudflare account, start or resume the deployment and
// follow its run. A chosen account other than the shop's own in the update
// form is a move, drawn with its notice and button.
class DeploymentStep : public QWidget
{
    Q_OBJECT
public:
    // run: the run shown (see shownRun); selectedAccountId: the wizard's
    // choice, already settled by chooseAccount for this drawing.
    DeploymentStep(const StepContext &context, const std::optional<models::DeployRun> &run,
                   const std::optional<QString> &selectedAccountId, QWidget *parent = nullptr);

Q_SIGNALS:
    void connectRequested();
    void openRequested(const QString &address);
    void accountChosen(const QString &accountId);
    void deployRequested();
    void moveRequested();

private:
    bool blocked(const models::CfAccount &account) const;
    QString subtitleOf(const models::CfAccount &account, bool markCurrent) const;

    void addHeader();
    void addAccountList();
    void addAccountLine();
    void addFullNotice();
    void addMoveNotice();
    void addRun();
    void addButtons();
    QWidget *reconnectButton(std::optional<kit::Icon> icon);

    StepContext m_ctx;
    QVBoxLayout *m_layout;
    std::optional<models::Workspace> m_workspace;
    std::optional<models::DeployRun> m_run;
    QList<models::CfAccount> m_offered;
    std::optional<QString> m_currentId;
    QString m_currentName;
    std::optional<QString> m_selectedId;
    std::optional<models::CfAccount> m_selected;
    bool m_busy = false;
    bool m_allBlocked = false;
    bool m_moveChosen = false;
    bool m_movePossible = false;
};

} // namespace widgets::setup
