/*
 * Builds every widget once in the constructor and afterwards only updates them. present() stores
 * the view state, enables the page-header buttons when nothing is busy and picks one body of the
 * stacked widget: the skeleton, the load-error view, or the row holding the list card and the
 * editor card. For that row it turns the groups into tiles for the list pane and calls
 * showEditor(), which shows either the caller's editor pane or an empty state and fills the editor
 * header's input. Resizes set the side margins and hide the list card below kListFrom, and a
 * change of compact mode reruns showEditor(). Signals from the headers and the list are passed on
 * as the page's own.
 */
#include "features/richmenu/richmenu_page_layout.h"

#include "theme/app_theme.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/skeleton.h"
#include "features/richmenu/richmenu_editor_pane.h"
#include "features/richmenu/richmenu_page_list.h"
#include "features/richmenu/richmenu_views.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

// A hairline across the card.
class Hairline : public QWidget
{
public:
    // One pixel tall; paintEvent reads the theme's border colour on every paint, so the line
    // follows a theme change at the next repaint.
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::tokens().border);
    }
};

int sideInset(int width)
{
    // Body side inset by width: under 600 gives 16, under 900 gives 24, anything wider 32; for
    // example 700 gives 24 and 1200 gives 32.
    return width < 600 ? 16 : width < 900 ? 24 : 32;
}

} // namespace

RmPageLayout::RmPageLayout(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmPageLayout"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildHeader(col);
    m_bodyHost = new QWidget(this);
    auto *bodyCol = new QVBoxLayout(m_bodyHost);
    // Starts with the widest inset; applyWidth replaces the left and right margins on each resize
    // and keeps the top 8 and bottom 24.
    bodyCol->setContentsMargins(32, 8, 32, 24);
    m_body = new QStackedWidget(m_bodyHost);
    bodyCol->addWidget(m_body);
    col->addWidget(m_bodyHost, 1);
    // The stack holds the skeleton, then the error host, then the lists row; bodyState() compares
    // the current widget with these pointers, so anything other than the first two reports
    // "lists".
    buildSkeleton();
    m_errorHost = new QWidget(m_body);
    m_errorHost->setObjectName(u"rmErrorHost"_s);
    new QVBoxLayout(m_errorHost);
    m_body->addWidget(m_errorHost);
    buildPanes();
    // Presents the default view, whose loading is true and groups empty, so the page opens on the
    // skeleton.
    present(m_view);
}

// The page's title, its refresh and "more" buttons and "新增選單".
void RmPageLayout::buildHeader(QVBoxLayout *col)
{
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, this);
    m_refresh->setObjectName(u"rmRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, &RmPageLayout::refreshRequested);
    m_pageMore = new kit::IconButton(kit::Icon::kbMore, u"更多"_s, this);
    m_pageMore->setObjectName(u"rmPageMore"_s);
    connect(m_pageMore, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildPageMoreMenu();
        popupUnder(menu, m_pageMore);
    });
    m_newGroup = new kit::Button(u"新增選單"_s, kit::Button::Variant::filled, kit::Icon::add, this);
    m_newGroup->setObjectName(u"rmNewGroup"_s);
    connect(m_newGroup, &QAbstractButton::clicked, this, &RmPageLayout::newGroupRequested);
    m_header = new kit::PageHeader(u"圖文選單"_s,
                                   u"設計顧客在 LINE 聊天室下方看到的選單；先傳給測試帳號確認，再發布給所有顧客。"_s,
                                   {m_refresh, m_pageMore, m_newGroup}, nullptr, std::nullopt, true, this);
    col->addWidget(m_header);
}

// Skeleton of the two panes.
void RmPageLayout::buildSkeleton()
{
    m_skeleton = new QWidget(m_body);
    m_skeleton->setObjectName(u"rmSkeleton"_s);
    auto *row = new QHBoxLayout(m_skeleton);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *listInner = new QWidget;
    auto *listCol = new QVBoxLayout(listInner);
    listCol->setContentsMargins(0, 8, 0, 0);
    // Three placeholder rows at the tile delegate's own height and a card as wide as the real list
    // pane, so the skeleton has the real layout's proportions.
    listCol->addWidget(new kit::SkeletonList(3, false, RmGroupTileDelegate::kHeight, QMargins(14, 8, 14, 8)));
    listCol->addStretch(1);
    auto *listCard = new kit::AppCard(listInner, QMargins(), {}, {}, {}, m_skeleton);
    listCard->setFixedWidth(RmGroupListPane::kWidth);
    row->addWidget(listCard);
    row->addWidget(new kit::SkeletonCard(4, std::nullopt, m_skeleton), 1);
    m_body->addWidget(m_skeleton);
}

// The two panes: the group list and the editor card.
void RmPageLayout::buildPanes()
{
    m_lists = new QWidget(m_body);
    auto *row = new QHBoxLayout(m_lists);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_list = new RmGroupListPane;
    // The list reports a row; it is mapped back to a group by id. Rows out of range and the
    // unsaved new-group tile, which has no id, are ignored, and if no listed group carries the
    // tile's id nothing is emitted.
    connect(m_list, &RmGroupListPane::tileActivated, this, [this](int index) {
        const auto &tiles = m_list->model()->tiles();
        if (index < 0 || index >= tiles.size() || !tiles.at(index).id)
            return;
        for (const RichMenuGroup &g : std::as_const(m_view.groups))
            if (g.id == tiles.at(index).id) {
                // Emits the group as stored in m_view.groups, not the tile, so a selected tile
                // showing the open group's edited copy still yields the listed group.
                Q_EMIT groupChosen(g);
                return;
            }
    });
    m_listCard = new kit::AppCard(m_list, QMargins(), {}, {}, {}, m_lists);
    m_listCard->setObjectName(u"rmListCard"_s);
    row->addWidget(m_listCard);
    buildEditorCard(row);
    m_body->addWidget(m_lists);
}

// The editor card: its header, busy bar and the pane or the empty state.
void RmPageLayout::buildEditorCard(QHBoxLayout *row)
{
    m_keyScope = new RmKeyScope;
    auto *editor = m_keyScope;
    auto *editorCol = new QVBoxLayout(editor);
    editorCol->setContentsMargins(0, 0, 0, 0);
    editorCol->setSpacing(0);
    m_editorHeader = new RmEditorHeader(editor);
    connect(m_editorHeader, &RmEditorHeader::actionRequested, this, &RmPageLayout::editorAction);
    connect(m_editorHeader, &RmEditorHeader::renameRequested, this, &RmPageLayout::renameRequested);
    connect(m_editorHeader, &RmEditorHeader::deleteRequested, this, &RmPageLayout::deleteRequested);
    connect(m_editorHeader, &RmEditorHeader::newGroupRequested, this, &RmPageLayout::newGroupRequested);
    connect(m_editorHeader, &RmEditorHeader::groupPicked, this, &RmPageLayout::groupIdChosen);
    editorCol->addWidget(m_editorHeader);
    m_headerRule = new Hairline(editor);
    editorCol->addWidget(m_headerRule);
    m_busyBar = new RmBusyBar(editor);
    // Stays hidden until showEditor sees a busy label while a group with pages is open.
    m_busyBar->hide();
    editorCol->addWidget(m_busyBar);
    m_editorBody = new QStackedWidget(editor);
    m_paneHost = new QWidget(m_editorBody);
    m_paneHost->setObjectName(u"rmPaneHost"_s);
    auto *paneCol = new QVBoxLayout(m_paneHost);
    paneCol->setContentsMargins(0, 0, 0, 0);
    m_editorBody->addWidget(m_paneHost);
    auto *empty = new QWidget(m_editorBody);
    m_editorEmpty = empty;
    m_editorEmpty->setObjectName(u"rmEditorEmpty"_s);
    new QVBoxLayout(empty);
    m_editorBody->addWidget(m_editorEmpty);
    editorCol->addWidget(m_editorBody, 1);
    // The filled column is wrapped in the card last, parented to the lists row.
    m_editorCard = new kit::AppCard(editor, QMargins(), {}, {}, {}, m_lists);
    m_editorCard->setObjectName(u"rmEditorCard"_s);
    row->addWidget(m_editorCard, 1);
}

void RmPageLayout::setEditorPane(QWidget *pane)
{
    // Setting the pane already shown does nothing. Otherwise the previous pane is deleted, so the
    // caller must not keep using it; passing null only removes it.
    if (pane == m_pane)
        return;
    delete m_pane;
    m_pane = pane;
    if (pane)
        m_paneHost->layout()->addWidget(pane);
}

QMenu *RmPageLayout::buildPageMoreMenu()
{
    // The previous menu is deleted later from the event loop rather than at once; m_pageMenu is a
    // QPointer, so it reads null once a menu has been destroyed.
    if (m_pageMenu)
        m_pageMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"rmPageMoreMenu"_s);
    m_pageMenu = menu;
    const QColor ink = AppTheme::scheme().onSurfaceVariant;
    menu->addAction(kit::makeIcon(kit::Icon::history, ink), u"還原上一版"_s, this, &RmPageLayout::rollbackRequested)
        ->setData(u"rollback"_s);
    menu->addAction(kit::makeIcon(kit::Icon::linkOff, ink), u"解除測試帳號的選單…"_s, this,
                    &RmPageLayout::unlinkTestRequested)
        ->setData(u"unlink"_s);
    return menu;
}

QString RmPageLayout::bodyState() const
{
    if (m_body->currentWidget() == m_skeleton)
        return u"skeleton"_s;
    if (m_body->currentWidget() == m_errorHost)
        return u"error"_s;
    return u"lists"_s;
}

bool RmPageLayout::listShown() const
{
    // Shown only when the lists body is current and the card has not been hidden by a compact
    // width.
    return bodyState() == "lists"_L1 && !m_listCard->isHidden();
}

void RmPageLayout::present(const RmPageView &view)
{
    m_view = view;
    // Any busy label, whatever its text, disables all three page-header buttons.
    const bool idle = !view.busy;
    m_refresh->setEnabled(idle);
    m_pageMore->setEnabled(idle);
    m_newGroup->setEnabled(idle);

    // The skeleton appears only while nothing is listed yet; a reload with groups already loaded
    // keeps the lists on screen.
    if (view.loading && view.groups.isEmpty()) {
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    // The full error body needs no groups and no open group; otherwise the error goes to the list
    // pane's callout through setLoadError below.
    if (view.loadError && view.groups.isEmpty() && !view.group) {
        // Made anew only when the text changes.
        if (!m_errorView || m_errorText != *view.loadError) {
            delete m_errorView;
            m_errorText = *view.loadError;
            m_errorView = makeRmErrorView(m_errorText, [this] { Q_EMIT retryRequested(); }, m_errorHost);
            m_errorView->setObjectName(u"rmErrorView"_s);
            m_errorHost->layout()->addWidget(m_errorView);
        }
        m_body->setCurrentWidget(m_errorHost);
        return;
    }
    m_body->setCurrentWidget(m_lists);

    RmTileInput tiles;
    tiles.groups = view.groups;
    tiles.defaultGroupId = view.defaultGroupId;
    // The open group may be a new one without an id; rmGroupTiles then gives it a tile of its own
    // at the top.
    tiles.open = view.group;
    tiles.dirty = view.dirty;
    tiles.imageOf = view.imageOf;
    m_list->setTiles(rmGroupTiles(tiles));
    m_list->setLoadError(view.loadError);
    m_list->setBusy(!idle);
    showEditor();
}

void RmPageLayout::showEditor()
{
    const RmPageView &v = m_view;
    // A group with zero pages is treated like no open group: header, rule and busy bar hide and
    // the empty state shows.
    const bool hasPages = v.group && !v.group->pages.isEmpty();
    m_editorHeader->setVisible(hasPages);
    m_headerRule->setVisible(hasPages);
    m_busyBar->setVisible(hasPages && v.busy.has_value());
    // The label is updated even while the bar is hidden, so it is current when the bar appears.
    if (v.busy)
        m_busyBar->setLabel(*v.busy);
    if (!hasPages) {
        // Made anew only when its wording changes (no groups, or some).
        const bool none = v.groups.isEmpty();
        auto *current = m_editorEmpty->findChild<kit::EmptyState *>();
        const QString title = none ? u"建立第一個圖文選單"_s : u"選擇一個選單"_s;
        if (!current || current->title() != title) {
            delete current;
            auto *add = new kit::Button(u"新增選單"_s, kit::Button::Variant::filled, kit::Icon::add);
            add->setObjectName(u"rmEmptyNewGroup"_s);
            connect(add, &QAbstractButton::clicked, this, &RmPageLayout::newGroupRequested);
            kit::EmptyState::Options o;
            o.action = add;
            o.group = u"line"_s;
            auto *state = new kit::EmptyState(
                kit::Icon::grid, title,
                none ? u"選一個版型開始：單頁選單，或上方有分頁列、可切換多頁的分頁選單。"_s
                     : u"從左側選擇要編輯的選單，或新增一個。"_s,
                o, m_editorEmpty);
            m_editorEmpty->layout()->addWidget(state);
        }
        m_editorBody->setCurrentWidget(m_editorEmpty);
        return;
    }
    const RichMenuGroup &g = *v.group;
    // hasPages guarantees at least one page, so the upper bound is never negative; for example
    // page 5 of a 3-page group becomes 2 and page -1 becomes 0.
    const int page = std::clamp(v.page, 0, int(g.pages.size()) - 1);
    const RichMenu &cur = g.pages.at(page);
    // Default only when both ids exist and are equal, so an unsaved group without an id is never
    // marked default.
    const bool isDefault = g.id && v.defaultGroupId && *g.id == *v.defaultGroupId;

    RmHeaderInput h;
    h.compact = m_compact;
    h.name = g.name;
    h.isNew = !g.id;
    h.status = g.status;
    h.isDefault = isDefault;
    h.locked = v.locked;
    h.dirty = v.dirty;
    h.busy = v.busy.has_value();
    h.pageCount = int(g.pages.size());
    h.currentPage = page;
    h.currentPageName = cur.pageName;
    h.currentSize = cur.size;
    // The picker lists every group in list order, each flagged default by the same id comparison.
    for (const RichMenuGroup &listed : v.groups)
        h.groups.append({listed.id, listed.name, listed.status,
                         listed.id && v.defaultGroupId && *listed.id == *v.defaultGroupId});
    h.openId = g.id;
    m_editorHeader->setInput(h);

    m_editorBody->setCurrentWidget(m_paneHost);
}

void RmPageLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

void RmPageLayout::applyWidth(int width)
{
    const int side = sideInset(width);
    m_bodyHost->layout()->setContentsMargins(side, 8, side, 24);
    // Below 1180 the list card hides and the editor header gets compact set, which offers the
    // group picker instead.
    const bool compact = width < kListFrom;
    m_listCard->setVisible(!compact);
    if (compact != m_compact) {
        m_compact = compact;
        // Reruns only while the lists body shows; in the other states the next present() reaches
        // showEditor() and reads the updated m_compact.
        if (bodyState() == "lists"_L1)
            showEditor();
    }
}

} // namespace richmenu
