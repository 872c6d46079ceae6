// The page frame: header registration with the shell's host, the one
// publication per pass, and the header's forms by width.
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QWheelEvent>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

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

// A page body over a tall column, on its own window.
struct PullPage {
    kit::PageBody body{new kit::PageHeader(u"員工名單"_s, u"說明"_s, {}, nullptr, kit::Icon::badge, false), {}};
    int runs = 0;
    explicit PullPage(bool withAction)
    {
        auto *tall = new QWidget;
        tall->setMinimumHeight(3000);
        body.addChild(tall);
        if (withAction)
            body.setRefreshAction([this] { ++runs; });
        body.resize(800, 600);
        body.show();
    }
    QWidget *viewport() const { return body.scrollArea()->viewport(); }
    // Wheel turns of one notch each, close together.
    void wheel(int notches, int angle = 120)
    {
        for (int i = 0; i < notches; ++i) {
            const QPointF at(400, 300);
            QWheelEvent e(at, body.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport(), &e);
            QTest::qWait(30);
        }
    }
    // Presses at the top of the page and moves down by distance.
    void drag(int distance)
    {
        const QPoint from(400, 80);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (int y = 10; y <= distance; y += 10)
            QTest::mouseMove(viewport(), from + QPoint(0, y));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(0, distance));
    }
    // Lets a run of wheel turns end.
    static void rest() { QTest::qWait(400); }
};

enum class Gesture { wheel, drag };

} // namespace

Q_DECLARE_METATYPE(Gesture)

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
    void pillsChangeInPlace();
    void pillRowShowsWhatIsHidden();
    void narrowByTheWindowsWidth();
    void crowdedSectionStacksItsActions();
    void subtitleKeepsItsLines_data();
    void subtitleKeepsItsLines();
    void pullGestures_data();
    void pullGestures();
    void pullRunsOnceUntilDone();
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

// New labels, counts or sections repaint the pills there are: a list that
// counts in its labels reloads without making pills; a click selects the
// section the pill shows now.
void TestPageFrame::pillsChangeInPlace()
{
    QString chosen;
    const auto labelled = [](const QStringList &ids, int count) {
        QList<kit::SubNavItem> items;
        for (const QString &id : ids)
            items.append({id, id + u' ' + QString::number(count), 0, std::nullopt});
        return items;
    };
    kit::SubNav nav(labelled({u"a"_s, u"b"_s, u"c"_s}, 1), u"a"_s, [&](const QString &id) { chosen = id; });
    nav.resize(600, 40);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    QList<QPointer<QAbstractButton>> made;
    for (QAbstractButton *b : nav.findChildren<QAbstractButton *>())
        made << b;
    QCOMPARE(made.size(), 3);
    const auto samePills = [&] {
        return std::all_of(made.begin(), made.end(), [](const auto &b) { return !b.isNull(); })
               && nav.findChildren<QAbstractButton *>().size() == made.size();
    };

    nav.setItems(labelled({u"a"_s, u"b"_s, u"c"_s}, 2), u"a"_s);
    QVERIFY(samePills());
    QCOMPARE(nav.pill(u"b"_s)->text(), u"b 2"_s);

    nav.setItems(labelled({u"x"_s, u"y"_s, u"z"_s}, 2), u"x"_s);
    QVERIFY(samePills());
    QTest::mouseClick(nav.pill(u"y"_s), Qt::LeftButton);
    QCOMPARE(chosen, u"y"_s);

    nav.setItems(labelled({u"x"_s, u"y"_s, u"z"_s, u"w"_s}, 2), u"x"_s);
    QCOMPARE(nav.findChildren<QAbstractButton *>().size(), 4);
    made.removeAll(nullptr);
    QCOMPARE(made.size(), 3);
    nav.setItems(labelled({u"x"_s, u"y"_s}, 2), u"x"_s);
    QTRY_COMPARE(nav.findChildren<QAbstractButton *>().size(), 2);
}

// A pill row wider than its place shows at which end more pills wait; a
// click there, Tab onto a pill or choosing a section brings it into view.
void TestPageFrame::pillRowShowsWhatIsHidden()
{
    QList<kit::SubNavItem> items;
    const QStringList labels = {u"店家資料"_s, u"回覆規則"_s, u"通知"_s, u"App 帳號與權限"_s,
                                u"Webhook 轉送"_s, u"備份與還原"_s, u"雲端客服"_s};
    for (const QString &label : labels)
        items.append({label, label, 0, std::nullopt});
    QWidget window;
    auto *nav = new kit::SubNav(items, labels.first(), [](const QString &) {}, false, &window);
    window.resize(420, 60);
    nav->setGeometry(0, 0, 420, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto cue = [&](const QString &tip) -> QWidget * {
        for (QWidget *w : nav->findChildren<QWidget *>()) {
            if (w->toolTip() == tip && w->isVisible())
                return w;
        }
        return nullptr;
    };
    // Whole in the row and under no cue.
    const auto clear = [&](const QString &id) {
        QAbstractButton *pill = nav->pill(id);
        const QRect at(pill->mapTo(nav, QPoint(0, 0)), pill->size());
        for (const QString &tip : {u"前面的分頁"_s, u"後面的分頁"_s}) {
            if (QWidget *c = cue(tip); c && c->geometry().intersects(at))
                return false;
        }
        return nav->rect().contains(at);
    };
    const QString last = labels.last();
    QVERIFY(!clear(last));
    QVERIFY(cue(u"後面的分頁"_s));
    QVERIFY(!cue(u"前面的分頁"_s));

    for (int i = 0; i < 10 && cue(u"後面的分頁"_s); ++i)
        QTest::mouseClick(cue(u"後面的分頁"_s), Qt::LeftButton);
    QVERIFY(clear(last));
    QVERIFY(cue(u"前面的分頁"_s));
    for (int i = 0; i < 10 && cue(u"前面的分頁"_s); ++i)
        QTest::mouseClick(cue(u"前面的分頁"_s), Qt::LeftButton);
    QVERIFY(clear(labels.first()));

    // Tab from pill to pill: the focused one is always in view.
    nav->pill(labels.first())->setFocus(Qt::TabFocusReason);
    for (const QString &label : labels.mid(1)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), nav->pill(label));
        QVERIFY2(clear(label), qPrintable(label));
    }

    // Back at the start, the chosen section's pill comes into view.
    nav->pill(labels.first())->setFocus(Qt::BacktabFocusReason);
    QVERIFY(clear(labels.first()));
    nav->setItems(items, u"備份與還原"_s);
    QVERIFY(clear(u"備份與還原"_s));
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

// A section half as wide as its window, with two actions: they go under the
// title and the subtitle keeps all its lines.
void TestPageFrame::crowdedSectionStacksItsActions()
{
    Area a;
    auto *side = new QWidget;
    side->setFixedWidth(560);
    auto *row = new QHBoxLayout;
    auto *outlined = new kit::Button(u"從服務項目加入"_s, kit::Button::Variant::outlined);
    auto *filled = new kit::Button(u"新增加選項目"_s, kit::Button::Variant::filled);
    auto *header = new kit::PageHeader(
        u"加選項目"_s, u"顧客選完方案後可以加選的項目（例如刮痧、拔罐、洗髮）；建立一次，就能在多項服務開放。"_s,
        {outlined, filled});
    row->addWidget(side);
    row->addWidget(header, 1);
    a.column->addLayout(row);
    a.column->addStretch(1);
    a.root.resize(1100, 700);
    a.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a.root));
    QTRY_VERIFY(header->width() < 560);
    QVERIFY(!header->compact());
    kit::Text *subtitle = nullptr;
    for (kit::Text *t : header->findChildren<kit::Text *>())
        if (t->text().startsWith(u"顧客選完"_s))
            subtitle = t;
    QVERIFY(subtitle);
    QTRY_VERIFY(outlined->mapTo(header, QPoint()).y() >= subtitle->mapTo(header, QPoint()).y() + subtitle->height());
    QTRY_VERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
    // Wider again: the actions return beside the title.
    a.root.resize(1600, 700);
    QTRY_VERIFY(outlined->mapTo(header, QPoint()).y() < subtitle->mapTo(header, QPoint()).y() + subtitle->height());
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
        a.root.resize(1100, 700);
        QTest::qWait(50);
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(50);
            a.root.grab().save(dir + u"/page_header_crowded_%1.png"_s.arg(dark ? u"dark"_s : u"light"_s));
        }
    }
}

// A long subtitle wraps onto as many lines as the width asks for: the
// header grows to hold them (none cut, none under the title or the content
// below), also after the window narrows.
void TestPageFrame::subtitleKeepsItsLines_data()
{
    QTest::addColumn<bool>("inBody");
    QTest::addColumn<int>("width");
    QTest::newRow("column, phone") << false << 390;
    QTest::newRow("column, narrow desktop") << false << 600;
    QTest::newRow("page body, phone") << true << 390;
    QTest::newRow("page body, narrow desktop") << true << 600;
    QTest::newRow("page body, wide") << true << 1000;
}

void TestPageFrame::subtitleKeepsItsLines()
{
    QFETCH(bool, inBody);
    QFETCH(int, width);
    const QString text = u"顧客選完方案後可以加選的項目（例如刮痧、拔罐、洗髮）；建立一次，就能在多項服務開放，"
                         u"預約時顧客會看到價格與所需時間。"_s;
    auto *header = new kit::PageHeader(u"加選項目與排班"_s, text,
                                       {new kit::Button(u"新增加選項目"_s, kit::Button::Variant::filled)}, nullptr,
                                       kit::Icon::event, false);
    auto *below = new QLabel(u"內容"_s);
    QWidget column;
    std::unique_ptr<kit::PageBody> body;
    QWidget *root = &column;
    if (inBody) {
        body = std::make_unique<kit::PageBody>(header, QList<QWidget *>{below});
        root = body.get();
    } else {
        auto *layout = new QVBoxLayout(&column);
        layout->addWidget(header);
        layout->addWidget(below);
        layout->addStretch(1);
    }
    root->resize(1400, 800);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root));
    root->resize(width, 800);
    kit::Text *subtitle = nullptr;
    for (kit::Text *t : header->findChildren<kit::Text *>())
        if (t->text() == text)
            subtitle = t;
    QVERIFY(subtitle);
    auto *title = header->findChild<QWidget *>(u"pageHeaderTitle"_s);
    QTRY_VERIFY(header->width() < width);
    QTRY_VERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
    const QRect shown(subtitle->mapTo(header, QPoint()), subtitle->size());
    QVERIFY(header->rect().contains(shown));
    QVERIFY(shown.top() >= title->mapTo(header, QPoint()).y() + title->height());
    QVERIFY(below->mapTo(root, QPoint()).y() >= header->mapTo(root, QPoint()).y() + header->height());
    // Two lines at least at these widths: the case is the wrapped one.
    QVERIFY(width >= 1000 || subtitle->height() >= 2 * subtitle->fontMetrics().height());
}

void TestPageFrame::pullGestures_data()
{
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("runs");
    QTest::newRow("three notches at the top") << true << 0 << Gesture::wheel << 3 << 1;
    QTest::newRow("two notches spring back") << true << 0 << Gesture::wheel << 2 << 0;
    QTest::newRow("turns that scrolled up to the top") << true << 150 << Gesture::wheel << 8 << 0;
    QTest::newRow("drag past the threshold") << true << 0 << Gesture::drag << 160 << 1;
    QTest::newRow("short drag") << true << 0 << Gesture::drag << 100 << 0;
    QTest::newRow("drag further down the page") << true << 150 << Gesture::drag << 200 << 0;
    QTest::newRow("no action: wheel") << false << 0 << Gesture::wheel << 5 << 0;
    QTest::newRow("no action: drag") << false << 0 << Gesture::drag << 200 << 0;
}

void TestPageFrame::pullGestures()
{
    QFETCH(bool, withAction);
    QFETCH(int, scrolledTo);
    QFETCH(Gesture, gesture);
    QFETCH(int, amount);
    QFETCH(int, runs);
    PullPage page(withAction);
    QVERIFY(QTest::qWaitForWindowExposed(&page.body));
    QScrollBar *bar = page.body.scrollArea()->verticalScrollBar();
    bar->setValue(scrolledTo);
    QCOMPARE(bar->value(), scrolledTo);
    if (gesture == Gesture::wheel)
        page.wheel(amount);
    else
        page.drag(amount);
    PullPage::rest();
    QCOMPARE(page.runs, runs);
    QCOMPARE(page.body.refreshing(), runs > 0);
    QCOMPARE(page.body.canRefresh(), withAction);
    if (!withAction) {
        QVERIFY(!page.body.refreshIndicator());
        return;
    }
    if (runs == 0) {
        QCOMPARE(page.body.pulled(), 0.0);
        QTRY_VERIFY(!page.body.refreshIndicator()->isVisible());
    } else {
        QVERIFY(page.body.refreshIndicator()->isVisible());
    }
    if (scrolledTo > 0 && gesture == Gesture::wheel)
        QCOMPARE(bar->value(), 0);  // the turns scrolled the page instead
}

// One pull runs the action once; more pulls while it runs do nothing; the
// indicator turns on its timer only while shown, and goes once it is done.
void TestPageFrame::pullRunsOnceUntilDone()
{
    PullPage page(true);
    QVERIFY(QTest::qWaitForWindowExposed(&page.body));
    QWidget *indicator = page.body.refreshIndicator();
    QVERIFY(indicator);
    QVERIFY(!indicator->isVisible());
    QVERIFY(!page.body.refreshAnimating());

    page.wheel(3);
    QCOMPARE(page.runs, 1);
    QVERIFY(page.body.refreshing());
    QVERIFY(indicator->isVisible());
    QVERIFY(page.body.refreshAnimating());
    // It rests below the page's top edge, centred.
    QTRY_VERIFY(indicator->geometry().center().y() >= 20);
    QCOMPARE(indicator->geometry().center().x(), page.body.width() / 2 - 1);
    PullPage::rest();
    page.wheel(5);
    page.drag(200);
    PullPage::rest();
    QCOMPARE(page.runs, 1);

    page.body.hide();
    QVERIFY(!page.body.refreshAnimating());
    page.body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.body));
    QVERIFY(page.body.refreshAnimating());

    page.body.refreshDone();
    QVERIFY(!page.body.refreshing());
    QTRY_VERIFY(!indicator->isVisible());
    QVERIFY(!page.body.refreshAnimating());
    page.body.refreshDone();  // twice is harmless

    page.drag(160);
    QCOMPARE(page.runs, 2);
    QVERIFY(page.body.refreshAnimating());
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
        for (bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            QTest::qWait(50);
            page.body.grab(QRect(0, 0, 800, 160))
                .save(dir + u"/page_body_refresh_%1.png"_s.arg(dark ? u"dark"_s : u"light"_s));
        }
    }
}

QTEST_MAIN(TestPageFrame)
#include "tst_page_frame.moc"
