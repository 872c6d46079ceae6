/*
 * Runs the webhook forwards settings page. load fetches the list and passes it to apply, which
 * rebuilds one Row and WebhookForwardRow view per entry and records it as m_saved; loadStatus then
 * fills m_statuses with the latest deliveries. Edits stay in the views, and current() compared
 * with m_saved drives dirty(), the unsaved bar, save and revert. render is the one redraw step: it
 * builds the forbidden state, update notice, skeleton, load error and editor blocks on demand,
 * sets their visibility from the page's flags, and renderEditor hands each row a Look. Rows are
 * found by a growing quint64 key, not by index, so signal lambdas and late replies reach the right
 * row after removals or reloads.
 */
#include "features/webhook/public/webhook_forwards_page.h"

#include "core/nav_registry.h"
#include "features/webhook/data/webhook_forwards_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_format.h"
#include "widgets/common/app_card.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/unsaved_changes.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/webhook/webhook_forward_row.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using models::WebhookForward;
using models::WebhookForwardStatus;
using Line = widgets::WebhookForwardRow::Line;

namespace pages {

namespace {

// Line count and height of the placeholder card shown while the first load runs.
constexpr int kSkeletonLines = 3;
constexpr int kSkeletonHeight = 180;

const QString kTitle = u"轉送網址"_s;
const QString kDescription
    = u"如果原本有使用其他 Webhook（例如舊的聊天機器人、CRM），把網址填在這裡，LINE 傳來的訊息會同時原封不動轉送過去；舊系統用同一組 Channel secret 驗證即可。最多 5 組。"_s;

theme::ColorFn muted()
{
    return theme::colorOf(theme::Role::onSurfaceVariant);
}

// Returns a function that reads the theme token each time it is called, so the colour follows
// theme changes.
theme::ColorFn successColor()
{
    return [] { return theme::AppTheme::tokens().success; };
}

theme::ColorFn dangerColor()
{
    return [] { return theme::AppTheme::scheme().error; };
}

// The three tips beside the block's text.
QWidget *tips()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::sm);
    column->addWidget(new kit::AsideTip(Icon::bolt, u"在背景同時轉送，不影響 AI 回覆速度；每個網址 10 秒逾時。"_s));
    column->addWidget(
        new kit::AsideTip(Icon::warning, u"舊系統如果也會回覆顧客，可能和 AI 重複回覆，建議只讓其中一邊回覆。"_s));
    column->addWidget(
        new kit::AsideTip(Icon::flask, u"「測試」會送出一個沒有事件的請求（附簽章），和 LINE 後台的「Verify」相同。"_s));
    return box;
}

// Unix seconds, passed to the test request as its `at` time.
qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

WebhookForwardsPage::WebhookForwardsPage(core::WorkspaceController *ws, QWidget *parent) : QWidget(parent), m_ws(ws)
{
    setObjectName(u"webhookForwardsPage"_s);
    m_refresh = new kit::IconButton(Icon::refresh, u"重新整理"_s);
    m_refresh->setObjectName(u"webhookRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { refresh(); });

    m_content = new QWidget;
    m_content->setObjectName(u"webhookContent"_s);
    m_column = new QVBoxLayout(m_content);
    // The bottom margin of kBarRoom (72) leaves space for the unsaved bar, so it does not cover
    // the last content.
    m_column->setContentsMargins(0, 0, 0, kBarRoom);
    m_column->setSpacing(theme::space::lg);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new kit::PageHeader(
        u"Webhook 轉送"_s, u"把 LINE 傳來的訊息同時轉送給原本的系統，例如舊的聊天機器人或 CRM。"_s, {m_refresh},
        nullptr, std::nullopt, true);
    outer->addWidget(new kit::PageBody(header, {m_content}, kMaxWidth, this));

    m_bar = new kit::UnsavedBar(u"Webhook 轉送有尚未儲存的變更"_s, u"儲存變更"_s, this);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, [this] { revert(); });
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, [this] { save(); });
    // Three callbacks for UnsavedChanges: whether anything changed, a save that reports whether a
    // request started (m_saving is true only once save() passed its checks), and a revert; the
    // save's outcome comes later through m_unsaved->finished().
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   save();
                                                   return m_saving;
                                               },
                                               [this] { revert(); }});

    // A change of role or Worker version redraws the page and may start the first load, for
    // example when access becomes allowed.
    if (m_ws)
        connect(m_ws, &core::WorkspaceController::changed, this, [this] {
            render();
            maybeLoad();
        });
    render();
    // Loads right after creation, while the page is still there.
    QMetaObject::invokeMethod(this, [this] { maybeLoad(); }, Qt::QueuedConnection);
}

WebhookForwardsPage::~WebhookForwardsPage() = default;

// --- derived ---

models::WebhookForward WebhookForwardsPage::valueOf(const Row &row) const
{
    // A row whose view is gone counts as an empty forward.
    if (!row.view)
        return {};
    // Values are trimmed here, so spaces around a name or address neither make the page dirty nor
    // get sent.
    return WebhookForward{row.view->name(), row.view->url(), row.enabled}.trimmed();
}

QList<WebhookForward> WebhookForwardsPage::current() const
{
    QList<WebhookForward> out;
    for (const Row &row : m_rows)
        out.append(valueOf(row));
    return out;
}

bool WebhookForwardsPage::dirty() const
{
    // False until a list has loaded, since there is nothing to compare against.
    return m_saved && current() != *m_saved;
}

models::WebhookForwardIssues WebhookForwardsPage::issues() const
{
    return models::validateWebhookForwards(current());
}

bool WebhookForwardsPage::canEdit() const
{
    return m_ws && m_ws->can(u"settings"_s);
}

QString WebhookForwardsPage::workerVersion() const
{
    if (!m_ws)
        return {};
    // The cloud's reported version wins over the workspace's stored workerVersion.
    if (m_ws->cloud() && !m_ws->cloud()->version.isEmpty())
        return m_ws->cloud()->version;
    if (m_ws->workspace() && m_ws->workspace()->workerVersion)
        return *m_ws->workspace()->workerVersion;
    return {};
}

bool WebhookForwardsPage::supported() const
{
    const QString version = workerVersion();
    // An unknown version counts as supported, so the page still tries to load when no version is
    // known.
    return version.isEmpty() || models::compareVersions(version, u"0.11.0"_s) >= 0;
}

widgets::WebhookForwardRow *WebhookForwardsPage::rowView(int index) const
{
    // Returns nullptr for an index out of range or for a row whose view is gone.
    return index >= 0 && index < m_rows.size() ? m_rows[index].view.data() : nullptr;
}

QAbstractButton *WebhookForwardsPage::refreshButton() const
{
    return m_refresh;
}

QAbstractButton *WebhookForwardsPage::addButton() const
{
    return m_add;
}

std::optional<QString> WebhookForwardsPage::testLineText(const Row &row)
{
    // An error wins over a result; a result with a time gets it appended, e.g. ms 120 adds "（120
    // ms）".
    if (row.testError)
        return u"測試失敗："_s + *row.testError;
    if (!row.testResult)
        return std::nullopt;
    const WebhookForwardStatus &r = *row.testResult;
    QString text = (r.succeeded() ? u"測試成功："_s : u"測試失敗："_s) + r.label();
    if (r.ms)
        text += u"（"_s + QString::number(*r.ms) + u" ms）"_s;
    return text;
}

// --- requests ---

core::WebhookForwardsApi WebhookForwardsPage::api()
{
    // One WorkerApi is made lazily and parented to the page; each request wraps it in a fresh
    // WebhookForwardsApi.
    if (!m_api)
        m_api = new core::WorkerApi(m_ws, this);
    return core::WebhookForwardsApi(m_api);
}

WebhookForwardsPage::Row *WebhookForwardsPage::rowByKey(quint64 key)
{
    for (Row &row : m_rows) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

void WebhookForwardsPage::notice(const QString &text, int ms)
{
    // The previous notice is hidden first, so only the newest one shows.
    kit::hideFloatingNotice(this);
    kit::NoticeOptions options;
    options.durationMs = ms;
    kit::showFloatingNotice(this, text, options);
}

void WebhookForwardsPage::maybeLoad()
{
    // A failed load is not retried here, since m_error stays set; only the retry button calls
    // load() again.
    if (!m_saved && !m_loading && !m_error && supported() && canEdit())
        load();
}

void WebhookForwardsPage::load()
{
    if (!m_ws)
        return;
    m_loading = true;
    m_error.reset();
    render();
    // Passing `this` as the context drops the reply if the page is gone.
    api().load(this, [this](const core::ApiResult<QList<WebhookForward>> &r) {
        m_loading = false;
        if (!r.ok()) {
            m_error = r.errorText();
            render();
            return;
        }
        // Statuses are fetched only after the list is applied, so they are drawn against the new
        // rows.
        apply(r.value());
        render();
        loadStatus();
    });
}

void WebhookForwardsPage::loadStatus()
{
    if (!m_ws)
        return;
    api().loadStatuses(this, [this](const core::ApiResult<core::WebhookForwardsApi::Statuses> &r) {
        // A failure leaves the last statuses on screen.
        if (!r.ok())
            return;
        m_statuses = r.value();
        render();
    });
}

void WebhookForwardsPage::refresh()
{
    // With unsaved edits only the statuses are reread, so a refresh never wipes the edits;
    // otherwise the whole list reloads.
    if (dirty())
        loadStatus();
    else
        load();
}

WebhookForwardsPage::Row WebhookForwardsPage::makeRow(const WebhookForward &forward)
{
    Row row;
    // m_nextKey only grows, so a key is never reused within a page.
    row.key = m_nextKey++;
    row.enabled = forward.enabled;
    // The page owns it until the editor's column takes it.
    auto *view = new widgets::WebhookForwardRow(forward.name, forward.url, forward.enabled, this);
    view->hide();
    row.view = view;
    const quint64 key = row.key;
    // Any edit clears the bar's message, such as an earlier save error.
    connect(view, &widgets::WebhookForwardRow::nameEdited, this, [this] {
        m_barMessage.reset();
        render();
    });
    // Changing an address also drops the row's test outcome, which belonged to the old address.
    connect(view, &widgets::WebhookForwardRow::urlEdited, this, [this, key] {
        m_barMessage.reset();
        if (Row *r = rowByKey(key)) {
            r->testResult.reset();
            r->testError.reset();
        }
        render();
    });
    // Row.enabled is what valueOf reads, so this toggle alone makes the page dirty.
    connect(view, &widgets::WebhookForwardRow::enabledToggled, this, [this, key](bool on) {
        if (Row *r = rowByKey(key))
            r->enabled = on;
        render();
    });
    // The lambdas capture the key, not a Row pointer, because m_rows may move its elements when it
    // grows or shrinks.
    connect(view, &widgets::WebhookForwardRow::testRequested, this, [this, key] { test(key); });
    connect(view, &widgets::WebhookForwardRow::removeRequested, this, [this, key] { remove(key); });
    return row;
}

void WebhookForwardsPage::releaseView(Row &row)
{
    // Later, since its delete button may be inside its own click.
    if (row.view) {
        row.view->hide();
        // Clearing the parent takes the view out of the layout at once, before the deferred
        // delete.
        row.view->setParent(nullptr);
        row.view->deleteLater();
    }
}

// Every view is replaced and rows get new keys, so test replies still pending for the old rows
// find nothing.
void WebhookForwardsPage::apply(const QList<WebhookForward> &forwards)
{
    for (Row &row : m_rows)
        releaseView(row);
    m_rows.clear();
    for (const WebhookForward &f : forwards)
        m_rows.append(makeRow(f));
    m_saved = forwards;
    m_showErrors = false;
    m_barMessage.reset();
}

void WebhookForwardsPage::add()
{
    // The add button is also disabled at the limit in renderEditor; this guard covers direct
    // calls.
    if (m_rows.size() >= WebhookForward::kMaxCount)
        return;
    m_rows.append(makeRow(WebhookForward{{}, {}, true}));
    m_barMessage.reset();
    render();
}

// An unknown key removes nothing but still redraws.
void WebhookForwardsPage::remove(quint64 key)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key) {
            releaseView(m_rows[i]);
            m_rows.removeAt(i);
            break;
        }
    }
    m_barMessage.reset();
    render();
}

void WebhookForwardsPage::revert()
{
    // Before the first load there is nothing to return to.
    if (!m_saved)
        return;
    apply(*m_saved);
    render();
}

void WebhookForwardsPage::save()
{
    // Skipped while a save runs, when nothing changed, or without the settings permission.
    if (m_saving || !dirty() || !canEdit())
        return;
    const QList<WebhookForward> sending = current();
    const models::WebhookForwardIssues found = models::validateWebhookForwards(sending);
    // On invalid input nothing is sent; m_showErrors reveals address errors even on empty fields,
    // and the bar shows the list error or a general request to fix the red fields.
    if (!found.ok()) {
        m_showErrors = true;
        m_barMessage = found.listError.value_or(u"請先修正標示為紅色的欄位"_s);
        render();
        return;
    }
    m_saving = true;
    m_barMessage.reset();
    render();
    // `sending` is captured so a reply that omits the list still records what was sent as saved.
    api().save(sending, this,
               [this, sending](const core::ApiResult<std::optional<QList<WebhookForward>>> &r) {
                   m_saving = false;
                   if (!r.ok()) {
                       const QString text = u"儲存失敗："_s + r.errorText();
                       m_barMessage = text;
                       render();
                       notice(text, kFailureNoticeMs);
                       // finished(false) lets UnsavedChanges know the save failed; rows and edits
                       // are left as they were.
                       m_unsaved->finished(false);
                       return;
                   }
                   // apply rebuilds all rows from the stored list, which also clears every test
                   // line.
                   apply(r.value().value_or(sending));
                   render();
                   notice(u"已儲存 Webhook 轉送"_s, kNoticeMs);
                   loadStatus();
                   m_unsaved->finished(true);
               });
}

void WebhookForwardsPage::test(quint64 key)
{
    Row *row = rowByKey(key);
    // A row runs at most one test at a time.
    if (!row || row->testing || !m_ws)
        return;
    const QString url = valueOf(*row).url;
    // A malformed address is reported on the row without sending anything.
    if (const auto error = WebhookForward::urlError(url)) {
        row->testResult.reset();
        row->testError = *error;
        render();
        return;
    }
    row->testing = true;
    row->testResult.reset();
    row->testError.reset();
    render();
    api().test(url, nowSeconds(), this,
                [this, key](const core::ApiResult<WebhookForwardStatus> &r) {
                    // The answer belongs to this row only; a row that was
                    // removed or replaced by a load takes nothing.
                    Row *target = rowByKey(key);
                    if (!target)
                        return;
                    target->testing = false;
                    if (r.ok()) {
                        target->testResult = r.value();
                    } else if (const core::ApiException *e = r.apiException(); e && e->error == "line_not_configured"_L1) {
                        target->testError = u"尚未連接 LINE，無法產生簽章測試"_s;
                    } else {
                        target->testError = r.errorText();
                    }
                    render();
                });
}

// --- drawing ---

void WebhookForwardsPage::render()
{
    const bool allowed = canEdit();
    const bool ok = allowed && supported();
    m_refresh->setVisible(ok && m_saved.has_value());
    m_refresh->setEnabled(!m_loading);

    // The forbidden state is built once on first need and afterwards only shown or hidden.
    if (!allowed && !m_forbidden) {
        m_forbidden = new kit::ForbiddenState(u"Webhook 轉送只有店主與店長可以設定。"_s);
        m_forbidden->setObjectName(u"webhookForbidden"_s);
        m_column->addWidget(m_forbidden);
    }
    if (m_forbidden)
        m_forbidden->setVisible(!allowed);

    // The update notice, made again when the version or the role changes.
    const bool outdated = allowed && !supported();
    // The notice's key joins the version and the cloud permission, e.g. "0.10.0|owner"; a change
    // in either rebuilds the notice, whose text and button depend on both.
    const QString updateFor = outdated ? workerVersion() + (m_ws && m_ws->can(u"cloud"_s) ? u"|owner"_s : u"|"_s)
                                       : QString();
    if (m_update && m_updateFor != updateFor) {
        m_update->hide();
        m_update->deleteLater();
        m_update = nullptr;
    }
    if (outdated && !m_update) {
        m_update = buildUpdateNotice();
        m_updateFor = updateFor;
        // Inserted at index 0 so the notice stands above whichever block follows.
        m_column->insertWidget(0, m_update);
    }

    // Pending means allowed and supported but with no list yet; it shows the skeleton or, after a
    // failure, the load error.
    const bool pending = ok && !m_saved;
    if (pending && !m_error && !m_pending) {
        m_pending = new kit::SettingsBlock(kTitle, kDescription, new kit::SkeletonCard(kSkeletonLines, kSkeletonHeight),
                                           nullptr, nullptr, true);
        m_pending->setObjectName(u"webhookLoading"_s);
        m_column->addWidget(m_pending);
    }
    if (m_pending)
        m_pending->setVisible(pending && !m_error);
    // Keyed by the message, so a different error rebuilds the callout with the new text.
    const QString errorFor = pending && m_error ? *m_error : QString();
    if (m_loadError && m_loadErrorFor != errorFor) {
        m_loadError->hide();
        m_loadError->deleteLater();
        m_loadError = nullptr;
    }
    if (pending && m_error && !m_loadError) {
        m_loadError = buildLoadError();
        m_loadErrorFor = errorFor;
        m_column->addWidget(m_loadError);
    }

    // The editor is built once the first list exists, and renderEditor refreshes it on every
    // render.
    if (ok && m_saved) {
        if (!m_editor) {
            m_editor = buildEditor();
            m_column->addWidget(m_editor);
        }
        renderEditor();
    }
    if (m_editor)
        m_editor->setVisible(ok && m_saved.has_value());

    m_bar->setMessage(m_barMessage.value_or(u"Webhook 轉送有尚未儲存的變更"_s));
    m_bar->setSaving(m_saving);
    // The bar shows only when the page is usable and the list differs from the saved one.
    m_bar->setShown(ok && dirty());
    Q_EMIT rendered();
}

QWidget *WebhookForwardsPage::buildUpdateNotice()
{
    const QString version = workerVersion();
    // Only accounts with the cloud permission get the button that leads to the update.
    const bool owner = m_ws && m_ws->can(u"cloud"_s);
    QWidget *action = nullptr;
    if (owner) {
        auto *go = new kit::Button(u"前往更新"_s, kit::Button::Variant::filled, Icon::systemUpdate);
        go->setObjectName(u"webhookGoUpdate"_s);
        connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"settings.cloud"_s); });
        action = go;
    }
    const QString text = owner ? u"目前 "_s + version + u"。在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s
                               : u"目前 "_s + version + u"。請通知店主在「設定 › 雲端客服」更新。"_s;
    auto *callout = new kit::Callout(text, StatusTone::warning, Icon::systemUpdate,
                                     u"需要先把雲端客服更新到 0.11.0"_s, action);
    callout->setObjectName(u"webhookUpdate"_s);
    callout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return callout;
}

QWidget *WebhookForwardsPage::buildLoadError()
{
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, Icon::refresh);
    retry->setObjectName(u"webhookRetry"_s);
    // Calls load() directly, so the retry is not held back by maybeLoad's check on m_error.
    connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
    auto *callout = new kit::Callout(m_error.value_or(QString()), StatusTone::danger, Icon::error,
                                     u"無法載入 Webhook 轉送設定"_s, retry);
    callout->setObjectName(u"webhookLoadError"_s);
    callout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return callout;
}

QWidget *WebhookForwardsPage::buildEditor()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    kit::EmptyState::Options empty;
    empty.group = u"settings"_s;
    empty.compact = true;
    m_emptyRows = new kit::EmptyState(Icon::route, u"還沒有轉送網址"_s,
                                      u"沒有其他系統需要收到 LINE 訊息時，維持空白即可。"_s, empty);
    m_emptyRows->setObjectName(u"webhookEmpty"_s);
    column->addWidget(m_emptyRows);
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(0);
    column->addLayout(m_rowColumn);

    auto *addLine = new QHBoxLayout;
    addLine->setContentsMargins(0, theme::space::lg, 0, 0);
    addLine->setSpacing(theme::space::md);
    m_add = new kit::Button(u"新增 Webhook"_s, kit::Button::Variant::outlined, Icon::add);
    m_add->setObjectName(u"webhookAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] { add(); });
    addLine->addWidget(m_add);
    addLine->addStretch(1);
    m_atLimit = new kit::Text(u"已達上限 5 組"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_atLimit->setObjectName(u"webhookAtLimit"_s);
    addLine->addWidget(m_atLimit);
    column->addLayout(addLine);

    auto *card = new kit::AppCard(body, theme::insets(theme::space::xl, theme::space::lgXl));
    card->setObjectName(u"webhookCard"_s);
    m_countPill = new kit::StatusPill(QString(), StatusTone::neutral);
    m_countPill->setObjectName(u"webhookCount"_s);
    // The block takes the card, the tips beside it and the count pill in its header.
    auto *block = new kit::SettingsBlock(kTitle, kDescription, card, tips(), m_countPill, true);
    block->setObjectName(u"webhookEditor"_s);
    return block;
}

void WebhookForwardsPage::renderEditor()
{
    const qsizetype count = m_rows.size();
    bool anyEnabled = false;
    for (const Row &row : m_rows)
        anyEnabled = anyEnabled || row.enabled;
    // Three rows with kMaxCount of 5 read "3／5 組"; the pill turns to the brand tone when any row
    // is enabled.
    m_countPill->setLabel(QString::number(count) + u"／"_s + QString::number(WebhookForward::kMaxCount) + u" 組"_s);
    m_countPill->setTone(anyEnabled ? StatusTone::brand : StatusTone::neutral);
    m_emptyRows->setVisible(count == 0);

    const bool full = count >= WebhookForward::kMaxCount;
    m_add->setEnabled(!full && !m_saving);
    m_add->setToolTip(full ? u"最多 5 組"_s : QString());
    m_atLimit->setVisible(full);

    // Rows in order; views already in place stay (they keep focus and text).
    for (qsizetype i = 0; i < count; ++i) {
        widgets::WebhookForwardRow *view = m_rows[i].view;
        if (!view)
            continue;
        // Only views out of place are moved, so a field being typed in keeps its focus and text;
        // removed views were already detached by releaseView.
        if (m_rowColumn->indexOf(view) != i) {
            m_rowColumn->removeWidget(view);
            m_rowColumn->insertWidget(int(i), view);
        }
        view->show();
    }

    const models::WebhookForwardIssues found = issues();
    // Addresses in the saved list, used to tell saved rows from ones the Worker does not forward
    // to yet.
    QSet<QString> savedUrls;
    if (m_saved) {
        for (const WebhookForward &f : *m_saved)
            savedUrls.insert(f.url);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const Row &row = m_rows[i];
        if (!row.view)
            continue;
        const WebhookForward value = valueOf(row);
        widgets::WebhookForwardRow::Look look;
        look.enabled = row.enabled;
        look.saving = m_saving;
        look.testing = row.testing;
        // value() yields an empty string for an index without an error, which setLook treats as
        // none.
        look.nameError = found.nameErrors.value(int(i));
        // An empty address shows its error only after a save attempt, so a freshly added blank row
        // is not red at once.
        if (m_showErrors || !value.url.isEmpty())
            look.urlError = found.urlErrors.value(int(i));

        // The checks run in order: disabled, no address, address not yet saved, then a known
        // delivery; if none matches, this default line stays.
        Line status{Icon::hourglass, u"尚未轉送過：收到 LINE 訊息後會顯示結果"_s, muted(), false, {}};
        if (!value.enabled) {
            status = {Icon::pause, u"已停用，不會轉送"_s, muted(), false, {}};
        } else if (value.url.isEmpty()) {
            status = {Icon::info, u"填入網址後儲存"_s, muted(), false, {}};
        } else if (!savedUrls.contains(value.url)) {
            status = {Icon::schedule, u"儲存後開始轉送"_s, muted(), false, {}};
        } else if (const auto it = m_statuses.constFind(value.url);
                   it != m_statuses.cend() && it->at && *it->at > 0 && it->status) {
            const bool good = it->succeeded();
            QString text = u"最近一次 "_s + widgets::fmtAgo(it->at) + u"："_s + it->label();
            if (good && it->ms)
                text += u"・"_s + QString::number(*it->ms) + u" ms"_s;
            // The tooltip gives the delivery's exact time.
            status = {good ? Icon::checkCircle : Icon::error, text, good ? successColor() : dangerColor(), true,
                      u"最近一次轉送："_s + widgets::fmtUnix(it->at)};
        }
        look.status = status;
        if (const auto text = testLineText(row)) {
            // The test line is green only when there is no error and the result succeeded.
            const bool good = !row.testError && row.testResult && row.testResult->succeeded();
            look.test = Line{good ? Icon::checkCircle : Icon::error, *text, good ? successColor() : dangerColor(),
                             false, {}};
        }
        row.view->setLook(look);
    }
}

} // namespace pages
