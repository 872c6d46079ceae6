// Saving a rich-menu group over HTTP to a canned Worker that logs every
// request: the requests a saved group's changes make, in order; a new
// group with its pictures; the ways a new page's id is found; and what a
// save that stops part-way leaves for the rebase.
#include "canned_http_server.h"
#include "features/richmenu/data/richmenu_page_rules.h"
#include "features/richmenu/data/richmenu_saver.h"
#include "core/worker_api.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;
using Canned = testsupport::CannedHttpServer;

// Registers RichMenuGroup with Qt's meta-type system so savedGroup_data can put whole groups into
// a QTest data column.
Q_DECLARE_METATYPE(models::RichMenuGroup)

namespace {

// Upper bound for a save to report through onDone; every request goes to a local server, so
// hitting this bound means the save stalled.
constexpr int kWaitMs = 20000;

// A page with an id belongs to group 7, like the Worker's copy; a page without one has no group
// and counts as new, to be added. Each page has one 500×500 area at the origin.
RichMenu page(std::optional<qint64> id, const QString &key, const QString &name)
{
    RichMenu::Options o;
    o.id = id;
    o.groupId = id ? std::optional<qint64>(7) : std::nullopt;
    o.localKey = key;
    o.areas = {RichMenuArea{0, 0, 500, 500, defaultActionFor(1)}};
    return RichMenu(name, u"large"_s, o);
}

// The Worker's copy: group 7 "春季" with pages 11, 12, 13.
RichMenuGroup saved()
{
    RichMenuGroup g;
    g.id = 7;
    g.name = u"春季"_s;
    // The saved pages' local keys are p11, p12 and p13, while the tests key new pages n1 and n2. A
    // keyToId lookup of n1 can therefore only hit an added page.
    g.pages = {page(11, u"p11"_s, u"一"_s), page(12, u"p12"_s, u"二"_s), page(13, u"p13"_s, u"三"_s)};
    return g;
}

// A Worker that answers every rich-menu request and writes it down as
// "METHOD path [what the body says]".
struct FakeWorker
{
    // One line per request, in arrival order. Tests compare the whole list, so the wording built
    // in answer() is itself what is asserted.
    QStringList log;
    // Id handed to each page add, then bumped: the first add gets 40 and the second 41. That is
    // why the expected reorder and image paths use 40 and 41.
    int nextPage = 40;
    // Page-add reply template; its %1 takes nextPage. newPageId swaps in other shapes to test how
    // the saver finds the new id.
    QByteArray addReply = R"({"ok":true,"page":{"id":%1}})";
    QByteArray createReply;
    QByteArray listReply = R"({"ok":true,"items":[]})";
    // Compared with the log size before the line is appended, so 0 fails the very first request
    // and -1 never matches.
    int failAt = -1; // this request (from 0) fails
    QByteArray failBody = R"({"ok":false,"error":"server","message":"上傳失敗"})";
    int failStatus = 500;

    // Sums up a request from the JSON fields present in its body, logs it, and then picks a reply.
    // The failing request is logged like any other, so it is always the log's last line when a
    // save stops there.
    Canned::Response answer(const Canned::Request &r)
    {
        const QString path = QString::fromUtf8(r.target);
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        QString line = QString::fromUtf8(r.method) + u' ' + path;
        // A name is logged only when the body has no pages. Creating a group sends its pages and
        // shows as pages=N; a rename shows as name=.
        if (body.contains(u"name"_s) && !body.contains(u"pages"_s))
            line += u" name="_s + body.value(u"name"_s).toString();
        if (body.contains(u"page_name"_s))
            line += u" page="_s + body.value(u"page_name"_s).toString();
        if (body.contains(u"page_ids"_s)) {
            QStringList ids;
            for (const QJsonValue &v : body.value(u"page_ids"_s).toArray())
                ids << QString::number(v.toInteger());
            line += u" order="_s + ids.join(u',');
        }
        if (body.contains(u"pages"_s))
            line += u" pages="_s + QString::number(body.value(u"pages"_s).toArray().size());
        // The raw upload body is logged as text with its content type, which is why tests pass
        // short byte strings like "PNG2" as pictures.
        if (path.endsWith(u"/image"_s))
            line += u" bytes="_s + QString::fromUtf8(r.body) + u' ' + QString::fromUtf8(r.headers.value("content-type"));
        // Taken before the append, so failAt counts requests from 0.
        const int n = int(log.size());
        log << line;
        if (n == failAt)
            return Canned::Response::json(failStatus, failBody);
        // Page adds get ids 40, 41, … in call order. Creating a group gets createReply, every GET
        // gets listReply, and anything else (rename, page save, delete, reorder) gets a bare
        // success.
        if (r.method == "POST" && path.endsWith(u"/pages"_s))
            return Canned::Response::json(200, QString::fromUtf8(addReply).arg(nextPage++).toUtf8());
        if (r.method == "POST" && path == u"/v1/rich-menu-groups"_s)
            return Canned::Response::json(200, createReply);
        if (r.method == "GET")
            return Canned::Response::json(200, listReply);
        return Canned::Response::json(200, R"({"ok":true})");
    }
};

} // namespace

// init gives every test function a fresh FakeWorker and server, so logs, nextPage and failAt never
// carry over from one test to the next.
class TestRichMenuSaver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savedGroup_data();
    void savedGroup();
    void newGroupWithPictures();
    void newGroupPagesDoNotMatch();
    void newPageId_data();
    void newPageId();
    void secondUploadFails();
    void refusalStopsTheSave();

private:
    // Runs one RichMenuSaver to its end and returns its outcome. The busy labels it reports are
    // appended to *labels when labels is given.
    RichMenuSaver::Outcome save(const RichMenuGroup &group, const std::optional<RichMenuGroup> &pristine,
                                const QList<RichMenuSaver::Picture> &pictures, QStringList *labels = nullptr);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<Canned> m_server;
    std::unique_ptr<WorkerApi> m_api;
    FakeWorker m_worker;
};

void TestRichMenuSaver::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start() returns an error text, empty on success; the check stops the whole test case when it
    // is not empty.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Signed in once for the test case; its controller backs each WorkerApi that init builds.
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestRichMenuSaver::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

void TestRichMenuSaver::init()
{
    // Replaces the whole FakeWorker, not just the log, so reply templates and failAt from the
    // previous test are reset.
    m_worker = FakeWorker{};
    m_server = std::make_unique<Canned>();
    QVERIFY(m_server->listen());
    // The handler reads m_worker through this at request time, so a test may change replies or
    // failAt after init and before calling save.
    m_server->setHandler([this](const Canned::Request &r) { return m_worker.answer(r); });
    m_api.reset(WorkerApi::at(m_owner.controller.get(), m_server->baseUrl()));
}

void TestRichMenuSaver::cleanup()
{
    // The API is dropped before the server it points at.
    m_api.reset();
    m_server.reset();
}

RichMenuSaver::Outcome TestRichMenuSaver::save(const RichMenuGroup &group, const std::optional<RichMenuGroup> &pristine,
                                               const QList<RichMenuSaver::Picture> &pictures, QStringList *labels)
{
    std::optional<RichMenuSaver::Outcome> out;
    RichMenuSaver saver(m_api.get(), group, pristine, pictures);
    // Busy labels are collected only when the caller passed a list.
    saver.onBusy = [labels](const QString &label) {
        if (labels)
            *labels << label;
    };
    // out is captured by reference. The saver lives on this frame until the wait below ends, so
    // onDone cannot outlive it.
    saver.onDone = [&](const RichMenuSaver::Outcome &o) { out = o; };
    saver.start();
    // qWaitFor spins the event loop, which is what lets the HTTP replies arrive. On timeout the
    // outcome carries only an error, so the test fails instead of hanging.
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return {OtherError{u"the save did not end"_s}, {}, {}, {}, {}, {}};
    return *out;
}

void TestRichMenuSaver::savedGroup_data()
{
    QTest::addColumn<RichMenuGroup>("edited");
    QTest::addColumn<QStringList>("requests");
    const RichMenuGroup base = saved();
    // Only the name differs from the pristine copy: one PUT, and no reorder because the page order
    // is unchanged.
    QTest::newRow("rename only") << base.copyWith({.name = u"夏季"_s})
                                 << QStringList{u"PUT /v1/rich-menu-groups/7 name=夏季"_s};
    // The new page is added first and gets id 40. The reorder then sends it at the front:
    // 40,11,12,13.
    QTest::newRow("added at the front")
        << base.copyWith({.pages = insertPage(base.pages, page(std::nullopt, u"n1"_s, u"新"_s), 0)})
        << QStringList{u"POST /v1/rich-menu-groups/7/pages page=新"_s,
                       u"POST /v1/rich-menu-groups/7/reorder order=40,11,12,13"_s};
    // Moving page 0 to 2 and back restores the saved order. The saver compares against the
    // pristine copy rather than replaying moves, so no request is made at all.
    QTest::newRow("moved and back")
        << base.copyWith({.pages = reorderPages(reorderPages(base.pages, 0, 2), 2, 0)}) << QStringList{};
    // Deleting page 12 leaves 11 and 13 in their saved relative order, so a DELETE alone is
    // expected, with no reorder.
    QTest::newRow("middle deleted") << base.copyWith({.pages = removePage(base.pages, 1)})
                                    << QStringList{u"DELETE /v1/rich-menus/12"_s};
    // Everything at once, in the fixed order: name, adds, changes, deletes,
    // order.
    RichMenuGroup all = base.copyWith({.name = u"夏季"_s});
    // Traced: removing 11 leaves [12,13]; 13 is renamed; the new page goes in at index 1, giving
    // [12, new, 13]. The add returns 40, so the order sent is 12,40,13.
    QList<RichMenu> pages = removePage(all.pages, 0);
    pages[1] = pages[1].copyWith({.pageName = u"三改"_s});
    pages = insertPage(pages, page(std::nullopt, u"n1"_s, u"新"_s), 1);
    all = all.copyWith({.pages = pages});
    QTest::newRow("everything") << all
                                << QStringList{u"PUT /v1/rich-menu-groups/7 name=夏季"_s,
                                               u"POST /v1/rich-menu-groups/7/pages page=新"_s,
                                               u"PUT /v1/rich-menus/13 page=三改"_s,
                                               u"DELETE /v1/rich-menus/11"_s,
                                               u"POST /v1/rich-menu-groups/7/reorder order=12,40,13"_s};
}

void TestRichMenuSaver::savedGroup()
{
    QFETCH(RichMenuGroup, edited);
    QFETCH(QStringList, requests);
    QStringList labels;
    // The pristine copy is always saved(), so each row's requests come only from its differences
    // with that copy.
    const RichMenuSaver::Outcome out = save(edited, saved(), {}, &labels);
    QVERIFY2(!out.error, qPrintable(out.error ? errorText(*out.error) : QString()));
    QCOMPARE(m_worker.log, requests);
    QCOMPARE(out.groupId, std::optional<qint64>(7));
    if (qstrcmp(QTest::currentDataTag(), "everything") == 0) {
        // Only the page add and the page save report busy labels; the rename, delete and reorder
        // in the same save report none.
        QCOMPARE(labels, (QStringList{u"新增分頁「新」…"_s, u"儲存分頁「三改」…"_s}));
        // deletedIds lists page 11, and n1 maps to 40, the first id nextPage hands out.
        QCOMPARE(out.deletedIds, QList<qint64>{11});
        QCOMPARE(out.keyToId.value(u"n1"_s), 40);
    }
}

void TestRichMenuSaver::newGroupWithPictures()
{
    // The created group lists page 91 at page_index 0 and 92 at page_index 1. Pictures keyed n1
    // and n2 land on 91 and 92 by their pages' positions in g.pages.
    m_worker.createReply = R"({"ok":true,"group":{"id":9,"name":"新選單","pages":[)"
                           R"({"id":91,"page_index":0},{"id":92,"page_index":1}]}})";
    RichMenuGroup g;
    g.name = u"新選單"_s;
    g.pages = {page(std::nullopt, u"n1"_s, u"一"_s), page(std::nullopt, u"n2"_s, u"二"_s)};
    // Uploaded in the order they were chosen.
    const RichMenuSaver::Outcome out =
        save(g, std::nullopt, {{u"n2"_s, "PNG2", u"image/png"_s}, {u"n1"_s, "JPG1", u"image/jpeg"_s}});
    QVERIFY(!out.error);
    QCOMPARE(m_worker.log, (QStringList{u"POST /v1/rich-menu-groups pages=2"_s,
                                        u"PUT /v1/rich-menus/92/image bytes=PNG2 image/png"_s,
                                        u"PUT /v1/rich-menus/91/image bytes=JPG1 image/jpeg"_s}));
    QCOMPARE(out.groupId, std::optional<qint64>(9));
    QCOMPARE(out.uploadedKeys, (QSet<QString>{u"n1"_s, u"n2"_s}));
    // uploaded maps the Worker's page id to the bytes sent for it.
    QCOMPARE(out.uploaded.value(91), QByteArray("JPG1"));
}

void TestRichMenuSaver::newGroupPagesDoNotMatch()
{
    // The Worker made one page for two: no picture can be placed, and the
    // save must not pass for a complete one.
    m_worker.createReply = R"({"ok":true,"item":{"id":9,"name":"新選單","pages":[{"id":91}]}})";
    // The reply puts the group under "item" with one page for two. groupId is still expected to be
    // 9, so the group is read from that key as well.
    RichMenuGroup g;
    g.name = u"新選單"_s;
    g.pages = {page(std::nullopt, u"n1"_s, u"一"_s), page(std::nullopt, u"n2"_s, u"二"_s)};
    const RichMenuSaver::Outcome out =
        save(g, std::nullopt, {{u"n1"_s, "A", u"image/png"_s}, {u"n2"_s, "B", u"image/png"_s}});
    // Only the create request is made: no picture is uploaded when the page counts disagree.
    QCOMPARE(m_worker.log, QStringList{u"POST /v1/rich-menu-groups pages=2"_s});
    QVERIFY(out.error);
    // The error counts both pictures that could not be placed: 2.
    QCOMPARE(errorText(*out.error), u"選單已建立，但有 2 張背景圖沒有上傳（新頁面對不上），請再儲存一次。"_s);
    QCOMPARE(out.groupId, std::optional<qint64>(9));
    QVERIFY(out.uploadedKeys.isEmpty());

    // Without pictures the same reply is a complete save.
    m_worker.log.clear();
    // With no pictures the same one-page reply needs no placement, so the save passes.
    QVERIFY(!save(g, std::nullopt, {}).error);

    // No group in the reply: the newest listed group of that name.
    m_worker.log.clear();
    m_worker.createReply = R"({"ok":true})";
    m_worker.listReply = R"({"ok":true,"items":[{"id":3,"name":"新選單","pages":[]},)"
                         R"({"id":12,"name":"新選單","pages":[{"id":121,"page_index":0},{"id":122,"page_index":1}]},)"
                         R"({"id":15,"name":"別的","pages":[]}]})";
    // Only n1 has a picture. Group 12 is expected over group 3, which has the same name; group 15
    // is skipped for its name. n1 is at index 0, so it lands on 121, the page with page_index 0.
    const RichMenuSaver::Outcome listed = save(g, std::nullopt, {{u"n1"_s, "A", u"image/png"_s}});
    QVERIFY(!listed.error);
    QCOMPARE(listed.groupId, std::optional<qint64>(12));
    QCOMPARE(m_worker.log, (QStringList{u"POST /v1/rich-menu-groups pages=2"_s, u"GET /v1/rich-menu-groups"_s,
                                        u"PUT /v1/rich-menus/121/image bytes=A image/png"_s}));
}

void TestRichMenuSaver::newPageId_data()
{
    QTest::addColumn<QByteArray>("addReply");
    QTest::addColumn<QByteArray>("listReply");
    // The save is expected to fail when id is 0. requests is the number of requests the Worker
    // logs.
    QTest::addColumn<qint64>("id"); // 0: the save fails
    QTest::addColumn<int>("requests");
    // The id comes straight from the page object under "rich_menu": one request only. Appending at
    // the end needs no reorder in any row.
    QTest::newRow("page object") << QByteArray(R"({"ok":true,"rich_menu":{"id":%1}})") << QByteArray() << qint64(40)
                                 << 1;
    // The whole group comes back instead of one page. 40 is the only id not in the pristine 11,
    // 12, 13, and it is found without another request.
    QTest::newRow("only the whole group")
        << QByteArray(R"({"ok":true,"group":{"id":7,"name":"春季","pages":[{"id":11},{"id":%1},{"id":12},{"id":13}]}})")
        << QByteArray() << qint64(40) << 1;
    // The reply has no usable id, so the saver lists groups (a second request). Group 7 now shows
    // two unknown ids, 57 and 55, and the test expects 57.
    QTest::newRow("from the list") << QByteArray(R"({"ok":true,"x":%1})")
                                   << QByteArray(R"({"ok":true,"items":[{"id":7,"name":"春季","pages":[)"
                                                 R"({"id":11},{"id":12},{"id":13},{"id":57},{"id":55}]}]})")
                                   << qint64(57) << 2;
    // The listed group shows no page beyond the known ones, so no new id is found and the save
    // fails after the POST and the GET.
    QTest::newRow("nowhere") << QByteArray(R"({"ok":true,"x":%1})")
                             << QByteArray(R"({"ok":true,"items":[{"id":7,"name":"春季","pages":[{"id":11}]}]})")
                             << qint64(0) << 2;
}

void TestRichMenuSaver::newPageId()
{
    QFETCH(QByteArray, addReply);
    QFETCH(QByteArray, listReply);
    QFETCH(qint64, id);
    QFETCH(int, requests);
    m_worker.addReply = addReply;
    // An empty column keeps FakeWorker's default empty list.
    if (!listReply.isEmpty())
        m_worker.listReply = listReply;
    RichMenuGroup g = saved();
    g.pages << page(std::nullopt, u"n1"_s, u"新"_s);
    const RichMenuSaver::Outcome out = save(g, saved(), {});
    QCOMPARE(m_worker.log.size(), requests);
    if (!id) {
        QVERIFY(out.error);
        // The error is a variant. Every reply here had status 200, so the 500 in the ApiException
        // is set by the saver itself.
        const auto *e = std::get_if<ApiException>(&*out.error);
        QVERIFY(e);
        QCOMPARE(e->error, u"bad_response"_s);
        QCOMPARE(e->message, u"新增分頁後找不到新頁面，請重新整理"_s);
        QCOMPARE(e->status, 500);
        // A page whose id was not found gets no entry in keyToId.
        QVERIFY(!out.keyToId.contains(u"n1"_s));
        return;
    }
    QVERIFY(!out.error);
    QCOMPARE(out.keyToId.value(u"n1"_s), id);
}

void TestRichMenuSaver::secondUploadFails()
{
    RichMenuGroup g = saved();
    g.pages << page(std::nullopt, u"n1"_s, u"四"_s) << page(std::nullopt, u"n2"_s, u"五"_s);
    // Requests 0 and 1 add pages (ids 40 and 41), 2 uploads picture A, and 3, picture B, fails.
    m_worker.failAt = 3; // two adds, the first picture, then the second fails
    const QList<RichMenuSaver::Picture> pictures{{u"n1"_s, "A", u"image/png"_s}, {u"n2"_s, "B", u"image/png"_s}};
    const RichMenuSaver::Outcome out = save(g, saved(), pictures);
    QCOMPARE(m_worker.log, (QStringList{u"POST /v1/rich-menu-groups/7/pages page=四"_s,
                                        u"POST /v1/rich-menu-groups/7/pages page=五"_s,
                                        u"PUT /v1/rich-menus/40/image bytes=A image/png"_s,
                                        u"PUT /v1/rich-menus/41/image bytes=B image/png"_s}));
    QVERIFY(out.error);
    // errorText shows the message field of the Worker's failure body.
    QCOMPARE(errorText(*out.error), u"上傳失敗"_s);
    QCOMPARE(out.uploadedKeys, QSet<QString>{u"n1"_s});

    // Rebased on the Worker's five pages: the second picture still waits, so
    // the group is unsaved, and a new save adds no page again.
    const QList<RichMenu> pages = rebaseRichMenuPages(g.pages, 7, out.keyToId, out.uploadedKeys);
    const RichMenuGroup rebased = g.copyWith({.pages = pages});
    // fresh is the pristine copy for the next save and equals rebased, so only the waiting picture
    // differs from what the Worker holds.
    const RichMenuGroup fresh = rebased;
    QVERIFY(pages.at(3).hasImage);
    QVERIFY(!pages.at(4).hasImage);
    // rebased and fresh are equal, yet the group counts as dirty here with the third argument set
    // to true.
    QVERIFY(richMenuGroupDirty(rebased, fresh, true));
    m_worker.log.clear();
    m_worker.failAt = -1;
    // n2 now carries id 41, so the second save adds no page and only uploads picture B to 41.
    const RichMenuSaver::Outcome again = save(rebased, fresh, {pictures.at(1)});
    QVERIFY(!again.error);
    QCOMPARE(m_worker.log, QStringList{u"PUT /v1/rich-menus/41/image bytes=B image/png"_s});
}

void TestRichMenuSaver::refusalStopsTheSave()
{
    m_worker.failAt = 0;
    // A 409 with its own error code makes the first request, the rename, fail; the page add after
    // it must never be sent.
    m_worker.failStatus = 409;
    m_worker.failBody = R"({"ok":false,"error":"menu_locked","message":"locked"})";
    RichMenuGroup g = saved().copyWith({.name = u"夏季"_s});
    g.pages << page(std::nullopt, u"n1"_s, u"新"_s);
    const RichMenuSaver::Outcome out = save(g, saved(), {});
    QCOMPARE(m_worker.log, QStringList{u"PUT /v1/rich-menu-groups/7 name=夏季"_s});
    QVERIFY(out.error);
    // richMenuFailure turns the error into its own text rather than the Worker's message "locked".
    QCOMPARE(richMenuFailure(*out.error).text, u"這個選單已發布過，內容不能修改。請「複製成新草稿」後再編輯。"_s);
}

QTEST_MAIN(TestRichMenuSaver)
#include "tst_richmenu_saver.moc"
