/*
 * Builds the page-tab strip, where present() turns an Input into one RmPageTab per page and reuses
 * tabs by local key. It skips all work when the derived Shown snapshot matches the last one. Each
 * tab holds a DragHandle, a Badge, an elided name, a Marker and a menu RmGlyphButton. Clicks, keys
 * and the menu go back to the strip through tapped() and openMenu(), which turn the tab into its
 * index and call the Input's callbacks. A drag runs beginDrag, dragTo and endDrag in that order
 * from the handle, and dropSlot turns the drop point into an onReorder call.
 */
#include "features/richmenu/richmenu_page_tabs.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/side_scroller.h"
#include "widgets/common/text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

constexpr int kBadge = 20;
constexpr int kMarker = 14;
constexpr int kHandleTipMs = 600;

// Blank or whitespace-only names get the placeholder, so a Look built here never has an empty
// name; setLook treats an empty shown name as a tab that was never filled.
QString tabName(const RichMenu &page)
{
    const QString name = page.pageName.trimmed();
    return name.isEmpty() ? u"未命名"_s : name;
}

QString tabTooltip(const RichMenu &page)
{
    // The page's size label and its area count, e.g. a page with 6 areas reads as its size label
    // followed by 6.
    return u"%1 · %2 個按鈕"_s.arg(richMenuSizeLabel(page.size)).arg(page.areas.size());
}

// One line per flag that is set; with both set the tooltip has two lines, and with neither it is
// empty.
QString markerTooltip(bool error, bool noImage)
{
    QStringList lines;
    if (error)
        lines << u"這頁有需要修正的地方"_s;
    if (noImage)
        lines << u"這頁還沒有背景圖"_s;
    return lines.join(u'\n');
}

// The grip a tab is dragged by; its tooltip waits 600 ms.
class DragHandle : public QWidget
{
public:
    DragHandle(RichMenuPageTabs *tabs, RmPageTab *tab, QWidget *parent) : QWidget(parent), m_tabs(tabs), m_tab(tab)
    {
        setObjectName(u"rmTabHandle"_s);
        setFixedSize(16, 24);
        setCursor(Qt::OpenHandCursor);
        m_tip.setSingleShot(true);
        m_tip.setInterval(kHandleTipMs);
        // The press check keeps the hint from popping up in the middle of a drag that began during
        // the wait.
        connect(&m_tip, &QTimer::timeout, this, [this] {
            if (underMouse() && !m_pressed)
                QToolTip::showText(QCursor::pos(), kit::plainToolTip(tip()), this);
        });
    }
    static QString tip() { return u"拖曳排序"_s; }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip)
            return true;  // shown by the timer instead
        return QWidget::event(e);
    }
    void enterEvent(QEnterEvent *) override { m_tip.start(); }
    void leaveEvent(QEvent *) override { m_tip.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::tokens().textFaint);
        const double cx = width() / 2.0;
        const double cy = height() / 2.0;
        for (int row = -1; row <= 1; ++row)
            for (int col : {-1, 1})
                p.drawEllipse(QPointF(cx + col * 2.5, cy + row * 5), 1.4, 1.4);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Other buttons are ignored so they pass on to the tab underneath.
        if (e->button() != Qt::LeftButton)
            return e->ignore();
        m_tip.stop();
        QToolTip::hideText();
        m_pressed = true;
        // Kept in global coordinates because the handle moves along with its tab during the drag,
        // so local positions would shift under the pointer.
        m_startX = int(e->globalPosition().x());
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_pressed)
            return;
        const int x = int(e->globalPosition().x());
        // No drag starts until the pointer has moved at least the platform drag distance, so a
        // plain click on the grip does not lift the tab.
        if (!m_tabs->dragged()) {
            if (std::abs(x - m_startX) < QApplication::startDragDistance())
                return;
            // The press x is passed rather than the current x, so the tab later follows the whole
            // pointer movement from the press and does not jump by the threshold.
            m_tabs->beginDrag(m_tab, m_startX);
        }
        m_tabs->dragTo(x);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (!m_pressed)
            return;
        m_pressed = false;
        setCursor(Qt::OpenHandCursor);
        // The drag may already have been dropped by present(), which clears dragged(); then no
        // drop is reported.
        if (m_tabs->dragged() == m_tab)
            m_tabs->endDrag(int(e->globalPosition().x()));
    }

private:
    // The strip that runs the drag; the handle only forwards pointer positions to it.
    RichMenuPageTabs *m_tabs;
    RmPageTab *m_tab;
    QTimer m_tip;
    bool m_pressed = false;
    // Global x of the left-button press.
    int m_startX = 0;
};

// The page number in a disc: primary for the current tab.
class Badge : public QWidget
{
public:
    explicit Badge(QWidget *parent) : QWidget(parent) { setFixedSize(kBadge, kBadge); }
    void set(int number, bool current)
    {
        // Repaints only when the number or the current state changes.
        if (number == m_number && current == m_current)
            return;
        m_number = number;
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? s.primary : AppTheme::tokens().border);
        p.drawEllipse(QRectF(rect()));
        QFont f = theme::font(theme::TextStyle::labelSmall, 11, 700);
        p.setFont(f);
        p.setPen(m_current ? s.onPrimary : s.onSurfaceVariant);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number = 0;
    bool m_current = false;
};

// The error dot, or the crossed-out picture of a page without one.
class Marker : public QWidget
{
public:
    explicit Marker(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"rmTabMarker"_s);
        setFixedSize(kMarker, kMarker);
    }
    // Also rewrites the tooltip, so it always matches the flags; an unchanged pair costs nothing.
    void set(bool error, bool noImage)
    {
        if (error == m_error && noImage == m_noImage)
            return;
        m_error = error;
        m_noImage = noImage;
        setToolTip(kit::plainToolTip(markerTooltip(error, noImage)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An error wins over a missing image: only the dot is drawn, even when both flags are set.
        if (m_error) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::scheme().error);
            p.drawEllipse(QRectF(3, 3, 8, 8));
            return;
        }
        const QColor ink = AppTheme::tokens().textFaint;
        kit::paintIcon(&p, QRectF(rect()), kit::Icon::image, ink);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(1.5, 1.5), QPointF(width() - 1.5, height() - 1.5));
    }

private:
    bool m_error = false;
    bool m_noImage = false;
};

} // namespace

// ---- RmGlyphButton

RmGlyphButton::RmGlyphButton(kit::Icon icon, const QString &tooltip, QWidget *parent, int box, int iconSize)
    : QAbstractButton(parent), m_icon(icon), m_box(box), m_iconSize(iconSize)
{
    setToolTip(kit::plainToolTip(tooltip));
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab only, so clicking does not take focus from the editor.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(box, box);
}

void RmGlyphButton::setIcon(kit::Icon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void RmGlyphButton::setColor(theme::ColorFn color)
{
    m_color = std::move(color);
    update();
}

bool RmGlyphButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
        // The hover disc, focus disc and disabled ink all depend on these states, so each change
        // needs a repaint.
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void RmGlyphButton::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        // Pressed shows a darker disc (12% alpha) than hover or focus (8%).
        p.setBrush(theme::withAlpha(s.onSurface, isDown() ? 0.12 : 0.08));
        p.drawEllipse(disc);
    }
    // Disabled overrides any caller colour with 38% onSurface.
    QColor ink = m_color ? m_color() : s.onSurfaceVariant;
    if (!isEnabled())
        ink = theme::withAlpha(s.onSurface, 0.38);
    // Centres the icon in the box: the tab menu button's 26 box and 18 icon give an offset of 4 on
    // each side.
    const double off = (m_box - m_iconSize) / 2.0;
    kit::paintIcon(&p, QRectF(off, off, m_iconSize, m_iconSize), m_icon, ink);
}

// ---- RmPageTab

RmPageTab::RmPageTab(RichMenuPageTabs *owner, const QString &key, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_key(key)
{
    setObjectName(u"rmPageTab"_s);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Needed so enterEvent and leaveEvent keep m_hover current for the hover background.
    setAttribute(Qt::WA_Hover);
    // Reached with Tab; Enter or Space selects the page.
    setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    m_handle = new DragHandle(owner, this, this);
    row->addWidget(m_handle);
    m_gap = new QWidget(this);
    m_gap->setFixedWidth(4);
    // Shown only while locked, where it takes the hidden handle's place at the left edge.
    m_gap->hide();
    row->addWidget(m_gap);
    m_badge = new Badge(this);
    row->addWidget(m_badge);
    m_name = new kit::ElidedText(QString(), theme::TextStyle::labelLarge, theme::Role::onSurface, this);
    m_name->setMaximumWidth(kNameMax);
    row->addWidget(m_name);
    m_marker = new Marker(this);
    m_marker->hide();
    row->addWidget(m_marker);
    m_menu = new RmGlyphButton(kit::Icon::kbMore, u"分頁選項"_s, this, 26, 18);
    m_menu->setObjectName(u"rmTabMenu"_s);
    // The owner builds the menu on demand from the tab's current index, so the tab stores no index
    // of its own.
    connect(m_menu, &QAbstractButton::clicked, this, [this] { m_owner->openMenu(this); });
    row->addWidget(m_menu);
}

void RmPageTab::setLook(const Look &look)
{
    // The name text is empty only before the first call, so that call applies everything even when
    // the look equals the default.
    if (look == m_look && !m_name->text().isEmpty())
        return;
    const Look was = m_look;
    m_look = look;
    const bool fresh = m_name->text().isEmpty();
    if (was.current != look.current || fresh)
        m_name->setTextStyle(theme::TextStyle::labelLarge, 0, look.current ? 700 : 500);
    if (was.name != look.name || fresh)
        m_name->setText(look.name);
    if (was.name != look.name || was.current != look.current || fresh) {
        // The whole name while it fits in 130, in the weight it is drawn with.
        m_name->setMinimumWidth(std::min(kNameMax, m_name->fontMetrics().horizontalAdvance(look.name) + 1));
    }
    // The badge shows a 1-based number: index 0 draws 1.
    static_cast<Badge *>(m_badge)->set(look.index + 1, look.current);
    static_cast<Marker *>(m_marker)->set(look.error, look.noImage);
    m_marker->setVisible(look.error || look.noImage);
    // Locked hides the handle and the menu button, so a locked strip offers no drag and no per-tab
    // menu.
    m_handle->setVisible(!look.locked);
    m_gap->setVisible(look.locked);
    m_menu->setVisible(!look.locked);
    if (was.tooltip != look.tooltip)
        setToolTip(kit::plainToolTip(look.tooltip));
    update();
}

void RmPageTab::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels so it draws sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Lifted while dragged: it stands on the surface whatever its state.
    if (m_look.current || m_owner->dragged() == this) {
        p.setPen(QPen(AppTheme::tokens().border, 1));
        p.setBrush(s.surface);
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    } else if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::tokens().hover);
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    }
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::tokens().focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), theme::radius::control, theme::radius::control);
    }
}

void RmPageTab::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Keypad Enter arrives with KeypadModifier, so it is accepted alongside no modifier; any
        // other modifier lets the key go on to the parent.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            m_owner->tapped(this);
            return;
        }
        break;
    default:
        break;
    }
    // Everything else goes on to the editor's keys.
    event->ignore();
}

void RmPageTab::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Scrolls the strip so a tab reached with Tab is never left out of view.
    m_owner->scroller()->reveal(this);
    update();
}

void RmPageTab::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void RmPageTab::mousePressEvent(QMouseEvent *event)
{
    // Accepting only the left press makes this tab receive the matching release.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void RmPageTab::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tab cancels the tap, so a press can be abandoned by moving off the
    // tab.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_owner->tapped(this);
}

void RmPageTab::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void RmPageTab::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// ---- RichMenuPageTabs

RichMenuPageTabs::RichMenuPageTabs(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmPageTabs"_s);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row clear of the border line that paintEvent draws along
    // the bottom edge.
    row->setContentsMargins(theme::space::lg, 0, theme::space::md, 1);
    row->setSpacing(theme::space::sm);
    auto *caption = new kit::Text(u"分頁"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    row->addWidget(caption);

    m_scroll = new kit::SideScroller([] { return AppTheme::scheme().surfaceContainerLow; }, this);
    m_scroll->setObjectName(u"rmTabScroll"_s);
    m_strip = new QWidget;
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(theme::space::xs);
    // The stretch stays last in the strip, and tabs are inserted ahead of it so they pack to the
    // left.
    m_stripRow->addStretch(1);
    m_scroll->setContent(m_strip);
    row->addWidget(m_scroll, 1);

    m_left = new RmGlyphButton(kit::Icon::chevronLeft, u"目前分頁往左移"_s, this);
    m_left->setObjectName(u"rmTabLeft"_s);
    connect(m_left, &QAbstractButton::clicked, this, [this] {
        // Uses the current index from the last present(), not from any tab, so the buttons act on
        // the selected page only.
        if (m_input.onReorder && m_input.current >= 1)
            m_input.onReorder(m_input.current, m_input.current - 1);
    });
    row->addWidget(m_left);
    m_right = new RmGlyphButton(kit::Icon::chevronRight, u"目前分頁往右移"_s, this);
    m_right->setObjectName(u"rmTabRight"_s);
    connect(m_right, &QAbstractButton::clicked, this, [this] {
        if (m_input.onReorder && m_input.current < m_input.pages.size() - 1)
            m_input.onReorder(m_input.current, m_input.current + 1);
    });
    row->addWidget(m_right);
    m_add = new kit::Button(QString(), kit::Button::Variant::outlined, kit::Icon::add, this);
    m_add->setObjectName(u"rmTabAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_input.onAdd)
            m_input.onAdd();
    });
    row->addWidget(m_add);
}

RmPageTab *RichMenuPageTabs::tabAt(int index) const
{
    return index >= 0 && index < m_order.size() ? m_order.at(index) : nullptr;
}

void RichMenuPageTabs::present(const Input &input)
{
    // Stored before the early return, so callbacks and counts follow the latest Input even when
    // nothing visible changed.
    m_input = input;
    const int count = int(input.pages.size());
    Shown shown;
    shown.locked = input.locked;
    shown.current = input.current;
    shown.keys.reserve(count);
    shown.looks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const RichMenu &page = input.pages.at(i);
        shown.keys << page.localKey;
        shown.looks << RmPageTab::Look{tabName(page),
                                       tabTooltip(page),
                                       i,
                                       i == input.current,
                                       input.locked,
                                       input.errorPages.contains(i),
                                       input.noImagePages.contains(i)};
    }
    // The first call always builds the strip, because the default Shown could otherwise equal an
    // empty Input.
    if (m_presented && shown == m_shown)
        return;
    m_presented = true;
    if (m_drag) {
        // The pages changed under a drag: it ends where it is, without a move.
        m_drag->setGraphicsEffect(nullptr);
        m_drag = nullptr;
    }

    QList<RmPageTab *> order;
    order.reserve(count);
    QHash<QString, RmPageTab *> kept;
    for (int i = 0; i < count; ++i) {
        const QString &key = shown.keys.at(i);
        // take() removes each reused tab from m_tabs, so whatever is left after the loop belongs
        // to pages that are gone.
        RmPageTab *tab = m_tabs.take(key);
        if (!tab)
            tab = new RmPageTab(this, key, m_strip);
        tab->setLook(shown.looks.at(i));
        kept.insert(key, tab);
        order << tab;
    }
    for (RmPageTab *gone : std::as_const(m_tabs))
        delete gone;
    m_tabs = kept;
    // Every tab is removed first so insertWidget can place each one at its page index, ahead of
    // the trailing stretch; new tabs are not in the layout yet, and removeWidget leaves them
    // alone.
    if (order != m_order) {
        for (RmPageTab *tab : std::as_const(order))
            m_stripRow->removeWidget(tab);
        for (int i = 0; i < order.size(); ++i)
            m_stripRow->insertWidget(i, order.at(i));
        m_order = order;
    }
    // Widgets created under an already visible strip stay hidden until shown, so new tabs need
    // this call.
    for (RmPageTab *tab : std::as_const(m_order))
        tab->show();
    // Scrolls only when the selection or the page list changed, so a repaint-only update keeps the
    // user's scroll position.
    if (shown.current != m_shown.current || shown.keys != m_shown.keys)
        if (RmPageTab *cur = tabAt(input.current))
            m_scroll->reveal(cur);

    const bool editable = !input.locked;
    m_left->setVisible(editable);
    m_right->setVisible(editable);
    m_add->setVisible(editable);
    m_left->setEnabled(input.current >= 1);
    m_right->setEnabled(input.current < count - 1);
    m_add->setText(u"新增分頁 %1/%2"_s.arg(count).arg(kMaxPages));
    // Adding is allowed below the cap: with kMaxPages 10, nine pages still allow an add and ten do
    // not.
    m_add->setEnabled(count <= kMaxPages - 1);
    m_add->setToolTip(count >= kMaxPages ? u"每組最多 10 頁"_s : u"新增分頁（目前 %1／10 頁）"_s.arg(count));
    m_shown = shown;
}

QMenu *RichMenuPageTabs::buildTabMenu(int index)
{
    // Only one menu lives at a time; m_menu is a QPointer, so it reads null once the old menu has
    // been deleted.
    if (m_menu)
        m_menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"rmTabMenuPopup"_s);
    m_menu = menu;
    const int count = int(m_input.pages.size());
    const QColor ink = AppTheme::scheme().onSurfaceVariant;
    // The callback is looked up when the action fires, so the menu calls whatever callback the
    // latest present() set, while the index stays the one it was built for.
    const auto call1 = [this](std::function<void(int)> Input::*member, int i) {
        return [this, member, i] {
            if (m_input.*member)
                (m_input.*member)(i);
        };
    };
    menu->addAction(kit::makeIcon(kit::Icon::editNote, ink), u"重新命名"_s, this, call1(&Input::onRename, index));
    QAction *left = menu->addAction(kit::makeIcon(kit::Icon::chevronLeft, ink), u"往左移"_s, this, [this, index] {
        if (m_input.onReorder)
            m_input.onReorder(index, index - 1);
    });
    left->setEnabled(index >= 1);
    QAction *right = menu->addAction(kit::makeIcon(kit::Icon::chevronRight, ink), u"往右移"_s, this, [this, index] {
        if (m_input.onReorder)
            m_input.onReorder(index, index + 1);
    });
    right->setEnabled(index < count - 1);
    QAction *dup =
        menu->addAction(kit::makeIcon(kit::Icon::copy, ink), u"複製這一頁"_s, this, call1(&Input::onDuplicate, index));
    // Duplicating would add a page, so it follows the same cap as the add button.
    dup->setEnabled(count < kMaxPages);
    menu->addSeparator();
    const bool canDelete = count > 1;
    QAction *del = menu->addAction(kit::makeIcon(kit::Icon::trash, canDelete ? AppTheme::scheme().error : ink),
                                   canDelete ? u"刪除這一頁"_s : u"刪除（至少要保留 1 頁）"_s, this,
                                   call1(&Input::onDelete, index));
    del->setEnabled(canDelete);
    return menu;
}

void RichMenuPageTabs::openMenu(RmPageTab *tab)
{
    const int index = int(m_order.indexOf(tab));
    // Also guards against a stale tab not in the current order.
    if (index < 0 || m_input.locked)
        return;
    QMenu *menu = buildTabMenu(index);
    QWidget *anchor = tab->menuButton();
    // Opens 4 pixels below the three-dot button's lower-left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
}

void RichMenuPageTabs::tapped(RmPageTab *tab)
{
    // indexOf gives -1 for a tab no longer in the order, and such a tab selects nothing.
    const int index = int(m_order.indexOf(tab));
    if (index >= 0 && m_input.onSelect)
        m_input.onSelect(index);
}

void RichMenuPageTabs::beginDrag(RmPageTab *tab, int globalX)
{
    if (m_input.locked || !m_order.contains(tab))
        return;
    m_drag = tab;
    m_dragFrom = int(m_order.indexOf(tab));
    m_dragStartX = globalX;
    // The tab's strip x at the start; dragTo and dropSlot add the pointer delta to it.
    m_dragOrigin = tab->x();
    auto *lift = new QGraphicsDropShadowEffect(tab);
    lift->setBlurRadius(16);
    lift->setOffset(0, 3);
    lift->setColor(AppTheme::tokens().shadow);
    tab->setGraphicsEffect(lift);
    // Raised so the moving tab draws above its neighbours while it overlaps them.
    tab->raise();
    tab->update();
}

void RichMenuPageTabs::dragTo(int globalX)
{
    if (!m_drag)
        return;
    // Only the x follows the pointer: with origin 120, a press at 500 and the pointer at 530, the
    // tab sits at x 150.
    m_drag->move(m_dragOrigin + globalX - m_dragStartX, m_drag->y());
}

int RichMenuPageTabs::dropSlot(int globalX) const
{
    // Tabs other than the dragged one whose middle lies left of the dragged
    // tab's middle: the index the page takes once moved.
    const int mid = m_dragOrigin + m_drag->width() / 2 + (globalX - m_dragStartX);
    int before = 0;
    for (int i = 0; i < m_order.size(); ++i) {
        if (i == m_dragFrom)
            continue;
        const RmPageTab *t = m_order.at(i);
        if (t->x() + t->width() / 2 < mid)
            ++before;
    }
    // As a drop position among the tabs before the move.
    return before > m_dragFrom ? before + 1 : before;
}

void RichMenuPageTabs::endDrag(int globalX)
{
    if (!m_drag)
        return;
    const int from = m_dragFrom;
    // Taken before m_drag is cleared, because dropSlot reads the dragged tab's width.
    int to = dropSlot(globalX);
    m_drag->setGraphicsEffect(nullptr);
    m_drag = nullptr;
    m_dragFrom = -1;
    // The dragged tab was moved by hand; invalidating the layout puts it back in its slot until a
    // new order arrives from the callback.
    m_stripRow->invalidate();
    if (m_input.locked)
        return;
    // Turns the drop position into the page's final index: a drop after the tab's own slot counts
    // one slot too many once the tab itself is taken out.
    if (from < to)
        --to;
    if (from != to && m_input.onReorder)
        m_input.onReorder(from, to);
}

void RichMenuPageTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::scheme().surfaceContainerLow);
    // A 1-pixel border line along the bottom edge separates the strip from the work area.
    p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::tokens().border);
}

} // namespace richmenu
