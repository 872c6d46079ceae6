/*
 * Declares the inbox page, a QWidget that also implements ShellPage, so pageOf can find it by
 * dynamic_cast inside the element createPage returns. Its navPage() always answers inbox, while
 * section() and setSection() only read and store the string the shell hands in. The page holds the
 * workspace, the conversation list, the open thread's controller, the list model and delegate, and
 * the widgets of its list and thread panes, and it overrides the resize, show, hide and
 * event-filter hooks.
 */
#pragma once

#include "core/conv_controller.h"
#include "core/conversation_list.h"
#include "pages/page_registry.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QAbstractButton;

namespace core {
class AiEnabledController;
class ServerClock;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class PageHeader;
}

namespace widgets {
class ConversationDelegate;
class ConversationListModel;
} // namespace widgets

namespace pages {

// "收件匣": the conversation list beside the open thread, one, two or three
// panes by width. Polls pause in the background; a request to open a
// conversation is taken only when it was made for this shop.
class InboxPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    // layoutMode() reports which of these is in force; m_layout starts at two.
    enum class Layout { one, two, three };
    // Named limits for the pane layout and the list's width; being static constexpr they can be
    // read without an instance.
    static constexpr int kTwoPanesFrom = 600;
    static constexpr int kThreePanesFrom = 1060;
    static constexpr int kWideListFrom = 820;
    static constexpr int kListWidth = 300;
    static constexpr int kNarrowListWidth = 272;

    InboxPage(core::WorkspaceController *ws, const QString &section, QWidget *parent = nullptr);
    ~InboxPage() override;

    core::NavPage navPage() const override { return core::NavPage::inbox; }
    QString section() const override { return m_section; }
    // Only stores the name; nothing in this inline body refreshes the list or the thread.
    void setSection(const QString &section) override { m_section = section; }

    core::ConversationList *list() const { return m_list; }
    core::ConvController *thread() const { return m_thread; }
    widgets::ConversationListModel *model() const { return m_model; }
    QListView *listView() const { return m_view; }
    Layout layoutMode() const { return m_layout; }
    bool allowed() const { return m_allowed; }
    bool active() const;

    // Opens a conversation in the thread (nothing when it is already open).
    void select(const models::inbox::Conversation &conversation);
    void selectRelative(int step);
    void closeThread();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildListPane();
    void updateLayout();
    void updateList();
    void updateTabs();
    void updateThreadSlot();
    void onOpenRequest();
    void resume();
    void snack(const QString &text);

    // QPointer turns null if the workspace controller is destroyed first, so every use must test
    // it.
    QPointer<core::WorkspaceController> m_ws;
    QString m_section;
    bool m_allowed = false;
    core::WorkerApi *m_api = nullptr;
    core::AiEnabledController *m_ai = nullptr;
    core::ServerClock *m_clock = nullptr;
    core::ConversationList *m_list = nullptr;
    // Also a QPointer, so thread() can return null once the controller has been deleted; callers
    // must check it.
    QPointer<core::ConvController> m_thread;
    widgets::ConversationListModel *m_model = nullptr;
    widgets::ConversationDelegate *m_delegate = nullptr;
    kit::PageHeader *m_header = nullptr;
    QLabel *m_pill = nullptr;
    QWidget *m_listPane = nullptr;
    QWidget *m_divider = nullptr;
    QStackedWidget *m_listBody = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_view = nullptr;
    QList<QAbstractButton *> m_tabs;
    QStackedWidget *m_threadSlot = nullptr;
    QLabel *m_threadTitle = nullptr;
    QLabel *m_threadStatus = nullptr;
    QLabel *m_listMessage = nullptr;
    Layout m_layout = Layout::two;
    bool m_appActive = true;
};

} // namespace pages
