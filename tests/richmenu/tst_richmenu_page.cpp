// The rich-menu page's layout: the group tiles (what each shows, updates in
// place, pictures decoded off the UI thread), the body's states, the picker
// below 1180, the busy state; and the page over real HTTP against the
// stand-in (the order shown, a failed load and its retry).
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/richmenu/richmenu_page.h"
#include "richmenu_test_support.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_page_header.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_list.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_views.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace richmenu;

namespace {

// Parses the JSON text into a RichMenuGroup with fromJson and returns a copy of it; the assertion
// stops the test at once when the text does not parse into a group.
RichMenuGroup group(const QString &json)
{
    const auto g = RichMenuGroup::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    Q_ASSERT(g);
    return *g;
}

// Builds the JSON for one page with a single area at the top left. The multi-argument arg fills %3
// and %4 together, after %1 and %2 are filled. Example: pageJson(30) gives id 130, page_index 30,
// the default name and size "large".
QString pageJson(int index, const QString &size = u"large"_s, const QString &name = u"主選單"_s)
{
    return uR"({"id": %1, "page_index": %2, "page_name": "%3", "size": "%4", "chat_bar_text": "選單",
               "areas": [{"x": 0, "y": 0, "w": 1250, "h": 843, "action": {"type": "message", "text": "預約"}}]})"_s
        .arg(100 + index)
        .arg(index)
        .arg(name, size);
}

// Local time of 2026/03/05 14:07, as Unix seconds.
qint64 march5()
{
    // A QDateTime built without a zone is local time, so the seconds differ from zone to zone
    // while the local wall-clock reading stays the same.
    return QDateTime(QDate(2026, 3, 5), QTime(14, 7)).toSecsSinceEpoch();
}

// Builds a group as the list returns it, with one page per entry in sizes. Page i gets index
// id*10+i, so its page id is 100+id*10+i: listed(3, …) has a first page with id 130, and listed(9,
// …) has one with id 190. A missing updated value is written as JSON null.
RichMenuGroup listed(int id, const QString &name, const QString &status, std::optional<qint64> updated,
                     const QStringList &sizes = {u"large"_s})
{
    QStringList pages;
    for (int i = 0; i < sizes.size(); ++i)
        pages << pageJson(id * 10 + i, sizes.at(i));
    return group(uR"({"id": %1, "name": "%2", "status": "%3", "updated_at": %4, "pages": [%5]})"_s.arg(id)
                     .arg(name, status, updated ? QString::number(*updated) : u"null"_s, pages.join(u',')));
}

// Encodes a solid-colour image of the given size as PNG in memory. Because the colour is the same
// everywhere, any scaled copy keeps that colour at its centre.
QByteArray pngBytes(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The bounding rectangles of a widget's paint events.
class PaintRects : public QObject
{
public:
    // One entry per paint event, in the order the events arrive; a region made of several pieces
    // is stored only as their joint bounding rectangle.
    QList<QRect> rects;

protected:
    // Returns false so every event, paints included, still reaches the watched object. Only paint
    // events are recorded.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(e)->region().boundingRect();
        return false;
    }
};

} // namespace

// Runs the page's tests against one process that is started once in initTestCase. m_owner is the
// signed-in member used by openPage, and init creates a new m_host widget for each test.
class TestRichMenuPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tiles_data();
    void tiles();
    void tilesUpdateInPlace();
    void thumbnailsDecodeOffThread();
    void thumbnailRepaintsItsTile();
    void bodyStates_data();
    void bodyStates();
    void pickerBelow1180_data();
    void pickerBelow1180();
    void busyDisables();
    void headerButtons_data();
    void headerButtons();

    void orderShownFromTheStandin();
    void loadErrorAndRetry();
    void stateChangesUpdateInPlace();
    void runningOperationDisables();

    void screenshots();

private:
    RmPageView threeGroups() const;
    // Opens the real page for m_owner inside the host. The default width of 1400 matches the host
    // size that init sets.
    std::unique_ptr<pages::RichMenuPage> openPage(int width = 1400)
    {
        return rmtest::openPage(m_owner, m_host.get(), width);
    }
    // Returns the tile names in model order, with "*" added to the selected tile, for example
    // "草稿五*" once the third tile is open.
    QStringList tileNames(pages::RichMenuPage &page) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<QWidget> m_host;
};

// startSignedIn returns an empty string on success and an error message otherwise; QVERIFY2 prints
// that message when the start fails.
void TestRichMenuPage::initTestCase()
{
    const QString started = rmtest::startSignedIn(m_standin, m_owner);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

// Releases the host, then the member, and the process last, after everything that was set up
// against it.
void TestRichMenuPage::cleanupTestCase()
{
    m_host.reset();
    m_owner.reset();
    m_standin.reset();
}

// Gives each test a fresh 1400×860 host and reseeds shop 1 with fixed ids and update times, so the
// tests can predict tile order. It clears the images, menus, groups and the listed kv rows,
// including the injected switches. It then inserts five groups, gives each one large page whose
// updated_at copies its group's value, and marks group 21 as the default.
void TestRichMenuPage::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(1400, 860);
    // Five groups of shop 1: the one in use changed longest ago, the
    // archived one most recently.
    QVERIFY(m_standin->sql(
        u"DELETE FROM rich_menu_images; DELETE FROM rich_menus; DELETE FROM rich_menu_groups; "
        "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'rich_menu_log', 'rich_menu_default', "
        "'rich_menu_tests'); "
        "INSERT INTO rich_menu_groups(id, workspace_id, name, status, created_at, updated_at) VALUES "
        "(21, 1, '使用中', 'published', 0, 1000), (22, 1, '舊版', 'archived', 0, 9000), "
        "(23, 1, '草稿五', 'draft', 0, 5000), (24, 1, '測試七', 'testing', 0, 7000), "
        "(25, 1, '草稿三', 'draft', 0, 3000); "
        "INSERT INTO rich_menus(group_id, page_index, page_name, size, chat_bar_text, areas, updated_at) "
        "SELECT id, 0, '主選單', 'large', '選單', '[]', updated_at FROM rich_menu_groups; "
        "INSERT INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'rich_menu_default', '{\"group_id\": 21}', 0)"_s));
}

// Destroys the host and removes the switches kv row, so a failure that one test injects does not
// affect the next test.
void TestRichMenuPage::cleanup()
{
    m_host.reset();
    QVERIFY(m_standin->removeKv(u"switches"_s));
}

QStringList TestRichMenuPage::tileNames(pages::RichMenuPage &page) const
{
    QStringList names;
    for (const RmGroupTile &t : page.layoutView()->listPane()->model()->tiles())
        names << t.name + (t.selected ? u"*"_s : u""_s);
    return names;
}

// Builds three listed groups with ids 7, 9 and 3. Group 7 is the default, group 9 is open, so tile
// 1 is the selected one. The archived group 3 has no update time. The view is not loading, so it
// describes a finished load.
RmPageView TestRichMenuPage::threeGroups() const
{
    RmPageView v;
    v.loading = false;
    v.groups = {listed(7, u"使用中的選單"_s, u"published"_s, march5()), listed(9, u"夏季草稿"_s, u"draft"_s, march5()),
                listed(3, u"舊版"_s, u"archived"_s, std::nullopt)};
    v.defaultGroupId = 7;
    v.group = v.groups.at(1);
    return v;
}

// ---- tiles

void TestRichMenuPage::tiles_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    // Each meta is the page count, the size text and the time text, joined by single spaces.
    QTest::addColumn<QStringList>("metas");    // pages, size, time per tile
    QTest::addColumn<QStringList>("badges");   // pill per tile, "*" when starred, "•" with the dot
    QTest::addColumn<int>("selected");

    // The expected time text for march5(), month/day then hour:minute.
    const QString t = u"03/05 14:07"_s;
    // The plain listing. Each group has one large page. The default tile shows its status with
    // "*", and the archived group, which has no time, shows "—". The open group 9 is row 1.
    QTest::newRow("listed") << u""_s << QStringList{u"使用中的選單"_s, u"夏季草稿"_s, u"舊版"_s}
                            << QStringList{u"1 大版 "_s + t, u"1 大版 "_s + t, u"1 大版 —"_s}
                            << QStringList{u"使用中*"_s, u"草稿"_s, u"已封存"_s} << 1;
    // A dirty open copy shows its new name. The time and status still come from the listed copy,
    // and only the dirty marker "•" is added.
    QTest::newRow("renamed working copy keeps the listed time and status")
        << u"rename"_s << QStringList{u"使用中的選單"_s, u"夏季新名"_s, u"舊版"_s}
        << QStringList{u"1 大版 "_s + t, u"1 大版 "_s + t, u"1 大版 —"_s}
        << QStringList{u"使用中*"_s, u"草稿•"_s, u"已封存"_s} << 1;
    // Adding a small page to the large one gives a count of 2 and the size text for mixed sizes.
    QTest::newRow("mixed sizes") << u"mixed"_s << QStringList{u"使用中的選單"_s, u"夏季草稿"_s, u"舊版"_s}
                                 << QStringList{u"1 大版 "_s + t, u"2 大小版混合 "_s + t, u"1 大版 —"_s}
                                 << QStringList{u"使用中*"_s, u"草稿•"_s, u"已封存"_s} << 1;
    // An open group with no id gets its own tile in row 0, ahead of the listed groups, and is
    // selected. Its empty time text leaves a trailing space in the meta string.
    QTest::newRow("new group first, no time")
        << u"new"_s << QStringList{u"（未命名）"_s, u"使用中的選單"_s, u"夏季草稿"_s, u"舊版"_s}
        << QStringList{u"1 小版 "_s, u"1 大版 "_s + t, u"1 大版 "_s + t, u"1 大版 —"_s}
        << QStringList{u"尚未儲存"_s, u"使用中*"_s, u"草稿"_s, u"已封存"_s} << 0;
}

// Feeds rmGroupTiles the groups, the default id, the open group and the dirty flag from
// threeGroups after applying the row's change. It then flattens each returned tile into a name, a
// meta string and a badge string and compares them with the row.
void TestRichMenuPage::tiles()
{
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    QFETCH(QStringList, metas);
    QFETCH(QStringList, badges);
    QFETCH(int, selected);
    RmPageView v = threeGroups();
    RmTileInput in;
    in.groups = v.groups;
    in.defaultGroupId = v.defaultGroupId;
    in.open = v.group;
    if (change == "rename"_L1) {
        // copyWith changes only the name, so the open copy keeps group 9's id and pages.
        in.open = in.open->copyWith({.name = u"夏季新名"_s});
        in.dirty = true;
    } else if (change == "mixed"_L1) {
        QList<RichMenu> pages = in.open->pages;
        pages.append(RichMenu(u"第二頁"_s, u"small"_s));
        in.open = in.open->copyWith({.pages = pages});
        in.dirty = true;
    } else if (change == "new"_L1) {
        // The JSON has no group id, and the page id is cleared as well, so neither the group nor
        // its page carries an id.
        in.open = group(uR"({"name": "", "pages": [)"_s + pageJson(0, u"small"_s) + u"]}"_s);
        in.open->pages.first().id.reset();
        in.dirty = true;
    }
    const QList<RmGroupTile> tiles = rmGroupTiles(in);
    QStringList gotNames, gotMetas, gotBadges;
    int gotSelected = -1;
    for (int i = 0; i < tiles.size(); ++i) {
        const RmGroupTile &tile = tiles.at(i);
        // Maps empty names to the unnamed label, as the expected rows do.
        gotNames << (tile.name.isEmpty() ? u"（未命名）"_s : tile.name);
        gotMetas << QString::number(tile.pageCount) + u' ' + tile.sizeText + u' ' + tile.timeText;
        // An unsaved tile shows the unsaved label; every other tile shows its status text for its
        // default flag. "*" is added for the default tile and "•" for a dirty one.
        gotBadges << (tile.unsaved ? u"尚未儲存"_s : richMenuStatusText(tile.status, tile.isDefault))
                         + (tile.isDefault ? u"*"_s : u""_s) + (tile.dirty ? u"•"_s : u""_s);
        // Fails as soon as a second tile claims to be selected, so at most one tile is selected.
        if (tile.selected) {
            QCOMPARE(gotSelected, -1);
            gotSelected = i;
        }
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotMetas, metas);
    QCOMPARE(gotBadges, badges);
    QCOMPARE(gotSelected, selected);
}

// Checks that present() updates the list model in place: a state that is the same sends nothing, a
// changed tile sends one dataChanged, and only a change in which groups are listed resets the
// model.
void TestRichMenuPage::tilesUpdateInPlace()
{
    RmPageLayout layout;
    layout.resize(1400, 800);
    layout.show();
    RmPageView v = threeGroups();
    layout.present(v);
    RmGroupListModel *model = layout.listPane()->model();
    QCOMPARE(model->rowCount(), 3);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    // The same state again announces nothing.
    layout.present(v);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 0);

    // Renaming the open group repaints its tile alone.
    v.group = v.group->copyWith({.name = u"夏季新名"_s});
    v.dirty = true;
    layout.present(v);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(model->tiles().at(1).name, u"夏季新名"_s);

    // Busy and back: the tiles paint alike, nothing is announced.
    changes.clear();
    // Setting busy and then clearing it again must not send dataChanged for any tile.
    v.busy = u"儲存中…"_s;
    layout.present(v);
    v.busy.reset();
    layout.present(v);
    QCOMPARE(changes.count(), 0);

    // A group that leaves the list changes the rows: a reset.
    v.groups.removeLast();
    // One fewer group resets the model once, and the count label follows the new row count of 2.
    layout.present(v);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(layout.listPane()->countText()->text(), u"2"_s);
}

// Checks that the thumbnail decoder answers from a cache and decodes on another thread. A first
// call returns a null image and queues one job; a repeat call for the same page, bytes and size
// queues nothing more. Once decoded fires, the image comes back scaled to 112×76.
void TestRichMenuPage::thumbnailsDecodeOffThread()
{
    RmThumbDecoder decoder;
    const RichMenu page(u"主選單"_s, u"large"_s);
    // 2500×1686 is close in shape to 112×76 (about 1.48 against 1.47). Because the picture is one
    // solid colour, the centre pixel at (56, 38) keeps red 200 however it is scaled.
    const QByteArray bytes = pngBytes(2500, 1686, QColor(200, 40, 40));
    QSignalSpy decoded(&decoder, &RmThumbDecoder::decoded);
    // The first ask only starts the work: nothing is decoded on this thread.
    QVERIFY(decoder.image(page, bytes, QSize(112, 76)).isNull());
    QCOMPARE(decoder.pending(), 1);
    QVERIFY(decoder.image(page, bytes, QSize(112, 76)).isNull());
    QCOMPARE(decoder.pending(), 1);
    QVERIFY(decoded.wait(20000));
    const QImage image = decoder.image(page, bytes, QSize(112, 76));
    QCOMPARE(image.size(), QSize(112, 76));
    QCOMPARE(QColor(image.pixel(56, 38)).red(), 200);
    // Other bytes for the same page are a new picture; bytes that are no
    // picture end as none, asked once.
    const QByteArray junk("not a picture");
    // Different bytes for the same page miss the cache and start a new job. When that job ends
    // without a picture, later calls return null without queueing again, so pending drops to 0.
    QVERIFY(decoder.image(page, junk, QSize(112, 76)).isNull());
    QVERIFY(decoded.wait(20000));
    QVERIFY(decoder.image(page, junk, QSize(112, 76)).isNull());
    QCOMPARE(decoder.pending(), 0);
}

// A thumbnail that arrives repaints its own tile, not the whole list.
void TestRichMenuPage::thumbnailRepaintsItsTile()
{
    // The layout is shown only after the paint filter and the decoded hook are in place, so the
    // first decode and its repaint are both recorded.
    RmPageLayout layout;
    layout.resize(1400, 800);
    RmPageView v = threeGroups();
    const QByteArray bytes = pngBytes(2500, 1686, QColor(40, 120, 200));
    // Only page 130 has a picture. listed(3, …) builds its first page with pageJson(30), and 100 +
    // 30 = 130, so the picture belongs to row 2.
    v.imageOf = [bytes](const RichMenu &p) -> std::optional<QByteArray> {
        if (p.id == 130)  // the first page of "舊版", the third tile
            return bytes;
        return std::nullopt;
    };
    layout.present(v);
    RmGroupListView *view = layout.listPane()->view();
    PaintRects paints;
    view->viewport()->installEventFilter(&paints);
    // Stays -1 until decoded fires, then records how many paints had happened by that moment.
    // Every paint after it must therefore come from the new picture.
    qsizetype mark = -1;
    QObject context;
    // The connection is tied to context, so the lambda, which captures locals by reference, is
    // disconnected when context is destroyed at the end of the test.
    connect(layout.listPane()->decoder(), &RmThumbDecoder::decoded, &context, [&] { mark = paints.rects.size(); });
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    // Waits up to 20 s for the decode, then for at least one later paint. Each of those later
    // paints must cover exactly the 84-pixel-high row 2 and nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(mark >= 0, 20000);
    QTRY_VERIFY(paints.rects.size() > mark);
    const QRect tile = view->visualRect(layout.listPane()->model()->index(2));
    QCOMPARE(tile.height(), 84);
    for (qsizetype i = mark; i < paints.rects.size(); ++i)
        QCOMPARE(paints.rects.at(i), tile);
    // And the picture is in it.
    const QImage shot = view->viewport()->grab().toImage();
    // The picture's centre comes from the delegate's thumbRect for that tile. It is scaled by the
    // grab's device pixel ratio so the pixel lookup also works on high-DPI screens.
    const QPoint mid = RmGroupTileDelegate::thumbRect(tile, layout.listPane()->model()->tiles().at(2)).center().toPoint();
    const QColor c = shot.pixelColor(mid * shot.devicePixelRatio());
    // The picture was filled with (40, 120, 200), so its blue must clearly exceed its red; the
    // colour name is printed on failure.
    QVERIFY2(c.blue() > c.red() + 60, qPrintable(c.name()));
}

// ---- body

void TestRichMenuPage::bodyStates_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("withGroups");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("notice");  // the list's notice, when shown

    // A skeleton shows only while loading with no groups. A reload keeps the lists, an error page
    // appears only when no groups are known, and with groups a failure becomes a notice whose text
    // is the error with a prefix.
    QTest::newRow("first load") << true << u""_s << false << u"skeleton"_s << u""_s;
    QTest::newRow("reload with groups") << true << u""_s << true << u"lists"_s << u""_s;
    QTest::newRow("first load failed") << false << u"無法連線到雲端客服，請檢查網路"_s << false << u"error"_s << u""_s;
    QTest::newRow("reload failed") << false << u"伺服器發生錯誤"_s << true << u"lists"_s << u"更新失敗：伺服器發生錯誤"_s;
    QTest::newRow("no groups") << false << u""_s << false << u"lists"_s << u""_s;
}

void TestRichMenuPage::bodyStates()
{
    QFETCH(bool, loading);
    QFETCH(QString, error);
    QFETCH(bool, withGroups);
    QFETCH(QString, state);
    QFETCH(QString, notice);
    RmPageLayout layout;
    layout.resize(1400, 800);
    layout.show();
    // With no groups, the default view gets loading and the error from the row, so the rows with
    // no groups exercise the skeleton, the error page and the empty list.
    RmPageView v = withGroups ? threeGroups() : RmPageView{};
    v.loading = loading;
    if (!error.isEmpty())
        v.loadError = error;
    layout.present(v);
    QCOMPARE(layout.bodyState(), state);
    // The error page is an EmptyState with a fixed title, a Text holding the load error exactly,
    // and one button; each click on that button emits retryRequested once.
    if (state == "error"_L1) {
        auto *view = qobject_cast<kit::EmptyState *>(layout.errorView());
        QVERIFY(view);
        QCOMPARE(view->title(), u"無法載入圖文選單"_s);
        QVERIFY(!view->findChildren<kit::Text *>().isEmpty());
        bool hasMessage = false;
        for (auto *t : view->findChildren<kit::Text *>())
            hasMessage = hasMessage || t->text() == error;
        QVERIFY(hasMessage);
        QSignalSpy retry(&layout, &RmPageLayout::retryRequested);
        auto *button = view->findChild<kit::Button *>();
        QVERIFY(button);
        QCOMPARE(button->text(), u"重試"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(retry.count(), 1);
    }
    // In the lists state, the notice is visible only when the row expects one. The list's empty
    // state and the editor's empty panel both appear only when there are no groups.
    if (state == "lists"_L1) {
        QCOMPARE(layout.listPane()->errorNotice()->isVisibleTo(&layout), !notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(layout.listPane()->errorNotice()->message(), notice);
        QCOMPARE(layout.listPane()->showsEmptyState(), !withGroups);
        // Without an open group the editor offers a new one.
        QCOMPARE(layout.editorEmpty()->isVisibleTo(&layout), !withGroups);
    }
}

void TestRichMenuPage::pickerBelow1180_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("list");
    // 1180 still shows the list; 1179, the first width below it, switches to the picker.
    QTest::newRow("1180") << 1180 << true;
    QTest::newRow("1179") << 1179 << false;
    QTest::newRow("900") << 900 << false;
}

// At each width, checks whether the list or the picker is shown. Below the threshold it also opens
// the picker, chooses a group from it, and checks that names in the compact header are not cut
// short.
void TestRichMenuPage::pickerBelow1180()
{
    QFETCH(int, width);
    QFETCH(bool, list);
    RmPageLayout layout;
    layout.resize(width, 800);
    layout.show();
    layout.present(threeGroups());
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QCOMPARE(layout.listShown(), list);
    RmEditorHeader *header = layout.editorHeader();
    // The header's title text belongs to the wide layout and the picker anchor to the narrow one,
    // so exactly one of them is visible.
    QCOMPARE(header->titleText()->isVisible(), list);
    QCOMPARE(header->pickerAnchor()->isVisible(), !list);
    if (list)
        return;
    // The picker lists the groups in list order, the open one checked; a
    // choice asks for that group.
    QSignalSpy chosen(&layout, &RmPageLayout::groupIdChosen);
    QTest::mouseClick(header->pickerAnchor(), Qt::LeftButton);
    QFrame *picker = header->picker();
    QVERIFY(picker);
    QTRY_VERIFY(picker->isVisible());
    QStringList rows;
    for (QWidget *w : picker->findChildren<RmHoverRow *>())
        rows << w->objectName();
    // Rows are named rmPick_ followed by the group id, in list order 7, 9, 3, with the add row
    // last. Clicking rmPick_3 emits groupIdChosen with 3.
    QCOMPARE(rows, (QStringList{u"rmPick_7"_s, u"rmPick_9"_s, u"rmPick_3"_s, u"rmPickAdd"_s}));
    auto *row = picker->findChild<RmHoverRow *>(u"rmPick_3"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().at(0).toLongLong(), 3);

    // With room to spare a name shows whole, not cut by a rounding of its
    // width: the anchor keeps 34 for its margins and arrow.
    QAbstractButton *anchor = header->pickerAnchor();
    // Covers Chinese names of different lengths and a Latin name. For each one, the test waits
    // until the anchor has settled at its size hint, then checks that eliding the name to the
    // anchor's text room leaves it unchanged.
    for (const QString &name : {u"夏季草稿"_s, u"晨光沙龍主選單"_s, u"新品體驗選單"_s, u"Spring menu 2"_s}) {
        RmHeaderInput in;
        in.compact = true;
        in.name = name;
        header->setInput(in);
        QTRY_COMPARE(anchor->width(), anchor->sizeHint().width());
        QCOMPARE(QFontMetrics(anchor->font()).elidedText(name, Qt::ElideRight, anchor->width() - 34), name);
    }
}

// Runs the same layout busy and then idle. The chosen counts carry over between the two passes:
// clicks and Return keys while busy add nothing, and the idle pass adds one emission for the click
// and one for the key.
void TestRichMenuPage::busyDisables()
{
    RmPageLayout layout;
    layout.resize(1400, 800);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    RmPageView v = threeGroups();
    v.dirty = true;
    QSignalSpy chosen(&layout, &RmPageLayout::groupChosen);
    for (const bool busy : {true, false}) {
        v.busy = busy ? std::optional<QString>(u"正在發布到 LINE（1 頁）…"_s) : std::nullopt;
        layout.present(v);
        // Read again after each present(), because the tile rectangles may move once the busy
        // state changes.
        const QRect third = layout.listPane()->view()->visualRect(layout.listPane()->model()->index(2));
        QVERIFY(third.isValid());
        QCOMPARE(layout.refreshButton()->isEnabled(), !busy);
        QCOMPARE(layout.pageMoreButton()->isEnabled(), !busy);
        QCOMPARE(layout.newGroupButton()->isEnabled(), !busy);
        for (const auto a : {RmEditorHeader::Action::image, RmEditorHeader::Action::test, RmEditorHeader::Action::save,
                             RmEditorHeader::Action::publish})
            QCOMPARE(layout.editorHeader()->button(a)->isEnabled(), !busy);
        QCOMPARE(layout.editorHeader()->moreButton()->isEnabled(), !busy);
        QCOMPARE(layout.busyBar()->isVisible(), busy);
        if (busy)
            QCOMPARE(layout.busyBar()->label(), u"正在發布到 LINE（1 頁）…"_s);
        QTest::mouseClick(layout.listPane()->view()->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(chosen.count(), busy ? 0 : 1);
        // Return on the current index exercises the keyboard path, which must be blocked while
        // busy just like the mouse click.
        layout.listPane()->view()->setCurrentIndex(layout.listPane()->model()->index(2));
        QTest::keyClick(layout.listPane()->view(), Qt::Key_Return);
        QCOMPARE(chosen.count(), busy ? 0 : 2);
    }
    // The first emission came from the idle click on row 2, the archived group with id 3.
    QCOMPARE(chosen.first().at(0).value<RichMenuGroup>().id, std::optional<qint64>(3));
}

void TestRichMenuPage::headerButtons_data()
{
    // The row's id chooses the open group: 7 is the default and locked, 9 is a draft, and 0 builds
    // a new group from JSON.
    QTest::addColumn<int>("groupId");  // 0: a new group
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("deleteEntry");  // "-" when disabled

    // The locked default shows only the copy-to-new-draft button, keeps save disabled, and has a
    // disabled delete entry that explains why. A "-" prefix stands for disabled.
    QTest::newRow("default group") << 7 << false << QStringList{u"複製成新草稿"_s} << false << u"1 頁・大版 2500×1686"_s
                                   << u"-刪除（使用中的選單不可刪）"_s;
    QTest::newRow("clean draft") << 9 << false << QStringList{u"背景圖"_s, u"傳給測試帳號"_s, u"儲存草稿"_s, u"發布"_s}
                                 << false << u"1 頁・大版 2500×1686"_s << u"刪除選單"_s;
    QTest::newRow("edited draft") << 9 << true
                                  << QStringList{u"背景圖"_s, u"傳給測試帳號"_s, u"儲存草稿"_s, u"發布"_s} << true
                                  << u"1 頁・大版 2500×1686・有未儲存的修改"_s << u"刪除選單"_s;
    // A new small group reports 2500×843, can be saved because it is dirty, and offers to discard
    // instead of delete.
    QTest::newRow("new group") << 0 << true << QStringList{u"背景圖"_s, u"傳給測試帳號"_s, u"儲存草稿"_s, u"發布"_s}
                               << true << u"1 頁・小版 2500×843"_s << u"捨棄這個新選單"_s;
}

void TestRichMenuPage::headerButtons()
{
    QFETCH(int, groupId);
    QFETCH(bool, dirty);
    QFETCH(QStringList, buttons);
    QFETCH(bool, saveEnabled);
    QFETCH(QString, info);
    QFETCH(QString, deleteEntry);
    RmPageLayout layout;
    layout.resize(1400, 800);
    layout.show();
    RmPageView v = threeGroups();
    // A group built without an id stands for the new group; otherwise the test opens the listed
    // group whose id matches the row. Only group 7 is locked.
    if (groupId == 0)
        v.group = group(uR"({"name": "新選單", "pages": [)"_s + pageJson(0, u"small"_s) + u"]}"_s);
    else
        for (const RichMenuGroup &g : std::as_const(v.groups))
            if (g.id == groupId)
                v.group = g;
    v.locked = groupId == 7;
    v.dirty = dirty;
    layout.present(v);
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    RmEditorHeader *header = layout.editorHeader();
    QVERIFY(header->labelled());
    QStringList shown;
    // Collects the texts of the visible buttons for each action value from 0 up to publish, in
    // enum order, so the expected list follows that order.
    for (int a = 0; a <= int(RmEditorHeader::Action::publish); ++a)
        if (header->button(RmEditorHeader::Action(a))->isVisible())
            shown << header->button(RmEditorHeader::Action(a))->text();
    QCOMPARE(shown, buttons);
    QCOMPARE(header->button(RmEditorHeader::Action::save)->isEnabled(), saveEnabled);
    QCOMPARE(header->infoText()->text(), info);
    QMenu *menu = header->buildMoreMenu();
    QAction *remove = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == "delete"_L1)
            remove = a;
    QVERIFY(remove);
    QCOMPARE((remove->isEnabled() ? u""_s : u"-"_s) + remove->text(), deleteEntry);
    // The same view again, as every edit of the areas brings it, neither lays
    // out nor repaints the header.
    PaintRects paints;
    header->installEventFilter(&paints);
    for (QWidget *w : header->findChildren<QWidget *>())
        w->installEventFilter(&paints);
    // Once the first show has finished painting.
    for (int i = 0; i < 40; ++i) {
        paints.rects.clear();
        QTest::qWait(50);
        if (paints.rects.isEmpty())
            break;
    }
    QCOMPARE(paints.rects, QList<QRect>{});
    // The same view is presented again, and the queued events are then processed, so any deferred
    // layout or paint would have happened before the check.
    layout.present(v);
    QCoreApplication::processEvents();
    QCOMPARE(paints.rects, QList<QRect>{});
}

// ---- the page against the stand-in

void TestRichMenuPage::orderShownFromTheStandin()
{
    auto page = openPage();
    QTRY_VERIFY_WITH_TIMEOUT(page->layoutView()->bodyState() == "lists"_L1, 20000);
    // In use first, archived last, newest change first between; the group
    // in use opens, locked: copying is its only action.
    QCOMPARE(tileNames(*page), (QStringList{u"使用中*"_s, u"測試七"_s, u"草稿五"_s, u"草稿三"_s, u"舊版"_s}));
    QCOMPARE(page->layoutView()->listPane()->countText()->text(), u"5"_s);
    const auto &tiles = page->layoutView()->listPane()->model()->tiles();
    QVERIFY(tiles.first().isDefault);
    QCOMPARE(richMenuStatusText(tiles.first().status, tiles.first().isDefault), u"使用中"_s);
    RmEditorHeader *header = page->layoutView()->editorHeader();
    QVERIFY(header->button(RmEditorHeader::Action::duplicate)->isVisible());
    QVERIFY(!header->button(RmEditorHeader::Action::publish)->isVisible());
    // A tap on another tile opens it: its tile is selected, its name heads
    // the editor.
    RmGroupListView *view = page->layoutView()->listPane()->view();
    // Row 2 is group 23, so clicking it moves the "*" there and puts its name in the editor title,
    // where publish now shows.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(page->layoutView()->listPane()->model()->index(2)).center());
    QTRY_COMPARE(tileNames(*page), (QStringList{u"使用中"_s, u"測試七"_s, u"草稿五*"_s, u"草稿三"_s, u"舊版"_s}));
    QCOMPARE(header->titleText()->text(), u"草稿五"_s);
    QVERIFY(header->button(RmEditorHeader::Action::publish)->isVisible());
}

// The switches make the groups request answer with status 500, so the first load ends in the error
// page. Clearing the switches and pressing the retry button reloads all five seeded groups and
// leaves no notice.
void TestRichMenuPage::loadErrorAndRetry()
{
    QVERIFY(m_standin->setSwitches(uR"({"rich_menu_groups": 500})"_s));
    auto page = openPage();
    RmPageLayout *layout = page->layoutView();
    QTRY_VERIFY_WITH_TIMEOUT(layout->bodyState() == "error"_L1, 20000);
    auto *view = qobject_cast<kit::EmptyState *>(layout->errorView());
    QVERIFY(view);
    QCOMPARE(view->title(), u"無法載入圖文選單"_s);
    QVERIFY(m_standin->setSwitches(u"{}"_s));
    QTest::mouseClick(view->findChild<kit::Button *>(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(layout->bodyState() == "lists"_L1, 20000);
    QCOMPARE(layout->listPane()->model()->rowCount(), 5);
    QVERIFY(!layout->listPane()->errorNotice()->isVisibleTo(layout));

    // A reload that fails keeps the list and says so above it, until a
    // later load succeeds.
    QVERIFY(m_standin->setSwitches(uR"({"rich_menu_groups": 500})"_s));
    // The refresh button reloads while groups are already listed; on failure the list and its five
    // rows stay, and the notice shows the prefixed error.
    QTest::mouseClick(layout->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(layout->listPane()->errorNotice()->isVisibleTo(layout), 20000);
    QVERIFY(layout->listPane()->errorNotice()->message().startsWith(u"更新失敗："_s));
    QCOMPARE(layout->bodyState(), u"lists"_s);
    QCOMPARE(layout->listPane()->model()->rowCount(), 5);
    QVERIFY(m_standin->setSwitches(u"{}"_s));
    QTest::mouseClick(layout->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!layout->listPane()->errorNotice()->isVisibleTo(layout), 20000);
}

// Opens group 23 on the live page, then edits it through the state. The spies are read without
// waiting, so updateGroup must send its single dataChanged for row 2 synchronously. The header
// keeps the same object while its title, info text and save button follow the edit.
void TestRichMenuPage::stateChangesUpdateInPlace()
{
    auto page = openPage();
    RmPageLayout *layout = page->layoutView();
    QTRY_VERIFY_WITH_TIMEOUT(layout->bodyState() == "lists"_L1, 20000);
    RmGroupListModel *model = layout->listPane()->model();
    QTest::mouseClick(layout->listPane()->view()->viewport(), Qt::LeftButton, {},
                      layout->listPane()->view()->visualRect(model->index(2)).center());
    QTRY_COMPARE(page->state()->group()->name, u"草稿五"_s);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QWidget *headerBefore = layout->editorHeader();
    page->state()->updateGroup([](const RichMenuGroup &g) { return g.copyWith({.name = u"草稿五改"_s}); });
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(model->tiles().at(2).name, u"草稿五改"_s);
    QVERIFY(model->tiles().at(2).dirty);
    QCOMPARE(layout->editorHeader(), headerBefore);
    QCOMPARE(layout->editorHeader()->titleText()->text(), u"草稿五改"_s);
    QVERIFY(layout->editorHeader()->infoText()->text().endsWith(u"・有未儲存的修改"_s));
    QVERIFY(layout->editorHeader()->button(RmEditorHeader::Action::save)->isEnabled());
}

// run() shows the label as busy and hands the starter a Finish callback; keeping that callback
// unsent holds the operation open. While it is open, refresh, new group and more are disabled, and
// a tap on row 3 leaves the default group open. Calling finish with no value ends the busy state.
void TestRichMenuPage::runningOperationDisables()
{
    auto page = openPage();
    RmPageLayout *layout = page->layoutView();
    QTRY_VERIFY_WITH_TIMEOUT(layout->bodyState() == "lists"_L1, 20000);
    RichMenuPageState::Finish finish;
    page->state()->run(u"刪除中…"_s, [&finish](RichMenuPageState::Finish f) { finish = std::move(f); });
    QVERIFY(finish);
    QVERIFY(!layout->refreshButton()->isEnabled());
    QVERIFY(!layout->newGroupButton()->isEnabled());
    QVERIFY(!layout->editorHeader()->moreButton()->isEnabled());
    QVERIFY(layout->busyBar()->isVisible());
    QCOMPARE(layout->busyBar()->label(), u"刪除中…"_s);
    // A tap on a tile changes nothing while the operation runs.
    QTest::mouseClick(layout->listPane()->view()->viewport(), Qt::LeftButton, {},
                      layout->listPane()->view()->visualRect(layout->listPane()->model()->index(3)).center());
    QCOMPARE(page->state()->group()->name, u"使用中"_s);
    finish(std::nullopt);
    QVERIFY(!page->state()->busy());
    QVERIFY(layout->refreshButton()->isEnabled());
    QVERIFY(!layout->busyBar()->isVisible());
}

// ---- screenshots

void TestRichMenuPage::screenshots()
{
    // Runs only when this variable names an output directory; otherwise the test is skipped. The
    // guard puts the light theme back on every exit once the theme has been changed.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // Pictures with labels, as a shop would upload them.
    const auto picture = [](int hue, const QString &size) {
        const int h = richMenuHeight(size);
        QImage img(2500, h, QImage::Format_RGB32);
        QPainter p(&img);
        const QStringList labels{u"預約"_s, u"菜單"_s, u"優惠"_s, u"地圖"_s, u"官網"_s, u"聯絡我們"_s};
        const int rows = size == "small"_L1 ? 1 : 2;
        for (int i = 0; i < 3 * rows; ++i) {
            const QRect cell((i % 3) * 833, (i / 3) * (h / rows), 834, h / rows);
            p.fillRect(cell, QColor::fromHsv((hue + i * 14) % 360, 90, 235 - (i % 2) * 18));
            QFont f = p.font();
            f.setPixelSize(150);
            p.setFont(f);
            p.setPen(QColor(40, 40, 40));
            p.drawText(cell, Qt::AlignCenter, labels.at(i));
        }
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPG", 85);
        return bytes;
    };
    QHash<QString, QByteArray> pictures;
    RmPageView v = threeGroups();
    // Adds a small testing group updated one day (86400 s) earlier at row 2, and a two-page draft
    // with no time at row 3, so the shots show more tile variants.
    v.groups.insert(2, listed(11, u"小版快速選單"_s, u"testing"_s, march5() - 86400, {u"small"_s}));
    v.groups.insert(3, listed(12, u"週年慶活動（兩頁）"_s, u"draft"_s, std::nullopt, {u"large"_s, u"small"_s}));
    int hue = 20;
    // Each page gets its own picture keyed by localKey, with the hue stepping by 47 so that
    // neighbouring pictures differ.
    for (const RichMenuGroup &g : std::as_const(v.groups))
        for (const RichMenu &p : g.pages) {
            pictures.insert(p.localKey, picture(hue, p.size));
            hue += 47;
        }
    v.imageOf = [&pictures](const RichMenu &p) -> std::optional<QByteArray> {
        if (pictures.contains(p.localKey))
            return pictures.value(p.localKey);
        return std::nullopt;
    };
    // Waits for the decoder to have no queued jobs and then 100 ms more for the repaint, so the
    // saved image shows the thumbnails.
    const auto shoot = [&dir](RmPageLayout &layout, const QString &name) {
        // Thumbnails decode on worker threads first.
        QTest::qWait(400);
        QTRY_VERIFY(layout.listPane()->decoder()->pending() == 0);
        QTest::qWait(100);
        QVERIFY(layout.grab().save(dir + u"/richmenu_page_"_s + name + u".png"_s));
    };
    // For each theme and width, one fresh layout is put through seven states, each saved as its
    // own file: the locked default, an edited draft, a busy new group, a failed reload, a failed
    // first load, the empty list and the skeleton.
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (const int width : {1400, 1179}) {
            const QString tag = (dark ? u"dark_"_s : u"light_"_s) + QString::number(width);
            RmPageLayout layout;
            layout.resize(width, 860);
            layout.show();
            QVERIFY(QTest::qWaitForWindowExposed(&layout));
            RmPageView shown = v;
            shown.group = v.groups.at(0);
            shown.locked = true;
            layout.present(shown);
            shoot(layout, u"default_"_s + tag);
            shown = v;
            shown.dirty = true;
            shown.group = shown.group->copyWith({.name = u"夏季草稿（修改中）"_s});
            layout.present(shown);
            shoot(layout, u"edited_"_s + tag);
            RichMenuGroup fresh = group(uR"({"name": "新的圖文選單", "pages": [)"_s + pageJson(0) + u"]}"_s);
            fresh.pages.first().id.reset();
            shown = v;
            shown.group = fresh;
            shown.dirty = true;
            shown.busy = u"正在發布到 LINE（1 頁）…"_s;
            layout.present(shown);
            shoot(layout, u"new_busy_"_s + tag);
            shown = v;
            shown.loadError = u"無法連線到雲端客服，請檢查網路"_s;
            layout.present(shown);
            shoot(layout, u"reload_failed_"_s + tag);
            RmPageView failed;
            failed.loading = false;
            failed.loadError = u"無法連線到雲端客服，請檢查網路"_s;
            layout.present(failed);
            shoot(layout, u"load_error_"_s + tag);
            RmPageView none;
            none.loading = false;
            layout.present(none);
            shoot(layout, u"empty_"_s + tag);
            RmPageView first;
            layout.present(first);
            QVERIFY(layout.grab().save(dir + u"/richmenu_page_skeleton_"_s + tag + u".png"_s));
            // Only below the list threshold is the picker shown; it is opened, saved and closed
            // again so the next layout starts without it.
            if (width < RmPageLayout::kListFrom) {
                layout.present(v);
                QTest::mouseClick(layout.editorHeader()->pickerAnchor(), Qt::LeftButton);
                QTRY_VERIFY(layout.editorHeader()->picker() && layout.editorHeader()->picker()->isVisible());
                QTest::qWait(100);
                QVERIFY(layout.editorHeader()->picker()->grab().save(dir + u"/richmenu_page_picker_"_s + tag
                                                                        + u".png"_s));
                layout.editorHeader()->picker()->close();
            }
        }
    }
    // The page on the stand-in with the confirmations of rollback and delete.
    const auto dialogShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<kit::AppDialog *>(w); d && d->isVisible())
                return d;
        return static_cast<kit::AppDialog *>(nullptr);
    };
    // Opens the live page at each theme and width, opens the seeded draft by its name and saves
    // the page. It then raises the delete and rollback confirmations one after the other by
    // emitting their signals, waiting for each dialog to close after rejecting it.
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (const int width : {1400, 1179}) {
            const QString tag = (dark ? u"dark_"_s : u"light_"_s) + QString::number(width);
            m_host->resize(width, 860);
            auto page = openPage(width);
            QTRY_VERIFY_WITH_TIMEOUT(page->layoutView()->bodyState() == "lists"_L1, 20000);
            for (const RichMenuGroup &g : page->state()->groups())
                if (g.name == u"草稿五"_s)
                    page->state()->select(g);
            QTest::qWait(300);
            QVERIFY(page->grab().save(dir + u"/richmenu_page_standin_"_s + tag + u".png"_s));
            Q_EMIT page->layoutView()->deleteRequested();
            QTRY_VERIFY(dialogShown());
            QTest::qWait(200);
            QVERIFY(dialogShown()->grab().save(dir + u"/richmenu_page_delete_"_s + tag + u".png"_s));
            dialogShown()->reject();
            QTRY_VERIFY(!dialogShown());
            Q_EMIT page->layoutView()->rollbackRequested();
            QTRY_VERIFY(dialogShown());
            QTest::qWait(200);
            QVERIFY(dialogShown()->grab().save(dir + u"/richmenu_page_rollback_"_s + tag + u".png"_s));
            dialogShown()->reject();
            QTRY_VERIFY(!dialogShown());
        }
    }
}

// QTEST_MAIN creates the QApplication and runs the private slots in the order they are declared,
// calling init and cleanup around each one and running each _data slot before its test.
QTEST_MAIN(TestRichMenuPage)
#include "tst_richmenu_page.moc"
