// The canvas section over a page state opened on a local group (no Worker):
// the status line and counter by state, the empty page's prompt, a locked
// group, the toolbar and canvas wired to the state, the canvas starting
// afresh on another page, the height of the canvas in the wide and narrow
// layouts, and the stage's dots in both themes.
#include "features/richmenu/data/richmenu_history.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "features/richmenu/richmenu_area_toolbar.h"
#include "features/richmenu/richmenu_canvas.h"
#include "features/richmenu/richmenu_canvas_section.h"
#include "features/richmenu/richmenu_page_state.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace models;
using richmenu::RichMenuAreaToolbar;
using richmenu::RichMenuCanvas;
using richmenu::RichMenuPageState;
using richmenu::RmCanvasSection;
using Control = RichMenuAreaToolbar::Control;

namespace {

const QString kSelectHint = u"Shift 點選加選・空白處拖曳框選・拉把手縮放・方向鍵微調・Ctrl+D 複製・Delete 刪除"_s;
const QString kDrawHint = u"繪製模式：在畫布上拖曳框出新區塊（Esc 或 V 回到選取）"_s;
const QString kLockedHint = u"點選區塊可查看按鈕設定"_s;

RichMenuArea area(int x, int y, int w, int h)
{
    RichMenuAction a;
    a.type = u"message"_s;
    a.label = u"按鈕"_s;
    a.text = u"你好"_s;
    return RichMenuArea{x, y, w, h, a};
}

RichMenu page(const QString &key, const QString &name, const QString &size, RichMenuAreas areas)
{
    RichMenu::Options o;
    o.localKey = key;
    o.areas = std::move(areas);
    return RichMenu(name, size, o);
}

// Page 1 with five areas, page 2 empty, page 3 small with one area.
RichMenuGroup group(const QString &status = u"draft"_s)
{
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    g.status = status;
    RichMenuAreas five;
    for (int i = 0; i < 5; ++i)
        five << area(100 + i * 460, 200, 400, 400);
    g.pages = {page(u"n1"_s, u"首頁"_s, u"large"_s, five), page(u"n2"_s, u"空白"_s, u"large"_s, {}),
               page(u"n3"_s, u"小"_s, u"small"_s, {area(0, 0, 800, 400)})};
    return g;
}

void clickCenter(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class TestRichMenuCanvasSection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void statusAndPrompt_data();
    void statusAndPrompt();
    void toolbarAndCanvasDriveTheState();
    void undoFollowsHistory();
    void lockedDrawsNothing();
    void canvasStartsAfreshOnAnotherPage();
    void canvasHeightByLayout();
    void stageDots_data();
    void stageDots();

private:
    void open(const RichMenuGroup &g);

    std::unique_ptr<QWidget> m_host;
    RichMenuPageState *m_state = nullptr;
    RmCanvasSection *m_section = nullptr;
    bool m_wide = true;
};

void TestRichMenuCanvasSection::init()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_host = std::make_unique<QWidget>();
    m_host->resize(1100, 700);
    m_state = new RichMenuPageState(nullptr, m_host.get(), nullptr, m_host.get());
    m_section = new RmCanvasSection(m_state, m_host.get());
    m_section->setGeometry(m_host->rect());
    m_wide = true;
    connect(m_state, &RichMenuPageState::changed, m_section, [this] { m_section->present({}, {}, m_wide); });
}

void TestRichMenuCanvasSection::cleanup()
{
    m_host.reset();
    m_state = nullptr;
    m_section = nullptr;
}

void TestRichMenuCanvasSection::open(const RichMenuGroup &g)
{
    m_state->open(g);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestRichMenuCanvasSection::statusAndPrompt_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<bool>("draw");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<bool>("prompt");

    QTest::newRow("select tool") << u"draft"_s << 0 << QList<int>{} << false << kSelectHint << u"5／20 個區塊"_s
                                 << true << false;
    QTest::newRow("two of five selected") << u"draft"_s << 0 << QList<int>{3, 1} << false << kSelectHint
                                          << u"已選 2／5 個區塊"_s << true << false;
    QTest::newRow("draw tool") << u"draft"_s << 0 << QList<int>{} << true << kDrawHint << u"5／20 個區塊"_s << true
                               << false;
    QTest::newRow("empty page") << u"draft"_s << 1 << QList<int>{} << false << kSelectHint << u"0／20 個區塊"_s
                                << true << true;
    QTest::newRow("locked") << u"published"_s << 0 << QList<int>{0} << false << kLockedHint
                            << u"已選 1／5 個區塊"_s << false << false;
    // The draw tool left on reads as locked, and an empty locked page asks nothing.
    QTest::newRow("locked, empty page, draw tool") << u"archived"_s << 1 << QList<int>{} << true << kLockedHint
                                                   << u"0／20 個區塊"_s << false << false;
}

void TestRichMenuCanvasSection::statusAndPrompt()
{
    QFETCH(QString, status);
    QFETCH(int, page);
    QFETCH(QList<int>, selection);
    QFETCH(bool, draw);
    QFETCH(QString, hint);
    QFETCH(QString, counter);
    QFETCH(bool, toolbar);
    QFETCH(bool, prompt);

    open(group(status));
    m_state->selectPage(page);
    m_state->setSel(selection);
    m_state->setDrawMode(draw);
    QCOMPARE(m_section->hint(), hint);
    QCOMPARE(m_section->counter(), counter);
    QCOMPARE(m_section->toolbar()->isVisible(), toolbar);
    QCOMPARE(m_section->emptyPrompt()->isVisible(), prompt);
    const RichMenuCanvas::Input &in = m_section->canvas()->input();
    QCOMPARE(in.selected, selection);
    QCOMPARE(in.areas.size(), m_state->cur()->areas.size());
    QCOMPARE(in.locked, status != u"draft"_s);
    QCOMPARE(in.drawMode, draw && status == u"draft"_s);
    QCOMPARE(in.currentPage, page);
    QCOMPARE(in.pageNames, (QStringList{u"首頁"_s, u"空白"_s, u"小"_s}));
}

// What the toolbar, the canvas's keys and the prompt ask for lands in the
// state, and the section shows it back.
void TestRichMenuCanvasSection::toolbarAndCanvasDriveTheState()
{
    open(group());
    RichMenuAreaToolbar *bar = m_section->toolbar();
    RichMenuCanvas *canvas = m_section->canvas();

    clickCenter(bar->control(Control::draw));
    QVERIFY(m_state->drawMode());
    QVERIFY(canvas->input().drawMode);
    QCOMPARE(m_section->hint(), kDrawHint);
    // Esc on the canvas leaves the draw tool.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    QVERIFY(!m_state->drawMode());
    QCOMPARE(m_section->hint(), kSelectHint);

    clickCenter(bar->control(Control::snap));
    QVERIFY(!m_state->snap());
    QVERIFY(!canvas->input().snap);
    QCOMPARE(bar->control(Control::snap)->text(), u"吸附關"_s);

    // Ctrl+A selects through the state.
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_state->sel(), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(m_section->counter(), u"已選 5／5 個區塊"_s);
    QVERIFY(bar->control(Control::distribute)->isEnabled());

    // The align menu's reference items set the flag and stay open.
    clickCenter(bar->control(Control::align));
    QTRY_VERIFY(bar->alignMenu()->isVisible());
    QVERIFY(!m_state->alignToCanvas());
    QTest::mouseClick(bar->alignMenu(), Qt::LeftButton, {},
                      bar->alignMenu()->actionGeometry(bar->alignToCanvasAction()).center());
    QVERIFY(m_state->alignToCanvas());
    QVERIFY(bar->alignToCanvasAction()->isChecked());
    QVERIFY(bar->alignMenu()->isVisible());
    bar->alignMenu()->close();

    // The empty page's "自己畫" picks the draw tool.
    m_state->selectPage(1);
    QVERIFY(m_section->emptyPrompt()->isVisible());
    auto *draw = m_section->emptyPrompt()->findChild<kit::Button *>(u"rmPromptDraw"_s);
    QVERIFY(draw);
    QCOMPARE(draw->text(), u"自己畫"_s);
    QCOMPARE(m_section->emptyPrompt()->findChild<kit::Button *>(u"rmPromptGrid"_s)->text(), u"用格線產生器"_s);
    clickCenter(draw);
    QVERIFY(m_state->drawMode());
    QVERIFY(canvas->input().drawMode);
}

// Undo and redo are offered while the history holds a step, with its label.
void TestRichMenuCanvasSection::undoFollowsHistory()
{
    open(group());
    RichMenuAreaToolbar *bar = m_section->toolbar();
    QVERIFY(!bar->control(Control::undo)->isEnabled());
    QCOMPARE(bar->control(Control::undo)->toolTip(), u"復原（Ctrl+Z）"_s);
    const RichMenuAreas before = m_state->cur()->areas;
    RichMenuAreas after = before;
    after[0].x += 10;
    m_state->history().record(u"n1"_s, before, after, u"移動區塊"_s, std::nullopt);
    m_state->setSel({0});
    QVERIFY(bar->control(Control::undo)->isEnabled());
    QVERIFY(!bar->control(Control::redo)->isEnabled());
    QCOMPARE(bar->control(Control::undo)->toolTip(), u"復原「移動區塊」（Ctrl+Z）"_s);
    m_state->history().undo();
    m_state->setSel({});
    QVERIFY(!bar->control(Control::undo)->isEnabled());
    QVERIFY(bar->control(Control::redo)->isEnabled());
    QCOMPARE(bar->control(Control::redo)->toolTip(), u"重做「移動區塊」（Ctrl+Shift+Z）"_s);
}

// A locked group: no toolbar, no prompt, and dragging on the canvas draws
// nothing even with the draw tool left on.
void TestRichMenuCanvasSection::lockedDrawsNothing()
{
    open(group(u"published"_s));
    m_state->selectPage(1);
    m_state->setDrawMode(true);
    RichMenuCanvas *canvas = m_section->canvas();
    QVERIFY(!m_section->toolbar()->isVisible());
    QVERIFY(!m_section->emptyPrompt()->isVisible());
    QVERIFY(!canvas->onAreaDrawn);
    QVERIFY(!canvas->input().drawMode);
    const QRectF page = canvas->pageRect();
    const QPoint from = (page.topLeft() + QPointF(20, 20)).toPoint();
    const QPoint to = (page.center()).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, to);
    QVERIFY(canvas->activeOp() != RichMenuCanvas::Op::Draw);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);

    // Unlocked again (another group), drawing is back.
    open(group());
    QVERIFY(bool(canvas->onAreaDrawn));
    QVERIFY(m_section->toolbar()->isVisible());
}

// Another page starts the canvas afresh (its key names page and size); a
// change on the same page keeps a drag going.
void TestRichMenuCanvasSection::canvasStartsAfreshOnAnotherPage()
{
    open(group());
    RichMenuCanvas *canvas = m_section->canvas();
    QCOMPARE(m_section->canvasKey(), u"canvas-n1-large"_s);
    // A band drag from an empty spot.
    const QRectF page = canvas->pageRect();
    const QPoint from = (page.topLeft() + QPointF(4, page.height() - 6)).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(30, -30));
    QCOMPARE(canvas->activeOp(), RichMenuCanvas::Op::Band);
    m_state->setSnap(false);
    QCOMPARE(canvas->activeOp(), RichMenuCanvas::Op::Band);

    m_state->selectPage(2);
    QCOMPARE(m_section->canvasKey(), u"canvas-n3-small"_s);
    QCOMPARE(canvas->activeOp(), RichMenuCanvas::Op::None);
    QCOMPARE(canvas->input().size, u"small"_s);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(30, -30));
    QCOMPARE(canvas->activeOp(), RichMenuCanvas::Op::None);
    QVERIFY(m_state->sel().isEmpty());
}

// Wide: the canvas takes the height the other rows leave. Narrow: it is as
// high as its page at its width, and the section shrinks to its content.
void TestRichMenuCanvasSection::canvasHeightByLayout()
{
    open(group());
    m_section->resize(800, 900);
    m_section->present({}, {}, true);
    QTRY_VERIFY(m_section->canvas()->height() > 700);

    m_wide = false;
    m_section->present({}, {}, false);
    m_section->resize(700, 900);
    const int inner = m_section->canvas()->width() - 2 * RichMenuCanvas::kMargin;
    const int expected = int(std::ceil(inner * 1686.0 / 2500)) + 2 * RichMenuCanvas::kMargin;
    QTRY_VERIFY(std::abs(m_section->canvas()->height() - expected) <= 1);
    QVERIFY(m_section->sizeHint().height() < 900);
    // The page fills the canvas's width.
    QVERIFY(std::abs(m_section->canvas()->pageRect().width() - inner) <= 1.0);

    // A small page is half as high.
    m_state->selectPage(2);
    const int small = int(std::ceil(inner * 843.0 / 2500)) + 2 * RichMenuCanvas::kMargin;
    QTRY_VERIFY(std::abs(m_section->canvas()->height() - small) <= 1);
}

void TestRichMenuCanvasSection::stageDots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Dots every 18 from 9 over the editor's ground: black at 0x14 in the light
// theme, white at 0x1F in the dark one.
void TestRichMenuCanvasSection::stageDots()
{
    QFETCH(bool, dark);
    QCOMPARE(RmCanvasSection::stageDotColor(false), QColor(0, 0, 0, 0x14));
    QCOMPARE(RmCanvasSection::stageDotColor(true), QColor(255, 255, 255, 0x1F));

    open(group());
    theme::AppTheme::instance()->setDark(dark, false);
    const QColor ground = theme::AppTheme::tokens().canvas;
    const QImage shot = m_section->grab().toImage();
    // The left gutter holds nothing but the stage.
    for (int row : {10, 20, 30}) {
        const int y = 9 + 18 * row;
        const QColor dot = shot.pixelColor(9, y);
        const QColor between = shot.pixelColor(0, y);
        QCOMPARE(between, ground);
        QCOMPARE(shot.pixelColor(9, y + 9), ground);
        if (dark)
            QVERIFY2(dot.lightness() > ground.lightness(), qPrintable(dot.name()));
        else
            QVERIFY2(dot.lightness() < ground.lightness(), qPrintable(dot.name()));
    }
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestRichMenuCanvasSection)
#include "tst_richmenu_canvas_section.moc"
