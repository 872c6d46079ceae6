/*
 * Builds the notice screen for blocked accounts and required updates, and the rules for what it
 * says. noticeContentFor picks icon, title and body from the controller's phase and account.
 * refresh applies them and the button states on each change notification. When the controller
 * needs a workspace choice, refresh switches a stacked layout to a picker created on first need.
 * Buttons call back into the controller or open a web page, and the screen then waits for the next
 * notification.
 */
#include "screens/blocked_screen.h"

#include "core/app_update.h"
#include "core/auth_controller.h"
#include "screens/workspace_picker_screen.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/centered_panel.h"
#include "widgets/common/open_url.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

namespace {

constexpr int kRingSize = 72;
constexpr int kRingIcon = 32;

// The notice's icon in the primary colour inside a ringed, tinted circle.
class RingedIcon : public QWidget
{
public:
    explicit RingedIcon(QWidget *parent) : QWidget(parent) { setFixedSize(kRingSize, kRingSize); }

    void setIcon(kit::Icon icon)
    {
        m_icon = icon;
        update();
    }
    kit::Icon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const bool dark = theme::AppTheme::dark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset keeps the 1.5 px outline inside the widget. At 72 px, r spans 1 to 71 and
        // the inner disc spans 10 to 62. The icon square starts at 36 − 16 = 20 on each axis.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(theme::withAlpha(s.primary, dark ? 0.30 : 0.22), 1.5));
        p.setBrush(theme::withAlpha(s.primary, dark ? 0.14 : 0.08));
        p.drawEllipse(r);
        p.setPen(Qt::NoPen);
        // The inner disc lays the same translucent tint over the outer fill, so the centre shows a
        // deeper shade than the ring's band.
        p.setBrush(theme::withAlpha(s.primary, dark ? 0.14 : 0.08));
        p.drawEllipse(r.adjusted(9, 9, -9, -9));
        const QPointF c = r.center();
        kit::paintIcon(&p, QRectF(c.x() - kRingIcon / 2.0, c.y() - kRingIcon / 2.0, kRingIcon, kRingIcon), m_icon,
                       s.primary);
    }

private:
    kit::Icon m_icon = kit::Icon::block;
};

// Text that is only whitespace counts as absent, so it falls back or is hidden.
bool present(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

NoticeContent noticeContentFor(const core::AuthController &auth)
{
    const auto &account = auth.account();
    // This case is checked first and applies with or without an account. Without a published
    // version, the text names a generic latest version.
    if (auth.phase() == core::AuthPhase::updateRequired) {
        const QString latest = account && present(account->latestVersionWindows) ? account->latestVersionWindows
                                                                                  : u"最新"_s;
        return {kit::Icon::systemUpdate, u"請更新 App"_s,
                u"目前版本 "_s + auth.appVersion() + u" 已停止支援，請更新到 "_s + latest
                    + u" 版後再使用。資料與登入狀態都會保留。"_s};
    }
    const QString fallback = u"請聯絡客服"_s;
    // Without an account, only the controller's message can explain the block; if it is blank, the
    // contact-support fallback is shown.
    if (!account) {
        const QString message = auth.message().value_or(QString());
        return {kit::Icon::block, u"目前無法使用"_s, present(message) ? message : fallback};
    }
    // These two states show the account's message unchanged even when it is blank; refresh then
    // hides the body text.
    if (account->state == "email_unverified"_L1)
        return {kit::Icon::mailUnread, u"請先驗證信箱"_s, account->message};
    if (account->state == "owner_disabled"_L1)
        return {kit::Icon::store, u"店家目前無法使用"_s, account->message};
    return {kit::Icon::block, u"目前無法使用"_s, present(account->message) ? account->message : fallback};
}

BlockedScreen::BlockedScreen(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"blockedScreen"_s);
    // The notice panel is added first, so it stays the current page until refresh switches to the
    // picker.
    m_stack = new QStackedLayout(this);

    auto *panel = new kit::CenteredPanel(kMaxWidth, this);
    m_notice = panel;
    m_stack->addWidget(panel);
    QWidget *content = panel->content();
    QVBoxLayout *column = panel->column();

    m_iconHost = new RingedIcon(content);
    column->addWidget(m_iconHost, 0, Qt::AlignHCenter);
    column->addSpacing(theme::space::xl);
    m_title = new kit::Text({}, TextStyle::headlineSmall, theme::Role::onSurface, content);
    m_title->setObjectName(u"noticeTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(theme::space::smMd);
    m_text = new kit::Text({}, TextStyle::bodyMedium, theme::Role::onSurfaceVariant, content);
    m_text->setObjectName(u"noticeText"_s);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    column->addSpacing(theme::space::lgXl);

    m_pillRow = new QWidget(content);
    auto *pillLayout = new QHBoxLayout(m_pillRow);
    pillLayout->setContentsMargins(0, 0, 0, theme::space::smMd);
    m_pill = new kit::StatusPill({}, kit::StatusTone::neutral, kit::Icon::person, false, {}, m_pillRow);
    m_pill->setObjectName(u"accountPill"_s);
    pillLayout->addStretch(1);
    pillLayout->addWidget(m_pill);
    pillLayout->addStretch(1);
    column->addWidget(m_pillRow);
    column->addSpacing(theme::space::md);

    m_primary = new kit::Button({}, kit::Button::Variant::filled, std::nullopt, content);
    m_primary->setObjectName(u"noticePrimary"_s);
    m_primary->setFullWidth(true);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { primaryAction(); });
    column->addWidget(m_primary);
    column->addSpacing(theme::space::smMd);

    m_recheck = new kit::Button(u"重新檢查"_s, kit::Button::Variant::outlined, kit::Icon::refresh, content);
    m_recheck->setObjectName(u"noticeRecheck"_s);
    m_recheck->setFullWidth(true);
    // Handlers check m_auth because the controller is held through a QPointer and can be deleted
    // while the screen remains.
    connect(m_recheck, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->check(false);
    });
    column->addWidget(m_recheck);
    column->addSpacing(theme::space::smMd);

    m_switch = new kit::Button({}, kit::Button::Variant::outlined, kit::Icon::swap, content);
    m_switch->setObjectName(u"noticeSwitch"_s);
    m_switch->setFullWidth(true);
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->clearWorkspaceChoice();
    });
    column->addWidget(m_switch);
    column->addSpacing(theme::space::xsSm);

    auto *logout = new kit::Button(u"登出，改用其他帳號"_s, kit::Button::Variant::text, std::nullopt, content);
    logout->setObjectName(u"noticeLogout"_s);
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->logout();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);

    // Connecting before the first refresh fills the screen now and keeps it in step with every
    // later change.
    connect(auth, &core::AuthController::changed, this, [this] { refresh(); });
    refresh();
}

bool BlockedScreen::showsPicker() const
{
    return m_picker && m_stack->currentWidget() == m_picker;
}

void BlockedScreen::refresh()
{
    if (!m_auth)
        return;
    // The picker is created once and then reused. While it shows, the notice content is not
    // refreshed.
    if (m_auth->needsWorkspaceChoice()) {
        if (!m_picker) {
            m_picker = new WorkspacePickerScreen(m_auth, this);
            m_stack->addWidget(m_picker);
        }
        m_stack->setCurrentWidget(m_picker);
        return;
    }
    m_stack->setCurrentWidget(m_notice);

    const NoticeContent content = noticeContentFor(*m_auth);
    // The constructor creates m_iconHost as a RingedIcon, which is what makes this cast valid.
    static_cast<RingedIcon *>(m_iconHost)->setIcon(content.icon);
    m_title->setText(content.title);
    m_text->setText(content.text);
    m_text->setVisible(present(content.text));

    const auto &account = m_auth->account();
    m_pillRow->setVisible(account.has_value());
    if (account)
        m_pill->setLabel(u"登入帳號："_s + account->email);

    // In the update phase the button offers an immediate update only when the account carries a
    // download address. Otherwise it offers a check for updates. Every other phase opens the
    // account page.
    if (m_auth->phase() == core::AuthPhase::updateRequired) {
        m_primary->setLeadingIcon(kit::Icon::systemUpdate);
        m_primary->setText(account && present(account->downloadWindows) ? u"立即更新"_s : u"檢查更新"_s);
    } else {
        m_primary->setLeadingIcon(kit::Icon::openInNew);
        m_primary->setText(u"開啟官網會員中心"_s);
    }
    // New text and icon change the button's preferred size, so the layout must recompute it.
    m_primary->updateGeometry();

    m_recheck->setBusy(m_auth->checking());

    const auto &workspaces = m_auth->workspaces();
    // Switching is offered only with two or more workspaces. The label adds the current shop's
    // name when one is chosen.
    m_switch->setVisible(workspaces.size() >= 2);
    QString label = u"切換到其他店家"_s;
    if (const auto current = m_auth->currentWorkspace())
        label += u"（目前："_s + current->shopName + u"）"_s;
    m_switch->setText(label);
}

void BlockedScreen::primaryAction()
{
    if (!m_auth)
        return;
    if (m_auth->phase() == core::AuthPhase::updateRequired) {
        core::startAppUpdate(this, *m_auth, [](QWidget *screen, const QUrl &url) { kit::openUrl(screen, url); });
        return;
    }
    kit::openUrl(this, core::accountPageUrl(*m_auth));
}

} // namespace screens
