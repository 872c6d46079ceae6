#include "features/richmenu/richmenu_page_state.h"

#include "features/richmenu/data/richmenu_groups_api.h"
#include "features/richmenu/data/richmenu_image.h"
#include "features/richmenu/data/richmenu_page_rules.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"
#include "features/richmenu/dialogs/richmenu_dialogs.h"
#include "features/richmenu/dialogs/richmenu_image_dialog.h"
#include "features/richmenu/richmenu_views.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

using namespace models;
using namespace Qt::StringLiterals;

namespace richmenu {

namespace {

QString pagePath(qint64 id)
{
    return u"/v1/rich-menus/"_s + QString::number(id);
}

template <typename T>
std::optional<core::ApiError> failureOf(const core::ApiResult<T> &r)
{
    if (r.ok())
        return std::nullopt;
    return r.error();
}

// The message of a LINE refusal on a faint error ground, selectable.
class RefusalBox : public QWidget
{
public:
    explicit RefusalBox(const QString &message, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *row = new QVBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto *text = new kit::Text(message, theme::TextStyle::bodyMedium, theme::Role::error, this);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(u"lineErrorMessage"_s);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = theme::AppTheme::scheme().error;
        ground.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A one-button dialog over the page: the body and "好"/"知道了".
kit::AppDialog *showInfoDialog(QWidget *context, const QString &title, kit::Icon icon, QWidget *body,
                               const QString &button, bool destructive, std::function<void()> done)
{
    auto *ok = new kit::Button(button, kit::Button::Variant::filled);
    if (destructive)
        ok->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.destructive = destructive;
    o.width = 480;
    o.actions = {ok};
    auto *dialog = new kit::AppDialog(title, icon, body, o, context->window());
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) {
        if (done)
            done();
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QList<RichMenu> markPicture(const QList<RichMenu> &pages, qint64 pageId)
{
    QList<RichMenu> out = pages;
    for (RichMenu &p : out) {
        if (p.id == pageId)
            p = p.copyWith({.hasImage = true});
    }
    return out;
}

} // namespace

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
    if (!m_api)
        m_api = new core::WorkerApi(m_workspace, this);
    return m_api;
}

std::optional<RichMenuPageState::PendingImage> RichMenuPageState::pendingImage(const QString &localKey) const
{
    for (const PendingImage &p : m_pendingImages) {
        if (p.key == localKey)
            return p;
    }
    return std::nullopt;
}

void RichMenuPageState::setPendingImage(const PendingImage &picture)
{
    m_pendingImages.removeIf([&picture](const PendingImage &p) { return p.key == picture.key; });
    m_pendingImages << picture;
    announce();
}

void RichMenuPageState::dropPendingImage(const QString &localKey)
{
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
    return m_group->pages.at(std::clamp(m_page, 0, int(m_group->pages.size()) - 1));
}

bool RichMenuPageState::isDefault() const
{
    return m_group && m_group->id && m_defaultGroupId && *m_group->id == *m_defaultGroupId;
}

bool RichMenuPageState::locked() const
{
    return core::richMenuGroupLocked(m_group, m_defaultGroupId);
}

bool RichMenuPageState::dirty() const
{
    return core::richMenuGroupDirty(m_group, m_pristine, !m_pendingImages.isEmpty());
}

RichMenuIssues RichMenuPageState::issues() const
{
    return m_group ? validateGroup(*m_group) : RichMenuIssues{};
}

bool RichMenuPageState::isShown() const
{
    return !m_closed && m_host;
}

void RichMenuPageState::close()
{
    m_closed = true;
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_nameCtl.clear();
    m_pageNameCtl.clear();
    m_chatBarCtl.clear();
}

// ---- loading and opening

void RichMenuPageState::maybeStart()
{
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
    m_loading = m_groups.isEmpty();
    m_loadError.reset();
    announce();
    groupsApi().list(this, [this, serial, selectId, reopen, done](const core::ApiResult<RichMenuGroupList> &r) {
        const auto answer = [&done](bool ok) {
            if (done)
                done(ok);
        };
        if (!isShown() || serial != m_loadSerial)
            return answer(false);
        if (!r.ok()) {
            m_loading = false;
            m_loadError = r.errorText();
            announce();
            return answer(false);
        }
        applyLoad(r.value(), selectId, reopen);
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
    const core::RmLoadChoice choice = core::chooseRichMenuGroup(m_groups, selectId, reopen, m_group);
    switch (choice.kind) {
    case core::RmLoadChoice::Kind::keep:
        break;
    case core::RmLoadChoice::Kind::open:
        if (choice.group)
            return open(*choice.group, choice.keepPage);
        break;
    case core::RmLoadChoice::Kind::clearAndOpenFirst:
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
    m_pristine = group.id ? std::optional(group) : std::nullopt;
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
    if (group.id && m_group && m_group->id == group.id)
        return;
    confirmDiscard([this, group](bool ok) {
        if (ok && isShown())
            open(group);
    });
}

void RichMenuPageState::confirmDiscard(Done done)
{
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
    if (const auto page = cur()) {
        put(m_pageNameCtl, page->pageName);
        put(m_chatBarCtl, page->chatBarText);
    }
}

void RichMenuPageState::updateGroup(const Change &change)
{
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
    Q_EMIT noticed(text, error);
    kit::NoticeOptions o;
    o.icon = error ? kit::Icon::error : kit::Icon::checkCircle;
    o.error = error;
    o.durationMs = error ? 6000 : 4000;
    if (undo && onUndo) {
        o.actionLabel = u"復原"_s;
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
    if (m_busy)
        return answer(false);
    m_busy = label;
    announce();
    auto once = std::make_shared<bool>(false);
    QPointer<RichMenuPageState> self(this);
    action([self, once, success, answer](const std::optional<core::ApiError> &error) {
        if (!self || *once)
            return;
        *once = true;
        const auto end = [self, answer](bool ok) {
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
        self->fail(*error, [end] { end(false); });
    });
}

void RichMenuPageState::fail(const core::ApiError &error, std::function<void()> done)
{
    const core::RmFailure failure = core::richMenuFailure(error);
    if (failure.lineRefusal && isShown())
        return showLineError(failure.text, std::move(done));
    snack(failure.text, true);
    done();
}

void RichMenuPageState::setBusy(const QString &label)
{
    if (!m_busy || !isShown())
        return;
    m_busy = label;
    announce();
}

bool RichMenuPageState::validate()
{
    const auto pick = core::firstRichMenuError(issues());
    if (!pick)
        return true;
    m_showIssues = true;
    if (pick->issue.pageIndex && *pick->issue.pageIndex != m_page) {
        m_page = *pick->issue.pageIndex;
        m_sel.clear();
    }
    if (pick->issue.areaIndex)
        m_sel = {*pick->issue.areaIndex};
    announce();
    syncControllers();
    ensurePageImage();
    snack(u"有 "_s + QString::number(pick->errors) + u" 個地方需要修正"_s, true);
    return false;
}

void RichMenuPageState::showLineError(const QString &message, std::function<void()> done)
{
    if (!isShown()) {
        if (done)
            done();
        return;
    }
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
    dialog->setObjectName(u"lineRefusalDialog"_s);
}

// ---- saving

void RichMenuPageState::save(Done done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!m_group || locked() || m_busy)
        return answer(false);
    if (!validate())
        return answer(false);
    const RichMenuGroup saving = *m_group;
    const std::optional<RichMenuGroup> pristine = m_pristine;
    const QList<PendingImage> pictures = m_pendingImages;
    const int pageBefore = m_page;
    auto outcome = std::make_shared<core::RichMenuSaver::Outcome>();
    run(
        u"儲存中…"_s,
        [this, saving, pristine, pictures, outcome](Finish finish) {
            auto *saver = new core::RichMenuSaver(api(), saving, pristine, pictures, this);
            saver->onBusy = [this](const QString &label) { setBusy(label); };
            saver->onDone = [this, saver, outcome, finish](const core::RichMenuSaver::Outcome &o) {
                *outcome = o;
                saver->deleteLater();
                // What the Worker took is known whatever the end.
                if (isShown()) {
                    for (auto it = o.uploaded.cbegin(); it != o.uploaded.cend(); ++it) {
                        m_imageCache.insert(it.key(), it.value());
                        m_imageMissing.remove(it.key());
                        dropThumbnails(it.key());
                    }
                    for (const qint64 id : o.deletedIds) {
                        m_imageCache.remove(id);
                        dropThumbnails(id);
                    }
                }
                finish(o.error);
            };
            saver->start();
        },
        u"已儲存草稿"_s,
        [this, saving, pageBefore, outcome, answer](bool ok) {
            if (!isShown())
                return answer(ok);
            finishSave(*outcome, saving, pageBefore, [ok, answer](bool) { answer(ok); });
        });
}

void RichMenuPageState::finishSave(const core::RichMenuSaver::Outcome &outcome, const RichMenuGroup &saved,
                                   int pageBefore, Done done)
{
    // What the Worker holds is known before any reload: a group it created
    // (the create is one request) or everything of a save that went through.
    if (outcome.groupId && (!outcome.error || !saved.id))
        adoptSaved(saved, *outcome.groupId, outcome.keyToId, outcome.uploadedKeys);
    if (!outcome.error && outcome.groupId) {
        load(outcome.groupId, false, [this, pageBefore, done](bool) {
            if (isShown() && m_group && !m_group->pages.isEmpty() && m_page != pageBefore) {
                m_page = std::clamp(pageBefore, 0, int(m_group->pages.size()) - 1);
                announce();
                syncControllers();
                ensurePageImage();
            }
            done(true);
        });
        return;
    }
    if (outcome.groupId) {
        rebase(saved, *outcome.groupId, outcome.keyToId, outcome.uploadedKeys, [done] { done(false); });
        return;
    }
    done(false);
}

void RichMenuPageState::adoptSaved(const RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                                    const QSet<QString> &uploadedKeys)
{
    // The open group carries the Worker's ids whatever the reload does, so a
    // later save sends differences instead of creating the group again.
    const auto settle = [&](const QList<RichMenu> &pages) {
        QList<RichMenu> out = core::rebaseRichMenuPages(pages, groupId, keyToId, uploadedKeys);
        for (RichMenu &p : out) {
            if (uploadedKeys.contains(p.localKey))
                p = p.copyWith({.hasImage = true});
        }
        return out;
    };
    RichMenuGroup accepted = saved;
    accepted.id = groupId;
    accepted.pages = settle(saved.pages);
    // The Worker stamps the save as its newest change: the tile moves to its
    // place now, not a moment later when the reload arrives under the pointer.
    qint64 newest = 0;
    for (const RichMenuGroup &g : std::as_const(m_groups))
        newest = std::max(newest, g.updatedAt.value_or(0));
    accepted.updatedAt = std::max(newest + 1, accepted.updatedAt.value_or(0));

    QList<RichMenuGroup> groups;
    for (const RichMenuGroup &g : std::as_const(m_groups)) {
        if (g.id != groupId)
            groups.append(g);
    }
    groups.append(accepted);
    m_groups = core::sortRichMenuGroups(groups, m_defaultGroupId);

    // Still the group that was saved: its id, or (never saved) a page in common.
    bool same = false;
    if (m_group && m_group->id) {
        same = *m_group->id == groupId;
    } else if (m_group) {
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            for (const RichMenu &q : saved.pages)
                same = same || (!p.id && p.localKey == q.localKey);
        }
    }
    if (same) {
        RichMenuGroup mine = *m_group;
        mine.id = groupId;
        mine.pages = settle(m_group->pages);
        mine.updatedAt = accepted.updatedAt;
        m_group = mine;
        m_pristine = accepted;
        m_pendingImages.removeIf([&uploadedKeys](const PendingImage &p) { return uploadedKeys.contains(p.key); });
    }
    announce();
}

void RichMenuPageState::rebase(const RichMenuGroup &saved, qint64 groupId, const QHash<QString, qint64> &keyToId,
                               const QSet<QString> &uploadedKeys, std::function<void()> done)
{
    // The rebase reads the newest list: a load already under way is older.
    const quint64 serial = ++m_loadSerial;
    groupsApi().list(this,
               [this, serial, saved, groupId, keyToId, uploadedKeys, done](const core::ApiResult<RichMenuGroupList> &r) {
                   const std::optional<RichMenuGroupList> list = r.ok() ? std::optional(r.value()) : std::nullopt;
                   const RichMenuGroup *fresh = nullptr;
                   if (list) {
                       for (const RichMenuGroup &g : list->items) {
                           if (g.id == groupId)
                               fresh = &g;
                       }
                   }
                   if (!isShown() || serial != m_loadSerial || !fresh) {
                       if (isShown() && serial == m_loadSerial && m_loading) {
                           m_loading = false;
                           announce();
                       }
                       return done();
                   }
                   const RichMenuGroup base = m_group ? *m_group : saved;
                   RichMenuGroup next = *fresh;
                   next.name = base.name;
                   next.pages = core::rebaseRichMenuPages(base.pages, groupId, keyToId, uploadedKeys);
                   // Listed as a load lists them: the one in use first, the
                   // archived ones last (the Worker's order is not ours).
                   m_groups = core::sortRichMenuGroups(list->items, list->defaultGroupId);
                   m_defaultGroupId = list->defaultGroupId;
                   m_loading = false;
                   m_pristine = *fresh;
                   m_group = next;
                   m_pendingImages.removeIf([&uploadedKeys](const PendingImage &p) { return uploadedKeys.contains(p.key); });
                   announce();
                   done();
               });
}

// ---- group actions

void RichMenuPageState::ensureReady(Done done)
{
    if (!m_group || !validate())
        return done(false);
    QList<int> without;
    for (int i = 0; i < int(m_group->pages.size()); ++i) {
        if (!pageHasImage(m_group->pages.at(i)))
            without << i;
    }
    if (!without.isEmpty()) {
        selectPage(without.first());
        QStringList named;
        for (const int i : std::as_const(without))
            named << u"第 "_s + QString::number(i + 1) + u" 頁「"_s + m_group->pages.at(i).pageName + u"」"_s;
        snack(named.join(u"、"_s) + u" 還沒有背景圖，LINE 需要每一頁都有背景圖"_s, true);
        return done(false);
    }
    if (dirty() || !m_group->id) {
        save([this, done](bool ok) { done(ok && isShown() && m_group && m_group->id && !dirty()); });
        return;
    }
    done(true);
}

void RichMenuPageState::publish()
{
    if (!m_group || locked() || m_busy)
        return;
    ensureReady([this](bool ready) {
        if (!ready || !isShown() || !m_group || !m_group->id)
            return;
        const RichMenuGroup group = *m_group;
        showRichMenuPublishDialog(m_host, group, m_defaultGroupId.has_value(), [this, group](bool yes) {
            if (!yes || !isShown())
                return;
            const qint64 id = *group.id;
            run(
                u"正在發布到 LINE（"_s + QString::number(group.pages.size()) + u" 頁）…"_s,
                [this, id](Finish finish) {
                    groupsApi().publish(id, this,
                                     [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已發布！顧客重新打開聊天室就會看到新選單"_s,
                [this, id](bool ok) {
                    if (ok && isShown())
                        load(id);
                });
        });
    });
}

void RichMenuPageState::sendTest()
{
    if (!m_group || locked() || m_busy)
        return;
    ensureReady([this](bool ready) {
        if (!ready || !isShown() || !m_group || !m_group->id)
            return;
        const qint64 id = *m_group->id;
        showRichMenuTestUserDialog(m_host, api(), RmTestUserOptions{}, [this, id](std::optional<QString> user) {
            if (!user || !isShown())
                return;
            run(
                u"正在傳給測試帳號（建立每一頁的 LINE 選單、上傳圖片、設定分頁切換、綁定使用者）…"_s,
                [this, id, user](Finish finish) {
                    groupsApi().sendTest(id, *user, this,
                                      [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                std::nullopt,
                [this, id](bool ok) {
                    if (!ok || !isShown())
                        return;
                    load(id, false, [this](bool) {
                        if (!isShown())
                            return;
                        auto *text = new kit::Text(u"請用該帳號打開與官方帳號的聊天室查看選單，並點分頁標籤確認可以切換。\n"
                                                   "如果沒有馬上出現，請離開聊天室再重新進入。\n\n"
                                                   "確認沒問題後，按「發布」讓所有顧客看到。"_s,
                                                   theme::TextStyle::bodyMedium, theme::Role::onSurface);
                        text->setWordWrap(true);
                        showInfoDialog(m_host, u"已傳給測試帳號"_s, kit::Icon::send, text, u"好"_s, false, {})
                            ->setObjectName(u"testSentDialog"_s);
                    });
                });
        });
    });
}

void RichMenuPageState::unlinkTest()
{
    if (m_busy || !isShown())
        return;
    RmTestUserOptions o;
    o.title = u"解除測試帳號的選單"_s;
    o.confirmLabel = u"解除"_s;
    o.description = u"移除這個帳號的個人選單，恢復顯示目前的預設選單。"_s;
    showRichMenuTestUserDialog(m_host, api(), o, [this](std::optional<QString> user) {
        if (!user || !isShown())
            return;
        run(
            u"解除中…"_s,
            [this, user = *user](Finish finish) {
                groupsApi().unlinkTest(user, this,
                                    [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
            },
            u"已解除，該帳號會看到預設選單"_s);
    });
}

void RichMenuPageState::rollback()
{
    if (m_busy || !isShown())
        return;
    showRmConfirm(
        m_host, u"會把上一個封存的正式選單重新發布為預設，所有顧客都會看到那個版本。目前使用中的選單會被封存。"_s, u"還原"_s,
        kit::Icon::history, u"還原上一版？"_s, [this](bool yes) {
            if (!yes || !isShown())
                return;
            run(
                u"還原中…"_s,
                [this](Finish finish) {
                    groupsApi().rollback(this,
                                      [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已還原上一版選單"_s,
                [this](bool ok) {
                    if (!ok || !isShown())
                        return;
                    load(std::nullopt, false, [this](bool) {
                        if (!isShown() || !m_defaultGroupId || dirty())
                            return;
                        for (const RichMenuGroup &g : std::as_const(m_groups)) {
                            if (g.id == m_defaultGroupId)
                                return open(g);
                        }
                    });
                });
        });
}

void RichMenuPageState::newGroup()
{
    if (m_busy || !isShown())
        return;
    confirmDiscard([this](bool ok) {
        if (!ok || !isShown())
            return;
        showRichMenuGroupTemplatePicker(m_host, m_mapUrl, [this](std::optional<RichMenuGroupStart> start) {
            if (!start || !isShown())
                return;
            RichMenuGroup g;
            g.name = start->name;
            g.status = u"draft"_s;
            g.pages = start->pages;
            open(g);
        });
    });
}

void RichMenuPageState::renameGroup()
{
    if (!m_group || !isShown())
        return;
    showRichMenuRenameDialog(m_host, m_group->name, u"選單名稱"_s, u"重新命名選單"_s, {},
                             [this](std::optional<QString> name) {
                                 if (!name || !isShown() || !m_group || *name == m_group->name)
                                     return;
                                 if (m_group->id && locked()) {
                                     const qint64 id = *m_group->id;
                                     const QString newName = *name;
                                     run(
                                         u"重新命名…"_s,
                                         [this, id, newName](Finish finish) {
                                             groupsApi().rename(id, newName, this,
                                                             [finish](const core::ApiResult<core::ApiNothing> &r) {
                                                                 finish(failureOf(r));
                                                             });
                                         },
                                         u"已重新命名"_s,
                                         [this, id](bool ok) {
                                             if (ok && isShown())
                                                 load(id);
                                         });
                                     return;
                                 }
                                 if (locked())
                                     return;
                                 updateGroup([&name](const RichMenuGroup &g) { return g.copyWith({.name = *name}); });
                                 syncControllers();
                                 if (m_group->id)
                                     snack(u"按「儲存草稿」後生效"_s);
                             });
}

void RichMenuPageState::duplicate()
{
    if (!m_group || m_busy || !isShown())
        return;
    if (!m_group->id) {
        // Never saved: copied here, the chosen pictures going along.
        QList<RichMenu> pages;
        QList<PendingImage> carried;
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            const RichMenu copy = p.cloneAsNew();
            if (const auto picture = pendingImage(p.localKey))
                carried << PendingImage{copy.localKey, picture->bytes, picture->contentType};
            pages << copy;
        }
        RichMenuGroup copy;
        copy.name = m_group->name + u"（複本）"_s;
        copy.status = u"draft"_s;
        copy.pages = pages;
        open(copy, false, carried);
        snack(u"已建立複本，修改後按「儲存草稿」"_s);
        return;
    }
    const qint64 id = *m_group->id;
    const auto go = [this, id] {
        auto newId = std::make_shared<std::optional<qint64>>();
        run(
            u"複製中（含背景圖）…"_s,
            [this, id, newId](Finish finish) {
                groupsApi().duplicate(id, this, [finish, newId](const core::ApiResult<std::optional<qint64>> &r) {
                    if (r.ok())
                        *newId = r.value();
                    finish(failureOf(r));
                });
            },
            u"已複製成新草稿，可以開始修改"_s,
            [this, newId](bool ok) {
                if (!ok || !isShown())
                    return;
                if (*newId)
                    return load(*newId);
                load(std::nullopt, false, [this](bool) {
                    if (!isShown())
                        return;
                    const RichMenuGroup *newest = nullptr;
                    for (const RichMenuGroup &g : std::as_const(m_groups)) {
                        if (g.status == u"draft"_s && g.id && (!newest || *g.id > *newest->id))
                            newest = &g;
                    }
                    if (newest)
                        open(*newest);
                });
            });
    };
    if (locked() || !dirty())
        return go();
    showRmConfirm(m_host,
                  u"「"_s + m_group->name +
                      u"」有尚未儲存的修改，複本會以雲端上已儲存的內容建立。要先儲存請按取消再按「儲存草稿」。"_s,
                  u"複製已儲存的版本"_s, kit::Icon::copy, u"複製雲端上的版本？"_s, [this, go](bool yes) {
                      if (yes && isShown())
                          go();
                  });
}

void RichMenuPageState::deleteGroup()
{
    if (!m_group || m_busy || !isShown())
        return;
    if (!m_group->id) {
        confirmDiscard([this](bool ok) {
            if (!ok || !isShown() || !m_group || m_group->id)
                return;
            m_group.reset();
            m_pristine.reset();
            if (!m_groups.isEmpty())
                return open(m_groups.first());
            announce();
        });
        return;
    }
    const RichMenuGroup doomed = *m_group;
    showRmConfirm(
        m_host,
        u"刪除後無法復原，"_s + QString::number(doomed.pages.size()) + u" 個分頁的背景圖與按鈕設定都會一起移除。"_s,
        u"刪除"_s, kit::Icon::trash, u"刪除「"_s + doomed.name + u"」？"_s,
        [this, doomed](bool yes) {
            if (!yes || !isShown())
                return;
            const qint64 id = *doomed.id;
            run(
                u"刪除中…"_s,
                [this, id](Finish finish) {
                    groupsApi().remove(id, this,
                                    [finish](const core::ApiResult<core::ApiNothing> &r) { finish(failureOf(r)); });
                },
                u"已刪除"_s,
                [this, doomed](bool ok) {
                    if (!ok || !isShown())
                        return;
                    for (const RichMenu &p : doomed.pages) {
                        if (p.id) {
                            m_imageCache.remove(*p.id);
                            dropThumbnails(*p.id);
                        }
                    }
                    if (m_group && m_group->id == doomed.id) {
                        m_group.reset();
                        m_pristine.reset();
                    }
                    announce();
                    load();
                });
        },
        true);
}

// ---- pages and pictures

std::optional<QByteArray> RichMenuPageState::imageOf(const RichMenu &page) const
{
    if (const auto pending = pendingImage(page.localKey))
        return pending->bytes;
    if (page.id) {
        const auto it = m_imageCache.constFind(*page.id);
        if (it != m_imageCache.cend())
            return *it;
    }
    return std::nullopt;
}

bool RichMenuPageState::pageHasImage(const RichMenu &page) const
{
    return pendingImage(page.localKey) ? true : page.hasImage;
}

void RichMenuPageState::ensurePageImage()
{
    const auto page = cur();
    if (page && page->id && page->hasImage)
        loadImage(*page->id);
}

void RichMenuPageState::loadImage(qint64 pageId)
{
    if (!isShown() || m_imageCache.contains(pageId) || m_imageLoading.contains(pageId) ||
        m_imageMissing.contains(pageId))
        return;
    m_imageLoading.insert(pageId);
    announce();
    api()->getBytes(pagePath(pageId) + u"/image"_s, this,
                    [this, pageId](const core::ApiResult<std::optional<QByteArray>> &r) {
                        if (!isShown())
                            return;
                        if (r.ok()) {
                            if (r.value() && !r.value()->isEmpty())
                                m_imageCache.insert(pageId, *r.value());
                            else
                                m_imageMissing.insert(pageId);
                        } else {
                            snack(u"背景圖載入失敗："_s + r.errorText(), true);
                        }
                        m_imageLoading.remove(pageId);
                        announce();
                    });
}

void RichMenuPageState::pickImage()
{
    const auto page = cur();
    if (!page || !isShown() || locked())
        return;
    const QString key = page->localKey;
    showRichMenuImageDialog(m_host, page->areas, page->size, [this, key](const std::optional<PickedRichMenuImage> &picked) {
        if (!picked || !isShown() || !m_group)
            return;
        const RichMenu *target = nullptr;
        for (const RichMenu &p : std::as_const(m_group->pages)) {
            if (p.localKey == key)
                target = &p;
        }
        if (!target)
            return;
        const QString extra = picked->note.isEmpty() ? QString() : u"\n"_s + picked->note;
        if (!target->id) {
            setPendingImage(PendingImage{key, picked->bytes, picked->header.mime});
            snack(u"背景圖會在「儲存草稿」時一起上傳"_s + extra);
            return;
        }
        const qint64 id = *target->id;
        const QByteArray bytes = picked->bytes;
        const QString mime = picked->header.mime;
        run(
            u"上傳背景圖…"_s,
            [this, id, key, bytes, mime](Finish finish) {
                groupsApi().putPageImage(id, bytes, mime, this,
                                [this, id, key, bytes, finish](const core::ApiResult<core::ApiNothing> &r) {
                                    if (r.ok()) {
                                        m_imageCache.insert(id, bytes);
                                        m_imageMissing.remove(id);
                                        dropThumbnails(id);
                                        if (isShown()) {
                                            m_pendingImages.removeIf(
                                                [&key](const PendingImage &p) { return p.key == key; });
                                            // The saved copy too, so the upload leaves the group clean.
                                            if (m_group)
                                                m_group = m_group->copyWith({.pages = markPicture(m_group->pages, id)});
                                            if (m_pristine)
                                                m_pristine =
                                                    m_pristine->copyWith({.pages = markPicture(m_pristine->pages, id)});
                                            for (RichMenuGroup &g : m_groups) {
                                                if (m_group && g.id && g.id == m_group->id)
                                                    g = g.copyWith({.pages = markPicture(g.pages, id)});
                                            }
                                            announce();
                                        }
                                    }
                                    finish(failureOf(r));
                                });
            },
            u"「"_s + target->pageName + u"」的背景圖已上傳"_s + extra);
    });
}

std::optional<QImage> RichMenuPageState::thumbnail(qint64 pageId, int width)
{
    const QPair<qint64, int> key{pageId, width};
    if (const auto it = m_thumbs.constFind(key); it != m_thumbs.cend())
        return *it;
    const auto bytes = m_imageCache.constFind(pageId);
    if (width <= 0 || bytes == m_imageCache.cend() || m_thumbJobs.contains(key))
        return std::nullopt;
    m_thumbJobs.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // Dropped meanwhile (a new picture): the job's result is stale.
        if (!m_thumbJobs.remove(key) || !isShown())
            return;
        m_thumbs.insert(key, watcher->result());
        announce();
    });
    // The reader scales as it decodes; the full-size picture never reaches
    // the UI thread and is gone when the job ends.
    watcher->setFuture(QtConcurrent::run([data = *bytes, width] {
        QBuffer buffer;
        buffer.setData(data);
        const QSize full = QImageReader(&buffer).size();
        if (!full.isValid() || full.width() <= 0)
            return QImage();
        return core::rmDisplayPicture(data, QSize(width, std::max(1, int(qint64(full.height()) * width / full.width()))));
    }));
    return std::nullopt;
}

void RichMenuPageState::dropThumbnails(qint64 pageId)
{
    const auto drop = [pageId](const QPair<qint64, int> &k) { return k.first == pageId; };
    m_thumbs.removeIf([&drop](QHash<QPair<qint64, int>, QImage>::iterator it) { return drop(it.key()); });
    m_thumbJobs.removeIf(drop);
}

} // namespace richmenu
