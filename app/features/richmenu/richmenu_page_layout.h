#pragma once

// What the rich-menu page draws from its state: the page header and its
// actions, the body's states (skeleton, load error, lists), the split into
// group list and editor by width, the editor header and the busy bar, over
// the editor pane the page places below them. Every present() updates the
// widgets in place.

#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/richmenu_page_header.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace kit {
class AppCard;
class Button;
class EmptyState;
class IconButton;
class PageHeader;
} // namespace kit

namespace richmenu {

class RmGroupListPane;
class RmKeyScope;

// Everything the layout reads of the page state.
struct RmPageView
{
    bool loading = true;
    std::optional<QString> loadError;
    QList<models::RichMenuGroup> groups;
    std::optional<qint64> defaultGroupId;
    std::optional<models::RichMenuGroup> group;
    int page = 0;  // clamped by the layout
    bool dirty = false;
    bool locked = false;
    std::optional<QString> busy;
    std::function<std::optional<QByteArray>(const models::RichMenu &)> imageOf;
};

class RmPageLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kListFrom = 1180;

    explicit RmPageLayout(QWidget *parent = nullptr);

    void present(const RmPageView &view);
    const RmPageView &view() const { return m_view; }

    // Which body shows: "skeleton", "error" or "lists".
    QString bodyState() const;
    bool listShown() const;
    bool compact() const { return m_compact; }

    kit::PageHeader *pageHeader() const { return m_header; }
    kit::IconButton *refreshButton() const { return m_refresh; }
    kit::IconButton *pageMoreButton() const { return m_pageMore; }
    kit::Button *newGroupButton() const { return m_newGroup; }
    RmGroupListPane *listPane() const { return m_list; }
    RmEditorHeader *editorHeader() const { return m_editorHeader; }
    RmBusyBar *busyBar() const { return m_busyBar; }
    // The editor card's column: header, busy bar and pane; the page's keys.
    RmKeyScope *keyScope() const { return m_keyScope; }
    // Shown below the header while a group with pages is open.
    void setEditorPane(QWidget *pane);
    QWidget *editorPane() const { return m_pane; }
    QWidget *errorView() const { return m_errorView; }
    QWidget *editorEmpty() const { return m_editorEmpty; }
    QMenu *buildPageMoreMenu();

Q_SIGNALS:
    void refreshRequested();
    void retryRequested();
    void rollbackRequested();
    void unlinkTestRequested();
    void newGroupRequested();
    void groupChosen(const models::RichMenuGroup &group);
    void groupIdChosen(qint64 id);
    void editorAction(richmenu::RmEditorHeader::Action action);
    void renameRequested();
    void deleteRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QVBoxLayout *col);
    void buildSkeleton();
    void buildPanes();
    void buildEditorCard(QHBoxLayout *row);
    void applyWidth(int width);
    void showEditor();

    RmPageView m_view;
    kit::PageHeader *m_header;
    kit::IconButton *m_refresh;
    kit::IconButton *m_pageMore;
    kit::Button *m_newGroup;
    QWidget *m_bodyHost;
    QStackedWidget *m_body;
    QWidget *m_skeleton;
    QWidget *m_errorHost;
    QWidget *m_errorView = nullptr;
    QString m_errorText;
    QWidget *m_lists;
    kit::AppCard *m_listCard;
    RmGroupListPane *m_list;
    kit::AppCard *m_editorCard;
    RmEditorHeader *m_editorHeader;
    QWidget *m_headerRule;
    RmBusyBar *m_busyBar;
    QStackedWidget *m_editorBody;
    RmKeyScope *m_keyScope;
    QWidget *m_paneHost;
    QWidget *m_pane = nullptr;
    QWidget *m_editorEmpty;
    QPointer<QMenu> m_pageMenu;
    bool m_compact = false;
};

} // namespace richmenu
