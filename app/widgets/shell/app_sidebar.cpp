/*
 * Draws and maintains the application's dark navigation column. It holds a brand block that opens
 * the shop menu, a quick-jump search button, one row per navigation group fed by a SidebarModel,
 * and an account block at the bottom. setInputs is the single entry point. It compares a shape key
 * with the last one, then either rebuilds every part or pushes the new data into the existing
 * model and blocks so they repaint in place. A switch between the collapsed and expanded widths is
 * animated through setColumnWidth, while the content is always laid out at the target width and
 * clipped by the column. Clicks never change state here; they call back through the callbacks held
 * in the inputs.
 */
#include "widgets/shell/app_sidebar.h"

#include "app_info.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/icons.h"
#include "widgets/common/key_button.h"
#include "widgets/common/marks.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/shell/sidebar_model.h"
#include "features/shop/oa_tabs.h"
#include "widgets/common/tokens.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using kit::Icon;

namespace widgets {

namespace {

// Each navigation row's fixed height. NavRow trims 2 from its top and bottom when painting, which
// leaves a gap between rows.
constexpr int kRowHeight = 48;
constexpr int kSearchRailWidth = 44;  // the search button on the rail
constexpr int kHintInset = 7;  // the shortcut hint from the search field's end
// The brand block's fixed height, in both the expanded and the rail layout.
constexpr int kSwitcherHeight = 56;
// The side of the square collapse and expand buttons.
constexpr int kIconButton = 32;
constexpr int kTopHeight = 68;  // the brand block

namespace space = theme::space;

// The row icons and the unfold marks of the switcher and account blocks.
constexpr int kRowIcon = 22;
constexpr int kUnfoldIcon = 17;
// The product mark in the switcher block, a little larger in the rail.
constexpr int kMark = 32;
constexpr int kMarkRail = 34;
// The shop and account menus.
constexpr int kShopMenuWidth = 288;
constexpr int kAccountMenuWidth = 240;

// The sidebar's group colours: the dark table in both themes.
QColor groupColour(const QString &key)
{
    // Always reads the dark token set, whichever theme is current. A key with no valid colour
    // falls back to the current theme's sidebar accent.
    const QColor c = theme::AppTokens::darkSet().groupColor(theme::AppTokens::groupKeyOf(key)).color;
    return c.isValid() ? c : currentTokens().sidebarAccent;
}

// Shows a menu below `anchor`. The sidebar is rebuilt whenever its inputs
// change, also while a menu is open (a poll lands), so the menu is not the
// anchor's child and the anchor is checked again afterwards. False when the
// anchor is gone.
bool execMenu(QWidget *anchor, int minWidth, const std::function<void(QMenu *)> &build, QPoint at)
{
    const QPointer<QWidget> self(anchor);
    // The menu is parented to the window, so a rebuild that deletes the anchor during exec leaves
    // the menu alive until it is deleted below.
    const QPointer<QMenu> menu = new QMenu(anchor->window());
    menu->setMinimumWidth(minWidth);
    build(menu);
    // A builder that adds no action opens nothing. This counts as success, because the anchor has
    // not been touched.
    if (menu->isEmpty()) {
        delete menu.data();
        return true;
    }
    menu->ensurePolished();
    QWidget *window = anchor->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // Takes the larger of the size hint and the minimum, since minWidth can exceed the hint.
    // menuPosition needs the real size to keep the menu inside the window.
    const QSize size = menu->sizeHint().expandedTo(menu->minimumSize());
    // exec runs a nested event loop until the menu closes. Inputs arriving meanwhile can rebuild
    // the sidebar and delete the anchor.
    menu->exec(AppSidebar::menuPosition(size, anchorRect, anchor->mapToGlobal(at), windowRect));
    // Deleted through the QPointer. If the window destroyed the menu during exec, the pointer is
    // null and the delete does nothing.
    delete menu.data();
    return !self.isNull();
}

// A button on the dark column that tracks hover and keyboard focus.
class DarkButton : public kit::KeyButton
{
public:
    using KeyButton::KeyButton;

protected:
    void paintBox(QPainter &p, const QRectF &box, bool field, bool active = false)
    {
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        // Hover or an active state, such as the brand block's open menu, takes the hover fill.
        // Otherwise a field gets a faint white fill and a plain button stays transparent.
        if (underMouse() || active)
            fill = currentTokens().sidebarHover;
        else if (field)
            fill = theme::withAlpha(Qt::white, 0.05);
        p.setBrush(fill);
        // The keyboard focus ring takes priority over a field's hairline border.
        if (keyboardFocus())
            p.setPen(QPen(theme::withAlpha(currentTokens().sidebarAccent, 0.6), 1.5));
        else if (field)
            p.setPen(QPen(theme::withAlpha(Qt::white, 0.08), 1));
        else
            p.setPen(Qt::NoPen);
        // Inset by 0.75, half the 1.5 focus pen, so the whole ring stays inside the widget.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::control, theme::radius::control);
    }

private:
};

class NavRow : public DarkButton
{
public:
    NavRow(const SidebarModel *model, int row, bool collapsed, QWidget *parent)
        : DarkButton(parent), m_model(model), m_row(row), m_collapsed(collapsed)
    {
        // The object name carries the group id. rebuild matches object names to give focus back to
        // the same row after a rebuild.
        setObjectName(u"navRow."_s + model->rowAt(row).group.id);
        setFixedHeight(kRowHeight);
        // Checkable, so the checked state can mirror the model's selection. The click itself never
        // toggles it; see nextCheckState.
        setCheckable(true);
        // Refreshes only when the changed range covers this row's index, so updates to other rows
        // are ignored.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            if (from.row() <= m_row && m_row <= to.row())
                apply();
        });
        apply();
    }
    qint64 count() const { return m_count; }
    bool selected() const { return m_selected; }

protected:
    // The shell marks the row it shows; a click only asks for it (the
    // shell may still ask about unsaved work and stay).
    void nextCheckState() override {}

private:
    // Copies the row's group, selection and count out of the model, so paintEvent reads these
    // cached values rather than the model.
    void apply()
    {
        const SidebarModel::Row &r = m_model->rowAt(m_row);
        m_group = r.group;
        m_selected = r.selected;
        m_count = r.count;
        setChecked(m_selected);
        setText(m_group.label);
        // The accessible name adds the count only from 1 up. For example, a count of 3 gives the
        // label followed by "，3 則新".
        setAccessibleName(m_count >= 1 ? m_group.label + u"，"_s + QString::number(m_count) + u" 則新"_s : m_group.label);
        // The tooltip is set only on the rail, where the label text is not drawn.
        if (m_collapsed)
            setToolTip(m_count > 0 ? m_group.label + u"（"_s + QString::number(m_count) + u"）"_s : m_group.label);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Two pixels off the top and the bottom leave a visible gap between adjacent 48-high rows.
        const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
        const QColor colour = groupColour(m_group.id);
        const bool strong = m_selected || underMouse();
        const QColor label = strong ? currentTokens().sidebarTextStrong : currentTokens().sidebarText;
        QColor fill = m_selected ? currentTokens().sidebarActive : (underMouse() ? currentTokens().sidebarHover : QColor(Qt::transparent));
        p.setPen(keyboardFocus() ? QPen(theme::withAlpha(currentTokens().sidebarAccent, 0.6), 1.5) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), theme::radius::control, theme::radius::control);
        if (m_selected) {
            QPainterPath bar;
            // A 3-wide bar in the group colour at the left edge marks the selected row. It is
            // inset smMd from the box's top and bottom.
            bar.addRoundedRect(QRectF(box.left(), box.top() + space::smMd, 3, box.height() - 2 * space::smMd), 1.5, 1.5);
            p.fillPath(bar, colour);
        }
        // The selected row can use a different icon name. The icon and its style are both resolved
        // from whichever name applies.
        const QString &iconName = m_selected ? m_group.selectedIcon : m_group.icon;
        const Icon icon = kit::iconByName(iconName);
        const kit::IconStyle style = kit::iconStyleByName(iconName);
        // The selected icon takes the group colour; the others take the label colour at 92% alpha.
        const QColor iconColour = m_selected ? colour : theme::withAlpha(label, 0.92);
        if (m_collapsed) {
            const QRectF ir(box.center().x() - kRowIcon / 2.0, box.center().y() - kRowIcon / 2.0, kRowIcon, kRowIcon);
            kit::paintIcon(&p, ir, icon, iconColour, style);
            if (m_count >= 1) {
                const QSize b = kit::CountBadge::badgeSize(m_count);
                // The badge hangs over the icon's top-right corner. Its centre x is ir.right() + 9
                // - 4, that is 5 right of the icon's edge, and its top is 7 above the icon's top.
                const QRectF br(ir.right() + 9 - b.width() / 2.0 - 4, ir.top() - 7, b.width(), b.height());
                kit::CountBadge::paintBadge(&p, br, m_count, currentTokens().badge);
            }
            return;
        }
        // Laid out from both ends. The icon and a gap come from the left. The badge, if any, comes
        // from the right and pulls the label's right limit in by its width plus a gap.
        double x = box.left() + space::mdLg;
        kit::paintIcon(&p, QRectF(x, box.center().y() - kRowIcon / 2.0, kRowIcon, kRowIcon), icon, iconColour, style);
        x += kRowIcon + space::md;
        double right = box.right() - space::smMd;
        if (m_count > 0) {
            const QSize b = kit::CountBadge::badgeSize(m_count);
            kit::CountBadge::paintBadge(&p, QRectF(right - b.width(), box.center().y() - b.height() / 2.0, b.width(), b.height()),
                                        m_count, currentTokens().badge);
            right -= b.width() + space::sm;
        }
        p.setFont(theme::font(theme::TextStyle::bodyMedium, theme::fontSize::sidebarItem, m_selected ? 600 : 500));
        p.setPen(label);
        // The label is elided to the space left between icon and badge, so a count never overlaps
        // it.
        const QString text = p.fontMetrics().elidedText(m_group.label, Qt::ElideRight, int(right - x));
        p.drawText(QRectF(x, box.top(), right - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

private:
    const SidebarModel *m_model;
    int m_row;
    core::NavGroup m_group;
    bool m_selected = false;
    bool m_collapsed;
    qint64 m_count = 0;
};

class SearchButton : public DarkButton
{
public:
    SearchButton(bool collapsed, bool hint, QWidget *parent) : DarkButton(parent), m_collapsed(collapsed)
    {
        setObjectName(u"sidebarSearch"_s);
        setAccessibleName(u"快速前往"_s);
        // The rail version uses the control height and a fixed width of 44. The field version uses
        // the icon-button height and the width of its row.
        setFixedHeight(collapsed ? theme::size::control : theme::size::iconButton);
        if (collapsed) {
            setFixedWidth(kSearchRailWidth);
            setToolTip(hint ? u"快速前往（⌘K）"_s : u"快速前往"_s);
        }
        // The shortcut hint is a child widget only on the expanded field. On the rail it goes into
        // the tooltip instead.
        if (!collapsed && hint) {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, kHintInset, 0);
            row->addStretch(1);
            // Strips any '+' from the text core::kbd returns, since the hint receives the modifier
            // and "K" as two separate keys.
            QString ctrl = core::kbd(u"⌘"_s);
            ctrl.remove(u'+');
            row->addWidget(new kit::KbdHint({ctrl, u"K"_s}, true, this));
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintBox(p, QRectF(rect()), !m_collapsed);
        if (m_collapsed) {
            // On the rail, only a 21-pixel search icon is drawn, centred in the button.
            kit::paintIcon(&p, QRectF(width() / 2.0 - 10.5, height() / 2.0 - 10.5, 21, 21), Icon::search, currentTokens().sidebarText);
            return;
        }
        // Expanded layout: the icon sits at x 11 and the text starts at x 37. The hint widget,
        // when present, sits over the right end through the layout.
        kit::paintIcon(&p, QRectF(11, height() / 2.0 - theme::size::iconMedium / 2.0, theme::size::iconMedium, theme::size::iconMedium), Icon::search, currentTokens().sidebarMuted);
        p.setFont(theme::font(theme::TextStyle::bodyMedium, theme::fontSize::compact));
        p.setPen(currentTokens().sidebarMuted);
        p.drawText(QRectF(37, 0, width() - 37, height()), Qt::AlignVCenter, u"快速前往"_s);
    }

private:
    bool m_collapsed;
};

// The switcher block: product mark, shop name and the menu of shops.
class BrandBlock : public DarkButton
{
public:
    BrandBlock(const SidebarInputs &in, QWidget *parent) : DarkButton(parent)
    {
        setObjectName(u"sidebarSwitcher"_s);
        setInputs(in);
        setFixedHeight(kSwitcherHeight);
        connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    }
    // Caches the inputs and recomputes the accessible name and, on the rail, the tooltip.
    // AppSidebar calls this again when only the data has changed and the block is kept.
    void setInputs(const SidebarInputs &in)
    {
        m_in = in;
        const bool hasShop = in.shopName && !in.shopName->isEmpty();
        // m_alert is empty when no other account has new messages, and each later use tests for
        // exactly that.
        m_alert = in.otherTotal >= 1 ? u"其他官方帳號有 "_s + QString::number(in.otherTotal) + u" 則新訊息"_s : QString();
        QString name = u"切換 LINE 官方帳號"_s;
        if (hasShop)
            name += u"，目前："_s + *in.shopName;
        if (!m_alert.isEmpty())
            name += u"，"_s + m_alert;
        setAccessibleName(name);
        // The tooltip is set only on the rail, where nothing is painted beside the mark. It lists
        // the product, the shop if there is one, the action and the alert, one per line.
        if (in.collapsed) {
            QStringList tip{QStringLiteral(RAVOSK_PRODUCT_NAME)};
            if (hasShop)
                tip << *in.shopName;
            tip << u"切換 LINE 官方帳號"_s;
            if (!m_alert.isEmpty())
                tip << m_alert;
            setToolTip(kit::plainToolTip(tip.join(u'\n')));
        }
        update();
    }
    bool menuOpen() const { return m_menuOpen; }

protected:
    void openMenu()
    {
        // With no shop menu callback, a click does nothing.
        if (!m_in.shopMenu)
            return;
        // m_menuOpen feeds paintBox's active flag, so the hover fill stays while the menu is up.
        m_menuOpen = true;
        update();
        // On the rail, the menu opens to the right of the block, near its bottom. When expanded,
        // it opens 4 below the block, left-aligned.
        const QPoint at = m_in.collapsed ? QPoint(64, height() - 46) : QPoint(0, height() + 4);
        // If the block was deleted during the menu, this returns at once without touching any
        // member.
        if (!execMenu(this, kShopMenuWidth, m_in.shopMenu, at))
            return;
        m_menuOpen = false;
        update();
        // Puts focus back on the block after its menu closes.
        setFocus(Qt::OtherFocusReason);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintBox(p, QRectF(rect()), false, m_menuOpen);
        const int mark = m_in.collapsed ? kMarkRail : kMark;
        // The mark is centred on the rail and sits 7 from the left when expanded.
        // AppSidebar::placeOtherBadge repeats this geometry, so the two must change together.
        const QRectF mr = m_in.collapsed ? QRectF(width() / 2.0 - mark / 2.0, height() / 2.0 - mark / 2.0, mark, mark)
                                         : QRectF(7, height() / 2.0 - mark / 2.0, mark, mark);
        kit::BrandMark::paintMark(&p, mr);
        if (m_in.collapsed)
            return;
        const double x = mr.right() + space::smMd;
        // The text stops a small gap before the unfold icon, which sits 5 from the right edge.
        const double right = width() - 5 - kUnfoldIcon - space::xs;
        kit::paintIcon(&p, QRectF(width() - 5 - kUnfoldIcon, height() / 2.0 - kUnfoldIcon / 2.0, kUnfoldIcon, kUnfoldIcon), Icon::unfold, currentTokens().sidebarMuted);
        const bool hasShop = m_in.shopName && !m_in.shopName->isEmpty();
        QFont title = theme::font(theme::TextStyle::titleSmall, 0, 600);
        p.setFont(title);
        p.setPen(currentTokens().sidebarTextStrong);
        const QString first = p.fontMetrics().elidedText(hasShop ? *m_in.shopName : QStringLiteral(RAVOSK_PRODUCT_NAME), Qt::ElideRight, int(right - x));
        // Without a shop name, one vertically centred line shows the product name.
        if (!hasShop) {
            p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter, first);
            return;
        }
        // With a shop, the name sits in the 20 pixels above the centre and a caption in the 18
        // below it.
        p.drawText(QRectF(x, height() / 2.0 - 20, right - x, 20), Qt::AlignBottom, first);
        const bool alert = m_in.otherTotal >= 1;
        p.setFont(theme::font(theme::TextStyle::bodySmall, theme::fontSize::sidebarCaption, alert ? 600 : 400));
        // The alert caption uses the badge colour blended 40% toward white.
        p.setPen(alert ? theme::lerpColor(currentTokens().badge, Qt::white, 0.4) : currentTokens().sidebarMuted);
        p.drawText(QRectF(x, height() / 2.0 + 1, right - x, 18), Qt::AlignTop,
                   p.fontMetrics().elidedText(alert ? u"其他帳號有新訊息"_s : QStringLiteral(RAVOSK_PRODUCT_NAME), Qt::ElideRight, int(right - x)));
    }

private:
    SidebarInputs m_in;
    QString m_alert;
    bool m_menuOpen = false;
};

class IconDarkButton : public DarkButton
{
public:
    IconDarkButton(Icon icon, const QString &tip, int iconSize, QWidget *parent)
        : DarkButton(parent), m_icon(icon), m_iconSize(iconSize)
    {
        setToolTip(kit::plainToolTip(tip));
        setAccessibleName(tip);
        setFixedSize(kIconButton, kIconButton);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintBox(p, QRectF(rect()), false);
        kit::paintIcon(&p, QRectF(width() / 2.0 - m_iconSize / 2.0, height() / 2.0 - m_iconSize / 2.0, m_iconSize, m_iconSize),
                       m_icon, currentTokens().sidebarMuted);
    }

private:
    Icon m_icon;
    int m_iconSize;
};

class AccountBlock : public QWidget
{
public:
    AccountBlock(const SidebarInputs &in, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"sidebarAccount"_s);
        // WA_Hover makes Qt send hover enter and leave events, which event() turns into repaints
        // for the hover fill.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(in.collapsed ? 48 + space::xl : theme::size::rowHeight + space::lg);
        setInputs(in);
    }
    void setInputs(const SidebarInputs &in)
    {
        m_in = in;
        QStringList tip;
        // Keeps only the non-empty parts among name, subtitle, badge and status, one per tooltip
        // line.
        for (const QString &s : {in.account.name, in.account.subtitle, in.account.badge.value_or(QString()), in.account.status}) {
            if (!s.isEmpty())
                tip << s;
        }
        setToolTip(kit::plainToolTip(tip.join(u'\n')));
        update();
    }
    // Takes the first grapheme cluster, so a name that begins with a combined character keeps it
    // whole. An empty name gives "?".
    static QString initial(const QString &name)
    {
        if (name.isEmpty())
            return u"?"_s;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        const qsizetype end = finder.toNextBoundary();
        // A result of 0 or less is treated as no boundary found, and one code unit is taken
        // instead.
        return name.left(end > 0 ? end : 1);
    }
    // Badge and status are joined with " · ". When both are empty, the subtitle is shown instead.
    QString secondLine() const
    {
        QStringList parts;
        if (m_in.account.badge && !m_in.account.badge->isEmpty())
            parts << *m_in.account.badge;
        if (!m_in.account.status.isEmpty())
            parts << m_in.account.status;
        const QString joined = parts.join(u" · "_s);
        return joined.isEmpty() ? m_in.account.subtitle : joined;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Any mouse release opens the account menu, and nothing happens without a menu callback.
        // execMenu's result is not needed, since no member is touched afterwards.
        if (!m_in.accountMenu)
            return;
        // On the rail, the menu opens to the right, about 60 above the block's bottom. When
        // expanded, it opens 4 below the block, 10 from its left.
        const QPoint at = m_in.collapsed ? QPoint(64, -60 + height()) : QPoint(10, height() + 4);
        execMenu(this, kAccountMenuWidth, m_in.accountMenu, at);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel line across the top separates the block from the rows above.
        p.fillRect(QRect(0, 0, width(), 1), currentTokens().sidebarBorder);
        const QRectF box = m_in.collapsed ? QRectF(width() / 2.0 - 24, 10, 48, 48) : QRectF(space::sm, space::sm, width() - 2 * space::sm, theme::size::rowHeight);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(currentTokens().sidebarHover);
            p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        }
        // A 36-pixel avatar, centred in the rail box or 10 from the box's left when expanded.
        const QRectF av = m_in.collapsed ? QRectF(box.center().x() - 18, box.center().y() - 18, 36, 36)
                                         : QRectF(box.left() + 10, box.center().y() - 18, 36, 36);
        QLinearGradient g(av.topLeft(), av.bottomRight());
        g.setColorAt(0, theme::argb(theme::fixed::sidebarAvatarTop));
        g.setColorAt(1, theme::argb(theme::fixed::sidebarAvatarBottom));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(av);
        p.setFont(theme::font(theme::TextStyle::titleSmall, 0, 700));
        p.setPen(currentTokens().sidebarTextStrong);
        p.drawText(av, Qt::AlignCenter, initial(m_in.account.name));
        QColor dot = currentTokens().sidebarMuted;
        // Tones other than success, warning and danger keep the muted dot.
        switch (m_in.account.tone) {
        case kit::StatusTone::success: dot = theme::argb(theme::fixed::sidebarDotSuccess); break;
        case kit::StatusTone::warning: dot = theme::argb(theme::fixed::sidebarDotWarning); break;
        case kit::StatusTone::danger: dot = theme::argb(theme::fixed::sidebarDotDanger); break;
        default: break;
        }
        // A 12-pixel status dot overlaps the avatar's bottom-right, 1 past its edges. The 2.5 pen
        // in the sidebar colour cuts it out from the avatar.
        const QRectF dr(av.right() + 1 - 12, av.bottom() + 1 - 12, 12, 12);
        p.setPen(QPen(currentTokens().sidebar, 2.5));
        p.setBrush(dot);
        p.drawEllipse(dr);
        if (m_in.collapsed)
            return;
        const double x = av.right() + 11;
        const double right = box.right() - space::sm - kUnfoldIcon - space::xs;
        kit::paintIcon(&p, QRectF(box.right() - space::sm - kUnfoldIcon, box.center().y() - kUnfoldIcon / 2.0, kUnfoldIcon, kUnfoldIcon), Icon::unfold, currentTokens().sidebarMuted);
        p.setFont(theme::font(theme::TextStyle::bodyMedium, 0, 600));
        p.setPen(currentTokens().sidebarTextStrong);
        p.drawText(QRectF(x, box.center().y() - 20, right - x, 20), Qt::AlignBottom,
                   p.fontMetrics().elidedText(m_in.account.name, Qt::ElideRight, int(right - x)));
        p.setFont(theme::font(theme::TextStyle::bodySmall, theme::fontSize::sidebarCaption));
        p.setPen(currentTokens().sidebarMuted);
        p.drawText(QRectF(x, box.center().y() + 1, right - x, 18), Qt::AlignTop,
                   p.fontMetrics().elidedText(secondLine(), Qt::ElideRight, int(right - x)));
    }

private:
    SidebarInputs m_in;
};

} // namespace

AppSidebar::AppSidebar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"appSidebar"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // m_content is a plain child, not a layout item. setColumnWidth and resizeEvent can therefore
    // give it the target width even while the sidebar is narrower, and the sidebar clips it.
    m_content = new QWidget(this);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_model = new SidebarModel(this);
    // A direct child of the sidebar floating over the content. placeOtherBadge positions it by
    // hand.
    m_otherBadge = new OaBadge(0, 0, true, this);
    m_otherBadge->setObjectName(u"sidebarOtherBadge"_s);
    m_otherBadge->hide();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame sets the column width, which also resizes the fixed width and the
    // content.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setColumnWidth(v.toDouble()); });
    theme::whenThemeChanges(this, [this] { update(); });
    // Starts at the expanded width until setInputs says otherwise.
    setColumnWidth(kExpandedWidth);
}

QSize AppSidebar::sizeHint() const
{
    // The width follows the current, possibly mid-animation, column width; 600 is only a nominal
    // height.
    return {int(m_width), 600};
}

bool AppSidebar::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AppSidebar::setColumnWidth(double width)
{
    m_width = width;
    // The fixed width is rounded from the animated double, while m_width keeps the exact value for
    // the next animation's start.
    setFixedWidth(int(std::round(width)));
    // Content is laid out at the target width and clipped by the column.
    const int target = m_inputs.collapsed ? kCollapsedWidth : kExpandedWidth;
    // When expanding, the expanded layout is revealed as the column grows. When collapsing, the
    // collapsed layout appears at once while the column shrinks to it.
    m_content->setGeometry(0, 0, target, height());
}

QPoint AppSidebar::menuPosition(QSize menu, const QRect &anchor, QPoint wanted, const QRect &window)
{
    // Flip example: the anchor spans y 500 to 547 and the wanted y is 552, a 4-pixel gap. A
    // 200-high menu in a window ending at 700 would overflow, so y becomes 500 - 4 - 200 = 296,
    // and the menu ends 4 above the block.
    QPoint p = wanted;
    // Opened below its block with no room there (the account block sits at
    // the bottom): above the block, the same gap away.
    if (p.y() > anchor.bottom() && p.y() + menu.height() > window.bottom() + 1)
        p.setY(anchor.top() - (p.y() - anchor.bottom() - 1) - menu.height());
    // Then wholly inside the window.
    p.setX(std::clamp(p.x(), window.left(), std::max(window.left(), window.right() + 1 - menu.width())));
    // The max keeps each clamp range valid when the menu is larger than the window; the menu then
    // sticks to the window's left or top edge.
    p.setY(std::clamp(p.y(), window.top(), std::max(window.top(), window.bottom() + 1 - menu.height())));
    return p;
}

// Looks the id up in the current view first, then in the app-wide registry. The result is empty
// when neither knows the id.
QString AppSidebar::groupOfId(const core::NavView &nav, const QString &id)
{
    if (auto e = nav.byId(id))
        return e->group;
    if (auto e = core::AppNavRegistry::byId(id))
        return e->group;
    return {};
}

// Sums the badge counts of every entry in the group; an entry with no badge adds 0.
qint64 AppSidebar::groupCount(const SidebarInputs &inputs, const QString &group)
{
    qint64 sum = 0;
    for (const core::NavEntry &e : inputs.nav.entriesOf(group))
        sum += inputs.badges.value(e.id, 0);
    return sum;
}

QString AppSidebar::selectedGroup() const
{
    return groupOfId(m_inputs.nav, m_inputs.currentId);
}

// Looked up in the map filled by the last rebuild.
QWidget *AppSidebar::row(const QString &group) const
{
    return m_rows.value(group);
}

QList<QString> AppSidebar::rowGroups() const
{
    return m_rowOrder;
}

// Builds one row per group in view order, each with its summed count and whether it holds the
// current page.
QList<SidebarModel::Row> AppSidebar::rowsOf(const SidebarInputs &inputs)
{
    QList<SidebarModel::Row> rows;
    const QString selected = groupOfId(inputs.nav, inputs.currentId);
    for (const core::NavGroup &g : inputs.nav.groups())
        rows.append({g, groupCount(inputs, g.id), g.id == selected});
    return rows;
}

void AppSidebar::setInputs(const SidebarInputs &inputs)
{
    // Computed before m_inputs is overwritten; only a change of the collapsed state animates.
    const bool widthChanges = inputs.collapsed != m_inputs.collapsed;
    m_inputs = inputs;
    // What decides which parts exist; anything else (badges, the account's
    // status, the shop's name) is repainted in place.
    QStringList shape{QString::number(inputs.collapsed), QString::number(bool(inputs.onToggleCollapsed)),
                      QString::number(inputs.shortcutHints), selectedGroup()};
    for (const core::NavGroup &g : inputs.nav.groups())
        shape << g.id;
    // The first call always rebuilds, since no brand block exists yet. For example, moving to a
    // page in another group changes selectedGroup and rebuilds, while a new badge count keeps the
    // shape and only updates in place.
    if (!m_brand || shape != m_shape) {
        m_shape = shape;
        rebuild();
    } else {
        m_model->setRows(rowsOf(m_inputs));
        // The casts rely on rebuild, which assigns a BrandBlock to m_brand and an AccountBlock to
        // m_account.
        static_cast<BrandBlock *>(m_brand.data())->setInputs(m_inputs);
        if (m_account)
            static_cast<AccountBlock *>(m_account.data())->setInputs(m_inputs);
    }
    m_otherBadge->set(inputs.otherTotal, int(inputs.pulseTotal));
    // Runs after any rebuild, so it measures the current brand block.
    placeOtherBadge();
    const double target = inputs.collapsed ? kCollapsedWidth : kExpandedWidth;
    // Animates only a real collapse or expand of a visible sidebar after the first call; every
    // other case jumps straight to the target.
    if (widthChanges && !m_firstBuild && isVisible()) {
        m_animation->stop();
        // Starts from the current width, so a toggle in the middle of an animation turns back from
        // where the column is.
        m_animation->setStartValue(m_width);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        setColumnWidth(target);
    }
    m_firstBuild = false;
}

bool AppSidebar::eventFilter(QObject *watched, QEvent *event)
{
    // Watches the brand block and its top row. When either resizes, moves or is shown, the badge
    // is placed again.
    if (m_brand && (watched == m_brand || watched == m_brand->parent())
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        placeOtherBadge();
    return QWidget::eventFilter(watched, event);
}

void AppSidebar::placeOtherBadge()
{
    // The badge is hidden when there is no brand block or no other account has new messages.
    if (!m_brand || m_inputs.otherTotal < 1) {
        m_otherBadge->hide();
        return;
    }
    // Over the product mark's top-right corner, 4 outside it (as drawn by
    // the switcher block).
    const int mark = m_inputs.collapsed ? kMarkRail : kMark;
    // Mapped into the sidebar's coordinates, because the badge is the sidebar's child and not the
    // brand block's.
    const QPointF origin = m_brand->mapTo(this, QPoint(0, 0));
    const double h = m_brand->height();
    const double left = m_inputs.collapsed ? m_brand->width() / 2.0 - mark / 2.0 : 7.0;
    const QRectF markRect(origin.x() + left, origin.y() + h / 2.0 - mark / 2.0, mark, mark);
    // The dot's right edge lands 4 right of the mark and its top edge 4 above it. For example,
    // expanded with mark 32 at left 7, the mark's right is 39 and the dot's right edge is 43.
    const QPointF dotCentre(markRect.right() + 4 - OaBadge::kDot / 2.0, markRect.top() - 4 + OaBadge::kDot / 2.0);
    const QSize size = m_otherBadge->sizeHint();
    // The badge widget is centred on that dot, rounded to whole pixels.
    m_otherBadge->move(int(std::round(dotCentre.x() - size.width() / 2.0)),
                       int(std::round(dotCentre.y() - size.height() / 2.0)));
    m_otherBadge->setToolTip(u"其他官方帳號有 "_s + QString::number(m_inputs.otherTotal) + u" 則新訊息"_s);
    m_otherBadge->show();
    // Raised so that the content widget, a sibling, never covers it.
    m_otherBadge->raise();
}

void AppSidebar::rebuild()
{
    // Focus stays on the same row across a rebuild.
    QString focused;
    // Only a focus widget inside the sidebar is remembered, by its object name.
    if (QWidget *f = focusWidget(); f && isAncestorOf(f))
        focused = f->objectName();
    const QList<QWidget *> old = m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : old) {
        // Each old child is hidden at once and deleted later. A rebuild can run while one of them
        // is still on the call stack, for example inside its menu's exec.
        child->hide();
        child->deleteLater();
    }
    // The layout items are freed here; the widgets they held are the ones already scheduled for
    // deletion.
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item;
    m_rows.clear();
    m_rowOrder.clear();
    const bool collapsed = m_inputs.collapsed;

    auto *top = new QWidget(m_content);
    top->setFixedHeight(kTopHeight);
    auto *topRow = new QHBoxLayout(top);
    // The rail uses equal md margins on both sides so the centred block lines up with the rows
    // below.
    topRow->setContentsMargins(collapsed ? space::md : space::sm, space::xsSm, collapsed ? space::md : space::xsSm, space::xsSm);
    topRow->setSpacing(space::xxs);
    auto *brand = new BrandBlock(m_inputs, top);
    // The badge follows the block as it and its row are laid out.
    brand->installEventFilter(this);
    top->installEventFilter(this);
    m_brand = brand;
    topRow->addWidget(brand, 1);
    // The collapse button appears only when expanded and a toggle callback exists. The collapsed
    // layout puts its expand button above the account block instead.
    if (!collapsed && m_inputs.onToggleCollapsed) {
        auto *collapse = new IconDarkButton(Icon::chevronsLeft, u"收合側欄"_s, theme::size::iconMedium, top);
        collapse->setObjectName(u"sidebarCollapse"_s);
        connect(collapse, &QAbstractButton::clicked, this, [this] { toggleCollapsed(); });
        topRow->addWidget(collapse);
    }
    m_column->addWidget(top);

    auto *searchWrap = new QHBoxLayout;
    searchWrap->setContentsMargins(space::md, space::xxs, space::md, space::xs);
    auto *search = new SearchButton(collapsed, m_inputs.shortcutHints, m_content);
    connect(search, &QAbstractButton::clicked, this, [this] {
        // The callback is copied before it is called, so a setInputs triggered by it cannot
        // replace m_inputs out from under the running function.
        if (const auto onSearch = m_inputs.onSearch)
            onSearch();
    });
    if (collapsed)
        searchWrap->addWidget(search, 0, Qt::AlignHCenter);
    else
        searchWrap->addWidget(search);
    m_column->addLayout(searchWrap);

    auto *scroll = new kit::ScrollArea(m_content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(collapsed ? space::md : space::smMd, space::smMd, collapsed ? space::md : space::smMd, space::md);
    rows->setSpacing(0);
    // The model is refilled before the rows are made, because each NavRow reads its row during
    // construction.
    m_model->setRows(rowsOf(m_inputs));
    for (int i = 0; i < m_model->rowCount(); ++i) {
        auto *row = new NavRow(m_model, i, collapsed, list);
        const QString key = m_model->rowAt(i).group.id;
        // Captures the group id, not the row index, and only asks through onGroup. The selection
        // changes when the next inputs arrive.
        connect(row, &QAbstractButton::clicked, this, [this, key] {
            if (const auto onGroup = m_inputs.onGroup)
                onGroup(key);
        });
        rows->addWidget(row);
        m_rows.insert(key, row);
        m_rowOrder.append(key);
    }
    // The stretch keeps the rows packed at the top of the scroll area.
    rows->addStretch(1);
    scroll->setContent(list);
    m_column->addWidget(scroll, 1);

    if (collapsed && m_inputs.onToggleCollapsed) {
        auto *expand = new IconDarkButton(Icon::chevronsRight, u"展開側欄"_s, theme::size::iconMedium, m_content);
        expand->setObjectName(u"sidebarExpand"_s);
        connect(expand, &QAbstractButton::clicked, this, [this] { toggleCollapsed(); });
        m_column->addWidget(expand, 0, Qt::AlignHCenter);
        m_column->addSpacing(space::xsSm);
    }
    m_account = new AccountBlock(m_inputs, m_content);
    m_column->addWidget(m_account);

    if (!focused.isEmpty()) {
        // The old parts are still there until they are deleted: take the new one.
        for (QWidget *w : m_content->findChildren<QWidget *>(focused)) {
            // A candidate is stale if it is one of the old direct children or lies inside one.
            const bool stale = std::any_of(old.begin(), old.end(), [w](QWidget *o) { return o == w || o->isAncestorOf(w); });
            if (!stale) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // Reapplies the current width, which gives the new content the target width and the current
    // height.
    setColumnWidth(m_width);
}

void AppSidebar::toggleCollapsed()
{
    if (const auto toggle = m_inputs.onToggleCollapsed)
        toggle();
}

void AppSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content keeps the target width on every resize, the same rule setColumnWidth follows.
    m_content->setGeometry(0, 0, m_inputs.collapsed ? kCollapsedWidth : kExpandedWidth, height());
}

void AppSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paints the column background, then a 1-pixel border along the right edge.
    p.fillRect(rect(), currentTokens().sidebar);
    p.fillRect(QRect(width() - 1, 0, 1, height()), currentTokens().sidebarBorder);
}

} // namespace widgets
