// The rich-menu page's rules without a screen: list order, what a load
// opens, locking, unsaved changes, the first validation error, failure
// texts, the map address, new page ids, the save plan and the rebase.
#include "features/richmenu/data/richmenu_page_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace core;

// Registering both types lets QTest::addColumn and QFETCH carry them as data-table values in the
// failures and dirty/savePlan tables.
Q_DECLARE_METATYPE(core::ApiError)
Q_DECLARE_METATYPE(models::RichMenuGroup)

namespace {

// An empty name falls back to "g" plus the id, or "g0" without one; for example, group(2, …) is
// named g2, which is the name the loadChoice rows expect.
RichMenuGroup group(std::optional<qint64> id, const QString &status, std::optional<qint64> updatedAt,
                    const QString &name = {})
{
    RichMenuGroup g;
    g.id = id;
    g.status = status;
    g.updatedAt = updatedAt;
    g.name = name.isEmpty() ? u"g%1"_s.arg(id.value_or(0)) : name;
    return g;
}

// Every page built here has the same single 500 by 500 area at the origin and size "large", so two
// such pages differ only by id, key and name until a test edits an area.
RichMenu page(std::optional<qint64> id, const QString &key, const QString &name = u"頁"_s)
{
    RichMenu::Options o;
    o.id = id;
    o.localKey = key;
    o.areas = {RichMenuArea{0, 0, 500, 500, defaultActionFor(1)}};
    return RichMenu(name, u"large"_s, o);
}

// Three saved pages 11, 12, 13 (keys p11 …) in a group 7 named 春季.
RichMenuGroup saved()
{
    RichMenuGroup g = group(7, u"draft"_s, 5, u"春季"_s);
    // The ids 11, 12 and 13 are the ones newPageId passes as already known and savePlan takes as
    // the starting server order.
    g.pages = {page(11, u"p11"_s, u"一"_s), page(12, u"p12"_s, u"二"_s), page(13, u"p13"_s, u"三"_s)};
    return g;
}

// Joins group names, not ids, with spaces, so a whole sort result can be checked as one string.
QString ids(const QList<RichMenuGroup> &groups)
{
    QStringList out;
    for (const RichMenuGroup &g : groups)
        out << g.name;
    return out.join(u' ');
}

// An empty list gives an empty string, which is how the data rows write "none" with QString().
QString numbers(const QList<qint64> &list)
{
    QStringList out;
    for (qint64 n : list)
        out << QString::number(n);
    return out.join(u',');
}

// Text that is not a JSON object would give an empty object here; every reply in the tables is a
// valid object.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// QtTest runs each name_data slot first to fill a table, then runs the slot of the same name once
// per row.
class TestRichMenuPageRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortOrder();
    void loadChoice_data();
    void loadChoice();
    void locked_data();
    void locked();
    void dirty_data();
    void dirty();
    void firstError();
    void failures_data();
    void failures();
    void mapUrl_data();
    void mapUrl();
    void newPageId_data();
    void newPageId();
    void savePlan_data();
    void savePlan();
    void rebaseAfterSecondUploadFailed();
};

void TestRichMenuPageRules::sortOrder()
{
    const QList<RichMenuGroup> groups{group(4, u"draft"_s, std::nullopt, u"無時間草稿"_s),
                                      group(3, u"archived"_s, 9, u"封存"_s), group(2, u"draft"_s, 5, u"草稿5"_s),
                                      group(1, u"published"_s, 1, u"使用中"_s)};
    // With default 1, the published group leads, drafts follow with the stamped one (5) before the
    // unstamped one, and the archived group is last.
    QCOMPARE(ids(sortRichMenuGroups(groups, 1)), u"使用中 草稿5 無時間草稿 封存"_s);
    // Without a default the published one is ranked with the drafts.
    QCOMPARE(ids(sortRichMenuGroups(groups, std::nullopt)), u"草稿5 使用中 無時間草稿 封存"_s);
    // The group in use leads even when archived.
    QCOMPARE(ids(sortRichMenuGroups(groups, 3)), u"封存 草稿5 使用中 無時間草稿"_s);
}

void TestRichMenuPageRules::loadChoice_data()
{
    QTest::addColumn<qint64>("selectId"); // 0: none
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<qint64>("openId");   // 0: a group never saved, -1: none open
    // The enum travels as an int so it needs no metatype, and both sides are cast to int when
    // compared.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("keepPage");
    using K = RmLoadChoice::Kind;
    // Selecting listed group 2 while 1 is open opens g2 and starts over on the page, since it is a
    // different group.
    QTest::newRow("select another") << qint64(2) << false << qint64(1) << int(K::open) << u"g2"_s << false;
    // The expected name is g2, from the listed copy, not 編輯中 from the open copy, so a reopen takes
    // the group as it was just loaded.
    QTest::newRow("reopen the open one") << qint64(0) << true << qint64(2) << int(K::open) << u"g2"_s << true;
    QTest::newRow("select the open one") << qint64(1) << false << qint64(1) << int(K::open) << u"g1"_s << true;
    // Id 9 is not in the list and the open group 2 still is, so nothing is opened and the current
    // one is kept.
    QTest::newRow("unlisted select, open still listed") << qint64(9) << false << qint64(2) << int(K::keep)
                                                        << QString() << false;
    QTest::newRow("nothing open") << qint64(0) << false << qint64(-1) << int(K::openFirst) << u"g1"_s << false;
    // The open group 8 is no longer listed, so it is cleared and the first listed group, g1, is
    // opened instead.
    QTest::newRow("open one gone") << qint64(0) << true << qint64(8) << int(K::clearAndOpenFirst) << u"g1"_s
                                   << false;
    // An open group without an id was never saved; a reopen keeps it rather than dropping the
    // edits.
    QTest::newRow("unsaved open") << qint64(0) << true << qint64(0) << int(K::keep) << QString() << false;
}

void TestRichMenuPageRules::loadChoice()
{
    QFETCH(qint64, selectId);
    QFETCH(bool, reopen);
    QFETCH(qint64, openId);
    QFETCH(int, kind);
    QFETCH(QString, group);
    QFETCH(bool, keepPage);
    // g1 is first in this list, which is the group the openFirst and clearAndOpenFirst rows
    // expect.
    const QList<RichMenuGroup> listed{::group(1, u"published"_s, 3), ::group(2, u"draft"_s, 2),
                                      ::group(3, u"draft"_s, 1)};
    std::optional<RichMenuGroup> open;
    if (openId >= 0)
        open = ::group(openId ? std::optional<qint64>(openId) : std::nullopt, u"draft"_s, 0, u"編輯中"_s);
    const RmLoadChoice c =
        chooseRichMenuGroup(listed, selectId ? std::optional<qint64>(selectId) : std::nullopt, reopen, open);
    QCOMPARE(int(c.kind), kind);
    // When no group is chosen, the name compares as an empty string, matching QString() in the
    // table.
    QCOMPARE(c.group ? c.group->name : QString(), group);
    QCOMPARE(c.keepPage, keepPage);
}

void TestRichMenuPageRules::locked_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("defaultId");
    QTest::addColumn<bool>("locked");
    QTest::newRow("draft") << u"draft"_s << qint64(9) << false;
    // The test group's id is 7, so default 7 means it is the group in use; the draft and the other
    // rows use default 9, another group.
    QTest::newRow("testing and in use") << u"testing"_s << qint64(7) << true;
    QTest::newRow("published") << u"published"_s << qint64(9) << true;
    QTest::newRow("archived") << u"archived"_s << qint64(9) << true;
}

void TestRichMenuPageRules::locked()
{
    QFETCH(QString, status);
    QFETCH(qint64, defaultId);
    QFETCH(bool, locked);
    QCOMPARE(richMenuGroupLocked(group(7, status, 1), defaultId), locked);
    // When no group is open, nothing is locked, whatever the default id.
    QVERIFY(!richMenuGroupLocked(std::nullopt, defaultId));
}

void TestRichMenuPageRules::dirty_data()
{
    QTest::addColumn<RichMenuGroup>("edited");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<bool>("dirty");
    const RichMenuGroup base = saved();
    QTest::newRow("unchanged") << base << false << false;
    QTest::newRow("a picture waiting") << base << true << true;
    // copyWith with one designated field changes only the name and keeps every page.
    QTest::newRow("renamed") << base.copyWith({.name = u"夏季"_s}) << false << true;
    RichMenuGroup moved = base;
    // Shifting page 12's single area from x 0 to x 10 is the smallest content edit.
    moved.pages[1] = moved.pages[1].copyWith({.areas = RichMenuAreas{RichMenuArea{10, 0, 500, 500, defaultActionFor(1)}}});
    QTest::newRow("an area moved") << moved << false << true;
    RichMenuGroup back = moved;
    // Putting the original areas back makes the group clean again, so dirtiness is a content
    // comparison, not a record of edits.
    back.pages[1] = back.pages[1].copyWith({.areas = base.pages.at(1).areas});
    QTest::newRow("moved and back") << back << false << false;
    QTest::newRow("reordered") << base.copyWith({.pages = reorderPages(base.pages, 0, 2)}) << false << true;
    // The new page has no id, only the key n1, like a page added before any save.
    QTest::newRow("page added") << base.copyWith({.pages = base.pages + QList<RichMenu>{page(std::nullopt, u"n1"_s)}})
                                << false << true;
    QTest::newRow("page deleted") << base.copyWith({.pages = removePage(base.pages, 2)}) << false << true;
}

void TestRichMenuPageRules::dirty()
{
    QFETCH(RichMenuGroup, edited);
    QFETCH(bool, pictures);
    QFETCH(bool, dirty);
    // Each row compares against a fresh saved(); the "a picture waiting" row shows that a pending
    // picture alone marks an unchanged group dirty.
    QCOMPARE(richMenuGroupDirty(edited, saved(), pictures), dirty);
    // A group never saved always counts; no group never does.
    QVERIFY(richMenuGroupDirty(edited, std::nullopt, false));
    // Without an edited group the result is false even with pictures pending.
    QVERIFY(!richMenuGroupDirty(std::nullopt, std::nullopt, pictures));
}

void TestRichMenuPageRules::firstError()
{
    const RichMenuIssue groupName{std::nullopt, std::nullopt, u"name"_s, u"請填寫選單名稱"_s, false};
    // The last field marks a warning; the test shows that warnings are left out of both the pick
    // and the count.
    const RichMenuIssue warning{0, 0, u"overlap"_s, u"和區塊 2 重疊"_s, true};
    const RichMenuIssue onPage3{1, 2, u"uri"_s, u"網址需以 https:// 開頭"_s, false};
    const RichMenuIssue later{std::nullopt, 2, u"chat_bar_text"_s, u"請填寫選單列文字"_s, false};
    QVERIFY(!firstRichMenuError({warning}));
    // onPage3 is picked though groupName comes before it; the count of 3 covers groupName, onPage3
    // and later, but not the warning.
    const auto pick = firstRichMenuError({warning, groupName, onPage3, later});
    QVERIFY(pick);
    QCOMPARE(pick->errors, 3);
    QCOMPARE(pick->issue, onPage3);
    // Without a page error the first error.
    QCOMPARE(firstRichMenuError({warning, groupName})->issue, groupName);
}

void TestRichMenuPageRules::failures_data()
{
    QTest::addColumn<ApiError>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("line");
    // The error code decides the text, so menu_locked gets the fixed locked message even at status
    // 422.
    QTest::newRow("locked, also at 422") << ApiError(ApiException{u"menu_locked"_s, u"locked"_s, 422, {}})
                                         << u"這個選單已發布過，內容不能修改。請「複製成新草稿」後再編輯。"_s << false;
    QTest::newRow("in use") << ApiError(ApiException{u"menu_in_use"_s, u"in use"_s, 409, {}})
                            << u"這是目前顧客看到的選單，不能刪除。請先發布或還原其他選單。"_s << false;
    // A line_error code shows the server's own message and sets lineRefusal; it is the only row
    // that does.
    QTest::newRow("LINE refused") << ApiError(ApiException{u"line_error"_s, u"invalid image size"_s, 422, {}})
                                  << u"invalid image size"_s << true;
    // An unrecognised code shows the server message as given.
    QTest::newRow("other refusal") << ApiError(ApiException{u"bad_request"_s, u"名稱太長"_s, 400, {}})
                                   << u"名稱太長"_s << false;
    QTest::newRow("forbidden") << ApiError(ApiException{u"forbidden"_s, u"no"_s, 403, {}})
                               << u"你的帳號沒有這個權限"_s << false;
    // A network failure shows its message unchanged, while OtherError below gets a fixed prefix
    // before its message.
    QTest::newRow("network") << ApiError(NetworkException{u"無法連線到雲端客服"_s}) << u"無法連線到雲端客服"_s
                             << false;
    QTest::newRow("other") << ApiError(OtherError{u"回應格式不對"_s}) << u"發生錯誤：回應格式不對"_s << false;
}

void TestRichMenuPageRules::failures()
{
    QFETCH(ApiError, error);
    QFETCH(QString, text);
    QFETCH(bool, line);
    const RmFailure f = richMenuFailure(error);
    QCOMPARE(f.text, text);
    QCOMPARE(f.lineRefusal, line);
}

void TestRichMenuPageRules::mapUrl_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("url");
    // Spaces around map_url are trimmed away.
    QTest::newRow("trimmed") << QByteArray(R"({"settings":{"shop":{"map_url":" https://maps.app/x "}}})")
                             << u"https://maps.app/x"_s;
    // A missing map_url, a shop that is not an object and missing settings all give an empty
    // string rather than a failure.
    QTest::newRow("no map") << QByteArray(R"({"settings":{"shop":{"name":"店"}}})") << QString();
    QTest::newRow("shop not an object") << QByteArray(R"({"settings":{"shop":"x"}})") << QString();
    QTest::newRow("no settings") << QByteArray(R"({"ok":true})") << QString();
}

void TestRichMenuPageRules::mapUrl()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, url);
    QCOMPARE(richMenuMapUrlFrom(json(reply)), url);
}

void TestRichMenuPageRules::newPageId_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("id"); // 0: none
    // The nested page id 21 wins over the top-level id 3.
    QTest::newRow("page") << QByteArray(R"({"page":{"id":21},"id":3})") << qint64(21);
    QTest::newRow("rich_menu") << QByteArray(R"({"rich_menu":{"id":22}})") << qint64(22);
    QTest::newRow("item") << QByteArray(R"({"item":{"id":23}})") << qint64(23);
    // A page id given as text is not taken, so the lookup falls through to the top-level id 25.
    QTest::newRow("page id as text falls through") << QByteArray(R"({"page":{"id":"24"},"id":25})") << qint64(25);
    // Only a whole group: the largest id not known before.
    QTest::newRow("group") << QByteArray(R"({"group":{"id":7,"name":"g","pages":[{"id":11,"page_index":0},)"
                                         R"({"id":30,"page_index":1},{"id":12,"page_index":2},{"id":29,"page_index":3}]}})")
                           << qint64(30);
    // When every page in the group is already known, there is no id, which the table writes as 0.
    QTest::newRow("group without a new page") << QByteArray(R"({"group":{"id":7,"name":"g","pages":[{"id":11}]}})")
                                              << qint64(0);
    QTest::newRow("own id") << QByteArray(R"({"ok":true,"id":26})") << qint64(26);
    QTest::newRow("nothing") << QByteArray(R"({"ok":true})") << qint64(0);
}

void TestRichMenuPageRules::newPageId()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, id);
    // The known ids match saved(), so only ids outside 11, 12 and 13 count as new in the group
    // rows.
    const auto got = newRichMenuPageIdFrom(json(reply), {11, 12, 13});
    QCOMPARE(got.value_or(0), id);
}

void TestRichMenuPageRules::savePlan_data()
{
    QTest::addColumn<RichMenuGroup>("edited");
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QStringList>("adds");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("deletes");
    QTest::addColumn<QString>("reorder"); // empty: none
    const RichMenuGroup base = saved();
    QTest::newRow("rename only") << base.copyWith({.name = u"夏季"_s}) << true << QStringList{} << QString()
                                 << QString() << QString();
    // The new page becomes id 40 and is appended last by the harness below, so the wanted order
    // 40,11,12,13 differs from 11,12,13,40 and a reorder is needed.
    QTest::newRow("added at the front")
        << base.copyWith({.pages = insertPage(base.pages, page(std::nullopt, u"n1"_s), 0)}) << false
        << QStringList{u"n1"_s} << QString() << QString() << u"40,11,12,13"_s;
    // Moving index 0 to 2 and back restores 11,12,13, so no change, add or reorder is planned.
    const QList<RichMenu> movedBack = reorderPages(reorderPages(base.pages, 0, 2), 2, 0);
    QTest::newRow("moved and back") << base.copyWith({.pages = movedBack}) << false << QStringList{} << QString()
                                    << QString() << QString();
    // Moving the last page to the front yields 13,11,12, a reorder with no page changed.
    QTest::newRow("moved") << base.copyWith({.pages = reorderPages(base.pages, 2, 0)}) << false << QStringList{}
                           << QString() << QString() << u"13,11,12"_s;
    RichMenuGroup oneArea = base;
    // Moving page 13's area from y 0 to y 10 plans a change for 13 only.
    oneArea.pages[2] = oneArea.pages[2].copyWith(
        {.areas = RichMenuAreas{RichMenuArea{0, 10, 500, 500, defaultActionFor(1)}}});
    QTest::newRow("one area moved") << oneArea << false << QStringList{} << u"13"_s << QString() << QString();
    // Deleting 12 leaves 11,13, already in server order, so only the delete is planned.
    QTest::newRow("middle deleted") << base.copyWith({.pages = removePage(base.pages, 1)}) << false
                                    << QStringList{} << QString() << u"12"_s << QString();
}

void TestRichMenuPageRules::savePlan()
{
    QFETCH(RichMenuGroup, edited);
    QFETCH(bool, rename);
    QFETCH(QStringList, adds);
    QFETCH(QString, changes);
    QFETCH(QString, deletes);
    QFETCH(QString, reorder);
    const RichMenuGroup base = saved();
    const RmSavePlan plan = planRichMenuSave(edited, base);
    QCOMPARE(plan.rename, rename);
    QCOMPARE(plan.addKeys, adds);
    QCOMPARE(numbers(plan.changeIds), changes);
    QCOMPARE(numbers(plan.deleteIds), deletes);
    // The Worker puts added pages last; the page numbers a new one 40, 41 …
    QHash<QString, qint64> keyToId;
    QList<qint64> order{11, 12, 13};
    for (int i = 0; i < int(adds.size()); ++i) {
        keyToId.insert(adds.at(i), 40 + i);
        order << 40 + i;
    }
    for (qint64 gone : plan.deleteIds)
        order.removeAll(gone);
    // No reorder is expected when the edited order already matches, and that case compares as an
    // empty string.
    const auto wanted = richMenuReorder(edited, keyToId, order);
    QCOMPARE(wanted ? numbers(*wanted) : QString(), reorder);
}

void TestRichMenuPageRules::rebaseAfterSecondUploadFailed()
{
    // Two new pages created as 40 and 41; only the first picture went up.
    RichMenuGroup edited = saved();
    // The two new pages have no ids and sit at indexes 3 and 4 after the three saved pages.
    edited.pages << page(std::nullopt, u"n1"_s, u"四"_s) << page(std::nullopt, u"n2"_s, u"五"_s);
    const QHash<QString, qint64> keyToId{{u"n1"_s, 40}, {u"n2"_s, 41}};
    // Group 7 and both new ids are supplied, but only n1 is listed as uploaded.
    const QList<RichMenu> pages = rebaseRichMenuPages(edited.pages, 7, keyToId, {u"n1"_s});
    QCOMPARE(pages.size(), 5);
    QCOMPARE(pages.at(3).id, std::optional<qint64>(40));
    QCOMPARE(pages.at(3).groupId, std::optional<qint64>(7));
    QCOMPARE(pages.at(3).localKey, u"n1"_s);
    // Only the page whose key is in the uploaded list is marked as having an image.
    QVERIFY(pages.at(3).hasImage);
    QCOMPARE(pages.at(4).id, std::optional<qint64>(41));
    QVERIFY(!pages.at(4).hasImage);
    QCOMPARE(pages.at(0).id, std::optional<qint64>(11));
    // A saved page keeps its id and its content through the rebase.
    QVERIFY(pages.at(0).sameContent(edited.pages.at(0)));

    // The Worker now holds all five pages: with the second picture still
    // waiting the group is unsaved, without it clean.
    RichMenuGroup fresh = edited.copyWith({.pages = pages});
    const RichMenuGroup rebased = fresh;
    // The rebased group equals the fresh one, so the pending-picture flag alone decides dirtiness.
    QVERIFY(richMenuGroupDirty(rebased, fresh, true));
    QVERIFY(!richMenuGroupDirty(rebased, fresh, false));
    // Both new pages now carry ids, so a later save plans no adds.
    QVERIFY(planRichMenuSave(rebased, fresh).addKeys.isEmpty());
}

// QTEST_MAIN supplies main, and the moc include is needed because this Q_OBJECT class is declared
// in a .cpp file.
QTEST_MAIN(TestRichMenuPageRules)
#include "tst_richmenu_page_rules.moc"
