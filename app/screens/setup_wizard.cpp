/*
 * Shows the cloud setup steps as a page that covers its parent window. While it is open, the
 * parent's other enabled child widgets are disabled, and an event filter keeps the page at the
 * parent's size. refresh() is the hub: it runs on changes of the workspace controller, the shop
 * form and any attached migration. It picks up an existing move or a deployment run left running,
 * recomputes the step from the controller's state, and rebuilds the card with a step widget whose
 * signals lead back to the wizard's actions. While a move to a new Cloudflare account is attached,
 * steps 2 and 3 show the move's widgets. closeWizard() acts only once: it restores the covered
 * widgets, emits closed and deletes the page later.
 */
#include "screens/setup_wizard.h"

#include "core/auth_controller.h"
#include "core/migration_controller.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "features/line/public/line_connect_page.h"
#include "theme/app_theme.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "features/migration/migration_screens.h"
#include "features/setup/setup_cloudflare_step.h"
#include "features/setup/setup_deployment_step.h"
#include "features/setup/setup_done_step.h"
#include "features/setup/setup_frame.h"
#include "features/setup/public/setup_rules.h"
#include "features/setup/setup_shop_step.h"
#include "features/setup/setup_step.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace screens {

namespace setup = widgets::setup;

// Points at the same string as CloudflareStep's own constant.
const char *const SetupWizard::kSignupUrl = setup::CloudflareStep::kSignupUrl;

SetupWizard::SetupWizard(core::WorkspaceController *controller, const QString &initialShopName, bool upgrade,
                         QWidget *parent)
    : QWidget(parent), m_ws(controller), m_upgrade(upgrade)
{
    setObjectName(u"setupWizard"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (m_ws) {
        // Only a role equal to "owner" counts; any other role, or no controller, leaves m_owner
        // false.
        m_owner = m_ws->role() == "owner"_L1;
        // The id of the run present at opening is kept and passed to wizardStep() and shownRun().
        if (const auto &run = m_ws->run())
            m_initialRunId = run->id;
    }

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new setup::SetupFrame(this);
    root->addWidget(m_frame);
    connect(m_frame, &setup::SetupFrame::closeRequested, this, &SetupWizard::closeWizard);

    // The shop form is built once and kept across card rebuilds; rebuildCard() parks it before the
    // old content is dropped.
    m_shopForm = new setup::ShopForm(m_ws, initialShopName, canAct(), this);
    connect(m_shopForm, &setup::ShopForm::changed, this, &SetupWizard::refresh);

    if (m_ws) {
        connect(m_ws, &core::WorkspaceController::changed, this, &SetupWizard::refresh);
        // The shell's controller goes with its workspace; so does this page.
        connect(m_ws, &QObject::destroyed, this, &SetupWizard::closeWizard);
    }
    connect(AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    // Only a parent gets the filter, the full-size geometry and the covering.
    if (parent) {
        parent->installEventFilter(this);
        followWindow();
        coverWindow();
    }
    refresh();
}

SetupWizard::~SetupWizard()
{
    // closeWizard() has normally emptied m_covered already, and in that case this does nothing.
    uncoverWindow();
}

// ---- the page over the window

void SetupWizard::coverWindow()
{
    // What lies under the page takes neither focus nor shortcuts meanwhile.
    for (QObject *child : parentWidget()->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Skips non-widgets, the page itself, separate windows and widgets already disabled, so
        // that uncovering never enables a widget that was disabled before. Other setup pages are
        // skipped as well.
        if (!widget || widget == this || widget->isWindow() || !widget->isEnabled())
            continue;
        if (qobject_cast<SetupWizard *>(widget))
            continue;
        widget->setEnabled(false);
        m_covered << widget;
    }
}

void SetupWizard::uncoverWindow()
{
    // The covered widgets are held as QPointers, so any deleted in the meantime read null here and
    // are skipped.
    for (const QPointer<QWidget> &widget : std::as_const(m_covered)) {
        if (widget)
            widget->setEnabled(true);
    }
    m_covered.clear();
}

core::WorkspaceController *SetupWizard::controller() const
{
    return m_ws;
}

QString SetupWizard::title() const
{
    if (m_migration)
        return u"換 Cloudflare 帳號"_s;
    return m_upgrade ? u"更新雲端客服"_s : u"雲端客服設定"_s;
}

core::MigrationController *SetupWizard::migration() const
{
    return m_migration;
}

void SetupWizard::closeWizard()
{
    // Escape, the frame's close button, the end steps and the controller's destruction can each
    // call this; only the first call acts. closed is emitted before the deferred deletion, and
    // deleteLater() lets a calling button's handler finish first.
    if (m_closed)
        return;
    m_closed = true;
    m_frame->stopAnimation();
    uncoverWindow();
    hide();
    Q_EMIT closed();
    deleteLater();
}

void SetupWizard::followWindow()
{
    if (QWidget *p = parentWidget())
        setGeometry(p->rect());
}

bool SetupWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followWindow();
    // The base result is returned, so the parent still handles its own resize; the filter only
    // follows it.
    return QWidget::eventFilter(watched, event);
}

void SetupWizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeWizard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupWizard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::tokens().canvas);
}

// ---- drawing

bool SetupWizard::multiOa() const
{
    if (!m_ws || !m_ws->auth())
        return false;
    // Example: one owned workspace with two LINE accounts in use gives true, and the frame title
    // then shows the shop name.
    return m_ws->auth()->ownedWorkspaces().size() >= 2 || m_ws->auth()->lineAccounts().used > 1;
}

int SetupWizard::computeStep() const
{
    // Without a controller the wizard stays on step 0.
    if (!m_ws)
        return 0;
    setup::StepInputs in;
    const auto &ws = m_ws->workspace();
    in.hasRecord = ws.has_value();
    in.status = ws ? ws->status : QString();
    in.upgrade = m_upgrade;
    in.run = m_ws->run();
    in.initialRunId = m_initialRunId;
    in.busy = m_ws->deploying();
    in.cfState = m_ws->cfState();
    in.moveShown = m_migration != nullptr;
    in.moveFinished = m_migration && m_migration->isFinished();
    return setup::wizardStep(in);
}

void SetupWizard::refresh()
{
    if (!m_ws)
        return;
    // The two pick-ups come before computeStep() because they can set m_migration, which
    // computeStep() reads as moveShown and moveFinished.
    pickUpMigration();
    pickUpRunningRun();
    const int previous = m_step;
    m_step = computeStep();

    const QString shop = m_ws->workspace() ? m_ws->workspace()->shopName : QString();
    m_frame->setTitle(title(), multiOa() ? shop : QString());
    m_frame->setSteps({u"建立店家"_s, u"連接 Cloudflare"_s, m_migration ? u"搬移到新帳號"_s : u"一鍵部署"_s, u"完成"_s},
                      m_step);
    m_frame->setNotices(!m_ws->cfReady(), !m_owner);

    rebuildCard(previous);
    // The cloud check starts only on step 3, only without a move, and only once per wizard.
    if (m_step == 3 && !m_migration && !m_cloudCheckStarted)
        checkCloudOnce();
}

// On open (once the record is there): the shop's move that runs or whose
// switch is unfinished, rebuilt from the record when there is none.
void SetupWizard::pickUpMigration()
{
    // The lookup happens only once, on the first refresh that finds the record; before the record
    // arrives, each refresh tries again.
    if (m_migration || m_migrationLooked || !m_ws->workspace())
        return;
    m_migrationLooked = true;
    if (core::MigrationController *move = core::MigrationController::forScreen(m_ws))
        attachMigration(move);
}

void SetupWizard::attachMigration(core::MigrationController *move)
{
    m_migration = move;
    if (!move)
        return;
    // Drawn again after the move's change is done, not inside it.
    connect(move, &core::MigrationController::changed, this, [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    });
    connect(move, &QObject::destroyed, this, &SetupWizard::refresh);
}

void SetupWizard::pickUpRunningRun()
{
    // A move drives its own run.
    if (m_migration)
        return;
    // A run left running (the console closed, or an earlier drive gave up)
    // moves on only while someone asks for its steps: follow it once here.
    const auto run = setup::shownRun(m_ws->run(), m_initialRunId, m_upgrade);
    // Follows a run only for an owner, only when nothing is deploying, only when the shown run is
    // running, and at most once per run id for the life of the wizard.
    if (!m_owner || m_ws->deploying() || !run || run->status != "running"_L1 || m_pickedUpRuns.contains(run->id))
        return;
    m_pickedUpRuns.insert(run->id);
    QTimer::singleShot(0, this, [this] {
        if (m_ws)
            m_ws->continueRun();
    });
}

void SetupWizard::rebuildCard(int previousStep)
{
    // The height is read before the content is dropped, so the animation starts from the old
    // card's height.
    const int fromHeight = m_frame->cardHeight();
    // The shop field outlives the step's widgets, with what was typed in it.
    const bool shopHadFocus = m_shopForm->park();
    m_frame->dropContent();
    m_frame->setContent(stepWidget());
    // The shop field gets focus back on step 0 if it had focus before, or if the wizard has just
    // arrived at step 0 from another step.
    if (m_step == 0 && (shopHadFocus || previousStep != 0))
        m_shopForm->focus();
    // Animates only after a real step and only while the page is showing.
    if (previousStep >= 0 && isVisible())
        m_frame->animateCard(fromHeight);
}

QWidget *SetupWizard::stepWidget()
{
    const setup::StepContext context{m_ws, m_upgrade, canAct(), multiOa()};
    // While a move is attached, steps 2 and 3 show the move instead of deployment and done.
    if (m_migration && m_step >= 2)
        return migrationWidget(context);
    switch (m_step) {
    case 0:
        return new setup::ShopStep(m_shopForm, context);
    case 1:
        return cloudflareStep(context);
    case 2:
        return deploymentStep(context);
    default:
        return doneStep(context);
    }
}

QWidget *SetupWizard::cloudflareStep(const setup::StepContext &context)
{
    auto *step = new setup::CloudflareStep(context);
    connect(step, &setup::CloudflareStep::connectRequested, this, &SetupWizard::connectCf);
    connect(step, &setup::CloudflareStep::openRequested, this, &SetupWizard::openAddress);
    return step;
}

QWidget *SetupWizard::deploymentStep(const setup::StepContext &context)
{
    const auto run = setup::shownRun(m_ws->run(), m_initialRunId, m_upgrade);
    // The choice is stored so that it survives the next rebuild of the card.
    m_selectedAccountId =
        setup::chooseAccount(m_ws->cfAccounts(), m_selectedAccountId, m_ws->cfAccountId(), m_ws->workspace());
    auto *step = new setup::DeploymentStep(context, run, m_selectedAccountId);
    connect(step, &setup::DeploymentStep::connectRequested, this, &SetupWizard::connectCf);
    connect(step, &setup::DeploymentStep::openRequested, this, &SetupWizard::openAddress);
    connect(step, &setup::DeploymentStep::accountChosen, this, [this](const QString &id) {
        m_selectedAccountId = id;
        // refresh() rebuilds the card and drops this step widget; deferring it keeps that out of
        // the widget's own signal.
        QTimer::singleShot(0, this, &SetupWizard::refresh);
    });
    connect(step, &setup::DeploymentStep::deployRequested, this, [this] {
        if (m_ws && m_selectedAccountId)
            m_ws->deploy(*m_selectedAccountId);
    });
    connect(step, &setup::DeploymentStep::moveRequested, this, [this] {
        if (!m_selectedAccountId || !m_ws)
            return;
        QString name;
        // The account's name is looked up by id; it stays empty if the id is no longer listed, and
        // if the id repeats, the last match wins.
        for (const auto &a : m_ws->cfAccounts()) {
            if (a.id == *m_selectedAccountId)
                name = a.name;
        }
        startMigration(*m_selectedAccountId, name);
    });
    return step;
}

QWidget *SetupWizard::migrationWidget(const setup::StepContext &context)
{
    namespace mig = widgets::migration;
    core::MigrationController *move = m_migration;
    // Step 3 shows the finished move, then a cancelled move gets its own card, and otherwise the
    // move's progress step is shown.
    if (m_step >= 3) {
        auto *done = new mig::MigrationDone(move, context.canAct);
        connect(done, &mig::MigrationDone::closeRequested, this, &SetupWizard::closeWizard);
        connect(done, &mig::MigrationDone::lineConnectRequested, this, &SetupWizard::goLineConnect);
        connect(done, &mig::MigrationDone::openRequested, this, &SetupWizard::openAddress);
        connect(done, &mig::MigrationDone::copyRequested, this, &SetupWizard::copyValue);
        return done;
    }
    if (move->isCancelled()) {
        auto *cancelled = new mig::MigrationCancelled(move);
        connect(cancelled, &mig::MigrationCancelled::closeRequested, this, &SetupWizard::closeWizard);
        return cancelled;
    }
    auto *step = new mig::MigrationStep(move, context.canAct);
    connect(step, &mig::MigrationStep::connectRequested, this, &SetupWizard::connectCf);
    connect(step, &mig::MigrationStep::openRequested, this, &SetupWizard::openAddress);
    connect(step, &mig::MigrationStep::cancelRequested, this, &SetupWizard::cancelMigration);
    return step;
}

void SetupWizard::startMigration(const QString &accountId, const QString &accountName)
{
    if (!m_ws || !canAct() || m_migration)
        return;
    const auto &record = m_ws->workspace();
    const QString oldName = record ? record->cfAccountName.value_or(QString()) : QString();
    widgets::migration::askStartMigration(this, accountName, oldName, this, [this, accountId, accountName] {
        // Checked again, because the controller may be gone or a move may have started while the
        // question was open.
        if (!m_ws || m_migration)
            return;
        core::MigrationController *move = core::MigrationController::start(m_ws, accountId, accountName);
        if (!move)
            return;
        attachMigration(move);
        // The card switches to the move's step before the move starts running.
        refresh();
        move->run();
    });
}

void SetupWizard::cancelMigration()
{
    // A QPointer copy, so the confirm callback does nothing if the move is gone by the time it
    // runs.
    const QPointer<core::MigrationController> move = m_migration;
    if (!move || !move->canCancel())
        return;
    widgets::migration::confirmCancelMigration(
        this, move->fromAccountName(), widgets::migration::newAccountLabel(move->toAccountName()), this, [move] {
            if (move)
                move->cancel();
        });
}

QWidget *SetupWizard::doneStep(const setup::StepContext &context)
{
    auto *step = new setup::DoneStep(context, m_cloudCheckDone);
    connect(step, &setup::DoneStep::closeRequested, this, &SetupWizard::closeWizard);
    connect(step, &setup::DoneStep::lineConnectRequested, this, &SetupWizard::goLineConnect);
    connect(step, &setup::DoneStep::copyRequested, this, &SetupWizard::copyValue);
    return step;
}

// ---- actions

void SetupWizard::connectCf()
{
    if (!m_ws || !canAct())
        return;
    // A move deploys with the grant of its own controller.
    core::WorkspaceController *ws = m_migration && m_migration->controller() ? m_migration->controller() : m_ws.data();
    // An address that comes back from the grant flow is opened through openAddress(), which
    // rejects anything that is not a web page.
    ws->startCf(this, [this](const std::optional<QString> &address) {
        if (address)
            openAddress(*address);
    });
}

void SetupWizard::openAddress(const QString &address)
{
    // Addresses come from the servers: only web pages go to the browser.
    if (!setup::isWebAddress(address)) {
        kit::showFloatingNotice(this, u"網址無效，沒有開啟："_s + address);
        return;
    }
    kit::openUrl(this, QUrl(address));
}

void SetupWizard::copyValue(const QString &label, const QString &value)
{
    QGuiApplication::clipboard()->setText(value);
    kit::showFloatingNotice(this, u"已複製"_s + label);
}

void SetupWizard::checkCloudOnce()
{
    // The flag is set before the deferral, so refreshes in between do not start a second check.
    // When the check answers, m_cloudCheckDone is passed into the rebuilt done step.
    m_cloudCheckStarted = true;
    // After this drawing, not inside it.
    QTimer::singleShot(0, this, [this] {
        if (!m_ws)
            return;
        m_ws->refreshCloud(this, [this] {
            m_cloudCheckDone = true;
            refresh();
        });
    });
}

void SetupWizard::goLineConnect()
{
    // go() returning true means the route was taken, so the wizard only closes.
    if (core::AppNav::go(u"line.connect"_s)) {
        closeWizard();
        return;
    }
    // No shell to take it: a LINE connection page of its own takes the wizard's place.
    QWidget *host = parentWidget() ? parentWidget() : this;
    pages::openLineConnectPage(host, m_ws);
    closeWizard();
}

} // namespace screens
