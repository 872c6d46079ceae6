/*
 * Builds the shop settings blocks about LINE official accounts: a card listing the owner's
 * accounts with switch and add actions, and a two-segment selector for how accounts are switched.
 * OaShopSettings decides from the session and the shop which of the two blocks exist.
 * OaShopSettings and OaAccountsBlock rebuild through rebuildOnChanges, which folds any number of
 * changed signals from the auth and workspace controllers into one deferred rebuild. Each rebuild
 * first compares a key built from what it shows against the previous key and returns early when
 * they match. The mode block writes the switching mode to UiPrefs and redraws from it when the
 * pref changes or loads.
 */
#include "features/shop/public/oa_settings_blocks.h"

#include "core/auth_controller.h"
#include "core/workspace_controller.h"
#include "models/cloud_status.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icons.h"
#include "widgets/common/section_card.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/shop/oa_switcher.h"
#include "widgets/common/tokens.h"

#include <QEvent>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace widgets {

namespace {

// This is the corner radius of the 36 px slot tile.
constexpr int kSlotRadius = 11;

constexpr int kSlotTile = 36;
constexpr int kEndWidth = 76;  // keeps the rows' end controls in one column

// The slot tile: the number in the overview group's colour, or a shop front.
class SlotTile : public QWidget
{
public:
    // With no slot number the tile shows a store icon instead of a number.
    SlotTile(std::optional<int> slot, QWidget *parent) : QWidget(parent), m_slot(slot) { setFixedSize(kSlotTile, kSlotTile); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const theme::GroupTint g = currentTokens().groupColor(u"overview"_s);
        p.setPen(Qt::NoPen);
        p.setBrush(g.soft);
        p.drawRoundedRect(QRectF(rect()), kSlotRadius, kSlotRadius);
        if (!m_slot) {
            kit::paintIcon(&p, QRectF(theme::space::sm, theme::space::sm, theme::size::icon, theme::size::icon), Icon::store, g.color);
            return;
        }
        p.setPen(g.color);
        p.setFont(theme::font(theme::TextStyle::titleSmall, 15, 700));
        // The slot number is centred in the overview colour, so slot 2 shows "2".
        p.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(*m_slot));
    }

private:
    std::optional<int> m_slot;
};

// One account row: slot tile, name over subtitle, status pill, then the
// "目前" pill or the switch button.
QWidget *accountRow(const QString &name, const QString &subtitle, std::optional<int> slot,
                    const std::optional<OaStatus> &status, bool current, std::function<void()> onSwitch,
                    QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The current row gets its own object name, which sets it apart from the other rows.
    row->setObjectName(current ? u"oaAccountCurrent"_s : u"oaAccountRow"_s);
    row->setMinimumHeight(theme::size::rowHeightTwoLines);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(theme::insets(theme::space::lg, theme::space::smMd));
    h->setSpacing(theme::space::md);
    h->addWidget(new SlotTile(slot, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto *title = new kit::ElidedText(name, theme::TextStyle::bodyMedium, theme::Role::onSurface, row);
    title->setTextStyle(theme::TextStyle::bodyMedium, theme::fontSize::compact, 600);
    title->setObjectName(u"oaAccountName"_s);
    auto *sub = new kit::ElidedText(subtitle, theme::TextStyle::bodySmall, theme::Role::textFaint, row);
    sub->setTextStyle(theme::TextStyle::bodySmall, theme::fontSize::caption);
    sub->setObjectName(u"oaAccountSubtitle"_s);
    texts->addWidget(title);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    // A status pill is added only when a status is given. When the status is empty, the text
    // column stretches up to the end column.
    if (status) {
        auto *pill = new kit::StatusPill(status->label, status->tone, std::nullopt, true, {}, row);
        pill->setObjectName(u"oaAccountStatus"_s);
        h->addWidget(pill, 0, Qt::AlignVCenter);
    }
    // The end column has a fixed width, with a stretch before its content. This keeps the "目前"
    // pill and the "切換" button right-aligned in the same column on every row.
    auto *end = new QWidget(row);
    end->setFixedWidth(kEndWidth);
    auto *endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->addStretch(1);
    if (current) {
        auto *pill = new kit::StatusPill(u"目前"_s, kit::StatusTone::brand, Icon::check, false, {}, end);
        endRow->addWidget(pill);
    } else {
        auto *button = new kit::Button(u"切換"_s, kit::Button::Variant::outlined, std::nullopt, end);
        button->setObjectName(u"oaAccountSwitch"_s);
        // The button is the connection's context, so the connection goes when the row is deleted.
        // An empty onSwitch makes the click do nothing.
        QObject::connect(button, &QAbstractButton::clicked, button, [onSwitch] {
            if (onSwitch)
                onSwitch();
        });
        endRow->addWidget(button);
    }
    h->addWidget(end, 0, Qt::AlignVCenter);
    return row;
}

// One segment of the two-segment selector.
class Segment : public QAbstractButton
{
public:
    Segment(const QString &text, Icon icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(theme::size::control);
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(theme::font(theme::TextStyle::labelLarge, theme::fontSize::compact, 600));
        // The width is the text plus the icon plus the gap between them, with 36 px more for
        // padding on both sides.
        return {fm.horizontalAdvance(text()) + theme::size::iconMedium + theme::space::sm + 36, theme::size::control};
    }
    bool first = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        // Outer corners round, the inner edge square, like one control.
        path.addRoundedRect(r, theme::radius::control, theme::radius::control);
        // Uniting the rounded rect with a plain rect over its inner half squares off the inner
        // corners. The first segment squares its right half and the second its left, so the two
        // meet like one control.
        QPainterPath square;
        square.addRect(first ? QRectF(r.center().x(), r.top(), r.width() / 2, r.height())
                             : QRectF(r.left(), r.top(), r.width() / 2, r.height()));
        path = path.united(square);
        // A checked segment gets a primary tint of 22% on dark themes and 12% on light ones. A
        // hovered segment gets the hover colour, and any other segment is transparent.
        const QColor fill = isChecked() ? theme::withAlpha(s.primary, currentTokens().dark ? 0.22 : 0.12)
                                        : (underMouse() ? currentTokens().hover : QColor(Qt::transparent));
        p.fillPath(path, fill);
        p.setPen(QPen(hasFocus() ? currentTokens().focusRing : currentTokens().borderStrong, hasFocus() ? 2 : 1));
        p.drawPath(path);
        const QColor ink = isChecked() ? s.primary : s.onSurfaceVariant;
        p.setFont(theme::font(theme::TextStyle::labelLarge, theme::fontSize::compact, 600));
        const QFontMetrics fm(p.font());
        // Icon, gap and text are measured together and then centred as one unit within the
        // segment.
        const double w = theme::size::iconMedium + theme::space::sm + fm.horizontalAdvance(text());
        const double x = (width() - w) / 2;
        kit::paintIcon(&p, QRectF(x, height() / 2.0 - theme::size::iconMedium / 2.0, theme::size::iconMedium, theme::size::iconMedium), m_icon, ink);
        p.setPen(ink);
        p.drawText(QRectF(x + theme::size::iconMedium + theme::space::sm, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Return and Enter click the segment just as Space does.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    // Leaving this empty stops a click from toggling the check. Only refresh sets the checked
    // state, from the pref that the click writes.
    void nextCheckState() override {}

private:
    Icon m_icon;
};

// Calls rebuild once on the next turn of the event loop after any number of
// changes of the session or the shop: a change may come from a button of
// the block, which the rebuild deletes.
void rebuildOnChanges(QWidget *block, core::AuthController *auth, core::WorkspaceController *ws, bool *pending,
                      const std::function<void()> &rebuild)
{
    // The pending flag belongs to the owning block. The first signal schedules one zero-delay
    // call, and further signals are dropped until that call runs and clears the flag.
    const auto later = [block, pending, rebuild] {
        if (*pending)
            return;
        *pending = true;
        // The block is the timer's context, so a rebuild never runs after the block is deleted.
        QTimer::singleShot(0, block, [pending, rebuild] {
            *pending = false;
            rebuild();
        });
    };
    // Both connections use the block as their context, so they end with the block. A null
    // controller is simply not watched.
    if (auth)
        QObject::connect(auth, &core::AuthController::changed, block, later);
    if (ws)
        QObject::connect(ws, &core::WorkspaceController::changed, block, later);
}

} // namespace

// --- accounts block ---

bool OaAccountsBlock::visibleFor(const core::AuthController &auth, const core::WorkspaceController &ws)
{
    // The accounts block shows when the user owns at least one workspace. It also shows when the
    // session lists no workspaces but the current shop's role is owner.
    return !auth.ownedWorkspaces().isEmpty() || (auth.workspaces().isEmpty() && ws.role() == u"owner"_s);
}

OaAccountsBlock::OaAccountsBlock(core::AuthController *auth, core::WorkspaceController *ws, bool first,
                                 QWidget *parent)
    : QWidget(parent), m_auth(auth), m_ws(ws), m_first(first)
{
    setObjectName(u"oaAccountsBlock"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The rebuild runs once right away. After that it runs only when signals arrive.
    rebuildOnChanges(this, auth, ws, &m_pending, [this] { rebuild(); });
    rebuild();
}

void OaAccountsBlock::rebuild()
{
    // Both controllers are held through guarded pointers. Once either is gone, rebuilding does
    // nothing.
    if (!m_auth || !m_ws)
        return;
    core::AuthController *auth = m_auth;
    core::WorkspaceController *ws = m_ws;
    const OaSwitcherModel model = OaSwitcherModel::of(*auth, ws->shopDisplayName(), ws->role() == u"owner"_s);
    // The pointer points into the workspace's optional cloud status and is null when there is
    // none.
    const models::CloudStatus *cloud = ws->cloud() ? &*ws->cloud() : nullptr;
    // The workspace reloads every minute: keep the rows (and a pointer over
    // them) unless something they show differs.
    QStringList shape{QString::number(int(model.addState())), QString::number(model.lineAccounts().max),
                      model.currentId().value_or(QString()), ws->shopDisplayName().value_or(QString()),
                      ws->workspace() ? ws->workspace()->status : QString(), cloud ? QString::number(cloud->ok) : QString(),
                      auth->account() ? auth->account()->shopName : QString()};
    // Each owned account adds its id, name, status and slot to the key, so any visible change in
    // any row forces a rebuild.
    for (const models::WorkspaceRef &w : model.owned())
        shape << w.id << w.shopName << w.status << QString::number(w.slot.value_or(0));
    // Joining with the \x1f control character keeps different field lists apart: "ab","c" and
    // "a","bc" give different keys.
    const QString key = shape.join(u'\x1f');
    // When the key matches and a block exists, the rows stay untouched and keep their hover and
    // pointer state.
    if (m_block && key == m_shape)
        return;
    m_shape = key;
    // On the first run the guarded pointer is null, and deleting null does nothing.
    delete m_block.data();

    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    column->setSpacing(0);
    const QList<models::WorkspaceRef> owned = model.owned();
    // With no owned accounts, one current row is shown. Its name comes from the shop's display
    // name, then the account's shop name, then "目前的店家", and its slot is 1.
    if (owned.isEmpty()) {
        QString name = ws->shopDisplayName().value_or(QString());
        if (name.isEmpty() && auth->account())
            name = auth->account()->shopName;
        if (name.isEmpty())
            name = u"目前的店家"_s;
        const QString status = ws->workspace() ? ws->workspace()->status : QString();
        column->addWidget(accountRow(name, u"第 1 個官方帳號"_s, 1, oaStatusOf(status, cloud), true, {}, rows));
    }
    for (qsizetype i = 0; i < owned.size(); ++i) {
        const models::WorkspaceRef &w = owned[i];
        const bool current = model.currentId() == w.id;
        std::optional<OaStatus> status;
        // The current row takes its status from the live workspace when one is loaded, together
        // with cloud health. Other rows use only the status stored in their record.
        if (current) {
            const QString text = ws->workspace() ? ws->workspace()->status : w.status;
            status = oaStatusOf(text, cloud);
        } else {
            status = oaStatusOf(w.status);
        }
        std::function<void()> onSwitch;
        // Only rows that are not current get a switch action. It captures a guarded session
        // pointer and a copy of the id, so a click after the session is gone does nothing.
        if (!current) {
            const QString id = w.id;
            QPointer<core::AuthController> session(auth);
            onSwitch = [session, id] {
                if (session)
                    session->selectWorkspace(id);
            };
        }
        // Rules go between rows only, never above the first row.
        if (i > 0)
            column->addWidget(new kit::Rule(64, rows));
        column->addWidget(accountRow(w.shopName.isEmpty() ? u"（未命名店家）"_s : w.shopName,
                                     OaSwitcherModel::subtitleOf(w), w.slot, status, current, onSwitch, rows));
    }
    auto *cardBody = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    cardColumn->addWidget(rows);
    switch (model.addState()) {
    case AddOaState::available: {
        auto *add = new kit::Button(u"新增 LINE 官方帳號"_s, kit::Button::Variant::outlined, Icon::add);
        add->setObjectName(u"oaAccountsAdd"_s);
        // The click recomputes the switcher model from the session as it is at that moment. It
        // goes through a guarded self pointer, because the block may have been rebuilt or deleted
        // by then.
        QPointer<OaAccountsBlock> self(this);
        connect(add, &QAbstractButton::clicked, this, [self] {
            if (!self || !self->m_auth || !self->m_ws)
                return;
            const OaSwitcherModel now = OaSwitcherModel::of(*self->m_auth, self->m_ws->shopDisplayName(),
                                                            self->m_ws->role() == u"owner"_s);
            startAddLineAccount(self, self->m_auth, now);
        });
        auto *footer = new kit::CardFooter(QString(), {add});
        footer->setObjectName(u"oaAccountsFooter"_s);
        cardColumn->addWidget(footer);
        break;
    }
    // When the account limit is reached, the footer shows it as text. A max of 3 gives "已達上限 3 個
    // LINE 官方帳號。".
    case AddOaState::maxed: {
        auto *footer = new kit::CardFooter(
            u"已達上限 "_s + QString::number(model.lineAccounts().max) + u" 個 LINE 官方帳號。"_s, {});
        footer->setObjectName(u"oaAccountsFooter"_s);
        cardColumn->addWidget(footer);
        break;
    }
    // When adding is hidden, the card has no footer.
    case AddOaState::hidden:
        break;
    }
    auto *card = new kit::AppCard(cardBody, QMargins());
    auto *aside = new kit::AsideTip(Icon::info, u"部署在同一個 Cloudflare 帳號的官方帳號，會共用 AI 免費額度與每日請求數。"_s);
    // The block is appended to this widget's column. m_block tracks it so the next rebuild can
    // delete it.
    m_block = new kit::SettingsBlock(u"LINE 官方帳號"_s,
                                     u"每個 LINE 官方帳號是一套獨立的雲端客服，顧客、預約、知識庫與員工各自分開。"_s,
                                     card, aside, nullptr, m_first, this);
    m_column->addWidget(m_block);
}

// --- switching-mode block ---

QString OaSwitchModeBlock::explanation(core::OaSwitchMode mode, int workspaces)
{
    // The dropdown text is fixed. The tabs text adds a note when there is at most one workspace,
    // since the tab bar needs two or more.
    if (mode == core::OaSwitchMode::dropdown)
        return u"點左上角的店名打開選單切換官方帳號（預設）。"_s;
    QString text = u"主畫面最上方會有一排分頁，每個官方帳號一個；最後的「＋」可以新增官方帳號。"_s;
    if (workspaces <= 1)
        text += u"目前只有一個官方帳號，有兩個以上時才會出現分頁列。"_s;
    return text;
}

OaSwitchModeBlock::OaSwitchModeBlock(int workspaces, bool first, QWidget *parent)
    : QWidget(parent), m_workspaces(workspaces)
{
    setObjectName(u"oaSwitchModeBlock"_s);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *dropdown = new Segment(u"下拉選單"_s, Icon::unfold, body);
    dropdown->first = true;
    dropdown->setObjectName(u"oaModeDropdown"_s);
    auto *tabs = new Segment(u"分頁"_s, Icon::tab, body);
    tabs->setObjectName(u"oaModeTabs"_s);
    // The segments are kept as members so that segment() and refresh() can reach them.
    m_dropdown = dropdown;
    m_tabs = tabs;
    segments->addWidget(dropdown);
    segments->addWidget(tabs);
    segments->addStretch(1);
    column->addLayout(segments);
    auto *text = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, body);
    text->setWordWrap(true);
    text->setObjectName(u"oaModeExplanation"_s);
    m_explanation = text;
    column->addWidget(text);
    auto *card = new kit::AppCard(body, theme::insets(theme::space::xl, theme::space::lg));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new kit::SettingsBlock(
        u"官方帳號切換方式"_s,
        u"有多個 LINE 官方帳號時，用左上角的下拉選單或主畫面上方的分頁切換。這個設定只存在這台電腦。"_s, card, nullptr,
        nullptr, first, this));
    // Clicks only write the pref. The checked state follows when UiPrefs reports the change.
    connect(dropdown, &QAbstractButton::clicked, this,
            [] { core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown); });
    connect(tabs, &QAbstractButton::clicked, this,
            [] { core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::tabs); });
    core::UiPrefs &prefs = core::UiPrefs::instance();
    connect(&prefs, &core::UiPrefs::changed, this, [this] { refresh(); });
    // The load callback refreshes once the stored mode is read. The direct refresh shows the
    // current value until then.
    prefs.load(this, [this] { refresh(); });
    refresh();
}

QAbstractButton *OaSwitchModeBlock::segment(core::OaSwitchMode mode) const
{
    // Any mode other than tabs maps to the dropdown segment.
    return mode == core::OaSwitchMode::tabs ? m_tabs : m_dropdown;
}

QString OaSwitchModeBlock::shownExplanation() const
{
    // This cast relies on the constructor having made m_explanation a kit::Text.
    return static_cast<kit::Text *>(m_explanation)->text();
}

void OaSwitchModeBlock::refresh()
{
    const core::OaSwitchMode mode = core::UiPrefs::instance().oaSwitchMode();
    m_dropdown->setChecked(mode == core::OaSwitchMode::dropdown);
    m_tabs->setChecked(mode == core::OaSwitchMode::tabs);
    // The segments paint from isChecked(), so both are repainted after their check state is set.
    m_dropdown->update();
    m_tabs->update();
    static_cast<kit::Text *>(m_explanation)->setText(explanation(mode, m_workspaces));
}

// --- the account group's shop blocks ---

OaShopSettings::OaShopSettings(core::AuthController *auth, core::WorkspaceController *ws, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_ws(ws)
{
    setObjectName(u"oaShopSettings"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuildOnChanges(this, auth, ws, &m_pending, [this] { rebuild(); });
    rebuild();
}

void OaShopSettings::rebuild()
{
    if (!m_auth || !m_ws)
        return;
    const bool accounts = OaAccountsBlock::visibleFor(*m_auth, *m_ws);
    const int count = int(m_auth->workspaces().size());
    // The mode block shows whenever the accounts block does, or when the session has two or more
    // workspaces.
    const bool mode = accounts || count >= 2;
    // The key holds only which blocks show and the workspace count. Changes inside the accounts
    // block are left to that block's own rebuild.
    const QString shape = u"%1|%2|%3"_s.arg(accounts).arg(mode).arg(count);
    if (shape == m_shape)
        return;
    m_shape = shape;
    // Both old blocks go, since deleting a null guarded pointer does nothing. New blocks are then
    // appended in order: accounts first, then mode.
    delete m_accounts.data();
    delete m_mode.data();
    if (accounts) {
        m_accounts = new OaAccountsBlock(m_auth, m_ws, true, this);
        m_column->addWidget(m_accounts);
    }
    if (mode) {
        // The mode block is marked first only when no accounts block sits above it.
        m_mode = new OaSwitchModeBlock(count, !accounts, this);
        m_column->addWidget(m_mode);
    }
}

} // namespace widgets
