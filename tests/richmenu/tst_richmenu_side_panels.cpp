// The editor's properties panel driven from a real page state: which panel
// the valid selection picks, the area editor kept while its area stays,
// field errors and counters, locked groups, the limits it shows, the
// unreachable-page warning, the picture row (its download over HTTP from a
// canned Worker), the multi-selection panel and the area rows' taps and
// marks.
#include "canned_http_server.h"
#include "core/worker_api.h"
#include "models/richmenu_rules.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/richmenu/richmenu_area_editor.h"
#include "widgets/richmenu/richmenu_page_state.h"
#include "widgets/richmenu/richmenu_side_panels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;
using richmenu::RichMenuAreaEditor;
using richmenu::RichMenuPageState;
using richmenu::RmAreaRow;
using richmenu::RmPropsPanel;
using Canned = testsupport::CannedHttpServer;
using Mode = RmPropsPanel::Mode;

Q_DECLARE_METATYPE(RmPropsPanel::Mode)

namespace {

constexpr int kWaitMs = 20000;

RichMenuArea area(int x, int y, int w, int h, const QString &label = u"按鈕"_s)
{
    RichMenuAction a;
    a.type = u"message"_s;
    a.label = label;
    a.text = u"你好"_s;
    return RichMenuArea{x, y, w, h, a};
}

// Four areas side by side that touch nothing, with text actions.
RichMenuAreas fourAreas()
{
    return {area(0, 0, 500, 500, u"預約"_s), area(600, 0, 500, 500, u"價目"_s), area(1200, 0, 500, 500, u"地圖"_s),
            area(1800, 0, 500, 500, u"客服"_s)};
}

RichMenu page(std::optional<qint64> id, const QString &name, const RichMenuAreas &areas, bool hasImage = false)
{
    RichMenu::Options o;
    o.id = id;
    o.groupId = id ? std::optional<qint64>(7) : std::nullopt;
    o.localKey = id ? u"p"_s + QString::number(*id) : RichMenu::newLocalKey();
    o.hasImage = hasImage;
    o.areas = areas;
    return RichMenu(name, u"large"_s, o);
}

RichMenuGroup group(const QList<RichMenu> &pages, const QString &status = u"draft"_s)
{
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    g.status = status;
    g.pages = pages;
    return g;
}

RichMenuAction pageLink(int target)
{
    RichMenuAction a;
    a.type = u"page"_s;
    a.label = u"下一頁"_s;
    a.page = target;
    return a;
}

// Typing any text, letter by letter (keyClicks takes Latin-1 only).
void typeText(QWidget *w, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString letter(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            letter += text.at(++i);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, letter, Qt::NoModifier);
    }
}

QByteArray pngBytes()
{
    QImage picture(2500, 1686, QImage::Format_RGB32);
    picture.fill(QColor(0x2e, 0x7d, 0x5b));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestRichMenuSidePanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void panelByValidSelection_data();
    void panelByValidSelection();
    void areaEditorKeptWhileItsAreaStays();
    void fieldErrors_data();
    void fieldErrors();
    void groupErrorsUnderNoField();
    void locked();
    void busyLeavesEditingOpen();
    void areaLimit_data();
    void areaLimit();
    void unreachablePage();
    void pictureRow_data();
    void pictureRow();
    void multiPanel();
    void rowTaps();
    void rowMarks();
    void screenshots();

private:
    // Opens the group on a fresh state and panel that follow its changes.
    void openGroup(const RichMenuGroup &g);
    RmAreaRow *rowFor(const QList<RmAreaRow *> &rows, int index) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<Canned> m_server;
    std::function<Canned::Response(const Canned::Request &)> m_worker;
    std::unique_ptr<WorkerApi> m_api;
    std::unique_ptr<QWidget> m_host;
    RichMenuPageState *m_state = nullptr;
    RmPropsPanel *m_panel = nullptr;
};

void TestRichMenuSidePanels::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestRichMenuSidePanels::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuSidePanels::init()
{
    m_worker = [](const Canned::Request &) {
        return Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
    };
    m_server = std::make_unique<Canned>();
    QVERIFY(m_server->listen());
    m_server->setHandler([this](const Canned::Request &r) { return m_worker(r); });
    m_api.reset(WorkerApi::at(m_owner.controller.get(), m_server->baseUrl()));
    m_host = std::make_unique<QWidget>();
    m_host->resize(360, 1400);
    m_state = new RichMenuPageState(nullptr, m_host.get(), m_api.get(), m_host.get());
    m_panel = new RmPropsPanel(m_state, m_host.get());
    auto *col = new QVBoxLayout(m_host.get());
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_panel);
    // As the editor pane does: the panel follows every change.
    connect(m_state, &RichMenuPageState::changed, m_panel, [this] { m_panel->present(m_state->issues()); });
    m_host->show();
}

void TestRichMenuSidePanels::cleanup()
{
    m_panel = nullptr;
    m_state = nullptr;
    m_host.reset();
    m_api.reset();
    m_server.reset();
}

void TestRichMenuSidePanels::openGroup(const RichMenuGroup &g)
{
    m_state->open(g);
    m_panel->present(m_state->issues());
}

RmAreaRow *TestRichMenuSidePanels::rowFor(const QList<RmAreaRow *> &rows, int index) const
{
    for (RmAreaRow *r : rows) {
        if (r->data().index == index)
            return r;
    }
    return nullptr;
}

void TestRichMenuSidePanels::panelByValidSelection_data()
{
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QList<int>>("shown"); // the editor's area, or the multi rows in order
    QTest::newRow("none") << QList<int>{} << Mode::page << QList<int>{};
    QTest::newRow("one") << QList<int>{2} << Mode::area << QList<int>{2};
    QTest::newRow("one valid, one beyond") << QList<int>{9, 1} << Mode::area << QList<int>{1};
    QTest::newRow("only beyond") << QList<int>{4, 9} << Mode::page << QList<int>{};
    QTest::newRow("two in selection order") << QList<int>{3, 0} << Mode::multi << QList<int>{3, 0};
    QTest::newRow("three, one beyond") << QList<int>{1, 7, 2, 0} << Mode::multi << QList<int>{1, 2, 0};
}

void TestRichMenuSidePanels::panelByValidSelection()
{
    QFETCH(QList<int>, sel);
    QFETCH(Mode, mode);
    QFETCH(QList<int>, shown);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection(sel);
    QCOMPARE(m_panel->mode(), mode);
    QCOMPARE(m_panel->areaEditor() != nullptr, mode == Mode::area);
    if (mode == Mode::area) {
        QCOMPARE(m_panel->areaEditor()->input().areaIndex, shown.constFirst());
        QCOMPARE(m_panel->areaEditor()->input().area, fourAreas().at(shown.constFirst()));
    }
    if (mode == Mode::multi) {
        QList<int> rows;
        for (RmAreaRow *r : m_panel->multiRows())
            rows << r->data().index;
        QCOMPARE(rows, shown);
        for (RmAreaRow *r : m_panel->multiRows())
            QVERIFY(r->selected());
    }
    if (mode == Mode::page)
        QCOMPARE(m_panel->pageRows().size(), 4);
}

void TestRichMenuSidePanels::areaEditorKeptWhileItsAreaStays()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas()), page(std::nullopt, u"二"_s, fourAreas())}));
    m_state->setSelection({1});
    QPointer<RichMenuAreaEditor> editor = m_panel->areaEditor();
    QVERIFY(editor);
    QLineEdit *label = editor->labelEdit();
    QApplication::setActiveWindow(m_host.get());
    label->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return label->hasFocus(); }, kWaitMs));
    label->setCursorPosition(1);
    typeText(label, u"目"_s);
    QCOMPARE(label->text(), u"價目目"_s);
    QCOMPARE(label->cursorPosition(), 2);
    // The working copy takes the typed label, as the commit does.
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        areas[1].action.label = u"價目目"_s;
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    // Other changes of the state follow.
    m_state->setShowIssues(true);
    QCOMPARE(m_panel->areaEditor(), editor.data());
    QVERIFY(label->hasFocus());
    QCOMPARE(label->cursorPosition(), 2);
    QCOMPARE(editor->input().area.action.label, u"價目目"_s);

    // Another area, or the same index on another page: a fresh editor.
    m_state->setSelection({2});
    QVERIFY(m_panel->areaEditor() && m_panel->areaEditor() != editor.data());
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 2);
    QVERIFY(QTest::qWaitFor([&] { return editor.isNull(); }, kWaitMs));
    editor = m_panel->areaEditor();
    m_state->selectPage(1);
    m_state->setSelection({2});
    QVERIFY(m_panel->areaEditor() && m_panel->areaEditor() != editor.data());
    QCOMPARE(m_panel->areaEditor()->input().currentPage, 1);
}

void TestRichMenuSidePanels::fieldErrors_data()
{
    QTest::addColumn<QString>("field"); // "name" is typed; the page's texts are set on the working copy
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("error");
    const QString thirty = QString(30, QChar(u'字'));
    const QString flag = u"🇹🇼"_s; // two code points, four UTF-16 units
    QTest::newRow("name cleared") << u"name"_s << QString() << QString() << u"請填寫選單名稱"_s;
    QTest::newRow("name filled") << u"name"_s << u"夏季"_s << QString() << QString();
    QTest::newRow("chat bar cleared") << u"chat"_s << QString() << u"0 / 14"_s << u"請填寫選單列文字"_s;
    QTest::newRow("chat bar 14") << u"chat"_s << QString(14, QChar(u'選')) << u"14 / 14"_s << QString();
    QTest::newRow("chat bar 15") << u"chat"_s << QString(15, QChar(u'選')) << u"15 / 14"_s << u"選單列文字最多 14 字"_s;
    QTest::newRow("page name 30") << u"page"_s << thirty << u"30 / 30"_s << QString();
    QTest::newRow("page name 31") << u"page"_s << thirty + u'字' << u"31 / 30"_s << u"分頁名稱最多 30 字"_s;
    QTest::newRow("flag counts two") << u"page"_s << flag + QString(28, QChar(u'字')) << u"30 / 30"_s << QString();
    QTest::newRow("flag over") << u"page"_s << flag + QString(29, QChar(u'字')) << u"31 / 30"_s
                               << u"分頁名稱最多 30 字"_s;
}

void TestRichMenuSidePanels::fieldErrors()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(QString, error);
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    QCOMPARE(m_panel->nameEdit()->text(), u"春季"_s);
    QCOMPARE(m_panel->pageNameEdit()->text(), u"首頁"_s);
    QCOMPARE(m_panel->chatBarEdit()->text(), u"選單"_s);
    QCOMPARE(m_panel->chatBarCounter(), u"2 / 14"_s);
    if (field == u"name"_s) {
        QLineEdit *edit = m_panel->nameEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, text);
        QCOMPARE(m_state->group()->name, text);
        QCOMPARE(m_panel->nameError(), error);
        return;
    }
    m_state->updateGroup([&](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        pages[0] = field == u"page"_s ? pages[0].copyWith({.pageName = text}) : pages[0].copyWith({.chatBarText = text});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(field == u"page"_s ? m_panel->pageNameCounter() : m_panel->chatBarCounter(), counter);
    QCOMPARE(field == u"page"_s ? m_panel->pageNameError() : m_panel->chatBarError(), error);
    // Each error stays under its own field.
    QCOMPARE(field == u"page"_s ? m_panel->chatBarError() : m_panel->pageNameError(), QString());
    QCOMPARE(m_panel->nameError(), QString());
}

void TestRichMenuSidePanels::groupErrorsUnderNoField()
{
    QList<RichMenu> pages;
    for (int i = 0; i < 11; ++i)
        pages << page(std::nullopt, u"第"_s + QString::number(i + 1), fourAreas());
    openGroup(group(pages));
    const RichMenuIssues issues = m_state->issues();
    QVERIFY(std::any_of(issues.cbegin(), issues.cend(), [](const RichMenuIssue &i) { return i.message == u"每組最多 10 頁"_s; }));
    QCOMPARE(m_panel->nameError(), QString());
    QCOMPARE(m_panel->pageNameError(), QString());
    QCOMPARE(m_panel->chatBarError(), QString());
    QCOMPARE(m_panel->areasError(), QString());

    // A page's own area count does show under its areas.
    openGroup(group({page(std::nullopt, u"首頁"_s, {})}));
    QCOMPARE(m_panel->areasError(), u"至少需要 1 個按鈕區塊"_s);
    QCOMPARE(m_panel->emptyHint(), u"用畫布上方的「格線產生器」一次產生，或切到繪製工具（R）在畫布上拖曳。"_s);
    QVERIFY(m_panel->pageRows().isEmpty());
}

void TestRichMenuSidePanels::locked()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
    QVERIFY(m_state->locked());
    QVERIFY(m_panel->nameEdit()->isReadOnly());
    QVERIFY(m_panel->pageNameEdit()->isReadOnly());
    QVERIFY(m_panel->chatBarEdit()->isReadOnly());
    QVERIFY(m_panel->renameButton());
    QCOMPARE(m_panel->renameButton()->toolTip(), u"重新命名"_s);
    QVERIFY(!m_panel->addButton());
    QVERIFY(!m_panel->pictureButton());
    QCOMPARE(m_panel->pageRows().size(), 4);

    m_state->setSelection({0, 2});
    QCOMPARE(m_panel->mode(), Mode::multi);
    QVERIFY(!m_panel->multiControlsShown());
    for (const QString &control : {u"靠左對齊"_s, u"水平平均分配"_s, u"複製"_s, u"刪除 2 個"_s})
        QVERIFY2(!m_panel->multiButton(control), qPrintable(control));
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  1700 × 500"_s);
    QCOMPARE(m_panel->multiRows().size(), 2);

    // Renaming a locked group asks for the new name.
    m_state->setSelection({});
    QTest::mouseClick(m_panel->renameButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return m_host->findChild<kit::AppDialog *>() != nullptr; }, kWaitMs));
    delete m_host->findChild<kit::AppDialog *>();

    // An unlocked group's fields take typing.
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    QVERIFY(!m_panel->nameEdit()->isReadOnly());
    QVERIFY(!m_panel->renameButton());
    QVERIFY(m_panel->addButton());
}

void TestRichMenuSidePanels::busyLeavesEditingOpen()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
    RichMenuPageState::Finish pending;
    m_state->run(u"發布…"_s, [&pending](RichMenuPageState::Finish finish) { pending = finish; });
    m_panel->present(m_state->issues());
    QVERIFY(m_panel->renameButton() && !m_panel->renameButton()->isEnabled());
    pending(std::nullopt);
    QVERIFY(!m_state->busy());

    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->run(u"儲存…"_s, [&pending](RichMenuPageState::Finish finish) { pending = finish; });
    m_panel->present(m_state->issues());
    QVERIFY(!m_panel->pictureButton()->isEnabled());
    QVERIFY(m_panel->addButton()->isEnabled());
    QVERIFY(!m_panel->nameEdit()->isReadOnly());
    typeText(m_panel->nameEdit(), u"館"_s);
    QCOMPARE(m_state->group()->name, u"春季館"_s); // edits go into the working copy meanwhile
    m_state->setSelection({0, 1});
    QVERIFY(m_panel->multiButton(u"靠左對齊"_s)->isEnabled());
    QVERIFY(m_panel->multiButton(u"複製"_s)->isEnabled());
    pending(std::nullopt);
}

void TestRichMenuSidePanels::areaLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("19") << 19 << true;
    QTest::newRow("20") << 20 << false;
}

void TestRichMenuSidePanels::areaLimit()
{
    QFETCH(int, count);
    QFETCH(bool, enabled);
    RichMenuAreas areas;
    for (int i = 0; i < count; ++i)
        areas << area((i % 5) * 500, (i / 5) * 400, 400, 300, u"區"_s + QString::number(i + 1));
    openGroup(group({page(std::nullopt, u"首頁"_s, areas)}));
    QVERIFY(m_panel->addButton());
    QCOMPARE(m_panel->addButton()->isEnabled(), enabled);
    QCOMPARE(m_panel->areasLabel(), u"按鈕區塊　%1／20"_s.arg(count));
    QCOMPARE(m_panel->pageRows().size(), count);
}

void TestRichMenuSidePanels::unreachablePage()
{
    const QString warning = u"其他頁還沒有按鈕會切換到這一頁，顧客看不到它。請在其他頁加一個「切換分頁」按鈕。"_s;
    openGroup(group({page(std::nullopt, u"一"_s, fourAreas()), page(std::nullopt, u"二"_s, fourAreas())}));
    QCOMPARE(m_panel->unreachableWarning(), QString());
    QCOMPARE(m_panel->sizeLine(), u"大版 2500×1686・建立後不能更改"_s);
    m_state->selectPage(1);
    QCOMPARE(m_panel->unreachableWarning(), warning);
    // A tab on page one that switches to it.
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        areas[3].action = pageLink(1);
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(m_panel->unreachableWarning(), QString());
    // Only page two links to itself: still unreachable.
    openGroup(group({page(std::nullopt, u"一"_s, fourAreas()),
                     page(std::nullopt, u"二"_s, {area(0, 0, 500, 500), RichMenuArea{600, 0, 500, 500, pageLink(1)}})}));
    m_state->selectPage(1);
    QCOMPARE(m_panel->unreachableWarning(), warning);
}

void TestRichMenuSidePanels::pictureRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("button");
    QTest::newRow("chosen, not saved") << u"pending"_s << u"已選擇，儲存時上傳"_s << true << u"更換"_s;
    QTest::newRow("downloaded") << u"downloaded"_s << u"已上傳"_s << true << u"更換"_s;
    QTest::newRow("fetch found none") << u"missing"_s << u"尚未上傳"_s << false << u"上傳"_s;
    QTest::newRow("never uploaded") << u"none"_s << u"尚未上傳"_s << false << u"上傳"_s;
    QTest::newRow("being fetched") << u"loading"_s << u"載入中…"_s << true << u"更換"_s;
}

void TestRichMenuSidePanels::pictureRow()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(bool, good);
    QFETCH(QString, button);
    const QByteArray png = pngBytes();
    m_worker = [png, kind](const Canned::Request &r) {
        if (r.target == "/v1/rich-menus/11/image" && kind == u"downloaded"_s) {
            Canned::Response a{200, png};
            a.contentType = "image/png";
            return a;
        }
        Canned::Response none = Canned::Response::json(404, R"({"ok":false,"error":"not_found","message":"none"})");
        none.hang = kind == u"loading"_s;
        return none;
    };
    if (kind == u"pending"_s) {
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
        m_state->setPendingImage({m_state->cur()->localKey, png, u"image/png"_s});
    } else {
        openGroup(group({page(11, u"首頁"_s, fourAreas(), kind != u"none"_s)}));
    }
    if (kind == u"downloaded"_s)
        QVERIFY(QTest::qWaitFor([&] { return m_state->imageCache().contains(11); }, kWaitMs));
    if (kind == u"missing"_s)
        QVERIFY(QTest::qWaitFor([&] { return m_state->imageMissing().contains(11); }, kWaitMs));
    if (kind == u"loading"_s)
        QVERIFY(m_state->imageLoading().contains(11));
    QCOMPARE(m_panel->pictureStatus(), status);
    QCOMPARE(m_panel->pictureGood(), good);
    QVERIFY(m_panel->pictureButton());
    QCOMPARE(m_panel->pictureButton()->text(), button);
}

void TestRichMenuSidePanels::multiPanel()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    m_state->setSelection({1, 0});
    QCOMPARE(m_panel->mode(), Mode::multi);
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  1100 × 500"_s);
    for (const QString &name : {u"水平平均分配"_s, u"垂直平均分配"_s}) {
        QAbstractButton *b = m_panel->multiButton(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY(!b->isEnabled());
        QCOMPARE(b->toolTip(), u"至少選 3 個"_s);
    }
    for (const QString &tip : {u"靠左對齊"_s, u"水平置中"_s, u"靠右對齊"_s, u"靠上對齊"_s, u"垂直置中"_s, u"靠下對齊"_s})
        QVERIFY2(m_panel->multiButton(tip) && m_panel->multiButton(tip)->isEnabled(), qPrintable(tip));
    QVERIFY(m_panel->multiButton(u"刪除 2 個"_s));
    QVERIFY(m_panel->multiButton(u"複製"_s));

    QVERIFY(!m_state->alignToCanvas());
    QCOMPARE(m_panel->alignLabel(), u"對齊（以第一個選取的區塊為基準）"_s);
    QCOMPARE(m_panel->alignFlipButton()->text(), u"改成畫布"_s);
    QTest::mouseClick(m_panel->alignFlipButton(), Qt::LeftButton);
    QVERIFY(m_state->alignToCanvas());
    QCOMPARE(m_panel->alignLabel(), u"對齊（以畫布為基準）"_s);
    QCOMPARE(m_panel->alignFlipButton()->text(), u"改成第一個"_s);

    m_state->setSelection({1, 0, 3});
    QCOMPARE(m_panel->rangeText(), u"範圍 X 0  Y 0  ·  2300 × 500"_s);
    for (const QString &name : {u"水平平均分配"_s, u"垂直平均分配"_s}) {
        QAbstractButton *b = m_panel->multiButton(name);
        QVERIFY2(b && b->isEnabled(), qPrintable(name));
        QCOMPARE(b->toolTip(), name);
    }
    QVERIFY(m_panel->multiButton(u"刪除 3 個"_s));
}

void TestRichMenuSidePanels::rowTaps()
{
    openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}));
    const auto tap = [](RmAreaRow *row, bool shift) {
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier, QPoint(40, 20));
    };
    tap(rowFor(m_panel->pageRows(), 2), false);
    QCOMPARE(m_state->sel(), QList<int>{2});
    QCOMPARE(m_panel->mode(), Mode::area);
    m_state->setSelection({});
    tap(rowFor(m_panel->pageRows(), 3), true);
    QCOMPARE(m_state->sel(), QList<int>{3});
    m_state->setSelection({3, 1});
    QVERIFY(!rowFor(m_panel->multiRows(), 0)); // only the selected are listed
    tap(rowFor(m_panel->multiRows(), 3), true);
    QCOMPARE(m_state->sel(), QList<int>{1});
    // Down to one: the area editor for it.
    QCOMPARE(m_panel->mode(), Mode::area);
    QCOMPARE(m_panel->areaEditor()->input().areaIndex, 1);

    m_state->setSelection({0, 1});
    tap(rowFor(m_panel->multiRows(), 1), false);
    QCOMPARE(m_state->sel(), QList<int>{1});
    // From the keyboard: Enter selects alone, Shift+Space toggles.
    m_state->setSelection({});
    QTest::keyClick(rowFor(m_panel->pageRows(), 2), Qt::Key_Return);
    QCOMPARE(m_state->sel(), QList<int>{2});
    m_state->setSelection({0, 3});
    QTest::keyClick(rowFor(m_panel->multiRows(), 3), Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(m_state->sel(), QList<int>{0});
    // Page rows mark the selection, refilled in place.
    m_state->setSelection({});
    const QList<RmAreaRow *> before = m_panel->pageRows();
    m_state->updateGroup([](const RichMenuGroup &g) {
        QList<RichMenu> pages = g.pages;
        RichMenuAreas areas = pages[0].areas;
        areas[0].action.label = u"線上預約"_s;
        pages[0] = pages[0].copyWith({.areas = areas});
        return g.copyWith({.pages = pages});
    });
    QCOMPARE(m_panel->pageRows(), before);
    QCOMPARE(before.at(0)->data().title, u"線上預約"_s);
}

void TestRichMenuSidePanels::rowMarks()
{
    RichMenuAction emptyLink;
    emptyLink.type = u"uri"_s;
    emptyLink.label = u"官網"_s;
    RichMenuAction unnamed;
    unnamed.type = u"postback"_s;
    unnamed.data = u"action=noop"_s;
    const RichMenuAreas areas{
        area(0, 0, 500, 500, u"預約"_s),
        area(400, 400, 500, 500, u"價目"_s), // overlaps the first: a warning

        RichMenuArea{1200, 0, 500, 500, emptyLink},
        area(1800, 0, 500, 500, u"客服"_s),
        RichMenuArea{1800, 1000, 500, 500, unnamed},
    };
    openGroup(group({page(std::nullopt, u"首頁"_s, areas)}));
    const auto &tk = theme::AppTheme::tokens();
    const QList<RmAreaRow *> rows = m_panel->pageRows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0)->data().mark, RmAreaRow::Mark::none);
    QCOMPARE(rows.at(1)->data().mark, RmAreaRow::Mark::warning);
    QCOMPARE(rows.at(1)->badgeColor(), tk.warning);
    QCOMPARE(rows.at(2)->data().mark, RmAreaRow::Mark::error);
    QCOMPARE(rows.at(2)->badgeColor(), theme::AppTheme::scheme().error);
    QCOMPARE(rows.at(2)->data().summary, u"（未設定網址）"_s);
    QCOMPARE(rows.at(3)->data().mark, RmAreaRow::Mark::none);
    QCOMPARE(rows.at(3)->badgeColor(), tk.groupColor(u"line"_s).color);
    QCOMPARE(rows.at(3)->data().summary, u"傳送「你好」"_s);
    QCOMPARE(rows.at(4)->data().title, u"未命名"_s);
    QCOMPARE(rows.at(4)->data().summary, u"目前分頁標籤（不動作）"_s);
}

void TestRichMenuSidePanels::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR not set");
    QDir().mkpath(dir);
    // The application's own style, as the console draws its controls.
    QApplication::setStyle(new theme::AppStyle);
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    RichMenuAction emptyLink;
    emptyLink.type = u"uri"_s;
    emptyLink.label = u"官方網站與最新消息"_s;
    RichMenuAreas areas = fourAreas();
    areas << area(400, 400, 500, 500, u"優惠"_s) << RichMenuArea{1200, 1000, 500, 500, emptyLink};
    // The side panel's two widths.
    for (const auto &[width, dark] : {std::pair{300, false}, std::pair{300, true}, std::pair{340, false}}) {
        m_host->resize(width, 1100);
        theme::AppTheme::instance()->setDark(dark, false);
        const QString suffix = (dark ? u"dark"_s : u"light"_s) + QString::number(width);
        const auto shot = [&](const QString &name) {
            QTest::qWait(100);
            QVERIFY(m_host->grab().save(dir + u"/rmpanel-%1-%2.png"_s.arg(name, suffix)));
        };
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas()), page(std::nullopt, u"活動"_s, areas)}));
        m_state->selectPage(1);
        m_state->setPendingImage({m_state->cur()->localKey, pngBytes(), u"image/png"_s});
        m_state->setSelection({1});
        m_state->setSelection({});
        shot(u"page"_s);
        m_state->setSelection({1});
        shot(u"area"_s);
        m_state->setSelection({2, 0, 4});
        shot(u"multi"_s);
        openGroup(group({page(std::nullopt, u"首頁"_s, fourAreas())}, u"published"_s));
        shot(u"locked"_s);
    }
}

QTEST_MAIN(TestRichMenuSidePanels)
#include "tst_richmenu_side_panels.moc"
