#include "core/nav_registry.h"

#include "core/page_sections.h"
#include "models/roles.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

namespace {

NavEntry entry(QString id, QString group, QString label, QString icon, NavPage page, QString description,
               QStringList keywords, QStringList permissions, std::optional<QString> section = std::nullopt)
{
    NavEntry e;
    e.id = std::move(id);
    e.group = std::move(group);
    e.label = std::move(label);
    e.icon = std::move(icon);
    e.page = page;
    e.description = std::move(description);
    e.keywords = std::move(keywords);
    e.sectionOverride = std::move(section);
    e.permissions = std::move(permissions);
    return e;
}

QList<NavEntry> makeEntries()
{
    const QStringList settings{u"settings"_s};
    const QStringList bookings{u"bookings.all"_s, u"bookings.own"_s};
    const QStringList ai{u"ai"_s};
    using P = NavPage;
    return {
        entry(u"dashboard.home"_s, u"overview"_s, u"工作台"_s, u"dashboard"_s, P::dashboard,
              u"今日預約、額度、待處理事項與設定進度"_s, {u"首頁"_s, u"總覽"_s, u"dashboard"_s, u"home"_s, u"額度"_s}, {}),
        entry(u"dashboard.reports"_s, u"overview"_s, u"營運報表"_s, u"bar_chart"_s, P::reports,
              u"預約、營收、顧客與 AI 客服的統計"_s, {u"報表"_s, u"統計"_s, u"營收"_s, u"分析"_s, u"report"_s},
              {u"reports"_s}),
        entry(u"inbox.all"_s, u"service"_s, u"收件匣"_s, u"inbox"_s, P::inbox, u"顧客訊息、轉真人對話與回覆"_s,
              {u"對話"_s, u"訊息"_s, u"聊天"_s, u"客服"_s, u"inbox"_s, u"真人"_s}, {u"inbox"_s}, u"conversations"_s),
        entry(u"inbox.canned"_s, u"service"_s, u"罐頭回覆"_s, u"quickreply"_s, P::inbox, u"常用回覆、快捷指令與變數"_s,
              {u"罐頭"_s, u"快速回覆"_s, u"範本"_s, u"快捷"_s}, {u"inbox"_s}),
        entry(u"customers.list"_s, u"customers"_s, u"顧客名冊"_s, u"contacts"_s, P::customers,
              u"顧客資料、標籤、到店紀錄與消費"_s, {u"顧客"_s, u"客戶"_s, u"會員"_s, u"名單"_s, u"crm"_s},
              {u"customers"_s}),
        entry(u"customers.broadcast"_s, u"customers"_s, u"群發訊息"_s, u"campaign"_s, P::customers,
              u"依標籤或到店紀錄分眾傳送 LINE 訊息"_s, {u"群發"_s, u"推播"_s, u"廣播"_s, u"行銷"_s, u"broadcast"_s},
              {u"broadcast"_s}),
        entry(u"bookings.calendar"_s, u"bookings"_s, u"預約日曆"_s, u"calendar_month"_s, P::bookings,
              u"以日／週檢視預約，處理改期與報到"_s, {u"行事曆"_s, u"日曆"_s, u"calendar"_s, u"今日預約"_s}, bookings),
        entry(u"bookings.list"_s, u"bookings"_s, u"預約清單"_s, u"list_alt"_s, P::bookings, u"搜尋、篩選與匯出所有預約"_s,
              {u"清單"_s, u"列表"_s, u"匯出"_s, u"csv"_s, u"待確認"_s}, bookings),
        entry(u"bookings.waitlist"_s, u"bookings"_s, u"候補"_s, u"hourglass"_s, P::bookings,
              u"額滿日子的候補名單，有人取消時通知"_s, {u"候補"_s, u"排隊"_s, u"額滿"_s, u"waitlist"_s},
              {u"bookings.all"_s}),
        entry(u"bookings.services"_s, u"bookings"_s, u"服務項目"_s, u"spa"_s, P::bookings,
              u"可預約的服務、時長、價格與時段"_s, {u"服務"_s, u"課程"_s, u"價格"_s, u"項目"_s}, settings),
        entry(u"bookings.addons"_s, u"bookings"_s, u"加選項目"_s, u"add_circle"_s, P::bookings,
              u"可加在服務上的項目，例如刮痧、洗髮"_s, {u"加選"_s, u"加購"_s, u"附加"_s, u"加值"_s, u"addon"_s}, settings),
        entry(u"bookings.resources"_s, u"bookings"_s, u"人員與資源"_s, u"badge"_s, P::bookings,
              u"設計師、包廂、座位等可被預約的資源"_s, {u"人員"_s, u"員工"_s, u"設計師"_s, u"包廂"_s, u"資源"_s},
              settings),
        entry(u"bookings.hours"_s, u"bookings"_s, u"營業時間與店休"_s, u"schedule"_s, P::bookings,
              u"全店營業時間、店休與不開放時段"_s, {u"營業時間"_s, u"店休"_s, u"公休"_s, u"休假"_s}, settings),
        entry(u"bookings.rules"_s, u"bookings"_s, u"預約規則"_s, u"rule"_s, P::bookings, u"自動確認、提前預約與取消期限"_s,
              {u"規則"_s, u"自動確認"_s, u"取消"_s, u"封鎖"_s}, settings),
        entry(u"bookings.form"_s, u"bookings"_s, u"預約表單欄位"_s, u"dynamic_form"_s, P::bookings,
              u"預約時要顧客填寫的自訂欄位"_s, {u"表單"_s, u"欄位"_s, u"問卷"_s, u"自訂欄位"_s}, settings),
        entry(u"bookings.reminders"_s, u"bookings"_s, u"提醒與評價"_s, u"notifications_active"_s, P::bookings,
              u"預約提醒、確認會到、自動完成與評價邀請"_s,
              {u"提醒"_s, u"評價"_s, u"確認"_s, u"自動完成"_s, u"review"_s}, settings),
        entry(u"ai.kb"_s, u"ai"_s, u"知識庫"_s, u"menu_book"_s, P::knowledge, u"AI 回答顧客時參考的店家資料"_s,
              {u"知識"_s, u"文件"_s, u"pdf"_s, u"faq"_s, u"資料"_s}, ai),
        entry(u"ai.misses"_s, u"ai"_s, u"待補充問題"_s, u"help_center"_s, P::knowledge,
              u"AI 答不出來的問題，補上答案後自動加入知識庫"_s,
              {u"答不出"_s, u"未回答"_s, u"補充"_s, u"問題"_s, u"miss"_s}, ai),
        entry(u"ai.prompt"_s, u"ai"_s, u"系統風格指令"_s, u"psychology"_s, P::knowledge, u"AI 的語氣、角色與回覆規則"_s,
              {u"提示詞"_s, u"prompt"_s, u"語氣"_s, u"風格"_s}, ai),
        entry(u"ai.tester"_s, u"ai"_s, u"測試 AI"_s, u"science"_s, P::knowledge, u"模擬顧客提問，確認 AI 的回答"_s,
              {u"測試"_s, u"試問"_s, u"test"_s}, ai),
        entry(u"ai.settings"_s, u"ai"_s, u"模型與用量"_s, u"tune"_s, P::knowledge, u"AI 開關、模型、每日額度與用量"_s,
              {u"模型"_s, u"額度"_s, u"用量"_s, u"usage"_s}, ai),
        entry(u"line.richmenu"_s, u"line"_s, u"圖文選單"_s, u"view_quilt"_s, P::richMenu,
              u"設計並發布 LINE 聊天室下方的選單"_s, {u"選單"_s, u"rich menu"_s, u"圖文"_s}, {u"richmenu"_s}),
        entry(u"line.autoReply"_s, u"line"_s, u"自動回覆訊息"_s, u"smart_toy"_s, P::settings,
              u"歡迎訊息、轉接真人、無法回答時的訊息與自動結案"_s,
              {u"歡迎訊息"_s, u"自動回覆"_s, u"轉接"_s, u"結案"_s}, settings),
        entry(u"line.connect"_s, u"line"_s, u"LINE 連接"_s, u"link"_s, P::settings, u"Messaging API 憑證與 Webhook 狀態"_s,
              {u"連接"_s, u"webhook"_s, u"channel"_s, u"token"_s, u"憑證"_s}, settings, u"line"_s),
        entry(u"settings.shop"_s, u"settings"_s, u"店家資料"_s, u"store"_s, P::settings, u"店名、電話、地址與地圖連結"_s,
              {u"店名"_s, u"地址"_s, u"電話"_s, u"地圖"_s}, settings),
        entry(u"settings.replyRules"_s, u"settings"_s, u"回覆規則"_s, u"block"_s, P::settings,
              u"顧客訊息完全符合關鍵字時，AI 不回覆"_s,
              {u"關鍵字"_s, u"不回覆"_s, u"略過"_s, u"排除"_s, u"規則"_s, u"keyword"_s}, settings),
        entry(u"settings.notify"_s, u"settings"_s, u"通知"_s, u"notifications"_s, P::settings,
              u"桌面通知、LINE 通知名單與 AI 異常通知"_s,
              {u"通知"_s, u"提醒"_s, u"推播"_s, u"AI 異常"_s, u"告警"_s}, settings),
        entry(u"staff.list"_s, u"staff"_s, u"員工名單"_s, u"groups"_s, P::staff,
              u"加入官方帳號的員工：通知開關、連結預約人員與業績"_s,
              {u"員工"_s, u"staff"_s, u"業績"_s, u"userId"_s, u"LINE 員工"_s, u"設計師"_s, u"通知名單"_s},
              {u"settings"_s, u"inbox"_s}),
        entry(u"settings.members"_s, u"settings"_s, u"App 帳號與權限"_s, u"manage_accounts"_s, P::settings,
              u"邀請同事登入 App，並設定每個人能使用的功能"_s,
              {u"同事"_s, u"權限"_s, u"角色"_s, u"邀請"_s, u"帳號"_s, u"登入"_s, u"member"_s}, {u"members"_s}),
        entry(u"settings.webhooks"_s, u"settings"_s, u"Webhook 轉送"_s, u"forward"_s, P::settings,
              u"把 LINE 訊息同時轉送給原本的系統（舊聊天機器人、CRM）"_s,
              {u"webhook"_s, u"轉送"_s, u"舊系統"_s, u"forward"_s, u"CRM"_s, u"聊天機器人"_s}, settings),
        entry(u"settings.backup"_s, u"settings"_s, u"備份與還原"_s, u"backup"_s, P::settings,
              u"下載設定、知識庫、預約與顧客的備份檔，需要時還原"_s,
              {u"備份"_s, u"還原"_s, u"匯出"_s, u"匯入"_s, u"復原"_s, u"backup"_s, u"restore"_s, u"export"_s}, settings),
        entry(u"settings.cloud"_s, u"settings"_s, u"雲端客服"_s, u"cloud"_s, P::settings, u"雲端客服狀態、版本與更新"_s,
              {u"cloudflare"_s, u"worker"_s, u"部署"_s, u"更新"_s, u"版本"_s}, {u"cloud"_s}),
        entry(u"settings.account"_s, u"settings"_s, u"帳號"_s, u"account_circle"_s, P::settings,
              u"登入的成員帳號、切換店家、已登入的裝置與登出"_s,
              {u"帳號"_s, u"登出"_s, u"裝置"_s, u"版本"_s, u"切換店家"_s}, {}),
    };
}

struct NavHook {
    AppNav::Handler handler;
    quint64 ticket = 0;
    quint64 lastTicket = 0;
};

NavHook &hook()
{
    static NavHook instance;
    return instance;
}

} // namespace

QString NavEntry::section() const
{
    if (sectionOverride)
        return *sectionOverride;
    const qsizetype dot = id.indexOf(u'.');
    return dot < 0 ? QString() : id.mid(dot + 1);
}

bool pageOffersSection(NavPage page, QStringView section)
{
    switch (page) {
    case NavPage::bookings:
        return sectionFromName<BookingSection>(section).has_value();
    case NavPage::knowledge:
        return sectionFromName<AiSection>(section).has_value();
    case NavPage::settings:
        return sectionFromName<SettingsSection>(section).has_value();
    case NavPage::customers:
        return sectionFromName<CustomersSection>(section).has_value();
    case NavPage::inbox:
        return sectionFromName<InboxSection>(section).has_value();
    case NavPage::dashboard:
    case NavPage::reports:
    case NavPage::staff:
    case NavPage::richMenu:
        break;
    }
    return true;
}

const QList<NavEntry> &AppNavRegistry::entries()
{
    static const QList<NavEntry> list = makeEntries();
    return list;
}

const QList<NavGroup> &AppNavRegistry::groups()
{
    static const QList<NavGroup> list{
        {u"overview"_s, u"總覽"_s, u"space_dashboard_outline"_s, u"space_dashboard"_s},
        {u"service"_s, u"客服"_s, u"forum_outline"_s, u"forum"_s},
        {u"customers"_s, u"顧客"_s, u"people_outline"_s, u"people"_s},
        {u"bookings"_s, u"預約"_s, u"event_outline"_s, u"event"_s},
        {u"staff"_s, u"員工"_s, u"badge_outline"_s, u"badge"_s},
        {u"ai"_s, u"AI 客服"_s, u"auto_awesome_outline"_s, u"auto_awesome"_s},
        {u"line"_s, u"LINE 官方帳號"_s, u"chat_outline"_s, u"chat"_s},
        {u"settings"_s, u"設定"_s, u"settings_outline"_s, u"settings"_s},
    };
    return list;
}

std::optional<NavEntry> AppNavRegistry::byId(QStringView id)
{
    for (const NavEntry &e : entries()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

std::optional<NavGroup> AppNavRegistry::groupOf(const NavEntry &entry)
{
    for (const NavGroup &g : groups()) {
        if (g.id == entry.group)
            return g;
    }
    return std::nullopt;
}

NavView NavView::build(const Can &can, const Offers &offers)
{
    QList<NavEntry> visible;
    for (const NavEntry &e : AppNavRegistry::entries()) {
        const bool permitted = e.permissions.isEmpty()
            || std::any_of(e.permissions.begin(), e.permissions.end(),
                           [&](const QString &p) { return can && can(p); });
        if (permitted && (!offers || offers(e.page, e.section())))
            visible.append(e);
    }
    return NavView(std::move(visible));
}

NavView NavView::forRole(const QString &role)
{
    return build([role](const QString &permission) { return models::Roles::can(role, permission); });
}

std::optional<NavEntry> NavView::byId(QStringView id) const
{
    for (const NavEntry &e : m_entries) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

bool NavView::contains(QStringView id) const
{
    return byId(id).has_value();
}

QList<NavEntry> NavView::entriesOf(QStringView groupId) const
{
    QList<NavEntry> out;
    for (const NavEntry &e : m_entries) {
        if (e.group == groupId)
            out.append(e);
    }
    return out;
}

QList<NavGroup> NavView::groups() const
{
    QList<NavGroup> out;
    for (const NavGroup &g : AppNavRegistry::groups()) {
        if (!entriesOf(g.id).isEmpty())
            out.append(g);
    }
    return out;
}

std::optional<QString> NavView::firstOf(qsizetype position) const
{
    const QList<NavGroup> shown = groups();
    if (position < 0 || position >= shown.size())
        return std::nullopt;
    return entriesOf(shown.at(position).id).first().id;
}

quint64 AppNav::install(Handler handler)
{
    NavHook &h = hook();
    h.handler = std::move(handler);
    h.ticket = ++h.lastTicket;
    return h.ticket;
}

void AppNav::remove(quint64 ticket)
{
    NavHook &h = hook();
    if (ticket == 0 || h.ticket != ticket)
        return;
    h.handler = {};
    h.ticket = 0;
}

bool AppNav::hasHandler()
{
    return static_cast<bool>(hook().handler);
}

bool AppNav::go(const QString &id)
{
    const NavHook &h = hook();
    if (!h.handler || !AppNavRegistry::byId(id))
        return false;
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = h.handler;
    handler(id);
    return true;
}

} // namespace core
