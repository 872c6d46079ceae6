// The kit's value controls: the selector, check box, time field and slider.
// A wheel turn over one the user has not focused scrolls the page instead
// of changing it; a focused one takes it. The selector's list keeps to its
// row limit; the check box keeps its outline in the dark theme and shows a
// focus ring from the keyboard. A text field's letter limit stops typing but
// keeps a longer text given from outside whole.
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "widgets/common/check_box.h"
#include "widgets/common/menu.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/select.h"
#include "widgets/common/slider.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"

#include "ink.h"
#include "user_input.h"
#include "value_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

using MakeControl = std::function<QWidget *()>;
// Registering the factory type lets a QTest column hold a function, so each data row builds a
// fresh control inside the test, after its window exists, rather than sharing one widget between
// rows.
Q_DECLARE_METATYPE(MakeControl)

namespace {

// Returns a fixed-height empty widget. In wheelNeedsFocus, 300 pixels above and 900 below the
// control make the content taller than the 500-high window, so the scroll area has a range to move
// through.
QWidget *spacer(int height)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// How far a colour is from another, channel by channel.
int distance(QColor a, QColor b)
{
    // Sums the absolute red, green and blue differences and ignores alpha, so the result runs from
    // 0 to 765. For example, (200,200,200) against (180,190,200) gives 20 + 10 + 0 = 30. The
    // thresholds of 20, 60 and 90 below are on this scale.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// Each private slot runs as one test, and a slot ending in _data supplies the rows for its
// namesake. The test functions share only the application style and the theme singleton.
class TestKitControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void wheelNeedsFocus_data();
    void wheelNeedsFocus();
    void listKeepsToTenRows_data();
    void listKeepsToTenRows();
    void checkBoxOutline_data();
    void checkBoxOutline();
    void checkBoxFocusRing();
    void dangerMenuRows_data();
    void dangerMenuRows();
    void letterLimit_data();
    void letterLimit();
    void screenshots();
};

void TestKitControls::initTestCase()
{
    // The style is installed once, before any widget is built, so every control in every test is
    // drawn by it.
    QApplication::setStyle(new theme::AppStyle);
    // Every test starts in the light theme. A test that switches to dark relies on cleanup to
    // switch back.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestKitControls::cleanup()
{
    // Runs after each test function, including after a failed dark row, so the next test never
    // inherits the dark theme.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestKitControls::wheelNeedsFocus_data()
{
    QTest::addColumn<MakeControl>("make");
    QTest::newRow("select") << MakeControl([] {
        auto *s = new kit::Select;
        s->addItems({u"一月"_s, u"二月"_s, u"三月"_s});
        // Index 1 is the middle of three items, so a wheel turn in either direction has an item to
        // move to and must change the value.
        s->setCurrentIndex(1);
        return s;
    });
    // 9:30 and a slider at 50 of 0..100 are likewise mid-range, so one notch either way changes
    // the value.
    QTest::newRow("time field") << MakeControl([] { return new kit::TimeField(QTime(9, 30)); });
    QTest::newRow("slider") << MakeControl([] {
        auto *s = new kit::Slider;
        s->setRange(0, 100);
        s->setValue(50);
        return s;
    });
}

void TestKitControls::wheelNeedsFocus()
{
    QFETCH(MakeControl, make);
    // The window is on the stack and owns everything through its layouts, so each row's widgets go
    // when the row ends.
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto *area = new kit::ScrollArea(&window);
    col->addWidget(area);
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    // The control is built here so that it sits between the two spacers, within the first
    // screenful of the scroll area.
    QWidget *control = make();
    inner->addWidget(spacer(300));
    inner->addWidget(control);
    inner->addWidget(spacer(900));
    area->setContent(content);
    QVERIFY(testsupport::showAt(&window, 560, 500));

    // Unfocused: the page scrolls and the value stays.
    const QStringList faults = testsupport::wheelOverValueControls(&window);
    // Each string in faults describes one failure, and they are joined one per line into the
    // failure message.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // A scroll position above 0 shows that the unfocused turn reached the page.
    QVERIFY(area->verticalScrollBar()->value() > 0);

    // Focused from the keyboard: the turn is the control's.
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    const QVariant before = testsupport::valueOf(control);
    // The scroll position is recorded so that the check after the turn can show the page did not
    // move.
    const int scrolled = area->verticalScrollBar()->value();
    testsupport::wheel(control, -1);
    QVERIFY(testsupport::valueOf(control) != before);
    QCOMPARE(area->verticalScrollBar()->value(), scrolled);
}

void TestKitControls::listKeepsToTenRows_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("rows");
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("ten") << 10 << 10;
    // Forty items exceed the list's limit, so the expected count is the cap itself. Three and ten
    // are shown in full.
    QTest::newRow("forty") << 40 << kit::Select::kMaxRows;
}

void TestKitControls::listKeepsToTenRows()
{
    QFETCH(int, items);
    QFETCH(int, rows);
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *select = new kit::Select;
    for (int i = 1; i <= items; ++i)
        select->addItem(u"顧客 %1"_s.arg(i));
    col->addWidget(select);
    // The stretch takes the spare height, so the select keeps its own size at the top of the
    // window.
    col->addStretch(1);
    QVERIFY(testsupport::showAt(&window, 560, 500));
    testsupport::click(select);
    QAbstractItemView *list = select->view();
    // QTRY_VERIFY polls, because the list becomes visible only after the event loop has handled
    // the click.
    QTRY_VERIFY(list->isVisible());
    // Row 0's height stands for every row, and it must equal the select's declared row height.
    const int rowHeight = list->sizeHintForRow(0);
    QCOMPARE(rowHeight, kit::Select::kRowHeight);
    // The rows shown, give or take the list's frame and padding.
    const int shown = qRound(double(list->viewport()->height()) / rowHeight);
    QCOMPARE(shown, rows);
    // The list scrolls exactly when there are more items than rows: true for forty, false for
    // three and ten.
    QCOMPARE(list->verticalScrollBar()->maximum() > 0, items > rows);
    // The popup's whole window, frame included, must be shorter than one row more than the rows
    // shown.
    QVERIFY(list->window()->height() < (rows + 1) * rowHeight);
    // The popup is closed before the window that owns the select is destroyed.
    select->hidePopup();
}

void TestKitControls::checkBoxOutline_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The unticked box's outline stands out from the dialog surface it sits on.
void TestKitControls::checkBoxOutline()
{
    QFETCH(bool, dark);
    // The row's theme is set before any widget exists, so the box is built and painted in it.
    // cleanup restores light.
    theme::AppTheme::instance()->setDark(dark, false);
    QWidget window;
    window.setAutoFillBackground(true);
    // The window is filled with the raised-surface colour, so that the box sits on the same ground
    // the outline is compared against.
    window.setPalette(QPalette(theme::AppTheme::tokens().surfaceRaised));
    auto *col = new QVBoxLayout(&window);
    auto *box = new kit::CheckBox(u"還原前先下載目前資料的備份（建議）"_s);
    col->addWidget(box);
    QVERIFY(testsupport::showAt(&window, 560, 200));
    const QImage shot = box->grab().toImage();
    const QColor ground = theme::AppTheme::tokens().surfaceRaised;
    // The box's left edge, halfway down.
    const int edge = 4;  // the ring's room before the box
    // The point is in logical pixels and is scaled by the image's device pixel ratio, because the
    // grabbed image is in device pixels. At a ratio of 2, (4, 12) becomes (8, 24).
    const QColor outline = shot.pixelColor(QPoint(edge, shot.height() / 2) * shot.devicePixelRatio());
    // The outline must differ from the ground by more than 90 and lie within 60 of the scheme's
    // outline colour. Together these show that the box is drawn in the outline colour and that
    // this colour reads on the surface in both themes.
    QVERIFY2(distance(outline, ground) > 90, qPrintable(outline.name() + u" on "_s + ground.name()));
    QVERIFY(distance(outline, theme::AppTheme::scheme().outline) < 60);
}

void TestKitControls::dangerMenuRows_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A destructive menu row is drawn in the error colour, its text as well as
// its icon, also while the pointer is on it; a disabled one is dimmed like
// any other; the other rows keep the text colour.
void TestKitControls::dangerMenuRows()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    kit::Menu menu;
    // The ordinary row's icon is tinted with the text colour, so its ink should count as text and
    // not as error.
    QAction *edit = menu.addAction(kit::makeIcon(kit::Icon::editNote, scheme.onSurface), u"編輯"_s);
    menu.addSeparator();
    QAction *remove = menu.addDanger(u"刪除這組"_s);
    QAction *locked = menu.addDanger(u"刪除"_s);
    // A danger row that is disabled, to show dimming wins over the error colour.
    locked->setEnabled(false);
    // popup opens asynchronously, hence the polling check for visibility.
    menu.popup(QPoint(40, 40));
    QTRY_VERIFY(menu.isVisible());
    // As the failure messages show, first counts the row's error-coloured pixels and second its
    // text-coloured ones.
    const auto ink = [&](QAction *row) { return testsupport::menuRowInk(&menu, row, scheme.error, scheme.onSurface); };
    // Needs more than 40 error pixels and text pixels under a tenth of them. With 200 error
    // pixels, 19 text pixels pass and 20 fail.
    const auto inError = [](testsupport::InkCount c) { return c.first > 40 && c.second * 10 < c.first; };
    const auto inText = [](testsupport::InkCount c) { return c.second > 40 && c.first * 10 < c.second; };
    const testsupport::InkCount danger = ink(remove);
    QVERIFY2(inError(danger), qPrintable(u"%1 red, %2 text"_s.arg(danger.first).arg(danger.second)));
    QVERIFY(inText(ink(edit)));
    const testsupport::InkCount dimmed = ink(locked);
    // The disabled danger row must show fewer than a tenth as many error pixels as text pixels, so
    // it reads as dimmed text and not red.
    QVERIFY2(dimmed.first * 10 < dimmed.second, qPrintable(u"%1 red, %2 text"_s.arg(dimmed.first).arg(dimmed.second)));
    // The pointer goes to the edit row first, so the active action visibly changes when it then
    // moves to the danger row. The hovered state is therefore real when the ink is counted.
    testsupport::moveTo(&menu, menu.actionGeometry(edit).center());
    QTRY_COMPARE(menu.activeAction(), edit);
    testsupport::moveTo(&menu, menu.actionGeometry(remove).center());
    QTRY_COMPARE(menu.activeAction(), remove);
    // The hovered danger row must still draw in the error colour.
    QVERIFY(inError(ink(remove)));
    menu.close();
}

void TestKitControls::checkBoxFocusRing()
{
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    // A box ahead of the tested one, so that a Tab press has somewhere to start.
    auto *first = new kit::CheckBox(u"第一"_s);
    auto *box = new kit::CheckBox(u"同時恢復 AI 自動回覆"_s);
    col->addWidget(first);
    col->addWidget(box);
    QVERIFY(testsupport::showAt(&window, 560, 200));
    const auto ringPixel = [box] {
        const QImage shot = box->grab().toImage();
        // Just outside the box's top-left corner, where only the ring draws.
        return shot.pixelColor(QPoint(2 + 9, shot.height() / 2 - 9 - 3) * shot.devicePixelRatio());
    };
    // The colour at the ring's spot before the box has any focus.
    const QColor bare = ringPixel();
    // A mouse click gives the box focus, but not keyboard focus.
    testsupport::click(box);
    QVERIFY(box->hasFocus());
    QCOMPARE(ringPixel(), bare);  // a click shows no ring
    // Focus is moved back to the first box by the mouse, so the Tab that follows is the only
    // keyboard move.
    first->setFocus(Qt::MouseFocusReason);
    testsupport::key(Qt::Key_Tab);
    QVERIFY(box->hasFocus());
    // A keyboard arrival must change the ring pixel by more than 20 from the unfocused colour.
    QVERIFY(distance(ringPixel(), bare) > 20);
}

void TestKitControls::letterLimit_data()
{
    QTest::addColumn<QString>("given");  // set as a record's text
    QTest::addColumn<QString>("typed");  // at the end of the text; \b is Backspace
    QTest::addColumn<QString>("shown");
    // letterLimit sets a limit of five. Typing six letters leaves the first five.
    QTest::newRow("typing stops at the limit") << QString() << u"一二三四五六"_s << u"一二三四五"_s;
    QTest::newRow("and stays stopped") << QString() << u"一二三四五六七八"_s << u"一二三四五"_s;
    // Each e is followed by U+0301, a combining acute accent. The five pairs make ten QChars but
    // five letters, so the sixth letter, x, is refused.
    QTest::newRow("a mark joins its letter") << QString() << u"e\u0301e\u0301e\u0301e\u0301e\u0301x"_s
                                             << u"e\u0301e\u0301e\u0301e\u0301e\u0301"_s;
    // A seven-letter text set from outside stays whole, even though it is over the limit of five.
    QTest::newRow("a longer given text stays whole") << u"一二三四五六七"_s << QString() << u"一二三四五六七"_s;
    QTest::newRow("nothing joins a longer text") << u"一二三四五六七"_s << u"八"_s << u"一二三四五六七"_s;
    // Two Backspaces take seven letters down to five, which the limit allows.
    QTest::newRow("a longer text can be shortened") << u"一二三四五六七"_s << u"\b\b"_s << u"一二三四五"_s;
    // Three Backspaces leave four letters, so the A fits as the fifth.
    QTest::newRow("and then takes letters up to the limit")
        << u"一二三四五六七"_s << u"\b\b\bA"_s << u"一二三四A"_s;
}

void TestKitControls::letterLimit()
{
    QFETCH(QString, given);
    QFETCH(QString, typed);
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *field = new kit::TextField;
    field->setMaxLetters(5);
    col->addWidget(field);
    QVERIFY(testsupport::showAt(&window, 560, 200));
    // The text is set after the window is shown, and the comparison that follows proves that
    // setText does not cut it to the limit.
    field->setText(given);
    QCOMPARE(field->text(), given);
    testsupport::click(field);
    // The keys must reach the inner editor, and that editor receives focus only after the click
    // has been processed.
    QTRY_VERIFY(field->editor()->hasFocus());
    // End moves the caret to the end, so typed letters are appended and Backspace removes from the
    // end.
    testsupport::key(Qt::Key_End);
    // Each QChar is sent on its own, so a combining mark arrives as a separate keystroke after its
    // letter.
    for (const QChar c : std::as_const(typed)) {
        if (c == u'\b')
            testsupport::key(Qt::Key_Backspace);
        else
            testsupport::type(QString(c));
    }
    QTEST(field->text(), "shown");
}

void TestKitControls::screenshots()
{
    // Without the variable the test is skipped, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Both themes are shot in turn; cleanup switches back to light afterwards.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(theme::AppTheme::tokens().surfaceRaised));
        auto *col = new QVBoxLayout(&window);
        auto *select = new kit::Select;
        for (int m = 1; m <= 12; ++m)
            select->addItem(u"%1 月"_s.arg(m));
        col->addWidget(select);
        auto *none = new kit::Select;
        none->setPlaceholderText(u"從最近的顧客選擇"_s);
        none->addItem(u"王小明"_s);
        // Index -1 selects nothing, so the placeholder text is what shows.
        none->setCurrentIndex(-1);
        col->addWidget(none);
        auto *off = new kit::CheckBox(u"還原前先下載目前資料的備份（建議）"_s);
        auto *on = new kit::CheckBox(u"同時恢復 AI 自動回覆"_s);
        on->setChecked(true);
        auto *part = new kit::CheckBox(u"全選"_s);
        part->setTristate(true);
        part->setCheckState(Qt::PartiallyChecked);
        auto *disabled = new kit::CheckBox(u"同時新增為預約人員"_s);
        disabled->setEnabled(false);
        // Each pointer is cast to QWidget so that the four form a single initializer list.
        for (QWidget *w : {static_cast<QWidget *>(off), static_cast<QWidget *>(on), static_cast<QWidget *>(part),
                           static_cast<QWidget *>(disabled)})
            col->addWidget(w);
        col->addWidget(new kit::TimeField(QTime(9, 30)));
        auto *slider = new kit::Slider;
        slider->setValue(40);
        col->addWidget(slider);
        col->addStretch(1);
        QVERIFY(testsupport::showAt(&window, 420, 700));
        // Tab focus on the ticked box makes its keyboard focus ring appear in the shot.
        on->setFocus(Qt::TabFocusReason);
        QVERIFY(window.grab().save(dir + u"/kit-controls-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        testsupport::click(select);
        QTRY_VERIFY(select->view()->isVisible());
        // The open list lives in its own top-level window, which window.grab() does not include,
        // so the two are drawn together by hand.
        QWidget *popup = select->view()->window();
        QPixmap both(window.width(), window.height());
        both.fill(theme::AppTheme::tokens().canvas);
        {
            QPainter p(&both);
            p.drawPixmap(0, 0, window.grab());
            // The popup is placed at its screen position minus the window's, which puts it where
            // it stands relative to the window. Any part beyond the window's size is clipped.
            p.drawPixmap(popup->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), popup->grab());
        }
        QVERIFY(both.save(dir + u"/kit-select-open-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
        // The popup is closed before the loop's window is destroyed.
        select->hidePopup();
    }
}

// Builds the QApplication and runs every slot of the test object in order.
QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
