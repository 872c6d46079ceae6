/*
 * Builds the shop switcher menu and the dialog that creates a new LINE Official Account workspace.
 * OaSwitcherModel splits the session's workspaces into owned and invited lists, and decides the
 * add entry's state and the next slot number. oaSwitcherMenu turns a model into custom-painted
 * rows inside a QMenu. Each row is the default widget of a QWidgetAction, and triggering a row
 * closes the menu before running its action. CreateOaDialog validates the shop name and calls
 * AuthController::createWorkspace asynchronously. startAddLineAccount opens that dialog and
 * selects the new workspace once the dialog finishes with a result.
 */
#include "features/shop/oa_switcher.h"

#include "core/auth_controller.h"
#include "models/cloud_status.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/icons.h"
#include "widgets/common/message_field.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/shared/workspace_tile.h"
#include "features/shop/oa_tabs.h"
#include "widgets/common/tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace widgets {

namespace {

// Minimum height of a shop row, which holds a name line and a subtitle line; the add and plain
// rows use the shorter kRowHeight instead.
constexpr int kMenuRowHeight = 52;
// The create dialog's body width inside its side insets, and its title block.
constexpr int kBodyWidth = theme::size::dialogWidth - 2 * theme::space::xxl;
// Height of the dialog's title block, added to the body and actions heights when the constructor
// sizes the dialog.
constexpr int kDialogTitleHeight = 78;
// Longest width the shop name and subtitle may take before they elide, which keeps a long shop
// name from widening the whole menu.
constexpr int kMenuTextWidth = 200;

namespace space = theme::space;
namespace size = theme::size;

// Menu rows: the icon at the left edge, the text after it.
constexpr int kIconX = space::mdLg;
// Text starts after the icon plus a gap, so labels line up across shop, add and plain rows.
constexpr int kTextX = kIconX + size::icon + space::smMd;
constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 28;
constexpr int kMinRowWidth = 120;

// A small semi-bold header of a group of shops.
class MenuHeader : public QWidget
{
public:
    // Disabled by addHeader, so the header is never highlighted or triggered.
    MenuHeader(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setFixedHeight(kHeaderHeight);
        setObjectName(u"oaMenuHeader"_s);
        setAccessibleName(text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {kMinRowWidth, kHeaderHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(theme::font(theme::TextStyle::labelSmall, theme::fontSize::caption, 600));
        p.setPen(currentTokens().textFaint);
        // Text is inset by md on both sides and sm from the top, then centred vertically in what
        // remains.
        p.drawText(QRectF(space::md, space::sm, width() - 2 * space::md, height() - space::sm), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// The common look of a menu row: hover and keyboard highlight, click and
// Enter trigger the action and close the menu.
class MenuRow : public QWidget
{
public:
    MenuRow(QWidgetAction *action, QWidget *parent) : QWidget(parent), m_action(action)
    {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }

protected:
    // A row counts as highlighted under the mouse or with keyboard focus, but never while
    // disabled; this is why a maxed AddRow shows no hover.
    bool highlighted() const { return isEnabled() && (underMouse() || hasFocus()); }
    // The highlight depends on underMouse() and hasFocus(), so each hover or focus change asks for
    // a repaint.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave || e->type() == QEvent::FocusIn
            || e->type() == QEvent::FocusOut)
            update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Triggers only if the cursor is still inside the row on release, so a press dragged off
        // the row does nothing.
        if (isEnabled() && rect().contains(mapFromGlobal(QCursor::pos())))
            trigger();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            trigger();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintHighlight(QPainter &p)
    {
        if (!highlighted())
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().hover);
        // Inset by one pixel at top and bottom so the highlights of adjacent rows do not touch.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), theme::radius::tag, theme::radius::tag);
    }

private:
    void trigger()
    {
        // The menu closes first, then the action runs (it may switch the shop).
        QPointer<QWidgetAction> action(m_action);
        // Walks up the parents to find the owning QMenu, because the row may sit inside layouts
        // rather than directly in the menu.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *menu = qobject_cast<QMenu *>(w)) {
                menu->close();
                break;
            }
        // The QPointer guards the case where closing the menu destroys the action; the action runs
        // only if it still exists.
        if (action)
            action->trigger();
    }
    QPointer<QWidgetAction> m_action;
};

// One shop of the menu.
class ShopRow : public MenuRow
{
public:
    ShopRow(QWidgetAction *action, const QString &name, const QString &subtitle, Icon icon, bool current,
            qint64 badge, int pulse, QWidget *parent)
        : MenuRow(action, parent), m_current(current), m_icon(icon)
    {
        // The object name differs for the current shop so it can be told apart from the other
        // rows.
        setObjectName(current ? u"oaMenuCurrent"_s : u"oaMenuShop"_s);
        setMinimumHeight(kMenuRowHeight);
        auto *row = new QHBoxLayout(this);
        // The left margin reserves the icon column, which paintEvent draws itself instead of
        // placing it in the layout.
        row->setContentsMargins(kTextX, 7, space::smMd, 7);
        row->setSpacing(0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = new kit::ElidedText(name, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
        m_name->setTextStyle(theme::TextStyle::bodyMedium, theme::fontSize::compact, current ? 600 : 500);
        m_name->setObjectName(u"oaMenuName"_s);
        auto *sub = new kit::ElidedText(subtitle, theme::TextStyle::bodySmall, theme::Role::textFaint, this);
        sub->setTextStyle(theme::TextStyle::bodySmall, theme::fontSize::caption);
        sub->setObjectName(u"oaMenuSubtitle"_s);
        m_name->setMaximumWidth(kMenuTextWidth);
        sub->setMaximumWidth(kMenuTextWidth);
        texts->addWidget(m_name);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // The current shop never shows a badge, even when its count is above zero.
        if (badge > 0 && !current) {
            auto *b = new OaBadge(badge, pulse, false, this);
            b->setAccessibleName(u"有 "_s + QString::number(badge) + u" 則新訊息與待確認預約"_s);
            // The badge carries its own padding of OaBadge::kPad, so the spacing before and after
            // it is reduced by that amount to keep the visible gaps at sm and xs.
            row->addSpacing(space::sm - OaBadge::kPad);
            row->addWidget(b, 0, Qt::AlignVCenter);
            row->addSpacing(-OaBadge::kPad + space::xs);
            m_badge = b;
        } else {
            row->addSpacing(space::xs);
        }
        // An empty fixed-size placeholder whose geometry paintEvent uses to draw the check mark on
        // the current row.
        auto *check = new QWidget(this);
        check->setFixedSize(size::icon, size::icon);
        if (current)
            check->setAccessibleName(u"目前"_s);
        row->addWidget(check, 0, Qt::AlignVCenter);
        m_check = check;
        QStringList label{name, subtitle};
        if (current)
            label << u"目前"_s;
        if (m_badge)
            label << m_badge->accessibleName();
        // The screen reader label joins name, subtitle, the current marker and the badge text with
        // a full-width comma.
        setAccessibleName(label.join(u"，"_s));
        // The current row takes focus only by Tab, never by click.
        if (current)
            setFocusPolicy(Qt::TabFocus);
    }
    OaBadge *badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHighlight(p);
        const QColor primary = theme::AppTheme::scheme().primary;
        // The icon is centred vertically, with x = kIconX; it takes the primary colour on the
        // current row and a faint colour elsewhere.
        kit::paintIcon(&p, QRectF(kIconX, height() / 2.0 - size::icon / 2.0, size::icon, size::icon), m_icon, m_current ? primary : currentTokens().textFaint);
        if (m_current)
            kit::paintIcon(&p, QRectF(m_check->geometry()), Icon::check, primary);
    }

private:
    bool m_current;
    Icon m_icon;
    kit::ElidedText *m_name;
    OaBadge *m_badge = nullptr;
    QWidget *m_check;
};

// The add entry: a plus in the primary colour, or a lock with the limit.
class AddRow : public MenuRow
{
public:
    AddRow(QWidgetAction *action, bool maxed, const QString &subtitle, QWidget *parent)
        : MenuRow(action, parent), m_maxed(maxed), m_subtitle(subtitle)
    {
        setObjectName(u"oaMenuAdd"_s);
        setFixedHeight(kRowHeight);
        // A maxed row is disabled, so MenuRow never highlights or triggers it; oaSwitcherMenu
        // disables the action as well.
        setEnabled(!maxed);
        setAccessibleName(maxed ? u"新增 LINE 官方帳號，"_s + subtitle : u"新增 LINE 官方帳號"_s);
    }
    bool maxed() const { return m_maxed; }
    QSize sizeHint() const override { return {240, kRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHighlight(p);
        const QColor primary = theme::AppTheme::scheme().primary;
        const auto &s = theme::AppTheme::scheme();
        kit::paintIcon(&p, QRectF(kIconX, height() / 2.0 - size::icon / 2.0, size::icon, size::icon), m_maxed ? Icon::lock : Icon::add,
                       m_maxed ? currentTokens().textFaint : primary);
        QFont f = theme::font(theme::TextStyle::bodyMedium, theme::fontSize::compact, m_maxed ? 400 : 600);
        p.setFont(f);
        p.setPen(m_maxed ? theme::withAlpha(s.onSurface, 0.6) : primary);
        const QRectF textBox(kTextX, 0, width() - kTextX - space::smMd, height());
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, u"新增 LINE 官方帳號"_s);
        // The limit subtitle is drawn right-aligned in the same box as the label, and only when
        // maxed.
        if (m_maxed && !m_subtitle.isEmpty()) {
            QFont small = theme::font(theme::TextStyle::bodySmall, theme::fontSize::caption);
            p.setFont(small);
            p.setPen(currentTokens().textFaint);
            p.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter, m_subtitle);
        }
    }

private:
    bool m_maxed;
    QString m_subtitle;
};

// A plain entry: its icon where the shop rows have theirs, then the label.
class ItemRow : public MenuRow
{
public:
    ItemRow(QWidgetAction *action, Icon icon, const QString &label, theme::ColorFn color, QWidget *parent)
        : MenuRow(action, parent), m_icon(icon), m_label(label), m_color(std::move(color))
    {
        setObjectName(u"menuItem"_s);
        setFixedHeight(kRowHeight);
        setAccessibleName(label);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(labelFont());
        // Width is the text start plus the label's advance plus lg, but never below kMinRowWidth
        // (120).
        return {std::max(kMinRowWidth, kTextX + fm.horizontalAdvance(m_label) + space::lg), kRowHeight};
    }

protected:
    static QFont labelFont() { return theme::font(theme::TextStyle::bodyMedium, theme::fontSize::compact, 500); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHighlight(p);
        // An empty ColorFn falls back to onSurface; the icon and label always share this one
        // colour.
        const QColor color = m_color ? m_color() : theme::AppTheme::scheme().onSurface;
        kit::paintIcon(&p, QRectF(kIconX, height() / 2.0 - size::icon / 2.0, size::icon, size::icon), m_icon, color);
        p.setFont(labelFont());
        p.setPen(color);
        p.drawText(QRectF(kTextX, 0, width() - kTextX - space::smMd, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    Icon m_icon;
    QString m_label;
    theme::ColorFn m_color;
};

// make runs before this returns, so callers may capture their locals by reference; the created
// widget becomes the action's default widget.
QWidgetAction *addWidgetAction(QMenu *menu, const std::function<QWidget *(QWidgetAction *)> &make)
{
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(make(action));
    menu->addAction(action);
    return action;
}

void addHeader(QMenu *menu, const QString &text)
{
    auto *action = addWidgetAction(menu, [menu, text](QWidgetAction *) { return new MenuHeader(text, menu); });
    // Disabling the action keeps the header out of keyboard navigation and triggering.
    action->setEnabled(false);
}

} // namespace

// --- status and model ---

std::optional<OaStatus> oaStatusOf(const QString &status, const models::CloudStatus *cloud)
{
    using T = kit::StatusTone;
    // cloud is checked only for a deployed shop; without it the label stays generic, and with it
    // cloud->ok chooses between the running and unreachable labels.
    if (status == u"deployed"_s) {
        if (!cloud)
            return OaStatus{u"已部署"_s, T::success};
        return cloud->ok ? OaStatus{u"雲端運作中"_s, T::success} : OaStatus{u"無法連線"_s, T::danger};
    }
    if (status == u"draft"_s || status == u"created"_s)
        return OaStatus{u"尚未部署"_s, T::neutral};
    // Only an empty status yields no pill, so an unknown non-empty status still shows one.
    if (status.isEmpty())
        return std::nullopt;
    if (status == u"deploying"_s)
        return OaStatus{u"部署中"_s, T::info};
    if (status == u"failed"_s)
        return OaStatus{u"部署失敗"_s, T::danger};
    if (status == u"disabled"_s || status == u"suspended"_s)
        return OaStatus{u"已停用"_s, T::danger};
    if (status == u"readonly"_s)
        return OaStatus{u"唯讀"_s, T::warning};
    // Any other status is shown as its raw text with a neutral tone.
    return OaStatus{status, T::neutral};
}

OaSwitcherModel::OaSwitcherModel(const QList<models::WorkspaceRef> &workspaces, std::optional<QString> currentId,
                                 models::LineAccounts lineAccounts, bool currentIsOwner,
                                 std::optional<QString> currentName)
    : m_currentId(std::move(currentId)), m_lineAccounts(lineAccounts), m_currentIsOwner(currentIsOwner),
      m_currentName(std::move(currentName))
{
    // Any role other than exactly "owner" goes to the invited list.
    for (const models::WorkspaceRef &w : workspaces) {
        if (w.role == u"owner"_s)
            m_owned.append(w);
        else
            m_invited.append(w);
    }
    // Stable: equal slots keep the session's order.
    std::stable_sort(m_owned.begin(), m_owned.end(), [](const models::WorkspaceRef &a, const models::WorkspaceRef &b) {
        // A missing slot sorts as 99, so slots 2, none, 1 come out as 1, 2, none.
        return a.slot.value_or(99) < b.slot.value_or(99);
    });
}

OaSwitcherModel OaSwitcherModel::of(const core::AuthController &auth, const std::optional<QString> &currentName,
                                    bool currentIsOwner)
{
    const auto current = auth.currentWorkspace();
    // With no current workspace the model gets no current id, and no shop row is marked current.
    return OaSwitcherModel(auth.workspaces(), current ? std::optional<QString>(current->id) : std::nullopt,
                           auth.lineAccounts(), currentIsOwner, currentName);
}

QString OaSwitcherModel::subtitleOf(const models::WorkspaceRef &w)
{
    // An owner's subtitle gives the slot number when there is one, otherwise a generic "your shop"
    // text; an invited shop gives the role label plus its owner's name, or an "invited" note if
    // the owner's name is empty.
    if (w.role == u"owner"_s)
        return w.slot ? u"第 "_s + QString::number(*w.slot) + u" 個官方帳號"_s : u"你的店家"_s;
    return kit::roleLabelOf(w.role).label + (w.ownerName.isEmpty() ? u" · 受邀加入"_s : u" · "_s + w.ownerName);
}

// When canAdd is false, only an owner of the current shop sees the maxed entry; anyone else gets
// no add entry at all.
AddOaState OaSwitcherModel::addState() const
{
    if (m_lineAccounts.canAdd)
        return AddOaState::available;
    if (!m_currentIsOwner)
        return AddOaState::hidden;
    return AddOaState::maxed;
}

QString OaSwitcherModel::addSubtitle() const
{
    // Empty unless maxed; when maxed it names the limit from lineAccounts.max.
    return addState() == AddOaState::maxed ? u"已達上限 "_s + QString::number(m_lineAccounts.max) + u" 個"_s
                                           : QString();
}

int OaSwitcherModel::nextSlot() const
{
    // With no owned shops the count of used accounts decides, for example used 2 gives slot 3.
    if (m_owned.isEmpty())
        return m_lineAccounts.used + 1;
    std::set<int> taken;
    for (const models::WorkspaceRef &w : m_owned)
        taken.insert(w.slot.value_or(1));
    // Returns the lowest free slot up to max, for example slots {1, 3} with max 3 give 2.
    for (int n = 1; n <= m_lineAccounts.max; ++n)
        if (!taken.count(n))
            return n;
    // When every slot up to max is taken, the slot after the owned count is used.
    return int(m_owned.size()) + 1;
}

// --- menu ---

QAction *addMenuItem(QMenu *menu, Icon icon, const QString &label, theme::ColorFn color)
{
    // color is moved into the row; this holds because the lambda runs exactly once, inside
    // addWidgetAction.
    auto *action = addWidgetAction(
        menu, [&](QWidgetAction *a) { return new ItemRow(a, icon, label, std::move(color), menu); });
    // The row paints its own label, but the action text is still set so the QAction carries the
    // label.
    action->setText(label);
    return action;
}

void oaSwitcherMenu(QMenu *menu, const std::function<qint64(const QString &)> &badgeOf, const OaSwitcherModel &model,
                    const std::function<void(const QString &)> &choose, const std::function<int(const QString &)> &pulseOf,
                    const OaMenuOptions &options)
{
    // includeAdd false hides the add entry whatever the model's state.
    const AddOaState add = options.includeAdd ? model.addState() : AddOaState::hidden;
    const auto shopRow = [&](const models::WorkspaceRef &w, bool owned) {
        // Compares an optional id with a QString, so no row is current when the model has no
        // current id.
        const bool current = model.currentId() == w.id;
        const qint64 badge = badgeOf ? badgeOf(w.id) : 0;
        const int pulse = pulseOf ? pulseOf(w.id) : 0;
        // The id is copied so the connected lambda does not refer to w, which is only borrowed for
        // this call.
        const QString id = w.id;
        auto *action = addWidgetAction(menu, [&](QWidgetAction *a) {
            return new ShopRow(a, w.shopName.isEmpty() ? u"（未命名店家）"_s : w.shopName,
                               OaSwitcherModel::subtitleOf(w), owned ? Icon::store : Icon::group, current, badge,
                               pulse, menu);
        });
        action->setText(kit::menuText(w.shopName));
        action->setData(id);
        // menu is the context object, so the connection is dropped along with the menu.
        QObject::connect(action, &QAction::triggered, menu, [choose, id] {
            if (choose)
                choose(id);
        });
    };
    if (model.hasList()) {
        // Group headers use their own titles only when both groups exist; a single group is headed
        // by options.title.
        const bool both = !model.owned().isEmpty() && !model.invited().isEmpty();
        if (!model.owned().isEmpty()) {
            addHeader(menu, both ? u"我的店家"_s : options.title);
            for (const models::WorkspaceRef &w : model.owned())
                shopRow(w, true);
        }
        if (!model.invited().isEmpty()) {
            addHeader(menu, both ? u"受邀加入的店家"_s : options.title);
            for (const models::WorkspaceRef &w : model.invited())
                shopRow(w, false);
        }
    } else {
        // With no workspace list, one current row stands for the shop in use; it is connected to
        // nothing and carries no id.
        addHeader(menu, options.title);
        const QString name =
            model.currentName() && !model.currentName()->isEmpty() ? *model.currentName() : u"目前的店家"_s;
        addWidgetAction(menu, [&](QWidgetAction *a) {
            return new ShopRow(a, name, model.currentIsOwner() ? u"你的店家"_s : u"目前的店家"_s, Icon::store, true, 0, 0,
                               menu);
        });
    }
    // A hidden add state also leaves out the separator.
    if (add == AddOaState::hidden)
        return;
    menu->addSeparator();
    const bool maxed = add == AddOaState::maxed;
    auto *action = addWidgetAction(menu, [&](QWidgetAction *a) {
        return new AddRow(a, maxed, model.addSubtitle(), menu);
    });
    action->setText(u"新增 LINE 官方帳號"_s);
    action->setEnabled(!maxed);
    // onAdd is connected only while adding is possible, and is copied so the lambda does not
    // depend on options living on.
    if (!maxed) {
        auto onAdd = options.onAdd;
        QObject::connect(action, &QAction::triggered, menu, [onAdd] {
            if (onAdd)
                onAdd();
        });
    }
}

// --- create dialog ---

namespace {

// The icon is aligned to the top so it stays beside the first line when the text wraps.
QWidget *note(Icon icon, const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::smMd);
    row->addWidget(new kit::IconView(icon, size::iconSmall, theme::colorOf(theme::Role::textFaint), w), 0, Qt::AlignTop);
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, w);
    t->setWordWrap(true);
    row->addWidget(t, 1);
    return w;
}

} // namespace

// The buttons are created without a parent; they are handed to AppDialog through the options'
// actions.
CreateOaDialog::Parts CreateOaDialog::makeParts()
{
    Parts parts;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, space::xs, 0, 0);
    column->setSpacing(0);
    auto *label = new kit::Text(u"店名"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, body);
    column->addWidget(label);
    column->addSpacing(space::sm);
    parts.field = new kit::TextField(body);
    parts.field->setObjectName(u"oaShopName"_s);
    parts.field->setPlaceholder(u"例如：晨光美學沙龍 信義店"_s);
    parts.field->setLeadingIcon(Icon::store);
    column->addWidget(parts.field);
    column->addSpacing(space::xsSm);
    auto *under = new QHBoxLayout;
    under->setSpacing(space::sm);
    parts.error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, body);
    parts.error->setObjectName(u"oaShopNameError"_s);
    parts.error->setWordWrap(true);
    under->addWidget(parts.error, 1, Qt::AlignTop);
    // The counter starts at zero; updateCounter rewrites it on every change to the text.
    parts.counter = new kit::Text(u"0/40"_s, theme::TextStyle::bodySmall, theme::Role::textFaint, body);
    parts.counter->setObjectName(u"oaShopNameCounter"_s);
    under->addWidget(parts.counter, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(under);
    column->addSpacing(space::lg);
    column->addWidget(note(Icon::route,
                           u"建立後會開啟設定精靈：連接 Cloudflare → 部署雲端客服 → 連接這個 LINE 官方帳號。"_s, body));
    column->addSpacing(space::smMd);
    column->addWidget(note(Icon::layers,
                           u"每個官方帳號的顧客、預約、知識庫與員工各自獨立，可以從左上角切換。"_s, body));
    column->addSpacing(space::smMd);
    column->addWidget(note(Icon::cloud,
                           u"可以部署到同一個或另一個 Cloudflare 帳號；同一個 Cloudflare 帳號裡的 AI 免費額度與每日請求數會共用。"_s,
                           body));
    parts.body = body;
    parts.cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    parts.cancel->setObjectName(u"oaCreateCancel"_s);
    parts.submit = new kit::Button(u"建立並開始設定"_s, kit::Button::Variant::filled);
    parts.submit->setTrailingIcon(Icon::arrowForward);
    parts.submit->setObjectName(u"oaCreateSubmit"_s);
    return parts;
}

// Places cancel before submit in the actions.
kit::AppDialog::Options CreateOaDialog::optionsFor(int slot, const Parts &parts)
{
    kit::AppDialog::Options o;
    o.subtitle = u"第 "_s + QString::number(slot) + u" 個官方帳號"_s;
    o.group = u"overview"_s;
    o.width = theme::size::dialogWidth;
    o.scrollable = true;
    o.showClose = true;
    o.actions = {parts.cancel, parts.submit};
    return o;
}

std::optional<QString> CreateOaDialog::validateName(const QString &text)
{
    // Checks the trimmed name, so a name of spaces only is refused as empty.
    const QString name = text.trimmed();
    if (name.isEmpty())
        return u"請輸入店名"_s;
    if (kit::letterCount(name) > kMaxLetters)
        return u"店名最多 40 個字"_s;
    return std::nullopt;
}

// Delegates so the parts exist before the AppDialog base is built, since its constructor takes the
// body and the action buttons.
CreateOaDialog::CreateOaDialog(core::AuthController *auth, int slot, QWidget *parent)
    : CreateOaDialog(auth, slot, makeParts(), parent)
{
}

CreateOaDialog::CreateOaDialog(core::AuthController *auth, int slot, const Parts &parts, QWidget *parent)
    : kit::AppDialog(u"新增 LINE 官方帳號"_s, Icon::addBusiness, parts.body, optionsFor(slot, parts), parent),
      m_auth(auth), m_field(parts.field), m_counter(parts.counter), m_error(parts.error), m_submit(parts.submit),
      m_cancel(parts.cancel)
{
    setObjectName(u"createOaDialog"_s);
    // Tall enough for the whole body; it scrolls only in a low window.
    const int bodyHeight = parts.body->layout()->hasHeightForWidth() ? parts.body->layout()->heightForWidth(kBodyWidth)
                                                                     : parts.body->sizeHint().height();
    const int actionsHeight = actionsBar() ? actionsBar()->sizeHint().height() : 0;
    // Height is the title block plus the body plus the xxl bottom gap plus the actions bar.
    resize(theme::size::dialogWidth, kDialogTitleHeight + bodyHeight + theme::space::xxl + actionsHeight);
    m_error->hide();
    setPrimaryAction(m_submit);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    // Typing clears a shown error, but not while a creation is in flight, and always refreshes the
    // counter.
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this] {
        if (!m_busy)
            setError(std::nullopt);
        updateCounter();
    });
    // Enter in the field reaches the dialog, which presses the submit button.
    m_field->editor()->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(m_field->editor(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

CreateOaDialog::~CreateOaDialog()
{
    // Marks the dialog closed so a creation callback still pending ignores it.
    m_closed = true;
}

QString CreateOaDialog::errorText() const
{
    // isHidden covers the time before the dialog is shown, when isVisible is still false for a
    // shown error.
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void CreateOaDialog::updateCounter()
{
    const int n = kit::letterCount(m_field->text());
    m_counter->setText(QString::number(n) + u"/"_s + QString::number(kMaxLetters));
    // The counter counts untrimmed text and turns to the error colour past kMaxLetters.
    m_counter->setColor(n > kMaxLetters ? theme::colorOf(theme::Role::error) : theme::colorOf(theme::Role::textFaint));
}

void CreateOaDialog::setError(const std::optional<QString> &error)
{
    // One optional drives the field's error state, the text and the visibility together, so all
    // three always agree.
    m_field->setError(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void CreateOaDialog::setBusy(bool busy)
{
    m_busy = busy;
    // The submit button stays enabled while busy; submit() itself refuses to run again while
    // m_busy is set.
    m_field->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    // While busy the arrow gives way to the spinner beside the label (a busy
    // button draws its spinner in the leading icon's place).
    m_submit->setText(busy ? u"建立中…"_s : u"建立並開始設定"_s);
    m_submit->setTrailingIcon(busy ? std::nullopt : std::optional<Icon>(Icon::arrowForward));
    m_submit->setLeadingIcon(busy ? std::optional<Icon>(Icon::arrowForward) : std::nullopt);
    m_submit->setBusy(busy);
}

void CreateOaDialog::submit()
{
    // Guards against a second submit while one is running and against submits after done().
    if (m_busy || m_closed)
        return;
    if (const auto error = validateName(m_field->text())) {
        setError(error);
        return;
    }
    if (!m_auth) {
        setError(u"登入已失效，請重新登入"_s);
        return;
    }
    setError(std::nullopt);
    setBusy(true);
    // Guards the callback against the dialog being deleted, which startAddLineAccount arranges on
    // close.
    QPointer<CreateOaDialog> self(this);
    // The creation completes even when the dialog closes meanwhile; the new
    // shop then waits in the list, recorded for setup.
    m_auth->createWorkspace(m_field->text(), m_auth, [self](const models::WorkspaceCreateResult &result) {
        // A dialog closed meanwhile is left alone; its result is not recorded.
        if (!self || self->m_closed)
            return;
        // Success is decided by the presence of a workspace id, and then accept() closes the
        // dialog with the result stored.
        if (result.workspaceId) {
            self->m_result = result;
            self->accept();
            return;
        }
        self->setBusy(false);
        // On failure the server's error is shown, or a generic retry text, and focus goes back to
        // the field.
        self->setError(result.error.value_or(u"建立失敗，請稍後再試"_s));
        self->m_field->editor()->setFocus(Qt::OtherFocusReason);
    });
}

void CreateOaDialog::done(int r)
{
    // Set before the base closes the dialog, for accept and reject alike, so later submits and
    // callbacks do nothing.
    m_closed = true;
    kit::AppDialog::done(r);
}

CreateOaDialog *startAddLineAccount(QWidget *context, core::AuthController *auth, const OaSwitcherModel &model)
{
    // Returns without opening anything unless a session exists and adding is available.
    if (!auth || model.addState() != AddOaState::available)
        return nullptr;
    auto *dialog = new CreateOaDialog(auth, model.nextSlot(), context ? context->window() : nullptr);
    // The dialog deletes itself when it closes, so callers must not keep the returned pointer past
    // finished.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<core::AuthController> session(auth);
    // auth is the context, so the connection goes away with the session; finished is emitted
    // before the dialog's deletion, so reading created() here is allowed.
    QObject::connect(dialog, &QDialog::finished, auth, [dialog, session](int) {
        const auto &result = dialog->created();
        // Only a successful creation selects the new workspace; a cancel or failure leaves the
        // current one.
        if (session && result && result->workspaceId)
            session->selectWorkspace(*result->workspaceId);
    });
    // open() shows the dialog window-modal and returns at once; the outcome arrives through
    // finished.
    dialog->open();
    return dialog;
}

} // namespace widgets
