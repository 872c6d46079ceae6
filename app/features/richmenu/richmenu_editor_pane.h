#pragma once

// What the rich-menu editor card shows below its header for an open group:
// the locked notice, the summary of validation errors with a jump to each,
// the page tabs, and the work area (the canvas section beside or above the
// side panel with its header and the properties panel). It keeps no
// rich-menu data: present() reads the page state and updates in place.
// RmKeyScope is the editor's focus scope: key strokes its children leave go
// to the page's key handler.

#include "features/richmenu/data/richmenu_rules.h"

#include <QKeyCombination>
#include <QSet>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace kit {
class ElidedText;
class IconChip;
class Text;
} // namespace kit

namespace richmenu {

class RichMenuPageState;
class RichMenuPageTabs;
class RmCanvasSection;
class RmGlyphButton;
class RmPropsPanel;

// The focus scope of the editor. Key presses that no child takes reach the
// handler; the command key with S or Z is claimed ahead of any shortcut, so
// that the focused child sees it first (a text field keeps its own undo) and
// what it leaves comes here.
class RmKeyScope : public QWidget
{
    Q_OBJECT
public:
    explicit RmKeyScope(QWidget *parent = nullptr);
    std::function<bool(const QKeyEvent &)> handler;

Q_SIGNALS:
    // Every key stroke given to the handler, with its answer.
    void keyRouted(QKeyCombination key, bool handled);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The side panel's header: what is selected, the way back, the delete.
class RmPanelHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit RmPanelHeader(QWidget *parent = nullptr);
    // page: the current page index; sel: the valid selection.
    void present(int page, const QList<int> &sel, bool locked);
    QString title() const;
    QAbstractButton *backButton() const;
    QAbstractButton *deleteButton() const;
    kit::IconChip *chip() const { return m_chip; }

    std::function<void()> onBack;
    std::function<void(int)> onDelete;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RmGlyphButton *m_back;
    kit::IconChip *m_chip;
    kit::Text *m_title;
    RmGlyphButton *m_delete;
    int m_one = -1;
};

// "請先修正 {N} 個問題" with the first four errors, each a jump.
class RmIssueSummary : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShownLines = 4;

    explicit RmIssueSummary(QWidget *parent = nullptr);
    void present(const models::RichMenuIssues &errors, const models::RichMenuGroup &group);

    QString heading() const;
    // The issue lines shown, in order.
    QList<kit::ElidedText *> lines() const;
    QWidget *lineWidget(int index) const;
    // "…還有 {k} 個", or empty while hidden.
    QString moreText() const;
    QAbstractButton *closeButton() const;

    std::function<void(const models::RichMenuIssue &)> onGoto;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Text *m_heading;
    QList<QWidget *> m_rows;
    QList<kit::ElidedText *> m_lines;
    kit::Text *m_more;
    RmGlyphButton *m_close;
    models::RichMenuIssues m_errors;
};

// The strip that says why the open group cannot be edited.
class RmLockedNotice : public QWidget
{
    Q_OBJECT
public:
    explicit RmLockedNotice(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Text *m_text;
};

class RmEditorPane : public QWidget
{
    Q_OBJECT
public:
    // Work-area widths: the side panel stands beside the canvas from the
    // first, and is wider from the second.
    static constexpr int kWideFrom = 720;
    static constexpr int kSideWideFrom = 1000;
    static constexpr int kSideNarrow = 300;
    static constexpr int kSideWide = 340;

    struct Derived
    {
        QSet<int> errorAreas;
        QSet<int> warningAreas;
        QSet<int> errorPages;
        QSet<int> noImagePages;
    };

    explicit RmEditorPane(RichMenuPageState *state, QWidget *parent = nullptr);

    // Brings everything up to date with the state.
    void present();

    // The sets given to the tabs and the canvas section.
    static Derived derive(const models::RichMenuGroup &group, int page, const models::RichMenuIssues &issues,
                          const QSet<QString> &pendingKeys);
    static QString issueText(const models::RichMenuIssue &issue, const models::RichMenuGroup &group);
    static QString lockedText(const QString &status, bool isDefault);
    // The jump of an issue line.
    void gotoIssue(const models::RichMenuIssue &issue);

    RichMenuPageTabs *tabs() const { return m_tabs; }
    RmCanvasSection *canvasSection() const { return m_canvas; }
    RmPropsPanel *propsPanel() const { return m_props; }
    RmPanelHeader *panelHeader() const { return m_panelHeader; }
    RmIssueSummary *issueSummary() const { return m_summary; }
    RmLockedNotice *lockedNotice() const { return m_locked; }
    QWidget *workArea() const { return m_work; }
    QWidget *sidePanel() const { return m_side; }
    QScrollArea *sideScroll() const { return m_sideScroll; }
    QScrollArea *narrowScroll() const { return m_narrowScroll; }
    bool wide() const { return m_wide; }
    const Derived &derived() const { return m_derived; }
    // "panel-" + page key + "-" + (one selected index | −count).
    const QString &panelKey() const { return m_panelKey; }

private:
    void layoutWork(int width);
    void setWide(bool wide);

    RichMenuPageState *m_state;
    RmLockedNotice *m_locked;
    RmIssueSummary *m_summary;
    RichMenuPageTabs *m_tabs;
    QWidget *m_work;
    // Wide: canvas | rule | side (header over the scrolling panel).
    QWidget *m_wideBox;
    QHBoxLayout *m_wideRow;
    QWidget *m_rule;
    QWidget *m_side;
    QVBoxLayout *m_sideCol;
    QScrollArea *m_sideScroll;
    // Narrow: one scrolling column.
    QScrollArea *m_narrowScroll;
    QVBoxLayout *m_narrowCol;
    QWidget *m_divider;

    RmCanvasSection *m_canvas;
    RmPanelHeader *m_panelHeader;
    QWidget *m_propsHolder;
    RmPropsPanel *m_props;

    bool m_wide = false;
    bool m_placed = false;
    Derived m_derived;
    QString m_panelKey;
};

} // namespace richmenu
