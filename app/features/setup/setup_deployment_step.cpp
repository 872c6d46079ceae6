/*
 * Draws the deployment step from a snapshot taken in the constructor. The workspace, the offered
 * accounts, the current account id and name, and the busy flag are copied once. The derived flags
 * (all blocked, move chosen, move possible) are computed before any section is added, because the
 * header, account line, notices and buttons all read them. Sections follow in a fixed order:
 * header, account list or single line, full notice, move notice, run, controller error, buttons.
 * Choices leave as signals, except resume, which calls the controller.
 */
#include "features/setup/setup_deployment_step.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "features/setup/public/setup_parts.h"
#include "features/setup/public/setup_rules.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::CfAccount;
using theme::AppTheme;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

DeploymentStep::DeploymentStep(const StepContext &context, const std::optional<models::DeployRun> &run,
                               const std::optional<QString> &selectedAccountId, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_layout(new QVBoxLayout(this)), m_run(run), m_selectedId(selectedAccountId)
{
    setObjectName(u"deployStep"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(theme::space::mdLg);

    core::WorkspaceController *ws = m_ctx.ws;
    m_workspace = ws->workspace();
    m_offered = ws->cfAccounts();
    m_currentId = ws->cfAccountId();
    m_currentName = m_workspace ? m_workspace->cfAccountName.value_or(QString()) : QString();
    m_busy = ws->deploying();
    // Finds the selected id among the offered accounts. If that id is not offered, m_selected
    // stays empty, so no move can be chosen and the account line falls back to the current name.
    for (const CfAccount &a : std::as_const(m_offered)) {
        if (m_selectedId && a.id == *m_selectedId) {
            m_selected = a;
            break;
        }
    }
    // std::all_of is true on an empty range, so the isEmpty guard keeps an empty offer from
    // counting as "all full". Without it, an empty offer would show the full notice and disable
    // the start button.
    m_allBlocked = !m_offered.isEmpty()
        && std::all_of(m_offered.cbegin(), m_offered.cend(), [this](const CfAccount &a) { return blocked(a); });
    // A move needs all of these: no run shown, the update form, a deployed workspace with a known
    // current name, and a selected account that is offered and is not the current one. Example:
    // the current account has id a1 and a2 is selected, so this is a move.
    m_moveChosen = !m_run && m_ctx.upgrade && m_workspace && m_workspace->deployed() && !m_currentName.isEmpty()
        && m_selected && !isCurrentAccount(*m_selected, m_currentId, m_currentName);
    // A missing workspace or version passes nullopt, which counts as unable to migrate. The move
    // notice then shows the danger form and the move button stays disabled.
    m_movePossible = workerSupportsMigration(m_workspace ? m_workspace->workerVersion : std::nullopt);

    addHeader();
    // The list appears only before a run and with two or more accounts. Once a run is shown, the
    // single line is drawn even when several accounts are offered.
    if (!m_run && m_offered.size() > 1)
        addAccountList();
    else
        addAccountLine();
    // Before a run only, since the notice asks the owner to pick another account.
    if (!m_run && m_allBlocked)
        addFullNotice();
    if (m_moveChosen)
        addMoveNotice();
    if (m_run)
        addRun();
    // The controller's error is shown whether or not a run is drawn. It also adds the reconnect
    // button in the start case.
    if (const auto &error = ws->error()) {
        auto *text = errorText(*error, this);
        text->setObjectName(u"wsError"_s);
        m_layout->addWidget(text);
    }
    addButtons();
}

// One rule for blocking, so the list, the subtitles, m_allBlocked and the full notice all agree.
bool DeploymentStep::blocked(const CfAccount &account) const
{
    return cfAccountBlocked(account, m_currentId, m_workspace);
}

// Builds the parts in order and joins them with " · ". A blocked account shows its full label in
// place of its count label. An unmarked, unblocked account with no count label gives an empty
// string, which addAccountLine uses to skip the subtitle.
QString DeploymentStep::subtitleOf(const CfAccount &account, bool markCurrent) const
{
    QStringList parts;
    if (markCurrent)
        parts << u"目前使用中"_s;
    if (blocked(account))
        parts << account.fullLabel();
    else if (const auto count = account.countLabel())
        parts << *count;
    return parts.join(u" · "_s);
}

void DeploymentStep::addHeader()
{
    // A move takes precedence over the plain update header, because a move is also an update.
    if (m_moveChosen) {
        m_layout->addWidget(stepHeader(
            Icon::swap, u"換 Cloudflare 帳號"_s,
            u"會在新的帳號建立雲端客服，再把目前的資料與設定整個搬過去，大約 3–5 分鐘（資料多時會久一點）。"_s, this));
    } else if (m_ctx.upgrade) {
        // An empty latestWorkerVersion falls back to a generic "latest" word, so the sentence
        // never holds a blank version.
        const QString latest = m_workspace && !m_workspace->latestWorkerVersion.isEmpty()
            ? m_workspace->latestWorkerVersion
            : u"最新版"_s;
        m_layout->addWidget(stepHeader(
            Icon::rocket, u"更新雲端客服"_s,
            u"會把客服 Worker 更新到 "_s + latest + u"，資料庫、Queue 與 LINE 設定都會保留，大約 1 分鐘。"_s, this));
    } else {
        m_layout->addWidget(stepHeader(
            Icon::rocket, u"一鍵部署"_s,
            u"會在你的 Cloudflare 帳號建立 D1 資料庫、Queue、排程與客服 Worker，大約 1–3 分鐘。"_s, this));
    }
}

// Several accounts offered and no run shown: one choice per account.
void DeploymentStep::addAccountList()
{
    m_layout->addWidget(new kit::Text(u"選擇要部署的 Cloudflare 帳號"_s, TextStyle::titleSmall, Role::onSurface, this));
    auto *list = new QVBoxLayout;
    list->setSpacing(theme::space::sm);
    for (const CfAccount &a : std::as_const(m_offered)) {
        // The "in use" mark appears only in the update form. In a first deployment no account is
        // the shop's yet.
        const bool markCurrent = m_ctx.upgrade && isCurrentAccount(a, m_currentId, m_currentName);
        auto *choice = new AccountChoice(a, subtitleOf(a, markCurrent), blocked(a), this);
        // The checked state comes from m_selectedId. A click only emits accountChosen; the new
        // selection shows once the wizard builds the step again.
        choice->setChecked(m_selectedId && a.id == *m_selectedId);
        // Non-owners still see every choice, but disabled.
        if (!m_ctx.canAct)
            choice->setEnabled(false);
        // The id is copied out of the list entry so the lambda holds its own value.
        const QString id = a.id;
        connect(choice, &QAbstractButton::clicked, this, [this, id] { Q_EMIT accountChosen(id); });
        list->addWidget(choice);
    }
    m_layout->addLayout(list);
    // The shared-allowance row is shown only for a first deployment.
    if (m_ctx.multiOa && !m_ctx.upgrade)
        m_layout->addWidget(infoRow(Icon::group, sharedAllowanceText(), this));
}

// One line naming the account: the run's, or the only one offered.
void DeploymentStep::addAccountLine()
{
    const QString selectedName = m_selected ? m_selected->name : QString();
    // In the update form with a known current name, the current name is used. Otherwise the
    // selected account's name is used, and failing that the current name.
    const QString displayName =
        m_ctx.upgrade && !m_currentName.isEmpty() ? m_currentName : (m_selected ? selectedName : m_currentName);
    // Draws nothing unless a run has a non-empty name, or there is no run and exactly one account
    // is offered. With no run and no accounts offered, there is no line at all.
    if (!((m_run && !displayName.isEmpty()) || (!m_run && m_offered.size() == 1)))
        return;
    QString verb;
    QString name;
    if (m_run) {
        verb = m_ctx.upgrade ? u"更新"_s : u"部署到"_s;
        name = displayName;
    } else {
        verb = m_moveChosen ? u"搬到"_s : (m_ctx.upgrade ? u"更新"_s : u"部署到"_s);
        // Without a run the line names the only offered account, not displayName, since that
        // account is what a start would use.
        name = m_offered.constFirst().name;
    }
    auto *line = new QWidget(this);
    line->setObjectName(u"accountLine"_s);
    auto *lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(theme::space::smMd);
    lh->addWidget(new kit::IconView(Icon::cloud, theme::size::icon, theme::colorOf(Role::primary), line), 0,
                  Qt::AlignTop);
    auto *lv = new QVBoxLayout;
    lv->setSpacing(theme::space::xxs);
    auto *text = new kit::Text(verb + u" Cloudflare 帳號："_s + name, TextStyle::bodyLarge, Role::onSurface, line);
    text->setObjectName(u"accountLineText"_s);
    text->setWordWrap(true);
    lv->addWidget(text);
    // The subtitle appears before a run only. A full account's subtitle is drawn in the error role
    // at weight 600.
    if (!m_run) {
        const CfAccount &only = m_offered.constFirst();
        if (const QString sub = subtitleOf(only, false); !sub.isEmpty()) {
            const bool full = blocked(only);
            auto *subText = new kit::Text(sub, TextStyle::bodySmall, full ? Role::error : Role::onSurfaceVariant, line);
            subText->setObjectName(u"accountLineSubtitle"_s);
            if (full)
                subText->setTextStyle(TextStyle::bodySmall, 0, 600);
            lv->addWidget(subText);
        }
    }
    lh->addLayout(lv, 1);
    m_layout->addWidget(line);
}

void DeploymentStep::addFullNotice()
{
    // The limit is read from the first account. m_allBlocked implies the list is not empty, so
    // constFirst has an element.
    const QString max = QString::number(m_offered.constFirst().oaMax);
    auto *full = new kit::Callout(
        u"每個 Cloudflare 帳號最多部署 "_s + max
            + u" 個 LINE 官方帳號（對應 Cloudflare 免費方案每個帳號 5 個排程）。請按「重新連接 Cloudflare」並登入另一個 Cloudflare 帳號（沒有的話可以免費註冊一個）。"_s,
        StatusTone::warning, Icon::cloudOff,
        m_offered.size() == 1 ? u"這個 Cloudflare 帳號已經滿了"_s : u"這些 Cloudflare 帳號都已經滿了"_s, nullptr, this);
    full->setObjectName(u"accountsFull"_s);
    m_layout->addWidget(full);
}

void DeploymentStep::addMoveNotice()
{
    kit::Callout *move = nullptr;
    // When the installed version cannot migrate, a danger callout asks the owner to update in the
    // current account first. A missing or empty version prints a generic "old version" word.
    if (!m_movePossible) {
        const QString version = m_workspace && m_workspace->workerVersion && !m_workspace->workerVersion->isEmpty()
            ? *m_workspace->workerVersion
            : u"舊版"_s;
        move = new kit::Callout(u"要換帳號，請先選原本的帳號「"_s + m_currentName + u"」更新到 0.8.0 以上（目前是 "_s
                                    + version + u"），再回來選新的帳號搬移。"_s,
                                StatusTone::danger, Icon::block, u"目前的版本還不能換帳號"_s, nullptr, this);
    } else {
        const QString selectedName = m_selected ? m_selected->name : QString();
        move = new kit::Callout(u"你選的是另一個 Cloudflare 帳號。會在「"_s + selectedName
                                    + u"」建立新的雲端客服，並把所有資料、LINE 連接、AI API key 與對話紀錄搬過去；原本帳號「"_s
                                    + m_currentName + u"」的雲端客服會停用（不會刪除，之後可自行到 Cloudflare 刪除）。"_s,
                                StatusTone::warning, Icon::swap, u"換到另一個 Cloudflare 帳號"_s, nullptr, this);
    }
    move->setObjectName(u"moveNotice"_s);
    m_layout->addWidget(move);
}

// The run: its progress, one row per step and, when it failed, why.
void DeploymentStep::addRun()
{
    const models::DeployRun &run = *m_run;
    // -1 marks a run with no steps yet. Example: 3 of 4 steps done gives 0.75.
    const double fraction = run.steps.isEmpty() ? -1.0 : double(run.doneCount()) / double(run.steps.size());
    // With no steps there is no fraction, so an indeterminate moving bar is drawn instead.
    if (fraction < 0) {
        auto *moving =
            new kit::LinearProgress(theme::colorOf(Role::primary), [] { return AppTheme::tokens().fillMuted; }, this);
        moving->setObjectName(u"runProgressMoving"_s);
        moving->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_layout->addWidget(moving);
    } else {
        m_layout->addWidget(new RunProgress(fraction, this));
    }
    auto *steps = new QVBoxLayout;
    steps->setSpacing(theme::space::smMd);
    for (const models::DeployStep &s : run.steps)
        steps->addWidget(runStepRow(s, this));
    m_layout->addLayout(steps);
    // The error and trace block appears only for a failed run.
    if (!run.failed())
        return;
    auto *failure = new QVBoxLayout;
    failure->setSpacing(theme::space::xxs);
    auto *error = errorText(run.error.isEmpty() ? u"部署沒有完成。"_s : run.error, this);
    error->setObjectName(u"runError"_s);
    failure->addWidget(error);
    // The trace id is selectable, so the owner can copy it out.
    if (!run.traceId.isEmpty()) {
        auto *trace = mutedText(u"追蹤碼："_s + run.traceId, this, TextStyle::bodySmall);
        trace->setObjectName(u"runTrace"_s);
        trace->setTextInteractionFlags(Qt::TextSelectableByMouse);
        failure->addWidget(trace);
    }
    m_layout->addLayout(failure);
}

// Disabled while deploying or without canAct. The icon is optional: the failure row passes none,
// and the start row passes swap.
QWidget *DeploymentStep::reconnectButton(std::optional<Icon> icon)
{
    auto *b = new kit::Button(u"重新連接 Cloudflare"_s, kit::Button::Variant::outlined, icon);
    b->setObjectName(u"deployReconnect"_s);
    b->setEnabled(!m_busy && m_ctx.canAct);
    connect(b, &QAbstractButton::clicked, this, &DeploymentStep::connectRequested);
    return b;
}

// The first case that applies: a failed run, a move, a run under way, else a start.
void DeploymentStep::addButtons()
{
    QList<QWidget *> buttons;
    // A failed run offers a help page when it has a web address, otherwise a reconnect button, and
    // always a resume button.
    if (m_run && m_run->failed()) {
        const auto help = m_run->helpUrl();
        // Only an address that passes isWebAddress is sent out to be opened in the browser.
        if (help && isWebAddress(*help)) {
            auto *b = new kit::Button(u"開啟 Cloudflare 設定頁"_s, kit::Button::Variant::outlined, Icon::openInNew);
            b->setObjectName(u"deployHelp"_s);
            const QString address = *help;
            connect(b, &QAbstractButton::clicked, this, [this, address] { Q_EMIT openRequested(address); });
            buttons << b;
        } else {
            buttons << reconnectButton(std::nullopt);
        }
        auto *resume = new kit::Button(u"繼續部署"_s, kit::Button::Variant::filled, Icon::refresh);
        resume->setObjectName(u"deployResume"_s);
        resume->setEnabled(!m_busy && m_ctx.canAct);
        connect(resume, &QAbstractButton::clicked, this, [this] {
            if (m_ctx.ws)
                m_ctx.ws->resume();
        });
        buttons << resume;
    } else if (m_moveChosen) {
        auto *move = new kit::Button(u"開始搬移"_s, kit::Button::Variant::filled, Icon::swap);
        move->setObjectName(u"moveStart"_s);
        // The move button also needs m_movePossible, which matches the danger notice drawn for an
        // old version.
        move->setEnabled(!m_busy && m_movePossible && m_ctx.canAct);
        connect(move, &QAbstractButton::clicked, this, &DeploymentStep::moveRequested);
        buttons << move;
    } else if (m_run && (m_run->status == "running"_L1 || m_run->succeeded())) {
        auto *b = new kit::Button(u"部署中…"_s, kit::Button::Variant::filled);
        b->setObjectName(u"deployBusy"_s);
        b->setEnabled(false);
        buttons << b;
    } else {
        // Reconnecting is offered when every account is full or the controller reports an error.
        if (m_allBlocked || m_ctx.ws->error())
            buttons << reconnectButton(Icon::swap);
        auto *start =
            new kit::Button(m_ctx.upgrade ? u"開始更新"_s : u"開始部署"_s, kit::Button::Variant::filled, Icon::rocket);
        start->setObjectName(u"deployStart"_s);
        // Start needs a selected id, at least one usable account, no deployment under way, and
        // canAct.
        start->setEnabled(!m_busy && m_selectedId.has_value() && !m_allBlocked && m_ctx.canAct);
        if (m_busy)
            start->setBusy(true);
        connect(start, &QAbstractButton::clicked, this, &DeploymentStep::deployRequested);
        buttons << start;
    }
    m_layout->addWidget(buttonRow(buttons, this));
}

} // namespace widgets::setup
