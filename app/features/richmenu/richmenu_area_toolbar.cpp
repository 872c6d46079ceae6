/*
 * Builds the area toolbar: a select/draw switch, area buttons, align and distribute menus, undo
 * and redo, and a snap chip, in a sideways scroller on a shadowed rounded bar. All controls are
 * created once in the constructor and stored in m_controls by Control. present stores the whole
 * Input in m_in and then updates enabled states, chosen looks, tooltips and menu ticks. Click
 * handlers reach callbacks in m_in through call when clicked, so they act on the latest Input.
 * ToolButton paints its three looks itself and opens an attached menu on press. ButtonMenu keeps a
 * press on its owner button from reopening the menu, and StayOpenMenu keeps the menu open for
 * marked items.
 */
#include "features/richmenu/richmenu_area_toolbar.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_views.h"

#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"
#include "widgets/common/shadow.h"
#include "widgets/common/side_scroller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

constexpr int kButton = 36;       // square icon buttons
constexpr int kMenuButtonW = 50;  // icon and drop-down arrow
constexpr int kSegment = 30;      // one segment of the tool switch
// Inset of the segments inside their muted frame.
constexpr int kSegmentPad = 3;
constexpr int kChipHeight = 30;
constexpr int kIcon = theme::size::icon;
// Size of the drop-down arrow drawn beside the icon of a menu button.
constexpr int kArrow = 14;
constexpr int kPadX = 6;   // around a separator
constexpr int kBarPad = 8; // inside the bar's ends
// Spacing between neighbouring controls in the row.
constexpr int kGap = 2;

// How a control looks: a square icon button (with an arrow when it opens a
// menu), a segment of the tool switch, or the snap chip.
enum class Look { icon, segment, chip };

// One toolbar control, painted by hand in one of three looks. Its chosen state is its own flag and
// not Qt's checked state, and a menu given through setPopup makes it open that menu on press.
class ToolButton : public QToolButton
{
public:
    ToolButton(Look look, kit::Icon icon, QWidget *parent) : QToolButton(parent), m_look(look), m_icon(icon)
    {
        // Tab focus only, so a mouse click does not move focus.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

    // Repaints only when the icon really changes; present calls this on every update.
    void setIconKind(kit::Icon icon)
    {
        if (icon != m_icon) {
            m_icon = icon;
            update();
        }
    }
    // Shown as chosen (the current tool, snapping on); never toggled by Qt.
    void setSelected(bool selected)
    {
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }
    bool selected() const { return m_selected; }
    void setLabel(const QString &label)
    {
        // updateGeometry because the chip's width hint depends on its text.
        if (label != text()) {
            setText(label);
            updateGeometry();
        }
    }
    // Press opens the menu below the button, or closes it when open.
    void setPopup(QMenu *menu)
    {
        m_menu = menu;
        // Repaint when the menu hides, so the pressed look kept while it was open goes away.
        connect(menu, &QMenu::aboutToHide, this, [this] { update(); });
        // Space or Enter on the focused button.
        connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
    }
    QMenu *popup() const { return m_menu; }
    void setTip(const QString &tip)
    {
        if (tip != toolTip()) {
            setToolTip(kit::plainToolTip(tip));
            // The full tip is the tooltip; the accessible name is its first line, e.g. "Add\nmore"
            // gives "Add".
            setAccessibleName(tip.section(u'\n', 0, 0));
        }
    }

    QSize sizeHint() const override
    {
        switch (m_look) {
        case Look::segment: return {kSegment + 4, kSegment};
        case Look::chip: {
            const QFontMetrics fm(theme::font(theme::TextStyle::labelMedium));
            // Chip width is 12 padding + 16 icon + 6 gap + text + 12 padding, matching where
            // paintEvent places icon and text.
            return {12 + 16 + 6 + fm.horizontalAdvance(text()) + 12, kChipHeight};
        }
        case Look::icon: break;
        }
        // An icon button is kMenuButtonW wide when it opens a menu, to fit icon and arrow,
        // otherwise a kButton square.
        return {m_menu ? kMenuButtonW : kButton, kButton};
    }
    // The minimum equals the hint, so the row's layout never squeezes a control.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = AppTheme::scheme();
        const auto &t = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isEnabled();
        // Looks pressed while the button is down or its menu is open.
        const bool down = isDown() || (m_menu && m_menu->isVisible());
        // Overlay strength: none when disabled, 0.12 when pressed, 0.07 on hover, else none.
        const double overlay = !on ? 0 : down ? 0.12 : underMouse() ? 0.07 : 0;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Ink: onSurface at 38% when disabled, primary when chosen, otherwise onSurfaceVariant.
        QColor ink = !on ? theme::withAlpha(s.onSurface, 0.38) : m_selected ? s.primary : s.onSurfaceVariant;
        switch (m_look) {
        case Look::segment: {
            if (m_selected) {
                // Raised on the muted ground; in the dark theme the raised
                // surface is as dark as the ground, so it is lifted by a tint.
                p.setPen(Qt::NoPen);
                p.setBrush(t.dark ? theme::lerpColor(t.fillMuted, s.onSurface, 0.14) : t.surfaceRaised);
                // The shadow is only drawn in the light theme; in the dark theme the tint alone
                // lifts the segment.
                if (!t.dark)
                    kit::paintShadow(&p, box.adjusted(1, 1, -1, -1), 7, t.shadowSm(), true);
                p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
            }
            if (overlay > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withAlpha(s.onSurface, overlay));
                p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
            }
            paintGlyph(p, QRectF(rect()), ink);
            break;
        }
        case Look::chip: {
            const double r = box.height() / 2;
            p.setPen(QPen(m_selected ? theme::withAlpha(s.primary, 0.45) : t.borderStrong, 1));
            p.setBrush(m_selected ? theme::withAlpha(s.primary, 0.12) : QColor(Qt::transparent));
            p.drawRoundedRect(box, r, r);
            if (overlay > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withAlpha(s.onSurface, overlay));
                p.drawRoundedRect(box, r, r);
            }
            // Icon at x 12 and text from x 34 (12 + 16 + 6), the same figures sizeHint adds up.
            kit::paintIcon(&p, QRectF(12, (height() - 16) / 2.0, 16, 16), m_icon, ink);
            p.setFont(theme::font(theme::TextStyle::labelMedium));
            p.setPen(ink);
            p.drawText(QRectF(12 + 16 + 6, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
            break;
        }
        case Look::icon: {
            const double radius = theme::radius::tag;
            if (m_selected || overlay > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(m_selected ? theme::withAlpha(s.primary, 0.12) : theme::withAlpha(s.onSurface, overlay));
                p.drawRoundedRect(box, radius, radius);
            }
            if (m_menu) {
                // Icon and arrow are centred as one pair, and the arrow is nudged down 1 px.
                const double left = (width() - kIcon - kArrow) / 2.0;
                kit::paintIcon(&p, QRectF(left, (height() - kIcon) / 2.0, kIcon, kIcon), m_icon, ink);
                kit::paintIcon(&p, QRectF(left + kIcon, (height() - kArrow) / 2.0 + 1, kArrow, kArrow),
                               kit::Icon::expandMore, ink);
            } else {
                paintGlyph(p, QRectF(rect()), ink);
            }
            break;
        }
        }
        // The ring is drawn only for focus that came from Tab or Backtab.
        if (hasFocus() && focusPolicy() != Qt::NoFocus && m_keyboardFocus) {
            p.setPen(QPen(t.focusRing, 2));
            p.setBrush(Qt::NoBrush);
            const double r = m_look == Look::chip ? box.height() / 2 : theme::radius::tag;
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r, r);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Buttons without a menu, and presses other than the left button, keep Qt's handling.
        if (!m_menu || event->button() != Qt::LeftButton) {
            QToolButton::mousePressEvent(event);
            return;
        }
        event->accept();
        // A left press toggles the menu at once, without waiting for a release or a clicked
        // signal.
        if (m_menu->isVisible())
            m_menu->close();
        else
            openMenu();
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Records whether focus came from the keyboard; the flag decides whether the ring is
        // drawn.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QToolButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        QToolButton::focusOutEvent(event);
    }

private:
    void openMenu()
    {
        // Does nothing without a menu, when it is already open, or when the button is disabled.
        if (!m_menu || m_menu->isVisible() || !isEnabled())
            return;
        popupUnder(m_menu, this);
        update();
    }

    void paintGlyph(QPainter &p, const QRectF &box, const QColor &ink) const
    {
        kit::paintIcon(&p, QRectF(box.center().x() - kIcon / 2.0, box.center().y() - kIcon / 2.0, kIcon, kIcon), m_icon,
                       ink);
    }

    Look m_look;
    kit::Icon m_icon;
    bool m_selected = false;
    bool m_keyboardFocus = false;
    QMenu *m_menu = nullptr;
};

// The two tool segments on a muted ground.
class SegmentFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::tokens().fillMuted);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
    }
};

class Separator : public QWidget
{
public:
    // 1-px line with kPadX on each side: 13 px wide and 24 tall.
    explicit Separator(QWidget *parent) : QWidget(parent) { setFixedSize(1 + 2 * kPadX, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(kPadX, 0, 1, height()), AppTheme::tokens().border);
    }
};

// The menu of a toolbar button. A press on that button while the menu is
// open only closes it: Qt would otherwise hand the press on to the button,
// which would open the menu again.
class ButtonMenu : public QMenu
{
public:
    using QMenu::QMenu;
    void setOwner(QWidget *owner) { m_owner = owner; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press outside the menu's own rect that falls inside the owner's screen rect counts as
        // a press on the owner.
        const bool onOwner = m_owner && !rect().contains(event->position().toPoint())
            && QRect(m_owner->mapToGlobal(QPoint()), m_owner->size()).contains(event->globalPosition().toPoint());
        // With no replay, Qt does not pass that press on to the button, so the menu just closes.
        setAttribute(Qt::WA_NoMouseReplay, onOwner);
        QMenu::mousePressEvent(event);
    }

private:
    QPointer<QWidget> m_owner;
};

// A menu whose marked items keep it open when chosen (by pointer or key):
// the alignment references are switched while the menu stays in view.
class StayOpenMenu : public ButtonMenu
{
public:
    using ButtonMenu::ButtonMenu;
    // Marks an action whose choice leaves the menu open.
    void keepOpenFor(QAction *action) { m_stay.append(action); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release on a marked item triggers it on the left button only, then is swallowed, so
        // QMenu never closes the menu for it.
        QAction *a = actionAt(event->position().toPoint());
        if (a && m_stay.contains(a)) {
            if (a->isEnabled() && event->button() == Qt::LeftButton)
                a->trigger();
            event->accept();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Same for keys: Return, Enter or Space on a marked item triggers it if enabled and keeps
        // the menu open.
        QAction *a = activeAction();
        const int key = event->key();
        if (a && m_stay.contains(a) && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            if (a->isEnabled())
                a->trigger();
            event->accept();
            return;
        }
        QMenu::keyPressEvent(event);
    }

private:
    QList<QAction *> m_stay;
};

// The casts require menu to be a ButtonMenu (or StayOpenMenu) and button a ToolButton; every
// caller here passes those.
void attachMenu(QToolButton *button, QMenu *menu)
{
    static_cast<ButtonMenu *>(menu)->setOwner(button);
    static_cast<ToolButton *>(button)->setPopup(menu);
}

// Sideways the shadow has faded long before its full reach, so the bar keeps
// that room for its controls and lines up with the menu picture below.
QMargins shadowMargins()
{
    // Each side of the shadow extent is rounded up. Sideways it is capped at space::md; top and
    // bottom keep the full extent.
    const QMarginsF m = kit::shadowExtent(AppTheme::tokens().shadowMd());
    const int side = theme::space::md;
    return {std::min(side, int(std::ceil(m.left()))), int(std::ceil(m.top())), std::min(side, int(std::ceil(m.right()))),
            int(std::ceil(m.bottom()))};
}

} // namespace

RichMenuAreaToolbar::RichMenuAreaToolbar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmAreaToolbar"_s);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    const QMargins shade = shadowMargins();
    // Sideways the margins hold the shadow room plus kBarPad; vertically only the shadow room.
    outer->setContentsMargins(shade.left() + kBarPad, shade.top(), shade.right() + kBarPad, shade.bottom());
    // The scroller is given a function instead of a colour, so it reads the current surface
    // colour.
    m_scroll = new kit::SideScroller([] { return AppTheme::scheme().surface; }, this);
    m_scroll->setFixedHeight(kBarHeight);
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    // One slot per Control, with snap as the highest index used.
    m_controls.resize(int(Control::snap) + 1);

    // The call order sets the controls' left-to-right order. makeButton appends to m_row's layout,
    // so that layout must exist first.
    addToolSwitch(row);
    addAreaActions(row);
    addArrangeMenus(row);
    addHistoryAndSnap(row);

    m_scroll->setContent(m_row);
    outer->addWidget(m_scroll);
    theme::whenThemeChanges(this, [this] { recolorMenus(); });
    // A default Input sets the starting state; with no callbacks set, undo and redo start
    // disabled.
    present(Input{});
}

// 1: the tool switch.
void RichMenuAreaToolbar::addToolSwitch(QHBoxLayout *row)
{
    auto *segments = new SegmentFrame(m_row);
    auto *segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(kSegmentPad, kSegmentPad, kSegmentPad, kSegmentPad);
    segRow->setSpacing(2);
    // Creates one segment and stores it in its Control slot.
    const auto segment = [&](Control which, kit::Icon icon, const QString &tip, bool draw) {
        auto *b = new ToolButton(Look::segment, icon, segments);
        b->setObjectName(which == Control::select ? u"rmToolSelect"_s : u"rmToolDraw"_s);
        b->setTip(tip);
        m_controls[int(which)] = b;
        segRow->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, draw] {
            // Clicking the tool already in use does nothing. The chosen look changes only when
            // present receives the new drawMode.
            if (m_in.drawMode != draw)
                call(m_in.onToolChanged, draw);
        });
    };
    segment(Control::select, kit::Icon::pointer, u"選取與移動（V）\nShift 點選加選・空白處拖曳框選"_s, false);
    segment(Control::draw, kit::Icon::frame, u"繪製區域（R）\n在畫布上拖曳框出新區塊"_s, true);
    row->addWidget(segments);
    row->addWidget(new Separator(m_row));
}

// 3-7: area actions.
void RichMenuAreaToolbar::addAreaActions(QHBoxLayout *row)
{
    const QColor ink = AppTheme::scheme().onSurfaceVariant;
    connect(makeButton(Control::add, int(kit::Icon::add), u"新增區塊"_s), &QToolButton::clicked, this,
            [this] { call(m_in.onAddArea); });
    connect(makeButton(Control::grid, int(kit::Icon::grid), u"格線產生器…\n一次產生 列 × 欄 的區塊"_s),
            &QToolButton::clicked, this, [this] { call(m_in.onOpenGrid); });

    m_splitMenu = new ButtonMenu(this);
    m_splitMenu->setObjectName(u"rmSplitMenu"_s);
    // Side-by-side splits first, then a separator, then stacked splits, each for 2 to 6 parts: ten
    // actions.
    for (const bool side : {true, false}) {
        if (!side)
            m_splitMenu->addSeparator();
        for (int n = 2; n <= 6; ++n) {
            const QString text = (side ? u"左右分割成 %1 等分"_s : u"上下分割成 %1 等分"_s).arg(n);
            QAction *a = m_splitMenu->addAction(kit::makeIcon(side ? kit::Icon::viewColumn : kit::Icon::viewRow, ink),
                                                text);
            // n and side are captured per action, so each item asks for its own split.
            connect(a, &QAction::triggered, this, [this, n, side] { call(m_in.onSplit, n, side); });
        }
    }
    attachMenu(makeButton(Control::split, int(kit::Icon::split), u"分割選取的區塊"_s), m_splitMenu);

    connect(makeButton(Control::duplicate, int(kit::Icon::copy), core::kbd(u"複製區域（⌘D）"_s)),
            &QToolButton::clicked, this, [this] { call(m_in.onDuplicate); });
    connect(makeButton(Control::remove, int(kit::Icon::trash), u"刪除（Delete）"_s), &QToolButton::clicked, this,
            [this] { call(m_in.onDelete); });
    row->addWidget(new Separator(m_row));
}

// 9-10: align and distribute.
void RichMenuAreaToolbar::addArrangeMenus(QHBoxLayout *row)
{
    const QColor ink = AppTheme::scheme().onSurfaceVariant;
    // The align menu must be a StayOpenMenu, so the two reference items can keep it open.
    auto *align = new StayOpenMenu(this);
    m_alignMenu = align;
    align->setObjectName(u"rmAlignMenu"_s);
    for (const RmAlignChoice &item : rmAlignChoices()) {
        QAction *a = align->addAction(kit::makeIcon(item.icon, ink), item.label);
        // The alignment value is captured per item.
        connect(a, &QAction::triggered, this, [this, v = item.align] { call(m_in.onAlign, v); });
    }
    align->addSeparator();
    m_toCanvas = align->addAction(u"以畫布為基準"_s);
    m_toFirst = align->addAction(u"以第一個選取的區塊為基準"_s);
    // The reference items are checkable and keep the menu open, so the user sees the tick move.
    for (QAction *a : {m_toCanvas, m_toFirst}) {
        a->setCheckable(true);
        align->keepOpenFor(a);
        const bool canvas = a == m_toCanvas;
        connect(a, &QAction::triggered, this, [this, canvas] {
            call(m_in.onAlignToCanvasChanged, canvas);
            // Qt flipped the tick; the input decides it.
            syncTicks();
        });
    }
    attachMenu(makeButton(Control::align, int(kit::Icon::alignLeft), u"對齊"_s), m_alignMenu);

    m_distributeMenu = new ButtonMenu(this);
    m_distributeMenu->setObjectName(u"rmDistributeMenu"_s);
    connect(m_distributeMenu->addAction(kit::makeIcon(kit::Icon::distributeH, ink), u"水平平均分配"_s),
            &QAction::triggered, this, [this] { call(m_in.onDistribute, true); });
    connect(m_distributeMenu->addAction(kit::makeIcon(kit::Icon::distributeV, ink), u"垂直平均分配"_s),
            &QAction::triggered, this, [this] { call(m_in.onDistribute, false); });
    attachMenu(makeButton(Control::distribute, int(kit::Icon::distributeH), u"平均分配（至少選 3 個）"_s),
               m_distributeMenu);
    row->addWidget(new Separator(m_row));
}

// 12-13: undo and redo; 15: snapping.
void RichMenuAreaToolbar::addHistoryAndSnap(QHBoxLayout *row)
{
    // Undo and redo get no tip here; present sets them from the step labels.
    connect(makeButton(Control::undo, int(kit::Icon::undo), QString()), &QToolButton::clicked, this,
            [this] { call(m_in.onUndo); });
    connect(makeButton(Control::redo, int(kit::Icon::redo), QString()), &QToolButton::clicked, this,
            [this] { call(m_in.onRedo); });
    row->addWidget(new Separator(m_row));

    // 15: snapping.
    auto *snap = new ToolButton(Look::chip, kit::Icon::grid, m_row);
    snap->setObjectName(u"rmSnapChip"_s);
    m_controls[int(Control::snap)] = snap;
    // Sends the opposite of the current snapOn; the chip's look changes only through present.
    connect(snap, &QToolButton::clicked, this, [this] { call(m_in.onSnapChanged, !m_in.snapOn); });
    row->addWidget(snap, 0, Qt::AlignVCenter);
}

// The menus' icons follow the theme.
void RichMenuAreaToolbar::recolorMenus()
{
    const QColor c = AppTheme::scheme().onSurfaceVariant;
    const QList<QAction *> split = m_splitMenu->actions();
    for (QAction *a : split) {
        // Icons are picked by text prefix, the same prefix the side-by-side items were built with.
        if (!a->isSeparator())
            a->setIcon(kit::makeIcon(a->text().startsWith(u"左右"_s) ? kit::Icon::viewColumn : kit::Icon::viewRow, c));
    }
    const QList<QAction *> al = m_alignMenu->actions();
    // Up to the first six actions take icons from rmAlignChoices in order; the reference items
    // after the separator carry no icon.
    for (int i = 0; i < 6 && i < al.size(); ++i)
        al.at(i)->setIcon(kit::makeIcon(rmAlignChoices().at(i).icon, c));
    const QList<QAction *> dist = m_distributeMenu->actions();
    for (int i = 0; i < dist.size(); ++i)
        dist.at(i)->setIcon(kit::makeIcon(i == 0 ? kit::Icon::distributeH : kit::Icon::distributeV, c));
    update();
}

QToolButton *RichMenuAreaToolbar::makeButton(Control which, int icon, const QString &tooltip)
{
    auto *b = new ToolButton(Look::icon, kit::Icon(icon), m_row);
    b->setTip(tooltip);
    m_controls[int(which)] = b;
    // Appended to the end of the row, so creation order is display order.
    static_cast<QHBoxLayout *>(m_row->layout())->addWidget(b);
    return b;
}

QToolButton *RichMenuAreaToolbar::control(Control which) const
{
    return m_controls.at(int(which));
}

void RichMenuAreaToolbar::present(const Input &input)
{
    m_in = input;
    const int sel = input.selectedCount;
    // The menu counts as full at kMaxAreas areas or more.
    const bool full = input.areaCount >= kMaxAreas;
    const auto button = [this](Control c) { return static_cast<ToolButton *>(control(c)); };
    const auto enable = [](QWidget *w, bool on) {
        // setEnabled is called only on change.
        if (w->isEnabled() != on)
            w->setEnabled(on);
    };

    // Exactly one of the two segments is shown as chosen.
    button(Control::select)->setSelected(!input.drawMode);
    button(Control::draw)->setSelected(input.drawMode);

    enable(button(Control::add), !full);
    // When full, the add button stays visible but disabled, and its tip states the limit.
    button(Control::add)->setTip(full ? u"最多 20 個區塊"_s : u"新增區塊"_s);
    // Split, delete and align need at least one selected area; duplicate also needs room for
    // another area; distribute needs at least three.
    enable(button(Control::split), sel >= 1);
    enable(button(Control::duplicate), sel >= 1 && !full);
    enable(button(Control::remove), sel >= 1);
    enable(button(Control::align), sel >= 1);
    enable(button(Control::distribute), sel >= 3);

    // Undo and redo are enabled exactly when their callback is set.
    enable(button(Control::undo), bool(input.onUndo));
    enable(button(Control::redo), bool(input.onRedo));
    // The label's tooltip needs a step to name; without one, the plain form.
    const QString undoTip = input.onUndo ? u"復原「"_s + input.undoLabel.value_or(QString()) + u"」（⌘Z）"_s
                                         : u"復原（⌘Z）"_s;
    const QString redoTip = input.onRedo ? u"重做「"_s + input.redoLabel.value_or(QString()) + u"」（⇧⌘Z）"_s
                                         : u"重做（⇧⌘Z）"_s;
    button(Control::undo)->setTip(core::kbd(undoTip));
    button(Control::redo)->setTip(core::kbd(redoTip));

    ToolButton *snap = button(Control::snap);
    snap->setSelected(input.snapOn);
    snap->setIconKind(input.snapOn ? kit::Icon::grid : kit::Icon::gridOff);
    snap->setLabel(input.snapOn ? u"吸附 10px"_s : u"吸附關"_s);
    snap->setTip(input.snapOn ? u"吸附已開啟：對齊 10px 格線、畫布中線與其他區塊的邊"_s
                              : u"吸附已關閉：以 1px 自由移動"_s);
    // Runs last, so the ticks reflect the Input just stored.
    syncTicks();
}

void RichMenuAreaToolbar::syncTicks()
{
    // The canvas reference is forced when at most one area is selected. E.g. selectedCount 1 with
    // alignToCanvas false: canvas ticked, first unticked.
    const bool canvas = m_in.alignToCanvas || m_in.selectedCount <= 1;
    if (m_toCanvas->isChecked() != canvas)
        m_toCanvas->setChecked(canvas);
    // Keeps the two ticks opposite: exactly one of them is ever checked.
    if (m_toFirst->isChecked() == canvas)
        m_toFirst->setChecked(!canvas);
    // The first-selected reference needs at least two selected areas, otherwise it is disabled.
    const bool firstOk = m_in.selectedCount >= 2;
    if (m_toFirst->isEnabled() != firstOk)
        m_toFirst->setEnabled(firstOk);
}

QRect RichMenuAreaToolbar::barRect() const
{
    // The bar without the shadow margins; paintEvent draws the shadow into those margins.
    return rect().marginsRemoved(shadowMargins());
}

QSize RichMenuAreaToolbar::sizeHint() const
{
    // Width is the row's full hint plus all margins; height is the fixed bar height plus margins.
    const QMargins m = contentsMargins() + layout()->contentsMargins();
    return {m_row->sizeHint().width() + m.left() + m.right(), kBarHeight + m.top() + m.bottom()};
}

QSize RichMenuAreaToolbar::minimumSizeHint() const
{
    const QMargins m = layout()->contentsMargins();
    // The minimum is only three buttons wide, so the toolbar can be much narrower than its row.
    return {kButton * 3 + m.left() + m.right(), kBarHeight + m.top() + m.bottom()};
}

void RichMenuAreaToolbar::paintEvent(QPaintEvent *)
{
    const auto &t = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(barRect());
    const double r = theme::radius::control;
    // Shadow first, then the bordered surface on top of it, both on barRect.
    kit::paintShadow(&p, box, r, t.shadowMd(), true);
    p.setPen(QPen(t.border, 1));
    p.setBrush(AppTheme::scheme().surface);
    // Inset by half a pixel so the 1-px border falls on whole pixels.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
}

} // namespace richmenu
