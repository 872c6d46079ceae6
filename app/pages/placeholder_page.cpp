#include "pages/placeholder_page.h"

#include "core/workspace_controller.h"
#include "pages/line_connect_page.h"
#include "widgets/cloud/cloud_guard.h"
#include "widgets/cloud/shared_quota_note.h"
#include "widgets/common/app_card.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text.h"
#include "widgets/shop/oa_settings_blocks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace pages {

QString pageKey(core::NavPage page)
{
    static const char *names[] = {"dashboard", "reports", "inbox", "customers", "bookings",
                                  "staff", "knowledge", "richMenu", "settings"};
    return u"page."_s + QLatin1StringView(names[int(page)]);
}

QString pageTitle(core::NavPage page)
{
    switch (page) {
    case core::NavPage::dashboard: return u"工作台"_s;
    case core::NavPage::reports: return u"營運報表"_s;
    case core::NavPage::inbox: return u"收件匣"_s;
    case core::NavPage::customers: return u"顧客"_s;
    case core::NavPage::bookings: return u"預約"_s;
    case core::NavPage::staff: return u"員工名單"_s;
    case core::NavPage::knowledge: return u"AI 客服"_s;
    case core::NavPage::richMenu: return u"圖文選單"_s;
    case core::NavPage::settings: return u"設定"_s;
    }
    return {};
}

PlaceholderPage::PlaceholderPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                                 QWidget *parent)
    : QWidget(parent), m_page(page), m_section(section), m_controller(controller)
{
    setObjectName(pageKey(page));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new kit::IconChip(kit::Icon::hourglass, 36, {}, std::nullopt, false, body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new kit::Text(u"這個頁面尚未開放"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, body));
    auto *note = new kit::Text(u"這裡的功能正在準備中，之後的版本就能使用。"_s, theme::TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, body);
    note->setWordWrap(true);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    m_header = new kit::PageHeader(pageTitle(page), {}, {}, nullptr, std::nullopt, true);
    m_notice = new kit::AppCard(body, QMargins(20, 18, 20, 18));
    QList<QWidget *> items{m_notice};
    // The AI usage card will carry the shared-allowance note; until it
    // exists the note shows here.
    if (page == core::NavPage::knowledge)
        items.append(new widgets::SharedQuotaSlot(controller));
    m_body = new kit::PageBody(m_header, items, 1080, this);
    layout->addWidget(m_body);
    setSection(section);
}

void PlaceholderPage::setSection(const QString &section)
{
    m_section = section;
    updateTitle();
    const bool shopBlocks = m_page == core::NavPage::settings && section == u"account"_s && m_controller
                            && m_controller->auth();
    if (shopBlocks && !m_shopBlocks) {
        m_shopBlocks = new widgets::OaShopSettings(m_controller->auth(), m_controller);
        m_body->addChild(m_shopBlocks);
    }
    if (m_shopBlocks)
        m_shopBlocks->setVisible(shopBlocks);
    m_notice->setVisible(!shopBlocks);
}

namespace {

// Settings sections that are built stand as pages of their own until the
// settings page that will hold them exists.
bool ownElement(core::NavPage page, const QString &section)
{
    return page == core::NavPage::settings && section == u"line"_s;
}

constexpr const char *kElementSection = "ravoskSection";

} // namespace

bool keepsElement(QWidget *element, core::NavPage page, const QString &section)
{
    if (!element)
        return false;
    const QString shown = element->property(kElementSection).toString();
    if (ownElement(page, shown) || ownElement(page, section))
        return shown == section;
    return true;
}

void PlaceholderPage::updateTitle()
{
    kit::ShellScope *scope = kit::ShellScope::maybeOf(this);
    const QString label = scope ? scope->currentLabel() : QString();
    m_header->setTitle(label.isEmpty() ? pageTitle(m_page) : label);
}

bool PlaceholderPage::event(QEvent *event)
{
    // The page is made before it joins the shell: the section's name is
    // known only once the shell's scope is above it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateTitle();
    return QWidget::event(event);
}

QWidget *createPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                    QWidget *parent)
{
    if (page == core::NavPage::settings && section == u"line"_s) {
        // LINE connection stands behind the guard: it needs a current Worker.
        auto *guard = new widgets::CloudGuard(controller, kit::Icon::link, u"LINE 連接"_s, {},
                                              new LineConnectPage(controller, true), parent);
        guard->setProperty(kElementSection, section);
        return guard;
    }
    auto *placeholder = new PlaceholderPage(page, controller, section);
    // The dashboard and settings work without the Worker; the other pages
    // stand behind the cloud guard as the finished pages will.
    if (page == core::NavPage::dashboard || page == core::NavPage::settings) {
        placeholder->setParent(parent);
        return placeholder;
    }
    QStringList features;
    kit::Icon icon = kit::Icon::dashboard;
    switch (page) {
    case core::NavPage::staff:
        icon = kit::Icon::badge;
        features = {u"記錄加入官方帳號的員工"_s, u"通知開關、連結預約人員與業績"_s};
        break;
    case core::NavPage::inbox: icon = kit::Icon::forum; break;
    case core::NavPage::customers: icon = kit::Icon::people; break;
    case core::NavPage::bookings: icon = kit::Icon::event; break;
    case core::NavPage::knowledge: icon = kit::Icon::autoAwesome; break;
    case core::NavPage::richMenu: icon = kit::Icon::chat; break;
    case core::NavPage::reports: icon = kit::Icon::barChart; break;
    default: break;
    }
    return new widgets::CloudGuard(controller, icon, pageTitle(page), features, placeholder, parent);
}

PlaceholderPage *pageOf(QWidget *element)
{
    if (auto *page = qobject_cast<PlaceholderPage *>(element))
        return page;
    if (auto *guard = qobject_cast<widgets::CloudGuard *>(element))
        return qobject_cast<PlaceholderPage *>(guard->child());
    return nullptr;
}

} // namespace pages
