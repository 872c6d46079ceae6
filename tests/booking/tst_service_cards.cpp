// The words of a service card and the services grid's margins and columns.
#include "features/booking/data/booking_models.h"
#include "features/booking/catalogue/service_card_text.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using namespace booking;

namespace {

// Checks the text and layout rules behind the service cards as table-driven Qt tests that need no
// window. The three helpers in the anonymous namespace build minimal Service, Resource and Addon
// values. service() always gives id 1 and the same name, and turns each pair into a variant with
// no id, a fixed name, its minutes and its price. Each test builds its inputs, calls one free
// function from the booking namespace and compares the exact string, list, flag or width it
// returns, so any change to wording or spacing shows up here.
Service service(qint64 minutes, qint64 price, QList<std::pair<qint64, qint64>> variants = {})
{
    Service s;
    s.id = 1;
    s.name = u"剪髮"_s;
    s.durationMin = minutes;
    s.price = price;
    for (const auto &v : variants)
        s.variants << ServiceVariant{std::nullopt, u"方案"_s, v.first, v.second};
    return s;
}

Resource resource(qint64 id, const QString &name)
{
    Resource r;
    r.id = id;
    r.name = name;
    return r;
}

Addon addon(qint64 id, const QString &name)
{
    Addon a;
    a.id = id;
    a.name = name;
    return a;
}

} // namespace

class TestServiceCards : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void durationAndPrice_data();
    void durationAndPrice();
    void extrasSummary();
    void badges();
    void foot();
    void seatFacts();
    void grid_data();
    void grid();
    void avatarStack_data();
    void avatarStack();
};

void TestServiceCards::durationAndPrice_data()
{
    QTest::addColumn<Service>("service");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("bold");
    QTest::newRow("plain") << service(45, 600) << u"45 分鐘"_s << u"NT$600"_s << true;
    // A price of 0 prints the no-price wording instead of NT$0 and is not bold; 60 minutes prints
    // as whole hours, not as minutes.
    QTest::newRow("free") << service(60, 0) << u"1 小時"_s << u"不顯示價格"_s << false;
    // With variants the card shows their range, not the base 60 minutes and 500: variants of 60
    // and 90 minutes give one hour to one hour thirty, and prices 800 to 1,200 with a thousands
    // separator.
    QTest::newRow("variants") << service(60, 500, {{60, 800}, {90, 1200}}) << u"1 小時–1 小時 30 分"_s
                              << u"NT$800–1,200"_s << true;
    // Two identical variants collapse to a single duration and price instead of a range of equal
    // ends.
    QTest::newRow("same variants") << service(60, 500, {{120, 1500}, {120, 1500}}) << u"2 小時"_s
                                   << u"NT$1,500"_s << true;
    Service noted = service(30, 300);
    noted.priceNote = u"起"_s;
    // A price note follows the price after a space.
    QTest::newRow("price note") << noted << u"30 分鐘"_s << u"NT$300 起"_s << true;
}

void TestServiceCards::durationAndPrice()
{
    QFETCH(Service, service);
    QFETCH(QString, duration);
    QFETCH(QString, price);
    QFETCH(bool, bold);
    QCOMPARE(serviceDurationText(service), duration);
    QCOMPARE(servicePriceText(service), price);
    QCOMPARE(servicePriceBold(service), bold);
}

void TestServiceCards::extrasSummary()
{
    Service s = service(60, 500, {{60, 800}, {90, 1200}});
    s.addonIds = {1, 2, 3};
    // Before the shop's add-ons are loaded, every listed add-on id counts: 2 variants and 3
    // add-ons.
    QCOMPARE(serviceExtrasSummary(s, {}, false), u"2 個方案・3 個加選"_s);
    // Once loaded: an add-on gone from the shop and one named like the
    // service itself do not count.
    const QList<Addon> shop{addon(1, u"護髮"_s), addon(2, u"剪髮"_s), addon(4, u"按摩"_s)};
    // Worked through: id 3 is not in the shop and id 2 carries the service's own name, so only id
    // 1 counts.
    QCOMPARE(serviceExtrasSummary(s, shop, true), u"2 個方案・1 個加選"_s);
    s.variants.clear();
    QCOMPARE(serviceExtrasSummary(s, shop, true), u"1 個加選"_s);
    s.addonIds.clear();
    // With neither variants nor add-ons the summary is an empty string, not a count of zero.
    QCOMPARE(serviceExtrasSummary(s, shop, true), QString());
}

void TestServiceCards::badges()
{
    using kit::StatusTone;
    Service s = service(60, 500);
    QVERIFY(serviceBadges(s).isEmpty());
    s.staffAdjust = {{1, {100, 0}}, {2, {0, 10}}};
    // Staff pricing means nothing for a service booked directly.
    QVERIFY(serviceBadges(s).isEmpty());
    // Choosing a resource mode makes the two staff adjustments count, and each setting below adds
    // one badge.
    s.resourceMode = ResourceMode::choose;
    s.approval = ApprovalMode::manual;
    s.windowFrom = u"2026-12-01"_s;
    s.maxDaysAhead = 30;
    s.bufferAfter = 10;
    // Badges come in a fixed order, each with its tone: staff pricing with the count of adjusted
    // staff, approval, booking window, custom lead time or days, then the gap.
    const QList<ServiceBadge> expected{{u"人員分價 2 位"_s, StatusTone::brand},
                                       {u"人工確認"_s, StatusTone::warning},
                                       {u"期間限定 2026-12-01～"_s, StatusTone::info},
                                       {u"自訂提前／天數"_s, StatusTone::neutral},
                                       {u"預約後間隔 10 分"_s, StatusTone::neutral}};
    QCOMPARE(serviceBadges(s), expected);
    s.approval = ApprovalMode::auto_;
    s.bufferBefore = 5;
    s.windowFrom.reset();
    s.windowTo = u"2027-01-31"_s;
    s.maxDaysAhead.reset();
    s.staffAdjust.clear();
    // Auto approval earns a success badge, a window with only an end date leaves its start open,
    // and two gaps share one badge as before/after.
    const QList<ServiceBadge> expected2{{u"自動確認"_s, StatusTone::success},
                                        {u"期間限定 ～2027-01-31"_s, StatusTone::info},
                                        {u"前後間隔 5/10 分"_s, StatusTone::neutral}};
    QCOMPARE(serviceBadges(s), expected2);
    s.bufferAfter = 0;
    // With the after gap at 0 the last badge names only the before gap.
    QCOMPARE(serviceBadges(s).last().text, u"預約前間隔 5 分"_s);
}

void TestServiceCards::foot()
{
    Service s = service(60, 500);
    // A service in the default mode is booked directly, and its foot says so with no resource
    // count.
    QCOMPARE(serviceFoot(s, {}).text, u"直接預約服務（不分人員）"_s);
    s.resourceMode = ResourceMode::auto_;
    ServiceFoot f = serviceFoot(s, {});
    QCOMPARE(int(f.kind), int(ServiceFoot::Kind::noResources));
    QCOMPARE(f.text, u"尚未選擇資源，顧客約不到"_s);
    // Listed ids that no longer exist.
    s.resourceIds = {8, 9};
    f = serviceFoot(s, {});
    // The count comes from the resources passed in, not from resourceIds, so two ids with no match
    // give 0 and the tooltip says none was chosen.
    QCOMPARE(f.text, u"自動安排・0 位／個"_s);
    QCOMPARE(f.toolTip, u"自動安排：尚未選資源"_s);
    s.resourceMode = ResourceMode::choose;
    f = serviceFoot(s, {resource(8, u"Amy"_s), resource(9, u"Ben"_s)});
    QCOMPARE(f.text, u"顧客選擇・2 位／個"_s);
    // In choose mode the tooltip lists the matched names joined by the ideographic comma.
    QCOMPARE(f.toolTip, u"顧客選擇：Amy、Ben"_s);
}

void TestServiceCards::seatFacts()
{
    Service s = service(60, 500);
    s.capacity = 3;
    QCOMPARE(serviceSeatFacts(s), QStringList{u"每時段 3 位"_s});
    s.maxQuantity = 4;
    s.resourceMode = ResourceMode::auto_;
    // In the mode auto with a per-booking maximum set, the per-slot capacity fact is dropped and
    // only the maximum is listed.
    QCOMPARE(serviceSeatFacts(s), QStringList{u"每筆最多 4 位"_s});
}

void TestServiceCards::grid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("columns");
    // Narrow widths keep the 16-pixel margin and one column.
    QTest::newRow("phone") << 420 << 16 << 1;
    QTest::newRow("599") << 599 << 16 << 1;
    // The rows pin the exact breakpoints: 687 gives one column and 688 two, 1143 two and 1144
    // three, while the margin grows from 24 to 32 somewhere between 688 and 900.
    QTest::newRow("688 fits two") << 688 << 24 << 2;
    QTest::newRow("687 does not") << 687 << 24 << 1;
    QTest::newRow("900") << 900 << 32 << 2;
    QTest::newRow("1143 is two") << 1143 << 32 << 2;
    QTest::newRow("1144 is three") << 1144 << 32 << 3;
}

void TestServiceCards::grid()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, columns);
    QCOMPARE(servicesSideMargin(width), margin);
    QCOMPARE(servicesColumns(width), columns);
}

void TestServiceCards::avatarStack_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::newRow("none") << 0 << 0;
    // One avatar is 26 wide and each further one adds 18 (four give 26 + 3 × 18 = 80); from five
    // on, the width stays at 98, four avatars plus one more step, however many are hidden.
    QTest::newRow("one") << 1 << 26;
    QTest::newRow("four") << 4 << 80;
    QTest::newRow("five: plus one") << 5 << 98;
    QTest::newRow("six: plus two") << 6 << 98;
}

void TestServiceCards::avatarStack()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QCOMPARE(avatarStackWidth(count), width);
}

QTEST_GUILESS_MAIN(TestServiceCards)
#include "tst_service_cards.moc"
