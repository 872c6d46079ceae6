/*
 * Hosts the customers page as a stack holding two sections: the customer register and the
 * broadcast section. Each time the workspace changes or the section is switched, rebuild() picks
 * the section, checks the workspace permission for it and swaps in either the real view or a
 * permission-denied placeholder. It only swaps when the permission no longer matches what is
 * shown, so an existing view keeps its state. Both views share one lazily created worker
 * connection. customersPageDefinition() registers the page, its factory and its two navigable
 * sections.
 */
#include "features/customers/customers_page.h"

#include "core/csv_export.h"
#include "core/open_requests.h"
#include "core/page_sections.h"
#include "core/paths.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "features/broadcast/public/broadcast_list.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/icons.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/unsaved_changes.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/toolbar.h"
#include "features/customers/public/customer_detail.h"
#include "features/shared/customer_views.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/customers/roster_rows.h"

#include <QApplication>
#include <QClipboard>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace pages {

namespace {
// The placeholder is parented to the caller's widget but not added to any layout; rebuild()
// inserts it into the stack itself.
QWidget *noPermission(const QString &name, QWidget *parent)
{
    return new kit::EmptyState(kit::Icon::lock, u"你的帳號沒有這個權限"_s,
                               u"「"_s + name + u"」需要店主或店長開放權限，請聯絡店主。"_s, parent);
}
} // namespace

// ---- page

CustomersPage::CustomersPage(core::WorkspaceController *ws, const QString &section, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_section(section), m_stack(new QStackedWidget(this))
{
    setObjectName(u"customers"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, &CustomersPage::rebuild);
    rebuild();
}

CustomersPage::~CustomersPage() = default;

void CustomersPage::openCustomer(const QString &shopId, qint64 customerId)
{
    // Static: it only posts the shop and customer to the shared open-request channel and touches
    // no page instance, so it works before any register exists.
    core::OpenRequest::customer().request(shopId, customerId);
}

core::CustomerApi CustomersPage::customers()
{
    // The worker is created once and parented to the page, so the register and the broadcast view
    // share it; each call wraps that same worker in a fresh CustomerApi value.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return core::CustomerApi(m_api);
}

void CustomersPage::setSection(const QString &section)
{
    m_section = section;
    rebuild();
}

void CustomersPage::rebuild()
{
    // Any section ending in "broadcast" shows the broadcast view; every other value, including an
    // empty one, shows the register.
    const bool broadcast = m_section.endsWith(u"broadcast"_s);
    if (!broadcast) {
        const bool allowed = m_ws && m_ws->can(u"customers"_s);
        const bool isRoster = m_roster && m_listSection == m_roster;
        // Rebuild only when nothing exists yet or the permission disagrees with the widget kind.
        // For example, with a roster shown and the permission revoked, isRoster is true and
        // allowed false, so the roster is replaced by the placeholder; with nothing changed, the
        // existing roster and its filters are kept.
        if (!m_listSection || isRoster != allowed) {
            // m_listSection is a QPointer, so deleting it is a no-op when it is null, and m_roster
            // turns null once the roster is deleted.
            delete m_listSection;
            if (allowed) {
                m_roster = new CustomerRosterView(m_ws, customers(), m_stack);
                m_listSection = m_roster;
            } else {
                m_listSection = noPermission(u"顧客名冊"_s, m_stack);
            }
            // Inserted at index 0 so the register stays first, while the broadcast section is
            // appended after it.
            m_stack->insertWidget(0, m_listSection);
        }
        m_stack->setCurrentWidget(m_listSection);
    } else {
        const bool allowed = m_ws && m_ws->can(u"broadcast"_s);
        // Both the real view and the placeholder live in the same pointer, so the cast is what
        // tells them apart.
        const bool isSection = qobject_cast<broadcast::BroadcastSectionView *>(m_broadcastSection) != nullptr;
        if (!m_broadcastSection || isSection != allowed) {
            delete m_broadcastSection;
            if (allowed) {
                const core::CustomerApi api = customers();
                // The broadcast API is built on the same worker as the customer API, so both views
                // use one connection.
                m_broadcastSection = new broadcast::BroadcastSectionView(m_ws, core::BroadcastApi(api.worker()), api,
                                                                         nullptr, m_stack);
            } else {
                m_broadcastSection = noPermission(u"群發訊息"_s, m_stack);
            }
            m_stack->addWidget(m_broadcastSection);
        }
        m_stack->setCurrentWidget(m_broadcastSection);
    }
}

// The customer register's registration.
PageDefinition customersPageDefinition()
{
    using S = core::CustomersSection;
    PageDefinition definition;
    definition.id = core::NavPage::customers;
    definition.element.title = u"顧客"_s;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::people;
    definition.element.guardLines = {u"加好友、傳訊息、預約過的客人自動存入顧客名冊"_s, u"標籤、備註、生日、到店次數與消費紀錄"_s,
                               u"依條件分眾群發 LINE 訊息，可排程"_s};
    // The factory takes the workspace and section from the page context and creates the page
    // without a parent.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new CustomersPage(c.ws, c.section); };
    // The permission names listed here are the same ones rebuild() checks with can() before
    // building each section.
    definition.sections = {
        {.value = int(S::list), .id = u"customers.list"_s, .group = u"customers"_s, .label = u"顧客名冊"_s,
         .icon = u"contacts"_s, .description = u"顧客資料、標籤、到店紀錄與消費"_s,
         .keywords = {u"顧客"_s, u"客戶"_s, u"會員"_s, u"名單"_s, u"crm"_s}, .permissions = {u"customers"_s},
         .place = 50},
        {.value = int(S::broadcast), .id = u"customers.broadcast"_s, .group = u"customers"_s,
         .label = u"群發訊息"_s, .icon = u"campaign"_s, .description = u"依標籤或到店紀錄分眾傳送 LINE 訊息"_s,
         .keywords = {u"群發"_s, u"推播"_s, u"廣播"_s, u"行銷"_s, u"broadcast"_s}, .permissions = {u"broadcast"_s},
         .place = 60},
    };
    return definition;
}

} // namespace pages
