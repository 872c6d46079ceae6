// The harness's dialog buttons: each opens one of the editor's dialogs on the
// shown group and applies what it gives back as the page will. The test-user
// dialog needs a Worker: the first press starts a stand-in and signs in to
// it as the tests do.
#include "richmenu_harness.h"

#include "session_fixture.h"
#include "standin_process.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text.h"
#include "widgets/richmenu/richmenu_dialogs.h"
#include "widgets/richmenu/richmenu_grid_dialog.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// The map link handed to the group template picker and to the add-page dialog.
const QString kMapUrl = u"https://maps.app.goo.gl/ravosk"_s;

// A stand-in with the demo owner signed in, made on first use.
class HarnessWorker : public QObject
{
public:
    using QObject::QObject;
    // Releases the signed-in member before the StandinProcess it is signed in to, so the client
    // goes before the server it talks to.
    ~HarnessWorker() override
    {
        m_member.reset();
        m_standin.reset();
    }
    // Null with the reason in error when the stand-in would not start.
    core::WorkerApi *api(QString *error)
    {
        // Once signed in, every later press reuses the same client; only the first press, or one
        // after a failed start, launches the process.
        if (m_member.api)
            return m_member.api.get();
        m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
        // On a failed start the process is dropped and the reason handed back, so the next press
        // tries again from scratch.
        if (const QString e = m_standin->start(); !e.isEmpty()) {
            *error = e;
            m_standin.reset();
            return nullptr;
        }
        // Signs in with the demo password the running process reports.
        m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
        return m_member.api.get();
    }

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
};

} // namespace

// Swaps a whole new group in as the shown fixture; the history is sealed first, and page and
// selection go back to the first page and nothing because both index into the old group.
void RichMenuHarness::replaceGroup(const RichMenuGroup &group)
{
    m_history.seal();
    m_groups[m_fixture] = group;
    m_page = 0;
    m_selection.clear();
    refresh();
}

void RichMenuHarness::addPage(const RichMenu &page)
{
    m_history.seal();
    // pageIndex is read before the append, so it is the new page's own index: with three pages the
    // new one gets 3, and m_page then points at it.
    m_groups[m_fixture].pages.append(page.copyWith({.pageIndex = int(group().pages.size())}));
    m_page = int(group().pages.size()) - 1;
    m_selection.clear();
    refresh();
}

void RichMenuHarness::renameGroup(const QString &name)
{
    // Renaming touches neither the history, the page nor the selection.
    m_groups[m_fixture].name = name;
    refresh();
}

void RichMenuHarness::showNote(const QString &text)
{
    // Finds the note by its object name; before the bar exists, or without that note, the text is
    // dropped.
    if (auto *note = m_dialogBar ? m_dialogBar->findChild<kit::Text *>(u"harnessNote"_s) : nullptr)
        note->setText(text);
}

QWidget *makeRichMenuDialogBar(RichMenuHarness *h)
{
    // The bar is a child of the harness, and the worker below a child of the bar, so the worker
    // and its process last as long as the bar.
    auto *bar = new QWidget(h);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *buttons = new QWidget(bar);
    auto *flow = new kit::FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(buttons, 1);
    auto *note = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, bar);
    note->setObjectName(u"harnessNote"_s);
    row->addWidget(note);
    // Starts nothing here; the process is launched on the first press of the test-user button.
    auto *worker = new HarnessWorker(bar);

    // Each button is connected with the harness as context, so its handler goes away with the
    // harness; the [&] capture only needs flow and buttons while the bar is being built.
    const auto add = [&](const QString &text, const QString &name, std::function<void()> open) {
        auto *b = new kit::Button(text, kit::Button::Variant::outlined, std::nullopt, buttons);
        b->setObjectName(name);
        QObject::connect(b, &QAbstractButton::clicked, h, std::move(open));
        flow->addWidget(b);
    };
    add(u"新增選單…"_s, u"harnessNewGroup"_s, [h] {
        // A cancelled picker gives nullopt and changes nothing; a pick replaces the whole group
        // with the template's name and pages.
        richmenu::showRichMenuGroupTemplatePicker(h, kMapUrl, [h](std::optional<richmenu::RichMenuGroupStart> s) {
            if (!s)
                return;
            RichMenuGroup g;
            g.name = s->name;
            g.pages = s->pages;
            h->replaceGroup(g);
            h->showNote(u"新群組：%1（%2 頁）"_s.arg(s->name).arg(s->pages.size()));
        });
    });
    add(u"新增分頁…"_s, u"harnessAddPage"_s, [h] {
        // The page cap is checked before the dialog opens, so at ten pages the dialog is not shown
        // at all.
        if (h->group().pages.size() >= 10) {
            h->showNote(u"最多 10 頁"_s);
            return;
        }
        // The dialog gets the shown page and the group's page count; a returned page is appended
        // through addPage, which makes it the shown page.
        richmenu::showRichMenuAddPageDialog(h, h->page(), kMapUrl, int(h->group().pages.size()),
                                            [h](std::optional<RichMenu> page) {
                                                if (page)
                                                    h->addPage(*page);
                                            });
    });
    add(u"重新命名…"_s, u"harnessRename"_s, [h] {
        richmenu::showRichMenuRenameDialog(h, h->group().name, u"選單名稱"_s, u"重新命名選單"_s, {},
                                           [h](std::optional<QString> name) {
                                               // A cancelled or unchanged name is ignored, so
                                               // confirming without an edit does nothing.
                                               if (name && *name != h->group().name)
                                                   h->renameGroup(*name);
                                           });
    });
    add(u"格線產生器…"_s, u"harnessGrid"_s, [h] {
        // Only a single selected area is passed on; none or several give nullopt.
        const std::optional<int> one =
            h->selection().size() == 1 ? std::optional<int>(h->selection().first()) : std::nullopt;
        richmenu::showRichMenuGridDialog(h, h->page().areas, one, h->page().size,
                                         [h](std::optional<richmenu::RichMenuGridResult> r) {
                                             if (!r)
                                                 return;
                                             // The generated areas go in as one history edit with
                                             // no key, and the grid's own selection then replaces
                                             // the current one.
                                             h->applyAreas(r->areas, u"格線產生器"_s, std::nullopt);
                                             h->setSelection(r->selection);
                                         });
    });
    add(u"發布…"_s, u"harnessPublish"_s, [h] {
        // The result is only reported as a note; the group does not change.
        richmenu::showRichMenuPublishDialog(h, h->group(), true, [h](bool publish) {
            h->showNote(publish ? u"已按發布"_s : u"沒有發布"_s);
        });
    });
    add(u"測試帳號…"_s, u"harnessTestUser"_s, [h, worker] {
        QString error;
        // The process is started and signed in to on the first press only; on failure the reason
        // is shown in the note and the next press tries again.
        core::WorkerApi *api = worker->api(&error);
        if (!api) {
            h->showNote(u"無法啟動測試伺服器：%1"_s.arg(error));
            return;
        }
        // The result is only reported: the id it went to, or that nothing was sent.
        richmenu::showRichMenuTestUserDialog(h, api, {}, [h](std::optional<QString> id) {
            h->showNote(id ? u"傳給 %1"_s.arg(*id) : u"沒有傳送"_s);
        });
    });
    return bar;
}
