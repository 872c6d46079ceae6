/*
 * Shows one settings section at a time in a stacked layout, mapping each section name to a Shown
 * kind with shownFor. Each kind's widget is made on first need by make and cached in m_made under
 * the kind's value, so returning to a section shows the same widget. The store kind is one
 * StoreSectionPage reused for every store section and only given the new name. The line, webhooks
 * and backup kinds are wrapped in a cloud guard with their own points, and the cloud kind depends
 * on the cloud permission, checked again when the workspace reports a change.
 */
#include "pages/settings_page.h"

#include "core/workspace_controller.h"
#include "pages/confirm_logout.h"
#include "pages/line_connect_page.h"
#include "pages/members_page.h"
#include "pages/placeholder_page.h"
#include "pages/store_section_page.h"
#include "pages/webhook_forwards_page.h"
#include "widgets/cloud/cloud_guard.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "widgets/settings/account_section.h"
#include "widgets/settings/backup_page.h"
#include "widgets/settings/cloud_section.h"

#include <QStackedLayout>

using namespace Qt::StringLiterals;

namespace pages {

namespace {

constexpr int kMaxWidth = 1080;

} // namespace

SettingsPage::Shown SettingsPage::shownFor(const QString &section, bool canCloud)
{
    if (section == "members"_L1)
        return Shown::members;
    // Example: "cloud" with canCloud false gives forbidden; with canCloud true it goes on to the
    // store check and then to cloud.
    if (section == "cloud"_L1 && !canCloud)
        return Shown::forbidden;
    if (StoreSectionPage::sectionFor(section))
        return Shown::store;
    if (section == "line"_L1)
        return Shown::line;
    if (section == "webhooks"_L1)
        return Shown::webhooks;
    if (section == "cloud"_L1)
        return Shown::cloud;
    if (section == "account"_L1)
        return Shown::account;
    if (section == "backup"_L1)
        return Shown::backup;
    // A name the page does not know shows the shop's data.
    return Shown::store;
}

SettingsPage::SettingsPage(core::WorkspaceController *ws, const QString &section, OpenWizard openWizard,
                           QWidget *parent)
    : QWidget(parent), m_ws(ws), m_openWizard(std::move(openWizard))
{
    setObjectName(u"settingsPage"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The role can change with a reload: the cloud entry follows it.
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, [this] {
            // Shows the section again only while cloud is open and the permission now maps it to a
            // different kind, cloud or forbidden; other sections ignore the change.
            if (m_section == "cloud"_L1 && shownFor(m_section, m_ws && m_ws->can(u"cloud"_s)) != m_shown)
                showSection(m_section);
        });
    showSection(section);
}

QWidget *SettingsPage::current() const
{
    return m_stack->currentWidget();
}

void SettingsPage::setSection(const QString &section)
{
    // The currentWidget check means a repeated name is still shown when the stack holds nothing
    // yet.
    if (section == m_section && m_stack->currentWidget())
        return;
    showSection(section);
}

void SettingsPage::showSection(const QString &section)
{
    m_section = section;
    m_shown = shownFor(section, m_ws && m_ws->can(u"cloud"_s));
    const int key = int(m_shown);
    // A reference into m_made, so assigning to it stores the new widget; the QPointer resets if
    // that widget is deleted, and the next visit makes it again.
    QPointer<QWidget> &widget = m_made[key];
    if (!widget) {
        widget = make(m_shown, section);
        m_stack->addWidget(widget);
    } else if (m_shown == Shown::store) {
        // Store sections share one cached widget, so a new store section name is only forwarded to
        // it.
        m_store->setSection(section);
    }
    m_stack->setCurrentWidget(widget);
}

QWidget *SettingsPage::make(Shown shown, const QString &section)
{
    core::WorkspaceController *ws = m_ws;
    const auto guard = [this, ws](kit::Icon icon, const QString &title, const QStringList &points, QWidget *child) {
        // Guards are made without a parent; addWidget in showSection puts them in the stack's
        // widget.
        return new widgets::CloudGuard(ws, icon, title, points, child, nullptr, m_openWizard);
    };
    switch (shown) {
    case Shown::members:
        return new MembersPage(ws);
    case Shown::forbidden: {
        auto *state = new kit::ForbiddenState(
            u"雲端客服的部署與更新只有店主可以操作。如果畫面提示需要更新，請通知店主。"_s);
        state->setObjectName(u"cloudForbidden"_s);
        auto *header = new kit::PageHeader(u"雲端客服"_s, {}, {}, nullptr, std::nullopt, true);
        return new kit::PageBody(header, {state}, kMaxWidth);
    }
    case Shown::store:
        m_store = new StoreSectionPage(ws, section, m_openWizard);
        return m_store;
    case Shown::line:
        return guard(kit::Icon::link, u"LINE 連接"_s, guardPoints(shown), new LineConnectPage(ws, true));
    case Shown::webhooks:
        return guard(kit::Icon::webhook, u"Webhook 轉送"_s, guardPoints(shown), new WebhookForwardsPage(ws));
    case Shown::cloud:
        // The callback tests m_openWizard and m_ws when called, so nothing opens if either is
        // missing.
        return new settings::CloudSection(ws, [this](QWidget *from, const QString &shop, bool upgrade) {
            if (m_openWizard && m_ws)
                m_openWizard(from, m_ws, shop, upgrade);
        });
    case Shown::account: {
        auto *account = new settings::AccountSection(ws ? ws->auth() : nullptr, ws);
        // Logout is confirmed against the workspace's auth at click time, not the one passed when
        // the section was made.
        connect(account, &settings::AccountSection::logoutRequested, this, [this, account] {
            if (m_ws)
                confirmLogout(account, m_ws->auth());
        });
        return account;
    }
    case Shown::backup:
        return guard(kit::Icon::cloudUpload, u"備份與還原"_s, guardPoints(shown),
                     new settings::BackupPage(ws));
    }
    return nullptr;
}

// Only the three guarded kinds have points; any other kind gets an empty list.
QStringList SettingsPage::guardPoints(Shown shown)
{
    switch (shown) {
    case Shown::line:
        return {u"貼上 Channel 憑證即可連接"_s, u"自動設定 Webhook 並測試連線"_s};
    case Shown::webhooks:
        return {u"LINE 訊息同時轉送給原本的聊天機器人或 CRM"_s, u"舊系統用同一組 Channel secret 驗證"_s};
    case Shown::backup:
        return {u"把設定、知識庫、預約與顧客存成一個檔案"_s, u"需要時選擇項目還原"_s};
    default:
        return {};
    }
}

} // namespace pages
