// The extras of a service being edited, away from any widget: the variant
// rows and their limits, duplicate names, staff minutes and price bounds,
// the add-on order, row moves and the combination range.
#include "features/booking/data/service_extras_controller.h"
#include "features/booking/data/booking_models.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using core::ServiceExtrasController;

namespace {

// "name/minutes/price" rows split by "|".
void typeRows(ServiceExtrasController &c, const QString &rows)
{
    // Each "|" part becomes one new row: addRow(0, 0) makes it empty, then the name, minutes and
    // price are set as typed text. QStringList::value returns an empty string for a missing field,
    // so "/10/0" gives a row with an empty name.
    for (const QString &r : rows.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList f = r.split(u'/');
        const int key = c.addRow(0, 0);
        c.setRowName(key, f.value(0));
        c.setRowMinutes(key, f.value(1));
        c.setRowPrice(key, f.value(2));
    }
}

// The variant names are joined with commas in the order variants() returns them, so reorder can
// compare the whole order against one string such as "B,C,A".
QString names(const ServiceExtrasController &c)
{
    QStringList out;
    for (const ServiceVariant &v : c.variants())
        out << v.name;
    return out.join(u',');
}

// Id 7 and 30 minutes are fixed. Only the resources, staff adjustments and variants change between
// tests.
Service serviceWith(QList<qint64> resources, StaffAdjustMap adjust = {}, QList<ServiceVariant> variants = {})
{
    Service s;
    s.id = 7;
    s.durationMin = 30;
    s.resourceIds = resources;
    s.staffAdjust = adjust;
    s.variants = variants;
    return s;
}

// Add-ons are active unless a test passes false. combinationTies passes false to check that an
// inactive one is left out.
Addon addon(qint64 id, const QString &name, qint64 minutes, qint64 price, bool active = true)
{
    Addon a;
    a.id = id;
    a.name = name;
    a.duration = minutes;
    a.price = price;
    a.active = active;
    return a;
}

// This is the resource label function given to problems and combinationRange. Resource 4 comes out
// as "R4", which is the label the expected messages quote.
QString byName(qint64 id)
{
    return u"R"_s + QString::number(id);
}

} // namespace

class TestServiceExtras : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newService();
    void fromStoredService();
    void variantLimit();
    void variantProblems_data();
    void variantProblems();
    void addonLimitAndOrder();
    void staffProblems_data();
    void staffProblems();
    void staffAdjustOfResources();
    void reorder_data();
    void reorder();
    void combinationTies();
};

// With std::nullopt there is no stored service. Nothing is chosen, so even a shop add-on or the
// resources 1 and 2 produce no ids, adjustments or problems.
void TestServiceExtras::newService()
{
    ServiceExtrasController c(std::nullopt);
    QVERIFY(c.rows().isEmpty());
    QVERIFY(c.variants().isEmpty());
    QVERIFY(c.orderedAddonIds({addon(1, u"A"_s, 10, 100)}).isEmpty());
    QVERIFY(c.staffAdjust({1, 2}).isEmpty());
    QVERIFY(c.problems(60, 500, {1, 2}, byName).isEmpty());
}

void TestServiceExtras::fromStoredService()
{
    const ServiceVariant v{11, u"60 分"_s, 60, 800};
    // Resource 9 is no longer used: its adjustment is dropped.
    ServiceExtrasController c(serviceWith({1, 2}, {{9, {100, 10}}, {2, {-20, 0}}}, {v}));
    // The single stored variant becomes row key 1, with its minutes and price turned into text
    // fields.
    QCOMPARE(c.rows().size(), 1);
    QCOMPARE(c.rows()[0].key, 1);
    QCOMPARE(c.rows()[0].minutes, u"60"_s);
    QCOMPARE(c.rows()[0].price, u"800"_s);
    QCOMPARE(c.variants(), QList<ServiceVariant>{v});
    // The stored entry for 9 is not kept, because asking for 9 explicitly still returns nothing.
    QVERIFY(c.staffAdjust({9}).isEmpty());
    // The spy starts after construction. This shows that the staffRow reads below emit nothing.
    QSignalSpy spy(&c, &ServiceExtrasController::changed);
    // Zero reads as an empty field, a discount with its minus sign.
    QCOMPARE(c.staffRow(2).price, u"-20"_s);
    QCOMPARE(c.staffRow(2).minutes, QString());
    QCOMPARE(c.staffRow(1, {50, 5}).price, u"50"_s);
    QCOMPARE(spy.count(), 0);
    c.setStaffMinutes(2, u"15"_s);
    QCOMPARE(spy.count(), 1);
    // Each pair is {price, minutes}. Resource 2 keeps its stored -20 and gains 15 minutes.
    // Resource 1 carries the pair that staffRow seeded.
    QCOMPARE(c.staffAdjust({2, 1}), (StaffAdjustMap{{2, {-20, 15}}, {1, {50, 5}}}));
}

void TestServiceExtras::variantLimit()
{
    ServiceExtrasController c(std::nullopt);
    QSignalSpy spy(&c, &ServiceExtrasController::changed);
    // Keys run from 1 to 12, one changed signal per added row.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(c.addRow(60, 0), i + 1);
    // The thirteenth add is refused with key 0 and no signal, which is why the spy count stays at
    // 12.
    QCOMPARE(c.addRow(60, 0), 0);
    QCOMPARE(c.rows().size(), 12);
    QCOMPARE(spy.count(), 12);
    // Keys are not reused after a removal.
    c.removeRow(3);
    // The next key continues from 12 to 13. The first argument fills the minutes field, and the
    // name stays empty.
    QCOMPARE(c.addRow(90, 100), 13);
    QCOMPARE(c.rows().last().minutes, u"90"_s);
    QCOMPARE(c.rows().last().name, QString());

    // Only a stored service can carry thirteen.
    QList<ServiceVariant> many;
    for (int i = 1; i <= 13; ++i)
        many << ServiceVariant{i, u"方案"_s + QString::number(i), 60, 100};
    // Loading 13 stored variants is accepted. Only problems reports the limit, as a single
    // message.
    ServiceExtrasController stored(serviceWith({}, {}, many));
    QCOMPARE(stored.problems(60, 0, {}, byName), QStringList{u"方案最多 12 個"_s});
}

void TestServiceExtras::variantProblems_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("valid") << u"短/60/500|長/90/800"_s << QStringList();
    // " A" and "A " are equal once trimmed, so the second row is reported.
    QTest::newRow("duplicate after trimming") << u" A/60/500|A /90/800"_s << QStringList{u"方案名稱「A」重複"_s};
    // The comparison is case-sensitive, so "a" and "A" are not duplicates.
    QTest::newRow("case counts") << u"a/60/500|A/90/800"_s << QStringList();
    // Each repeat after the first gives its own message: three rows named A give two messages.
    QTest::newRow("three times, two entries")
        << u"A/60/1|A/90/2|A/120/3"_s << QStringList{u"方案名稱「A」重複"_s, u"方案名稱「A」重複"_s};
    // The blank row gets only the empty-name message, named by its position. Its 7 minutes, which
    // is not a multiple of 5, is not reported.
    QTest::newRow("empty name tested first")
        << u"A/60/1| /7/1"_s << QStringList{u"第 2 個方案：方案名稱不可空白"_s};
    QTest::newRow("minutes not a number") << u"長/abc/100"_s
                                          << QStringList{u"「長」的時長需為 5–1440 分鐘且為 5 的倍數"_s};
    QTest::newRow("minutes not a multiple of 5") << u"長/62/100"_s
                                                 << QStringList{u"「長」的時長需為 5–1440 分鐘且為 5 的倍數"_s};
    // Both ends, 5 and 1440, are accepted. 1445 is past the upper end.
    QTest::newRow("minutes bounds") << u"短/5/0|長/1440/0|太長/1445/0"_s
                                    << QStringList{u"「太長」的時長需為 5–1440 分鐘且為 5 的倍數"_s};
    // 10,000,000 is the largest accepted price. Each row out of range gives its own message, in
    // row order.
    QTest::newRow("price bounds") << u"A/60/10000000|B/60/10000001|C/60/-1"_s
                                  << QStringList{u"「B」的價格需為 0–10,000,000"_s, u"「C」的價格需為 0–10,000,000"_s};
    // A 40-character name passes. The 41-character message does not quote the name.
    QTest::newRow("name of 40 and 41")
        << QString(40, u'字') + u"/60/0|"_s + QString(41, u'字') + u"/60/0"_s << QStringList{u"方案名稱最多 40 字"_s};
    // The second A fails its minutes check. Because of that it is not compared as a duplicate of
    // the first.
    QTest::newRow("an invalid one is no duplicate") << u"A/60/1|A/61/1"_s
                                                    << QStringList{u"「A」的時長需為 5–1440 分鐘且為 5 的倍數"_s};
}

void TestServiceExtras::variantProblems()
{
    QFETCH(QString, rows);
    QFETCH(QStringList, expected);
    ServiceExtrasController c(std::nullopt);
    typeRows(c, rows);
    // The service passed in is 60 minutes at price 0, with no resources.
    QCOMPARE(c.problems(60, 0, {}, byName), expected);
}

void TestServiceExtras::addonLimitAndOrder()
{
    Service s = serviceWith({});
    s.addonIds = {3, 1, 3};
    ServiceExtrasController c(s);
    // Stored ids are deduplicated, keeping the first place of each: {3, 1, 3} becomes {3, 1}.
    QCOMPARE(c.chosenAddonIds(), (QList<qint64>{3, 1}));
    c.setAddon(5, true);
    c.setAddon(3, false);
    // Turning 3 off and on again moves it to the end. The chosen order is now 1, 5, 3.
    c.setAddon(3, true);
    const QList<Addon> shop{addon(1, u"護髮"_s, 15, 300), addon(3, u"按摩"_s, 10, 200), addon(5, u"造型"_s, 20, 400)};
    // The result follows the choosing order, not the shop order (1, 3, 5). The shop only decides
    // which ids remain.
    QCOMPARE(c.orderedAddonIds(shop), (QList<qint64>{1, 5, 3}));
    // Add-ons deleted from the shop are not saved; an unloaded list keeps all.
    QCOMPARE(c.orderedAddonIds({shop[0], shop[1]}), (QList<qint64>{1, 3}));
    QCOMPARE(c.orderedAddonIds({}), (QList<qint64>{1, 5, 3}));

    // These 27 ids plus 1, 5 and 3 make exactly 30, which is the largest count allowed.
    for (qint64 id = 100; id < 127; ++id)
        c.setAddon(id, true);
    QCOMPARE(c.chosenAddonIds().size(), 30);
    QVERIFY(c.problems(60, 0, {}, byName).isEmpty());
    // One more, even of an add-on no longer in the shop, is over the limit.
    c.setAddon(999, true);
    QCOMPARE(c.problems(60, 0, {}, byName), QStringList{u"加選項目最多 30 個"_s});
}

void TestServiceExtras::staffProblems_data()
{
    QTest::addColumn<QString>("variants");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("expected");
    // 30 - 30 leaves 0 minutes, below the 5-minute floor.
    QTest::newRow("too short after") << QString() << u"-30"_s << QString()
                                     << QStringList{u"「R4」套用加減時間後，時長會少於 5 分鐘"_s};
    // 30 - 25 leaves exactly 5, which is allowed.
    QTest::newRow("five minutes left") << QString() << u"-25"_s << QString() << QStringList();
    // Several combinations fail each check. For example, 60 - 600 minutes is too short, and 100 -
    // 200 in price is below 0. Even so, each kind of message appears only once.
    QTest::newRow("both, once each")
        << u"短/60/100|長/700/500"_s << u"-600"_s << u"-200"_s
        << QStringList{u"「R4」套用加減時間後，時長會少於 5 分鐘"_s, u"「R4」套用加價後，價格會小於 0"_s};
    QTest::newRow("negative multiple of 5") << QString() << u"-15"_s << QString() << QStringList();
    // -7 is inside ±600 but not a multiple of 5, so the range message is given.
    QTest::newRow("not a multiple of 5") << QString() << u"-7"_s << QString()
                                         << QStringList{u"「R4」的加減時間需為 −600–600 分且為 5 的倍數"_s};
    QTest::newRow("minutes above 600") << QString() << u"605"_s << QString()
                                       << QStringList{u"「R4」的加減時間需為 −600–600 分且為 5 的倍數"_s};
    QTest::newRow("price bounds") << QString() << QString() << u"1000001"_s
                                  << QStringList{u"「R4」的加價需為 −1,000,000–1,000,000"_s};
    QTest::newRow("price at the bound") << QString() << QString() << u"1000000"_s << QStringList();
    QTest::newRow("zero and empty") << QString() << u"0"_s << QString() << QStringList();
    // A minus sign alone counts as no adjustment for both fields, not as an error.
    QTest::newRow("a lone minus") << QString() << u"-"_s << u"-"_s << QStringList();
    // 500 - 501 = -1, so the price would fall below 0.
    QTest::newRow("discount below the price") << QString() << QString() << u"-501"_s
                                              << QStringList{u"「R4」套用加價後，價格會小於 0"_s};
    // Invalid variants still count as combinations.
    QTest::newRow("invalid variant still tested")
        << u"/10/0"_s << u"-10"_s << QString()
        << QStringList{u"第 1 個方案：方案名稱不可空白"_s, u"「R4」套用加減時間後，時長會少於 5 分鐘"_s};
}

void TestServiceExtras::staffProblems()
{
    QFETCH(QString, variants);
    QFETCH(QString, minutes);
    QFETCH(QString, price);
    QFETCH(QStringList, expected);
    ServiceExtrasController c(std::nullopt);
    typeRows(c, variants);
    // Resource 4 needs no row beforehand: setting its fields creates its adjustment.
    c.setStaffMinutes(4, minutes);
    c.setStaffPrice(4, price);
    // The service itself: 30 minutes for 500.
    QCOMPARE(c.problems(30, 500, {4}, byName), expected);
}

void TestServiceExtras::staffAdjustOfResources()
{
    ServiceExtrasController c(std::nullopt);
    c.setStaffPrice(1, u"100"_s);
    c.setStaffMinutes(2, u"-10"_s);
    c.setStaffPrice(3, u"0"_s);
    c.staffRow(4);
    // Resource 3 typed "0" and resource 4 was only read. Both are all zero and are left out,
    // leaving just resources 2 and 1.
    QCOMPARE(c.staffAdjust({3, 2, 4, 1}), (StaffAdjustMap{{2, {0, -10}}, {1, {100, 0}}}));
    // Only resources in the list passed in are returned, even though resource 1 still has a price.
    QCOMPARE(c.staffAdjust({2}), (StaffAdjustMap{{2, {0, -10}}}));
}

void TestServiceExtras::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    // The "to" value is an insertion slot in the list before the move: slot 3 is after C.
    QTest::newRow("first below the last") << 0 << 3 << u"B,C,A"_s;
    QTest::newRow("last above the first") << 2 << 0 << u"C,A,B"_s;
    // Slot 2 is before C, so A ends up between B and C.
    QTest::newRow("first below the second") << 0 << 2 << u"B,A,C"_s;
    // A move onto its own place still emits changed once, as reorder checks.
    QTest::newRow("onto itself") << 1 << 1 << u"A,B,C"_s;
}

void TestServiceExtras::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    ServiceExtrasController c(std::nullopt);
    typeRows(c, u"A/60/0|B/90/0|C/120/0"_s);
    QSignalSpy spy(&c, &ServiceExtrasController::changed);
    c.reorder(from, to);
    QCOMPARE(names(c), expected);
    QCOMPARE(spy.count(), 1);
}

void TestServiceExtras::combinationTies()
{
    ServiceExtrasController c(std::nullopt);
    // Equal minutes: the lower price is shortest, the higher longest; full
    // ties keep the earlier. The invalid one takes no part.
    typeRows(c, u"甲/60/500|乙/60/400|丙/90/800|丁/90/900|戊/90/900|壞/3/0"_s);
    c.setStaffMinutes(1, u"10"_s);
    c.setStaffPrice(2, u"100"_s);
    c.setStaffMinutes(2, u"10"_s);
    c.setStaffPrice(3, u"-50"_s);
    c.setStaffMinutes(3, u"-10"_s);
    c.setStaffPrice(4, u"-50"_s);
    c.setStaffMinutes(4, u"-10"_s);
    c.setAddon(8, true);
    c.setAddon(7, true);
    c.setAddon(6, true);
    const QList<Addon> shop{addon(6, u"停用"_s, 30, 300, false), addon(7, u"護髮"_s, 15, 200),
                            addon(8, u"按摩"_s, 10, 100)};
    // Shortest: variant 乙 is 60 minutes, minus 10 from R3, gives 50. Its price is 400 - 50 = 350.
    // No add-ons are counted.
    const auto [shortest, longest] = c.combinationRange(30, 500, {1, 2, 3, 4}, byName, shop);
    QCOMPARE(shortest, (ComboEstimate{50, 350, {u"乙"_s, u"R3"_s}}));
    // Longest: 丁 is 90 minutes plus 10 from R2, plus 10 and 15 from the add-ons, giving 125. The
    // price is 900 + 100 + 100 + 200 = 1300. The add-on labels follow the choosing order, 8 before
    // 7.
    QCOMPARE(longest, (ComboEstimate{125, 1300, {u"丁"_s, u"R2"_s, u"按摩"_s, u"護髮"_s}}));

    // Without variants or resources: the service's own length and price.
    ServiceExtrasController plain(std::nullopt);
    // The range falls back to the 45 minutes and 600 passed in, with no labels.
    const auto [s2, l2] = plain.combinationRange(45, 600, {}, byName, shop);
    QCOMPARE(s2, (ComboEstimate{45, 600, {}}));
    QCOMPARE(l2, (ComboEstimate{45, 600, {}}));
}

QTEST_GUILESS_MAIN(TestServiceExtras)
#include "tst_service_extras.moc"
