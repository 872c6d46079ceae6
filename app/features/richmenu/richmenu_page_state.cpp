/*
 * Holds the rich-menu page's state. Nothing starts until the workspace reports "deployed"; then
 * load() asks for the group list, and applyLoad() lets the rules choose which group open() shows.
 * open() resets the page, selection, pending pictures and history for that group. Each change ends
 * in announce(), and views refresh on `changed`. Worker operations go through run(), which keeps
 * one busy label and sends failures to fail(), which shows either a notice or a LINE refusal
 * dialog. Late replies check isShown(), and the load serial drops answers that a newer load has
 * overtaken.
 */
#include "features/richmenu/richmenu_page_state.h"

#include "features/richmenu/data/richmenu_groups_api.h"
#include "features/richmenu/data/richmenu_page_rules.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_views.h"
#include "features/richmenu/richmenu_page_replies.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

namespace {

// The message of a LINE refusal on a faint error ground, selectable.
class RefusalBox : public QWidget
{
public:
    explicit RefusalBox(const QString &message, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *row = new QVBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        // The message is selectable, so it can be copied out of the dialog.
        auto *text = new kit::Text(message, theme::TextStyle::bodyMedium, theme::Role::error, this);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(u"lineErrorMessage"_s);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Draws a rounded rectangle behind the text in the scheme's error color at 10% opacity,
        // with no outline.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = theme::AppTheme::scheme().error;
        ground.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};
} // namespace


// A one-button dialog over the page: the body and "好"/"知道了".
kit::AppDialog *showInfoDialog(QWidget *context, const QString &title, kit::Icon icon, QWidget *body,
                               const QString &button, bool destructive, std::function<void()> done)
{
    auto *ok = new kit::Button(button, kit::Button::Variant::filled);
    // A destructive dialog tints its one button with the scheme's error color.
    if (destructive)
        ok->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.destructive = destructive;
    o.width = 480;
    o.actions = {ok};
    // The dialog opens over the context's top-level window, not over the context widget itself.
    auto *dialog = new kit::AppDialog(title, icon, body, o, context->window());
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // `finished` fires however the dialog closes, by the button or otherwise, so done runs once
    // per close.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) {
        if (done)
            done();
    });
    // The dialog deletes itself when closed. open() returns at once, so the returned pointer is
    // good only until the dialog closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Undo defaults to this state's own undo. The host's destruction counts as closing, and each
// workspace change retries the start, which is also tried once right away.
RichMenuPageState::RichMenuPageState(core::WorkspaceController *workspace, QWidget *host, core::WorkerApi *api,
                                     QObject *parent)
    : QObject(parent), m_workspace(workspace), m_host(host), m_api(api)
{
    onUndo = [this] { undo(); };
    if (m_host)
        connect(m_host, &QObject::destroyed, this, [this] { m_closed = true; });
    if (m_workspace)
        connect(m_workspace, &core::WorkspaceController::changed, this, &RichMenuPageState::maybeStart);
    maybeStart();
}

RichMenuPageState::~RichMenuPageState() = default;

core::WorkspaceController *RichMenuPageState::workspace() const
{
    return m_workspace;
}

core::RichMenuGroupsApi RichMenuPageState::groupsApi()
{
    return core::RichMenuGroupsApi(api());
}

core::WorkerApi *RichMenuPageState::api()
{
    // Created on first use and owned by this state. Because the field is a guarded pointer, a
    // client that was passed in and later destroyed is replaced the next time one is needed.
    if (!m_api)
        m_api = new core::WorkerApi(m_workspace, this);
    return m_api;
}

std::optional<RichMenuPageState::PendingImage> RichMenuPageState::pendingImage(const QString &localKey) const
{
    // Returns the first match; setPendingImage keeps at most one picture per key.
    for (const PendingImage &p : m_pendingImages) {
        if (p.key == localKey)
            return p;
    }
    return std::nullopt;
}

void RichMenuPageState::setPendingImage(const PendingImage &picture)
{
    // Removing before appending means a replaced picture moves to the end, keeping the list in the
    // order pictures were chosen.
    m_pendingImages.removeIf([&picture](const PendingImage &p) { return p.key == picture.key; });
    m_pendingImages << picture;
    announce();
}

void RichMenuPageState::dropPendingImage(const QString &localKey)
{
    // Announces only when a picture was actually removed.
    if (m_pendingImages.removeIf([&localKey](const PendingImage &p) { return p.key == localKey; }) > 0)
        announce();
}

void RichMenuPageState::announce()
{
    Q_EMIT changed();
}

void RichMenuPageState::setSel(const QList<int> &sel)
{
    m_sel = sel;
    announce();
}

void RichMenuPageState::setShowIssues(bool show)
{
    m_showIssues = show;
    announce();
}

void RichMenuPageState::setDrawMode(bool on)
{
    m_drawMode = on;
    announce();
}

void RichMenuPageState::setSnap(bool on)
{
    m_snap = on;
    announce();
}

void RichMenuPageState::setAlignToCanvas(bool on)
{
    m_alignToCanvas = on;
    announce();
}

// ---- derived values

std::optional<RichMenu> RichMenuPageState::cur() const
{
    if (!m_group || m_group->pages.isEmpty())
        return std::nullopt;
    // A stale index is clamped into range. For example, m_page 5 with 3 pages gives the page at
    // index 2. The page is returned as a copy.
    return m_group->pages.at(std::clamp(m_page, 0, int(m_group->pages.size()) - 1));
}

bool RichMenuPageState::isDefault() const
{
    // Both ids must be present, so a group that was never saved is never the default.
    return m_group && m_group->id && m_defaultGroupId && *m_group->id == *m_defaultGroupId;
}

bool RichMenuPageState::locked() const
{
    return core::richMenuGroupLocked(m_group, m_defaultGroupId);
}

bool RichMenuPageState::dirty() const
{
    // Any pending picture counts as an unsaved change, even if the group's fields match the saved
    // copy.
    return core::richMenuGroupDirty(m_group, m_pristine, !m_pendingImages.isEmpty());
}

RichMenuIssues RichMenuPageState::issues() const
{
    return m_group ? validateGroup(*m_group) : RichMenuIssues{};
}

bool RichMenuPageState::isShown() const
{
    // The host is a guarded pointer, which becomes null when the host is destroyed.
    return !m_closed && m_host;
}

void RichMenuPageState::close()
{
    m_closed = true;
    // After this, workspace changes no longer reach maybeStart, and syncControllers no longer
    // writes to the forgotten fields.
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_nameCtl.clear();
    m_pageNameCtl.clear();
    m_chatBarCtl.clear();
}

// ---- loading and opening

void RichMenuPageState::maybeStart()
{
    // Runs at most once, and only after the workspace reports the status "deployed". Until then,
    // each workspace change calls it again.
    if (m_started || !m_workspace || !m_workspace->workspace())
        return;
    if (m_workspace->workspace()->status != u"deployed"_s)
        return;
    m_started = true;
    if (isShown())
        load();
}

void RichMenuPageState::load(std::optional<qint64> selectId, bool reopen, Done done)
{
    // Only the newest load applies: an older answer arriving last would
    // otherwise bring back the list and default group of before.
    const quint64 serial = ++m_loadSerial;
    // The loading state shows only when no groups are listed yet; a reload leaves the current list
    // on screen.
    m_loading = m_groups.isEmpty();
    m_loadError.reset();
    announce();
    groupsApi().list(this, [this, serial, selectId, reopen, done](const core::ApiResult<RichMenuGroupList> &r) {
        const auto answer = [&done](bool ok) {
            if (done)
                done(ok);
        };
        // A closed page or an overtaken load answers false and changes nothing, including the
        // loading state and the error.
        if (!isShown() || serial != m_loadSerial)
            return answer(false);
        if (!r.ok()) {
            m_loading = false;
            m_loadError = r.errorText();
            announce();
            return answer(false);
        }
        applyLoad(r.value(), selectId, reopen);
        // The map URL is read after the first applied load. Each later load reads it again until
        // one read succeeds.
        if (!m_settingsLoaded)
            loadSettings();
        answer(true);
    });
}

void RichMenuPageState::applyLoad(const RichMenuGroupList &list, std::optional<qint64> selectId, bool reopen)
{
    m_groups = core::sortRichMenuGroups(list.items, list.defaultGroupId);
    m_defaultGroupId = list.defaultGroupId;
    m_loading = false;
    // Which group to open, and whether to keep the page, is left to the rules. Each branch that
    // opens a group returns, because open() announces on its own.
    const core::RmLoadChoice choice = core::chooseRichMenuGroup(m_groups, selectId, reopen, m_group);
    switch (choice.kind) {
    case core::RmLoadChoice::Kind::keep:
        break;
    case core::RmLoadChoice::Kind::open:
        if (choice.group)
            return open(*choice.group, choice.keepPage);
        break;
    case core::RmLoadChoice::Kind::clearAndOpenFirst:
        // The working and saved copies are dropped first, so if the choice has no group, no group
        // stays open.
        m_group.reset();
        m_pristine.reset();
        if (choice.group)
            return open(*choice.group);
        break;
    case core::RmLoadChoice::Kind::openFirst:
        if (choice.group)
            return open(*choice.group);
        break;
    }
    announce();
}

void RichMenuPageState::loadSettings()
{
    // Only one read of the settings is out at a time.
    if (m_settingsReading)
        return;
    m_settingsReading = true;
    groupsApi().mapUrl(this, [this](const core::ApiResult<QString> &r) {
        m_settingsReading = false;
        // A failed read stays silent; the next load tries again.
        if (!isShown() || !r.ok())
            return;
        m_mapUrl = r.value();
        m_settingsLoaded = true;
        announce();
    });
}

void RichMenuPageState::open(const RichMenuGroup &group, bool keepPage, const QList<PendingImage> &pending)
{
    m_group = group;
    // A group without an id gets no saved copy, so dirty() compares it against none.
    m_pristine = group.id ? std::optional(group) : std::nullopt;
    // Keeping the page clamps it into the new group. For example, page 4 in a group of 3 pages
    // becomes 2, and an empty group gives 0.
    m_page = keepPage ? std::clamp(m_page, 0, std::max(0, int(group.pages.size()) - 1)) : 0;
    m_sel.clear();
    m_pendingImages = pending;
    m_showIssues = false;
    m_drawMode = false;
    m_history.clear();
    announce();
    syncControllers();
    ensurePageImage();
}

void RichMenuPageState::select(const RichMenuGroup &group)
{
    // Choosing the saved group that is already open does nothing. Any other choice first asks
    // whether unsaved changes may be discarded.
    if (group.id && m_group && m_group->id == group.id)
        return;
    confirmDiscard([this, group](bool ok) {
        if (ok && isShown())
            open(group);
    });
}

void RichMenuPageState::confirmDiscard(Done done)
{
    // A clean group answers yes at once. A closed page with changes answers no without asking.
    if (!dirty()) {
        done(true);
        return;
    }
    if (!isShown()) {
        done(false);
        return;
    }
    QPointer<RichMenuPageState> self(this);
    showRmConfirm(m_host, u"「"_s + m_group->name + u"」有尚未儲存的修改，切換後這些修改會消失。"_s, u"放棄變更"_s,
                  kit::Icon::warning, u"放棄未儲存的變更？"_s,
                  [self, done](bool yes) { done(yes && self && self->isShown()); }, true);
}

void RichMenuPageState::bindTextFields(QLineEdit *name, QLineEdit *pageName, QLineEdit *chatBar)
{
    m_nameCtl = name;
    m_pageNameCtl = pageName;
    m_chatBarCtl = chatBar;
    syncControllers();
}

void RichMenuPageState::syncControllers()
{
    // Written only when different, so a field being typed in keeps its cursor.
    const auto put = [](QLineEdit *field, const QString &text) {
        if (field && field->text() != text)
            field->setText(text);
    };
    if (m_group)
        put(m_nameCtl, m_group->name);
    // The page fields are written only when there is a current page; otherwise they keep their
    // text.
    if (const auto page = cur()) {
        put(m_pageNameCtl, page->pageName);
        put(m_chatBarCtl, page->chatBarText);
    }
}

void RichMenuPageState::updateGroup(const Change &change)
{
    // Ignored when no group is open or the group is locked; change receives the working copy and
    // returns its replacement.
    if (!m_group || locked())
        return;
    m_group = change(*m_group);
    announce();
}

// ---- notices, runner, validation

void RichMenuPageState::snack(const QString &text, bool error, bool undo)
{
    if (!isShown())
        return;
    // `noticed` fires for every notice that is shown. Error notices stay 6 seconds, others 4
    // seconds.
    Q_EMIT noticed(text, error);
    kit::NoticeOptions o;
    o.icon = error ? kit::Icon::error : kit::Icon::checkCircle;
    o.error = error;
    o.durationMs = error ? 6000 : 4000;
    if (undo && onUndo) {
        o.actionLabel = u"復原"_s;
        // The undo action checks that the state still exists and is shown before calling onUndo,
        // so a notice that outlives the page does nothing.
        o.action = [self = QPointer<RichMenuPageState>(this)] {
            if (self && self->isShown() && self->onUndo)
                self->onUndo();
        };
    }
    kit::showFloatingNotice(m_host, text, o);
}

void RichMenuPageState::run(const QString &label, Action action, const std::optional<QString> &success, Done done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    // A refused call shows nothing, and the action is never called.
    if (m_busy)
        return answer(false);
    m_busy = label;
    announce();
    // Only the action's first call to finish counts. Later calls, and calls made after the state
    // is gone, are ignored.
    auto once = std::make_shared<bool>(false);
    QPointer<RichMenuPageState> self(this);
    action([self, once, success, answer](const std::optional<core::ApiError> &error) {
        if (!self || *once)
            return;
        *once = true;
        const auto end = [self, answer](bool ok) {
            // The busy label is cleared only while the page is shown, but done is always answered.
            if (self && self->isShown()) {
                self->m_busy.reset();
                self->announce();
            }
            answer(ok);
        };
        if (!error) {
            if (success)
                self->snack(*success);
            return end(true);
        }
        // On failure the busy label stays until fail() is done. For a LINE refusal, that is when
        // its dialog closes.
        self->fail(*error, [end] { end(false); });
    });
}

void RichMenuPageState::fail(const core::ApiError &error, std::function<void()> done)
{
    const core::RmFailure failure = core::richMenuFailure(error);
    // A LINE refusal opens a dialog while the page is shown. Any other failure, or a refusal on a
    // closed page, gets an error notice, and done runs at once.
    if (failure.lineRefusal && isShown())
        return showLineError(failure.text, std::move(done));
    snack(failure.text, true);
    done();
}

void RichMenuPageState::setBusy(const QString &label)
{
    // Ignored when no operation runs, so a late label cannot make the page look busy.
    if (!m_busy || !isShown())
        return;
    m_busy = label;
    announce();
}

bool RichMenuPageState::validate()
{
    // With no errors, returns true and changes nothing.
    const auto pick = core::firstRichMenuError(issues());
    if (!pick)
        return true;
    m_showIssues = true;
    // Jumps to the page of the first error and clears the selection there. If the error names an
    // area, that area becomes the only selection.
    if (pick->issue.pageIndex && *pick->issue.pageIndex != m_page) {
        m_page = *pick->issue.pageIndex;
        m_sel.clear();
    }
    if (pick->issue.areaIndex)
        m_sel = {*pick->issue.areaIndex};
    announce();
    syncControllers();
    ensurePageImage();
    // The notice counts every error, not only the one shown.
    snack(u"有 "_s + QString::number(pick->errors) + u" 個地方需要修正"_s, true);
    return false;
}

void RichMenuPageState::showLineError(const QString &message, std::function<void()> done)
{
    // On a closed page, no dialog opens and done is called at once.
    if (!isShown()) {
        if (done)
            done();
        return;
    }
    // The body has no parent of its own until the dialog takes it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new RefusalBox(message, body));
    column->addSpacing(4);
    column->addWidget(new kit::Text(u"常見原因："_s, theme::TextStyle::titleSmall, theme::Role::onSurface, body));
    auto *reasons = new QVBoxLayout;
    reasons->setSpacing(2);
    column->addLayout(reasons);
    for (const QString &line : {u"・某一頁的背景圖尺寸與選單大小不符，或超過 1 MB"_s, u"・按鈕區塊超出範圍、網址不是 https"_s,
                                u"・LINE Channel Access Token 失效（到系統設定重新連接 LINE）"_s,
                                u"・測試用的 User ID 不是這個官方帳號的好友"_s}) {
        auto *text = new kit::Text(line, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body);
        text->setWordWrap(true);
        reasons->addWidget(text);
    }
    auto *dialog = showInfoDialog(m_host, u"LINE 拒絕了這個操作"_s, kit::Icon::error, body, u"知道了"_s, true,
                                  std::move(done));
    // The object name lets the dialog be found by name.
    dialog->setObjectName(u"lineRefusalDialog"_s);
}

} // namespace richmenu
