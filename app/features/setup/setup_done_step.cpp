/*
 * Draws the completion page once from the StepContext. It adds a badge and title worded for an
 * update or a first deployment, and the worker summary, whose copy clicks leave as copyRequested.
 * Then it adds the LINE connection state, read from the controller's cloud status, and the
 * buttons. addLineState must run before addButtons, because it sets m_lineNotConnected. That flag
 * decides whether "back" is the filled button and whether the LINE button appears.
 */
#include "features/setup/setup_done_step.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/text.h"
#include "features/setup/public/setup_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::AppTheme;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

namespace {

// Corner radius handed to workerSummary for the summary box.
constexpr int kSummaryRadius = 12;

} // namespace

DoneStep::DoneStep(const StepContext &context, bool cloudCheckDone, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_cloudCheckDone(cloudCheckDone)
{
    setObjectName(u"doneStep"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, theme::space::xsSm, 0, 0);
    v->setSpacing(theme::space::mdLg);
    addTitle(v);
    addSummary(v);
    addLineState(v);
    addButtons(v);
}

void DoneStep::addTitle(QVBoxLayout *v)
{
    const bool upgrade = m_ctx.upgrade;
    v->addWidget(new DoneBadge(64, this), 0, Qt::AlignHCenter);
    auto *title = new kit::Text(upgrade ? u"雲端客服已更新"_s : u"雲端客服已部署完成"_s, TextStyle::headlineSmall,
                                Role::onSurface, this);
    title->setObjectName(u"doneTitle"_s);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto *subtitle = mutedText(upgrade ? u"已更新到最新版本，資料與 LINE 設定都保留。"_s
                                       : u"LINE 客服已經在你的 Cloudflare 帳號上 24 小時運作。"_s,
                               this);
    subtitle->setAlignment(Qt::AlignHCenter);
    v->addWidget(subtitle);
    v->addSpacing(theme::space::xs);
}

void DoneStep::addSummary(QVBoxLayout *v)
{
    // The summary's copy action is forwarded with its label and value, leaving the clipboard to
    // the receiver.
    auto *summary = workerSummary(m_ctx.ws->workspace(), kSummaryRadius, this,
                                  [this](const QString &label, const QString &value) { Q_EMIT copyRequested(label, value); });
    summary->setObjectName(u"doneSummary"_s);
    v->addWidget(summary);
}

// Connected whenever the status says so; not connected only once the check
// has answered; else checking, or unknown after the check.
void DoneStep::addLineState(QVBoxLayout *v)
{
    const auto &cloud = m_ctx.ws->cloud();
    // cloud may be absent. Connected needs a present status that is ok and has LINE configured.
    const bool connected = cloud && cloud->ok && cloud->lineConfigured;
    // Example: the status is ok and LINE is not configured, but the check has not answered yet.
    // This is then false, and the branch below draws the checking spinner instead of the next-step
    // callout.
    m_lineNotConnected = m_cloudCheckDone && cloud && cloud->ok && !cloud->lineConfigured;
    if (connected) {
        auto *ok = new kit::Callout(u"LINE 官方帳號已連接，不需要重新設定。"_s, StatusTone::success, Icon::checkCircle,
                                    QString(), nullptr, this);
        ok->setObjectName(u"lineConnected"_s);
        v->addWidget(ok);
    } else if (m_lineNotConnected) {
        auto *next = new kit::Callout(
            u"貼上 Channel 憑證後，系統會自動把 Webhook URL 設定到 LINE。如果原本已經用其他系統的 Webhook，請先在 LINE Developers 複製原本的網址，連接後到「設定 → Webhook 轉送」加回去，原本的系統就能繼續運作（不建議同時有兩套以上的 AI 客服回覆顧客）。"_s,
            StatusTone::brand, Icon::link, u"下一步：連接 LINE 官方帳號"_s, nullptr, this);
        next->setObjectName(u"lineNext"_s);
        v->addWidget(next);
    } else if (!m_cloudCheckDone) {
        auto *checking = new QWidget(this);
        checking->setObjectName(u"lineChecking"_s);
        auto *ch = new QHBoxLayout(checking);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(theme::space::smMd);
        ch->addWidget(new LiveSpinner(16, checking));
        ch->addWidget(mutedText(u"正在確認 LINE 連接狀態…"_s, checking), 1);
        v->addWidget(checking);
    } else {
        auto *unknown = mutedText(u"暫時無法確認 LINE 連接狀態，可以稍後在工作台查看。"_s, this);
        unknown->setObjectName(u"lineUnknown"_s);
        v->addWidget(unknown);
    }
}

void DoneStep::addButtons(QVBoxLayout *v)
{
    QList<QWidget *> buttons;
    // "Back" is outlined when the LINE button is present, so the LINE button is the filled,
    // primary one.
    auto *back = new kit::Button(u"回到工作台"_s,
                                 m_lineNotConnected ? kit::Button::Variant::outlined : kit::Button::Variant::filled);
    back->setObjectName(u"doneBack"_s);
    connect(back, &QAbstractButton::clicked, this, &DoneStep::closeRequested);
    buttons << back;
    if (m_lineNotConnected) {
        auto *line = new kit::Button(u"連接 LINE 官方帳號"_s, kit::Button::Variant::filled, Icon::link);
        line->setObjectName(u"doneLine"_s);
        // Only the LINE button follows canAct; "back" is always enabled.
        line->setEnabled(m_ctx.canAct);
        connect(line, &QAbstractButton::clicked, this, &DoneStep::lineConnectRequested);
        buttons << line;
    }
    v->addWidget(buttonRow(buttons, this));
}

} // namespace widgets::setup
