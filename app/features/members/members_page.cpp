/*
 * Shows the workspace's members to users with the "members" permission: counters, a table of owner
 * and members, an empty state, a load-error callout and the role cards. Loads and member actions
 * only change state fields (list, errors, busy ids, loading); render() then rebuilds every visible
 * part from those fields and is called after each change. Each action goes through runAction,
 * which marks the row busy, calls the API, shows a notice and reloads before clearing the busy
 * mark. Loads and resource reads are numbered, so only the newest answer is kept. A timer repaints
 * the busy rows' menu boxes while any row is busy and the list is shown.
 */
#include "features/members/public/members_page.h"

#include "core/worker_api.h"
#include "features/members/data/assignable_resources_read.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/menu.h"
#include "features/members/member_dialogs.h"
#include "features/members/member_roles.h"
#include "features/members/member_rows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>

using namespace Qt::StringLiterals;
using kit::Icon;
using models::Member;

namespace pages {

namespace {

// Error notices stay twice as long as success notices.
constexpr int kNoticeMs = 3000;
constexpr int kLongNoticeMs = 6000;
// The layout already adds lg between items, so the spacing added before the role cards makes the
// total gap 32.
constexpr int kRolesGap = 32;
// Roughly 30 spinner frames a second.
constexpr int kSpinFrameMs = 33;

// Shared by menuItems and showMenu, so both give the same first entry.
QString menuEdit()
{
    return u"更改角色與負責項目"_s;
}

} // namespace

MembersPage::MembersPage(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent), m_ws(ws), m_api(ws)
{
    setObjectName(u"membersPage"_s);
    m_refresh = new kit::IconButton(Icon::refresh, u"重新整理"_s);
    m_refresh->setObjectName(u"membersRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
    m_invite = new kit::Button(u"邀請員工"_s, kit::Button::Variant::filled, Icon::personAdd);
    m_invite->setObjectName(u"membersInvite"_s);
    connect(m_invite, &QAbstractButton::clicked, this, [this] { invite(); });

    m_content = new QWidget;
    m_content->setObjectName(u"membersContent"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, theme::space::xxxl);
    column->setSpacing(theme::space::lg);

    // Shown instead of the main column and the header buttons whenever render finds the permission
    // missing.
    m_forbidden = new kit::ForbiddenState(u"這個頁面需要店主或店長的權限。如果你需要使用，請向店主確認你的角色。"_s);
    m_forbidden->setObjectName(u"membersForbidden"_s);
    column->addWidget(m_forbidden);

    m_main = new QWidget(m_content);
    auto *main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(theme::space::lg);
    column->addWidget(m_main);

    // The layout order is: counters, member card, error callout, then the role cards.
    buildCounters(main);

    buildMemberCard(main);

    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
    retry->setObjectName(u"membersRetry"_s);
    connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
    // Shown in place of the counters and the card only when a load fails before any list has
    // arrived.
    m_errorCallout = new kit::Callout(QString(), kit::StatusTone::danger, Icon::error, u"無法載入員工清單"_s, retry);
    m_errorCallout->setObjectName(u"membersLoadError"_s);
    m_errorCallout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    main->addWidget(m_errorCallout);

    main->addSpacing(kRolesGap - theme::space::lg);
    m_roles = new widgets::RolesSection(m_main);
    main->addWidget(m_roles);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new kit::PageHeader(u"App 帳號與權限"_s,
                                       u"邀請同事用自己的官網帳號登入 App，並依角色決定每個人能使用的功能。"_s,
                                       {m_refresh, m_invite}, nullptr, std::nullopt, true);
    m_body = new kit::PageBody(header, {m_content}, kMaxWidth, this);
    m_body->setRefreshAction([this] { load(); });
    // Ends the page body's refresh indicator when a load answer has been handled.
    connect(this, &MembersPage::loadFinished, m_body, &kit::PageBody::refreshDone);
    outer->addWidget(m_body);

    // Must come after buildMemberCard, because the spin timer filters and repaints m_listView.
    buildSpin();

    // Re-renders on workspace changes, since allowed() reads the workspace's permission.
    if (m_ws)
        connect(m_ws, &core::WorkspaceController::changed, this, &MembersPage::render);
    // The first render shows the skeleton, or the forbidden state, before any load.
    render();
    // The first load starts once the page stands, also without the permission.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

void MembersPage::buildCounters(QVBoxLayout *main)
{
    // Counters.
    m_counters = new QWidget(m_main);
    m_counters->setObjectName(u"membersCounters"_s);
    // eventFilter flips this between a row and a column as the counters' width changes.
    m_counterLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_counters);
    m_counterLayout->setContentsMargins(0, 0, 0, 0);
    m_counterLayout->setSpacing(theme::space::md);
    // Each tile starts with a dash value and stretch 1, so the tiles share the row equally.
    const auto tile = [this](const QString &label, const QString &unit, Icon icon, theme::ColorFn color,
                             const QString &group, const QString &name) {
        kit::StatTile::Options o;
        o.unit = unit;
        o.colorFn = std::move(color);
        o.group = group;
        auto *t = new kit::StatTile(label, u"—"_s, icon, o, m_counters);
        t->setObjectName(name);
        m_counterLayout->addWidget(t, 1);
        return t;
    };
    // The tiles read their colours from the theme in force.
    m_active = tile(u"使用中"_s, u"位員工"_s, Icon::checkCircle, [] { return theme::AppTheme::tokens().success; },
                    {}, u"membersActive"_s);
    m_invited = tile(u"邀請中"_s, u"位"_s, Icon::mail, [] { return theme::AppTheme::tokens().warning; },
                     {}, u"membersInvited"_s);
    // The disabled tile gets no colour function and uses the "settings" group.
    m_disabled = tile(u"已停用"_s, u"位"_s, Icon::block, {}, u"settings"_s, u"membersDisabled"_s);
    // Resizes of the counters reach eventFilter.
    m_counters->installEventFilter(this);
    main->addWidget(m_counters);
}

// The member card: placeholder rows, then the table or the empty state.
void MembersPage::buildMemberCard(QVBoxLayout *main)
{
    auto *cardBody = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    // Four placeholder rows at the wide row height are shown until the first list arrives.
    m_skeleton = new kit::SkeletonList(4, true, widgets::MemberRowDelegate::kRowHeight);
    m_skeleton->setObjectName(u"membersSkeleton"_s);
    cardColumn->addWidget(m_skeleton);
    buildTable();
    cardColumn->addWidget(m_table);
    auto *emptyAction = new kit::Button(u"邀請員工"_s, kit::Button::Variant::filled, Icon::personAdd);
    emptyAction->setObjectName(u"membersEmptyInvite"_s);
    connect(emptyAction, &QAbstractButton::clicked, this, [this] { invite(); });
    kit::EmptyState::Options empty;
    empty.group = u"settings"_s;
    empty.compact = true;
    empty.action = emptyAction;
    m_empty = new kit::EmptyState(Icon::group, u"還沒有員工"_s,
                                  u"按右上角「邀請員工」，對方會收到 Email 邀請，用官網帳號登入 App 後就能協助處理收件匣與預約。"_s,
                                  empty);
    m_empty->setObjectName(u"membersEmpty"_s);
    // The skeleton, table and empty state are stacked here; render picks which of them are
    // visible.
    cardColumn->addWidget(m_empty);
    m_card = new kit::SectionCard(u"成員"_s, QString(), Icon::group, cardBody, QMargins(0, 0, 0, theme::space::sm), nullptr,
                                  u"settings"_s, true);
    m_card->setObjectName(u"membersCard"_s);
    main->addWidget(m_card);
}

// The heading and the painted rows.
void MembersPage::buildTable()
{
    m_table = new QWidget;
    m_table->setObjectName(u"membersTable"_s);
    auto *tableColumn = new QVBoxLayout(m_table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    m_head = new widgets::MemberTableHead(m_table);
    tableColumn->addWidget(m_head);
    // The model and delegate belong to the page, not to the view.
    m_model = new widgets::MemberListModel(this);
    m_delegate = new widgets::MemberRowDelegate(this);
    m_listView = new QListView(m_table);
    m_listView->setObjectName(u"membersList"_s);
    m_listView->setModel(m_model);
    m_listView->setItemDelegate(m_delegate);
    // Tracking and hover let the delegate see State_MouseOver, which it needs for the button's
    // hover circle and its tooltips.
    m_listView->setMouseTracking(true);
    m_listView->viewport()->setAttribute(Qt::WA_Hover);
    m_listView->setFrameShape(QFrame::NoFrame);
    // Rows are never selected or focused; every action goes through the menu button.
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setFocusPolicy(Qt::NoFocus);
    // No scroll bars: layoutTable fixes the view's height to the sum of its rows, so the page
    // scrolls instead.
    m_listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->viewport()->setAutoFillBackground(false);
    m_listView->setStyleSheet(u"QListView { background: transparent; }"_s);
    connect(m_delegate, &widgets::MemberRowDelegate::menuRequested, this, &MembersPage::showMenu);
    tableColumn->addWidget(m_listView);
    // Resizes of the table switch rows between the wide and the narrow form.
    m_table->installEventFilter(this);
}

// Turns the busy rows' rings: only while a row is busy and shown.
void MembersPage::buildSpin()
{
    m_spin = new QTimer(this);
    m_spin->setInterval(kSpinFrameMs);
    // The view's Show event restarts the timer if rows became busy while it was hidden.
    m_listView->installEventFilter(this);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // The timer stops itself once nothing is busy or the list is hidden; render or the Show
        // event starts it again.
        if (m_busy.isEmpty() || !m_listView->isVisible()) {
            m_spin->stop();
            return;
        }
        // Only the busy rows' menu boxes are repainted, not whole rows.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (const widgets::MemberEntry *e = m_model->entryAt(row); e && e->busy)
                m_listView->viewport()->update(
                    widgets::MemberRowDelegate::menuBox(m_listView->visualRect(m_model->index(row))));
        }
    });
}

MembersPage::~MembersPage() = default;

bool MembersPage::allowed() const
{
    // Without a workspace controller the page is always forbidden.
    return m_ws && m_ws->can(u"members"_s);
}

QStringList MembersPage::assignableRoles() const
{
    // Until a list has loaded, the roles offered are frontdesk and staff.
    return m_list ? m_list->assignableRoles : QStringList{u"frontdesk"_s, u"staff"_s};
}

bool MembersPage::spinning() const
{
    return m_spin->isActive();
}

QAbstractButton *MembersPage::refreshButton() const
{
    return m_refresh;
}

QAbstractButton *MembersPage::inviteButton() const
{
    return m_invite;
}

// Same order as showMenu. For example, an invited, enabled member who has not joined gets four
// items: edit, resend, disable, then cancel and remove.
QStringList MembersPage::menuItems(const Member &member)
{
    QStringList items{menuEdit()};
    if (member.invited())
        items << u"重新寄送邀請"_s;
    items << (member.disabled() ? u"重新啟用"_s : u"停用"_s);
    items << (member.joined ? u"移除"_s : u"取消邀請並移除"_s);
    return items;
}

// --- loading ---

void MembersPage::load()
{
    loadThen({});
}

// Loads are numbered: only the newest one's answer is kept, so an older
// answer that arrives late never replaces a newer list.
void MembersPage::loadThen(std::function<void()> then)
{
    // Callbacks queue up across loads and all run after the first answer that is not discarded,
    // including those queued by loads it superseded.
    if (then)
        m_afterLoad.append(std::move(then));
    // Only the answer carrying the newest number is used.
    const quint64 seq = ++m_loadSeq;
    m_loading = true;
    // The error is cleared, but m_list is kept, so the old list stays visible while reloading.
    m_loadError.reset();
    render();
    // Assignable resources are reloaded with each list load.
    loadResources();
    m_api.list(this, [this, seq](const core::ApiResult<models::MemberList> &r) {
        if (seq != m_loadSeq)
            return;
        // A failed load keeps the previous list; render shows the callout only when there was no
        // list yet.
        if (r.ok())
            m_list = r.value();
        else
            m_loadError = r.errorText();
        m_loading = false;
        render();
        // The queue is taken out before the calls, so a callback that starts a load queues into a
        // fresh list.
        const auto waiting = std::exchange(m_afterLoad, {});
        for (const auto &fn : waiting)
            fn();
        Q_EMIT loadFinished();
    });
}

core::WorkerApi *MembersPage::worker()
{
    // Created on first use and owned by the page.
    if (!m_worker)
        m_worker = new core::WorkerApi(m_ws, this);
    return m_worker;
}

void MembersPage::loadResources()
{
    // The number moves forward even on the early return, so an older read still in flight is
    // discarded.
    const quint64 seq = ++m_resourceSeq;
    // Without a deployed workspace no read is made; the message reaches the dialogs and is shown
    // through the next render.
    if (!m_ws || !m_ws->workspace() || !m_ws->workspace()->deployed()) {
        m_resourceError = u"雲端客服尚未部署，暫時無法綁定人員／資源"_s;
        return;
    }
    core::readAssignableResources(worker(), this, [this, seq](const auto &r) {
        if (seq != m_resourceSeq)
            return;
        if (!r.ok()) {
            m_resourceError = u"無法載入人員與資源："_s + r.errorText();
            render();
            return;
        }
        const auto &list = r.value();
        // An answer that succeeds but has no list counts as a data-format error; m_resources keeps
        // its last value.
        if (!list) {
            m_resourceError = u"無法載入人員與資源：資料格式錯誤"_s;
            render();
            return;
        }
        m_resources = *list;
        render();
    });
}

// --- actions ---

void MembersPage::notice(const QString &text, bool error)
{
    // The previous notice is hidden first, so at most one is shown at a time.
    kit::hideFloatingNotice(this);
    kit::NoticeOptions options;
    options.durationMs = error ? kLongNoticeMs : kNoticeMs;
    options.error = error;
    kit::showFloatingNotice(this, text, options);
}

void MembersPage::runAction(qint64 id, const Request &request, const QString &successText)
{
    // The row shows its ring and its menu goes inert until done() runs.
    m_busy.insert(id);
    render();
    // The answer may arrive after the page is gone, so every use goes through the guard.
    const QPointer<MembersPage> self(this);
    request([self, id, successText](const std::optional<core::ApiError> &error,
                                     const std::optional<models::InviteResult> &invite) {
        if (!self)
            return;
        MembersPage *page = self;
        // Clears the busy mark; when used as a load callback, the ring stays until the reloaded
        // list has been rendered.
        const auto done = [self, id] {
            if (!self)
                return;
            self->m_busy.remove(id);
            self->render();
        };
        // On failure the busy mark is cleared without a reload.
        if (error) {
            page->notice(core::errorText(*error), true);
            done();
            return;
        }
        // When the answer carries a link to show, the dialog replaces the notice, and the reload
        // waits until the dialog's callback.
        if (invite && invite->showsLink()) {
            page->m_linkDialog = widgets::showInviteLinkDialog(page, *invite->inviteUrl, [self, done] {
                if (self)
                    self->loadThen(done);
            });
            return;
        }
        // A created invitation whose mail was not sent gets the long error notice instead of the
        // success text.
        if (invite && !invite->mailSent)
            page->notice(u"邀請已建立，但 Email 沒有寄出。請稍後在成員的「更多」選單按「重新寄送邀請」。"_s, true);
        else
            page->notice(successText);
        page->loadThen(done);
    });
}

void MembersPage::invite()
{
    // Blocks a second invite while one is running, and a second dialog while one is open.
    if (m_busy.contains(kInviteBusy) || (m_dialog && m_dialog->isVisible()))
        return;
    widgets::MemberDialog::Inputs inputs;
    inputs.resources = m_resources;
    inputs.resourceError = m_resourceError;
    inputs.assignableRoles = assignableRoles();
    // The dialog deletes itself on close; m_dialog is only used to check whether one is still
    // showing.
    auto *dialog = new widgets::MemberDialog(inputs, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // Canceled dialogs and dialogs without a valid form do nothing.
        if (result != QDialog::Accepted || !dialog->form())
            return;
        const models::MemberForm form = *dialog->form();
        // The invite is tracked under kInviteBusy, which disables both invite buttons through
        // render.
        runAction(
            kInviteBusy,
            [this, form](Finish finish) {
                m_api.invite(form.email, form.name, form.resourceIds, form.role, this,
                             [finish](const core::ApiResult<models::InviteResult> &r) {
                                 if (r.ok())
                                     finish(std::nullopt, r.value());
                                 else
                                     finish(r.error(), std::nullopt);
                             });
            },
            u"已寄出邀請給 "_s + form.email);
    });
    dialog->open();
}

void MembersPage::resend(const Member &member)
{
    const qint64 id = member.id;
    runAction(
        id,
        [this, id](Finish finish) {
            m_api.resend(id, this, [finish](const core::ApiResult<models::InviteResult> &r) {
                if (r.ok())
                    finish(std::nullopt, r.value());
                else
                    finish(r.error(), std::nullopt);
            });
        },
        u"已重新寄出邀請給 "_s + member.email);
}

namespace {

// Adapts a call that answers nothing to an action's finish.
core::MembersApi::DoneCallback finishing(const std::function<void(const std::optional<core::ApiError> &,
                                                                  const std::optional<models::InviteResult> &)> &finish)
{
    // Adapts API calls that return no value: there is never an InviteResult, so runAction always
    // takes its notice path.
    return [finish](const core::ApiResult<core::ApiNothing> &r) {
        finish(r.ok() ? std::nullopt : std::optional<core::ApiError>(r.error()), std::nullopt);
    };
}

} // namespace

void MembersPage::edit(const Member &member)
{
    if (m_dialog && m_dialog->isVisible())
        return;
    widgets::MemberDialog::Inputs inputs;
    inputs.member = member;
    inputs.resources = m_resources;
    inputs.resourceError = m_resourceError;
    inputs.assignableRoles = assignableRoles();
    auto *dialog = new widgets::MemberDialog(inputs, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, member](int result) {
        if (result != QDialog::Accepted || !dialog->form())
            return;
        const models::MemberForm form = *dialog->form();
        core::MembersApi::Changes changes;
        changes.name = form.name;
        changes.role = form.role;
        // Only staff keep bound resources. Changing a staff member to frontdesk sends an empty
        // list.
        changes.resourceIds = form.role == "staff"_L1 ? form.resourceIds : QList<qint64>();
        const qint64 id = member.id;
        runAction(
            id, [this, id, changes](Finish finish) { m_api.update(id, changes, this, finishing(finish)); },
            u"已更新 "_s + member.displayName());
    });
    dialog->open();
}

void MembersPage::disable(const Member &member)
{
    const QPointer<MembersPage> self(this);
    // Disabling needs a confirmation; the guard covers a page deleted while the question is open.
    m_confirm = widgets::askAboutMember(
        this, u"停用 "_s + member.displayName() + u"？"_s,
        u"停用後對方無法再進入這個店家，資料與紀錄都會保留，之後可以重新啟用。"_s, u"停用"_s,
        [self, member](bool yes) {
            if (!yes || !self)
                return;
            const qint64 id = member.id;
            MembersPage *page = self;
            page->runAction(
                id, [page, id](Finish finish) { page->m_api.setDisabled(id, true, page, finishing(finish)); },
                u"已停用 "_s + member.displayName());
        });
}

// Enabling runs at once, without a confirmation.
void MembersPage::enable(const Member &member)
{
    const qint64 id = member.id;
    runAction(
        id, [this, id](Finish finish) { m_api.setDisabled(id, false, this, finishing(finish)); },
        u"已重新啟用 "_s + member.displayName());
}

void MembersPage::remove(const Member &member)
{
    // The warning text depends on whether the member is still only invited.
    const QString text = member.invited() ? u"邀請會失效，對方無法再用這封邀請加入。"_s
                                          : u"對方將無法再進入這個店家。他的官網帳號不會被刪除，過去的操作紀錄也會保留。"_s;
    const QPointer<MembersPage> self(this);
    m_confirm = widgets::askAboutMember(this, u"移除 "_s + member.displayName() + u"？"_s, text, u"移除"_s,
                                        [self, member](bool yes) {
                                            if (!yes || !self)
                                                return;
                                            const qint64 id = member.id;
                                            MembersPage *page = self;
                                            page->runAction(
                                                id,
                                                [page, id](Finish finish) {
                                                    page->m_api.remove(id, page, finishing(finish));
                                                },
                                                u"已移除 "_s + member.displayName());
                                        });
}

void MembersPage::showMenu(int row, const QPoint &globalPos)
{
    const widgets::MemberEntry *entry = m_model->entryAt(row);
    // Checks the same conditions under which the delegate draws the button.
    if (!entry || entry->owner || entry->busy || !entry->canManage)
        return;
    // A copy is taken because render replaces the model's entries; the actions capture this copy.
    const Member member = entry->member;
    auto *menu = new kit::Menu(this);
    menu->setObjectName(u"membersMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(menuEdit(), this, [this, member] { edit(member); });
    if (member.invited())
        menu->addAction(u"重新寄送邀請"_s, this, [this, member] { resend(member); });
    if (member.disabled())
        menu->addAction(u"重新啟用"_s, this, [this, member] { enable(member); });
    else
        menu->addAction(u"停用"_s, this, [this, member] { disable(member); });
    menu->addSeparator();
    // Removal is set apart below a separator and added as a danger item.
    connect(menu->addDanger(member.joined ? u"移除"_s : u"取消邀請並移除"_s), &QAction::triggered, this,
            [this, member] { remove(member); });
    menu->popup(globalPos);
}

// --- drawing ---

bool MembersPage::eventFilter(QObject *watched, QEvent *event)
{
    // Restarts the ring timer when the list reappears with busy rows.
    if (watched == m_listView && event->type() == QEvent::Show && !m_busy.isEmpty())
        m_spin->start();
    if (event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent *>(event)->size().width();
        // The counters sit in a row from kCountersRowFrom wide; below that they stack.
        if (watched == m_counters)
            m_counterLayout->setDirection(width >= kCountersRowFrom ? QBoxLayout::LeftToRight
                                                                    : QBoxLayout::TopToBottom);
        else if (watched == m_table)
            layoutTable();
    }
    return QWidget::eventFilter(watched, event);
}

void MembersPage::layoutTable()
{
    // Tables 720 px or wider use the wide form; at 719 px rows become narrow and the header hides.
    const bool wide = m_table->width() >= widgets::MemberRowDelegate::kWideFrom;
    const bool changed = wide != m_delegate->wide();
    m_delegate->setWide(wide);
    m_head->setVisible(wide);
    // For example, a wide table with the owner, one staff member and one frontdesk member: 68 + 88
    // + 68 = 224.
    int height = 0;
    for (const widgets::MemberEntry &e : m_model->entries())
        height += widgets::MemberRowDelegate::rowHeight(e, wide);
    // At least 1 px, so an empty model still gives a valid fixed height.
    m_listView->setFixedHeight(std::max(height, 1));
    // When the form changes, the view is told the heights changed, because sizeHint reads the
    // delegate's wide flag.
    if (changed)
        m_model->relayout();
}

void MembersPage::renderTable()
{
    QList<widgets::MemberEntry> entries;
    if (m_list) {
        // The owner row is added only when a name or an email is known; it keeps id 0 and
        // canManage false.
        if (!m_list->ownerName.isEmpty() || !m_list->ownerEmail.isEmpty()) {
            widgets::MemberEntry owner;
            owner.owner = true;
            owner.member.email = m_list->ownerEmail;
            owner.member.name = m_list->ownerName;
            owner.member.role = u"owner"_s;
            owner.member.joined = true;
            entries.append(owner);
        }
        for (const Member &m : m_list->members) {
            widgets::MemberEntry e;
            e.id = m.id;
            e.member = m;
            // Busy state comes from m_busy, so a reload keeps the rings of actions still running.
            e.busy = m_busy.contains(m.id);
            e.canManage = m.canManage;
            if (m.role == "staff"_L1)
                e.responsibility = widgets::responsibilityText(m.resourceIds, m_resources);
            entries.append(e);
        }
    }
    m_model->setEntries(entries);
    // The view's height must be recomputed after every entry change.
    layoutTable();
}

void MembersPage::render()
{
    const bool ok = allowed();
    m_forbidden->setVisible(!ok);
    m_main->setVisible(ok);
    m_refresh->setVisible(ok);
    m_invite->setVisible(ok);
    // Refresh is disabled only while loading; actions stay available.
    m_refresh->setEnabled(!m_loading);
    m_invite->setEnabled(!m_busy.contains(kInviteBusy));
    // The empty state's button is found by its object name and follows the same invite-busy rule
    // as the header button.
    if (auto *emptyInvite = m_empty->findChild<QAbstractButton *>(u"membersEmptyInvite"_s))
        emptyInvite->setEnabled(!m_busy.contains(kInviteBusy));

    // Later failures leave this false and keep the old list on screen.
    const bool failedFirst = !m_list && m_loadError;
    m_counters->setVisible(!failedFirst);
    m_card->setVisible(!failedFirst);
    m_errorCallout->setVisible(failedFirst);
    if (failedFirst)
        m_errorCallout->setMessage(*m_loadError);

    int active = 0, invited = 0, disabled = 0;
    if (m_list) {
        for (const Member &m : m_list->members) {
            // An invited member counts as invited even if also disabled; the owner is never
            // counted.
            if (m.invited())
                ++invited;
            else if (m.disabled())
                ++disabled;
            else
                ++active;
        }
    }
    m_active->setValue(m_list ? QString::number(active) : u"—"_s);
    m_invited->setValue(m_list ? QString::number(invited) : u"—"_s);
    m_disabled->setValue(m_list ? QString::number(disabled) : u"—"_s);
    // The subtitle counts members only, without the owner row.
    m_card->header()->setSubtitle(
        m_list ? u"店主與 "_s + QString::number(m_list->members.size()) + u" 位員工（含邀請中、已停用）"_s : QString());

    renderTable();
    const bool hasMembers = m_list && !m_list->members.isEmpty();
    m_skeleton->setVisible(!m_list);
    // The table also shows when the owner row is its only row.
    m_table->setVisible(m_list && (hasMembers || m_model->rowCount() > 0));
    // With no members, the empty state can show below the owner-only table.
    m_empty->setVisible(m_list && !hasMembers);
    // The timer runs exactly while some row is busy; its own tick also stops it once the list is
    // hidden.
    if (m_busy.isEmpty())
        m_spin->stop();
    else if (!m_spin->isActive())
        m_spin->start();
    Q_EMIT rendered();
}

} // namespace pages
