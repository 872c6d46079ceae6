/*
 * Builds the cloud service settings page from the workspace controller's loaded flag, workspace
 * and cloud status, and rebuilds it when those or the theme change. The constructor makes a fixed
 * header and page body, then gives drawing to a RedrawnContent, which calls render whenever the
 * controller's or the theme's changed signal schedules it. render first compares a one-string
 * summary of everything shown (drawnShape) with the last drawn one and stops if nothing differs.
 * Otherwise it builds a new content widget from top to bottom: offers, status hero, error callout,
 * the LINE, deploy and move blocks, and a loading line. The free functions cloudState,
 * cloudHeadline and cloudVersionText turn the same state into the label, tone, headline and
 * version the hero shows.
 */
#include "features/settings/cloud_section.h"

#include "core/auth_controller.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/redrawn_content.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

namespace {

// Widest the page body may grow, passed to PageBody.
constexpr int kCloudMaxWidth = 1080;

// True only when a workspace is present and reports itself deployed; an empty optional counts as
// not deployed.
bool isDeployed(const std::optional<models::Workspace> &ws)
{
    return ws && ws->deployed();
}

// Returns the same widget, so a name can be set inline inside an expression or an initializer
// list.
QWidget *withObjectName(QWidget *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Builds a named callout; the Minimum vertical policy keeps it from being squeezed below its size
// hint in the page column.
kit::Callout *callout(const QString &name, const QString &title, const QString &text, StatusTone tone,
                      std::optional<Icon> icon, QWidget *action = nullptr)
{
    auto *c = new kit::Callout(text, tone, icon, title, action);
    c->setObjectName(name);
    c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return c;
}

QWidget *cloudCard(QWidget *content)
{
    return new kit::AppCard(content, theme::insets(theme::space::lg, theme::space::md));
}

} // namespace

// The checks run in a fixed order and the first match wins: not loaded, not deployed, update
// required, no status yet, status ok. A loaded, deployed workspace that requires an update shows
// 需要更新 with the warning tone even when the status read failed. A deployed one with no status read
// yet shows 檢查中.
CloudState cloudState(bool loaded, const std::optional<models::Workspace> &workspace,
                      const std::optional<models::CloudStatus> &status)
{
    if (!loaded)
        return {u"檢查中"_s, StatusTone::neutral};
    if (!isDeployed(workspace))
        return {u"尚未部署"_s, StatusTone::neutral};
    if (workspace->upgradeRequired())
        return {u"需要更新"_s, StatusTone::warning};
    if (!status)
        return {u"檢查中"_s, StatusTone::neutral};
    if (status->ok)
        return {u"運作中"_s, StatusTone::success};
    return {u"無法連線"_s, StatusTone::danger};
}

// Matches the labels cloudState produces; any other label, including 檢查中, falls through to the
// checking headline.
QString cloudHeadline(const QString &label)
{
    if (label == u"運作中"_s)
        return u"雲端客服運作中"_s;
    if (label == u"尚未部署"_s)
        return u"尚未部署雲端客服"_s;
    if (label == u"需要更新"_s)
        return u"雲端客服需要更新"_s;
    if (label == u"無法連線"_s)
        return u"無法連線到雲端客服"_s;
    return u"正在檢查雲端客服…"_s;
}

// Prefers the version the running status reports, then the workspace's recorded worker version,
// and shows a dash when both are absent or empty.
QString cloudVersionText(const std::optional<models::Workspace> &workspace,
                         const std::optional<models::CloudStatus> &status)
{
    if (status && !status->version.isEmpty())
        return status->version;
    if (workspace && workspace->workerVersion && !workspace->workerVersion->isEmpty())
        return *workspace->workerVersion;
    return u"—"_s;
}

CloudSection::CloudSection(core::WorkspaceController *ws, OpenWizard openWizard, QWidget *parent)
    : QWidget(parent), m_ws(ws), m_openWizard(std::move(openWizard))
{
    setObjectName(u"cloudSection"_s);
    auto *refresh = new kit::IconButton(Icon::refresh, u"重新整理"_s);
    refresh->setObjectName(u"cloudRefresh"_s);
    auto *header = new kit::PageHeader(u"雲端客服"_s,
                                       u"客服程式在你自己的 Cloudflare 帳號 24 小時運作，App 關閉時也照常回覆。"_s,
                                       {refresh}, nullptr, std::nullopt, true);
    m_body = new kit::PageBody(header, {}, kCloudMaxWidth, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    // The header button reloads without waiting for the result.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        if (m_ws)
            m_ws->load();
    });
    // Pull-to-refresh passes a callback so the body's refresh indicator ends when loading
    // finishes; with no controller it ends at once, or the indicator would never stop.
    m_body->setRefreshAction([this] {
        if (!m_ws) {
            m_body->refreshDone();
            return;
        }
        m_ws->load(this, [this] { m_body->refreshDone(); });
    });
    m_view = new kit::RedrawnContent(m_body, [this] { render(); }, this);
    // With no controller only theme changes schedule a redraw, and render returns early in that
    // case.
    if (ws)
        connect(ws, &core::WorkspaceController::changed, m_view, &kit::RedrawnContent::schedule);
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, m_view, &kit::RedrawnContent::schedule);
    // Draws once right away instead of waiting for a scheduled draw.
    render();
}

QWidget *CloudSection::part(const QString &name) const
{
    return m_view->part(name);
}

// Prefers the workspace's shop name, then the signed-in account's, and returns an empty string
// when neither is known or there is no controller.
QString CloudSection::shopName() const
{
    if (m_ws && m_ws->workspace())
        return m_ws->workspace()->shopName;
    core::AuthController *auth = m_ws ? m_ws->auth() : nullptr;
    if (auth && auth->account())
        return auth->account()->shopName;
    return {};
}

void CloudSection::render()
{
    // drawnShape and the build steps dereference m_ws, so this check must come first.
    if (!m_ws)
        return;
    const bool loaded = m_ws->loaded();
    const std::optional<models::Workspace> &ws = m_ws->workspace();
    const std::optional<models::CloudStatus> &status = m_ws->cloud();
    const bool deployed = loaded && isDeployed(ws);
    const bool canCloud = m_ws->can(u"cloud"_s);
    // Nothing is built when the summary of what is shown matches the last drawn one, so repeated
    // status reads that change nothing leave the page untouched.
    if (!m_view->needsDraw(drawnShape()))
        return;

    // Each draw builds a whole new content tree and hands it to the view only at the end.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::lg);
    addOffers(column);
    const QString version = cloudVersionText(ws, status);
    column->addWidget(buildHero(cloudState(loaded, ws, status), version));
    // The last read's error.
    if (status && status->message)
        column->addWidget(callout(u"cloudErrorCallout"_s, u"錯誤"_s, *status->message, StatusTone::danger, Icon::error));

    auto *blocks = new QVBoxLayout;
    blocks->setSpacing(0);
    column->addLayout(blocks);
    // The LINE block needs a deployed workspace and the deploy block needs any workspace, because
    // buildDeployBlock dereferences it without a check. The move block also needs the cloud
    // permission and no switch in progress.
    if (deployed)
        blocks->addWidget(buildLineBlock());
    if (ws)
        blocks->addWidget(buildDeployBlock(version));
    if (deployed && canCloud && !ws->switching)
        blocks->addWidget(buildMoveBlock());
    // Not read yet.
    if (!loaded)
        column->addWidget(withObjectName(new kit::Text(u"正在讀取…"_s, theme::TextStyle::bodyMedium,
                                              theme::Role::onSurfaceVariant),
                                u"cloudLoading"_s));

    m_view->set(content);
}

// Captures upgrade so one wizard entry serves both paths: the update and move buttons pass true,
// the setup button false. m_openWizard is checked at click time, so an empty callback makes these
// buttons do nothing.
std::function<void()> CloudSection::wizardOpener(bool upgrade)
{
    return [this, upgrade] {
        if (m_openWizard)
            m_openWizard(this, shopName(), upgrade);
    };
}

// What the section shows, as one string: drawn again only when something
// shown differs (status reads repeat).
QString CloudSection::drawnShape() const
{
    const bool loaded = m_ws->loaded();
    const std::optional<models::Workspace> &ws = m_ws->workspace();
    const std::optional<models::CloudStatus> &status = m_ws->cloud();
    const bool canCloud = m_ws->can(u"cloud"_s);
    // Present values get an "=" prefix and absent ones "-", so an absent value and a present empty
    // string give different parts.
    const auto opt = [](const std::optional<QString> &v) { return v ? u"="_s + *v : u"-"_s; };
    // Times keep milliseconds, so two times less than a second apart still count as a change.
    const auto when = [](const std::optional<QDateTime> &v) { return v ? v->toString(Qt::ISODateWithMs) : u"-"_s; };
    // The dark flag is part of the shape because a theme change only schedules a draw, and without
    // it needsDraw would see no difference and skip the new colours. For a loaded, light,
    // permitted state the parts begin "1", "0", "1", then the shop name.
    QStringList parts{QString::number(loaded), QString::number(theme::AppTheme::dark()), QString::number(canCloud),
                      shopName()};
    if (ws)
        parts << ws->status << ws->shopName << opt(ws->cfAccountName) << opt(ws->workerUrl) << opt(ws->webhookUrl)
              << opt(ws->workerVersion) << ws->latestWorkerVersion << when(ws->deployedAt)
              << QString::number(ws->switching.has_value());
    if (status)
        parts << QString::number(status->ok) << status->version << QString::number(status->lineConfigured)
              << when(status->cronAt) << opt(status->message);
    // Parts are joined with the U+001F unit separator, so neighbouring fields stay apart in the
    // comparison.
    return parts.join(QChar(0x1f));
}

// The update offer, or the way into setting up.
void CloudSection::addOffers(QVBoxLayout *column)
{
    const bool loaded = m_ws->loaded();
    const std::optional<models::Workspace> &ws = m_ws->workspace();
    const bool deployed = loaded && isDeployed(ws);
    // The update offer.
    if (deployed && ws->upgradeAvailable()) {
        const QString current = ws->workerVersion.value_or(QString());
        // A required update gets the warning tone and a text saying which features wait for it; an
        // optional one gets the brand tone and says the current version keeps working.
        const bool required = ws->upgradeRequired();
        auto *update = new kit::Button(u"更新"_s, kit::Button::Variant::filled, Icon::systemUpdate);
        update->setObjectName(u"cloudUpdate"_s);
        connect(update, &QAbstractButton::clicked, this, wizardOpener(true));
        column->addWidget(callout(
            u"cloudUpgradeCallout"_s, u"有新版本 "_s + ws->latestWorkerVersion,
            required ? u"目前 "_s + current
                           + u"，更新後才能使用收件匣、預約、圖文選單與 AI。資料庫、Queue 與 LINE 設定都會保留，大約 1 分鐘。"_s
                     : u"目前 "_s + current + u"，建議更新（修正與改善）；不更新也能照常使用。"_s,
            required ? StatusTone::warning : StatusTone::brand, Icon::systemUpdate, update));
    }
    // Not set up yet.
    if (loaded && !isDeployed(ws)) {
        // A workspace that exists but is not deployed offers 繼續設定, and no workspace at all offers
        // 開始設定; both open the wizard without the upgrade flag. This callout needs not deployed and
        // the update offer needs deployed, so at most one of the two shows.
        auto *start = new kit::Button(ws ? u"繼續設定"_s : u"開始設定"_s, kit::Button::Variant::filled, Icon::rocket);
        start->setObjectName(u"cloudSetup"_s);
        connect(start, &QAbstractButton::clicked, this, wizardOpener(false));
        column->addWidget(callout(u"cloudSetupCallout"_s, u"尚未部署雲端客服"_s,
                                  u"建立店家 → 連接 Cloudflare → 一鍵部署，大約 3 分鐘完成。"_s, StatusTone::info,
                                  Icon::info, start));
    }
}

// The status hero: the state, the version and, once deployed, the facts.
QWidget *CloudSection::buildHero(const CloudState &state, const QString &version)
{
    const std::optional<models::Workspace> &ws = m_ws->workspace();
    const std::optional<models::CloudStatus> &status = m_ws->cloud();
    const bool deployed = m_ws->loaded() && isDeployed(ws);
    // The icon follows the tone; neutral and any other tone get the plain cloud icon.
    const Icon icon = state.tone == StatusTone::success   ? Icon::cloudDone
                      : state.tone == StatusTone::warning ? Icon::cloudSync
                      : state.tone == StatusTone::danger  ? Icon::cloudOff
                                                          : Icon::cloud;
    // Neutral has no solid colour, so the hero below falls back to the settings group colour from
    // the theme tokens.
    const std::optional<QColor> color
        = state.tone == StatusTone::neutral ? std::nullopt : std::optional<QColor>(kit::toneSolid(state.tone));
    auto *chip = new kit::IconChip(icon, 52, u"settings"_s, color);
    chip->setObjectName(u"cloudHeroIcon"_s);
    QString line;
    if (deployed) {
        // An absent or empty Cloudflare account name shows the shop name instead.
        const QString account = ws->cfAccountName.value_or(QString());
        line = u"Cloudflare 帳號："_s + (account.isEmpty() ? ws->shopName : account);
    } else {
        line = u"部署完成後，顧客的 LINE 訊息會由你自己的雲端客服 24 小時處理。"_s;
    }
    QList<QWidget *> pills{withObjectName(new kit::StatusPill(state.label, state.tone, std::nullopt, true), u"cloudStatePill"_s)};
    // The version pill and the facts footer appear only once deployed; before that the hero shows
    // just the state pill.
    if (deployed)
        pills << withObjectName(new kit::StatusPill(u"版本 "_s + version, StatusTone::neutral), u"cloudVersionPill"_s);
    QWidget *footer = nullptr;
    if (deployed) {
        const bool line_ = status && status->lineConfigured;
        auto *linePill = line_ ? new kit::StatusPill(u"已連接"_s, StatusTone::success)
                               : new kit::StatusPill(u"尚未連接"_s, StatusTone::neutral);
        linePill->setObjectName(u"cloudLinePill"_s);
        // Without a recorded cron time the fact says the schedule has not run yet.
        const QString cron = status && status->cronAt ? u"最後執行 "_s + kit::fmtDateTime(status->cronAt)
                                                      : u"尚未執行（每 5 分鐘）"_s;
        auto *facts = new kit::HeroFacts({new kit::HeroFact(u"LINE 官方帳號"_s, {}, linePill),
                                          withObjectName(new kit::HeroFact(u"排程"_s, cron), u"cloudCronFact"_s),
                                          withObjectName(new kit::HeroFact(u"部署時間"_s, kit::fmtDateTime(ws->deployedAt)),
                                                u"cloudDeployedFact"_s)});
        facts->setObjectName(u"cloudFacts"_s);
        footer = new QWidget;
        auto *f = new QVBoxLayout(footer);
        f->setContentsMargins(theme::space::xxl, theme::space::md, theme::space::xl, theme::space::lgXl);
        f->addWidget(facts);
    }
    auto *hero = new kit::StatusHero(chip, cloudHeadline(state.label), line, pills, {},
                                     color.value_or(theme::AppTheme::tokens().groupColor(u"settings"_s).color),
                                     footer);
    hero->setObjectName(u"cloudHero"_s);
    return hero;
}

// LINE.
QWidget *CloudSection::buildLineBlock()
{
    const std::optional<models::CloudStatus> &status = m_ws->cloud();
    // A missing status counts as not connected, which shows a button to the line.connect route in
    // place of the pill.
    const bool connected = status && status->lineConfigured;
    QWidget *trailing = nullptr;
    if (connected) {
        trailing = new kit::StatusPill(u"已連接"_s, StatusTone::success);
    } else {
        auto *go = new kit::Button(u"前往連接"_s, kit::Button::Variant::filled);
        go->setObjectName(u"cloudLineConnect"_s);
        connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"line.connect"_s); });
        trailing = go;
    }
    auto *row = new kit::SettingsRow(connected ? u"已連接 LINE 官方帳號"_s : u"尚未連接 LINE 官方帳號"_s,
                                     connected ? Icon::link : Icon::linkOff,
                                     connected ? u"顧客訊息會進入收件匣，並由 AI 自動回覆。"_s
                                               : u"連接後，顧客傳給官方帳號的訊息才會進入收件匣。"_s,
                                     {}, trailing);
    auto *block = new kit::SettingsBlock(u"LINE 官方帳號"_s, u"雲端客服透過 Messaging API 接收與回覆顧客的 LINE 訊息。"_s,
                                         cloudCard(row), nullptr, nullptr, true);
    block->setObjectName(u"cloudLineBlock"_s);
    return block;
}

// Where it runs.
QWidget *CloudSection::buildDeployBlock(const QString &version)
{
    const std::optional<models::Workspace> &ws = m_ws->workspace();
    const bool deployed = m_ws->loaded() && isDeployed(ws);
    // Called only when a workspace exists, so ws is dereferenced unchecked here.
    QList<QWidget *> rows{new kit::SettingsRow(u"店家"_s, Icon::store, {}, ws->shopName)};
    if (ws->cfAccountName && !ws->cfAccountName->isEmpty())
        rows << new kit::SettingsRow(u"Cloudflare 帳號"_s, Icon::cloud, {}, *ws->cfAccountName);
    QString versionRow = version;
    // The latest version is appended only when an update is available and the latest version is
    // known.
    if (!ws->latestWorkerVersion.isEmpty() && ws->upgradeAvailable())
        versionRow += u"（最新 "_s + ws->latestWorkerVersion + u"）"_s;
    rows << withObjectName(new kit::SettingsRow(u"版本"_s, Icon::systemUpdate, {}, versionRow), u"cloudVersionRow"_s);
    // The rows and the two addresses are one card: the addresses are
    // where it runs as much as the rows are.
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(theme::space::lg);
    b->addWidget(new kit::SettingsGroup(rows));
    // Each address field appears only when its URL is present and non-empty.
    if (ws->workerUrl && !ws->workerUrl->isEmpty()) {
        auto *copy = new kit::CopyField(*ws->workerUrl, u"服務網址"_s);
        copy->setObjectName(u"cloudWorkerUrl"_s);
        b->addWidget(new kit::FieldBlock(u"服務網址"_s, copy));
    }
    if (ws->webhookUrl && !ws->webhookUrl->isEmpty()) {
        auto *copy = new kit::CopyField(*ws->webhookUrl, u" Webhook URL"_s);
        copy->setObjectName(u"cloudWebhookUrl"_s);
        b->addWidget(new kit::FieldBlock(u"Webhook URL"_s, copy));
    }
    auto *block = new kit::SettingsBlock(
        u"部署資訊"_s,
        u"雲端客服部署在這個 Cloudflare 帳號。服務網址與 Webhook URL 由系統自動設定，一般不需要手動複製。"_s,
        cloudCard(body), nullptr, nullptr, !deployed);
    block->setObjectName(u"cloudDeployBlock"_s);
    return block;
}

// Moving to another Cloudflare account.
QWidget *CloudSection::buildMoveBlock()
{
    // Moving reuses the wizard with the upgrade flag set, like the update button.
    auto *move = new kit::Button(u"換 Cloudflare 帳號"_s, kit::Button::Variant::outlined, Icon::swap);
    move->setObjectName(u"cloudMove"_s);
    connect(move, &QAbstractButton::clicked, this, wizardOpener(true));
    auto *note = new kit::Text(
        u"按下後連接 Cloudflare，授權時登入新的帳號並選擇它，就會開始搬移。搬移前會先備份一份到「下載」資料夾。"_s,
        theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    note->setWordWrap(true);
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(theme::space::md);
    b->addWidget(note);
    b->addWidget(move, 0, Qt::AlignLeft);
    auto *block = new kit::SettingsBlock(
        u"換 Cloudflare 帳號"_s,
        u"把雲端客服搬到另一個 Cloudflare 帳號：設定、知識庫、預約、顧客、對話紀錄、LINE 連接與 AI key 會一起搬過去，原本帳號的雲端客服會停用。"_s,
        cloudCard(body), nullptr, nullptr, false);
    block->setObjectName(u"cloudMoveBlock"_s);
    return block;
}

} // namespace settings
