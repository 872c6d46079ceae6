#pragma once

// The tool bar above the rich-menu canvas: the select and draw tools, the
// area actions, the split, align and distribute menus, undo and redo, and
// snapping. It keeps no menu data: present() shows the values it is given
// and every choice goes to a callback. Controls and menus are made once;
// present() only changes what differs, since it runs on every state change.

#include "features/richmenu/data/richmenu_tools.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace kit {
class SideScroller;
}

namespace richmenu {

class RichMenuAreaToolbar : public QWidget
{
    Q_OBJECT
public:
    struct Input
    {
        bool drawMode = false;
        bool snapOn = true;
        int selectedCount = 0;
        int areaCount = 0;
        bool alignToCanvas = false;
        std::function<void(bool)> onToolChanged;
        std::function<void(bool)> onSnapChanged;
        std::function<void(bool)> onAlignToCanvasChanged;
        std::function<void()> onAddArea;
        std::function<void()> onOpenGrid;
        std::function<void(int, bool)> onSplit;
        std::function<void()> onDuplicate;
        std::function<void()> onDelete;
        std::function<void(models::RmAlign)> onAlign;
        std::function<void(bool)> onDistribute;
        // None disables the button.
        std::function<void()> onUndo;
        std::function<void()> onRedo;
        std::optional<QString> undoLabel;
        std::optional<QString> redoLabel;
    };

    enum class Control { select, draw, add, grid, split, duplicate, remove, align, distribute, undo, redo, snap };

    static constexpr int kBarHeight = 48;
    static constexpr int kMaxAreas = models::kRichMenuMaxAreas;

    explicit RichMenuAreaToolbar(QWidget *parent = nullptr);

    void present(const Input &input);
    const Input &input() const { return m_in; }

    QToolButton *control(Control which) const;
    QMenu *splitMenu() const { return m_splitMenu; }
    QMenu *alignMenu() const { return m_alignMenu; }
    QMenu *distributeMenu() const { return m_distributeMenu; }
    // The two alignment references of the align menu.
    QAction *alignToCanvasAction() const { return m_toCanvas; }
    QAction *alignToFirstAction() const { return m_toFirst; }
    // The bar's box inside the widget (the rest is room for its shadow).
    QRect barRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addToolSwitch(QHBoxLayout *row);
    void addAreaActions(QHBoxLayout *row);
    void addArrangeMenus(QHBoxLayout *row);
    void addHistoryAndSnap(QHBoxLayout *row);
    void recolorMenus();
    QToolButton *makeButton(Control which, int icon, const QString &tooltip);
    void syncTicks();
    // Calls a copy of the callback: it may present anew, replacing m_in.
    template <typename F, typename... A>
    static void call(const F &fn, A... args)
    {
        const F copy = fn;
        if (copy)
            copy(args...);
    }

    Input m_in;
    kit::SideScroller *m_scroll;
    QWidget *m_row;
    QList<QToolButton *> m_controls;
    QMenu *m_splitMenu;
    QMenu *m_alignMenu;
    QMenu *m_distributeMenu;
    QAction *m_toCanvas = nullptr;
    QAction *m_toFirst = nullptr;
};

} // namespace richmenu
