/*
 * Builds the staff roster page: a header with refresh and inbox buttons, then a column holding
 * either one state view (upgrade, error, loading or empty) or the roster card, with the selected
 * member's performance panel inserted just below that card. load() asks the staff API for the
 * list, and render() picks the page state from staff support, the loaded items and the load error
 * before calling renderRoster(). renderRoster() feeds the model and adds, updates or drops the
 * panel. Switch changes and deletes put the member's id in m_busy until the server answers, which
 * blocks repeat changes and disables menu items. An open request, claimed at construction and
 * whenever it changes, chooses the selected member.
 */
#include "features/staff/staff_page.h"

#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/menu.h"
#include "features/staff/staff_dialogs.h"
#include "features/staff/staff_performance.h"
#include "features/staff/staff_roster.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::StaffMember;
using widgets::StaffSwitch;

namespace pages {

namespace {
// Ordinary notices stay three seconds; notices shown with error set stay six.
constexpr int kNoticeMs = 3000;
constexpr int kErrorNoticeMs = 6000;

// Yields the current workspace's id, or a null QString when the controller is gone or has no
// workspace; open requests are claimed against this value.
QString shopOf(const core::WorkspaceController *ws)
{
    return ws && ws->workspace() ? ws->workspace()->id : QString();
}

// A card around a placeholder.
QWidget *inCard(QWidget *child)
{
    // Pads the child by theme::space::lg on every side.
    auto *card = new kit::AppCard(child, QMargins(theme::space::lg, theme::space::lg, theme::space::lg, theme::space::lg));
    return card;
}
} // namespace

StaffPage::StaffPage(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent), m_ws(ws)
{
    setObjectName(u"staffPage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without view rights the page shows only the forbidden notice and returns early, leaving
    // m_body, m_model, m_info, m_card and m_list null. render() returns at once while m_state is
    // "forbidden", so those pointers are never touched.
    if (!core::canViewStaff(ws)) {
        m_state = u"forbidden"_s;
        outer->addWidget(new kit::ForbiddenState(u"員工名單只有店主、店長與櫃台可以查看。"_s, this));
        return;
    }
    QList<QWidget *> actions;
    // The refresh and inbox buttons exist only when the workspace supports staff. Otherwise
    // m_refresh and m_inbox stay null, and render() checks m_refresh before enabling it.
    if (core::staffSupported(ws)) {
        m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s);
        m_refresh->setObjectName(u"staffRefresh"_s);
        connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
        actions << m_refresh;
        if (core::canEditStaff(ws) && ws->can(u"inbox"_s)) {
            m_inbox = new kit::Button(u"到收件匣新增員工"_s, kit::Button::Variant::outlined, kit::Icon::personAdd);
            m_inbox->setObjectName(u"staffToInbox"_s);
            connect(m_inbox, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"inbox.all"_s); });
            actions << m_inbox;
        }
    }
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, theme::space::xl);
    m_column->setSpacing(theme::space::lg);
    auto *header = new kit::PageHeader(
        u"員工名單"_s,
        u"加入官方帳號的員工：LINE 通知開關、連結預約人員、查看業績。員工不需要登入 App（登入 App 的帳號在「App 帳號與權限」）。"_s,
        actions);
    m_body = new kit::PageBody(header, {content}, kMaxWidth, this);
    outer->addWidget(m_body);
    // load() leaves m_loading false only when it returns early for a missing workspace, so only
    // then is the pull indicator stopped here; otherwise the reply inside load() stops it.
    if (core::staffSupported(ws))
        m_body->setRefreshAction([this] {
            load();
            if (!m_loading)
                m_body->refreshDone();
        });

    m_model = new widgets::StaffRosterModel(this);
    m_info = new kit::Callout(
        u"員工可以在 LINE 傳「今天」「明天」「本週」「本月業績」查詢自己的預約與業績，傳「員工」會出現選單。"_s,
        kit::StatusTone::info, kit::Icon::info, {}, nullptr, content);
    m_info->hide();
    m_column->addWidget(m_info);
    // The list gets a pointer to the page's live busy set, so it can draw members awaiting a
    // server reply as busy.
    m_list = new widgets::StaffRosterList(m_model, &m_busy, core::canEditStaff(ws));
    // Each row signal is turned into a member id right away; the handlers then look the member up
    // by id in m_items.
    connect(m_list, &widgets::StaffRosterList::rowTapped, this,
            [this](int row) { toggleSelection(m_model->member(row).id); });
    connect(m_list, &widgets::StaffRosterList::copyRequested, this,
            [this](int row) { copyLineId(m_model->member(row).id); });
    connect(m_list, &widgets::StaffRosterList::switchToggled, this, [this](int row, StaffSwitch which, bool on) {
        changeSwitch(m_model->member(row).id, which, on);
    });
    connect(m_list, &widgets::StaffRosterList::menuRequested, this, &StaffPage::showMenu);
    m_card = new kit::SectionCard(u"員工"_s, QString(), kit::Icon::badge, m_list, QMargins(0, 0, 0, theme::space::xs),
                                  nullptr, u"settings"_s, true, content);
    m_card->setObjectName(u"staffRosterCard"_s);
    m_card->hide();
    m_column->addWidget(m_card);
    m_column->addStretch(1);

    // A request made before the page opened selects that member.
    m_selectedId = core::OpenRequest::staff().claim(shopOf(ws));
    // Requests made after construction arrive through takeOpenRequest().
    connect(&core::OpenRequest::staff(), &core::OpenRequest::changed, this, &StaffPage::takeOpenRequest);
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, [this] {
            if (!m_items && !m_loading && core::staffSupported(m_ws))
                load();
            else
                render();
        });
    // render() runs before load(), so the loading skeleton or the upgrade card appears at once.
    render();
    if (core::staffSupported(ws))
        load();
}

StaffPage::~StaffPage() = default;

core::WorkerApi *StaffPage::api()
{
    // Created on first use and parented to the page, so every staff request and the performance
    // panel share one WorkerApi.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return m_api;
}

core::StaffApi StaffPage::staffApi()
{
    // Returns a new StaffApi on each call, wrapped around the shared WorkerApi.
    return core::StaffApi(api());
}

void StaffPage::takeOpenRequest()
{
    // Returns when the shared request has no value. Otherwise it claims the request for this shop;
    // when claim() yields nothing, the current selection is kept.
    if (!core::OpenRequest::staff().value())
        return;
    const std::optional<qint64> id = core::OpenRequest::staff().claim(shopOf(m_ws));
    if (!id)
        return;
    select(id);
}

std::optional<StaffMember> StaffPage::memberById(qint64 id) const
{
    // Linear search by id. It returns a copy, and nothing while no list has loaded.
    if (m_items)
        for (const auto &m : *m_items)
            if (m.id == id)
                return m;
    return std::nullopt;
}

void StaffPage::replaceMember(const StaffMember &m)
{
    // Overwrites every entry with the same id in place and does nothing before the first load.
    // Only m_items changes, so callers follow with renderRoster() to push the change to the model.
    if (!m_items)
        return;
    for (auto &item : *m_items)
        if (item.id == m.id)
            item = m;
}

void StaffPage::notice(const QString &text, bool error)
{
    // Hides any notice still showing first, so quick successive actions replace each other's
    // notices instead of stacking them.
    kit::hideFloatingNotice(this);
    kit::NoticeOptions o;
    o.error = error;
    o.durationMs = error ? kErrorNoticeMs : kNoticeMs;
    kit::showFloatingNotice(this, text, o);
}

// ---- loading and state

void StaffPage::load()
{
    if (!m_ws)
        return;
    m_loading = true;
    // Each load gets a number. With loads 3 and 4 both in flight, only reply 4 calls
    // refreshDone(), although each reply is applied as it arrives.
    const int number = ++m_loads;
    // Clearing the previous error lets render() show the skeleton instead of the error callout
    // while no list exists yet.
    m_loadError.clear();
    render();
    staffApi().list(this, [this, number](const core::ApiResult<QList<StaffMember>> &r) {
        m_loading = false;
        // A pull's turning indicator stops with the newest load.
        if (number == m_loads)
            m_body->refreshDone();
        // A failed reload keeps any list from an earlier success; render() shows the error view
        // only while no list has ever loaded.
        if (!r.ok()) {
            m_loadError = core::staffErrorText(r.error());
            render();
            return;
        }
        m_items = r.value();
        // A selected id that is missing from the new list is dropped. Then the first active member
        // in server order is selected; with no active member, nothing is selected.
        if (m_selectedId && !memberById(*m_selectedId))
            m_selectedId.reset();
        if (!m_selectedId)
            for (const auto &m : *m_items)
                if (m.active) {
                    m_selectedId = m.id;
                    break;
                }
        render();
    });
}

void StaffPage::render()
{
    // The forbidden page never built its widgets, so nothing below may run.
    if (m_state == "forbidden"_L1)
        return;
    if (m_refresh)
        m_refresh->setEnabled(!m_loading);
    QString state;
    // Priority order: upgrade beats everything, error applies only while no list exists, loading
    // applies while there is neither a list nor an error, and then the list decides between empty
    // and roster.
    if (!core::staffSupported(m_ws))
        state = u"upgrade"_s;
    else if (!m_items && !m_loadError.isEmpty())
        state = u"error"_s;
    else if (!m_items)
        state = u"loading"_s;
    else if (m_items->isEmpty())
        state = u"empty"_s;
    else
        state = u"roster"_s;
    // The state view is rebuilt when the state changes, and on every render in the error state, so
    // a second failure shows its new message.
    const bool rebuild = state != m_state || state == "error"_L1;
    m_state = state;
    if (rebuild && m_stateView) {
        m_column->removeWidget(m_stateView);
        m_stateView->hide();
        m_stateView->deleteLater();
        m_stateView = nullptr;
    }
    // The roster state has no state view; it uses m_info and m_card, which are toggled below.
    if (rebuild && state != "roster"_L1) {
        QWidget *view = nullptr;
        if (state == "upgrade"_L1) {
            kit::EmptyState::Options o;
            o.group = u"settings"_s;
            if (m_ws && m_ws->can(u"cloud"_s)) {
                auto *go = new kit::Button(u"前往更新"_s, kit::Button::Variant::filled, kit::Icon::systemUpdate);
                go->setObjectName(u"staffUpgradeGo"_s);
                connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"settings.cloud"_s); });
                o.action = go;
            }
            view = inCard(new kit::EmptyState(kit::Icon::systemUpdate, u"需要先把雲端客服更新到 0.10.0"_s,
                                              core::staffUpgradeBody(core::workerVersionOf(m_ws)), o));
        } else if (state == "error"_L1) {
            auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
            retry->setObjectName(u"staffRetry"_s);
            connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
            view = new kit::Callout(m_loadError, kit::StatusTone::danger, kit::Icon::error, u"無法載入員工名單"_s,
                                    retry);
        } else if (state == "loading"_L1) {
            view = new kit::SkeletonCard(4);
        } else {
            kit::EmptyState::Options o;
            o.group = u"settings"_s;
            o.points = {u"可以分別開關預約通知、全店預約通知與轉真人通知"_s,
                        u"連結預約人員後，可以看業績，員工也能在 LINE 查詢自己的預約"_s};
            if (m_ws && m_ws->can(u"inbox"_s)) {
                auto *go = new kit::Button(u"前往收件匣"_s, kit::Button::Variant::filled, kit::Icon::forum);
                go->setObjectName(u"staffEmptyInbox"_s);
                connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"inbox.all"_s); });
                o.action = go;
            }
            view = inCard(new kit::EmptyState(
                kit::Icon::badge, u"還沒有員工"_s,
                u"請員工加入官方帳號並傳任一訊息，再到客服收件匣打開他的對話按「設為員工」。"_s, o));
        }
        view->setObjectName(u"staffStateView"_s);
        m_stateView = view;
        // Inserted at index 0, so the state view sits above the hidden info callout and roster
        // card.
        m_column->insertWidget(0, view);
    }
    const bool roster = state == "roster"_L1;
    m_info->setVisible(roster);
    m_card->setVisible(roster);
    // Runs in every state, so leaving the roster state also removes an open panel.
    renderRoster();
}

void StaffPage::renderRoster()
{
    const bool roster = m_state == "roster"_L1;
    if (roster) {
        m_model->setMembers(*m_items);
        m_model->setSelectedId(m_selectedId);
        m_card->header()->setSubtitle(widgets::staffRosterSubtitle(*m_items));
    }
    // A selection counts only in the roster state, and only while its id is still in m_items.
    const std::optional<StaffMember> selected =
        roster && m_selectedId ? memberById(*m_selectedId) : std::optional<StaffMember>();
    // A panel showing a different member is removed rather than reused.
    if (m_panel && (!selected || m_panel->member().id != selected->id)) {
        m_column->removeWidget(m_panel);
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (!selected)
        return;
    // For the same member the panel is updated in place; setMember() reloads its figures only when
    // the linked resource changed.
    if (m_panel) {
        m_panel->setMember(*selected);
        return;
    }
    // A fresh panel for each member: it keeps nothing of the previous one.
    m_panel = new widgets::StaffPerformancePanel(m_ws, staffApi(), *selected, core::StaffPeriod::month,
                                                 [this] { select(std::nullopt); });
    // Placed directly after the roster card in the column.
    m_column->insertWidget(m_column->indexOf(m_card) + 1, m_panel);
}

void StaffPage::select(std::optional<qint64> id)
{
    // Outside the roster state only the id is stored; the next render() applies it.
    m_selectedId = id;
    if (m_state == "roster"_L1)
        renderRoster();
}

void StaffPage::toggleSelection(qint64 id)
{
    // Tapping the selected member again clears the selection; tapping another member selects that
    // one.
    select(m_selectedId == id ? std::nullopt : std::optional<qint64>(id));
}

// ---- changes

void StaffPage::changeSwitch(qint64 id, StaffSwitch which, bool on)
{
    // Ignored while a request for the same member is pending, or when the user lacks edit rights.
    if (m_busy.contains(id) || !core::canEditStaff(m_ws))
        return;
    const std::optional<StaffMember> before = memberById(id);
    if (!before)
        return;
    // Optimistic update: the new switch value reaches m_items and the model before the server
    // answers, and the member is marked busy meanwhile.
    const StaffMember changed = widgets::withStaffSwitch(*before, which, on);
    replaceMember(changed);
    m_busy.insert(id);
    renderRoster();
    // Only the member's row is repainted, and only if the model still has it.
    if (const int row = m_model->rowOf(id); row >= 0)
        m_list->update(m_list->geometry(row).row);
    // The pre-change copy is captured so a failure can restore it.
    const StaffMember was = *before;
    staffApi().update(was, changed, this, [this, was, which, on](const core::ApiResult<StaffMember> &r) {
        m_busy.remove(was.id);
        // On success the server's member replaces the optimistic one. On failure the old copy
        // comes back and an error notice shows for six seconds.
        if (r.ok()) {
            replaceMember(r.value());
            notice(widgets::staffSwitchNotice(r.value(), which, on));
        } else {
            replaceMember(was);
            notice(u"儲存失敗："_s + core::staffErrorText(r.error()), true);
        }
        renderRoster();
        if (const int row = m_model->rowOf(was.id); row >= 0)
            m_list->update(m_list->geometry(row).row);
    });
}

void StaffPage::copyLineId(qint64 id)
{
    const std::optional<StaffMember> m = memberById(id);
    if (!m)
        return;
    // Copies the member's LINE user id to the system clipboard and confirms with the member's
    // label.
    QGuiApplication::clipboard()->setText(m->lineUserId);
    notice(u"已複製 "_s + m->label() + u" 的 LINE userId"_s);
}

void StaffPage::showMenu(int row, const QPoint &globalPos)
{
    const StaffMember m = m_model->member(row);
    // The menu deletes itself on close. Edit and delete are disabled while the member is busy, but
    // the performance toggle stays available. Every action captures the member id rather than the
    // row.
    auto *menu = new kit::Menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool isBusy = m_busy.contains(m.id);
    QAction *editAction = menu->addAction(kit::makeIcon(kit::Icon::editNote, theme::AppTheme::scheme().onSurface),
                                          u"編輯"_s);
    editAction->setEnabled(!isBusy);
    connect(editAction, &QAction::triggered, this, [this, id = m.id] { edit(id); });
    QAction *perf = menu->addAction(kit::makeIcon(kit::Icon::barChart, theme::AppTheme::scheme().onSurface),
                                    m_selectedId == m.id ? u"收起業績"_s : u"查看業績"_s);
    connect(perf, &QAction::triggered, this, [this, id = m.id] { toggleSelection(id); });
    menu->addSeparator();
    QAction *del = menu->addDanger(u"刪除"_s);
    del->setEnabled(!isBusy);
    connect(del, &QAction::triggered, this, [this, id = m.id] { remove(id); });
    menu->popup(globalPos);
}

void StaffPage::edit(qint64 id)
{
    const std::optional<StaffMember> m = memberById(id);
    // The same guards as the switch: the member must exist, must not be busy, and the user must be
    // allowed to edit.
    if (!m || m_busy.contains(id) || !core::canEditStaff(m_ws))
        return;
    const StaffMember before = *m;
    widgets::showStaffEditDialog(
        this, api(), before,
        [self = QPointer<StaffPage>(this), before](std::optional<StaffMember> saved) {
            if (!self || !saved)
                return;
            // Usually the saved copy alone updates m_items. A rename of a member with a linked
            // resource also reloads the whole list.
            self->replaceMember(*saved);
            self->renderRoster();
            self->notice(u"已儲存「"_s + saved->label() + u"」"_s);
            // The Worker renames the linked resource with the member.
            if (saved->name != before.name && saved->resourceId)
                self->load();
        });
}

void StaffPage::remove(qint64 id)
{
    const std::optional<StaffMember> m = memberById(id);
    if (!m || m_busy.contains(id) || !core::canEditStaff(m_ws))
        return;
    const StaffMember member = *m;
    // Nothing happens until the user confirms. The member is copied first so its label and linked
    // resource name remain available for the notice after it leaves the list.
    widgets::confirmStaffDelete(this, member, [self = QPointer<StaffPage>(this), member](bool ok) {
        if (!self || !ok)
            return;
        // Marked busy while the delete is pending, which disables its menu items and switches.
        self->m_busy.insert(member.id);
        self->renderRoster();
        self->m_list->update();
        self->staffApi().remove(member.id, self, [self, member](const core::ApiResult<core::ApiNothing> &r) {
            if (!self)
                return;
            self->m_busy.remove(member.id);
            // On failure the member stays listed and only the busy mark is lifted.
            if (!r.ok()) {
                self->notice(u"刪除失敗："_s + core::staffErrorText(r.error()), true);
                self->m_list->update();
                return;
            }
            // On success the member is filtered out of m_items and a cleared selection is reset. A
            // full render() follows, so deleting the last member switches the page to the empty
            // state.
            if (self->m_items) {
                QList<StaffMember> kept;
                for (const auto &item : std::as_const(*self->m_items))
                    if (item.id != member.id)
                        kept << item;
                self->m_items = kept;
            }
            if (self->m_selectedId == member.id)
                self->m_selectedId.reset();
            QString text = u"已刪除「"_s + member.label() + u"」"_s;
            if (member.resourceId)
                text += u"，人員「"_s + member.resourceName + u"」已解除連結"_s;
            self->notice(text);
            self->render();
        });
    });
}

// The staff list's registration; its place in the order is among the
// settings, where the list used to be.
PageDefinition staffPageDefinition()
{
    PageDefinition definition;
    definition.id = core::NavPage::staff;
    definition.openRequest = &core::OpenRequest::staff;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::badge;
    definition.element.guardLines = {u"記錄加入官方帳號的員工"_s, u"通知開關、連結預約人員與業績"_s};
    // The page is built from the context's workspace controller alone, with no parent given here.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new StaffPage(c.ws); };
    // One section in group staff at place 280, found through these keywords, with the settings and
    // inbox permissions listed.
    definition.sections = {
        {.id = u"staff.list"_s, .group = u"staff"_s, .label = u"員工名單"_s, .icon = u"groups"_s,
         .description = u"加入官方帳號的員工：通知開關、連結預約人員與業績"_s,
         .keywords = {u"員工"_s, u"staff"_s, u"業績"_s, u"userId"_s, u"LINE 員工"_s, u"設計師"_s, u"通知名單"_s},
         .permissions = {u"settings"_s, u"inbox"_s}, .place = 280},
    };
    return definition;
}

} // namespace pages
