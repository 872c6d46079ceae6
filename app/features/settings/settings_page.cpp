/*
 * Maps a section name to one kind of settings view, builds that view the first time it is asked
 * for, and keeps it in a stacked layout so later visits reuse it. shownFor picks the kind;
 * showSection records the name and kind and then either makes the widget through make or, for the
 * store kind, points the one shared StoreSectionPage at the new section. The workspace's changed
 * signal rechecks the cloud permission, so the cloud entry can switch between its real section and
 * its forbidden state. settingsPageDefinition registers the page and its navigation entries, and
 * gives the LINE connection, webhook and members entries their own elements.
 */
#include "features/settings/settings_page.h"

#include "core/page_sections.h"
#include "core/workspace_controller.h"
#include "features/settings/confirm_logout.h"
#include "features/line/public/line_connect_page.h"
#include "features/members/public/members_page.h"
#include "features/settings/store_section_page.h"
#include "features/webhook/public/webhook_forwards_page.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "features/settings/account_section.h"
#include "features/settings/backup_page.h"
#include "features/settings/cloud_section.h"

#include <QStackedLayout>

using namespace Qt::StringLiterals;

namespace pages {

namespace {

// Maximum content width passed to the PageBody that holds the forbidden state.
constexpr int kPageMaxWidth = 1080;

} // namespace

// The order of tests decides the result: "members" is checked first, then a denied "cloud", then
// any name the store editor accepts. Example: shownFor("cloud", false) returns forbidden;
// shownFor("cloud", true) reaches the cloud case unless StoreSectionPage::sectionFor accepts
// "cloud".
SettingsPage::Shown SettingsPage::shownFor(const QString &section, bool canCloud)
{
    if (section == "members"_L1)
        return Shown::members;
    // The permission only matters for "cloud". Because this test comes before the store lookup, a
    // user without it gets the forbidden state for that name.
    if (section == "cloud"_L1 && !canCloud)
        return Shown::forbidden;
    // Every name that sectionFor accepts shares the one store editor widget.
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

// ws may be null, and every use below checks for that. m_ws is a QPointer, so it reads as null
// once the controller is destroyed.
SettingsPage::SettingsPage(core::WorkspaceController *ws, const QString &section, OpenWizard openWizard,
                           QWidget *parent)
    : QWidget(parent), m_ws(ws), m_openWizard(std::move(openWizard))
{
    setObjectName(u"settingsPage"_s);
    // The stack owns every section widget that has been made; only its current widget is visible.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The role can change with a reload: the cloud entry follows it.
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, [this] {
            // Acts only while the cloud entry is on show, and only when a permission change moves
            // it between cloud and forbidden. showSection then finds or makes the other widget,
            // and both stay in m_made.
            if (m_section == "cloud"_L1 && shownFor(m_section, m_ws && m_ws->can(u"cloud"_s)) != m_shown)
                showSection(m_section);
        });
    // The first section is built during construction.
    showSection(section);
}

QWidget *SettingsPage::current() const
{
    // Null only before the first widget has been added.
    return m_stack->currentWidget();
}

void SettingsPage::setSection(const QString &section)
{
    // Skips the work when the same name is asked for again and a widget is already current. A
    // different store section name still goes through showSection so the editor can be retargeted.
    if (section == m_section && m_stack->currentWidget())
        return;
    showSection(section);
}

void SettingsPage::showSection(const QString &section)
{
    m_section = section;
    // The cloud permission is read again on every show, so a role change takes effect the next
    // time a section is shown.
    m_shown = shownFor(section, m_ws && m_ws->can(u"cloud"_s));
    const int key = int(m_shown);
    // A reference into the hash: an unknown kind inserts a null QPointer, and the QPointer also
    // turns null if its widget was deleted, which leads to a rebuild.
    QPointer<QWidget> &widget = m_made[key];
    if (!widget) {
        // The section name is passed in so the store editor opens at that section.
        widget = make(m_shown, section);
        m_stack->addWidget(widget);
    } else if (m_shown == Shown::store) {
        // Several names share the store widget, so an existing editor is told which section to
        // show instead of being rebuilt.
        m_store->setSection(section);
    }
    m_stack->setCurrentWidget(widget);
}

QWidget *SettingsPage::make(Shown shown, const QString &section)
{
    core::WorkspaceController *ws = m_ws;
    // Wraps a section widget in a CloudGuard with the given icon, title and points. It captures
    // this so the guard receives the page's wizard callback.
    const auto guard = [this, ws](kit::Icon icon, const QString &title, const QStringList &points, QWidget *child) {
        return new widgets::CloudGuard(ws, icon, title, points, child, nullptr, m_openWizard);
    };
    switch (shown) {
    case Shown::members:
        return new MembersPage(ws);
    // Shown in place of the cloud section when the role lacks the cloud permission. The text tells
    // the user that only the owner can deploy or update.
    case Shown::forbidden: {
        auto *state = new kit::ForbiddenState(
            u"雲端客服的部署與更新只有店主可以操作。如果畫面提示需要更新，請通知店主。"_s);
        state->setObjectName(u"cloudForbidden"_s);
        auto *header = new kit::PageHeader(u"雲端客服"_s, {}, {}, nullptr, std::nullopt, true);
        return new kit::PageBody(header, {state}, kPageMaxWidth);
    }
    case Shown::store:
        // Kept in m_store so showSection can retarget the same editor later.
        m_store = new StoreSectionPage(ws, section, m_openWizard);
        return m_store;
    case Shown::line:
        return guard(kit::Icon::link, u"LINE 連接"_s, guardPoints(shown), new LineConnectPage(ws, true));
    case Shown::webhooks:
        return guard(kit::Icon::webhook, u"Webhook 轉送"_s, guardPoints(shown), new WebhookForwardsPage(ws));
    case Shown::cloud:
        // At call time the callback forwards only if a wizard callback is set and the workspace
        // still exists (checked through the QPointer).
        return new settings::CloudSection(ws, [this](QWidget *from, const QString &shop, bool upgrade) {
            if (m_openWizard && m_ws)
                m_openWizard(from, m_ws, shop, upgrade);
        });
    case Shown::account: {
        auto *account = new settings::AccountSection(ws ? ws->auth() : nullptr, ws);
        // Logging out first asks for confirmation, with the account section as parent. Nothing
        // happens if the workspace is gone.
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
    // Reached only for a value outside the enum.
    return nullptr;
}

// Static so that the registration can give the standalone LINE and webhook elements the same
// points as the in-page guards.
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

// The settings page's registration. The LINE connection and webhook
// forwarding stand as elements of their own behind the cloud guard, the
// members as one without it (a draft shop has members too); every other
// settings entry shares the one settings page, kept while the user moves
// among them.
PageDefinition settingsPageDefinition()
{
    using S = core::SettingsSection;
    PageDefinition definition;
    definition.id = core::NavPage::settings;
    definition.element.title = u"設定"_s;
    definition.element.guardIcon = kit::Icon::settings;
    // Every entry without an element of its own is built by this factory, with the section name
    // taken from the context.
    definition.element.make = [](const PageContext &c) -> QWidget * {
        return new SettingsPage(c.ws, c.section, c.openWizard);
    };
    // Unlike the in-page versions, these elements build their pages directly, without
    // SettingsPage. guardLines reuses guardPoints so both lists match.
    PageElement line{.needsWorker = true,
                     .guardIcon = kit::Icon::link,
                     .guardLines = SettingsPage::guardPoints(SettingsPage::Shown::line),
                     .make = [](const PageContext &c) -> QWidget * { return new LineConnectPage(c.ws, true); }};
    PageElement webhooks{.needsWorker = true,
                         .guardIcon = kit::Icon::webhook,
                         .guardLines = SettingsPage::guardPoints(SettingsPage::Shown::webhooks),
                         .make = [](const PageContext &c) -> QWidget * { return new WebhookForwardsPage(c.ws); }};
    // The members element leaves needsWorker at its default, unlike the LINE and webhook elements.
    PageElement members{.guardIcon = kit::Icon::group,
                        .make = [](const PageContext &c) -> QWidget * { return new MembersPage(c.ws); }};
    // The permission list shared by most entries. Members and cloud name their own permission, and
    // account sets none.
    const QStringList settings{u"settings"_s};
    // Each entry's value ties it to a core::SettingsSection. The autoReply and line entries sit in
    // the "line" group even though they are settings sections, and only the line entry sets
    // .section.
    definition.sections = {
        {.value = int(S::shop), .id = u"settings.shop"_s, .group = u"settings"_s, .label = u"店家資料"_s,
         .icon = u"store"_s, .description = u"店名、電話、地址與地圖連結"_s,
         .keywords = {u"店名"_s, u"地址"_s, u"電話"_s, u"地圖"_s}, .permissions = settings, .place = 250},
        {.value = int(S::replyRules), .id = u"settings.replyRules"_s, .group = u"settings"_s,
         .label = u"回覆規則"_s, .icon = u"block"_s, .description = u"顧客訊息完全符合關鍵字時，AI 不回覆"_s,
         .keywords = {u"關鍵字"_s, u"不回覆"_s, u"略過"_s, u"排除"_s, u"規則"_s, u"keyword"_s},
         .permissions = settings, .place = 260},
        {.value = int(S::autoReply), .id = u"line.autoReply"_s, .group = u"line"_s, .label = u"自動回覆訊息"_s,
         .icon = u"smart_toy"_s, .description = u"歡迎訊息、轉接真人、無法回答時的訊息與自動結案"_s,
         .keywords = {u"歡迎訊息"_s, u"自動回覆"_s, u"轉接"_s, u"結案"_s}, .permissions = settings, .place = 230},
        {.value = int(S::notify), .id = u"settings.notify"_s, .group = u"settings"_s, .label = u"通知"_s,
         .icon = u"notifications"_s, .description = u"桌面通知、LINE 通知名單與 AI 異常通知"_s,
         .keywords = {u"通知"_s, u"提醒"_s, u"推播"_s, u"AI 異常"_s, u"告警"_s}, .permissions = settings,
         .place = 270},
        {.value = int(S::members), .id = u"settings.members"_s, .group = u"settings"_s,
         .label = u"App 帳號與權限"_s, .icon = u"manage_accounts"_s,
         .description = u"邀請同事登入 App，並設定每個人能使用的功能"_s,
         .keywords = {u"同事"_s, u"權限"_s, u"角色"_s, u"邀請"_s, u"帳號"_s, u"登入"_s, u"member"_s},
         .permissions = {u"members"_s}, .place = 290, .element = members},
        {.value = int(S::webhooks), .id = u"settings.webhooks"_s, .group = u"settings"_s,
         .label = u"Webhook 轉送"_s, .icon = u"forward"_s,
         .description = u"把 LINE 訊息同時轉送給原本的系統（舊聊天機器人、CRM）"_s,
         .keywords = {u"webhook"_s, u"轉送"_s, u"舊系統"_s, u"forward"_s, u"CRM"_s, u"聊天機器人"_s},
         .permissions = settings, .place = 300, .element = webhooks},
        {.value = int(S::backup), .id = u"settings.backup"_s, .group = u"settings"_s, .label = u"備份與還原"_s,
         .icon = u"backup"_s, .description = u"下載設定、知識庫、預約與顧客的備份檔，需要時還原"_s,
         .keywords = {u"備份"_s, u"還原"_s, u"匯出"_s, u"匯入"_s, u"復原"_s, u"backup"_s, u"restore"_s,
                      u"export"_s},
         .permissions = settings, .place = 310},
        {.value = int(S::line), .id = u"line.connect"_s, .group = u"line"_s, .label = u"LINE 連接"_s,
         .icon = u"link"_s, .description = u"Messaging API 憑證與 Webhook 狀態"_s,
         .keywords = {u"連接"_s, u"webhook"_s, u"channel"_s, u"token"_s, u"憑證"_s}, .section = u"line"_s,
         .permissions = settings, .place = 240, .element = line},
        {.value = int(S::cloud), .id = u"settings.cloud"_s, .group = u"settings"_s, .label = u"雲端客服"_s,
         .icon = u"cloud"_s, .description = u"雲端客服狀態、版本與更新"_s,
         .keywords = {u"cloudflare"_s, u"worker"_s, u"部署"_s, u"更新"_s, u"版本"_s}, .permissions = {u"cloud"_s},
         .place = 320},
        {.value = int(S::account), .id = u"settings.account"_s, .group = u"settings"_s, .label = u"帳號"_s,
         .icon = u"account_circle"_s, .description = u"登入的成員帳號、切換店家、已登入的裝置與登出"_s,
         .keywords = {u"帳號"_s, u"登出"_s, u"裝置"_s, u"版本"_s, u"切換店家"_s}, .place = 330},
    };
    return definition;
}

} // namespace pages
