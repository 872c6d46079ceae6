/*
 * Connects a workspace to a LINE official account and manages that connection. The page runs
 * either embedded in a page body with pull-to-refresh, or standalone inside the frameless dialog
 * that openLineConnectPage builds. Requests go through a WorkerApi that is created on first use
 * and through the line wrapper built on it. Each reply updates page state (status, last test
 * result, save error and busy flags) and then calls render, which empties the content column and
 * rebuilds it from that state. One LineCredentialForm is created once and moved into whichever
 * layout render builds, so typed text outlives rebuilds. The constructor queues the first load,
 * and each load is numbered so that only the load a pull started can end that pull's indicator.
 */
#include "features/line/public/line_connect_page.h"

#include "app_info.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/line/line_credential_form.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/marks.h"
#include "widgets/common/open_url.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/line/line_guide.h"
#include "features/line/line_page_parts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace pages {

using widgets::line::RingedAvatar;
using widgets::line::SideBySide;
using widgets::line::WarningCard;

namespace {

constexpr int kWaitInset = 80;  // above and below the waiting spinner
// Margins inside the after-save warning card, passed straight to its column layout.
constexpr QMargins kFinalCardInsets(22, 18, 20, 18);
constexpr QSize kGuideDialogSize(1100, 800);  // without a window to cover

// Passed as a function to the spinner and progress bar, so they get the group colour from the
// current theme each time they call it rather than a copy fixed at creation.
QColor lineColor()
{
    return theme::AppTheme::tokens().groupColor(u"line"_s).color;
}

// Also passed as a function, as the accent of the two disconnect buttons.
QColor errorColor()
{
    return theme::AppTheme::scheme().error;
}

// Wrapping body text used in the disconnect dialog and in the numbered after-save steps.
kit::Text *bodyText(const QString &text, QWidget *parent = nullptr)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface, parent);
    t->setWordWrap(true);
    return t;
}

} // namespace

// The form is built first and hidden, because render places it in a layout only when that layout
// needs it. Its save and cancel requests go to save and to leaving edit mode.
LineConnectPage::LineConnectPage(core::WorkspaceController *ws, bool embedded, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_embedded(embedded)
{
    setObjectName(u"lineConnectPage"_s);
    m_form = new LineCredentialForm(this);
    m_form->hide();
    connect(m_form, &LineCredentialForm::saveRequested, this, [this] { save(); });
    connect(m_form, &LineCredentialForm::cancelRequested, this, [this] { setEditing(false); });

    // The refresh button is created without a parent and placed in the page header when embedded
    // or in the title bar when standalone.
    m_refresh = new kit::IconButton(Icon::refresh, u"重新整理"_s);
    m_refresh->setObjectName(u"lineRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });

    m_content = new QWidget;
    m_content->setObjectName(u"lineContent"_s);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme::space::lg);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Embedded mode gets a header and a width-limited body with pull-to-refresh. Standalone mode
    // gets a title bar with close and refresh, a rule, then a scroll area whose side padding
    // eventFilter adjusts.
    if (embedded) {
        auto *header = new kit::PageHeader(
            u"LINE 連接"_s, u"透過 Messaging API 連接你的 LINE 官方帳號，顧客訊息才會進入收件匣並由 AI 回覆。"_s,
            {m_refresh}, nullptr, std::nullopt, true);
        m_body = new kit::PageBody(header, {m_content}, kMaxWidth, this);
        // A pull loads once; its circle turns until that load has ended.
        m_body->setRefreshAction([this] {
            // Without a workspace, load would return at once and never end the pull, so the pull
            // is ended here.
            if (!m_ws) {
                m_body->refreshDone();
                return;
            }
            load();
            // load has already incremented m_loads, so this stores that load's own number. Its
            // callback compares against it, and a later button load gets a higher number, so it
            // cannot end this pull's indicator.
            m_pullLoad = m_loads;
        });
        outer->addWidget(m_body);
    } else {
        auto *bar = new QWidget(this);
        bar->setObjectName(u"lineTitleBar"_s);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(theme::space::lg, theme::space::smMd, theme::space::md, theme::space::smMd);
        row->setSpacing(theme::space::smMd);
        auto *close = new kit::IconButton(Icon::close, u"關閉"_s, bar);
        close->setObjectName(u"lineClose"_s);
        connect(close, &QAbstractButton::clicked, this, [this] {
            // Closes only when the page's window is a QDialog, as in standalone mode.
            if (auto *dialog = qobject_cast<QDialog *>(window()))
                dialog->accept();
        });
        row->addWidget(close);
        row->addWidget(new kit::Text(u"連接 LINE 官方帳號"_s, theme::TextStyle::titleLarge, theme::Role::onSurface, bar), 1);
        row->addWidget(m_refresh);
        outer->addWidget(bar);
        outer->addWidget(new kit::Rule(0, this));
        auto *scroll = new kit::ScrollArea(this);
        auto *holder = new QWidget;
        auto *pad = new QVBoxLayout(holder);
        pad->setContentsMargins(theme::insets(theme::space::xxl));
        pad->addWidget(m_content);
        pad->addStretch(1);
        scroll->setContent(holder);
        // Side margins grow so the content stays at most 1080 wide.
        scroll->installEventFilter(this);
        outer->addWidget(scroll, 1);
        // Set only in standalone mode. eventFilter checks m_fullPad, so it does nothing when the
        // page is embedded.
        m_fullPad = pad;
        m_fullScroll = scroll;
    }
    // Draws the first, status-less view before any reply arrives.
    render();
    // Loads right after creation, while the page is still there.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

LineConnectPage::~LineConnectPage() = default;

// Centres the content at kMaxWidth (W) by growing the side padding. For example, a scroll width of
// W+200 gives (200)/2 = 100 per side, and any width up to W+48 keeps a fixed 24. Since 49/2 is 24,
// the switch between the two cases has no jump. The event is always passed on, so the scroll area
// still handles its own resize.
bool LineConnectPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fullScroll && event->type() == QEvent::Resize && m_fullPad) {
        const int width = static_cast<QResizeEvent *>(event)->size().width();
        const int side = width > kMaxWidth + 48 ? (width - kMaxWidth) / 2 : 24;
        m_fullPad->setContentsMargins(side, theme::space::xxl, side, theme::space::xxl);
    }
    return QWidget::eventFilter(watched, event);
}

// --- derived ---

bool LineConnectPage::isOwner() const
{
    // Owner means the workspace grants the "line" permission. Without a workspace there is no
    // owner.
    return m_ws && m_ws->can(u"line"_s);
}

bool LineConnectPage::showsFinalSettings() const
{
    // True right after a successful save and, after that, while connected with LINE reporting its
    // webhook switch off. A status with no webhook report does not trigger it.
    return m_justSaved || (connected() && m_status->webhook && !m_status->webhook->active);
}

// Prefers the URL from the last status reply, falls back to the workspace's stored URL, and
// returns an empty string when neither has one.
QString LineConnectPage::webhookUrl() const
{
    if (m_status && !m_status->webhookUrl.isEmpty())
        return m_status->webhookUrl;
    if (m_ws && m_ws->workspace() && m_ws->workspace()->webhookUrl)
        return *m_ws->workspace()->webhookUrl;
    return {};
}

// Owners who are not connected get the step-by-step connect layout. Everyone else gets the manage
// layout.
bool LineConnectPage::connectLayout() const
{
    return isOwner() && !connected();
}

// Forwards to the single form, which is the same object whichever layout currently holds it.
kit::TextField *LineConnectPage::secretField() const
{
    return m_form->secretField();
}

kit::TextField *LineConnectPage::tokenField() const
{
    return m_form->tokenField();
}

QAbstractButton *LineConnectPage::saveButton() const
{
    return m_form->saveButton();
}

kit::Text *LineConnectPage::secretHint() const
{
    return m_form->secretHint();
}

QAbstractButton *LineConnectPage::refreshButton() const
{
    return m_refresh;
}

QUrl LineConnectPage::managerUrl()
{
    return widgets::lineManagerUrl();
}

QUrl LineConnectPage::developersUrl()
{
    return widgets::lineDevelopersUrl();
}

// --- requests ---

core::WorkerApi *LineConnectPage::api()
{
    // Created on first request rather than in the constructor. m_line is built on this api at the
    // same moment, and every request goes through m_line.
    if (!m_api) {
        m_api = new core::WorkerApi(m_ws, this);
        m_line.emplace(m_api);
    }
    return m_api;
}

void LineConnectPage::notice(const QString &text)
{
    // Any notice still on screen is hidden before the new one is shown.
    kit::hideFloatingNotice(this);
    kit::showFloatingNotice(this, text);
}

void LineConnectPage::load()
{
    // With no workspace, nothing is requested and the current state is left as it is.
    if (!m_ws)
        return;
    api();
    m_loading = true;
    m_error.reset();
    // Each load takes a new number. The number is used only to match the load a pull started.
    const quint64 load = ++m_loads;
    // Rendering now disables refresh and, when no status exists yet, shows the spinner or
    // skeleton.
    render();
    m_line->load(this, [this, load](const core::ApiResult<models::LineStatus> &r) {
        m_loading = false;
        // A failed load keeps the previous status, so the page goes on showing it. The error view
        // appears only when there is no status at all.
        if (r.ok())
            m_status = r.value();
        else
            m_error = r.errorText();
        render();
        if (m_body && load == m_pullLoad)
            m_body->refreshDone();
    });
}

void LineConnectPage::save()
{
    // Ignored while a save is already in flight.
    if (!m_ws || m_saving)
        return;
    api();
    // Trimmed so whitespace picked up while copying is not sent, and a field holding only blanks
    // counts as empty.
    const QString secret = m_form->secret().trimmed();
    const QString token = m_form->token().trimmed();
    // Checked here even though the save button is disabled for empty fields, because Enter in the
    // token field requests a save regardless of content.
    if (secret.isEmpty() || token.isEmpty()) {
        m_saveError = u"請貼上 Channel secret 與 Channel access token"_s;
        m_verifyFailed = false;
        m_form->setError(m_saveError, false);
        // Only the form changed, so no full render: the error goes straight to the form and
        // rendered is emitted for listeners.
        Q_EMIT rendered();
        return;
    }
    m_saving = true;
    m_saveError.reset();
    m_form->setError(std::nullopt, false);
    // The form locks its fields and shows its busy label while the request runs.
    m_form->setSaving(true);
    m_line->save(secret, token, this, [this](const core::ApiResult<models::LineStatus> &r) {
        m_saving = false;
        m_form->setSaving(false);
        if (r.ok()) {
            m_status = r.value();
            // The save reply carries a webhook test result, and it is shown like one from a manual
            // retest.
            m_lastTest = m_status->test;
            // Keeps the after-save card up even after the webhook switch is turned on. Only a
            // successful disconnect clears this flag.
            m_justSaved = true;
            m_editing = false;
            m_form->clearFields();
            if (m_ws)
                m_ws->refreshCloud();
            // The notice names the account when LINE returned a display name, and otherwise uses
            // the plain wording.
            const QString name = m_status->bot ? m_status->bot->displayName : QString();
            render();
            notice(name.isEmpty() ? u"已連接 LINE 官方帳號"_s : u"已連接 LINE 官方帳號「"_s + name + u"」"_s);
            return;
        }
        // saveFailure splits the error into a message and a flag for failed credential
        // verification. The flag makes the form show the checklist callout instead of the plain
        // message.
        const core::LineApi::SaveFailure failure = core::LineApi::saveFailure(r.error());
        m_saveError = failure.message;
        m_verifyFailed = failure.verifyFailed;
        m_form->setError(m_saveError, m_verifyFailed);
        Q_EMIT rendered();
    });
}

void LineConnectPage::retest()
{
    if (!m_ws || m_testing)
        return;
    api();
    m_testing = true;
    // Renders first so the retest button shows as busy.
    render();
    m_line->retest(this, [this](const core::ApiResult<std::optional<models::WebhookTestResult>> &r) {
        m_testing = false;
        if (r.ok()) {
            // The value may be empty; the callout is then removed and the notice reports that the
            // test did not pass.
            m_lastTest = r.value();
            render();
            notice(m_lastTest && m_lastTest->success ? u"Webhook 測試成功"_s : u"Webhook 測試未通過，請查看下方說明"_s);
            // Reloads afterwards so the status hero reflects LINE's current webhook state.
            load();
            return;
        }
        // On a request failure the previous test result stays on screen.
        render();
        notice(u"測試失敗："_s + r.errorText());
    });
}

// Builds a destructive confirmation dialog over the window, with cancel set as the primary action.
// The dialog is deleted when it closes, and only an accept leads to sendDisconnect.
void LineConnectPage::askDisconnect()
{
    if (!m_ws || m_disconnecting)
        return;
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    cancel->setObjectName(u"lineDisconnectCancel"_s);
    auto *confirm = new kit::Button(u"中斷連接"_s, kit::Button::Variant::filled);
    confirm->setObjectName(u"lineDisconnectConfirm"_s);
    confirm->setAccent(errorColor);
    kit::AppDialog::Options options;
    options.destructive = true;
    options.width = theme::size::dialogWidth;
    options.group = u"line"_s;
    options.actions = {cancel, confirm};
    auto *text = bodyText(u"中斷後，顧客傳來的訊息不會再進入收件匣，AI 也不會回覆。\n已儲存的對話紀錄不會被刪除，之後可以重新貼上憑證再次連接。"_s);
    auto *dialog = new kit::AppDialog(u"中斷 LINE 連接？"_s, Icon::linkOff, text, options, window());
    dialog->setObjectName(u"lineDisconnectDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(cancel);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Only a yes, while this page is still open, disconnects.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            sendDisconnect();
    });
    dialog->open();
}

void LineConnectPage::sendDisconnect()
{
    // Checked again here because the dialog's answer arrives later, and a disconnect may have
    // started in the meantime.
    if (!m_ws || m_disconnecting)
        return;
    api();
    m_disconnecting = true;
    render();
    m_line->disconnect(this, [this](const core::ApiResult<core::ApiNothing> &r) {
        m_disconnecting = false;
        if (r.ok()) {
            // Clears the test result and the after-save flag, which belonged to the credentials
            // just removed. The load that follows re-renders with the new status.
            m_lastTest.reset();
            m_justSaved = false;
            if (m_ws)
                m_ws->refreshCloud();
            notice(u"已中斷 LINE 連接"_s);
            load();
            return;
        }
        // On failure the page keeps its connected view and the notice carries the error text.
        render();
        notice(u"中斷連接失敗："_s + r.errorText());
    });
}

// Leaving edit mode drops the error and any typed credentials, so reopening starts blank. Entering
// edit mode focuses the secret only after render has placed the form inside the update block.
void LineConnectPage::setEditing(bool editing)
{
    m_editing = editing;
    if (!editing) {
        m_saveError.reset();
        m_verifyFailed = false;
        m_form->setError(std::nullopt, false);
        m_form->clearFields();
    }
    render();
    if (editing)
        m_form->secretField()->editor()->setFocus(Qt::OtherFocusReason);
}

// --- drawing ---

void LineConnectPage::render()
{
    // The form outlives every layout; take it back before the old one goes.
    m_form->hide();
    m_form->setParent(this);
    // Empties the column on every call and rebuilds it from member state, so the widgets built
    // below must not hold state that is not also kept in members.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // Later, since a button of the old layout may be inside its own click.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Hidden and detached at once, so the old widgets leave the view now even though their
            // deletion waits.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Refresh is disabled while a load runs, so that button cannot start a second load.
    m_refresh->setEnabled(!m_loading);

    // With no status yet, the only content is the waiting view or the load error with its retry
    // button.
    if (!m_status) {
        m_column->addWidget(buildPending());
        showContent();
        Q_EMIT rendered();
        return;
    }
    // Once a status exists, a reload adds a thin progress bar above the old content instead of
    // replacing it.
    if (m_loading) {
        auto *bar = new kit::LinearProgress(lineColor, [] { return theme::AppTheme::tokens().fillMuted; });
        bar->setObjectName(u"lineLoadingBar"_s);
        bar->setFixedHeight(kit::LinearProgress::kHeight);
        m_column->addWidget(bar);
    }
    m_column->addWidget(buildStatusHero());
    // Order down the column is: hero, last test result, after-save card, owner-only notice, then
    // the connect or manage layout.
    if (m_lastTest)
        m_column->addWidget(buildTestCallout());
    if (showsFinalSettings())
        m_column->addWidget(buildAfterSaveCard());
    if (!isOwner()) {
        auto *lock = new kit::Callout(u"只有店主可以連接、更換或中斷 LINE 官方帳號；你可以查看狀態與重新測試。"_s,
                                      StatusTone::neutral, Icon::lock);
        lock->setObjectName(u"lineOwnerOnly"_s);
        lock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        m_column->addWidget(lock);
    }
    m_column->addWidget(connectLayout() ? buildConnectLayout() : buildManageLayout());
    showContent();
    Q_EMIT rendered();
}

void LineConnectPage::showContent()
{
    // At once rather than at the next turn of the event loop, so what is
    // asked right after a change is what shows.
    for (int i = 0; i < m_column->count(); ++i) {
        if (QWidget *w = m_column->itemAt(i)->widget())
            w->setVisible(true);
    }
}

QWidget *LineConnectPage::buildPending()
{
    // Standalone mode shows a centred spinner with kWaitInset above and below. Embedded mode shows
    // two skeleton cards in place of the hero and the layout.
    if (m_loading) {
        if (!m_embedded) {
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(0, kWaitInset, 0, kWaitInset);
            row->addStretch(1);
            row->addWidget(new kit::Spinner(32, lineColor, holder));
            row->addStretch(1);
            holder->setObjectName(u"lineLoading"_s);
            return holder;
        }
        auto *holder = new QWidget;
        holder->setObjectName(u"lineLoading"_s);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(theme::space::lg);
        column->addWidget(new kit::SkeletonCard(2, 120, holder));
        column->addWidget(new kit::SkeletonCard(4, std::nullopt, holder));
        return holder;
    }
    // Not loading and still without a status means the last load failed, so its error text is
    // shown with a retry button.
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, Icon::refresh);
    retry->setObjectName(u"lineRetry"_s);
    connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
    kit::EmptyState::Options options;
    options.action = retry;
    options.group = u"line"_s;
    auto *state = new kit::EmptyState(Icon::cloudOff, u"無法取得 LINE 連接狀態"_s, m_error.value_or(QString()), options);
    state->setObjectName(u"lineLoadError"_s);
    return state;
}

QWidget *LineConnectPage::buildStatusHero()
{
    const QColor accent = lineColor();
    // When not connected, the hero is a fixed header with no actions and no footer.
    if (!connected()) {
        auto *hero = new kit::StatusHero(
            new kit::IconChip(Icon::linkOff, 52, u"line"_s), u"尚未連接 LINE 官方帳號"_s,
            u"依照下方步驟取得兩組憑證並貼上，就能在收件匣回覆顧客，並讓 AI 自動回答常見問題。"_s,
            {new kit::StatusPill(u"尚未連接"_s, StatusTone::neutral, std::nullopt, true),
             new kit::StatusPill(u"大約 10 分鐘"_s, StatusTone::neutral, Icon::schedule)},
            {}, accent);
        hero->setObjectName(u"lineStatusHero"_s);
        return hero;
    }
    const models::LineStatus &s = *m_status;
    const QString name = s.bot ? s.bot->displayName : QString();
    const QString title = name.isEmpty() ? u"LINE 官方帳號"_s : name;
    const QString basicId = s.bot ? s.bot->basicId : QString();

    QList<QWidget *> pills{new kit::StatusPill(u"已連接"_s, StatusTone::success, Icon::check)};
    // Three webhook states: unknown when the status has no webhook report, enabled, or off (shown
    // as danger).
    if (!s.webhook)
        pills << new kit::StatusPill(u"Webhook 無法取得狀態"_s, StatusTone::neutral, std::nullopt, true);
    else if (s.webhook->active)
        pills << new kit::StatusPill(u"Webhook 已啟用"_s, StatusTone::success, std::nullopt, true);
    else
        pills << new kit::StatusPill(u"Webhook 未啟用"_s, StatusTone::danger, Icon::warning);
    for (QWidget *pill : pills)
        pill->setObjectName(u"linePill"_s);

    // Retest is offered to everyone. Updating and disconnecting are offered only to owners,
    // matching the owner-only callout.
    QList<QWidget *> actions;
    auto *test = new kit::Button(u"重新測試"_s, kit::Button::Variant::outlined, Icon::networkCheck);
    test->setObjectName(u"lineRetest"_s);
    test->setBusy(m_testing);
    connect(test, &QAbstractButton::clicked, this, [this] { retest(); });
    actions << test;
    if (isOwner()) {
        // One button toggles edit mode, and its label and icon follow m_editing.
        auto *edit = new kit::Button(m_editing ? u"收起"_s : u"更新憑證"_s, kit::Button::Variant::outlined,
                                     m_editing ? Icon::expandLess : Icon::key);
        edit->setObjectName(u"lineEditToggle"_s);
        connect(edit, &QAbstractButton::clicked, this, [this] { setEditing(!m_editing); });
        auto *off = new kit::Button(u"中斷連接"_s, kit::Button::Variant::text, Icon::linkOff);
        off->setObjectName(u"lineDisconnect"_s);
        off->setAccent(errorColor);
        off->setBusy(m_disconnecting);
        connect(off, &QAbstractButton::clicked, this, [this] { askDisconnect(); });
        actions << edit << off;
    }

    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(theme::space::xxl, theme::space::mdLg, theme::space::xl, theme::space::lgXl);
    column->setSpacing(theme::space::md);
    // An empty endpoint shows as a dash.
    const QString endpoint = s.webhook ? s.webhook->endpoint : QString();
    auto *fact = new kit::HeroFact(u"LINE 端設定的 Webhook 網址"_s, endpoint.isEmpty() ? u"—"_s : endpoint);
    fact->setObjectName(u"lineEndpointFact"_s);
    column->addWidget(fact);
    // The switch-off warning is repeated in the footer, with a button that opens LINE Developers.
    if (s.webhook && !s.webhook->active) {
        auto *open = new kit::Button(u"開啟 LINE Developers"_s, kit::Button::Variant::outlined, Icon::openInNew);
        connect(open, &QAbstractButton::clicked, this, [this] { kit::openUrl(this, developersUrl()); });
        auto *off = new kit::Callout(
            u"LINE 端的 Webhook 尚未開啟，顧客的訊息不會送到這裡。請到 LINE 官方帳號管理後台「設定 → 回應設定」打開「Webhook」（或 LINE Developers 的「Use webhook」），再按「重新整理」。"_s,
            StatusTone::danger, Icon::warning, QString(), open);
        off->setObjectName(u"lineWebhookOff"_s);
        off->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        column->addWidget(off);
    }
    // Shown whenever endpointMatches is false. The callout tells the user to save the credentials
    // again.
    if (!s.endpointMatches()) {
        auto *mismatch = new kit::Callout(
            u"LINE 上設定的 Webhook 網址和你的雲端客服不同（可能被手動改過）。請按「更新憑證」重新儲存一次，系統會自動改回正確網址。"_s,
            StatusTone::danger, Icon::syncProblem);
        mismatch->setObjectName(u"lineEndpointMismatch"_s);
        mismatch->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        column->addWidget(mismatch);
    }
    auto *hero = new kit::StatusHero(new RingedAvatar(title, s.bot ? s.bot->pictureUrl : QString()), title, basicId,
                                     pills, actions, accent, footer);
    hero->setObjectName(u"lineStatusHero"_s);
    return hero;
}

QWidget *LineConnectPage::buildTestCallout() const
{
    // Called only when m_lastTest is set.
    const models::WebhookTestResult &t = *m_lastTest;
    kit::Callout *callout = nullptr;
    if (t.success) {
        // LINE's test delivery reaches the Worker even while LINE's webhook
        // switch is off; then the callout above says messages do not arrive,
        // and this one must not say they do.
        const bool switchOff = m_status && m_status->webhook && !m_status->webhook->active;
        callout = new kit::Callout(switchOff ? u"LINE 的測試訊息已送到你的雲端客服；LINE 端的 Webhook 開啟後，顧客的訊息才會送到這裡。"_s
                                             : u"LINE 已經可以把顧客的訊息送到你的雲端客服。"_s,
                                   StatusTone::success, Icon::checkCircle, u"Webhook 測試成功"_s);
    } else {
        callout = new kit::Callout(failedTestText(t), StatusTone::danger, Icon::error, u"Webhook 測試失敗"_s);
    }
    callout->setObjectName(u"lineTestResult"_s);
    callout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return callout;
}

// Builds the failure text from only the parts present. For example, reason "timeout", status 504
// and no detail give the first line, then "\n原因：timeout（HTTP 504）", then the closing hint. A
// status code of 0 or less is left out.
QString LineConnectPage::failedTestText(const models::WebhookTestResult &t)
{
    QString text = u"LINE 無法把訊息送到你的雲端客服。"_s;
    if (!t.reason.isEmpty())
        text += u"\n原因："_s + t.reason;
    if (t.statusCode > 0)
        text += u"（HTTP "_s + QString::number(t.statusCode) + u"）"_s;
    if (!t.detail.isEmpty())
        text += u"\n"_s + t.detail;
    return text + u"\n可以稍等幾秒後按「重新測試」；若持續失敗，請確認雲端客服已部署完成，或聯絡客服協助。"_s;
}

// Builds a warning card with three steps, numbered from 1 by their index, and two buttons that
// open LINE Developers and the account manager.
QWidget *LineConnectPage::buildAfterSaveCard()
{
    auto *card = new WarningCard;
    card->setObjectName(u"lineFinalSettings"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kFinalCardInsets);
    column->setSpacing(theme::space::md);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::smMd);
    head->addWidget(new kit::IconView(Icon::priority, 22, [] { return theme::AppTheme::tokens().warning; }, card),
                    0, Qt::AlignTop);
    auto *title = new kit::Text(u"最後的重要設定（避免收不到訊息或重複回覆）"_s, theme::TextStyle::titleSmall,
                                theme::Role::onSurface, card);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    column->addLayout(head);
    const QStringList items{
        u"打開 Webhook：LINE 官方帳號管理後台 →「設定」→「回應設定」的「Webhook」開關（等同 LINE Developers「Messaging API」分頁的「Use webhook」）。LINE 不允許系統代為開啟。"_s,
        u"在 LINE 官方帳號管理後台 →「設定」→「回應設定」，關閉「自動回應訊息」與「加入好友的歡迎訊息」，否則顧客會同時收到官方帳號內建回覆和本系統的回覆。（歡迎訊息可在 App 的「LINE 官方帳號 › 自動回覆訊息」設定）"_s,
        u"之後請在" RAVOSK_PRODUCT_NAME "的收件匣回覆顧客。從「LINE 官方帳號」App 或管理後台送出的訊息，LINE 不會通知" RAVOSK_PRODUCT_NAME
        "，AI 不知道你在處理，可能照樣回覆、和你搶著回。"_s,
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(theme::space::smMd);
        row->addWidget(new kit::StepDot(int(i) + 1, [] { return theme::AppTheme::tokens().warning; }, 22, card), 0,
                       Qt::AlignTop);
        row->addWidget(bodyText(items[i], card), 1);
        column->addLayout(row);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme::space::smMd);
    auto *developers = new kit::Button(u"開啟 LINE Developers"_s, kit::Button::Variant::filled, Icon::openInNew, card);
    connect(developers, &QAbstractButton::clicked, this, [this] { kit::openUrl(this, developersUrl()); });
    auto *manager = new kit::Button(u"開啟 LINE 官方帳號管理後台"_s, kit::Button::Variant::outlined, Icon::openInNew, card);
    connect(manager, &QAbstractButton::clicked, this, [this] { kit::openUrl(this, managerUrl()); });
    buttons->addWidget(developers);
    buttons->addWidget(manager);
    buttons->addStretch(1);
    column->addSpacing(theme::space::xs);
    column->addLayout(buttons);
    return card;
}

// Returns a new copy field on each call, because both layouts are rebuilt on every render.
QWidget *LineConnectPage::buildWebhookCopy() const
{
    auto *field = new kit::CopyField(webhookUrl(), u" Webhook URL"_s);
    field->setObjectName(u"lineWebhookUrl"_s);
    return field;
}

// Hands out the one form object rather than a new one. It first resyncs the form's mode, busy
// state and error from the page, so the form matches the page after any rebuild.
QWidget *LineConnectPage::takeForm(bool updateMode)
{
    m_form->setMode(updateMode ? LineCredentialForm::Mode::update : LineCredentialForm::Mode::connect);
    m_form->setSaving(m_saving);
    m_form->setError(m_saveError, m_verifyFailed);
    m_form->show();
    return m_form;
}

QWidget *LineConnectPage::buildConnectLayout()
{
    auto *holder = new QWidget;
    holder->setObjectName(u"lineConnectLayout"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::lg);
    column->addWidget(new kit::SectionCard(u"Webhook URL"_s, u"儲存憑證時會自動設定到 LINE，一般不需要手動貼上。"_s,
                                           Icon::webhook, buildWebhookCopy(),
                                           theme::insets(theme::space::xl, theme::space::lgXl), nullptr, u"line"_s));
    auto *steps = new kit::SectionCard(u"設定步驟"_s, u"大約 10 分鐘。需要用管理 LINE 官方帳號的 LINE 帳號登入。"_s,
                                       Icon::route, new widgets::LineGuide,
                                       theme::insets(theme::space::xl, theme::space::lgXl), nullptr, u"line"_s, true);
    steps->setObjectName(u"lineStepsCard"_s);
    QWidget *form = takeForm(false);
    // SideBySide receives the steps card and the form with weights 11 and 9 and the
    // kSideBySideFrom threshold.
    column->addWidget(new SideBySide(steps, form, 11, 9, kSideBySideFrom));
    return holder;
}

QWidget *LineConnectPage::buildManageLayout()
{
    auto *holder = new QWidget;
    holder->setObjectName(u"lineManageLayout"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *copyCard = SideBySide::topAligned(
        new kit::AppCard(buildWebhookCopy(), theme::insets(theme::space::lg, theme::space::mdLg)));
    column->addWidget(new kit::SettingsBlock(
        u"Webhook URL"_s, u"儲存憑證時會自動設定到 LINE，一般不需要手動貼上。"_s, copyCard,
        new kit::AsideTip(Icon::info, u"若 LINE Developers 上的網址不同，可以複製後貼到「Messaging API → Webhook URL」。"_s),
        nullptr, true));
    // The form appears here only while an owner has opened credential editing. Otherwise render
    // leaves it hidden and parented to the page.
    if (isOwner() && m_editing) {
        auto *block = new kit::SettingsBlock(u"更新憑證"_s, u"更換官方帳號或重新發行 token 後，貼上新的憑證並儲存。"_s,
                                             takeForm(true));
        block->setObjectName(u"lineUpdateBlock"_s);
        column->addWidget(block);
    }
    auto *expander = new widgets::LineGuideExpander;
    column->addWidget(new kit::SettingsBlock(u"設定步驟說明"_s, u"需要重新取得憑證時可以參考。"_s,
                                             new kit::AppCard(expander, QMargins(0, 0, 0, 0))));
    return holder;
}

// Opens a modal, frameless dialog holding a standalone page. The dialog covers the caller's window
// exactly, or uses kGuideDialogSize when there is no caller. It deletes itself on close, so the
// returned pointer is valid only until then.
QDialog *openLineConnectPage(QWidget *from, core::WorkspaceController *ws)
{
    QWidget *top = from ? from->window() : nullptr;
    auto *dialog = new QDialog(top, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setObjectName(u"lineConnectWindow"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LineConnectPage(ws, false, dialog));
    if (top)
        dialog->setGeometry(top->geometry());
    else
        dialog->resize(kGuideDialogSize);
    dialog->setAutoFillBackground(true);
    dialog->open();
    return dialog;
}

} // namespace pages
