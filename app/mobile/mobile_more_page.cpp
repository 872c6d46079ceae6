/*
 * Builds the mobile "more" page and its two pop-ups: the shop picker and the account deletion
 * dialog. The constructor assembles a shop card, a notification explainer, a desktop note and an
 * account section, then calls refresh() once. refresh() runs again whenever the auth controller,
 * workspace controller or cross watcher emits changed, and it re-reads all three to fill the card
 * and the account rows. Tapping the card opens a bottom sheet over the window that lists the
 * workspaces and switches through the auth controller. The deletion dialog sends the password and
 * stays open and locked while the request runs; after a successful close it logs out and emits
 * deleted.
 */
#include "mobile/mobile_more_page.h"

#include "app_info.h"
#include "core/app_update.h"
#include "core/auth_controller.h"
#include "core/cross_oa_watcher.h"
#include "core/license_api.h"
#include "core/workspace_controller.h"
#include "features/shared/mobile_kit.h"
#include "features/settings/confirm_logout.h"
#include "screens/login_screen.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/marks.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/shop/oa_switcher.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mobile {

namespace {

// kRowHeight sets both the minimum height and the size hint of AccountRow. kPickerRowHeight is
// only the minimum height of a picker row.
constexpr int kRowHeight = 52;
constexpr int kPickerRowHeight = 64;

// Reads the token on every call, so a theme change shows on the next paint without any cached
// color.
QColor muted()
{
    return theme::AppTheme::tokens().textFaint;
}

// One account row: the label, the value at the right end (cut with an
// ellipsis) and a chevron while it can be tapped.
class AccountRow : public QAbstractButton
{
public:
    // The label is both the painted text and the accessible name. An empty labelColor falls back
    // to onSurface when painting, and line draws a bottom divider. Rows start untappable, which
    // also disables them, so they emit no clicks until setTappable(true).
    AccountRow(const QString &label, theme::ColorFn labelColor, bool line, QWidget *parent)
        : QAbstractButton(parent), m_labelColor(std::move(labelColor)), m_line(line)
    {
        setText(label);
        setAccessibleName(label);
        setMinimumHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] { update(); });
        setTappable(false);
    }

    void setValue(const QString &value)
    {
        // An unchanged value skips the repaint, since refresh() sets every row on each change
        // signal.
        if (value == m_value)
            return;
        m_value = value;
        update();
    }
    const QString &value() const { return m_value; }
    // Enabled state follows tappable, so an untappable row can never emit clicked. The chevron,
    // the value color and the cursor all follow this flag too.
    void setTappable(bool tappable)
    {
        m_tappable = tappable;
        setEnabled(tappable);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool tappable() const { return m_tappable; }
    QSize sizeHint() const override { return {200, kRowHeight}; }

protected:
    // Lays out the label from the left and the value from the right. With a width of 300 and a
    // tappable row, the chevron takes 18px plus a 4px gap, so the value ends at 300 - gutter - 22.
    // The value starts after the measured label width plus md spacing.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &scheme = theme::AppTheme::scheme();
        // Only a pressed row gets the hover fill, and it covers the whole row.
        if (isDown())
            p.fillRect(rect(), theme::AppTheme::tokens().hover);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(m_labelColor ? m_labelColor() : scheme.onSurface);
        const int pad = metric::gutter;
        const QFontMetrics fm(f);
        const int labelWidth = fm.horizontalAdvance(text());
        p.drawText(QRect(pad, 0, labelWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        int right = width() - pad;
        if (m_tappable) {
            kit::paintIcon(&p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), kit::Icon::chevronRight, muted());
            right -= 22;
        }
        if (!m_value.isEmpty()) {
            QFont v = font();
            v.setPixelSize(14);
            p.setFont(v);
            // A tappable value uses the primary color, which marks it as an action, for example
            // the version row when an update is available.
            p.setPen(m_tappable ? scheme.primary : muted());
            const int left = pad + labelWidth + theme::space::md;
            // The elide width is clamped at zero, so a label wide enough to pass the right edge
            // yields an empty value instead of a negative width.
            const QString shown = QFontMetrics(v).elidedText(m_value, Qt::ElideRight, std::max(0, right - left));
            p.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
        }
        // The divider starts at the gutter and runs to the right edge. At y = height - 0.5, the
        // 1px pen sits on the last pixel row.
        if (m_line) {
            p.setPen(QPen(theme::withAlpha(theme::AppTheme::tokens().border, metric::cardBorderOpacity), 1));
            p.drawLine(QPointF(pad, height() - 0.5), QPointF(width(), height() - 0.5));
        }
    }

private:
    theme::ColorFn m_labelColor;
    QString m_value;
    bool m_line;
    bool m_tappable = false;
};

// Builds one static notification line. The icon is aligned to the top beside a title and a
// word-wrapped description. The text column has stretch 1, so it takes all the width the icon
// leaves.
QWidget *notifyRow(kit::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
    h->setSpacing(theme::space::md);
    auto *mark = new MobileIcon(icon, theme::size::icon, [] { return theme::AppTheme::scheme().primary; }, row,
                                [] { return theme::withAlpha(theme::AppTheme::scheme().primary, 0.12); }, 36);
    h->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto *t = new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, row);
    t->setTextStyle(theme::TextStyle::titleSmall, 15, 600);
    auto *d = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::textFaint, row);
    d->setTextStyle(theme::TextStyle::bodySmall, 13);
    d->setWordWrap(true);
    texts->addWidget(t);
    texts->addWidget(d);
    h->addLayout(texts, 1);
    return row;
}

// The LINE account's picture in the last cloud status, else empty.
QString botPictureOf(const core::WorkspaceController *ws)
{
    // Returns an empty string when there is no workspace controller or no cloud status yet, or
    // when the status has no picture.
    if (!ws || !ws->cloud())
        return {};
    return ws->cloud()->activity.pictureUrl.value_or(QString());
}

// Takes the first non-empty name in this order: the workspace display name, the current
// workspace's shop name, the account's shop name, then the fixed fallback label.
QString shopNameOf(const core::AuthController *auth, const core::WorkspaceController *ws)
{
    if (ws)
        if (auto name = ws->shopDisplayName(); name && !name->isEmpty())
            return *name;
    if (auth) {
        if (auto current = auth->currentWorkspace(); current && !current->shopName.isEmpty())
            return current->shopName;
        if (auth->account() && !auth->account()->shopName.isEmpty())
            return auth->account()->shopName;
    }
    return u"我的店家"_s;
}

} // namespace

// Only three role strings have their own labels. Any other value, including the empty role used
// when there is no workspace controller, falls to the last label.
QString roleLabel(const QString &role)
{
    if (role == u"manager"_s)
        return u"店長"_s;
    if (role == u"frontdesk"_s)
        return u"櫃台"_s;
    if (role == u"staff"_s)
        return u"服務人員"_s;
    return u"店主"_s;
}

// Any of the three sources may be null. Each non-null one connects its changed signal to
// refresh(), and the missing ones just leave their parts of the page at defaults.
MobileMorePage::MobileMorePage(core::AuthController *auth, core::WorkspaceController *ws, core::CrossOaWatcher *cross,
                               QWidget *parent)
    : QWidget(parent), m_auth(auth), m_ws(ws), m_cross(cross)
{
    setObjectName(u"mobileMorePage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new kit::ScrollArea(this);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    const int g = metric::gutter;
    column->setContentsMargins(g, theme::space::xl, g, theme::space::xxl);
    column->setSpacing(theme::space::md);

    column->addWidget(new MobilePageTitle(u"我的"_s, {}, nullptr, body));

    // The build order is the on-screen order. These calls must run before refresh(), which uses
    // the widgets they create (avatar slot, shop card, badge and rows).
    buildShopCard(column, body);
    buildNotices(column, body);
    buildDesktopNote(column, body);
    buildAccount(column, body);
    column->addStretch(1);
    scroll->setContent(body);

    if (m_auth)
        connect(m_auth, &core::AuthController::changed, this, [this] { refresh(); });
    if (m_ws)
        connect(m_ws, &core::WorkspaceController::changed, this, [this] { refresh(); });
    if (m_cross)
        connect(m_cross, &core::CrossOaWatcher::changed, this, [this] { refresh(); });
    // Fills the page once, because no change signal may arrive before the page is shown.
    refresh();
}

// The shop card.
void MobileMorePage::buildShopCard(QVBoxLayout *column, QWidget *body)
{
    auto *shop = new QWidget;
    auto *shopRow = new QHBoxLayout(shop);
    shopRow->setContentsMargins(0, 0, 0, 0);
    shopRow->setSpacing(theme::space::md);
    // The slot starts empty. refresh() inserts the avatar here and replaces it only when the name
    // or picture changes.
    m_avatarSlot = new QVBoxLayout;
    m_avatarSlot->setContentsMargins(0, 0, 0, 0);
    shopRow->addLayout(m_avatarSlot);
    auto *names = new QVBoxLayout;
    names->setSpacing(theme::space::xxs);
    m_shopName = new kit::Text({}, theme::TextStyle::titleMedium, theme::Role::onSurface, shop);
    m_shopName->setObjectName(u"mobileShopName"_s);
    m_shopName->setTextStyle(theme::TextStyle::titleMedium, 17, 700);
    // An Ignored horizontal policy lets a long shop name shrink instead of widening the card past
    // the screen.
    m_shopName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_shopSub = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::textFaint, shop);
    m_shopSub->setObjectName(u"mobileShopSubtitle"_s);
    m_shopSub->setTextStyle(theme::TextStyle::bodySmall, 13);
    names->addWidget(m_shopName);
    names->addWidget(m_shopSub);
    shopRow->addLayout(names, 1);
    // The switch marker is shown by refresh() only when offersSwitch() is true.
    m_switch = new QWidget(shop);
    auto *sw = new QHBoxLayout(m_switch);
    sw->setContentsMargins(0, 0, 0, 0);
    sw->setSpacing(theme::space::xs);
    auto *swText = new kit::Text(u"切換"_s, theme::TextStyle::labelLarge, theme::Role::primary, m_switch);
    swText->setTextStyle(theme::TextStyle::labelLarge, 14, 600);
    // Created with a count of 0. refresh() sets the count and shows the badge only when it is
    // above zero.
    m_switchBadge = new kit::CountBadge(0, std::nullopt, m_switch);
    sw->addWidget(swText);
    sw->addWidget(m_switchBadge);
    shopRow->addWidget(m_switch);
    // The QPointer keeps the tap callback from touching a destroyed page. The switch check runs at
    // tap time, so a workspace added later makes the card active without rebuilding it.
    QPointer<MobileMorePage> self(this);
    m_shopCard = new MobileCard(shop, theme::space::lg, [self] {
        if (self && self->offersSwitch())
            showMobileShopPicker(self, self->m_auth, self->m_cross, self->m_ws);
    }, body);
    m_shopCard->setObjectName(u"mobileShopCard"_s);
    column->addWidget(m_shopCard);
}

// What the phone is told about.
void MobileMorePage::buildNotices(QVBoxLayout *column, QWidget *body)
{
    column->addSpacing(theme::space::sm);
    column->addWidget(new MobileSectionTitle(u"手機通知"_s, {}, {}, body));
    // These three rows are fixed text. Nothing in this section reads or changes any notification
    // setting.
    auto *notes = new QWidget;
    auto *notesCol = new QVBoxLayout(notes);
    notesCol->setContentsMargins(0, 0, 0, 0);
    notesCol->setSpacing(0);
    notesCol->addWidget(notifyRow(kit::Icon::event, u"新預約、取消與改期"_s, u"顧客在 LINE 預約、取消或改期時"_s, notes));
    notesCol->addWidget(notifyRow(kit::Icon::supportAgent, u"顧客找真人"_s, u"AI 答不出來或顧客要求真人時"_s, notes));
    notesCol->addWidget(notifyRow(kit::Icon::warning, u"AI 異常"_s, u"API key 失效或額度用完時"_s, notes));
    column->addWidget(new MobileCard(notes, theme::space::lg, {}, body));
    auto *howTo = new kit::Text(u"要關閉或調整通知，請到手機的「設定」→「通知」→「Velmora」。"_s,
                                theme::TextStyle::bodySmall, theme::Role::textFaint, body);
    howTo->setTextStyle(theme::TextStyle::bodySmall, 13);
    howTo->setWordWrap(true);
    column->addWidget(howTo);
}

// Everything else is on the desktop.
void MobileMorePage::buildDesktopNote(QVBoxLayout *column, QWidget *body)
{
    // A static card with no links or state; it only tells the user which features live in the
    // desktop app.
    auto *desk = new QWidget;
    auto *deskRow = new QHBoxLayout(desk);
    deskRow->setContentsMargins(0, 0, 0, 0);
    deskRow->setSpacing(theme::space::md);
    deskRow->addWidget(new MobileIcon(kit::Icon::dashboard, theme::size::icon,
                                      [] { return theme::AppTheme::scheme().onSurfaceVariant; }, desk),
                       0, Qt::AlignTop);
    auto *deskTexts = new QVBoxLayout;
    deskTexts->setSpacing(theme::space::xs);
    auto *deskTitle = new kit::Text(u"其他設定請用電腦版"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, desk);
    deskTitle->setTextStyle(theme::TextStyle::titleSmall, 15, 700);
    auto *deskText = new kit::Text(
        u"知識庫與 AI 設定、服務項目與營業時間、員工、顧客名冊、群發、圖文選單、報表、部署與備份，都在電腦版的Velmora App。"_s,
        theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, desk);
    deskText->setTextStyle(theme::TextStyle::bodySmall, 13);
    deskText->setWordWrap(true);
    deskTexts->addWidget(deskTitle);
    deskTexts->addWidget(deskText);
    deskRow->addLayout(deskTexts, 1);
    column->addWidget(new MobileCard(desk, theme::space::lg, {}, body));
}

// The account.
void MobileMorePage::buildAccount(QVBoxLayout *column, QWidget *body)
{
    column->addSpacing(theme::space::sm);
    column->addWidget(new MobileSectionTitle(u"帳號"_s, {}, {}, body));
    auto *rows = new QWidget;
    auto *rowsCol = new QVBoxLayout(rows);
    rowsCol->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    rowsCol->setSpacing(0);
    // The email and version rows start untappable with empty values. refresh() fills both and
    // makes the version row tappable only while an update is available.
    auto *email = new AccountRow(u"會員"_s, {}, true, rows);
    email->setObjectName(u"mobileEmailRow"_s);
    auto *version = new AccountRow(u"App 版本"_s, {}, true, rows);
    version->setObjectName(u"mobileVersionRow"_s);
    // The row is disabled unless tappable, so this runs only when an update is available. The URL
    // opener is passed in so the update flow can open its link from this page.
    connect(version, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            core::startAppUpdate(static_cast<QWidget *>(this), *m_auth,
                                 [](QWidget *s, const QUrl &u) { kit::openUrl(s, u); });
    });
    auto *logout = new AccountRow(u"登出"_s, [] { return theme::AppTheme::scheme().error; }, false, rows);
    logout->setObjectName(u"mobileLogoutRow"_s);
    // Logout is the only row that is always tappable.
    logout->setTappable(true);
    connect(logout, &QAbstractButton::clicked, this, [this] { pages::confirmLogout(this, m_auth); });
    rowsCol->addWidget(email);
    rowsCol->addWidget(version);
    rowsCol->addWidget(logout);
    // The rows are kept as base pointers, and the accessors and refresh() static_cast them back.
    // That cast holds because these three members are only ever set to AccountRow here.
    m_email = email;
    m_version = version;
    m_logout = logout;
    column->addWidget(new MobileCard(rows, 0, {}, body));

    auto *del = new kit::Button(u"刪除帳號"_s, kit::Button::Variant::text, std::nullopt, body);
    del->setObjectName(u"mobileDeleteAccount"_s);
    del->setAccent([] { return theme::AppTheme::tokens().textFaint; });
    connect(del, &QAbstractButton::clicked, this, [this] {
        // The owner flag is true only when a workspace controller exists and reports the role
        // "owner". It decides the extra owner text in the dialog.
        showDeleteAccountDialog(this, m_auth, m_ws && m_ws->role() == u"owner"_s);
    });
    m_delete = del;
    column->addWidget(del, 0, Qt::AlignHCenter);
}

QString MobileMorePage::botPicture() const
{
    return botPictureOf(m_ws);
}

QString MobileMorePage::shopName() const
{
    // Reports what refresh() last wrote, not a fresh lookup.
    return m_shopName->text();
}

QString MobileMorePage::shopSubtitle() const
{
    return m_shopSub->text();
}

// With a single workspace (or none, or no auth), the card has no switch marker, shows an arrow
// cursor, and a tap does nothing.
bool MobileMorePage::offersSwitch() const
{
    return m_auth && m_auth->workspaces().size() >= 2;
}

qint64 MobileMorePage::switchBadge() const
{
    // A hidden badge reports 0 even though it keeps its last count. This mirrors refresh(), which
    // hides the badge whenever the count is not positive.
    return m_switchBadge->isHidden() ? 0 : m_switchBadge->count();
}

QString MobileMorePage::versionText() const
{
    return static_cast<AccountRow *>(m_version)->value();
}

bool MobileMorePage::versionTappable() const
{
    return static_cast<AccountRow *>(m_version)->tappable();
}

QString MobileMorePage::emailText() const
{
    return static_cast<AccountRow *>(m_email)->value();
}

// The avatar is rebuilt only when the name or picture changes, keyed on both joined by a newline.
// The first delete is on a null pointer, which is a no-op. Each new avatar is parented to the
// card's content and appended to the slot the old one left.
void MobileMorePage::refresh()
{
    const QString name = shopNameOf(m_auth, m_ws);
    const QString picture = botPicture();
    const QString key = name + u'\n' + picture;
    if (key != m_avatarKey) {
        m_avatarKey = key;
        delete m_avatar;
        m_avatar = new kit::ContactAvatar(name, picture, 48, m_shopCard->child());
        m_avatarSlot->addWidget(m_avatar);
    }
    m_shopName->setText(name);
    const bool several = offersSwitch();
    // For example, role "manager" with three workspaces gives the manager label, then " · 共 3
    // 個官方帳號". With one workspace, only the role label remains.
    QString sub = roleLabel(m_ws ? m_ws->role() : QString());
    if (several)
        sub += u" · 共 "_s + QString::number(m_auth->workspaces().size()) + u" 個官方帳號"_s;
    m_shopSub->setText(sub);
    m_switch->setVisible(several);
    // Without a cross watcher the total is 0, so the badge stays hidden.
    const qint64 others = m_cross ? m_cross->otherTotal() : 0;
    m_switchBadge->setCount(others);
    m_switchBadge->setVisible(others > 0);
    m_shopCard->setCursor(several ? Qt::PointingHandCursor : Qt::ArrowCursor);

    auto *email = static_cast<AccountRow *>(m_email);
    const QString mail = m_auth && m_auth->account() ? m_auth->account()->email : QString();
    // An empty or unknown email shows a dash, so the row never looks blank.
    email->setValue(mail.isEmpty() ? u"—"_s : mail);
    auto *version = static_cast<AccountRow *>(m_version);
    const QString installed = m_auth ? m_auth->appVersion() : QString();
    const bool update = m_auth && m_auth->updateAvailable();
    // With an update, the value reads the installed version followed by the latest Windows version
    // in full-width parentheses. Otherwise it is the installed version alone, which is empty
    // without auth.
    version->setValue(update ? installed + u"（可更新到 "_s + m_auth->account()->latestVersionWindows + u"）"_s
                             : installed);
    version->setTappable(update);
}

// --- the shop picker

namespace {

// A full-window overlay parented to the top-level window. It paints a scrim over everything and
// anchors its panel to the bottom. It deletes itself when closed and watches the window for
// resizes so it always covers it.
class ShopSheet : public QWidget
{
public:
    explicit ShopSheet(QWidget *window) : QWidget(window)
    {
        setObjectName(u"mobileShopPicker"_s);
        setAttribute(Qt::WA_DeleteOnClose);
        m_panel = new QWidget(this);
        m_panel->setObjectName(u"mobileShopPickerPanel"_s);
        m_column = new QVBoxLayout(m_panel);
        m_column->setContentsMargins(metric::gutter, theme::space::md, metric::gutter, theme::space::xl);
        m_column->setSpacing(0);
        window->installEventFilter(this);
        theme::whenThemeChanges(this, [this] { update(); });
    }

    QVBoxLayout *column() const { return m_column; }
    // Caps the panel at 90% of the window height. For a window 800 high, a panel hint of 500 gives
    // a top of 300, while a hint of 900 is capped to 720 with a top of 80. The layout must be
    // filled before this call, since the height comes from the panel's size hint.
    void place()
    {
        QWidget *w = parentWidget();
        resize(w->size());
        const int h = std::min(m_panel->sizeHint().height(), w->height() * 9 / 10);
        m_panel->setGeometry(0, w->height() - h, w->width(), h);
    }

protected:
    // Falls back to black when the scheme has no valid scrim, and picks the scrim alpha by dark or
    // light mode. The panel's rounded rect extends 24px below the bottom edge, so only its top
    // corners show rounded.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor scrim = theme::AppTheme::scheme().scrim;
        if (!scrim.isValid())
            scrim = Qt::black;
        scrim.setAlphaF(theme::AppTheme::dark() ? theme::scrim::dialogDark : theme::scrim::dialogLight);
        p.fillRect(rect(), scrim);
        const QRectF panel = m_panel->geometry();
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(0, 0, 0, 24), 24, 24);
        p.fillPath(path, theme::AppTheme::scheme().surface);
        // The grab handle.
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().borderStrong);
        p.drawRoundedRect(QRectF(panel.center().x() - 18, panel.top() + 6, 36, 4), 2, 2);
    }
    // A press outside the panel closes the sheet, and WA_DeleteOnClose then deletes it. Presses
    // inside reach the rows, which are the panel's children.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!m_panel->geometry().contains(event->position().toPoint()))
            close();
    }
    // Escape closes the sheet. Every other key goes to the default handler.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Re-places the sheet when its parent window resizes. It returns the base result, so the
    // window still gets its resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *m_panel;
    QVBoxLayout *m_column;
};

// One shop of the picker: avatar, name, subtitle and a check or a badge.
class ShopRow : public QAbstractButton
{
public:
    // Shows a check for the current shop, otherwise a count badge when badge is at least 1,
    // otherwise nothing at the right end. The current shop never shows a badge.
    ShopRow(const QString &name, const QString &picture, const QString &subtitle, bool current, qint64 badge,
            QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(name);
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kPickerRowHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme::space::xs, theme::space::sm, theme::space::xs, theme::space::sm);
        row->setSpacing(theme::space::md);
        auto *avatar = new kit::ContactAvatar(name, picture, 40, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(theme::space::xxs);
        auto *n = new kit::Text(name, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
        n->setTextStyle(theme::TextStyle::titleSmall, 15, 600);
        n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *s = new kit::Text(subtitle, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
        s->setTextStyle(theme::TextStyle::bodySmall, 12);
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(n);
        texts->addWidget(s);
        row->addLayout(texts, 1);
        if (current) {
            auto *check = new MobileIcon(kit::Icon::check, 22, [] { return theme::AppTheme::scheme().primary; }, this);
            check->setObjectName(u"shopPickerCheck"_s);
            row->addWidget(check);
        } else if (badge >= 1) {
            auto *b = new kit::CountBadge(badge, std::nullopt, this);
            b->setObjectName(u"shopPickerBadge"_s);
            row->addWidget(b);
        }
        // Runs after all children exist, so every label, avatar and marker lets presses through to
        // the button itself.
        for (QWidget *w : findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Paints nothing unless pressed, so the panel surface shows through. Pressing draws a rounded
    // hover fill.
    void paintEvent(QPaintEvent *) override
    {
        if (!isDown())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().hover);
        p.drawRoundedRect(QRectF(rect()), theme::radius::control, theme::radius::control);
    }
};

} // namespace

// Returns null without painting anything when there is no source widget, no window or no auth.
// Otherwise it returns the open sheet.
QWidget *showMobileShopPicker(QWidget *from, core::AuthController *auth, core::CrossOaWatcher *cross,
                              core::WorkspaceController *ws)
{
    if (!from || !from->window() || !auth)
        return nullptr;
    const std::optional<QString> display = ws ? ws->shopDisplayName() : std::nullopt;
    const widgets::OaSwitcherModel model =
        widgets::OaSwitcherModel::of(*auth, display, ws && ws->role() == u"owner"_s);
    const auto current = auth->currentWorkspace();
    const QString currentId = current ? current->id : QString();
    const QString picture = botPictureOf(ws);

    // Parented to the window so the sheet covers the whole screen and follows its size.
    auto *sheet = new ShopSheet(from->window());
    auto *title = new kit::Text(u"切換店家"_s, theme::TextStyle::titleMedium, theme::Role::onSurface);
    title->setTextStyle(theme::TextStyle::titleMedium, 18, 700);
    title->setContentsMargins(theme::space::xs, theme::space::md, 0, theme::space::sm);
    sheet->column()->addWidget(title);
    QPointer<core::AuthController> session(auth);
    // The current shop prefers a non-empty workspace display name. Other entries take the cross
    // watcher's name when there is a watcher, else the entry's shop name. Any empty result falls
    // back to the entry's shop name.
    for (const models::WorkspaceRef &entry : model.entries()) {
        const bool chosen = entry.id == currentId;
        QString name;
        if (chosen && display && !display->isEmpty())
            name = *display;
        else
            name = cross ? cross->nameOf(entry.id) : entry.shopName;
        if (name.isEmpty())
            name = entry.shopName;
        QString pic;
        // The current shop uses the current cloud picture. Others use the cross watcher's last
        // activity picture, and have no picture without one.
        if (chosen) {
            pic = picture;
        } else if (cross) {
            if (const core::OaActivity *activity = cross->activityOf(entry.id))
                pic = activity->pictureUrl.value_or(QString());
        }
        // The current shop and any picker without a cross watcher always get 0, which shows no
        // badge.
        const qint64 badge = !chosen && cross ? cross->badgeOf(entry.id) : 0;
        auto *row = new ShopRow(name, pic, widgets::OaSwitcherModel::subtitleOf(entry), chosen, badge, nullptr);
        row->setObjectName(u"shopPickerRow"_s);
        // The sheet closes first in every case. Only another shop triggers a switch, and only
        // while the auth controller still exists.
        QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, session, id = entry.id, chosen] {
            sheet->close();
            if (!chosen && session)
                session->selectWorkspace(id);
        });
        sheet->column()->addWidget(row);
    }
    // Placing after all rows are added lets the size hint include them. The sheet is raised above
    // its siblings and takes focus so Escape reaches it.
    sheet->place();
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::PopupFocusReason);
    return sheet;
}

// --- the account deletion

DeleteAccountDialog::DeleteAccountDialog(QWidget *from, core::AuthController *auth, bool owner)
    : m_auth(auth), m_from(from)
{
    // The message, the cloud note, the password field and the error line are stacked into a body
    // that the app dialog wraps.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::md);
    // For owners, a clause about shop settings and invited staff is inserted between the two fixed
    // parts.
    QString text = u"刪除後無法復原："_s + u"所有裝置會登出，"_s;
    if (owner)
        text += u"你的店家設定與你邀請的員工會一併刪除，"_s;
    text += u"你在其他店家的員工身分也會移除。"_s;
    auto *lead = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    lead->setObjectName(u"deleteAccountText"_s);
    lead->setWordWrap(true);
    column->addWidget(lead);
    // The cloud service note appears only for owners.
    if (owner) {
        auto *cf = new kit::Text(u"雲端客服在你自己的 Cloudflare 帳號，需要另外到 Cloudflare 刪除。"_s,
                                 theme::TextStyle::bodySmall, theme::Role::textFaint, body);
        cf->setObjectName(u"deleteAccountCloudNote"_s);
        cf->setWordWrap(true);
        column->addWidget(cf);
    }
    auto *label = new kit::Text(u"輸入密碼確認"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, body);
    column->addWidget(label);
    m_field = new kit::TextField(body);
    m_field->setObjectName(u"deleteAccountPassword"_s);
    m_field->editor()->setEchoMode(QLineEdit::Password);
    m_field->editor()->setAccessibleName(u"輸入密碼確認"_s);
    // The password hint for keyboards and password managers.
    m_field->editor()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                           Qt::ImhNoAutoUppercase);
    column->addWidget(m_field);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, body);
    m_error->setObjectName(u"deleteAccountError"_s);
    m_error->setWordWrap(true);
    // The line is kept while empty, so a message never needs a larger dialog.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).height());
    column->addWidget(m_error);

    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    m_cancel->setObjectName(u"deleteAccountCancel"_s);
    m_confirm = new kit::Button(u"永久刪除"_s, kit::Button::Variant::filled);
    m_confirm->setObjectName(u"deleteAccountConfirm"_s);
    m_confirm->setAccent([] { return theme::AppTheme::scheme().error; });
    kit::AppDialog::Options options;
    options.destructive = true;
    options.actions = {m_cancel, m_confirm};
    // The dialog leaves 16px on each side but is never under 280 wide or over the theme width. A
    // window 400 wide gives 368, capped to dialogWidth, and a window 250 wide gives 280.
    options.width = std::min(theme::size::dialogWidth, std::max(280, from->window()->width() - 32));
    m_dialog = new kit::AppDialog(u"刪除帳號？"_s, kit::Icon::trash, body, options, from->window());
    m_dialog->setObjectName(u"deleteAccountDialog"_s);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // This object becomes a child of the dialog, which deletes itself on close, so both go away
    // together.
    setParent(m_dialog);
    m_dialog->setPrimaryAction(m_confirm);
    connect(m_cancel, &QAbstractButton::clicked, m_dialog, &QDialog::reject);
    // Enter in the field and the confirm button share submit(), whose busy check stops a second
    // request.
    connect(m_confirm, &QAbstractButton::clicked, this, &DeleteAccountDialog::submit);
    connect(m_field->editor(), &QLineEdit::returnPressed, this, &DeleteAccountDialog::submit);
    // While the request runs the dialog stays: the answer decides whether
    // the session ends, and only an open dialog can show a refusal.
    m_dialog->installEventFilter(this);
    // finished fires on both accept and reject. Only an accept that follows a successful deletion
    // sets m_deleted and goes on to logout.
    connect(m_dialog, &QDialog::finished, this, [this](int) {
        // The typed password goes with the dialog.
        m_field->editor()->clear();
        if (!m_deleted || !m_auth)
            return;
        // The login screen that follows says so, without the deleted
        // address; this page goes with the session.
        m_auth->store().setLastEmail(QString(), m_auth, [](const platform::Result<bool> &) {});
        screens::LoginScreen::noticeNextTime(u"帳號已刪除"_s);
        // deleted is emitted only after logout finishes. The QPointer covers this object being
        // destroyed with the dialog before then.
        QPointer<DeleteAccountDialog> self(this);
        m_auth->logout(m_auth, [self] {
            if (self)
                Q_EMIT self->deleted();
        });
    });
}

DeleteAccountDialog::~DeleteAccountDialog() = default;

QString DeleteAccountDialog::errorText() const
{
    return m_error->text();
}

// An empty text clears the message and also clears the field's error state.
void DeleteAccountDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_field->setError(!text.isEmpty());
}

// Locks every way out of the dialog, including its close button when it has one. eventFilter
// covers window close and Escape.
void DeleteAccountDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_confirm->setEnabled(!busy);
    m_confirm->setText(busy ? u"刪除中…"_s : u"永久刪除"_s);
    if (m_dialog->closeButton())
        m_dialog->closeButton()->setEnabled(!busy);
}

// Only while busy does it swallow the dialog's close events and Escape key presses. Every other
// event, and everything when not busy, passes through.
bool DeleteAccountDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog && m_busy) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Checks run in order: already busy, then an empty password (which shows a message), then a
// missing session or token (which returns silently). Only after all three does it lock the dialog,
// clear the error and send the request.
void DeleteAccountDialog::submit()
{
    if (m_busy)
        return;
    const QString password = m_field->text();
    if (password.isEmpty()) {
        setError(u"請輸入密碼"_s);
        return;
    }
    if (!m_auth || !m_auth->token())
        return;
    setBusy(true);
    setError({});
    QPointer<DeleteAccountDialog> self(this);
    QPointer<core::AuthController> auth = m_auth;
    // The answer is taken on the session, not the dialog: should the dialog
    // be gone by then, a deleted account still signs out.
    m_auth->api().deleteAccount(*m_auth->token(), password, m_auth,
                                [self, auth](const core::ApiResult<core::ApiNothing> &r) {
                                    // If the dialog is already gone, a success still logs out
                                    // through the guarded auth pointer. A failure is dropped,
                                    // since nothing is left to show it.
                                    if (!self) {
                                        if (r.ok() && auth)
                                            auth->logout(auth, {});
                                        return;
                                    }
                                    if (r.ok()) {
                                        // m_deleted must be set before accept(), because the
                                        // finished handler reads it to decide whether to log out.
                                        self->m_deleted = true;
                                        self->m_dialog->accept();
                                        return;
                                    }
                                    // On failure the dialog is unlocked so the user can retry. The
                                    // server's own message is preferred, otherwise the generic
                                    // prefix is followed by the error text.
                                    self->setBusy(false);
                                    if (const auto *api = r.apiException())
                                        self->setError(api->message);
                                    else
                                        self->setError(u"無法刪除帳號："_s + r.errorText());
                                });
}

// Returns null when there is no source, window or auth. open() shows the dialog without blocking
// the caller, and focus goes to the password field so typing can start at once.
DeleteAccountDialog *showDeleteAccountDialog(QWidget *from, core::AuthController *auth, bool owner)
{
    if (!from || !from->window() || !auth)
        return nullptr;
    auto *d = new DeleteAccountDialog(from, auth, owner);
    d->dialog()->open();
    d->passwordField()->editor()->setFocus(Qt::OtherFocusReason);
    return d;
}

} // namespace mobile
