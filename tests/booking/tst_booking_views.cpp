// The shared booking views under the offscreen platform: marks, the month
// grid, the dialog frame, section frames, states and steppers (with a
// gallery of them in light and dark when screenshots are asked for).
#include "theme/app_theme.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_month_grid.h"
#include "features/booking/kit/booking_online_switch.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/status_pill.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;

namespace {

// Builds midnight UTC for a calendar day, so dates passed to the grid and dates the grid's builder
// receives compare exactly, with no local-zone shift moving the day.
QDateTime date(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// A body of fixed height lets the dialog tests pick whether the content overflows the height cap
// (2000) or fits well below it (40 or 100). The widget is made without a parent, so the view it is
// handed to must take it.
QWidget *tallBody(int height)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

} // namespace

// Qt Test runs each private slot as a test and calls init before it and cleanup after it. A slot
// ending in _data fills the rows of the slot with the same name, and QFETCH/QTEST read each row's
// columns.
class TestBookingViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a fresh, shown 900×640 window and waits until it is exposed. Geometry,
    // visibility and focus checks below only hold on an exposed window.
    void init();
    // Deleting the window deletes every heap widget parented to it. The theme goes back to light,
    // so the dark pass of the gallery cannot leak into a later test.
    void cleanup();

    // marks
    void hatchLines();
    void hatchPaintsOnlyItsArea();
    void legend();
    void legendClosedSample();
    void avatarLetters_data();
    void avatarLetters();
    void confirmedPill_data();
    void confirmedPill();
    void inlineCallouts();

    // month grid
    void monthRows_data();
    void monthRows();
    void monthGridCells();

    // dialog frame
    void dialogHeights_data();
    void dialogHeights();
    void dialogCloses_data();
    void dialogCloses();
    void dialogBusyRefusesClosing_data();
    void dialogBusyRefusesClosing();

    // frames, states, steppers
    void loadingHeights_data();
    void loadingHeights();
    void loadingUnbounded();
    void sectionCardInset_data();
    void sectionCardInset();
    void pairBreakpoint_data();
    void pairBreakpoint();
    void hintTone_data();
    void hintTone();
    void errorAndStale();
    void headerOutsideAStore();
    void syncIndicator();
    void intStepper_data();
    void intStepper();
    void minuteStepper_data();
    void minuteStepper();
    void minuteSnap_data();
    void minuteSnap();

    // LINE user ids
    void lineIds_data();
    void lineIds();
    void lineIdsValidate_data();
    void lineIdsValidate();
    void lineIdsWhileTyping_data();
    void lineIdsWhileTyping();
    void lineIdsField();

    void gallery();

private:
    // Owns the host window. Stack widgets a test parents to it are destroyed when the test
    // function returns, which unhooks them from the parent before cleanup deletes the window.
    std::unique_ptr<QWidget> m_window;
};

void TestBookingViews::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBookingViews::cleanup()
{
    m_window.reset();
    theme::AppTheme::instance()->setDark(false, false);
}

// At spacing 9 on 100×30, each line rises at 45 degrees across the full height: it starts at the
// bottom edge and ends 30 to the right at the top. Starts begin at x = -30, so the first line ends
// in the top-left corner, and then move right by 9.
void TestBookingViews::hatchLines()
{
    const QList<QLineF> lines = bookingHatchLines(QSizeF(100, 30), 9);
    // Starts -30, -21, … stay below 100 for (100 + 30) / 9 = 14.4, that is, indices 0 to 14, which
    // gives 15 lines.
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines.first(), QLineF(-30, 30, 0, 0));
    QCOMPARE(lines.at(1).p1(), QPointF(-21, 30));
    // The last start below 100: -30 + 14 × 9 = 96.
    QCOMPARE(lines.last(), QLineF(96, 30, 126, 0));
    // Spacing zero must give an empty list rather than an endless sequence of starts.
    QVERIFY(bookingHatchLines(QSizeF(100, 30), 0).isEmpty());
}

// Paints a hatch over the 20×20 square at (10,10) on white, with black lines on a red background
// and spacing 4. The painting must stay clipped to that square.
void TestBookingViews::hatchPaintsOnlyItsArea()
{
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        paintBookingHatch(&p, QRectF(10, 10, 20, 20), Qt::black, QColor(Qt::red), 4);
    }
    // Outside the area nothing changed; inside, the background shows.
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    // (35,25) lies just right of the square and (59,39) in the far corner. Both must still be the
    // white fill.
    QCOMPARE(image.pixelColor(35, 25), QColor(Qt::white));
    QCOMPARE(image.pixelColor(59, 39), QColor(Qt::white));
    // Inside the square both kinds of pixel must occur: pure red background, and dark pixels from
    // the black lines. A red channel below 128 still counts antialiased line pixels as dark.
    bool red = false;
    bool dark = false;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            const QColor c = image.pixelColor(x, y);
            red |= c == QColor(Qt::red);
            dark |= c.red() < 128;
        }
    QVERIFY(red);
    QVERIFY(dark);

    // The widget form starts with no background. setLook replaces line colour, background and
    // spacing together, and background() reports the new optional value.
    BookingHatchPainter painter(Qt::black, std::nullopt, 9, m_window.get());
    painter.setLook(Qt::black, QColor(Qt::white), 9);
    QCOMPARE(painter.background(), std::optional<QColor>(QColor(Qt::white)));
}

// An empty status list creates no child widgets at all. Entries are found by status key, each
// carries a tooltip for its status, and a status not passed in gives a null entry.
void TestBookingViews::legend()
{
    BookingLegend empty({}, m_window.get());
    QVERIFY(empty.findChildren<QWidget *>().isEmpty());
    BookingLegend legend({u"pending"_s, u"confirmed"_s}, m_window.get());
    QVERIFY(legend.entry(u"pending"_s));
    QCOMPARE(legend.entry(u"pending"_s)->toolTip(), u"等待店家確認"_s);
    QCOMPARE(legend.entry(u"confirmed"_s)->toolTip(), u"預約成立"_s);
    QVERIFY(!legend.entry(u"cancelled"_s));
}

void TestBookingViews::legendClosedSample()
{
    // The calendar's legend: the statuses, then the closed-time sample and
    // the time zone; both follow the statuses when these change.
    BookingLegend legend({u"pending"_s, u"confirmed"_s}, m_window.get());
    legend.resize(700, 60);
    // The closed-time sample does not exist until asked for.
    QVERIFY(!legend.findChild<QWidget *>(u"legend-closed"_s));
    legend.setClosedSample(true);
    auto *closed = legend.findChild<QWidget *>(u"legend-closed"_s);
    auto *zone = legend.findChild<QLabel *>(u"legend-zone"_s);
    QVERIFY(closed);
    QVERIFY(zone);
    QCOMPARE(zone->text(), u"台北時間"_s);
    // Replacing the statuses must add the new entries ("held" here) while the sample and zone stay
    // after them.
    legend.setStatuses({u"held"_s, u"pending"_s, u"confirmed"_s, u"no_show"_s});
    QVERIFY(legend.entry(u"held"_s));
    // Activating the layout makes the geometries current before they are compared. Without it,
    // freshly added entries may still report stale positions.
    legend.layout()->activate();
    const QWidget *last = legend.entry(u"no_show"_s);
    // The pointers are looked up again because the statuses change may have rebuilt the sample and
    // zone widgets, which could leave the earlier pointers dangling.
    closed = legend.findChild<QWidget *>(u"legend-closed"_s);
    zone = legend.findChild<QLabel *>(u"legend-zone"_s);
    QVERIFY(closed->geometry().left() > last->geometry().right());
    QVERIFY(zone->geometry().left() > closed->geometry().right());
    legend.setClosedSample(false);
    // findChild also finds hidden children, so null here means that turning the sample off removes
    // both widgets rather than hiding them.
    QVERIFY(!legend.findChild<QWidget *>(u"legend-closed"_s));
    QVERIFY(!legend.findChild<QWidget *>(u"legend-zone"_s));
}

// letterOf trims blanks and takes the first user-perceived character, upper-casing Latin letters
// ("  li  " gives "L"). An empty or blank name gives "?". A multi-code-point sequence must come
// back whole, never cut inside.
void TestBookingViews::avatarLetters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("blanks around li") << u"  li  "_s << u"L"_s;
    QTest::newRow("chinese") << u"小美"_s << u"小"_s;
    QTest::newRow("empty") << QString() << u"?"_s;
    QTest::newRow("blank") << u"   "_s << u"?"_s;
    // Man, zero-width joiner, woman, joiner, girl: one reader's character.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    QTest::newRow("family emoji") << family + u"小間"_s << family;
    // Two regional-indicator code points form one character, so both must be returned together.
    QTest::newRow("flag") << u"\U0001F1F9\U0001F1FC 台灣"_s << u"\U0001F1F9\U0001F1FC"_s;
}

// The static helper and the widget's own letter must agree, and the avatar is a square of the size
// given (32×32).
void TestBookingViews::avatarLetters()
{
    QFETCH(QString, name);
    QTEST(ResourceAvatar::letterOf(name), "letter");
    ResourceAvatar avatar(name, Qt::blue, 32, std::nullopt, m_window.get());
    QTEST(avatar.letter(), "letter");
    QCOMPARE(avatar.size(), QSize(32, 32));
}

void TestBookingViews::confirmedPill_data()
{
    QTest::addColumn<bool>("withInstant");
    QTest::addColumn<bool>("iconOnly");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no instant") << false << false << u"顧客已確認會到"_s;
    QTest::newRow("no instant, icon") << false << true << u"顧客已確認會到"_s;
    // 2026-03-05 02:30 UTC is 10:30 in Taipei.
    QTest::newRow("instant") << true << false << u"顧客已確認會到（2026/03/05 10:30）"_s;
}

// Without an instant the tooltip is only the confirmation text. With one it appends the moment in
// Taipei time. Icon-only mode has no inner status pill and a 16×16 size hint. Otherwise the inner
// pill carries the short label in the success tone.
void TestBookingViews::confirmedPill()
{
    QFETCH(bool, withInstant);
    QFETCH(bool, iconOnly);
    QFETCH(QString, tooltip);
    const std::optional<QDateTime> at =
        withInstant ? std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(2, 30), Qt::UTC)) : std::nullopt;
    CustomerConfirmedPill pill(at, iconOnly, m_window.get());
    QCOMPARE(pill.toolTip(), tooltip);
    auto *inner = pill.findChild<kit::StatusPill *>();
    QCOMPARE(inner != nullptr, !iconOnly);
    if (inner) {
        QCOMPARE(inner->label(), u"顧客已確認"_s);
        QCOMPARE(inner->tone(), kit::StatusTone::success);
    } else {
        QCOMPARE(pill.sizeHint(), QSize(16, 16));
    }
}

// Both callouts keep the message exactly as given. The error uses the danger tone and the
// selection summary uses the success tone.
void TestBookingViews::inlineCallouts()
{
    BookingInlineError error(u"這個時段剛被訂走"_s, m_window.get());
    QCOMPARE(error.tone(), kit::StatusTone::danger);
    QCOMPARE(error.message(), u"這個時段剛被訂走"_s);
    BookingSelectionSummary summary(u"3/5（四）10:30・小美"_s, m_window.get());
    QCOMPARE(summary.tone(), kit::StatusTone::success);
    QCOMPARE(summary.message(), u"3/5（四）10:30・小美"_s);
}

// Any day of the month may stand for it. Weeks start on Monday: a month beginning on Monday has no
// blank cells before day 1. Rows = ceil((emptyLead + days) / 7): Saturday start with 31 days is 5
// + 31 = 36, so 6 rows. Monday with 28 is 28, so 4 rows. Sunday with 28 is 6 + 28 = 34, so 5 rows.
// Friday with 31 is 35, so 5 rows.
void TestBookingViews::monthRows_data()
{
    QTest::addColumn<QDateTime>("month");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("emptyLead");
    QTest::addColumn<int>("last");
    QTest::newRow("Feb 2027: Monday, 28 days") << date(2027, 2, 10) << 4 << 0 << 28;
    QTest::newRow("Mar 2025: Saturday, 31 days") << date(2025, 3, 1) << 6 << 5 << 31;
    QTest::newRow("Mar 2024: Friday") << date(2024, 3, 31) << 5 << 4 << 31;
    QTest::newRow("Feb 2026: Sunday, 28 days") << date(2026, 2, 1) << 5 << 6 << 28;
}

// dayAt(month, row, column) returns the day number, or 0 for a blank cell. Day 1 sits at column
// emptyLead of row 0.
void TestBookingViews::monthRows()
{
    QFETCH(QDateTime, month);
    QFETCH(int, rows);
    QFETCH(int, emptyLead);
    QFETCH(int, last);
    QCOMPARE(BookingMonthGrid::weekRows(month), rows);
    for (int k = 0; k < emptyLead; ++k)
        QCOMPARE(BookingMonthGrid::dayAt(month, 0, k), 0);
    QCOMPARE(BookingMonthGrid::dayAt(month, 0, emptyLead), 1);
    // Example: 5 blanks and 31 days give index 35, that is, row 5, column 0. The cell after it
    // must be blank unless the last day fills the final column.
    const int lastIndex = emptyLead + last - 1;
    QCOMPARE(BookingMonthGrid::dayAt(month, lastIndex / 7, lastIndex % 7), last);
    if (lastIndex % 7 < 6)
        QCOMPARE(BookingMonthGrid::dayAt(month, lastIndex / 7, lastIndex % 7 + 1), 0);
}

// The grid calls the builder once for each real day, in order, with that day at midnight UTC, and
// wraps each result in a cell. Blank cells have no cell. Here the previous callback is null and
// the next callback is set, so only "next" starts enabled. The 42 becomes each cell's height.
void TestBookingViews::monthGridCells()
{
    QList<QDateTime> asked;
    int previous = 0;
    // Records every date the grid asks for, so a rebuild (or its absence) can be counted.
    const auto builder = [&](const QDateTime &d) -> QWidget * {
        asked.append(d);
        return new QLabel(QString::number(d.date().day()));
    };
    BookingMonthGrid grid(date(2025, 3, 15), builder, nullptr, [] {}, 42, true, m_window.get());
    grid.show();
    QCOMPARE(grid.title(), u"2025 年 3 月"_s);
    QCOMPARE(grid.rows(), 6);
    QCOMPARE(asked.size(), 31);
    QCOMPARE(asked.first(), date(2025, 3, 1));
    QCOMPARE(asked.last(), date(2025, 3, 31));
    for (int k = 0; k < 5; ++k)
        QVERIFY(!grid.cellAt(0, k));
    QVERIFY(grid.cellAt(0, 5));
    QCOMPARE(grid.cellAt(0, 5)->findChild<QLabel *>()->text(), u"1"_s);
    QCOMPARE(grid.cellAt(0, 5)->height(), 42);
    QVERIFY(!grid.previousButton()->isEnabled());
    QVERIFY(grid.nextButton()->isEnabled());
    QCOMPARE(grid.previousButton()->toolTip(), u"上個月"_s);
    QCOMPARE(grid.nextButton()->toolTip(), u"下個月"_s);

    // 15 March and 1 March give the same grid.
    asked.clear();
    // Another day of the same month must not rebuild the cells, so the builder is not called
    // again.
    grid.setMonth(date(2025, 3, 1));
    QVERIFY(asked.isEmpty());
    // setCallbacks replaces both callbacks. Now only "previous" has one, so the enabled states
    // swap, and a button is enabled only while its callback is set.
    grid.setCallbacks([&] { ++previous; }, nullptr);
    QVERIFY(grid.previousButton()->isEnabled());
    QVERIFY(!grid.nextButton()->isEnabled());
    // A click runs the supplied callback once.
    grid.previousButton()->click();
    QCOMPARE(previous, 1);

    // A different month rebuilds everything: 28 builder calls and 4 rows. Row 4 is out of range
    // and gives no cell.
    grid.setMonth(date(2027, 2, 1));
    QCOMPARE(grid.rows(), 4);
    QCOMPARE(asked.size(), 28);
    QVERIFY(grid.cellAt(0, 0));
    QVERIFY(!grid.cellAt(4, 0));
}

// The cap is not a fixed fraction of the window. A 300-high window still allows 320, 600 allows
// 560, and 1200 is held to 860.
void TestBookingViews::dialogHeights_data()
{
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("cap");
    QTest::newRow("300 high") << 300 << 320;
    QTest::newRow("600 high") << 600 << 560;
    QTest::newRow("1200 high") << 1200 << 860;
}

// A body far taller than any cap must open at exactly the cap height. With a 1400-wide window it
// opens at the configured maximum width of 720.
void TestBookingViews::dialogHeights()
{
    QFETCH(int, windowHeight);
    QFETCH(int, cap);
    QCOMPARE(BookingDialogFrame::maxHeightFor(windowHeight), cap);
    m_window->resize(1400, windowHeight);
    // Designated initializers fill the options struct. Members left out keep their defaults.
    auto *frame = new BookingDialogFrame(u"新增預約"_s, {tallBody(2000)},
                                         {.subtitle = u"選擇服務與時段"_s, .actions = {}, .maxWidth = 720},
                                         m_window.get());
    // The scope guard deletes the frame even when a failing QCOMPARE returns early from the test.
    auto guard = qScopeGuard([&] { delete frame; });
    frame->open();
    QCOMPARE(frame->panel()->height(), cap);
    QCOMPARE(frame->panel()->width(), 720);

    // A short body gives a short dialog; a narrow window a narrower one.
    auto *small = new BookingDialogFrame(u"選擇顧客"_s, {tallBody(40)}, {}, m_window.get());
    auto smallGuard = qScopeGuard([&] { delete small; });
    m_window->resize(500, windowHeight);
    small->open();
    QVERIFY(small->panel()->height() < std::min(cap, 320));
    QCOMPARE(small->panel()->width(), 500 - 48);
}

void TestBookingViews::dialogCloses_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close button") << u"button"_s;
    QTest::newRow("Esc") << u"esc"_s;
    QTest::newRow("click outside") << u"outside"_s;
}

// The three dismiss paths: click the close button, press Escape on the panel, or click the frame
// at (5,5). That last point lies outside the panel, which sits within the larger frame.
static void closeBy(BookingDialogFrame *frame, const QString &way)
{
    if (way == "button"_L1)
        QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    else if (way == "esc"_L1)
        QTest::keyClick(frame->panel(), Qt::Key_Escape);
    else
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
}

// A QPointer goes null once the frame is destroyed. That lets the final check wait for the
// destruction, and lets the guard's delete act on null safely.
void TestBookingViews::dialogCloses()
{
    QFETCH(QString, way);
    auto *action = new kit::Button(u"完成"_s, kit::Button::Variant::filled);
    QPointer<BookingDialogFrame> frame =
        new BookingDialogFrame(u"改期"_s, {tallBody(100)}, {.actions = {action}}, m_window.get());
    auto guard = qScopeGuard([&] { delete frame.data(); });
    std::optional<int> result;
    // finished carries the dialog result. Every dismiss path must report 0.
    connect(frame, &BookingDialogFrame::finished, this, [&](int r) { result = r; });
    frame->open();
    QCOMPARE(frame->closeButton()->toolTip(), u"關閉"_s);
    // A click inside the panel keeps it open.
    QTest::mouseClick(frame, Qt::LeftButton, {}, frame->panel()->geometry().center());
    QVERIFY(!result);
    closeBy(frame, way);
    QCOMPARE(result, std::optional<int>(0));
    QVERIFY(!frame->isVisible());
    // After finishing, the frame is hidden at once but destroyed later, so QTRY polls until the
    // QPointer clears.
    QTRY_VERIFY(!frame);
}

void TestBookingViews::dialogBusyRefusesClosing_data()
{
    // Uses the same three dismiss paths, each of which must now be refused.
    dialogCloses_data();
}

// While busy, the busy line shows, the close button is disabled, and none of the three dismiss
// paths emits finished or hides the frame.
void TestBookingViews::dialogBusyRefusesClosing()
{
    QFETCH(QString, way);
    QPointer<BookingDialogFrame> frame = new BookingDialogFrame(u"修改表單回覆"_s, {tallBody(100)}, {}, m_window.get());
    auto guard = qScopeGuard([&] { delete frame.data(); });
    std::optional<int> result;
    connect(frame, &BookingDialogFrame::finished, this, [&](int r) { result = r; });
    frame->open();
    frame->setBusy(true);
    QVERIFY(frame->busyLine()->isVisible());
    QVERIFY(!frame->closeButton()->isEnabled());
    // With the button disabled the simulated click does nothing. The lines after it check the
    // close request directly.
    closeBy(frame, way);
    // Also when the button's own guard is bypassed.
    QVERIFY(!frame->requestClose());
    QVERIFY(!result);
    QVERIFY(frame->isVisible());

    // Done when the work has ended: the dialog closes with its result.
    frame->setBusy(false);
    QVERIFY(!frame->busyLine()->isVisible());
    frame->done(1);
    QCOMPARE(result, std::optional<int>(1));
}

// Below 120 the view shows only a spinner. At 120 it shows one placeholder row, at 300 four rows,
// and at 500 it stops at six rows although seven would fit.
void TestBookingViews::loadingHeights_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::newRow("96: spinner") << 96 << 0;
    QTest::newRow("119: spinner") << 119 << 0;
    QTest::newRow("120: one row") << 120 << 1;
    QTest::newRow("300: four rows") << 300 << 4;
    QTest::newRow("500: seven computed, six shown") << 500 << 6;
}

// The accessible name is the label text. The spinner child exists only when no rows are shown, and
// the rows container never grows taller than the view.
void TestBookingViews::loadingHeights()
{
    QFETCH(int, height);
    QFETCH(int, rows);
    auto *view = new BookingLoadingView(u"載入預約中…"_s, m_window.get());
    view->setGeometry(0, 0, 400, height);
    view->show();
    QCOMPARE(view->accessibleName(), u"載入預約中…"_s);
    QCOMPARE(view->shownRows(), rows);
    QCOMPARE(view->showsSpinner(), rows == 0);
    QCOMPARE(view->findChild<QWidget *>(u"loadingSpinner"_s) != nullptr, rows == 0);
    if (rows > 0) {
        // The rows stay inside the view: clipped, not grown.
        QWidget *list = view->findChild<QWidget *>(u"loadingRows"_s);
        QVERIFY(list);
        QVERIFY(list->height() <= height);
    }
}

// Placed as scroll content, with its height not set by the test, the view settles on four rows in
// a 200-high area. QTRY waits for the scroll area's layout pass.
void TestBookingViews::loadingUnbounded()
{
    auto *scroll = new kit::ScrollArea(m_window.get());
    scroll->setGeometry(0, 0, 400, 200);
    auto *view = new BookingLoadingView(u"搜尋中…"_s);
    scroll->setContent(view);
    scroll->show();
    QTRY_COMPARE(view->shownRows(), 4);
}

// The top margin is a floor for the gap between header and content. A top margin of 4 still leaves
// 12, while 16 is kept as is.
void TestBookingViews::sectionCardInset_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("gap");
    QTest::newRow("top 4 is raised to 12") << 4 << 12;
    QTest::newRow("top 16 stays") << 16 << 16;
}

// The gap and the left edges are measured in card coordinates, because header and content may sit
// in different nested layouts. Content must start exactly under the header's left edge, and below
// the header bottom by the expected gap.
void TestBookingViews::sectionCardInset()
{
    QFETCH(int, top);
    QFETCH(int, gap);
    auto *content = new QWidget;
    content->setFixedHeight(40);
    auto *card = new BookingSectionCard(u"服務項目"_s, u"顧客可預約的服務"_s, kit::Icon::event, nullptr, content,
                                        QMargins(20, top, 20, 20), m_window.get());
    card->setGeometry(0, 0, 500, card->sizeHint().height());
    card->show();
    QTRY_VERIFY(content->isVisible());
    const int headerBottom = card->header()->mapTo(card, QPoint(0, card->header()->height())).y();
    QCOMPARE(content->mapTo(card, QPoint(0, 0)).y() - headerBottom, gap);
    QCOMPARE(content->mapTo(card, QPoint(0, 0)).x() - card->header()->mapTo(card, QPoint(0, 0)).x(), 0);
}

// The breakpoint is inclusive. At the given 460 and wider the two editors sit side by side, and at
// 459 they stack.
void TestBookingViews::pairBreakpoint_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("460 side by side") << 460 << true;
    QTest::newRow("459 stacked") << 459 << false;
    QTest::newRow("800 side by side") << 800 << true;
}

// Side by side, a 12 gap is split off first and the rest halved: 460 gives (460 - 12) / 2 = 224
// each, with the second at x = 236. Stacked, each takes the full width and the second sits 14
// below the first. heightForWidth must match each arrangement: one row, or two rows plus 14.
void TestBookingViews::pairBreakpoint()
{
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    auto *first = new QLineEdit;
    auto *second = new QLineEdit;
    auto *pair = new BookingPair(first, second, 460, m_window.get());
    pair->setGeometry(0, 0, width, 200);
    pair->show();
    QTRY_VERIFY(second->isVisible());
    if (sideBySide) {
        QCOMPARE(second->y(), first->y());
        QCOMPARE(first->width(), (width - 12) / 2);
        QCOMPARE(second->x(), first->width() + 12);
        QCOMPARE(pair->heightForWidth(width), first->sizeHint().height());
    } else {
        QCOMPARE(second->x(), 0);
        QCOMPARE(first->width(), width);
        QCOMPARE(second->y(), first->height() + 14);
        QCOMPARE(pair->heightForWidth(width), 2 * first->sizeHint().height() + 14);
    }
}

// The tone arrives as a string. "warn" gives warning, while "info" and an empty string both give
// neutral. Tones travel as int so the column type is plain.
void TestBookingViews::hintTone_data()
{
    QTest::addColumn<QString>("tone");
    QTest::addColumn<int>("expected");
    QTest::newRow("warn") << u"warn"_s << int(kit::StatusTone::warning);
    QTest::newRow("info") << u"info"_s << int(kit::StatusTone::neutral);
    QTest::newRow("none") << QString() << int(kit::StatusTone::neutral);
}

void TestBookingViews::hintTone()
{
    QFETCH(QString, tone);
    QFETCH(int, expected);
    BookingHint hint(u"變更只影響之後的預約"_s, kit::Icon::info, tone, m_window.get());
    QCOMPARE(int(hint.tone()), expected);
}

// The error view shows a fixed title whatever reason it is given, uses the compact state, and its
// retry button runs the callback once per click. The stale banner wraps the reason after a fixed
// prefix in the danger tone and shares the retry behaviour. The empty view takes the action button
// into its own widget tree, so the button ends up in the host window.
void TestBookingViews::errorAndStale()
{
    int retried = 0;
    BookingErrorView error(u"連線逾時"_s, [&] { ++retried; }, m_window.get());
    QCOMPARE(error.state()->title(), u"無法載入資料"_s);
    QVERIFY(error.state()->compact());
    QCOMPARE(error.retryButton()->text(), u"重試"_s);
    error.retryButton()->click();
    QCOMPARE(retried, 1);

    BookingStaleBanner stale(u"連線逾時"_s, [&] { ++retried; }, m_window.get());
    QCOMPARE(stale.message(), u"無法更新：連線逾時"_s);
    QCOMPARE(stale.tone(), kit::StatusTone::danger);
    QCOMPARE(stale.retryButton()->text(), u"重試"_s);
    stale.retryButton()->click();
    QCOMPARE(retried, 2);

    auto *action = new kit::Button(u"新增服務"_s, kit::Button::Variant::filled);
    BookingEmptyView empty(kit::Icon::event, u"還沒有服務"_s, u"新增第一個服務"_s, action, nullptr, m_window.get());
    QVERIFY(empty.state()->compact());
    QCOMPARE(empty.state()->title(), u"還沒有服務"_s);
    QCOMPARE(action->window(), m_window.get());
}

// Built outside a store, the header creates no online switch at all, not even a hidden one. Its
// actions are shown and it reports inShell.
void TestBookingViews::headerOutsideAStore()
{
    auto *action = new kit::Button(u"匯出"_s, kit::Button::Variant::outlined);
    BookingPageHeader header(u"預約管理"_s, u"本週"_s, {action}, m_window.get());
    header.show();
    QVERIFY(!header.onlineSwitch());
    QVERIFY(header.findChildren<BookingOnlineSwitch *>().isEmpty());
    QVERIFY(action->isVisible());
    QVERIFY(header.inShell());
}

// The indicator has a fixed 22×14 size and starts fully transparent. The opacity animates on busy
// changes, so QTRY waits for it to reach 1 and then 0.
void TestBookingViews::syncIndicator()
{
    BookingSyncIndicator indicator(false, m_window.get());
    indicator.show();
    QCOMPARE(indicator.size(), QSize(22, 14));
    QCOMPARE(indicator.opacity(), 0.0);
    // Idle, it keeps its place.
    QVERIFY(indicator.isVisible());
    indicator.setBusy(true);
    QTRY_COMPARE(indicator.opacity(), 1.0);
    indicator.setBusy(false);
    QTRY_COMPARE(indicator.opacity(), 0.0);
    QVERIFY(indicator.isVisible());
}

namespace {

// Passed through the data tables as int, since the columns are declared int.
enum Press { none, tapMinus, tapPlus, holdMinus, holdPlus };

// A tap is a plain click. A hold presses, waits past the long-press threshold with a 150 ms
// margin, and releases. The data rows expect a hold to report exactly one big step.
void press(BookingStepperBase *stepper, int how)
{
    if (how == none)
        return;
    // The static_cast gives both branches of the conditional the same pointer type.
    QAbstractButton *b = how == tapMinus || how == holdMinus ? static_cast<QAbstractButton *>(stepper->minusButton())
                                                              : stepper->plusButton();
    if (how == tapMinus || how == tapPlus) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
    }
    QTest::mousePress(b, Qt::LeftButton);
    QTest::qWait(BookingStepButton::kLongPressMs + 150);
    QTest::mouseRelease(b, Qt::LeftButton);
}

} // namespace

// The big step is 5 when the maximum is below 100 and 10 otherwise (the tooltips name it). Reports
// are clamped to the range: a long plus at 48 of 50 reports 50, and a long minus at 3 reports 1.
// At a bound the matching button is disabled, so that press reports nothing. The value text adds
// the unit after a space.
void TestBookingViews::intStepper_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("how");
    QTest::addColumn<QList<int>>("reported");
    QTest::addColumn<bool>("minusOn");
    QTest::addColumn<bool>("plusOn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plusTip");
    const QString tip5 = u"增加（長按 +5）"_s;
    QTest::newRow("at the minimum") << 1 << 1 << 50 << QString() << int(tapMinus) << QList<int>{} << false << true
                                    << u"1"_s << tip5;
    QTest::newRow("unit") << 2 << 1 << 50 << u"位"_s << int(tapPlus) << QList<int>{3} << true << true << u"2 位"_s
                          << tip5;
    QTest::newRow("long plus at 48 of 50") << 48 << 1 << 50 << QString() << int(holdPlus) << QList<int>{50} << true
                                           << true << u"48"_s << tip5;
    QTest::newRow("long minus at 3") << 3 << 1 << 50 << QString() << int(holdMinus) << QList<int>{1} << true << true
                                     << u"3"_s << tip5;
    QTest::newRow("maximum 500: big step 10") << 20 << 1 << 500 << QString() << int(holdPlus) << QList<int>{30} << true
                                              << true << u"20"_s << u"增加（長按 +10）"_s;
    QTest::newRow("maximum 100: big step 10") << 20 << 1 << 100 << QString() << int(tapMinus) << QList<int>{19}
                                              << true << true << u"20"_s << u"增加（長按 +10）"_s;
    QTest::newRow("at the maximum") << 50 << 1 << 50 << QString() << int(tapPlus) << QList<int>{} << true << false
                                    << u"50"_s << tip5;
}

void TestBookingViews::intStepper()
{
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, unit);
    QFETCH(int, how);
    QList<int> got;
    // got collects every reported value, in order.
    auto *stepper = new BookingIntStepper(u"人數"_s, value, minimum, maximum, [&](int v) { got.append(v); }, unit,
                                          u"一次最多可預約的人數"_s, m_window.get());
    stepper->show();
    QTEST(stepper->valueText(), "text");
    QTEST(stepper->minusButton()->isEnabled(), "minusOn");
    QTEST(stepper->plusButton()->isEnabled(), "plusOn");
    QTEST(stepper->plusButton()->toolTip(), "plusTip");
    QCOMPARE(stepper->minusButton()->toolTip(),
             maximum < 100 ? u"減少（長按 -5）"_s : u"減少（長按 -10）"_s);
    press(stepper, how);
    QTEST(got, "reported");
    // It reports; it does not change itself.
    QCOMPARE(stepper->value(), value);

    // Without a callback both buttons are off.
    BookingIntStepper still(u"人數"_s, 5, 1, 50, nullptr, {}, {}, m_window.get());
    QVERIFY(!still.minusButton()->isEnabled());
    QVERIFY(!still.plusButton()->isEnabled());
    QCOMPARE(still.valueText(), u"5"_s);
}

// The rows fit a short step of 5, then snapping to the nearest multiple of 5, then clamping:
// 7+5=12 gives 10, 7−5=2 gives 0, 58+5=63 gives 65, 20−15=5 is clamped to 15. The long step is 5
// at 58 and below and 15 at 60 and above, so 60 held up gives 75. Text shows the zero label for 0,
// then minutes, hours and minutes, or whole hours.
void TestBookingViews::minuteStepper_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("how");
    QTest::addColumn<QList<int>>("reported");
    QTest::addColumn<bool>("minusOn");
    QTest::addColumn<bool>("plusOn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("minusTip");
    QTest::addColumn<QString>("plusTip");
    const QString minus5 = u"減少 5 分鐘（長按 -5）"_s;
    const QString plus5 = u"增加 5 分鐘（長按 +5）"_s;
    const QString minus15 = u"減少 5 分鐘（長按 -15）"_s;
    const QString plus15 = u"增加 5 分鐘（長按 +15）"_s;
    QTest::newRow("zero label") << 0 << 0 << 240 << int(tapPlus) << QList<int>{5} << false << true << u"無"_s << minus5
                                << plus5;
    QTest::newRow("45") << 45 << 0 << 240 << int(tapMinus) << QList<int>{40} << true << true << u"45 分鐘"_s << minus5
                        << plus5;
    QTest::newRow("90 long minus") << 90 << 0 << 240 << int(holdMinus) << QList<int>{75} << true << true
                                   << u"1 小時 30 分"_s << minus15 << plus15;
    QTest::newRow("at the maximum 240") << 240 << 0 << 240 << int(tapPlus) << QList<int>{} << true << false
                                        << u"4 小時"_s << minus15 << plus15;
    QTest::newRow("7 tap plus: 10") << 7 << 0 << 240 << int(tapPlus) << QList<int>{10} << true << true
                                    << u"7 分鐘"_s << minus5 << plus5;
    QTest::newRow("7 tap minus: 0") << 7 << 0 << 240 << int(tapMinus) << QList<int>{0} << true << true
                                     << u"7 分鐘"_s << minus5 << plus5;
    QTest::newRow("58 long plus: 65") << 58 << 0 << 240 << int(holdPlus) << QList<int>{65} << true << true
                                      << u"58 分鐘"_s << minus5 << plus5;
    QTest::newRow("60 long plus: 75") << 60 << 0 << 240 << int(holdPlus) << QList<int>{75} << true << true
                                      << u"1 小時"_s << minus15 << plus15;
    QTest::newRow("long minus stops at the minimum") << 20 << 15 << 240 << int(holdMinus) << QList<int>{15} << true
                                                     << true << u"20 分鐘"_s << minus5 << plus5;
}

// The argument after the help text is the label shown for 0.
void TestBookingViews::minuteStepper()
{
    QFETCH(int, value);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, how);
    QList<int> got;
    auto *stepper = new BookingMinuteStepper(u"緩衝時間"_s, value, minimum, maximum, [&](int v) { got.append(v); },
                                             u"前一位客人結束後預留的時間"_s, u"無"_s, m_window.get());
    stepper->show();
    QTEST(stepper->valueText(), "text");
    QTEST(stepper->minusButton()->isEnabled(), "minusOn");
    QTEST(stepper->plusButton()->isEnabled(), "plusOn");
    QTEST(stepper->minusButton()->toolTip(), "minusTip");
    QTEST(stepper->plusButton()->toolTip(), "plusTip");
    press(stepper, how);
    QTEST(got, "reported");
    QCOMPARE(stepper->value(), value);
}

// snap(x, min, max) rounds to the nearest multiple of 5, with halves going away from zero, then
// clamps: 12 gives 10, 13 gives 15, 2.5 gives 5, and -2.5 gives -5, which is clamped to the
// minimum 0. 500 gives 240.
void TestBookingViews::minuteSnap_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("snapped");
    QTest::newRow("2.5 goes up") << 2.5 << 5;
    QTest::newRow("-2.5 goes away from zero, then the minimum") << -2.5 << 0;
    QTest::newRow("12") << 12.0 << 10;
    QTest::newRow("13") << 13.0 << 15;
    QTest::newRow("above the maximum") << 500.0 << 240;
}

void TestBookingViews::minuteSnap()
{
    QFETCH(double, x);
    QTEST(BookingMinuteStepper::snap(x, 0, 240), "snapped");
    // With a minimum of -100 no clamping happens, so the -5 shows that halves round away from zero
    // rather than upward.
    QCOMPARE(BookingMinuteStepper::snap(-2.5, -100, 240), -5);
}

namespace {

// Both are well-formed ids: "U" followed by 32 lowercase hex digits.
const QString kA = u"U0123456789abcdef0123456789abcdef"_s;
const QString kB = u"Ufedcba9876543210fedcba9876543210"_s;

// Writes i in hex, zero-padded to 32 digits after "U", so each i gives a distinct well-formed id.
// For example, 10 gives "U", 31 zeros and "a".
QString validId(int i)
{
    return u"U%1"_s.arg(i, 32, 16, QLatin1Char('0'));
}

} // namespace

// Separators are ASCII and full-width commas, the ideographic comma, both semicolons, tabs,
// newlines and spaces. split keeps duplicates in order. normalize drops duplicates and joins with
// ",", keeping malformed ids too. count counts distinct ids. invalid lists ids with an upper-case
// hex digit, 31 or 33 digits, or a lower-case "u".
void TestBookingViews::lineIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("split");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("invalid");
    QTest::newRow("A , B ；A") << kA + u" , "_s + kB + u"；"_s + kA << QStringList{kA, kB, kA} << kA + u","_s + kB << 2
                               << QStringList{};
    QTest::newRow("separators only") << u" ,，、;；\t\n "_s << QStringList{} << QString() << 0 << QStringList{};
    QTest::newRow("lines") << kB + u"\n"_s + kA + u"\n"_s << QStringList{kB, kA} << kB + u","_s + kA << 2
                           << QStringList{};
    const QString upper = u"U0123456789ABCDEF0123456789abcdef"_s;
    const QString short31 = u"U0123456789abcdef0123456789abcde"_s;
    const QString long33 = u"U0123456789abcdef0123456789abcdef0"_s;
    QTest::newRow("upper-case digit") << upper << QStringList{upper} << upper << 1 << QStringList{upper};
    QTest::newRow("31 and 33 digits") << short31 + u"、"_s + long33 << QStringList{short31, long33}
                                      << short31 + u","_s + long33 << 2 << QStringList{short31, long33};
    QTest::newRow("lower-case u") << u"u0123456789abcdef0123456789abcdef"_s
                                  << QStringList{u"u0123456789abcdef0123456789abcdef"_s}
                                  << u"u0123456789abcdef0123456789abcdef"_s << 1
                                  << QStringList{u"u0123456789abcdef0123456789abcdef"_s};
}

void TestBookingViews::lineIds()
{
    QFETCH(QString, text);
    QTEST(LineUserIds::split(text), "split");
    QTEST(LineUserIds::normalize(text), "normalized");
    QTEST(LineUserIds::count(text), "count");
    QTEST(LineUserIds::invalid(text), "invalid");
    QFETCH(QStringList, split);
    // The editing form is the split list, one id per line, with duplicates kept.
    QCOMPARE(lineIdsForEditing(text), split.join(u'\n'));
}

// validate returns no message when all is well. Format problems name at most two ids, and more are
// summarised with the total. Format is checked before count. The count limit applies to distinct
// ids: eleven distinct of 10 fails, while eleven entries holding nine distinct ids pass.
void TestBookingViews::lineIdsValidate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("message");
    QTest::newRow("fine") << kA + u","_s + kB << 10 << QString();
    QTest::newRow("three invalid") << u"abc, U12345678901234567890, x"_s << 10
                                   << u"格式不正確：abc、U12345678901… 等 3 個（應為 U 開頭＋32 個小寫英數字）"_s;
    QTest::newRow("two invalid") << u"abc 12345678901234"_s << 10
                                 << u"格式不正確：abc、12345678901234（應為 U 開頭＋32 個小寫英數字）"_s;
    QStringList eleven;
    for (int i = 0; i < 11; ++i)
        eleven << validId(i);
    QTest::newRow("eleven distinct of 10") << eleven.join(u',') << 10 << u"最多 10 個，目前 11 個"_s;
    QStringList repeats = eleven.mid(0, 9);
    repeats << validId(0) << validId(1);
    QTest::newRow("eleven with two repeats") << repeats.join(u',') << 10 << QString();
    QTest::newRow("format before count") << eleven.join(u',') + u",bad"_s << 10
                                         << u"格式不正確：bad（應為 U 開頭＋32 個小寫英數字）"_s;
}

void TestBookingViews::lineIdsValidate()
{
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, message);
    const std::optional<QString> got = LineUserIds::validate(text, maximum);
    QCOMPARE(got.value_or(QString()), message);
    // An empty expected message means validate must return nullopt, not an empty string.
    QCOMPARE(got.has_value(), !message.isEmpty());
}

// With the maximum at 2: while focused and not showing all errors, the last id is left unchecked
// because it may be half typed. A trailing separator, lost focus or showAll brings it into the
// check. Earlier ids are always checked. The count still includes the unfinished id, so "U1" makes
// three.
void TestBookingViews::lineIdsWhileTyping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<QString>("message");
    const QString format = u"格式不正確：U01（應為 U 開頭＋32 個小寫英數字）"_s;
    QTest::newRow("half-typed after a comma") << kA + u",U01"_s << true << false << QString();
    QTest::newRow("separator follows") << kA + u",U01,"_s << true << false << format;
    QTest::newRow("focus lost") << kA + u",U01"_s << false << false << format;
    QTest::newRow("show all errors") << kA + u",U01"_s << true << true << format;
    QTest::newRow("earlier id still checked") << u"U01,"_s + kA << true << false << format;
    QTest::newRow("count while typing") << kA + u","_s + kB + u",U1"_s << true << false << u"最多 2 個，目前 3 個"_s;
    QTest::newRow("empty") << QString() << true << false << QString();
}

void TestBookingViews::lineIdsWhileTyping()
{
    QFETCH(QString, text);
    QFETCH(bool, focused);
    QFETCH(bool, showAll);
    QFETCH(QString, message);
    const int maximum = 2;
    const std::optional<QString> got = LineUserIdsField::messageFor(text, maximum, focused, showAll);
    QCOMPARE(got.value_or(QString()), message);
}

// The count text shows distinct ids over the maximum, so a repeated id still gives "2 / 10", and
// an empty or separator-only text gives the unset label. Unfocused, the last id is checked.
void TestBookingViews::lineIdsField()
{
    LineUserIdsField field({.label = u"通知的 LINE 帳號"_s, .maximum = 10, .help = u"收到新預約時通知這些人"_s},
                           m_window.get());
    field.show();
    QCOMPARE(field.countText(), u"未設定"_s);
    QVERIFY(!field.message());
    field.setText(kA + u"\n"_s + kB + u"\n"_s + kA);
    QCOMPARE(field.countText(), u"2 / 10 個"_s);
    QVERIFY(!field.message());
    // Unfocused, the last id is checked as well.
    field.setText(kA + u",U01"_s);
    QCOMPARE(field.message().value_or(QString()), u"格式不正確：U01（應為 U 開頭＋32 個小寫英數字）"_s);
    // The field never changes what was typed.
    QCOMPARE(field.text(), kA + u",U01"_s);
    // Activating the window lets the editor take focus on the offscreen platform. QTRY waits for
    // the focus event.
    m_window->activateWindow();
    field.editor()->setFocus();
    QTRY_VERIFY(field.editor()->hasFocus());
    // Once focused, the last id counts as still being typed, so the message clears until all
    // errors are asked for.
    QVERIFY(!field.message());
    field.setShowAllErrors(true);
    QVERIFY(field.message());
    field.setText(u" ， "_s);
    QCOMPARE(field.countText(), u"未設定"_s);
}

// Skipped unless the screenshot directory variable is set. For light and then dark it builds a
// page of the views and a busy dialog frame, and saves each grab as a PNG named with the tone.
void TestBookingViews::gallery()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        // The theme is switched before any widget of this pass is built. The page palette below is
        // read from the scheme in effect at that moment.
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        auto page = std::make_unique<QWidget>();
        page->setAutoFillBackground(true);
        page->setPalette(QPalette(theme::AppTheme::scheme().surfaceContainerLow));
        page->resize(1100, 1400);
        auto *grid = new QHBoxLayout(page.get());
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        grid->addLayout(left, 1);
        grid->addLayout(right, 1);

        auto *marks = new QWidget;
        auto *mrow = new QHBoxLayout(marks);
        mrow->addWidget(new ResourceDot(QColor(0xE0, 0x7A, 0x1F), 10));
        mrow->addWidget(new ResourceAvatar(u"林小安"_s, QColor(0xE0, 0x7A, 0x1F), 36, QColor(0x2E, 0x7D, 0x32)));
        mrow->addWidget(new ResourceAvatar(u" li "_s, QColor(0x3F, 0x51, 0xB5), 32));
        mrow->addWidget(new ResourceAvatar(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, QColor(0x00, 0x96, 0x88), 32));
        mrow->addWidget(new CustomerConfirmedPill(std::nullopt, true));
        mrow->addWidget(new CustomerConfirmedPill(QDateTime(QDate(2026, 3, 5), QTime(2, 30), Qt::UTC), false));
        auto *hatch = new BookingHatchPainter(theme::AppTheme::tokens().borderStrong, std::nullopt, 9);
        hatch->setFixedSize(100, 30);
        mrow->addWidget(hatch);
        mrow->addStretch(1);
        left->addWidget(marks);
        left->addWidget(new BookingLegend({u"pending"_s, u"confirmed"_s, u"checked_in"_s, u"completed"_s,
                                           u"no_show"_s, u"cancelled"_s}));
        left->addWidget(new BookingInlineError(u"這個時段剛被訂走，請選擇其他時間"_s));
        left->addWidget(new BookingSelectionSummary(u"3/5（四）10:30・林小安"_s));
        left->addWidget(new BookingHint(u"變更只影響之後的預約"_s, kit::Icon::info));
        left->addWidget(new BookingHint(u"關閉後顧客無法預約這個服務"_s, kit::Icon::warning, u"warn"_s));
        left->addWidget(new BookingStaleBanner(u"連線逾時"_s, [] {}));
        auto *month = new BookingMonthGrid(
            date(2025, 3, 1),
            [](const QDateTime &d) -> QWidget * {
                auto *l = new QLabel(QString::number(d.date().day()));
                l->setAlignment(Qt::AlignCenter);
                return l;
            },
            [] {}, [] {}, 42, true);
        left->addWidget(month);
        auto *loading = new BookingLoadingView();
        loading->setFixedHeight(200);
        left->addWidget(loading);
        left->addStretch(1);

        auto *cardBody = new BookingPair(new BookingIntStepper(u"人數"_s, 2, 1, 50, [](int) {}, u"位"_s,
                                                               u"一次最多可預約的人數"_s),
                                         new BookingMinuteStepper(u"緩衝時間"_s, 0, 0, 240, [](int) {}, {}, u"無"_s));
        right->addWidget(new BookingSectionCard(u"服務項目"_s, u"顧客可預約的服務"_s, kit::Icon::event,
                                                new BookingSyncIndicator(true), cardBody));
        right->addWidget(new BookingFormSection(
            u"基本資料"_s, u"名稱與時間"_s, kit::Icon::editNote, nullptr,
            {new BookingFieldLabel(u"服務名稱"_s, u"顧客在 LINE 看到的名稱"_s), new QLineEdit(u"女生剪髮"_s),
             new BookingMinuteStepper(u"服務時間"_s, 90, 5, 480, [](int) {}, u"不含前後緩衝"_s),
             new LineUserIdsField({.label = u"通知的 LINE 帳號"_s, .maximum = 10, .help = u"每行一個"_s})}));
        auto *empty = new BookingEmptyView(kit::Icon::event, u"還沒有服務"_s, u"新增第一個服務後，顧客就能預約"_s,
                                           new kit::Button(u"新增服務"_s, kit::Button::Variant::filled));
        empty->setFixedHeight(260);
        right->addWidget(empty);
        auto *error = new BookingErrorView(u"連線逾時，請稍後再試"_s, [] {});
        error->setFixedHeight(260);
        right->addWidget(error);
        right->addStretch(1);
        page->show();
        // The short wait lets layouts settle and the sync indicator fade in before the grab.
        QTest::qWait(150);
        QVERIFY(page->grab().save(dir + u"/booking-views-%1.png"_s.arg(tone)));

        // The dialog needs its own host window. Both it and the page are freed at the end of each
        // pass.
        auto host = std::make_unique<QWidget>();
        host->resize(900, 640);
        host->show();
        auto *frame = new BookingDialogFrame(
            u"改期"_s, {new BookingSelectionSummary(u"3/5（四）10:30・林小安"_s), new BookingInlineError(u"時段已被訂走"_s)},
            {.subtitle = u"女生剪髮・王小明"_s,
             .actions = {new kit::Button(u"取消"_s, kit::Button::Variant::text),
                         new kit::Button(u"確認改期"_s, kit::Button::Variant::filled)},
             .maxWidth = 560,
             .icon = kit::Icon::eventRepeat},
            host.get());
        frame->open();
        frame->setBusy(true);
        QTest::qWait(150);
        QVERIFY(host->grab().save(dir + u"/booking-dialog-frame-%1.png"_s.arg(tone)));
        // Finishing the dialog ends its busy pass before the host goes out of scope.
        frame->done(0);
    }
}

// QTEST_MAIN creates the application and runs every test slot. The moc include is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestBookingViews)
#include "tst_booking_views.moc"
