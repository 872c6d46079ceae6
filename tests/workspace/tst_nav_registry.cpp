// The navigation registry, what each role sees of it, the section names the
// pages offer, and the one program-wide navigation hook.
#include "core/nav_registry.h"
#include "widgets/common/icons.h"
#include "core/page_sections.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;

// Registers NavPage with Qt's metatype system so sections_data can use it as a column type and
// QTEST can fetch and compare it.
Q_DECLARE_METATYPE(core::NavPage)

namespace {

// Keeps the ids in list order, so comparing the result with a QStringList checks both which
// entries appear and their order.
QStringList idsOf(const QList<NavEntry> &entries)
{
    QStringList ids;
    for (const NavEntry &e : entries)
        ids.append(e.id);
    return ids;
}

// Keeps group ids in order, which matters because the tests address groups by position, as in
// groups().at(5) and view.firstOf(1).
QStringList groupIds(const QList<NavGroup> &groups)
{
    QStringList ids;
    for (const NavGroup &g : groups)
        ids.append(g.id);
    return ids;
}

} // namespace

class TestNavRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function and removes the handler that navigationHook installed under
    // m_ticket, so a check that fails part-way does not leave that handler active for later tests.
    void cleanup() { AppNav::remove(m_ticket); }

    void registryShape();
    void sections_data();
    void sections();
    void visibility_data();
    void visibility();
    void staffView();
    void unofferedSectionHidden();
    void sectionNames();
    void navigationHook();
    void everyIconHasADrawing();

private:
    // Ticket from AppNav::install for the newer handler in navigationHook. It is a member rather
    // than a local so that cleanup() can still remove it when a check returns early.
    quint64 m_ticket = 0;
};

void TestNavRegistry::registryShape()
{
    const QList<NavEntry> &entries = AppNavRegistry::entries();
    // The total of 33 is the baseline for the other tests: owner sees 33, manager 32, and
    // unofferedSectionHidden drops one entry to reach 32.
    QCOMPARE(entries.size(), 33);
    QCOMPARE(groupIds(AppNavRegistry::groups()),
             (QStringList{u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s, u"staff"_s, u"ai"_s,
                          u"line"_s, u"settings"_s}));
    // Positions 5 and 6 are the "ai" and "line" groups, in the order checked just above.
    QCOMPARE(AppNavRegistry::groups().at(5).label, u"AI 客服"_s);
    QCOMPARE(AppNavRegistry::groups().at(6).label, u"LINE 官方帳號"_s);

    // Each id must be absent from the set when it is reached and is added afterwards, so a
    // duplicate id fails at its second occurrence.
    QSet<QString> seen;
    for (const NavEntry &e : entries) {
        QVERIFY2(!seen.contains(e.id), qPrintable(e.id));
        seen.insert(e.id);
        // groupOf yields something testable as a boolean; a false result means the entry belongs
        // to no group.
        QVERIFY2(AppNavRegistry::groupOf(e), qPrintable(e.id));
        // Every entry opens a section its page really has.
        QVERIFY2(pageOffersSection(e.page, e.section()), qPrintable(e.id));
        QVERIFY(!e.label.isEmpty() && !e.description.isEmpty() && !e.keywords.isEmpty() && !e.icon.isEmpty());
    }

    // The permission predicate grants everything, so entriesOf shows a group's full entry list in
    // registry order. The page-section predicate that unofferedSectionHidden passes is omitted
    // here.
    const NavView all = NavView::build([](const QString &) { return true; });
    QCOMPARE(idsOf(all.entriesOf(u"settings")),
             (QStringList{u"settings.shop"_s, u"settings.replyRules"_s, u"settings.notify"_s, u"settings.members"_s,
                          u"settings.webhooks"_s, u"settings.backup"_s, u"settings.cloud"_s, u"settings.account"_s}));
    QCOMPARE(idsOf(all.entriesOf(u"staff")), QStringList{u"staff.list"_s});
    QCOMPARE(idsOf(all.entriesOf(u"line")),
             (QStringList{u"line.richmenu"_s, u"line.autoReply"_s, u"line.connect"_s}));

    // byId returns an optional, so the QVERIFY guards the dereferences that follow.
    const auto calendar = AppNavRegistry::byId(u"bookings.calendar");
    QVERIFY(calendar);
    QCOMPARE(calendar->label, u"預約日曆"_s);
    QCOMPARE(calendar->page, NavPage::bookings);
    // The permission list is compared exactly, including its order.
    QCOMPARE(calendar->permissions, (QStringList{u"bookings.all"_s, u"bookings.own"_s}));
    QCOMPARE(AppNavRegistry::byId(u"staff.list")->permissions, (QStringList{u"settings"_s, u"inbox"_s}));
    QCOMPARE(AppNavRegistry::groupOf(*AppNavRegistry::byId(u"inbox.all"))->id, u"service"_s);
    QCOMPARE(AppNavRegistry::byId(u"bookings"), std::nullopt);  // an area alone is no entry
}

// Each row pairs an entry id with the section name and page it opens. Several rows open a page
// named differently from the entry's group: line.autoReply and line.connect both open the settings
// page, and ai.settings opens knowledge.
void TestNavRegistry::sections_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("section");
    QTest::addColumn<NavPage>("page");

    QTest::newRow("line.autoReply") << u"line.autoReply"_s << u"autoReply"_s << NavPage::settings;
    QTest::newRow("line.connect") << u"line.connect"_s << u"line"_s << NavPage::settings;
    QTest::newRow("inbox.all") << u"inbox.all"_s << u"conversations"_s << NavPage::inbox;
    QTest::newRow("dashboard.home") << u"dashboard.home"_s << u"home"_s << NavPage::dashboard;
    QTest::newRow("dashboard.reports") << u"dashboard.reports"_s << u"reports"_s << NavPage::reports;
    QTest::newRow("ai.settings") << u"ai.settings"_s << u"settings"_s << NavPage::knowledge;
    QTest::newRow("line.richmenu") << u"line.richmenu"_s << u"richmenu"_s << NavPage::richMenu;
    QTest::newRow("customers.broadcast") << u"customers.broadcast"_s << u"broadcast"_s << NavPage::customers;
}

void TestNavRegistry::sections()
{
    QFETCH(QString, id);
    const auto e = AppNavRegistry::byId(id);
    QVERIFY(e);
    // QTEST compares the value with the current row's column of that name.
    QTEST(e->section(), "section");
    QTEST(e->page, "page");
}

void TestNavRegistry::visibility_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("hidden");  // of all 33, the ids this role does not see
    QTest::addColumn<int>("visible");

    // Ids in registry order, so complement keeps that order. The hidden lists are only checked by
    // membership, though.
    const QStringList all = idsOf(AppNavRegistry::entries());
    const QStringList staffSees{u"dashboard.home"_s, u"bookings.calendar"_s, u"bookings.list"_s,
                                u"settings.account"_s};
    const QStringList frontdeskSees = staffSees
        + QStringList{u"inbox.all"_s, u"inbox.canned"_s, u"customers.list"_s, u"bookings.waitlist"_s, u"staff.list"_s};
    // Turns the short list of ids a role sees into the list it does not see, so each row states
    // only what is visible. For staff, 4 seen ids leave 29 hidden, and the expected visible count
    // is 4.
    const auto complement = [&](const QStringList &seen) {
        QStringList out;
        for (const QString &id : all) {
            if (!seen.contains(id))
                out.append(id);
        }
        return out;
    };
    QTest::newRow("owner") << u"owner"_s << QStringList() << 33;
    QTest::newRow("manager") << u"manager"_s << QStringList{u"settings.cloud"_s} << 32;
    // frontdeskSees is the 4 ids of staffSees plus 5 more, giving the 9 visible entries expected
    // here.
    QTest::newRow("frontdesk") << u"frontdesk"_s << complement(frontdeskSees) << 9;
    QTest::newRow("staff") << u"staff"_s << complement(staffSees) << 4;
    // A role name outside the known set still sees two entries, dashboard.home and
    // settings.account.
    QTest::newRow("unknown role") << u"admin"_s << complement({u"dashboard.home"_s, u"settings.account"_s}) << 2;
}

void TestNavRegistry::visibility()
{
    QFETCH(QString, role);
    QFETCH(QStringList, hidden);

    const NavView view = NavView::forRole(role);
    // The count is checked first. Then each registry entry is checked in both directions, so an id
    // that is wrongly shown fails just as one wrongly hidden does.
    QTEST(int(view.entries().size()), "visible");
    for (const NavEntry &e : AppNavRegistry::entries())
        QVERIFY2(view.contains(e.id) == !hidden.contains(e.id), qPrintable(e.id));
}

void TestNavRegistry::staffView()
{
    const NavView view = NavView::forRole(u"staff"_s);
    // Groups with no visible entry drop out. Staff keeps three of the eight groups, and firstOf
    // below indexes this filtered list.
    QCOMPARE(groupIds(view.groups()), (QStringList{u"overview"_s, u"bookings"_s, u"settings"_s}));
    // firstOf(i) is the first visible entry id of the i-th visible group. Index 3 is past the end
    // and -1 is before the start; both give nullopt instead of failing.
    QCOMPARE(view.firstOf(0), u"dashboard.home"_s);
    QCOMPARE(view.firstOf(1), u"bookings.calendar"_s);
    QCOMPARE(view.firstOf(2), u"settings.account"_s);
    QCOMPARE(view.firstOf(3), std::nullopt);
    QCOMPARE(view.firstOf(-1), std::nullopt);
    QCOMPARE(idsOf(view.entriesOf(u"bookings")), (QStringList{u"bookings.calendar"_s, u"bookings.list"_s}));
    // The view's byId finds only visible entries, even though the registry itself has
    // settings.cloud.
    QCOMPARE(view.byId(u"settings.cloud"), std::nullopt);
    QCOMPARE(view.byId(u"bookings.list")->label, u"預約清單"_s);
}

void TestNavRegistry::unofferedSectionHidden()
{
    // A page that offers no waitlist section hides its entry, for any role.
    const NavView view = NavView::build([](const QString &) { return true; },
                                        [](NavPage page, QStringView section) {
                                            // The second predicate receives a page and a section
                                            // name. Returning false only for bookings with
                                            // "waitlist" makes that one pairing count as not
                                            // offered.
                                            return !(page == NavPage::bookings && section == u"waitlist");
                                        });
    // 33 entries minus the single entry whose page now reports its section as not offered.
    QCOMPARE(view.entries().size(), 32);
    QVERIFY(!view.contains(u"bookings.waitlist"));
    QVERIFY(view.contains(u"bookings.calendar"));
}

void TestNavRegistry::sectionNames()
{
    // sectionValues lists the values of a section enum; BookingSection has 10.
    QCOMPARE(sectionValues<BookingSection>().size(), 10);
    QCOMPARE(sectionName(BookingSection::reminders), u"reminders"_s);
    QCOMPARE(sectionFromName<BookingSection>(u"addons"), BookingSection::addons);
    QCOMPARE(sectionName(AiSection::kb), u"kb"_s);
    QCOMPARE(sectionValues<AiSection>().last(), AiSection::settings);
    QCOMPARE(sectionFromName<SettingsSection>(u"replyRules"), SettingsSection::replyRules);
    // The lookup is case-sensitive: "replyrules" with a lowercase r finds nothing.
    QCOMPARE(sectionFromName<SettingsSection>(u"replyrules"), std::nullopt);
    QCOMPARE(sectionName(SettingsSection::account), u"account"_s);
    QCOMPARE(sectionName(CustomersSection::broadcast), u"broadcast"_s);
    // "all" is not an InboxSection name, which agrees with the check further down that the inbox
    // page does not offer "all"; the inbox.all entry opens "conversations".
    QCOMPARE(sectionFromName<InboxSection>(u"all"), std::nullopt);
    QCOMPARE(sectionName(MobileTab::me), u"me"_s);
    // Round trip: each AiSection value's name maps back to the same value.
    for (const AiSection s : sectionValues<AiSection>())
        QCOMPARE(sectionFromName<AiSection>(sectionName(s)), s);
    QVERIFY(!pageOffersSection(NavPage::inbox, u"all"));
    // The staff page accepts any section name at all.
    QVERIFY(pageOffersSection(NavPage::staff, u"anything"));
}

void TestNavRegistry::navigationHook()
{
    // Starts with no handler installed, and go returns false when nothing can receive the id.
    QVERIFY(!AppNav::hasHandler());
    QVERIFY(!AppNav::go(u"settings.cloud"_s));

    QStringList opened;
    const quint64 older = AppNav::install([&](const QString &id) { opened << u"old:"_s + id; });
    QVERIFY(AppNav::go(u"settings.cloud"_s));  // no permission check here
    // "bookings" is not an entry id, so go returns false without calling the handler, as opened
    // still holds a single item afterwards.
    QVERIFY(!AppNav::go(u"bookings"_s));
    QCOMPARE(opened, QStringList{u"old:settings.cloud"_s});

    // A new shell starts before the old one is gone; the old one's removal
    // must not take the new handler away.
    m_ticket = AppNav::install([&](const QString &id) { opened << u"new:"_s + id; });
    // Removing by ticket affects only the handler that ticket names; the newer handler stays
    // installed and receives the next id.
    AppNav::remove(older);
    QVERIFY(AppNav::go(u"inbox.all"_s));
    QCOMPARE(opened.last(), u"new:inbox.all"_s);

    // Once the last handler is removed, go fails again. cleanup() then calls remove with this same
    // ticket a second time.
    AppNav::remove(m_ticket);
    QVERIFY(!AppNav::hasHandler());
    QVERIFY(!AppNav::go(u"inbox.all"_s));
}

// An icon name without a drawing falls back to the dashboard grid, which
// would make unrelated entries look alike.
void TestNavRegistry::everyIconHasADrawing()
{
    // Collects the icon of each entry, and below both the normal and selected icon of each group.
    QStringList names;
    for (const NavEntry &e : AppNavRegistry::entries())
        names << e.icon;
    for (const NavGroup &g : AppNavRegistry::groups())
        names << g.icon << g.selectedIcon;
    for (const QString &name : names) {
        // A string view lets chop strip the 8-character "_outline" suffix without copying, while
        // the lookup below still uses the full name.
        QStringView base(name);
        if (base.endsWith(u"_outline"))
            base.chop(8);
        // These two base names really are the dashboard drawing, so a dashboard result for them
        // proves nothing.
        if (base == u"dashboard" || base == u"space_dashboard")
            continue;
        // For any other name, a dashboard result means the lookup fell back because the name has
        // no drawing.
        QVERIFY2(kit::iconByName(name) != kit::Icon::dashboard, qPrintable(name));
    }
}

// The GUI-less main runs the tests under QCoreApplication, which is enough because only registry
// data and icon lookups are used.
QTEST_GUILESS_MAIN(TestNavRegistry)
#include "tst_nav_registry.moc"
