/*
 * Assembles the rich-menu page from one RichMenuPageState, an RmPageLayout and an RmEditorPane,
 * with the editor pane handed to the layout. Every request the layout emits is forwarded to a call
 * on the state. The state's changed signal drives refresh, which copies a snapshot of the state
 * into an RmPageView for the layout and then has the pane present itself. The constructor also
 * installs the shell's unsaved-changes guard, whose checks and actions all go through the state.
 * richMenuPageDefinition registers the page and its section with the shell.
 */
#include "features/richmenu/richmenu_page.h"

#include "widgets/common/unsaved_changes.h"
#include "features/richmenu/richmenu_editor_pane.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_state.h"

#include <QBoxLayout>
#include <QPointer>

#include <memory>

using namespace models;
using namespace Qt::StringLiterals;
using richmenu::RmEditorHeader;
using richmenu::RmPageLayout;

namespace pages {

RichMenuPage::RichMenuPage(core::WorkspaceController *ws, QWidget *parent, core::WorkerApi *api) : QWidget(parent)
{
    setObjectName(QStringLiteral("richMenuPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_layout = new RmPageLayout(this);
    col->addWidget(m_layout);
    m_state = new richmenu::RichMenuPageState(ws, this, api, this);
    connect(m_state, &richmenu::RichMenuPageState::changed, this, &RichMenuPage::refresh);
    m_pane = new richmenu::RmEditorPane(m_state);
    m_layout->setEditorPane(m_pane);

    auto *s = m_state;
    // A refresh reloads, passing as its second argument whether there are no unsaved edits. Retry
    // reloads with the defaults.
    connect(m_layout, &RmPageLayout::refreshRequested, s, [s] { s->load(std::nullopt, !s->dirty()); });
    connect(m_layout, &RmPageLayout::retryRequested, s, [s] { s->load(); });
    connect(m_layout, &RmPageLayout::rollbackRequested, s, [s] { s->rollback(); });
    connect(m_layout, &RmPageLayout::unlinkTestRequested, s, [s] { s->unlinkTest(); });
    connect(m_layout, &RmPageLayout::newGroupRequested, s, [s] { s->newGroup(); });
    connect(m_layout, &RmPageLayout::groupChosen, s, [s](const RichMenuGroup &g) { s->select(g); });
    // Finds the group by id among the loaded groups. An unknown id does nothing.
    connect(m_layout, &RmPageLayout::groupIdChosen, s, [s](qint64 id) {
        for (const RichMenuGroup &g : s->groups())
            if (g.id == id) {
                s->select(g);
                return;
            }
    });
    connect(m_layout, &RmPageLayout::editorAction, s, [s](RmEditorHeader::Action action) {
        switch (action) {
        case RmEditorHeader::Action::duplicate: s->duplicate(); break;
        case RmEditorHeader::Action::image: s->pickImage(); break;
        case RmEditorHeader::Action::test: s->sendTest(); break;
        case RmEditorHeader::Action::save: s->save(); break;
        case RmEditorHeader::Action::publish: s->publish(); break;
        }
    });
    connect(m_layout, &RmPageLayout::renameRequested, s, [s] { s->renameGroup(); });
    connect(m_layout, &RmPageLayout::deleteRequested, s, [s] { s->deleteGroup(); });
    // The editor's keys that no child takes (Ctrl+S from a field too) go to the state.
    m_layout->keyScope()->handler = [s](const QKeyEvent &event) { return s->onPageKey(event); };
    // The shell's Ctrl+S and its question before leaving, from the group
    // list too.
    auto handle = std::make_shared<QPointer<kit::UnsavedChanges>>();
    *handle = new kit::UnsavedChanges(
        this, {[s] { return s->dirty(); },
               [s, handle] {
                   // A save that cannot start answers at once, within the call.
                   auto inCall = std::make_shared<bool>(true);
                   auto refused = std::make_shared<bool>(false);
                   // inCall is true only while save() runs. A failure reported during the call
                   // sets refused, so the guard gets false back instead of a later finished(). Any
                   // other answer, including a success reported within the call, goes to
                   // finished() if the guard still exists.
                   s->save([handle, inCall, refused](bool ok) {
                       if (*inCall && !ok)
                           *refused = true;
                       else if (*handle)
                           (*handle)->finished(ok);
                   });
                   *inCall = false;
                   // False only when the save failed at once. Otherwise the guard waits for
                   // finished().
                   return !*refused;
               },
               [s] {
                   // Discarding reopens the last unedited copy of the group when there is one, and
                   // otherwise loads again.
                   if (s->pristine())
                       s->open(*s->pristine());
                   else
                       s->load();
               }});
    // The first refresh shows the state as constructed before maybeStart begins any work.
    refresh();
    m_state->maybeStart();
}

RichMenuPage::~RichMenuPage()
{
    // Runs before Qt deletes the child objects, so the state is closed while it still exists.
    m_state->close();
}

void RichMenuPage::refresh()
{
    // Counts refreshes for refreshes(). Every changed signal adds one.
    ++m_refreshes;
    const richmenu::RichMenuPageState &s = *m_state;
    richmenu::RmPageView v;
    v.loading = s.loading();
    v.loadError = s.loadError();
    v.groups = s.groups();
    v.defaultGroupId = s.defaultGroupId();
    v.group = s.group();
    v.page = s.page();
    v.dirty = s.dirty();
    v.locked = s.locked();
    v.busy = s.busy();
    // A QPointer keeps a view that outlives the state safe to use: it then returns no image
    // instead of calling into a deleted object.
    QPointer<richmenu::RichMenuPageState> state = m_state;
    v.imageOf = [state](const RichMenu &page) -> std::optional<QByteArray> {
        return state ? state->imageOf(page) : std::nullopt;
    };
    m_layout->present(v);
    m_pane->present();
}

// The rich-menu page's registration.
PageDefinition richMenuPageDefinition()
{
    PageDefinition definition;
    definition.id = core::NavPage::richMenu;
    definition.element.needsWorker = true;
    definition.element.guardIcon = kit::Icon::grid;
    definition.element.guardLines = {u"大版 2500×1686、小版 2500×843 常用版型"_s, u"最多 10 個分頁，按分頁標籤切換"_s,
                               u"格線產生器、分割、對齊，自由畫出按鈕區塊"_s, u"先發給測試帳號驗證，再發布；一鍵還原上一版"_s};
    // Built with only the workspace, so the page makes its own Worker client.
    definition.element.make = [](const PageContext &c) -> QWidget * { return new RichMenuPage(c.ws); };
    definition.sections = {
        {.id = u"line.richmenu"_s, .group = u"line"_s, .label = u"圖文選單"_s, .icon = u"view_quilt"_s,
         .description = u"設計並發布 LINE 聊天室下方的選單"_s, .keywords = {u"選單"_s, u"rich menu"_s, u"圖文"_s},
         .permissions = {u"richmenu"_s}, .place = 220},
    };
    return definition;
}

} // namespace pages
