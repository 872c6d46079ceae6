/*
 * Builds the Cloudflare grant step once, from the StepContext and the controller's state at
 * construction. It adds a header, then an optional callout naming the account already connected,
 * then the info rows. Next comes an error line for a failed or expired grant, and after it either
 * the waiting row or the connect button. Most actions leave as signals: the connect button and the
 * reopen link emit connectRequested, and the sign-up link emits openRequested with kSignupUrl.
 * Only cancel calls the controller directly. The widget shows the state as it was when it was
 * built.
 */
#include "features/setup/setup_cloudflare_step.h"

#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/link_text.h"
#include "widgets/common/text.h"
#include "features/setup/public/setup_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

CloudflareStep::CloudflareStep(const StepContext &context, QWidget *parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(u"cfStep"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(theme::space::mdLg);
    v->addWidget(stepHeader(
        Icon::cloud, u"連接 Cloudflare"_s,
        u"客服服務會建立在「你自己的」Cloudflare 帳號，App 關閉時 LINE 客服照常運作。按下按鈕後會開啟 Cloudflare 官方登入頁，登入並按「授權」即可。"_s,
        this));
    addCurrentAccount(v);
    addInfoRows(v);

    // cfState is compared as a plain string, so only the exact values "failed" and "expired" draw
    // the error line.
    const QString state = m_ctx.ws->cfState();
    if (state == "failed"_L1 || state == "expired"_L1) {
        const QString message = m_ctx.ws->cfError();
        // An empty controller message falls back to a generic "try again" text, so a failed grant
        // never shows a blank error.
        auto *error = errorText(message.isEmpty() ? u"授權未完成，請再試一次。"_s : message, this);
        error->setObjectName(u"cfError"_s);
        v->addWidget(error);
    }
    // Only "waiting" swaps the connect button for the spinner row. Idle, failed, expired or any
    // other value keeps the connect button, so a failed grant can be retried from the same page.
    if (state == "waiting"_L1)
        addWaiting(v);
    else
        addConnect(v);

    auto *signup = new kit::LinkText(u"還沒有 Cloudflare 帳號？免費註冊"_s, TextStyle::labelLarge, 600, this);
    signup->setObjectName(u"cfSignup"_s);
    // The sign-up address leaves as a signal, so the widget that owns the browser decides how to
    // open it.
    connect(signup, &QAbstractButton::clicked, this,
            [this] { Q_EMIT openRequested(QString::fromLatin1(kSignupUrl)); });
    v->addWidget(signup, 0, Qt::AlignLeft);
}

// Adds nothing in the first-deployment form, or when the workspace is absent or has no stored
// account name.
void CloudflareStep::addCurrentAccount(QVBoxLayout *v)
{
    // An update may sign in to the same account or, for a move, another one.
    const auto &ws = m_ctx.ws->workspace();
    // A missing workspace or a missing name both become an empty string, which the check below
    // treats as "nothing to show".
    const QString currentName = ws ? ws->cfAccountName.value_or(QString()) : QString();
    if (!m_ctx.upgrade || currentName.isEmpty())
        return;
    auto *current = new kit::Callout(
        u"「"_s + currentName + u"」\n"_s
            + u"授權時登入這個帳號，就會在原處更新。若登入另一個 Cloudflare 帳號，下一步可以選擇把雲端客服搬過去：資料、LINE 連接、AI API key 與對話紀錄都會自動搬移。"_s,
        StatusTone::brand, Icon::cloud, u"目前連接的 Cloudflare 帳號"_s, nullptr, this);
    current->setObjectName(u"cfCurrentAccount"_s);
    v->addWidget(current);
}

void CloudflareStep::addInfoRows(QVBoxLayout *v)
{
    auto *rows = new QVBoxLayout;
    rows->setSpacing(theme::space::smMd);
    rows->addWidget(infoRow(Icon::lock, u"只會要求部署需要的權限：Workers、D1、Queues、Workers AI 與帳號讀取。"_s, this));
    rows->addWidget(infoRow(Icon::check, u"部署完成後，授權會立即撤銷，不會保留在我們的伺服器。"_s, this));
    rows->addWidget(infoRow(Icon::info, u"Cloudflare 免費方案即可試營運，費用由你的 Cloudflare 帳號計算。"_s, this));
    rows->addWidget(infoRow(
        Icon::mail, u"剛註冊 Cloudflare 的話，請先到信箱點 Cloudflare 寄來的驗證信，信箱沒驗證時無法部署。"_s, this));
    // Only for multiOa is a row about the shared allowance added.
    if (m_ctx.multiOa)
        rows->addWidget(infoRow(Icon::group, sharedAllowanceText(), this));
    v->addLayout(rows);
}

// The cancel button and the reopen link follow canAct. Someone who may not act still sees the
// wait, but cannot cancel it or start a new grant.
void CloudflareStep::addWaiting(QVBoxLayout *v)
{
    auto *waiting = new QWidget(this);
    waiting->setObjectName(u"cfWaiting"_s);
    auto *wv = new QVBoxLayout(waiting);
    wv->setContentsMargins(0, theme::space::xs, 0, 0);
    wv->setSpacing(theme::space::smMd);
    auto *line = new QHBoxLayout;
    line->setSpacing(theme::space::md);
    line->addWidget(new LiveSpinner(20, waiting));
    auto *text = new kit::Text(u"等待你在瀏覽器完成 Cloudflare 授權…"_s, TextStyle::bodyLarge, Role::onSurface, waiting);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::outlined);
    cancel->setObjectName(u"cfCancel"_s);
    cancel->setParent(waiting);
    cancel->setEnabled(m_ctx.canAct);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_ctx.ws)
            m_ctx.ws->cancelCf();
    });
    line->addWidget(cancel);
    wv->addLayout(line);
    // A new grant, not the old address: the old one may have run out.
    auto *reopen = new kit::LinkText(u"沒有看到瀏覽器？重新開啟授權頁"_s, TextStyle::labelLarge, 600, waiting);
    reopen->setObjectName(u"cfReopen"_s);
    reopen->setEnabled(m_ctx.canAct);
    connect(reopen, &QAbstractButton::clicked, this, &CloudflareStep::connectRequested);
    wv->addWidget(reopen, 0, Qt::AlignLeft);
    v->addWidget(waiting);
}

void CloudflareStep::addConnect(QVBoxLayout *v)
{
    auto *connectButton = new kit::Button(u"連接 Cloudflare"_s, kit::Button::Variant::filled, Icon::openInNew);
    connectButton->setObjectName(u"cfConnect"_s);
    // Needs both the controller's cfReady and canAct. Either one being false leaves the button
    // drawn but disabled.
    connectButton->setEnabled(m_ctx.ws->cfReady() && m_ctx.canAct);
    connect(connectButton, &QAbstractButton::clicked, this, &CloudflareStep::connectRequested);
    v->addWidget(buttonRow({connectButton}, this));
}

} // namespace widgets::setup
