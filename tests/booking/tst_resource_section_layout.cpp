// The resources section's margins, columns, card texts and grouping.
#include "features/booking/catalogue/resource_section_layout.h"

#include <QtTest>

using models::Resource;
using models::ResourceType;

namespace {

// Builds the smallest Resource the layout helpers need. The name "R<id>" (id 7 gives "R7") makes a
// misplaced record easy to spot in a failure, and active defaults to true so that only countText
// has to pass it.
Resource res(qint64 id, ResourceType type, bool active = true)
{
    Resource r;
    r.id = id;
    r.name = QStringLiteral("R%1").arg(id);
    r.type = type;
    r.active = active;
    return r;
}

} // namespace

// Checks the resources section's pure layout and text helpers without a GUI (QTEST_GUILESS_MAIN),
// so each slot only feeds in values and compares the returned numbers or strings.
class TstResourceSectionLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void marginsAndColumns_data();
    void marginsAndColumns();
    void capacityText_data();
    void capacityText();
    void countText_data();
    void countText();
    void grouping();
    void notifyLine_data();
    void notifyLine();
    void staffPill();
    void deleteBody();
};

// Rows come in pairs on either side of each step. The margin is 16 below 600, 24 below 900 and 32
// from there. The columns follow the inner width named in the rows, width − 2 × margin: 688 − 48 =
// 640 gives 2 columns where 687 gives 639 and 1, and 1144 − 64 = 1080 gives 3.
void TstResourceSectionLayout::marginsAndColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("columns");
    QTest::newRow("narrow") << 400 << 16 << 1;
    QTest::newRow("599") << 599 << 16 << 1;
    QTest::newRow("600") << 600 << 24 << 1;
    QTest::newRow("687 inner 639") << 687 << 24 << 1;
    QTest::newRow("688 inner 640") << 688 << 24 << 2;
    QTest::newRow("899") << 899 << 24 << 2;
    QTest::newRow("900") << 900 << 32 << 2;
    QTest::newRow("1143 inner 1079") << 1143 << 32 << 2;
    QTest::newRow("1144 inner 1080") << 1144 << 32 << 3;
    QTest::newRow("wide") << 2000 << 32 << 3;
}

void TstResourceSectionLayout::marginsAndColumns()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, columns);
    QCOMPARE(booking::resourceSideMargin(width), margin);
    QCOMPARE(booking::resourceGridColumns(width), columns);
}

void TstResourceSectionLayout::capacityText_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QString>("text");
    // Zero and one both expect the single-group text, so a capacity below two never prints its own
    // number.
    QTest::newRow("zero") << qint64(0) << QStringLiteral("一次接一組");
    QTest::newRow("one") << qint64(1) << QStringLiteral("一次接一組");
    QTest::newRow("two") << qint64(2) << QStringLiteral("同時可接 2 組");
    QTest::newRow("four") << qint64(4) << QStringLiteral("同時可接 4 組");
}

void TstResourceSectionLayout::capacityText()
{
    QFETCH(qint64, capacity);
    QFETCH(QString, text);
    QCOMPARE(booking::resourceCapacityText(capacity), text);
}

void TstResourceSectionLayout::countText_data()
{
    QTest::addColumn<QList<bool>>("actives");
    QTest::addColumn<QString>("text");
    // The active count is always printed, even as "0" in the last row; the stopped part and its
    // "・" separator appear only when at least one entry is inactive.
    QTest::newRow("all on") << QList<bool>{true, true, true} << QStringLiteral("3 個啟用中");
    QTest::newRow("one off") << QList<bool>{true, false, true} << QStringLiteral("2 個啟用中・1 個停用");
    QTest::newRow("two off") << QList<bool>{false, true, false} << QStringLiteral("1 個啟用中・2 個停用");
    QTest::newRow("all off") << QList<bool>{false} << QStringLiteral("0 個啟用中・1 個停用");
}

void TstResourceSectionLayout::countText()
{
    QFETCH(QList<bool>, actives);
    QFETCH(QString, text);
    QList<Resource> group;
    // Ids start at 1 and every entry is staff, so the rows differ only in their active flags.
    for (qsizetype i = 0; i < actives.size(); ++i)
        group.append(res(i + 1, ResourceType::staff, actives.at(i)));
    QCOMPARE(booking::resourceCountText(group), text);
}

void TstResourceSectionLayout::grouping()
{
    // Other before room in the store's list, plus one without an id.
    Resource unsaved = res(0, ResourceType::seat);
    // res always sets an id, so it is reset here to make the one record without an id. The
    // expected groups hold only the four records with ids, so the seat forms no group.
    unsaved.id.reset();
    const QList<Resource> list{res(7, ResourceType::other), res(3, ResourceType::room), unsaved,
                               res(5, ResourceType::other), res(1, ResourceType::room)};
    // Room comes before other although the list starts with other, so groups follow the kinds' own
    // order. Inside each group the list order is kept (3 before 1, 7 before 5), not the id order.
    const auto groups = booking::groupResources(list);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).first, ResourceType::room);
    QCOMPARE(groups.at(1).first, ResourceType::other);
    QCOMPARE(*groups.at(0).second.at(0).id, qint64(3));
    QCOMPARE(*groups.at(0).second.at(1).id, qint64(1));
    QCOMPARE(*groups.at(1).second.at(0).id, qint64(7));
    QCOMPARE(*groups.at(1).second.at(1).id, qint64(5));
    // An empty list gives an empty result rather than empty groups.
    QVERIFY(booking::groupResources({}).isEmpty());
}

void TstResourceSectionLayout::notifyLine_data()
{
    QTest::addColumn<bool>("staffSupported");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("lineIds");
    QTest::addColumn<int>("member"); // 0 none in roster, 1 notifications on, 2 off
    QTest::addColumn<bool>("bellOff");
    QTest::addColumn<QString>("text");
    // bellOff is expected only where nothing will be notified: no ids and no link, or a linked
    // member whose notifications are off.
    QTest::newRow("no ids") << true << false << QString() << 0 << true << QStringLiteral("未設定預約通知");
    QTest::newRow("two ids") << true << false << QStringLiteral("Uaaa, Ubbb") << 0 << false
                             << QStringLiteral("預約通知 2 人");
    QTest::newRow("linked, not in roster") << true << true << QString() << 0 << false
                                           << QStringLiteral("預約通知：依員工名單");
    QTest::newRow("linked, on") << true << true << QString() << 1 << false << QStringLiteral("預約通知：開");
    QTest::newRow("linked, off") << true << true << QString() << 2 << true << QStringLiteral("預約通知：關");
    // With staffSupported false the link and the member are ignored and the ids are counted, so
    // one id gives "1 人" even with notifications off.
    QTest::newRow("old worker counts ids") << false << true << QStringLiteral("Uaaa") << 2 << false
                                           << QStringLiteral("預約通知 1 人");
}

void TstResourceSectionLayout::notifyLine()
{
    QFETCH(bool, staffSupported);
    QFETCH(bool, linked);
    QFETCH(QString, lineIds);
    QFETCH(int, member);
    QFETCH(bool, bellOff);
    QFETCH(QString, text);
    Resource r = res(4, ResourceType::staff);
    r.lineUserIds = lineIds;
    // 9 only marks the resource as linked; the member, if any, is passed separately and never
    // looked up by this id.
    if (linked)
        r.staffMemberId = 9;
    core::StaffMember m;
    m.notifyBooking = member == 1;
    // member 0 passes nullptr, the case of a link whose member is not in the roster.
    const auto line = booking::resourceNotifyLine(r, staffSupported, member ? &m : nullptr);
    QCOMPARE(line.bellOff, bellOff);
    QCOMPARE(line.text, text);
}

void TstResourceSectionLayout::staffPill()
{
    // The pill text prefers a passed member's name, then the resource's staffName, then the bare
    // linked text, as the three calls show in turn.
    Resource r = res(4, ResourceType::staff);
    r.staffMemberId = 9;
    QCOMPARE(booking::resourceStaffPillText(r, nullptr), QStringLiteral("已連結"));
    r.staffName = QStringLiteral("林小安");
    QCOMPARE(booking::resourceStaffPillText(r, nullptr), QStringLiteral("員工：林小安"));
    core::StaffMember m;
    m.name = QStringLiteral("陳阿凱");
    QCOMPARE(booking::resourceStaffPillText(r, &m), QStringLiteral("員工：陳阿凱"));
}

void TstResourceSectionLayout::deleteBody()
{
    const QString tail = QStringLiteral("刪除後顧客將無法再預約它，它的可預約時段也會一併刪除。\n"
                                        "若只是暫時不開放，建議改用「停用」或到「營業時間與店休」新增休假。");
    // With no uses the body is only the tail; with uses, a line joining them with "、" comes before
    // it.
    QCOMPARE(booking::resourceDeleteBody({}), tail);
    QCOMPARE(booking::resourceDeleteBody({QStringLiteral("剪髮"), QStringLiteral("染髮")}),
             QStringLiteral("這個資源目前用於：剪髮、染髮。\n") + tail);
}

QTEST_GUILESS_MAIN(TstResourceSectionLayout)
#include "tst_resource_section_layout.moc"
