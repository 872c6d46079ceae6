// The stand-in's rich-menu Worker over real HTTP: the requests a save sends,
// read back from the stand-in's request log, and what the stand-in then
// holds; the ways a new id is found by reply shape; a save that stops at
// the second picture and its rebase; and the rules of publishing, rollback,
// locked groups, the group in use, missing pictures and permissions.
#include "features/richmenu/data/richmenu_page_rules.h"
#include "features/richmenu/data/richmenu_saver.h"
#include "core/worker_api.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;

namespace {

// Every wait in this test gives up after this many milliseconds: call and upload then return
// OtherError "no answer", and save returns an outcome whose only set part is the error "the save
// did not end".
constexpr int kWaitMs = 20000;

// Enough of a PNG for the Worker to take it as one.
QByteArray png(char tag)
{
    // Eight signature bytes plus one tag byte make 9 bytes, which is why the request log reads
    // bytes=9 for each picture. Different tags make pictures tell apart, so newGroupWithPictures
    // can compare what it downloads with png('2').
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + tag;
}

// The page has one area with the default action for 1. Its local key lets the saver tie pictures
// and, after the save, the new server id in keyToId to this page before the page has an id of its
// own.
RichMenu newPage(const QString &key, const QString &name)
{
    RichMenu::Options o;
    o.localKey = key;
    o.areas = {RichMenuArea{0, 0, 500, 500, defaultActionFor(1)}};
    return RichMenu(name, u"large"_s, o);
}

// Each value picks the change savedGroup makes to group 1. moveAndBack and areaBack end where they
// began, so their expected request lists are empty.
enum class Edit { rename, addFront, moveAndBack, deleteMiddle, areaBack };

} // namespace

// All slots share one server process, started once in initTestCase and signed into as the owner.
// init wipes the menu tables before every slot, and the hard-coded ids 1, 2, 3 … used throughout
// depend on that.
class TestRichMenuStandin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // start returns an error text, empty on success, which QVERIFY2 shows if the process did not
    // come up.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void savedGroup_data();
    void savedGroup();
    void newGroupWithPictures_data();
    void newGroupWithPictures();
    void newPageIdByReply_data();
    void newPageIdByReply();
    void secondUploadFails();
    void publishAndRollback();
    void lockedGroupRefusesPageWrites_data();
    void lockedGroupRefusesPageWrites();
    void lineNeedsEveryPicture_data();
    void lineNeedsEveryPicture();
    void testLinkAndCopy();
    void otherRolesAreRefused();

private:
    // Sends as `as` when given, else as the owner. Any method other than GET, POST or PUT goes out
    // as DELETE, and GET and DELETE ignore the body.
    ApiResult<QJsonObject> call(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                                testsupport::Member *as = nullptr);
    // Always sends as the owner, so the picture case of the locked-group test runs with the
    // owner's rights.
    ApiResult<QJsonObject> upload(qint64 pageId, const QByteArray &bytes);
    // Makes a draft on the stand-in with pages named by `names`, the first
    // `pictures` of them with a picture; its id.
    qint64 makeGroup(const QString &name, const QStringList &names, int pictures);
    // Any failed request or unreadable reply gives an empty list, so a caller then finds no group
    // rather than stale data.
    RichMenuGroupList groups();
    // An id that is not listed gives a default group, so field comparisons on it fail instead of
    // matching.
    RichMenuGroup group(qint64 id);
    // Each log entry is one "METHOD path detail" string recorded by the server, with " -> status"
    // added when that request failed.
    QStringList log() const;
    void clearLog();
    // pristine is the last saved copy, or std::nullopt for a group that does not exist yet.
    // pictures are matched to pages by local key.
    RichMenuSaver::Outcome save(const RichMenuGroup &group, const std::optional<RichMenuGroup> &pristine,
                                const QList<RichMenuSaver::Picture> &pictures);

    // Owns the server process; cleanupTestCase resets it after the member so the process outlives
    // every request.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Signed in once. Its api is the default sender for call, upload, save and the byte download.
    testsupport::Member m_owner;
};

void TestRichMenuStandin::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

// Drops the owner's session before stopping the process it talks to.
void TestRichMenuStandin::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

// Removing the 'switches' row also clears reply-shape and failure switches that a previous slot
// set, so they never leak into the next one.
void TestRichMenuStandin::init()
{
    // Every test starts from no menus, with ids counted from 1 again.
    QVERIFY(m_standin->sql(u"DELETE FROM rich_menu_images; DELETE FROM rich_menus; DELETE FROM rich_menu_groups; "
                           "DELETE FROM sqlite_sequence WHERE name IN ('rich_menus', 'rich_menu_groups'); "
                           "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'rich_menu_log', "
                           "'rich_menu_default', 'rich_menu_tests')"_s));
}

ApiResult<QJsonObject> TestRichMenuStandin::call(const QByteArray &method, const QString &path,
                                                 const QJsonObject &body, testsupport::Member *as)
{
    WorkerApi *api = (as ? as : &m_owner)->api.get();
    // The callback fills `out` by reference while qWaitFor spins the event loop. `out` stays empty
    // until a reply arrives, which is what the wait polls.
    std::optional<ApiResult<QJsonObject>> out;
    const auto done = [&](const ApiResult<QJsonObject> &r) { out = r; };
    if (method == "GET")
        api->get(path, this, done);
    else if (method == "POST")
        api->post(path, body, this, done);
    else if (method == "PUT")
        api->put(path, body, this, done);
    else
        api->del(path, this, done);
    // On timeout `out` is still empty, so it must not be dereferenced; a plain error is returned
    // instead.
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return OtherError{u"no answer"_s};
    return *out;
}

ApiResult<QJsonObject> TestRichMenuStandin::upload(qint64 pageId, const QByteArray &bytes)
{
    std::optional<ApiResult<QJsonObject>> out;
    // Bytes go with their MIME type, which the log echoes after the byte count, for example
    // "bytes=9 image/png".
    m_owner.api->putBytes(u"/v1/rich-menus/%1/image"_s.arg(pageId), bytes, u"image/png"_s, this,
                          [&](const ApiResult<QJsonObject> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return OtherError{u"no answer"_s};
    return *out;
}

// Returns 0 on any failed step, so a caller's QCOMPARE against the expected id fails. For example,
// makeGroup("春季", {一,二,三}, 3) sends one POST with all three pages, then three uploads tagged a, b,
// c. `pictures` must not exceed the number of names.
qint64 TestRichMenuStandin::makeGroup(const QString &name, const QStringList &names, int pictures)
{
    RichMenuGroup g;
    g.name = name;
    for (const QString &n : names)
        g.pages << newPage(RichMenu::newLocalKey(), n);
    // The whole group, name and pages, is created in one POST.
    const auto created = call("POST", u"/v1/rich-menu-groups"_s, g.toCreateJson());
    if (!created.ok())
        return 0;
    // The server's reply is read back for the new page ids, since the local keys made above mean
    // nothing to the server.
    const auto read = richMenuGroupFrom(created.value());
    if (!read || !read->id)
        return 0;
    for (int i = 0; i < pictures; ++i) {
        // The i-th picture goes to the i-th page in the reply's order, which is the order of
        // `names`.
        if (!upload(*read->pages.at(i).id, png(char('a' + i))).ok())
            return 0;
    }
    return *read->id;
}

RichMenuGroupList TestRichMenuStandin::groups()
{
    const auto r = call("GET", u"/v1/rich-menu-groups"_s);
    // Reading the list as the owner is also how later checks confirm what the server holds.
    if (!r.ok())
        return {};
    return RichMenuGroupList::fromJson(r.value()).value_or(RichMenuGroupList{});
}

RichMenuGroup TestRichMenuStandin::group(qint64 id)
{
    for (const RichMenuGroup &g : groups().items) {
        if (g.id == id)
            return g;
    }
    return {};
}

QStringList TestRichMenuStandin::log() const
{
    const auto text =
        m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'rich_menu_log'"_s);
    QStringList lines;
    // A missing row yields an empty string, whose parsed document has an empty array, so the log
    // then reads as no lines.
    for (const QJsonValue &v : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
        lines << v.toString();
    return lines;
}

void TestRichMenuStandin::clearLog()
{
    // Called after setup so the log compared later holds only the requests of the step under test.
    QVERIFY(m_standin->removeKv(u"rich_menu_log"_s));
}

RichMenuSaver::Outcome TestRichMenuStandin::save(const RichMenuGroup &group,
                                                 const std::optional<RichMenuGroup> &pristine,
                                                 const QList<RichMenuSaver::Picture> &pictures)
{
    std::optional<RichMenuSaver::Outcome> out;
    // The saver lives on this stack frame. The wait below keeps it alive until onDone fires or the
    // time runs out.
    RichMenuSaver saver(m_owner.api.get(), group, pristine, pictures);
    saver.onDone = [&](const RichMenuSaver::Outcome &o) { out = o; };
    saver.start();
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return {OtherError{u"the save did not end"_s}, {}, {}, {}, {}, {}};
    return *out;
}

// ---- saving

void TestRichMenuStandin::savedGroup_data()
{
    // requests is the exact server log the save must produce, in order. pagesAfter is the page
    // order read back afterwards.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("pagesAfter");
    // The stand-in's group 1 "春季" holds pages 1 一, 2 二, 3 三.
    QTest::newRow("rename only") << Edit::rename << QStringList{u"PUT /v1/rich-menu-groups/1 name=夏季"_s}
                                 << QStringList{u"一"_s, u"二"_s, u"三"_s};
    // The new page gets id 4 because ids 1 to 3 are taken, hence reorder 4,1,2,3 after the add.
    QTest::newRow("page added at the front")
        << Edit::addFront
        << QStringList{u"POST /v1/rich-menu-groups/1/pages page=新"_s,
                       u"POST /v1/rich-menu-groups/1/reorder order=4,1,2,3"_s}
        << QStringList{u"新"_s, u"一"_s, u"二"_s, u"三"_s};
    QTest::newRow("moved and back") << Edit::moveAndBack << QStringList{} << QStringList{u"一"_s, u"二"_s, u"三"_s};
    // Index 1 of the pages is the page with id 2, the only request sent.
    QTest::newRow("middle page deleted") << Edit::deleteMiddle << QStringList{u"DELETE /v1/rich-menus/2"_s}
                                         << QStringList{u"一"_s, u"三"_s};
    QTest::newRow("area moved and moved back") << Edit::areaBack << QStringList{}
                                               << QStringList{u"一"_s, u"二"_s, u"三"_s};
}

void TestRichMenuStandin::savedGroup()
{
    QFETCH(Edit, edit);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, pagesAfter);
    // Id 1 depends on init resetting sqlite_sequence.
    QCOMPARE(makeGroup(u"春季"_s, {u"一"_s, u"二"_s, u"三"_s}, 3), 1);
    // The pristine copy is read back from the server, so its pages carry server ids and picture
    // flags, which the saver diffs against.
    const RichMenuGroup pristine = group(1);
    QCOMPARE(pristine.pages.size(), 3);
    RichMenuGroup edited = pristine;
    switch (edit) {
    case Edit::rename:
        edited = pristine.copyWith({.name = u"夏季"_s});
        break;
    case Edit::addFront:
        // Key n1 is what out.keyToId maps to the new id 4.
        edited = pristine.copyWith({.pages = insertPage(pristine.pages, newPage(u"n1"_s, u"新"_s), 0)});
        break;
    case Edit::moveAndBack:
        // Moving index 0 to 2 and back restores the original order, so the saver must find nothing
        // to send.
        edited = pristine.copyWith({.pages = reorderPages(reorderPages(pristine.pages, 0, 2), 2, 0)});
        break;
    case Edit::deleteMiddle:
        edited = pristine.copyWith({.pages = removePage(pristine.pages, 1)});
        break;
    case Edit::areaBack: {
        QList<RichMenu> pages = pristine.pages;
        const RichMenuArea area = pages[0].areas.at(0);
        // x is set to 40 and then the original area is put back, so the page ends equal to the
        // pristine one.
        pages[0] = pages[0].copyWith({.areas = RichMenuAreas{area.copyWith({.x = 40})}});
        pages[0] = pages[0].copyWith({.areas = RichMenuAreas{area}});
        edited = pristine.copyWith({.pages = pages});
        break;
    }
    }
    clearLog();
    // No pictures are passed: the existing pages already have theirs from makeGroup.
    const RichMenuSaver::Outcome out = save(edited, pristine, {});
    QVERIFY2(!out.error, qPrintable(out.error ? errorText(*out.error) : QString()));
    QCOMPARE(log(), requests);

    const RichMenuGroup after = group(1);
    QCOMPARE(after.pageNames(), pagesAfter);
    // Only the rename case changes the group name; every other edit must leave "春季".
    QCOMPARE(after.name, edit == Edit::rename ? u"夏季"_s : u"春季"_s);
    // The saved group now matches the Worker's copy.
    QVERIFY(!richMenuGroupDirty(edited.copyWith({.pages = rebaseRichMenuPages(edited.pages, 1, out.keyToId, {})}),
                                after, false));
}

void TestRichMenuStandin::newGroupWithPictures_data()
{
    // shape switches what the server's create reply looks like. The saver must still find the new
    // group id in each case.
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("requests");
    // Page 2 goes first because its picture was chosen first. The JPEG keeps its own MIME type.
    const QStringList uploads{u"PUT /v1/rich-menus/2/image bytes=9 image/png"_s,
                              u"PUT /v1/rich-menus/1/image bytes=9 image/jpeg"_s};
    QTest::newRow("group") << u"group"_s << QStringList{u"POST /v1/rich-menu-groups name=新選單 pages=2"_s} + uploads;
    QTest::newRow("item") << u"item"_s << QStringList{u"POST /v1/rich-menu-groups name=新選單 pages=2"_s} + uploads;
    QTest::newRow("the group itself")
        << u"bare"_s << QStringList{u"POST /v1/rich-menu-groups name=新選單 pages=2"_s} + uploads;
    // With an empty reply the saver finds the group by listing groups and matching the name, which
    // adds the GET.
    QTest::newRow("nothing: found by name")
        << u"none"_s
        << QStringList{u"POST /v1/rich-menu-groups name=新選單 pages=2"_s, u"GET /v1/rich-menu-groups"_s} + uploads;
}

void TestRichMenuStandin::newGroupWithPictures()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, requests);
    // Set before the save so it shapes the reply to this save's create request.
    QVERIFY(m_standin->setSwitches(uR"({"rich_menu_create_reply":"%1"})"_s.arg(shape)));
    RichMenuGroup g;
    g.name = u"新選單"_s;
    g.pages = {newPage(u"n1"_s, u"一"_s), newPage(u"n2"_s, u"二"_s)};
    // Eight bytes plus 'x' below make 9, matching bytes=9 in the log.
    const QByteArray jpeg("\xff\xd8\xff\xe0JPEG", 8);
    const QByteArray second = png('2');
    // Uploaded in the order they were chosen.
    const RichMenuSaver::Outcome out = save(g, std::nullopt, {{u"n2"_s, second, u"image/png"_s},
                                                              {u"n1"_s, jpeg + 'x', u"image/jpeg"_s}});
    QVERIFY2(!out.error, qPrintable(out.error ? errorText(*out.error) : QString()));
    QCOMPARE(log(), requests);
    QCOMPARE(out.groupId, std::optional<qint64>(1));

    const RichMenuGroup saved = group(1);
    QCOMPARE(saved.pageNames(), (QStringList{u"一"_s, u"二"_s}));
    QVERIFY(saved.pages.at(0).hasImage);
    QVERIFY(saved.pages.at(1).hasImage);
    std::optional<QByteArray> bytes;
    // "none" stands for an empty body and "failed" for an error, so either one differs from
    // `second` and fails the compare.
    m_owner.api->getBytes(u"/v1/rich-menus/2/image"_s, this, [&](const ApiResult<std::optional<QByteArray>> &r) {
        bytes = r.ok() ? r.value().value_or("none") : "failed";
    });
    QVERIFY(QTest::qWaitFor([&] { return bytes.has_value(); }, kWaitMs));
    QCOMPARE(*bytes, second);
}

void TestRichMenuStandin::newPageIdByReply_data()
{
    QTest::addColumn<QString>("shape");
    // Only the "none" shape leaves the id to be found by a group-list GET.
    QTest::addColumn<bool>("listed"); // the id came only from the group list
    QTest::newRow("page") << u"page"_s << false;
    QTest::newRow("rich_menu") << u"rich_menu"_s << false;
    QTest::newRow("item") << u"item"_s << false;
    QTest::newRow("whole group only") << u"group"_s << false;
    QTest::newRow("bare id") << u"id"_s << false;
    QTest::newRow("nothing") << u"none"_s << true;
}

void TestRichMenuStandin::newPageIdByReply()
{
    QFETCH(QString, shape);
    QFETCH(bool, listed);
    // Two bare pages take ids 1 and 2, so the added page must become 3.
    QCOMPARE(makeGroup(u"春季"_s, {u"一"_s, u"二"_s}, 0), 1);
    const RichMenuGroup pristine = group(1);
    // Set after makeGroup so only the save's page-add reply takes the chosen shape.
    QVERIFY(m_standin->setSwitches(uR"({"rich_menu_page_reply":"%1"})"_s.arg(shape)));
    clearLog();
    RichMenuGroup edited = pristine;
    edited.pages << newPage(u"n1"_s, u"新"_s);
    const RichMenuSaver::Outcome out = save(edited, pristine, {{u"n1"_s, png('n'), u"image/png"_s}});
    QVERIFY2(!out.error, qPrintable(out.error ? errorText(*out.error) : QString()));
    // Whatever the reply shape, key n1 resolves to id 3, the id the picture upload then uses.
    QCOMPARE(out.keyToId.value(u"n1"_s), 3);
    QStringList requests{u"POST /v1/rich-menu-groups/1/pages page=新"_s};
    if (listed)
        requests << u"GET /v1/rich-menu-groups"_s;
    requests << u"PUT /v1/rich-menus/3/image bytes=9 image/png"_s;
    QCOMPARE(log(), requests);
}

void TestRichMenuStandin::secondUploadFails()
{
    QCOMPARE(makeGroup(u"春季"_s, {u"一"_s, u"二"_s, u"三"_s}, 3), 1);
    const RichMenuGroup pristine = group(1);
    RichMenuGroup edited = pristine;
    // The two new pages become ids 4 and 5.
    edited.pages << newPage(u"n1"_s, u"四"_s) << newPage(u"n2"_s, u"五"_s);
    const QList<RichMenuSaver::Picture> pictures{{u"n1"_s, png('4'), u"image/png"_s},
                                                 {u"n2"_s, png('5'), u"image/png"_s}};
    clearLog();
    // Two adds, the first picture, then the second fails.
    QVERIFY(m_standin->setSwitches(uR"({"rich_menu_fail_at":4})"_s));
    const RichMenuSaver::Outcome out = save(edited, pristine, pictures);
    QCOMPARE(log(), (QStringList{u"POST /v1/rich-menu-groups/1/pages page=四"_s,
                                 u"POST /v1/rich-menu-groups/1/pages page=五"_s,
                                 u"PUT /v1/rich-menus/4/image bytes=9 image/png"_s,
                                 u"PUT /v1/rich-menus/5/image bytes=9 image/png -> 500"_s}));
    QVERIFY(out.error);
    // Only n1's picture reached the server before the failure.
    QCOMPARE(out.uploadedKeys, QSet<QString>{u"n1"_s});

    // Rebased on the Worker's copy: the first picture is saved, the second
    // still waits, so the group is unsaved; a new save adds no page again.
    const RichMenuGroup fresh = group(1);
    QCOMPARE(fresh.pageNames(), (QStringList{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s}));
    QVERIFY(fresh.pages.at(3).hasImage);
    QVERIFY(!fresh.pages.at(4).hasImage);
    // Rebasing with uploadedKeys marks page 4 as having its picture, while page 5 stays bare.
    const RichMenuGroup rebased =
        edited.copyWith({.pages = rebaseRichMenuPages(edited.pages, 1, out.keyToId, out.uploadedKeys)});
    QVERIFY(rebased.pages.at(3).hasImage);
    QVERIFY(!rebased.pages.at(4).hasImage);
    // With the third argument true, page 5's still-missing picture keeps the group unsaved; with
    // false, the rebased copy and the server's copy compare equal.
    QVERIFY(richMenuGroupDirty(rebased, fresh, true));
    QVERIFY(!richMenuGroupDirty(rebased, fresh, false));

    // Clears the failure switch so the retry can succeed.
    QVERIFY(m_standin->setSwitches(u"{}"_s));
    clearLog();
    // Only the second picture is passed. Its page already carries id 5, so the single PUT shows
    // that no page is added twice.
    const RichMenuSaver::Outcome again = save(rebased, fresh, {pictures.at(1)});
    QVERIFY(!again.error);
    QCOMPARE(log(), QStringList{u"PUT /v1/rich-menus/5/image bytes=9 image/png"_s});
    QVERIFY(group(1).pages.at(4).hasImage);
}

// ---- publishing and the group in use

void TestRichMenuStandin::publishAndRollback()
{
    // Each group has one page with a picture, so publishing has nothing missing.
    QCOMPARE(makeGroup(u"秋季"_s, {u"一"_s}, 1), 1);
    QCOMPARE(makeGroup(u"冬季"_s, {u"一"_s}, 1), 2);
    QVERIFY(!groups().defaultGroupId);

    QVERIFY(call("POST", u"/v1/rich-menu-groups/1/publish"_s).ok());
    RichMenuGroupList list = groups();
    QCOMPARE(list.defaultGroupId, std::optional<qint64>(1));
    QCOMPARE(group(1).status, u"published"_s);
    // Publishing gives the page an id from LINE.
    QVERIFY(group(1).pages.at(0).lineRichMenuId);

    // Publishing the next one archives the one in use.
    QVERIFY(call("POST", u"/v1/rich-menu-groups/2/publish"_s).ok());
    QCOMPARE(groups().defaultGroupId, std::optional<qint64>(2));
    QCOMPARE(group(1).status, u"archived"_s);
    QCOMPARE(group(2).status, u"published"_s);

    // The group in use cannot be deleted; its name can change.
    const auto del = call("DELETE", u"/v1/rich-menu-groups/2"_s);
    // The refusal comes back as an API exception whose error code richMenuFailure turns into the
    // notice below.
    QVERIFY(del.apiException());
    QCOMPARE(del.apiException()->error, u"menu_in_use"_s);
    QCOMPARE(richMenuFailure(del.error()).text, u"這是目前顧客看到的選單，不能刪除。請先發布或還原其他選單。"_s);
    QVERIFY(call("PUT", u"/v1/rich-menu-groups/2"_s, {{u"name"_s, u"冬季（正式）"_s}}).ok());
    QCOMPARE(group(2).name, u"冬季（正式）"_s);

    // Rollback publishes the last archived one again.
    QVERIFY(call("POST", u"/v1/rich-menu-groups/rollback"_s).ok());
    QCOMPARE(groups().defaultGroupId, std::optional<qint64>(1));
    QCOMPARE(group(1).status, u"published"_s);
    QCOMPARE(group(2).status, u"archived"_s);
    // Once archived, group 2 is no longer in use and can be deleted.
    QVERIFY(call("DELETE", u"/v1/rich-menu-groups/2"_s).ok());
    QCOMPARE(groups().items.size(), 1);

    // Nothing archived is left to go back to.
    const auto none = call("POST", u"/v1/rich-menu-groups/rollback"_s);
    QVERIFY(none.apiException());
    // 409 is the status of a rollback with nothing to go back to, and the default group stays
    // where it was.
    QCOMPARE(none.apiException()->status, 409);
    QCOMPARE(groups().defaultGroupId, std::optional<qint64>(1));
}

void TestRichMenuStandin::lockedGroupRefusesPageWrites_data()
{
    // %1 stands for the group id and %2 for a page id. Group n's single page has id n, so one id
    // fills both.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    const QJsonObject page = newPage(u"x"_s, u"改"_s).toWriteJson();
    QTest::newRow("add page") << "POST"_ba << u"/v1/rich-menu-groups/%1/pages"_s << page;
    QTest::newRow("change page") << "PUT"_ba << u"/v1/rich-menus/%2"_s << page;
    QTest::newRow("delete page") << "DELETE"_ba << u"/v1/rich-menus/%2"_s << QJsonObject();
    QTest::newRow("reorder") << "POST"_ba << u"/v1/rich-menu-groups/%1/reorder"_s
                             << QJsonObject{{u"page_ids"_s, QJsonArray{u"%2"_s}}};
    // "IMAGE" is not sent as a method: the test routes it through upload instead.
    QTest::newRow("picture") << QByteArray("IMAGE") << u"/v1/rich-menus/%2/image"_s << QJsonObject();
}

void TestRichMenuStandin::lockedGroupRefusesPageWrites()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    // Group 1 archived; group 2 in use though still marked as being tested,
    // so only being the default locks it; group 3 published but no longer
    // the default. All three refuse.
    QCOMPARE(makeGroup(u"一號"_s, {u"一"_s}, 1), 1);
    QCOMPARE(makeGroup(u"二號"_s, {u"一"_s}, 1), 2);
    QVERIFY(call("POST", u"/v1/rich-menu-groups/1/publish"_s).ok());
    QVERIFY(call("POST", u"/v1/rich-menu-groups/2/publish"_s).ok());
    QCOMPARE(makeGroup(u"三號"_s, {u"一"_s}, 1), 3);
    // Statuses are written directly to reach states the API does not produce in this order.
    QVERIFY(m_standin->sql(u"UPDATE rich_menu_groups SET status = 'published' WHERE id = 3; "
                           "UPDATE rich_menu_groups SET status = 'testing' WHERE id = 2"_s));
    for (const qint64 id : {1, 2, 3}) {
        // Both placeholders take the same id, per the one-page-per-group layout.
        const QString target = QString(path).replace(u"%1"_s, QString::number(id)).replace(u"%2"_s, QString::number(id));
        QJsonObject sent = body;
        if (sent.contains(u"page_ids"_s))
            sent[u"page_ids"_s] = QJsonArray{id};
        const ApiResult<QJsonObject> r = method == "IMAGE" ? upload(id, png('z')) : call(method, target, sent);
        QVERIFY2(r.apiException(), qPrintable(target));
        QCOMPARE(r.apiException()->error, u"menu_locked"_s);
        // Sent with 422, it still reads as the locked notice, not LINE's refusal.
        QCOMPARE(r.apiException()->status, 422);
        const RmFailure shown = richMenuFailure(r.error());
        // A locked refusal must not be shown as a refusal from LINE, which lineNeedsEveryPicture
        // checks the other way.
        QVERIFY(!shown.lineRefusal);
        QCOMPARE(shown.text, u"這個選單已發布過，內容不能修改。請「複製成新草稿」後再編輯。"_s);
    }
    // Nothing changed.
    QCOMPARE(group(2).pageNames(), QStringList{u"一"_s});
}

void TestRichMenuStandin::lineNeedsEveryPicture_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("message");
    // 1 leaves the second page without a picture. 2 gives both pages pictures, and the switch then
    // makes the publish itself fail.
    QTest::addColumn<int>("pictures");
    const QJsonObject user{{u"line_user_id"_s, u"U0123456789abcdef0123456789abcdef"_s}};
    const QString missing = u"must upload richmenu image before applying it to user"_s;
    QTest::newRow("publish, second page bare") << u"publish"_s << QJsonObject() << QString() << missing << 1;
    QTest::newRow("test, second page bare") << u"test"_s << user << QString() << missing << 1;
    QTest::newRow("publish refused by LINE")
        << u"publish"_s << QJsonObject() << uR"({"rich_menu_publish":422})"_s
        << u"The image size does not match the size of the rich menu"_s << 2;
}

void TestRichMenuStandin::lineNeedsEveryPicture()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, body);
    QFETCH(QString, switches);
    QFETCH(QString, message);
    QFETCH(int, pictures);
    QCOMPARE(makeGroup(u"春季"_s, {u"一"_s, u"二"_s}, pictures), 1);
    if (!switches.isEmpty())
        QVERIFY(m_standin->setSwitches(switches));
    // action is either "publish" or "test"; only test carries a LINE user id in its body.
    const auto r = call("POST", u"/v1/rich-menu-groups/1/"_s + action, body);
    QVERIFY(r.apiException());
    QCOMPARE(r.apiException()->status, 422);
    QCOMPARE(r.apiException()->message, message);
    const RmFailure shown = richMenuFailure(r.error());
    // Here the server's message is shown as it came, marked as LINE's refusal.
    QVERIFY(shown.lineRefusal);
    QCOMPARE(shown.text, message);
    // Nothing reached LINE.
    QCOMPARE(group(1).status, u"draft"_s);
    QVERIFY(!groups().defaultGroupId);
}

void TestRichMenuStandin::testLinkAndCopy()
{
    QCOMPARE(makeGroup(u"春季"_s, {u"一"_s, u"二"_s}, 2), 1);
    const QString user = u"U0123456789abcdef0123456789abcdef"_s;
    // A malformed LINE user id is rejected with 400 before anything is linked.
    const auto bad = call("POST", u"/v1/rich-menu-groups/1/test"_s, {{u"line_user_id"_s, u"U123"_s}});
    QVERIFY(bad.apiException());
    QCOMPARE(bad.apiException()->status, 400);
    // A test link moves the group to "testing" and does not make it the default.
    QVERIFY(call("POST", u"/v1/rich-menu-groups/1/test"_s, {{u"line_user_id"_s, user}}).ok());
    QCOMPARE(group(1).status, u"testing"_s);
    // A group being tried is still a draft to edit.
    QVERIFY(call("PUT", u"/v1/rich-menus/1"_s, newPage(u"x"_s, u"改"_s).toWriteJson()).ok());
    // Removes the test link for this user.
    QVERIFY(call("DELETE", u"/v1/rich-menus/test-link/"_s + user).ok());

    // The copy carries pages and pictures, under new ids.
    const auto copied = call("POST", u"/v1/rich-menu-groups/1/duplicate"_s);
    QVERIFY(copied.ok());
    const auto copy = richMenuGroupFrom(copied.value());
    QVERIFY(copy);
    // The copy takes the next group id, 2, and its pages start at 3 because pages 1 and 2 belong
    // to the original.
    QCOMPARE(copy->id, std::optional<qint64>(2));
    QCOMPARE(copy->name, u"春季（複本）"_s);
    QCOMPARE(copy->status, u"draft"_s);
    QCOMPARE(copy->pageNames(), (QStringList{u"改"_s, u"二"_s}));
    QCOMPARE(copy->pages.at(0).id, std::optional<qint64>(3));
    QVERIFY(copy->pages.at(0).hasImage && copy->pages.at(1).hasImage);
}

void TestRichMenuStandin::otherRolesAreRefused()
{
    // The front-desk member is signed in only for this slot.
    testsupport::Member desk =
        testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    // Resets the front-desk session even when a failed check leaves the slot early.
    const auto guard = qScopeGuard([&] { desk.reset(); });
    for (const auto &[method, path] : QList<std::pair<QByteArray, QString>>{
             {"GET", u"/v1/rich-menu-groups"_s}, {"POST", u"/v1/rich-menu-groups"_s}, {"POST", u"/v1/rich-menu-groups/rollback"_s}}) {
        // Every request, including the GET and the rollback, goes as the front-desk member. The
        // name body matters only to the create.
        const auto r = call(method, path, {{u"name"_s, u"x"_s}}, &desk);
        QVERIFY2(r.apiException(), qPrintable(path));
        QCOMPARE(r.apiException()->status, 403);
        QCOMPARE(r.apiException()->error, u"forbidden"_s);
    }
    // Read as the owner: none of the refused requests created a group.
    QVERIFY(groups().items.isEmpty());
}

QTEST_MAIN(TestRichMenuStandin)
#include "tst_richmenu_standin.moc"
