#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

namespace core {
class MigrationController;
class WorkspaceController;
} // namespace core
namespace widgets::setup {
class SetupFrame;
class ShopForm;
struct StepContext;
} // namespace widgets::setup

namespace screens {

// The cloud setup wizard: a full-window page over the window it is opened
// in. It names the shop, has the owner grant Cloudflare access in the
// browser, deploys or updates the shop's Worker and shows the result. Every
// step is drawn from the workspace controller, which owns the grant and the
// run: closing the wizard stops neither, and opening it again shows where
// they stand. Other roles see the same state with the actions switched off.
class SetupWizard : public QWidget
{
    Q_OBJECT
public:
    SetupWizard(core::WorkspaceController *controller, const QString &initialShopName, bool upgrade,
                QWidget *parent = nullptr);
    ~SetupWizard() override;

    // The address of Cloudflare's public sign-up page.
    static const char *const kSignupUrl;

    core::WorkspaceController *controller() const;
    bool upgrade() const { return m_upgrade; }
    // The step shown: 0 shop name, 1 Cloudflare, 2 deployment, 3 completion.
    int step() const { return m_step; }
    const std::optional<QString> &selectedAccountId() const { return m_selectedAccountId; }
    const std::optional<QString> &initialRunId() const { return m_initialRunId; }
    bool cloudCheckDone() const { return m_cloudCheckDone; }
    // The account move shown in place of the deployment and completion steps.
    core::MigrationController *migration() const;
    QString title() const;

    // Draws the current state again (the controller's changes do so by themselves).
    void refresh();
    // Removes the page.
    void closeWizard();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int computeStep() const;
    bool multiOa() const;
    bool canAct() const { return m_owner; }
    void rebuildCard(int previousStep);
    QWidget *stepWidget();
    QWidget *cloudflareStep(const widgets::setup::StepContext &context);
    QWidget *deploymentStep(const widgets::setup::StepContext &context);
    QWidget *doneStep(const widgets::setup::StepContext &context);
    void connectCf();
    void openAddress(const QString &address);
    void copyValue(const QString &label, const QString &value);
    void checkCloudOnce();
    void goLineConnect();
    void pickUpRunningRun();
    void pickUpMigration();
    void attachMigration(core::MigrationController *move);
    void startMigration(const QString &accountId, const QString &accountName);
    void cancelMigration();
    QWidget *migrationWidget(const widgets::setup::StepContext &context);
    void followWindow();
    void coverWindow();
    void uncoverWindow();

    QPointer<core::WorkspaceController> m_ws;
    bool m_upgrade;
    bool m_owner = false;

    // Screen state, dropped with the page.
    widgets::setup::ShopForm *m_shopForm = nullptr;
    std::optional<QString> m_selectedAccountId;
    std::optional<QString> m_initialRunId;
    bool m_cloudCheckStarted = false;
    bool m_cloudCheckDone = false;
    QPointer<core::MigrationController> m_migration;
    bool m_migrationLooked = false;
    bool m_refreshQueued = false;
    QSet<QString> m_pickedUpRuns;  // running runs this page asked to follow
    QList<QPointer<QWidget>> m_covered;  // the window's other content, off while the page is up
    int m_step = -1;
    bool m_closed = false;

    widgets::setup::SetupFrame *m_frame = nullptr;
};

} // namespace screens
