/*
 * Builds the settings page's account section from the auth and workspace controllers: a hero with
 * the avatar, the shops to switch to, the kept LINE Official Account settings, this device, the
 * version with the update, and signing out. Every change of the session, the shop's controller or
 * the theme schedules a redraw through RedrawnContent, and render rebuilds only when drawnShape's
 * string differs from the one last drawn. The OA shop settings widget is detached before each
 * clear and put back afterwards, so it survives rebuilds; it is deleted only when there is no
 * account. The build helpers dereference the account and rely on render having checked that it
 * exists.
 */
#include "features/settings/account_section.h"

#include "core/app_update.h"
#include "core/auth_controller.h"
#include "core/workspace_controller.h"
#include "models/account.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/open_url.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/redrawn_content.h"
#include "widgets/common/section_card.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/shop/public/oa_settings_blocks.h"
#include "features/shared/workspace_tile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

namespace {

// The page body's maximum width, and the avatar circle's diameter in pixels.
constexpr int kAccountMaxWidth = 1080;
constexpr int kAvatar = 56;

// The round initial at the head of the hero.
class AccountAvatar : public QWidget
{
public:
    // The widget is 4 px larger than the circle so the circle at (2,1) and its shadow 2 px lower
    // both fit: the shadow spans y 3 to 59 inside the 60 px height.
    explicit AccountAvatar(const QString &initial, QWidget *parent = nullptr) : QWidget(parent), m_initial(initial)
    {
        setObjectName(u"accountAvatar"_s);
        setAccessibleName(initial);
        setFixedSize(kAvatar + 4, kAvatar + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(2, 1, kAvatar, kAvatar);
        // The shadow is darker on a dark theme: alpha 70 of 255 there, 28 otherwise.
        QColor shade(0, 0, 0, theme::AppTheme::dark() ? 70 : 28);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(box.translated(0, 2));
        const QColor primary = theme::AppTheme::scheme().primary;
        QLinearGradient g(box.topLeft(), box.bottomRight());
        // The gradient's light end mixes 18% white into the primary colour, channel by channel: c
        // + (1 − c) × 0.18, so a red of 0.5 becomes 0.59 and 1.0 stays 1.0.
        const double t = 0.18;
        const QColor light = QColor::fromRgbF(float(primary.redF() + (1 - primary.redF()) * t),
                                              float(primary.greenF() + (1 - primary.greenF()) * t),
                                              float(primary.blueF() + (1 - primary.blueF()) * t));
        g.setColorAt(0, light);
        g.setColorAt(1, primary);
        p.setBrush(g);
        p.drawEllipse(box);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(22);
        p.setFont(f);
        p.setPen(theme::AppTheme::scheme().onPrimary);
        p.drawText(box, Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// Sets the object name and returns the same pointer, so a widget can be named inside a list
// expression; part() finds widgets by these names.
QWidget *named(QWidget *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// The section's standard card with lg/md insets; the optional border colour function is used by
// the sign-out block to draw an error-coloured border.
QWidget *accountCard(QWidget *content, theme::ColorFn border = {})
{
    return new kit::AppCard(content, theme::insets(theme::space::lg, theme::space::md), {}, {}, std::move(border));
}

} // namespace


AccountSection::AccountSection(core::AuthController *auth, core::WorkspaceController *ws, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_ws(ws)
{
    setObjectName(u"accountSection"_s);
    auto *site = new kit::Button(u"官網會員中心"_s, kit::Button::Variant::outlined, Icon::openInNew);
    site->setObjectName(u"accountSite"_s);
    // m_auth is a QPointer, so the click does nothing once the controller is gone.
    connect(site, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            kit::openUrl(this, core::accountPageUrl(*m_auth));
    });
    auto *header = new kit::PageHeader(u"帳號"_s, u"官網會員帳號、這台裝置與 App 版本"_s, {site}, nullptr,
                                       std::nullopt, true);
    m_body = new kit::PageBody(header, {}, kAccountMaxWidth, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    // Redraws go through m_view, which calls render; the signals below only schedule a redraw.
    m_view = new kit::RedrawnContent(m_body, [this] { render(); }, this);
    // Either controller may be null: its signal is then not connected, and render draws nothing.
    if (auth)
        connect(auth, &core::AuthController::changed, m_view, &kit::RedrawnContent::schedule);
    if (ws)
        connect(ws, &core::WorkspaceController::changed, m_view, &kit::RedrawnContent::schedule);
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, m_view, &kit::RedrawnContent::schedule);
    // The first draw happens at once instead of waiting for a signal.
    render();
}

QWidget *AccountSection::part(const QString &name) const
{
    return m_view->part(name);
}

void AccountSection::render()
{
    // Both controllers are needed, because drawnShape and the builders read from both.
    if (!m_auth || !m_ws)
        return;
    const std::optional<models::AccountStatus> &account = m_auth->account();
    const QList<models::WorkspaceRef> &list = m_auth->workspaces();
    // When the shape string is unchanged, the existing widgets stay as they are.
    if (!m_view->needsDraw(drawnShape()))
        return;

    // The shop blocks stay across redraws: they follow the session themselves.
    if (m_shops)
        m_shops->setParent(nullptr);
    // m_shops was detached just above, so it does not go out with the old content.
    m_view->clear();
    // The header is shown only while there is an account record.
    m_body->header()->setVisible(account.has_value());
    if (!account) {
        // With no account the kept widget is deleted as well; the QPointer then reads null, so the
        // next render that has an account creates a new one.
        delete m_shops.data();
        return;
    }

    // The content is built fresh on each redraw and handed to m_view at the end.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHero());
    column->addSpacing(theme::space::lg);

    // The LINE Official Accounts and the switching style.
    const bool owns = widgets::OaAccountsBlock::visibleFor(*m_auth, *m_ws);
    // Switching is offered when there is more than one workspace; for example, two workspaces give
    // several = true.
    const bool several = list.size() > 1;
    // Created once, then reused on every later redraw.
    if (!m_shops)
        m_shops = new widgets::OaShopSettings(m_auth, m_ws);
    column->addWidget(m_shops);
    // Detaching a widget from its parent hides it in Qt, so it has to be shown again after it is
    // added back.
    m_shops->show();
    // Even when it is asked for, buildShopsBlock can return null, and then nothing is added.
    if (owns || several) {
        if (QWidget *shops = buildShopsBlock(owns))
            column->addWidget(shops);
    }
    // first is true only when neither the owner nor the several-shops case holds; for example, a
    // single workspace that the user does not own.
    column->addWidget(buildDeviceBlock(!owns && !several));
    column->addWidget(buildAboutBlock());
    column->addWidget(buildSignOutBlock());

    m_view->set(content);
}

// What the section shows, as one string: drawn again only when it differs.
QString AccountSection::drawnShape() const
{
    const std::optional<models::AccountStatus> &account = m_auth->account();
    const QList<models::WorkspaceRef> &list = m_auth->workspaces();
    const std::optional<models::WorkspaceRef> current = m_auth->currentWorkspace();
    const bool updateAvailable = m_auth->updateAvailable();
    // Each value the builders show must appear here; a value shown but left out of this list would
    // not trigger a redraw when it changes.
    QStringList parts{QString::number(account.has_value()), QString::number(theme::AppTheme::dark()),
                      m_ws->role(), m_auth->appVersion(), QString::number(updateAvailable),
                      current ? current->id + current->shopName : u"-"_s};
    // Account fields are added only when there is an account record.
    if (account)
        parts << account->name << account->email << account->shopName << account->deviceName
              << account->latestVersionWindows << account->downloadWindows;
    for (const models::WorkspaceRef &w : list)
        parts << w.id << w.shopName << w.role << w.ownerName;
    // The parts are joined with the 0x1f control character so that neighbouring fields cannot run
    // together: ["ab","c"] and ["a","bc"] give different strings.
    return parts.join(QChar(0x1f));
}

// Who is signed in.
QWidget *AccountSection::buildHero()
{
    // Dereferenced without a check, because render returns early when there is no account.
    const models::AccountStatus &account = *m_auth->account();
    const QList<models::WorkspaceRef> &list = m_auth->workspaces();
    const std::optional<models::WorkspaceRef> current = m_auth->currentWorkspace();
    // When the name is empty, the email becomes the title.
    const QString title = account.name.isEmpty() ? account.email : account.name;
    QStringList line;
    // The email goes on the subtitle only when the name is the title, so it never appears twice.
    if (!account.name.isEmpty() && !account.email.isEmpty())
        line << account.email;
    // The current workspace's shop name takes precedence over the account's own shop name.
    if (current && !current->shopName.isEmpty())
        line << current->shopName;
    else if (!account.shopName.isEmpty())
        line << account.shopName;
    QList<QWidget *> pills;
    // The role pill appears only when there is at least one workspace.
    if (!list.isEmpty())
        pills << named(new kit::RolePill(m_ws->role()), u"accountRole"_s);
    auto *facts = new kit::HeroFacts({named(new kit::HeroFact(u"App 版本"_s, m_auth->appVersion()),
                                            u"accountVersionFact"_s)});
    auto *footer = new QWidget;
    auto *f = new QVBoxLayout(footer);
    f->setContentsMargins(theme::space::xxl, theme::space::md, theme::space::xl, theme::space::lgXl);
    f->addWidget(facts);
    auto *hero = new kit::StatusHero(new AccountAvatar(kit::firstLetter(account.name)), title,
                                     line.join(u" · "_s), pills, {}, theme::AppTheme::scheme().primary, footer);
    hero->setObjectName(u"accountHero"_s);
    return hero;
}

// The shops to switch to; none when every shop is the owner's own.
QWidget *AccountSection::buildShopsBlock(bool owns)
{
    const QList<models::WorkspaceRef> &list = m_auth->workspaces();
    const std::optional<models::WorkspaceRef> current = m_auth->currentWorkspace();
    QList<models::WorkspaceRef> shown;
    // When the user owns a shop, their own shops are filtered out and only the shops they were
    // invited to remain; otherwise every workspace is listed.
    for (const models::WorkspaceRef &w : list)
        if (!owns || !w.isOwner())
            shown << w;
    // Returning null tells render to leave the block out.
    if (shown.isEmpty())
        return nullptr;
    auto *tiles = new QWidget;
    auto *t = new QVBoxLayout(tiles);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(theme::space::sm);
    for (const models::WorkspaceRef &w : shown) {
        // The tile keeps a guarded pointer and a copy of the id, so a tap after the controller is
        // gone does nothing.
        QPointer<core::AuthController> auth = m_auth;
        const QString id = w.id;
        auto *tile = new kit::WorkspaceTile(
            w, [auth, id] {
                if (auth)
                    auth->selectWorkspace(id);
            },
            current && current->id == w.id);
        tile->setObjectName(u"accountShop"_s);
        t->addWidget(tile);
    }
    // The title and explanation change with owns: invited shops versus shops to switch to.
    auto *block = new kit::SettingsBlock(
        owns ? u"受邀加入的店家"_s : u"切換店家"_s,
        owns ? u"其他店主邀請你加入的店家，切換後會載入該店家的資料與權限。"_s
             : u"你的帳號可以進入以下店家，切換後會載入該店家的資料與權限。"_s,
        accountCard(tiles), nullptr, nullptr, false);
    block->setObjectName(u"accountShops"_s);
    return block;
}

// This computer.
QWidget *AccountSection::buildDeviceBlock(bool first)
{
    const models::AccountStatus &account = *m_auth->account();
    // The device name is shown as the row's value.
    auto *row = new kit::SettingsRow(u"這台裝置"_s, Icon::desktop, {}, account.deviceName);
    // first goes to SettingsBlock's last argument; the other blocks pass false.
    auto *block = new kit::SettingsBlock(u"裝置"_s, {}, accountCard(row), nullptr, nullptr, first);
    block->setObjectName(u"accountDevice"_s);
    return block;
}

// The version and the update.
QWidget *AccountSection::buildAboutBlock()
{
    const models::AccountStatus &account = *m_auth->account();
    const bool updateAvailable = m_auth->updateAvailable();
    // For example, version 1.2 becomes "1.2 · 可更新" on a warning pill when an update is available,
    // and "1.2 · 最新" on a success pill otherwise.
    auto *pill = new kit::StatusPill(m_auth->appVersion() + (updateAvailable ? u" · 可更新"_s : u" · 最新"_s),
                                     updateAvailable ? StatusTone::warning : StatusTone::success);
    pill->setObjectName(u"accountVersionPill"_s);
    QList<QWidget *> rows{new kit::SettingsRow(u"App 版本"_s, Icon::info, {}, {}, pill)};
    // The latest-version row appears only when the account record carries a version.
    if (!account.latestVersionWindows.isEmpty())
        rows << named(new kit::SettingsRow(u"最新版本"_s, Icon::systemUpdate, {}, account.latestVersionWindows),
                      u"accountLatestRow"_s);
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    b->addWidget(new kit::SettingsGroup(rows));
    const bool autoUpdate = core::appAutoUpdateAvailable();
    // A button is shown when the program has its own updater, or when an update is available and a
    // download link is known.
    if (autoUpdate || (updateAvailable && !account.downloadWindows.isEmpty())) {
        // A filled button that names the new version when an update is available; otherwise an
        // outlined button to check for updates.
        kit::Button *button = updateAvailable
                                  ? new kit::Button(u"更新到 "_s + account.latestVersionWindows,
                                                    kit::Button::Variant::filled, Icon::systemUpdate)
                                  : new kit::Button(u"檢查更新"_s, kit::Button::Variant::outlined, Icon::refresh);
        button->setObjectName(u"accountUpdate"_s);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_auth)
                core::startAppUpdate<QWidget>(this, *m_auth,
                                              [](QWidget *screen, const QUrl &url) { kit::openUrl(screen, url); });
        });
        // The footer explains the update path that the button leads to: automatic install or a
        // manual download.
        auto *footer = new kit::CardFooter(autoUpdate ? u"更新時會自動下載、驗證並重新開啟，資料與登入狀態都會保留。"_s
                                                      : u"下載後覆蓋舊版即可，資料與登入狀態都會保留。"_s,
                                           {button});
        footer->setObjectName(u"accountUpdateFooter"_s);
        b->addWidget(footer);
    }
    // Without an updater of its own the program only opens the download
    // page: the text says what the button does.
    auto *block = new kit::SettingsBlock(
        u"關於"_s,
        autoUpdate ? u"有新版本時會在畫面上方提示，按「立即更新」就會自動下載、安裝並重新開啟。"_s
                   : u"有新版本時會在畫面上方提示，按「立即更新」會在瀏覽器開啟下載頁，下載後覆蓋舊版即可。"_s,
        new kit::AppCard(body, theme::insets(0)), nullptr, nullptr, false);
    block->setObjectName(u"accountAbout"_s);
    return block;
}

// Signing out.
QWidget *AccountSection::buildSignOutBlock()
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto *title = new kit::Text(u"登出這台裝置"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
    texts->addWidget(title);
    auto *note = new kit::Text(u"雲端客服不受影響，顧客訊息照常由 AI 回覆。"_s, theme::TextStyle::bodySmall,
                               theme::Role::onSurfaceVariant);
    note->setWordWrap(true);
    texts->addWidget(note);
    // Stretch 1 lets the texts take the free width, which keeps the button at the right.
    row->addLayout(texts, 1);
    auto *logout = new kit::Button(u"登出"_s, kit::Button::Variant::outlined, Icon::logout);
    logout->setObjectName(u"accountLogout"_s);
    logout->setAccent([] { return theme::AppTheme::scheme().error; });
    // The button only emits the signal; signing out itself happens elsewhere.
    connect(logout, &QAbstractButton::clicked, this, &AccountSection::logoutRequested);
    row->addWidget(logout, 0, Qt::AlignVCenter);
    // The card's border uses the error colour, matching the button's accent.
    auto *block = new kit::SettingsBlock(u"登出"_s, u"登出後這台裝置需要重新登入。"_s,
                                         accountCard(body, [] { return theme::AppTheme::scheme().error; }), nullptr,
                                         nullptr, false);
    block->setObjectName(u"accountSignOut"_s);
    return block;
}

} // namespace settings
