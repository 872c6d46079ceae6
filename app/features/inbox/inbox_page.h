#pragma once

#include "features/inbox/data/conv_controller.h"
#include "features/inbox/data/conversation_list.h"
#include "pages/page_registry.h"

#include "widgets/common/floating_notice.h"
#include "features/inbox/thread_pane.h"
#include "features/inbox/composer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QAbstractButton;
class QPropertyAnimation;
class QShortcut;

namespace core {
class AiEnabledController;
class CannedRepliesController;
class ObservableFlag;
class ServerClock;
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class AppCard;
class IconButton;
class LinearProgress;
class PageHeader;
class StatusPill;
class ToolbarSearch;
} // namespace kit

namespace widgets {
class CannedRepliesManager;
class ComposerDrafts;
class InboxCustomerPanel;
class ConversationDelegate;
class ConversationListModel;
class RowCountdownTicker;
class TagChip;
class ThreadPane;
} // namespace widgets

namespace pages {

class PaneCard;

// "收件匣": the conversation list beside the open thread, one, two or three
// panes by width. Polls pause in the background; a request to open a
// conversation is taken only when it was made for this shop.
class InboxPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    enum class Layout { one, two, three };
    static constexpr int kTwoPanesFrom = 600;
    static constexpr int kThreePanesFrom = 1060;
    static constexpr int kWideListFrom = 820;
    static constexpr int kListWidth = 300;
    static constexpr int kNarrowListWidth = 272;
    static constexpr int kPanelWidth = 320;
    static constexpr int kCardFrom = 640;
    static constexpr int kCardBorder = 1;
    static constexpr int kProgressHeight = 2;
    static constexpr int kSkeletonRows = 8;
    static constexpr int kSubtitleFromHeight = 760;

    InboxPage(core::WorkspaceController *ws, const QString &section, QWidget *parent = nullptr);
    ~InboxPage() override;

    core::NavPage navPage() const override { return core::NavPage::inbox; }
    QString section() const override { return m_section; }
    void setSection(const QString &section) override;
    // The canned-reply manager is shown instead of the conversations.
    bool showsCanned() const;

    core::ConversationList *list() const { return m_list; }
    core::ConvController *thread() const { return m_thread; }
    widgets::ThreadPane *threadPane() const { return m_pane; }
    // Unsent composer texts per conversation, kept for the life of the page.
    widgets::ComposerDrafts *drafts() const { return m_drafts; }
    core::CannedRepliesController *canned() const { return m_canned; }
    widgets::Composer *composer() const { return m_composer; }
    widgets::CannedRepliesManager *cannedManager() const { return m_cannedManager; }
    widgets::ConversationListModel *model() const { return m_model; }
    QListView *listView() const { return m_view; }
    Layout layoutMode() const { return m_layout; }
    widgets::RowCountdownTicker *rowTicker() const { return m_ticker; }
    bool allowed() const { return m_allowed; }
    // Width inside the panes' card for a page of this width.
    static int paneWidth(int areaWidth);
    // The inbox shows an open thread over the whole of a narrow window.
    static core::ObservableFlag &phoneThreadOpen();
    bool active() const;

    // Opens a conversation in the thread (nothing when it is already open).
    void select(const models::inbox::Conversation &conversation);
    void selectRelative(int step);
    // Hands a conversation back to the AI: through its pane when it is open,
    // else straight to the Worker.
    void resumeAi(qint64 conversationId);
    void closeThread();
    // The customer panel of the open conversation (null without one), and
    // whether it is slid over the thread (one and two panes).
    widgets::InboxCustomerPanel *customerPanel() const;
    bool panelOverlayShown() const { return m_panelOverlay; }
    void setPanelOverlay(bool shown);
    static constexpr int kOverlayWidth = 340;
    static constexpr int kOverlayFullBelow = 380;
    static constexpr int kOverlayMs = 220;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildHeader();
    void buildWorkArea();
    void buildSections();
    // Follows the list, the app's state, open requests and the workspace.
    void followSources();
    void addShortcuts();
    QWidget *buildListPane();
    QWidget *buildListBody(QWidget *pane);
    void updateLayout();
    void updateList();
    void updateTabs();
    void updateThreadSlot();
    void updateSubtitle();
    void onOpenRequest();
    void resume();
    widgets::ThreadPane *makePane();
    void makePanel();
    void disposePanel();
    void placePanel(bool animate);
    void openTagMenu();
    void setCallout(const QString &text);
    bool lineOk() const;
    void snack(const QString &text, const kit::NoticeOptions &options = {});

    QPointer<core::WorkspaceController> m_ws;
    QString m_section;
    bool m_allowed = false;
    core::WorkerApi *m_api = nullptr;
    core::AiEnabledController *m_ai = nullptr;
    core::ServerClock *m_clock = nullptr;
    core::ConversationList *m_list = nullptr;
    QPointer<core::ConvController> m_thread;
    widgets::ConversationListModel *m_model = nullptr;
    widgets::ConversationDelegate *m_delegate = nullptr;
    QWidget *m_header = nullptr;  // the page header, or the phone's title
    kit::PageHeader *m_pageHeader = nullptr;  // none on the phone
    QString m_subtitle;
    kit::IconButton *m_refresh = nullptr;
    kit::StatusPill *m_pill = nullptr;
    kit::StatusPill *m_offlinePill = nullptr;
    kit::ToolbarSearch *m_searchField = nullptr;
    kit::IconButton *m_tagButton = nullptr;
    widgets::TagChip *m_tagChip = nullptr;
    kit::LinearProgress *m_progress = nullptr;
    QWidget *m_listState = nullptr;
    QString m_stateKey;
    QWidget *m_calloutSlot = nullptr;
    QString m_calloutText;
    widgets::RowCountdownTicker *m_ticker = nullptr;
    QWidget *m_workArea = nullptr;
    QWidget *m_work = nullptr;
    PaneCard *m_card = nullptr;
    QWidget *m_listPane = nullptr;
    QWidget *m_divider = nullptr;
    QStackedWidget *m_listBody = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_view = nullptr;
    QList<QAbstractButton *> m_tabs;
    QStackedWidget *m_threadSlot = nullptr;
    QPointer<widgets::ThreadPane> m_pane;
    QWidget *m_panelSlot = nullptr;  // the customer panel's column
    QPointer<widgets::InboxCustomerPanel> m_panel;
    QWidget *m_panelScrim = nullptr;
    bool m_panelOverlay = false;
    bool m_placingPanel = false;
    QPointer<QPropertyAnimation> m_panelSlide;
    QShortcut *m_panelEscape = nullptr;
    int m_panelRefresh = 0;
    widgets::ComposerDrafts *m_drafts = nullptr;
    core::CannedRepliesController *m_canned = nullptr;
    QPointer<widgets::Composer> m_composer;
    widgets::CannedRepliesManager *m_cannedManager = nullptr;
    QStackedWidget *m_sections = nullptr;
    QLabel *m_listMessage = nullptr;
    Layout m_layout = Layout::two;
    bool m_appActive = true;
};

} // namespace pages
