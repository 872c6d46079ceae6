#pragma once

// The strip of page tabs above the rich-menu work area: one tab per page of
// the open group, reordered by dragging a tab's handle, the move buttons and
// the add button. It keeps no rich-menu data of its own: present() shows the
// values it is given and every user action goes to a callback. Tabs are kept
// by their page's local key, so a tab keeps its widget while pages move.

#include "features/richmenu/data/richmenu_models.h"
#include "theme/colors.h"
#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;

namespace kit {
class Button;
class ElidedText;
class SideScroller;
class Text;
} // namespace kit

namespace richmenu {

class RichMenuPageTabs;

// A round icon button whose icon takes a colour of the caller's choosing
// (the error colour for deletes).
class RmGlyphButton : public QAbstractButton
{
    Q_OBJECT
public:
    RmGlyphButton(kit::Icon icon, const QString &tooltip, QWidget *parent = nullptr, int box = 32, int iconSize = 20);
    void setIcon(kit::Icon icon);
    kit::Icon icon() const { return m_icon; }
    // Empty: the muted icon colour.
    void setColor(theme::ColorFn color);
    QSize sizeHint() const override { return {m_box, m_box}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    kit::Icon m_icon;
    int m_box;
    int m_iconSize;
    theme::ColorFn m_color;
};

// One page's tab.
class RmPageTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNameMax = 130;
    static constexpr int kHeight = 38;

    struct Look
    {
        QString name;   // as shown: trimmed, or "未命名"
        QString tooltip;
        int index = 0;
        bool current = false;
        bool locked = false;
        bool error = false;
        bool noImage = false;
        bool operator==(const Look &) const = default;
    };

    RmPageTab(RichMenuPageTabs *owner, const QString &key, QWidget *parent);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    const QString &key() const { return m_key; }

    QWidget *handle() const { return m_handle; }
    QAbstractButton *menuButton() const { return m_menu; }
    // The error dot or no-picture mark; null look while neither.
    QWidget *marker() const { return m_marker; }
    kit::ElidedText *nameText() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    RichMenuPageTabs *m_owner;
    QString m_key;
    Look m_look;
    bool m_hover = false;
    QWidget *m_handle;
    QWidget *m_gap;
    QWidget *m_badge;
    kit::ElidedText *m_name;
    QWidget *m_marker;
    RmGlyphButton *m_menu;
};

class RichMenuPageTabs : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kMaxPages = 10;

    struct Input
    {
        QList<models::RichMenu> pages;
        int current = 0;
        bool locked = false;
        QSet<int> errorPages;
        QSet<int> noImagePages;
        std::function<void(int)> onSelect;
        std::function<void(int, int)> onReorder;
        std::function<void()> onAdd;
        std::function<void(int)> onRename;
        std::function<void(int)> onDuplicate;
        std::function<void(int)> onDelete;
    };

    explicit RichMenuPageTabs(QWidget *parent = nullptr);

    // Updates the strip in place; costs next to nothing when nothing shown changed.
    void present(const Input &input);

    int tabCount() const { return int(m_order.size()); }
    // In page order.
    RmPageTab *tabAt(int index) const;
    RmPageTab *tabFor(const QString &localKey) const { return m_tabs.value(localKey); }
    QAbstractButton *moveLeftButton() const { return m_left; }
    QAbstractButton *moveRightButton() const { return m_right; }
    kit::Button *addButton() const { return m_add; }
    kit::SideScroller *scroller() const { return m_scroll; }
    // The tab's menu, as its three-dot button opens it (not shown).
    QMenu *buildTabMenu(int index);
    // The tab being dragged, if any.
    RmPageTab *dragged() const { return m_drag; }

    // The handle's drag, in global x.
    void beginDrag(RmPageTab *tab, int globalX);
    void dragTo(int globalX);
    void endDrag(int globalX);
    void tapped(RmPageTab *tab);
    void openMenu(RmPageTab *tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shown
    {
        QStringList keys;
        QList<RmPageTab::Look> looks;
        bool locked = false;
        int current = -1;
        bool operator==(const Shown &) const = default;
    };
    int dropSlot(int globalX) const;

    Input m_input;
    Shown m_shown;
    bool m_presented = false;
    QHash<QString, RmPageTab *> m_tabs;
    QList<RmPageTab *> m_order;
    QWidget *m_strip;
    QHBoxLayout *m_stripRow;
    kit::SideScroller *m_scroll;
    RmGlyphButton *m_left;
    RmGlyphButton *m_right;
    kit::Button *m_add;
    QPointer<QMenu> m_menu;
    RmPageTab *m_drag = nullptr;
    int m_dragFrom = -1;
    int m_dragStartX = 0;
    int m_dragOrigin = 0;
};

} // namespace richmenu
