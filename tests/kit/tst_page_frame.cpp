// The page frame: header registration with the shell's host, the one
// publication per pass, and the header's forms by width.
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/page_frame.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QList<kit::SubNavItem> sections(int n)
{
    QList<kit::SubNavItem> items;
    for (int i = 0; i < n; ++i)
        items.append({u"bookings.s%1"_s.arg(i), u"區段 %1"_s.arg(i), 0, std::nullopt});
    return items;
}

// A page area with a scope, as the shell makes it.
struct Area {
    QWidget root;
    kit::ShellHeaderHost host;
    kit::ShellScope *scope;
    QVBoxLayout *column;
    explicit Area(int sectionCount = 2)
    {
        scope = new kit::ShellScope(&root, &host);
        scope->update(u"bookings.s0"_s, kit::Icon::event, sections(sectionCount), [](const QString &) {});
        column = new QVBoxLayout(&root);
        root.resize(1000, 700);
    }
};

} // namespace

class TestPageFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { theme::AppTheme::instance()->setDark(false, false); }
    void publishesOncePerPass();
    void registrationFollowsInShellAndScope();
    void pillsOnlyWithTwoSections();
    void compactPutsPrimaryActionsFirst();
    void narrowKeepsGivenOrderUnderTitle();
    void pillsKeepTheirPlaceWithinAGroup();
    void narrowByTheWindowsWidth();
};

void TestPageFrame::publishesOncePerPass()
{
    kit::ShellHeaderHost host;
    QSignalSpy spy(&host, &kit::ShellHeaderHost::headersChanged);
    host.add();
    host.add();
    host.remove();
    QCOMPARE(host.count(), 1);
    QCOMPARE(host.headers(), 0);  // nothing published inside the pass
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    // A page replaced by another in one pass: no change at all.
    host.remove();
    host.add();
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
    // After dispose nothing is published.
    host.dispose();
    host.remove();
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

void TestPageFrame::registrationFollowsInShellAndScope()
{
    Area a;
    auto *inShell = new kit::PageHeader(u"預約"_s);
    auto *outside = new kit::PageHeader(u"其他"_s, {}, {}, nullptr, std::nullopt, false);
    a.column->addWidget(inShell);
    a.column->addWidget(outside);
    a.root.show();
    QTRY_COMPARE(a.host.headers(), 1);
    QCOMPARE(inShell->registeredHost(), &a.host);
    QVERIFY(!outside->registeredHost());
    QVERIFY(!outside->subNav());

    // Moved under a scope with another host: leaves the old, joins the new.
    Area b;
    b.column->addWidget(inShell);
    b.root.show();
    QTRY_COMPARE(b.host.headers(), 1);
    QTRY_COMPARE(a.host.headers(), 0);
    QCOMPARE(inShell->registeredHost(), &b.host);

    delete inShell;
    QTRY_COMPARE(b.host.headers(), 0);
}

void TestPageFrame::pillsOnlyWithTwoSections()
{
    Area one(1);
    auto *header = new kit::PageHeader(u"預約"_s);
    one.column->addWidget(header);
    one.root.show();
    QTRY_COMPARE(one.host.headers(), 1);  // still registers
    QVERIFY(!header->subNav());

    one.scope->update(u"bookings.s1"_s, kit::Icon::event, sections(3), [](const QString &) {});
    QVERIFY(header->subNav());
    QCOMPARE(header->subNav()->items().size(), 3);
    QCOMPARE(header->subNav()->current(), u"bookings.s1"_s);
}

void TestPageFrame::compactPutsPrimaryActionsFirst()
{
    Area a;
    auto *outlined = new kit::Button(u"匯出"_s, kit::Button::Variant::outlined);
    auto *filled = new kit::Button(u"新增預約"_s, kit::Button::Variant::filled);
    auto *text = new kit::Button(u"說明"_s, kit::Button::Variant::text);
    auto *header = new kit::PageHeader(u"預約"_s, u"說明文字"_s, {outlined, filled, text});
    a.column->addWidget(header);
    a.root.resize(500, 700);
    a.root.show();
    QTRY_VERIFY(header->compact());
    QVERIFY(!header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible());
    auto *strip = header->findChild<QScrollArea *>(u"pageHeaderCompactActions"_s);
    QVERIFY(strip && strip->isVisible());
    QTRY_VERIFY(filled->x() < outlined->x());
    QVERIFY(outlined->x() < text->x());
    // Pills come first, the actions under them.
    QVERIFY(header->subNav());
    QTRY_VERIFY(header->subNav()->geometry().bottom() < strip->geometry().top());
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty())
        a.root.grab().save(dir + u"/page_header_compact.png"_s);

    // Back to wide: the title returns and the given order holds.
    a.root.resize(1200, 700);
    QTRY_VERIFY(!header->compact());
    QTRY_VERIFY(header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible());
    QVERIFY(!strip->isVisible());
    QTRY_VERIFY(outlined->mapTo(header, QPoint()).x() < filled->mapTo(header, QPoint()).x());
}

void TestPageFrame::narrowKeepsGivenOrderUnderTitle()
{
    // Narrow outside the shell: title block, then the actions under it.
    QWidget root;
    auto *col = new QVBoxLayout(&root);
    auto *outlined = new kit::Button(u"匯出"_s, kit::Button::Variant::outlined);
    auto *filled = new kit::Button(u"新增"_s, kit::Button::Variant::filled);
    auto *header = new kit::PageHeader(u"報表"_s, {}, {outlined, filled}, nullptr, kit::Icon::barChart, true);
    col->addWidget(header);
    root.resize(500, 600);
    root.show();
    QTRY_VERIFY(header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible());
    QVERIFY(!header->compact());  // no scope: never compact
    auto *title = header->findChild<QWidget *>(u"pageHeaderTitle"_s);
    QTRY_VERIFY(outlined->mapTo(header, QPoint()).y() > title->mapTo(header, QPoint()).y() + title->height());
    QVERIFY(outlined->mapTo(header, QPoint()).x() < filled->mapTo(header, QPoint()).x());
}

// Two sections of one group, one page with a subtitle and one without: the
// pills under their titles stand at the same height, so switching between
// them does not move the pills.
void TestPageFrame::pillsKeepTheirPlaceWithinAGroup()
{
    int pillsTop[2] = {0, 0};
    const QString subtitles[2] = {u"透過 Messaging API 連接你的 LINE 官方帳號。"_s, QString()};
    for (int i = 0; i < 2; ++i) {
        Area a;
        auto *header = new kit::PageHeader(u"區段"_s, subtitles[i]);
        a.column->addWidget(header);
        a.column->addStretch(1);
        a.root.resize(1200, 700);
        a.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a.root));
        QTRY_VERIFY(header->subNav() && header->subNav()->isVisible());
        QVERIFY(!header->compact());
        pillsTop[i] = header->subNav()->mapTo(header, QPoint(0, 0)).y();
    }
    QCOMPARE(pillsTop[1], pillsTop[0]);
}

// The narrow and compact forms follow the window: beside the sidebar's rail
// of a 640 window the header is narrower than 560, yet nothing else names
// the page, so it keeps its title.
void TestPageFrame::narrowByTheWindowsWidth()
{
    Area a;
    auto *rail = new QWidget;
    rail->setFixedWidth(72 + 48);
    auto *row = new QHBoxLayout;
    auto *header = new kit::PageHeader(u"工作台"_s);
    row->addWidget(rail);
    row->addWidget(header, 1);
    a.column->addLayout(row);
    a.column->addStretch(1);
    a.root.resize(640, 700);
    a.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a.root));
    QTRY_VERIFY(header->width() < 560);
    QVERIFY(!header->compact());
    QVERIFY(header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible());
    a.root.resize(559, 700);
    QTRY_VERIFY(header->compact());
    QVERIFY(!header->findChild<QWidget *>(u"pageHeaderTitle"_s)->isVisible());
}

QTEST_MAIN(TestPageFrame)
#include "tst_page_frame.moc"
