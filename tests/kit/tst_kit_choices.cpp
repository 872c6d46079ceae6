// The kit's choice controls: the segmented control, choice chips and the
// date picker, under the offscreen platform.
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/segmented_control.h"

#include <QAbstractButton>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Qt Test fixture whose private slots run as test functions in declaration order; each slot ending
// in _data supplies the rows for the slot with the same name without the suffix, and that slot
// then runs once per row.
class TestKitChoices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void segmented_data();
    void segmented();
    void segmentedKeys();
    void chips_data();
    void chips();
    void chipCounts();
    void datePicker_data();
    void datePicker();
    void datePickerBounds();
    void datePickerHook();
    void dateRange();
    void screenshots();

private:
    // Fresh top-level window that the tests use as parent, so widgets they create on the heap are
    // destroyed with it in cleanup.
    std::unique_ptr<QWidget> m_window;
};

void TestKitChoices::init()
{
    // Qt Test calls init before every test function, so each test starts with a new, shown and
    // exposed window.
    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 640);
    m_window->show();
    // Mouse clicks below aim at widget geometry, which is only settled once the window is really
    // mapped.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestKitChoices::cleanup()
{
    // Destroys the window and every widget still parented to it.
    m_window.reset();
    // Clears the hook that datePickerHook installs, so later tests open the real dialog.
    kit::setDatePickerHookForTests({});
    // screenshots switches the theme to dark; returning to light keeps the next test independent
    // of it.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestKitChoices::segmented_data()
{
    // clicked is the segment index, current the expected id afterwards, reported the ids the
    // changed signal is expected to carry, in order.
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("another segment") << 1 << u"day"_s << QStringList{u"day"_s};
    // Clicking the segment that is already current changes nothing and reports nothing.
    QTest::newRow("the current one") << 0 << u"week"_s << QStringList{};
}

void TestKitChoices::segmented()
{
    QFETCH(int, clicked);
    // The control starts on "week"; the first segment has no icon, the second uses
    // kit::Icon::event.
    auto *control = new kit::SegmentedControl({{u"week"_s, u"週"_s, std::nullopt, u"一週"_s},
                                               {u"day"_s, u"日"_s, kit::Icon::event, {}}},
                                              u"week"_s, m_window.get());
    control->show();
    QStringList reported;
    // Collects every id emitted by changed, so the check compares both count and order.
    connect(control, &kit::SegmentedControl::changed, this, [&](const QString &id) { reported << id; });
    // Clicking the centre of segmentRect hits the requested segment whatever widths the labels
    // give.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(clicked).center());
    QTEST(control->current(), "current");
    QTEST(reported, "reported");
    // Set from outside: shown, not reported.
    control->setCurrent(u"week"_s);
    QCOMPARE(control->current(), u"week"_s);
    QTEST(reported, "reported");
}

void TestKitChoices::segmentedKeys()
{
    kit::SegmentedControl control({{u"a"_s, u"甲"_s, {}, {}}, {u"b"_s, u"乙"_s, {}, {}}, {u"c"_s, u"丙"_s, {}, {}}},
                                  u"a"_s, m_window.get());
    QSignalSpy spy(&control, &kit::SegmentedControl::changed);
    // From the first segment, Left has nowhere to go: the choice does not wrap, and no signal is
    // sent.
    QTest::keyClick(&control, Qt::Key_Left);
    QCOMPARE(spy.size(), 0);
    // Three presses of Right from "a" give a→b, b→c, then stay at "c", so only two changed signals
    // follow.
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Right);
    QTest::keyClick(&control, Qt::Key_Right);
    QCOMPARE(control.current(), u"c"_s);
    QCOMPARE(spy.size(), 2);
    // Once the control is disabled, keys no longer move the choice.
    control.setEnabled(false);
    QTest::keyClick(&control, Qt::Key_Left);
    QCOMPARE(control.current(), u"c"_s);
}

void TestKitChoices::chips_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("reports");
    // Each row starts from the selection {all}; reports counts emissions of selectionChanged.
    QTest::newRow("single: another") << false << QStringList{u"staff"_s} << QStringList{u"staff"_s} << 1;
    // In single mode, clicking the chip that is already selected keeps it selected and emits
    // nothing.
    QTest::newRow("single: same again stays") << false << QStringList{u"all"_s} << QStringList{u"all"_s} << 0;
    QTest::newRow("multiple: add") << true << QStringList{u"staff"_s} << QStringList{u"all"_s, u"staff"_s} << 1;
    // In multiple mode the last chip can be deselected, leaving the selection empty.
    QTest::newRow("multiple: remove") << true << QStringList{u"all"_s} << QStringList{} << 1;
    // Trace from {all}: room adds it, staff adds it, room again removes it, leaving {all, staff}
    // after three reported changes.
    QTest::newRow("multiple: add two, remove one")
        << true << QStringList{u"room"_s, u"staff"_s, u"room"_s} << QStringList{u"all"_s, u"staff"_s} << 3;
}

void TestKitChoices::chips()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, clicks);
    // The third field is the chip's count (the same value setCount changes); staff shows 3.
    kit::ChoiceChips chips({{u"all"_s, u"全部"_s, {}, {}}, {u"staff"_s, u"設計師"_s, 3, {}}, {u"room"_s, u"包廂"_s, {}, {}}},
                           {u"all"_s}, multiple ? kit::ChoiceChips::Mode::multiple : kit::ChoiceChips::Mode::single,
                           m_window.get());
    chips.show();
    QSignalSpy spy(&chips, &kit::ChoiceChips::selectionChanged);
    for (const QString &id : clicks)
        QTest::mouseClick(chips.chip(id), Qt::LeftButton);
    QTEST(chips.selected(), "selected");
    QTEST(int(spy.size()), "reports");
    // setSelected replaces the selection without emitting, so the spy count stays at the row's
    // value.
    chips.setSelected({u"room"_s});
    QCOMPARE(chips.selected(), QStringList{u"room"_s});
    QTEST(int(spy.size()), "reports");
}

void TestKitChoices::chipCounts()
{
    kit::ChoiceChips chips({{u"pending"_s, u"待確認"_s, 2, {}}}, {}, kit::ChoiceChips::Mode::single, m_window.get());
    kit::ChoiceChip *chip = chips.chip(u"pending"_s);
    // The width with count 2 is the baseline: 120 needs more digits and is wider, and no count is
    // narrower still.
    const int withTwo = chip->sizeHint().width();
    chips.setCount(u"pending"_s, 120);
    QCOMPARE(chip->count(), std::optional<qint64>(120));
    QVERIFY(chip->sizeHint().width() > withTwo);
    chips.setCount(u"pending"_s, std::nullopt);
    QVERIFY(chip->sizeHint().width() < withTwo);
    // Asking for an id no chip has returns null rather than a chip.
    QVERIFY(!chips.chip(u"missing"_s));
}

void TestKitChoices::datePicker_data()
{
    QTest::addColumn<QString>("how");
    // An invalid answer means the picker must report no date at all.
    QTest::addColumn<QDate>("answer");
    QTest::newRow("pick and confirm") << u"ok"_s << QDate(2026, 3, 18);
    QTest::newRow("cancel") << u"cancel"_s << QDate();
    QTest::newRow("Esc") << u"esc"_s << QDate();
}

void TestKitChoices::datePicker()
{
    QFETCH(QString, how);
    QFETCH(QDate, answer);
    // The outer optional tells whether the callback ran; the inner one holds the date, or nullopt
    // when the picker was dismissed.
    std::optional<std::optional<QDate>> result;
    // QPointer becomes null once the dialog is deleted, which the test waits for at its end.
    QPointer<kit::AppDialog> dialog = kit::pickDate(
        m_window.get(),
        {.help = u"跳到日期"_s, .initial = QDate(2026, 3, 5), .first = QDate(2020, 1, 1), .last = QDate(2100, 1, 1),
         .today = QDate(2026, 3, 10)},
        [&](std::optional<QDate> d) { result = d; });
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"跳到日期"_s);
    auto *grid = dialog->findChild<kit::DateGrid *>();
    // The grid opens on the month of initial, not of today.
    QCOMPARE(grid->title(), u"2026 年 3 月"_s);
    QCOMPARE(grid->selected(), QDate(2026, 3, 5));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayRect(QDate(2026, 3, 18)).center());
    QCOMPARE(grid->selected(), QDate(2026, 3, 18));
    // Choosing a day does not close the picker.
    QVERIFY(!result);
    if (how == "ok"_L1)
        dialog->findChild<QAbstractButton *>(u"datePickerOk"_s)->click();
    else if (how == "cancel"_L1)
        dialog->findChild<QAbstractButton *>(u"datePickerCancel"_s)->click();
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(result.has_value());
    // For cancel and Esc the inner optional is empty, so value_or yields an invalid QDate equal to
    // answer; the next check ties having a date to answer being valid.
    QCOMPARE(result->value_or(QDate()), answer);
    QCOMPARE(result->has_value(), answer.isValid());
    // After closing by any of the three ways, the dialog deletes itself.
    QTRY_VERIFY(!dialog);
}

void TestKitChoices::datePickerBounds()
{
    // Allowed days run from 10 January to 20 February 2020, so only January and February can be
    // shown.
    kit::DateGrid grid({.help = {}, .initial = QDate(2020, 1, 15), .first = QDate(2020, 1, 10),
                        .last = QDate(2020, 2, 20), .today = {}},
                       m_window.get());
    grid.resize(grid.minimumSize());
    grid.show();
    // January holds the first allowed day, so previous is disabled, while February is still
    // reachable.
    QVERIFY(!grid.previousButton()->isEnabled());
    QVERIFY(grid.nextButton()->isEnabled());
    // Days before the first are not selectable.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.dayRect(QDate(2020, 1, 9)).center());
    QCOMPARE(grid.selected(), QDate(2020, 1, 15));
    grid.nextButton()->click();
    QCOMPARE(grid.month(), QDate(2020, 2, 1));
    QVERIFY(!grid.nextButton()->isEnabled());
    // 21 February lies after last and is ignored the same way; the choice stays on 15 January.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.dayRect(QDate(2020, 2, 21)).center());
    QCOMPARE(grid.selected(), QDate(2020, 1, 15));
    // The keys move the choice across months.
    grid.setFocus();
    // Left moves the choice one day earlier, from 15 to 14 January, although February is the month
    // on show.
    QTest::keyClick(&grid, Qt::Key_Left);
    QCOMPARE(grid.selected(), QDate(2020, 1, 14));
}

void TestKitChoices::datePickerHook()
{
    // The hook records the options it was asked with and answers at once in place of the dialog.
    std::optional<kit::DatePickerOptions> asked;
    kit::setDatePickerHookForTests([&](const kit::DatePickerOptions &o) -> std::optional<QDate> {
        asked = o;
        return QDate(2027, 2, 1);
    });
    std::optional<std::optional<QDate>> result;
    // While a hook is set, pickDate returns a null pointer and hands the hook's date straight to
    // the callback.
    QVERIFY(!kit::pickDate(m_window.get(), {.help = u"生日"_s, .initial = {}, .first = QDate(1900, 1, 1),
                                            .last = QDate(2100, 1, 1), .today = {}},
                           [&](std::optional<QDate> d) { result = d; }));
    QCOMPARE(asked->help, u"生日"_s);
    QCOMPARE(result, std::optional<std::optional<QDate>>(QDate(2027, 2, 1)));
}

// The range grid: a click starts a range, the next one ends it, an earlier
// day starts anew; the end stays within the longest range and the bounds.
void TestKitChoices::dateRange()
{
    // The initial range starts after it ends, and maxDays allows at most seven days.
    kit::DateRangeGrid grid({.help = {}, .initial = {QDate(2026, 3, 20), QDate(2026, 3, 2)}, .first = QDate(2026, 1, 5),
                             .last = QDate(2026, 4, 30), .today = QDate(2026, 3, 10), .confirmLabel = {}, .maxDays = 7},
                            m_window.get());
    grid.resize(grid.minimumSize());
    grid.show();
    // An initial range out of order preselects nothing; the grid opens on today.
    QCOMPARE(grid.range(), kit::DateRange());
    QCOMPARE(grid.month(), QDate(2026, 3, 1));
    QSignalSpy changed(&grid, &kit::DateRangeGrid::rangeChanged);
    const auto click = [&grid](const QDate &day) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.dayRect(day).center());
    };
    click(QDate(2026, 3, 10));
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 3, 10), {}}));
    QVERIFY(!grid.complete());
    // 10 to 16 March counts seven days inclusive; 17 March would make eight, so the click is
    // ignored and the range stays open.
    click(QDate(2026, 3, 17));  // an eighth day: beyond the longest range
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 3, 10), {}}));
    click(QDate(2026, 3, 16));
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 3, 10), QDate(2026, 3, 16)}));
    QVERIFY(grid.complete());
    click(QDate(2026, 3, 12));  // complete: a new start
    click(QDate(2026, 3, 11));  // earlier than the start: a new start again
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 3, 11), {}}));
    // Four changes: the clicks on 10, 16, 12 and 11 March; the refused click on 17 March emits
    // nothing.
    QCOMPARE(changed.size(), 4);
    grid.previousButton()->click();
    grid.previousButton()->click();
    // Two steps back from March reach January, which holds the first allowed day (5 January), so
    // previous turns disabled.
    QCOMPARE(grid.month(), QDate(2026, 1, 1));
    QVERIFY(!grid.previousButton()->isEnabled());
    QCOMPARE(grid.title(), u"2026 年 1 月"_s);
    click(QDate(2026, 1, 4));  // before the first day
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 3, 11), {}}));
    // click selects by date without a mouse event; 6 January is earlier than the start on 11
    // March, so it begins a new range.
    grid.click(QDate(2026, 1, 6));
    QCOMPARE(grid.range(), (kit::DateRange{QDate(2026, 1, 6), {}}));
}

void TestKitChoices::screenshots()
{
    // Screenshots are written only when this variable names a folder; mkpath creates it if needed.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // One pass for the light theme and one for the dark, each writing its own pair of images.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        auto page = std::make_unique<QWidget>();
        page->setAutoFillBackground(true);
        // The background takes the theme's surface colour, so each image shows the controls on the
        // colour of the current theme.
        page->setPalette(QPalette(theme::AppTheme::scheme().surface));
        auto *column = new QVBoxLayout(page.get());
        column->addWidget(new kit::SegmentedControl({{u"week"_s, u"週"_s, kit::Icon::event, {}}, {u"day"_s, u"日"_s, {}, {}}},
                                                    u"week"_s));
        column->addWidget(new kit::ChoiceChips({{u"all"_s, u"全部"_s, 24, {}}, {u"pending"_s, u"待確認"_s, 2, {}},
                                                {u"room"_s, u"包廂"_s, {}, kit::Icon::store}},
                                               {u"pending"_s}, kit::ChoiceChips::Mode::multiple));
        column->addStretch(1);
        page->resize(420, 160);
        page->show();
        // The short wait lets layout and painting settle before grab takes the image.
        QTest::qWait(100);
        QVERIFY(page->grab().save(dir + u"/kit-choices-%1.png"_s.arg(tone)));
        QPointer<kit::AppDialog> dialog =
            kit::pickDate(m_window.get(), {.help = u"跳到日期"_s, .initial = QDate(2026, 3, 5), .first = QDate(2020, 1, 1),
                                           .last = QDate(2100, 1, 1), .today = QDate(2026, 3, 10)},
                          {});
        QTRY_VERIFY(dialog && dialog->isVisible());
        QTest::qWait(100);
        QVERIFY(dialog->grab().save(dir + u"/kit-date-picker-%1.png"_s.arg(tone)));
        // Waiting for deletion after reject means the dark pass opens its own dialog rather than
        // reusing the light one.
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }
}

// QTEST_MAIN supplies main with a QApplication and runs every test slot; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestKitChoices)
#include "tst_kit_choices.moc"
