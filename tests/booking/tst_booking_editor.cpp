// The full-page editor frame under the offscreen platform: leaving with and
// without unsaved changes, saving, the navigation list and the side panel by
// width, following the scroll; with screenshots when asked for.
#include "theme/app_theme.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/status_pill.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;

namespace {

// Makes an empty widget to act as a section's content; the object name lets tests find it and the
// minimum height fixes how tall it lays out.
QWidget *block(const QString &name, int height)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setMinimumHeight(height);
    return w;
}

// Sections get one-based titles and contents named s0, s1, ..., each at least height tall (500 by
// default), with the fourth member empty.
QList<BookingEditorSection> sections(int count, int height = 500)
{
    QList<BookingEditorSection> list;
    for (int i = 0; i < count; ++i)
        list.append({u"段落 %1"_s.arg(i + 1), kit::Icon::editNote, block(u"s%1"_s.arg(i), height), std::nullopt});
    return list;
}

// Returns the first visible confirm dialog under the window, skipping hidden ones, or nullptr when
// none is showing.
kit::AppDialog *openConfirm(QWidget *window)
{
    for (auto *d : window->findChildren<kit::AppDialog *>(u"bookingConfirmDialog"_s))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestBookingEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void leaving_data();
    void leaving();
    void saving();
    void widths_data();
    void widths();
    void asideAfterTheLast();
    void scrollEndMarksTheLast();
    void followsTheScroll();
    void jumpSkipsAnUnlaidSection();
    void gallery();

private:
    // Replaces m_window with a new window of the given width and 800 height, so the previous
    // window, frame and aside are destroyed; the frame fills it with count sections and the aside
    // goes in at asidePosition.
    BookingEditorScaffold *make(int width, int count, QWidget *aside = nullptr, int asidePosition = 1);
    std::unique_ptr<QWidget> m_window;
};

void TestBookingEditor::cleanup()
{
    m_window.reset();
    theme::AppTheme::instance()->setDark(false, false);
}

BookingEditorScaffold *TestBookingEditor::make(int width, int count, QWidget *aside, int asidePosition)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, 800);
    auto *frame = new BookingEditorScaffold({.title = u"編輯服務"_s,
                                             .subtitle = u"女生剪髮"_s,
                                             .sections = sections(count),
                                             .saveLabel = u"儲存"_s,
                                             .icon = kit::Icon::editNote,
                                             .aside = aside,
                                             .asidePosition = asidePosition},
                                            m_window.get());
    // The frame is not in a layout, so it is sized to the window by hand.
    frame->setGeometry(m_window->rect());
    m_window->show();
    // QVERIFY returns without a value on failure and so cannot be used in a function returning a
    // pointer; a warning is logged instead.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return frame;
}

void TestBookingEditor::leaving_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("byBack");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    // Clean rows leave at once with no dialog; dirty rows ask first, and only the ok button lets
    // the frame close.
    QTest::newRow("clean, close button") << false << false << QString() << true;
    QTest::newRow("clean, back") << false << true << QString() << true;
    QTest::newRow("dirty, close button, cancel") << true << false << u"bookingConfirmCancel"_s << false;
    QTest::newRow("dirty, close button, discard") << true << false << u"bookingConfirmOk"_s << true;
    QTest::newRow("dirty, back, cancel") << true << true << u"bookingConfirmCancel"_s << false;
    QTest::newRow("dirty, back, discard") << true << true << u"bookingConfirmOk"_s << true;
}

void TestBookingEditor::leaving()
{
    QFETCH(bool, dirty);
    QFETCH(bool, byBack);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    BookingEditorScaffold *frame = make(1200, 3);
    frame->setDirty(dirty);
    QSignalSpy closed(frame, &BookingEditorScaffold::closed);
    bool direct = false;
    if (byBack)
        direct = frame->allowBack();
    else
        frame->closeButton()->click();
    if (!dirty) {
        QVERIFY(!openConfirm(m_window.get()));
        // Clean: back must have returned true, and the close button must have emitted closed
        // exactly once.
        QCOMPARE(byBack ? int(direct) : int(closed.size()), 1);
        return;
    }
    // Dirty: neither way leaves on its own; the frame waits for the dialog's answer.
    QVERIFY(!direct);
    QCOMPARE(closed.size(), 0);
    kit::AppDialog *dialog = nullptr;
    // The dialog may open through the event loop, so it is polled; the double parentheses make the
    // assignment the tested value.
    QTRY_VERIFY((dialog = openConfirm(m_window.get())));
    QCOMPARE(dialog->windowTitle(), u"放棄未儲存的變更？"_s);
    QCOMPARE(dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->text(), u"放棄變更"_s);
    dialog->findChild<QAbstractButton *>(answer)->click();
    // Discard emits closed once, cancel never; polled because the answer may be handled through
    // the event loop.
    QTRY_COMPARE(closed.size(), closes ? 1 : 0);
    // Kept: the draft is still the editor's.
    QVERIFY(frame->dirty());
}

void TestBookingEditor::saving()
{
    BookingEditorScaffold *frame = make(1200, 3);
    QSignalSpy saves(frame, &BookingEditorScaffold::saveRequested);
    QSignalSpy closed(frame, &BookingEditorScaffold::closed);
    // Saving runs also without unsaved changes.
    QVERIFY(frame->saveButton()->isEnabled());
    frame->saveButton()->click();
    // One click gives one saveRequested signal; the frame does not close by itself.
    QCOMPARE(saves.size(), 1);
    frame->setDirty(true);
    QVERIFY(frame->unsavedMark()->isVisible());
    QCOMPARE(frame->unsavedMark()->label(), u"尚未儲存"_s);
    // While saving, the unsaved mark hides, the progress line shows and the save button is
    // disabled, so a second click adds no signal.
    frame->setSaving(true);
    QVERIFY(!frame->unsavedMark()->isVisible());
    QVERIFY(frame->progressLine()->isVisible());
    QVERIFY(!frame->saveButton()->isEnabled());
    frame->saveButton()->click();
    QCOMPARE(saves.size(), 1);
    // Close and back are both refused while saving, and no confirm dialog opens either; the 50 ms
    // wait gives a queued dialog time to appear before its absence is checked.
    frame->closeButton()->click();
    QVERIFY(!frame->allowBack());
    QTest::qWait(50);
    QVERIFY(!openConfirm(m_window.get()));
    QCOMPARE(closed.size(), 0);
    // With saving over and an error set, the progress line goes and the unsaved mark returns
    // because the frame is still dirty.
    frame->setSaving(false);
    frame->setError(u"名稱不可空白"_s);
    QCOMPARE(frame->errorText(), u"名稱不可空白"_s);
    QVERIFY(!frame->progressLine()->isVisible());
    QVERIFY(frame->unsavedMark()->isVisible());
}

void TestBookingEditor::widths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("withAside");
    QTest::addColumn<bool>("nav");
    QTest::addColumn<bool>("asideInColumn");
    // The navigation list needs at least 1000 wide (999 has none, 1000 does); the aside sits
    // beside the column only from 1400, narrower widths put it into the column.
    QTest::newRow("999") << 999 << false << false << false;
    QTest::newRow("1000") << 1000 << false << true << false;
    QTest::newRow("1399 with aside") << 1399 << true << true << true;
    QTest::newRow("1400 with aside") << 1400 << true << true << false;
    QTest::newRow("800 with aside") << 800 << true << false << true;
}

void TestBookingEditor::widths()
{
    QFETCH(int, width);
    QFETCH(bool, withAside);
    QWidget *aside = withAside ? block(u"aside"_s, 200) : nullptr;
    // Four sections with the aside at position 3.
    BookingEditorScaffold *frame = make(width, 4, aside, 3);
    QTEST(frame->navigationShown(), "nav");
    QTEST(frame->asideInColumn(), "asideInColumn");
    if (!withAside)
        return;
    QVERIFY(aside->isVisible());
    if (frame->asideInColumn()) {
        // After the third section, before the fourth.
        QWidget *third = frame->findChild<QWidget *>(u"s2"_s);
        QWidget *fourth = frame->findChild<QWidget *>(u"s3"_s);
        // Layout may settle after the first show, so the order is polled.
        QTRY_VERIFY(aside->y() > third->y() && aside->y() < fourth->y());
    } else {
        QCOMPARE(aside->window(), m_window.get());
        // Beside the column the aside stays in the same window and starts in the rightmost
        // kAsideWidth strip, e.g. at x >= 1400 - kAsideWidth.
        QVERIFY(aside->mapTo(frame, QPoint(0, 0)).x() >= width - BookingEditorScaffold::kAsideWidth);
    }
}

void TestBookingEditor::asideAfterTheLast()
{
    QWidget *aside = block(u"aside"_s, 200);
    // Position 9 is past the three sections, so the aside goes after the last one.
    BookingEditorScaffold *frame = make(900, 3, aside, 9);
    QVERIFY(frame->asideInColumn());
    QWidget *last = frame->findChild<QWidget *>(u"s2"_s);
    QTRY_VERIFY(aside->y() > last->y());
    // Position 0 places it nowhere.
    QWidget *nowhere = block(u"nowhere"_s, 200);
    // make() replaces the window, destroying the first frame and aside; position 0 leaves the
    // aside hidden.
    frame = make(900, 3, nowhere, 0);
    QVERIFY(!nowhere->isVisible());
}

void TestBookingEditor::scrollEndMarksTheLast()
{
    BookingEditorScaffold *frame = make(1200, 3, nullptr);
    // A short last section never reaches the follow line.
    QList<BookingEditorSection> list = sections(2, 900);
    list.append({u"預覽"_s, kit::Icon::eventNote, block(u"short"_s, 60), u"必填"_s});
    frame->setSections(list);
    QScrollBar *bar = frame->column()->verticalScrollBar();
    // Wait until layout has given the column a scroll range.
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(frame->currentSection(), 0);
    // At the scroll end the last section is current even though its top never reaches the follow
    // line, and 3 px short of the end still counts as the end.
    bar->setValue(bar->maximum());
    QCOMPARE(frame->currentSection(), 2);
    bar->setValue(bar->maximum() - 3);
    QCOMPARE(frame->currentSection(), 2);
}

void TestBookingEditor::followsTheScroll()
{
    BookingEditorScaffold *frame = make(1200, 4, nullptr);
    QScrollBar *bar = frame->column()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QWidget *second = frame->findChild<QWidget *>(u"s1"_s);
    // secondTop is in the column's content coordinates and columnTop is the column's offset in the
    // frame; scrolling to secondTop + columnTop - kFollowLine puts the second section's top
    // exactly on the line, and one pixel less leaves it one pixel below, so section 0 stays
    // current.
    const int secondTop = second->mapTo(frame->column()->widget(), QPoint(0, 0)).y();
    const int columnTop = frame->column()->mapTo(frame, QPoint(0, 0)).y();
    // The second section's top just above and just below the line 160 from the frame's top.
    bar->setValue(secondTop + columnTop - BookingEditorScaffold::kFollowLine);
    QCOMPARE(frame->currentSection(), 1);
    bar->setValue(secondTop + columnTop - BookingEditorScaffold::kFollowLine - 1);
    QCOMPARE(frame->currentSection(), 0);

    // A click on an entry jumps there.
    QTest::mouseClick(frame->navigation(), Qt::LeftButton, {}, frame->navEntryRect(2).center());
    // The current entry changes at once, while the scroll moves over time, hence the polled check
    // that s2's top has reached the line.
    QCOMPARE(frame->currentSection(), 2);
    QTRY_VERIFY(frame->findChild<QWidget *>(u"s2"_s)->mapTo(frame, QPoint(0, 0)).y() <= 160);
}

void TestBookingEditor::jumpSkipsAnUnlaidSection()
{
    BookingEditorScaffold *frame = make(1200, 3, nullptr);
    // A hidden section has no place in the column to jump to.
    frame->findChild<QWidget *>(u"s2"_s)->hide();
    QScrollBar *bar = frame->column()->verticalScrollBar();
    const int before = bar->value();
    QTest::mouseClick(frame->navigation(), Qt::LeftButton, {}, frame->navEntryRect(2).center());
    // The click leaves the current section at 0, and after the jump's full duration plus 50 ms the
    // scroll position is unchanged.
    QCOMPARE(frame->currentSection(), 0);
    QTest::qWait(BookingEditorScaffold::kJumpMs + 50);
    QCOMPARE(bar->value(), before);
}

void TestBookingEditor::gallery()
{
    // Writes one screenshot per theme and width (900, 1200, 1500) of a frame built from real form
    // sections, dirty and with an error shown.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {900, 1200, 1500}) {
            auto *aside = new BookingSectionCard(u"組合預覽"_s, u"顧客看到的價格與時間"_s, kit::Icon::eventNote,
                                                 nullptr, new QLabel(u"女生剪髮＋深層護髮\nNT$1,800・2 小時"_s));
            // Each pass replaces the window, destroying the previous frame.
            m_window = std::make_unique<QWidget>();
            m_window->resize(width, 760);
            m_window->setAutoFillBackground(true);
            // The window is filled with the theme's low container colour so the screenshot has the
            // page background.
            m_window->setPalette(QPalette(theme::AppTheme::scheme().surfaceContainerLow));
            QList<BookingEditorSection> list;
            list.append({u"基本資料"_s, kit::Icon::editNote,
                         new BookingFormSection(u"基本資料"_s, u"名稱與說明"_s, kit::Icon::editNote, nullptr,
                                                {new BookingFieldLabel(u"服務名稱"_s, u"顧客在 LINE 看到的名稱"_s),
                                                 new QLineEdit(u"女生剪髮"_s)}),
                         u"必填"_s});
            list.append({u"時間與價格"_s, kit::Icon::schedule,
                         new BookingFormSection(u"時間與價格"_s, {}, kit::Icon::schedule, nullptr,
                                                {new BookingPair(new BookingMinuteStepper(u"服務時間"_s, 90, 5, 480, [](int) {}),
                                                                 new BookingIntStepper(u"可同時服務"_s, 1, 1, 10, [](int) {}, u"位"_s))}),
                         std::nullopt});
            list.append({u"可預約時段"_s, kit::Icon::event,
                         new BookingFormSection(u"可預約時段"_s, u"不設定就跟著營業時間"_s, kit::Icon::event, nullptr,
                                                {new BookingHint(u"跟著營業時間"_s)}),
                         std::nullopt});
            auto *frame = new BookingEditorScaffold({.title = u"編輯服務"_s,
                                                     .subtitle = u"女生剪髮"_s,
                                                     .sections = list,
                                                     .saveLabel = u"儲存"_s,
                                                     .icon = kit::Icon::editNote,
                                                     .aside = aside,
                                                     .asidePosition = 2},
                                                    m_window.get());
            frame->setGeometry(m_window->rect());
            // Dirty and with an error so the shots show the unsaved mark and the error line.
            frame->setDirty(true);
            frame->setError(u"名稱不可空白"_s);
            m_window->show();
            // Gives layout and paint time to finish before the grab; the file name carries width
            // and theme.
            QTest::qWait(150);
            QVERIFY(m_window->grab().save(
                dir + u"/booking-editor-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestBookingEditor)
#include "tst_booking_editor.moc"
