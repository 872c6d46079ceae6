#include "pages/page_registry.h"

#include "core/ai_enabled.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "pages/bookings_page.h"
#include "pages/customers_page.h"
#include "pages/dashboard_page.h"
#include "pages/knowledge_page.h"
#include "pages/inbox_page.h"
#include "pages/line_connect_page.h"
#include "pages/members_page.h"
#include "pages/placeholder_page.h"
#include "pages/reports_page.h"
#include "pages/richmenu_page.h"
#include "pages/settings_page.h"
#include "pages/staff_page.h"
#include "pages/webhook_forwards_page.h"
#include "widgets/ai/ai_enabled_switch.h"
#include "widgets/cloud/cloud_guard.h"
#include "widgets/cloud/shared_quota_note.h"
#include "widgets/common/page_frame.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace pages {

namespace {

using P = core::NavPage;

// A page that is not built yet: its frame and a short notice.
std::function<QWidget *(const PageContext &)> placeholder(P page)
{
    return [page](const PageContext &c) -> QWidget * {
        return new PlaceholderPage(page, c.ws, c.section, nullptr, {}, c.openWizard);
    };
}

QList<PageRow> makeRows()
{
    QList<PageRow> rows;
    const auto add = [&rows](P page, QString name, QString title, Icon guardIcon, bool needsWorker) -> PageRow & {
        PageRow row;
        row.page = page;
        row.name = std::move(name);
        row.title = std::move(title);
        row.guardIcon = guardIcon;
        row.needsWorker = needsWorker;
        row.make = placeholder(page);
        rows.append(row);
        return rows.last();
    };
    add(P::dashboard, u"dashboard"_s, u"工作台"_s, Icon::dashboard, false).make = [](const PageContext &c) {
        return static_cast<QWidget *>(new DashboardPage(c.ws, c.notifier, c.openWizard));
    };
    PageRow &reportsRow = add(P::reports, u"reports"_s, u"營運報表"_s, Icon::barChart, true);
    reportsRow.headerIcon = Icon::barChart;
    reportsRow.guardLines = {u"預約數、營收與熱門時段"_s, u"新客與回客、熱門服務"_s, u"AI 回答率與收件匣回覆速度"_s};
    reportsRow.make = [](const PageContext &c) -> QWidget * { return new ReportsPage(c.ws); };
    PageRow &inbox = add(P::inbox, u"inbox"_s, u"收件匣"_s, Icon::forum, true);
    inbox.openRequest = &core::OpenRequest::conversation;
    inbox.guardLines = {u"依待人工、未讀、標籤篩選與搜尋對話"_s, u"罐頭回覆、內部備註、顧客標籤與備註"_s,
                        u"人工接手時自動暫停 AI，處理完可一鍵恢復"_s, u"對話旁直接查看該顧客即將到來的預約"_s};
    inbox.make = [](const PageContext &c) -> QWidget * { return new InboxPage(c.ws, c.section); };
    PageRow &customers = add(P::customers, u"customers"_s, u"顧客"_s, Icon::people, true);
    customers.guardLines = {u"加好友、傳訊息、預約過的客人自動存入顧客名冊"_s, u"標籤、備註、生日、到店次數與消費紀錄"_s,
                            u"依條件分眾群發 LINE 訊息，可排程"_s};
    customers.make = [](const PageContext &c) -> QWidget * { return new CustomersPage(c.ws, c.section); };
    PageRow &bookings = add(P::bookings, u"bookings"_s, u"預約"_s, Icon::eventNote, true);
    bookings.openRequest = &core::OpenRequest::booking;
    bookings.guardTitle = u"預約管理"_s;
    bookings.guardLines = {u"顧客在 LINE 對話內選服務、人員／包廂與時段"_s, u"課程名額、多人預約、每個資源各自的時段"_s,
                           u"自訂預約表單：生日、需求、注意事項…"_s, u"改期、取消、報到、未到紀錄與 CSV 匯出"_s,
                           u"提醒顧客確認會到、完成後邀請評價"_s};
    bookings.make = [](const PageContext &c) -> QWidget * { return new BookingsPage(c.ws, c.section); };
    PageRow &staff = add(P::staff, u"staff"_s, u"員工名單"_s, Icon::badge, true);
    staff.guardLines = {u"記錄加入官方帳號的員工"_s, u"通知開關、連結預約人員與業績"_s};
    staff.openRequest = &core::OpenRequest::staff;
    staff.make = [](const PageContext &c) -> QWidget * { return new StaffPage(c.ws); };
    PageRow &ai = add(P::knowledge, u"knowledge"_s, u"AI 客服"_s, Icon::autoAwesome, true);
    ai.guardLines = {u"知識庫：輸入文字或上傳 PDF、Word 等文件，AI 依內容回答"_s,
                     u"待補充問題：AI 答不出來的問題，補上答案就加入知識庫"_s,
                     u"系統風格指令：決定 AI 的角色、語氣與回答規則"_s,
                     u"測試 AI：模擬顧客對話，檢查回覆、參考資料與預約解析"_s,
                     u"模型與用量：選擇模型（Cloudflare、OpenAI、Gemini）、每日額度與告警"_s};
    ai.make = [](const PageContext &c) -> QWidget * { return new KnowledgePage(c.ws, c.section); };
    PageRow &richMenu = add(P::richMenu, u"richMenu"_s, u"圖文選單"_s, Icon::grid, true);
    richMenu.guardLines = {u"大版 2500×1686、小版 2500×843 常用版型"_s, u"最多 10 個分頁，按分頁標籤切換"_s,
                           u"格線產生器、分割、對齊，自由畫出按鈕區塊"_s, u"先發給測試帳號驗證，再發布；一鍵還原上一版"_s};
    richMenu.make = [](const PageContext &c) -> QWidget * { return new RichMenuPage(c.ws); };
    // The LINE connection and webhook forwarding stand as elements of their
    // own behind the cloud guard, the members as one without it; every other
    // settings entry shares the one settings page, kept while the user moves
    // among them.
    using Shown = SettingsPage::Shown;
    PageRow &line = add(P::settings, u"settings"_s, u"LINE 連接"_s, Icon::link, true);
    line.ownSection = u"line"_s;
    line.guardLines = SettingsPage::guardPoints(Shown::line);
    line.make = [](const PageContext &c) -> QWidget * { return new LineConnectPage(c.ws, true); };
    PageRow &webhooks = add(P::settings, u"settings"_s, u"Webhook 轉送"_s, Icon::webhook, true);
    webhooks.ownSection = u"webhooks"_s;
    webhooks.guardLines = SettingsPage::guardPoints(Shown::webhooks);
    webhooks.make = [](const PageContext &c) -> QWidget * { return new WebhookForwardsPage(c.ws); };
    // The members likewise, without the guard: a draft shop has members too.
    PageRow &members = add(P::settings, u"settings"_s, u"App 帳號與權限"_s, Icon::group, false);
    members.ownSection = u"members"_s;
    members.make = [](const PageContext &c) -> QWidget * { return new MembersPage(c.ws); };
    add(P::settings, u"settings"_s, u"設定"_s, Icon::settings, false).make = [](const PageContext &c) -> QWidget * {
        return new SettingsPage(c.ws, c.section, c.openWizard);
    };
    return rows;
}

constexpr const char *kElementRow = "ravoskPageRow";

} // namespace

const QList<PageRow> &pageRows()
{
    static const QList<PageRow> rows = makeRows();
    return rows;
}

const PageRow &pageRow(core::NavPage page, const QString &section)
{
    const PageRow *general = nullptr;
    for (const PageRow &row : pageRows()) {
        if (row.page != page)
            continue;
        if (row.ownSection == section)
            return row;
        if (!row.ownSection && !general)
            general = &row;
    }
    Q_ASSERT(general);
    return *general;
}

QString pageKey(core::NavPage page)
{
    return u"page."_s + pageRow(page, {}).name;
}

QString pageTitle(core::NavPage page)
{
    return pageRow(page, {}).title;
}

QWidget *createPage(const PageRow &row, const PageContext &context, QWidget *parent)
{
    QWidget *page = row.make(context);
    QWidget *element = page;
    if (row.needsWorker) {
        element = new widgets::CloudGuard(context.ws, row.guardIcon,
                                          row.guardTitle.isEmpty() ? row.title : row.guardTitle, row.guardLines, page,
                                          parent,
                                          context.openWizard);
    } else {
        page->setParent(parent);
    }
    element->setProperty(kElementRow, QVariant::fromValue(quintptr(&row)));
    return element;
}

bool keepsElement(QWidget *element, core::NavPage page, const QString &section)
{
    if (!element)
        return false;
    return element->property(kElementRow).value<quintptr>() == quintptr(&pageRow(page, section));
}

ShellPage *pageOf(QWidget *element)
{
    if (auto *page = dynamic_cast<ShellPage *>(element))
        return page;
    if (auto *guard = qobject_cast<widgets::CloudGuard *>(element))
        return dynamic_cast<ShellPage *>(guard->child());
    return nullptr;
}

} // namespace pages
