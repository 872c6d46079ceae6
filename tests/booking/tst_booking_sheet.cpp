// The booking detail sheet, the reschedule dialog and the pending queue
// against the stand-in over HTTP: the footer by status and permission, the
// change path's outcomes, the proposed amount, the dialogs, the taken time,
// the quick confirm and reject and today's figures; screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "late_answer.h"
#include "user_input.h"
#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "theme/app_theme.h"
#include "features/booking/bookings_page.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/booking/list/booking_detail_sheet.h"
#include "features/booking/list/booking_reschedule_dialog.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/calendar/booking_todo.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"
#include "features/booking/calendar/booking_todo.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;
using namespace booking;
using namespace bookingtest;

namespace {

// Polls until a visible widget with the given object name exists, then returns it cast to T, or
// null once kWaitMs runs out. `found` lives outside the lambda, so each poll rescans. Within one
// scan a later match overwrites an earlier one, and a name match of the wrong type writes null and
// keeps the wait going.
template <typename T>
T *openDialog(const char *name)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1StringView(name) && w->isVisible())
                found = qobject_cast<T *>(w);
        // The second pass over every widget runs only when no top-level match was seen. It finds
        // dialogs that are shown as children of another window and so are not top-level.
        if (!found)
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == QLatin1StringView(name) && w->isVisible())
                    found = qobject_cast<T *>(w);
        return found != nullptr;
    }, kWaitMs);
    return found;
}

// Returns the first visible button whose text equals `text` exactly, or null. Hidden buttons are
// skipped, so a hidden copy with the same label can never be returned. Some callers click the
// result without checking it, so a missing label ends the test there.
QAbstractButton *button(QWidget *in, const QString &text)
{
    for (auto *b : in->findChildren<QAbstractButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// Collects the text of every button named bookingSheetAction, in findChildren order and hidden
// ones included. footerOnScreen compares this against an ordered list, so the order the sheet
// creates its buttons is part of what is checked.
QStringList footerButtons(QWidget *sheet)
{
    QStringList out;
    for (auto *b : sheet->findChildren<QAbstractButton *>(u"bookingSheetAction"_s))
        out << b->text();
    return out;
}

// Does nothing unless RAVOSK_SHOTS_DIR is set. Otherwise it creates the directory and waits 350 ms
// so the widget can settle. It then saves `<name>-dark.png` or `<name>-light.png`, following the
// current theme. A failed save fails the test, but QVERIFY here returns only from this helper.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(350);
    const bool dark = theme::AppTheme::dark();
    QVERIFY(w->grab().save(dir + u"/"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
}

// Builds a Booking from a JSON literal. Text that does not parse yields an empty object, which is
// still handed to Booking::fromJson.
Booking made(const QString &json)
{
    return Booking::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

} // namespace

// Each slot works against the server run by m_shop. The server is started once for the whole run
// and reset before every case. init and cleanup give each case a fresh 1200×820 window and two
// loaded stores: one on the owner's controller and one on the staff member's.
class TestBookingSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void footer_data();
    void footer();
    void footerOnScreen_data();
    void footerOnScreen();
    void suggested_data();
    void suggested();
    void lengthLine_data();
    void lengthLine();
    void runOutcomes_data();
    void runOutcomes();
    void completeEmptiedClearsAmount();
    void noteAndAmount();
    void changeKeepsThePlace();
    void escapeCloses();
    void confirmNoticeSaysWhoHears_data();
    void confirmNoticeSaysWhoHears();
    void noticeLeavesTheActions_data();
    void noticeLeavesTheActions();
    void amountField();
    void copyAndCustomer();
    void closedDropsAnswer();
    void rescheduleTakenTime();
    void rescheduleRefusesClosingWhileBusy();
    void rescheduleMoves();
    void pickerPlaces_data();
    void pickerPlaces();
    void pickerPeopleStepper();
    void quickActions_data();
    void quickActions();
    void pageOpensRequestedBooking();
    void todayFigures_data();
    void todayFigures();
    void todoBarIcon_data();
    void todoBarIcon();
    void todoWaitsForBothLists();
    void screenshots_data();
    void screenshots();

private:
    // Fetches the booking and opens its sheet on m_window. `owner` picks the owner's store or the
    // staff store, and so which permissions the sheet sees.
    BookingDetailSheet *openSheet(qint64 id, bool owner = true);
    // Returns the booking as the owner's store fetches it now, or a default Booking when the fetch
    // fails or finds nothing.
    Booking fetched(qint64 id);
    // Loads the store's metadata and reports whether the callback came within kWaitMs.
    bool loadStore(BookingData &store);

    // The server fixture: the owner and staff controllers, direct SQL on the bookings table, held
    // answers and key-value switches.
    Shop m_shop;
    std::unique_ptr<QWidget> m_window;
    // Built on the owner's controller. Its catalogue's bookingsChanged signal is what the pulse
    // spies count.
    std::unique_ptr<BookingData> m_store;
    // Built on the staff controller, and used when openSheet is asked for a non-owner.
    std::unique_ptr<BookingData> m_staffStore;
};

void TestBookingSheet::initTestCase()
{
    // start() returns an empty string on success and the error text otherwise, which becomes the
    // failure message.
    const QString e = m_shop.start();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

void TestBookingSheet::cleanupTestCase()
{
    m_shop.stop();
}

bool TestBookingSheet::loadStore(BookingData &store)
{
    bool done = false;
    // `false` is passed through to loadMeta as is. The callback only raises the local flag that
    // the following wait polls.
    store.loadMeta(false, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

void TestBookingSheet::init()
{
    // Clears the data between cases, so booking ids and the rows a case adds do not leak into the
    // next case.
    QVERIFY(m_shop.reset());
    m_window = std::make_unique<QWidget>();
    m_window->resize(1200, 820);
    m_window->show();
    // The two stores are created only after the window exists, and both must finish loading before
    // any case runs.
    m_store = std::make_unique<BookingData>(m_shop.owner.controller.get());
    m_staffStore = std::make_unique<BookingData>(m_shop.staff.controller.get());
    QVERIFY(loadStore(*m_store));
    QVERIFY(loadStore(*m_staffStore));
}

void TestBookingSheet::cleanup()
{
    // Dialogs left open by a failed case go with the window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w))
            delete w;
    // The window goes first, taking any sheet or page parented to it. Those widgets were given
    // pointers to the stores, which are destroyed only after them.
    m_window.reset();
    m_staffStore.reset();
    m_store.reset();
    // Puts the light theme back, since screenshots switches to dark for one of its rows.
    theme::AppTheme::instance()->setDark(false, false);
}

Booking TestBookingSheet::fetched(qint64 id)
{
    // The request is made with taipeiToday() as its day. `wait` runs it and returns the callback's
    // value, which is empty if no answer came in time.
    const auto got = wait<std::optional<Booking>>([&](auto done) { m_store->fetchBooking(id, taipeiToday(), this, done); });
    // A default Booking stands for any failure: no answer, an error, or an answer without a
    // booking.
    return got && got->ok() && got->value() ? *got->value() : Booking();
}

BookingDetailSheet *TestBookingSheet::openSheet(qint64 id, bool owner)
{
    // The sheet is parented to m_window, so cleanup disposes of it along with the window.
    return showBookingDetail(m_window.get(), owner ? m_store.get() : m_staffStore.get(), fetched(id));
}

// ---- the footer

void TestBookingSheet::footer_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("canAll");
    // Each expected string is the outlined labels joined by spaces, then " | ", then the filled
    // labels, then " | ", then the info line. A footer with no buttons therefore starts with " |
    // | ".
    QTest::addColumn<QString>("expected");  // outlined | filled | line
    QTest::newRow("pending, all bookings") << u"pending"_s << true << u"拒絕 改期 | 確認預約 | "_s;
    // Without the all-bookings permission, a pending booking gets no buttons at all, only the line
    // saying who confirms it.
    QTest::newRow("pending, own only") << u"pending"_s << false << u" |  | 待確認的預約需由櫃台或店長確認。"_s;
    QTest::newRow("confirmed, all bookings") << u"confirmed"_s << true << u"取消 改期 未到 | 報到 | "_s;
    QTest::newRow("confirmed, own only") << u"confirmed"_s << false << u"未到 | 報到 | "_s;
    QTest::newRow("checked in") << u"checked_in"_s << false << u" | 完成服務 | "_s;
    QTest::newRow("held") << u"held"_s << true << u" |  | 顧客正在 LINE 內確認，暫保逾時會自動釋出。"_s;
    // All five finished statuses share one row shape: no buttons and the same info line.
    for (const char *s : {"completed", "cancelled", "rejected", "expired", "no_show"})
        QTest::newRow(s) << QString::fromLatin1(s) << true << u" |  | 這筆預約已結束，沒有可執行的動作。"_s;
}

void TestBookingSheet::footer()
{
    QFETCH(QString, status);
    QFETCH(bool, canAll);
    // sheetFooter is a plain function of status and permission, so this slot needs no widget.
    const SheetFooter f = sheetFooter(status, canAll);
    QTEST(QString(f.outlined.join(u' ') + u" | "_s + f.filled.join(u' ') + u" | "_s + f.info), "expected");
}

void TestBookingSheet::footerOnScreen_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("owner") << true << QStringList{u"取消"_s, u"改期"_s, u"未到"_s, u"報到"_s};
    QTest::newRow("own bookings only") << false << QStringList{u"未到"_s, u"報到"_s};
}

void TestBookingSheet::footerOnScreen()
{
    QFETCH(bool, owner);
    // Three days ahead at 11:00, confirmed, service 1, staff 1, one person. The trailing text is
    // an SQL assignment list for the new row, here giving it customer 5.
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1, 1, u"customer_id = 5"_s);
    auto *sheet = openSheet(id, owner);
    QVERIFY(sheet);
    // The owner gets 取消 改期 未到 報到 in that order. A staff member sees only 未到 報到, matching the
    // own-only footer row above.
    QTEST(footerButtons(sheet), "expected");
    // 查看顧客 needs the customers permission.
    QCOMPARE(sheet->findChild<QAbstractButton *>(u"bookingSheetOpenCustomer"_s) != nullptr, owner);
}

// ---- the proposed amount and the length line

void TestBookingSheet::suggested_data()
{
    QTest::addColumn<QString>("booking");
    QTest::addColumn<qint64>("expected");  // -1: none
    // 2400 traced: the item prices are summed (800 + 400 = 1200) and then multiplied by the
    // quantity of 2.
    QTest::newRow("items of 1200 for two") << uR"({"id":1,"service_id":1,"quantity":2,"items":[
        {"kind":"service","name":"剪髮","minutes":60,"price":800},{"kind":"addon","name":"護髮","minutes":30,"price":400}]})"_s
                                           << 2400ll;
    // With no items, the price comes from the store's service 1 (800) times a quantity of 1.
    QTest::newRow("no items: the service's price") << uR"({"id":1,"service_id":1,"quantity":1})"_s << 800ll;
    // Service 2 has price 0, so no amount is proposed at all, even for two people.
    QTest::newRow("a service of price 0") << uR"({"id":1,"service_id":2,"quantity":2})"_s << -1ll;
    // Service 99 is not in the store, so nothing is proposed.
    QTest::newRow("a service gone") << uR"({"id":1,"service_id":99})"_s << -1ll;
}

void TestBookingSheet::suggested()
{
    QFETCH(QString, booking);
    // -1 stands for "no proposed amount" in the table above.
    const auto got = suggestedAmount(made(booking), m_store.get());
    QTEST(got.value_or(-1), "expected");
}

void TestBookingSheet::lengthLine_data()
{
    QTest::addColumn<int>("serviceMinutes");  // 0: none
    QTest::addColumn<int>("span");
    QTest::addColumn<QString>("expected");
    // Traced: a 60-minute service gives "1 小時", and the 75-minute span including the buffer gives
    // "1 小時 15 分". When the two differ, both are shown.
    QTest::newRow("service and buffer") << 60 << 75 << u"服務 1 小時・含間隔共 1 小時 15 分"_s;
    // Without duration_min only the span is shown, in minutes, because it is under an hour.
    QTest::newRow("no service minutes") << 0 << 45 << u"45 分鐘"_s;
    // When the service length equals the span, only one length is printed.
    QTest::newRow("the same length") << 90 << 90 << u"1 小時 30 分"_s;
}

void TestBookingSheet::lengthLine()
{
    QFETCH(int, serviceMinutes);
    QFETCH(int, span);
    // The span is the end minus the start in seconds. For example, a span of 75 gives an end_at of
    // 1000000 + 4500 = 1004500.
    QString json = uR"({"id":1,"start_at":1000000,"end_at":%1)"_s.arg(1000000 + span * 60);
    if (serviceMinutes)
        json += uR"(,"duration_min":%1)"_s.arg(serviceMinutes);
    const QString got = bookingLengthLine(made(json + u"}"_s));
    QTEST(got, "expected");
}

// ---- changes

void TestBookingSheet::runOutcomes_data()
{
    QTest::addColumn<QString>("switches");
    // The status is written straight into the database before the click, so the server no longer
    // matches what the sheet shows.
    QTest::addColumn<QString>("elsewhere");  // the status someone else set first, "" for none
    QTest::addColumn<QString>("status");     // shown afterwards
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("notice");
    // How many bookingsChanged signals the catalogue emits during the change.
    QTest::addColumn<int>("pulses");
    QTest::newRow("the Worker's booking") << QString() << QString() << u"confirmed"_s << QString()
                                          << u"已確認預約"_s << 1;
    // The switch makes the change answer come back without the booking, so the sheet has to fetch
    // it again to show `confirmed`.
    QTest::newRow("no booking: fetched again") << uR"({"booking_change_bare":true})"_s << QString() << u"confirmed"_s
                                               << QString() << u"已確認預約"_s << 1;
    // A conflict reply shows the refresh message and also reloads the booking, so the sheet ends
    // up showing what was written elsewhere.
    QTest::newRow("409: the error and the booking as it is now")
        << uR"({"booking_fault":{"mode":"conflict","method":"PATCH"}})"_s << u"cancelled"_s << u"cancelled"_s
        << u"資料已被其他人更新，已重新整理，請再試一次。"_s << QString() << 1;
    // A 409 without the conflict body gets the generic 請求衝突 message, but the booking is still
    // reloaded and the catalogue still pulses once.
    QTest::newRow("a bare 409 too") << uR"({"booking_fault":{"mode":"409","method":"PATCH"}})"_s << u"rejected"_s
                                    << u"rejected"_s << u"請求衝突"_s << QString() << 1;
    // Any other failure shows its own message and leaves the sheet on the booking it had, still
    // pending, with no pulse.
    QTest::newRow("another failure keeps the booking") << uR"({"booking_fault":{"mode":"401","method":"PATCH"}})"_s
                                                       << u"cancelled"_s << u"pending"_s
                                                       << u"雲端客服憑證失效，請稍後再試或重新登入。"_s << QString() << 0;
}

void TestBookingSheet::runOutcomes()
{
    QFETCH(QString, switches);
    QFETCH(QString, elsewhere);
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"pending"_s, 1, 1);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    // The switches are stored only after the sheet is open, so the fetch that opened it ran
    // normally.
    if (!switches.isEmpty())
        QVERIFY(m_shop.putKv(u"switches"_s, switches.toUtf8()));
    if (!elsewhere.isEmpty())
        QVERIFY(m_shop.sql(u"UPDATE bookings SET status = '%1' WHERE id = %2"_s.arg(elsewhere).arg(id)));
    // The spy starts just before the click, so it counts only pulses caused by this change.
    QSignalSpy pulse(&m_store->catalogue(), &core::BookingCatalogue::bookingsChanged);
    QAbstractButton *confirm = button(sheet, u"確認預約"_s);
    QVERIFY(confirm);
    confirm->click();
    // busy() is already true when click() returns, before any answer can arrive.
    QVERIFY(sheet->busy());
    // While busy, at least the first action button or the confirm button is disabled, so the same
    // change cannot be sent twice.
    QVERIFY(!confirm->isEnabled() || !sheet->findChild<QAbstractButton *>(u"bookingSheetAction"_s)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->busy(), kWaitMs);
    QTEST(sheet->booking().status, "status");
    QTEST(sheet->errorText(), "error");
    QTEST(kit::floatingNoticeText(sheet->panel()), "notice");
    QTEST(int(pulse.size()), "pulses");
    // The sheet stays open in every outcome, whether it succeeded or failed.
    QVERIFY(sheet->isOpen());
}

void TestBookingSheet::completeEmptiedClearsAmount()
{
    // Today at 10:00, checked in, with 900 already stored as the amount.
    const qint64 id = m_shop.addBooking(0, u"10:00"_s, 70, u"checked_in"_s, 1, 1, 1, u"amount = 900"_s);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    button(sheet, u"完成服務"_s)->click();
    auto *dialog = openDialog<kit::AppDialog>("bookingAmountDialog");
    QVERIFY(dialog);
    auto *field = dialog->findChild<kit::TextField *>(u"bookingAmountField"_s);
    // The amount dialog opened by 完成服務 starts with the stored amount.
    QCOMPARE(field->text(), u"900"_s);
    // Emptying the field before OK sends no amount. The row's amount is then cleared rather than
    // kept at 900.
    field->editor()->clear();
    dialog->findChild<QAbstractButton *>(u"bookingAmountOk"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->busy() && sheet->booking().status == "completed"_L1, kWaitMs);
    QVERIFY(!sheet->booking().amount);
    // bookingColumn reads a SQL NULL as the text "<null>".
    QCOMPARE(*m_shop.bookingColumn(id, u"amount"_s), u"<null>"_s);
    QCOMPARE(*m_shop.bookingColumn(id, u"status"_s), u"completed"_s);
    QCOMPARE(kit::floatingNoticeText(sheet->panel()), u"已完成服務"_s);
}

void TestBookingSheet::noteAndAmount()
{
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1, 1, u"note = '靠窗', amount = 500"_s);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    // The same note sends nothing.
    const QString version = *m_shop.bookingColumn(id, u"version"_s);
    sheet->editNote();
    auto *dialog = openDialog<kit::AppDialog>("bookingNoteDialog");
    QVERIFY(dialog);
    dialog->findChild<QAbstractButton *>(u"bookingNoteOk"_s)->click();
    // Gives any request that might have gone out time to reach the server before the version is
    // compared.
    QTest::qWait(300);
    QVERIFY(!sheet->busy());
    QCOMPARE(*m_shop.bookingColumn(id, u"version"_s), version);
    // An empty note clears it.
    sheet->editNote();
    dialog = openDialog<kit::AppDialog>("bookingNoteDialog");
    dialog->findChild<QPlainTextEdit *>(u"bookingNoteField"_s)->clear();
    dialog->findChild<QAbstractButton *>(u"bookingNoteOk"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(kit::floatingNoticeText(sheet->panel()) == u"已更新備註"_s, kWaitMs);
    QCOMPARE(sheet->booking().note, QString());
    // Emptying the amount clears it.
    sheet->editAmount();
    dialog = openDialog<kit::AppDialog>("bookingAmountDialog");
    dialog->findChild<kit::TextField *>(u"bookingAmountField"_s)->editor()->clear();
    dialog->findChild<QAbstractButton *>(u"bookingAmountOk"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(kit::floatingNoticeText(sheet->panel()) == u"已清除實收金額"_s, kWaitMs);
    QVERIFY(!sheet->booking().amount);
    QCOMPARE(*m_shop.bookingColumn(id, u"amount"_s), u"<null>"_s);
}

// A note added far down the sheet: the sheet keeps its place, the new note
// in view, rather than starting again from the top.
void TestBookingSheet::changeKeepsThePlace()
{
    // A short 560-pixel window makes the long note push the sheet's content past its height, so
    // the sheet has to scroll.
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 560));
    QString note;
    for (int i = 0; i < 12; ++i)
        note += u"第 %1 行：指定靠窗座位，過敏注意事項。\n"_s.arg(i + 1);
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1, 1,
                                        u"note = '%1', customer_id = 42"_s.arg(note.trimmed()));
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    // Waits until the panel is wholly in sight before measuring or scrolling it.
    QTRY_VERIFY(testsupport::wholeInSight(sheet->panel()));
    auto *scroll = sheet->findChild<QAbstractScrollArea *>(u"bookingSheetScroll"_s);
    QVERIFY(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    // A maximum above 100 pixels makes sure there is a real distance to scroll, so the kept-place
    // check means something.
    QTRY_VERIFY(bar->maximum() > 100);
    // Down to the note, with the wheel.
    auto *edit = sheet->findChild<QAbstractButton *>(u"bookingSheetEditNote"_s);
    // True when the edit button's rectangle, mapped into the viewport, lies fully inside the
    // visible area.
    const auto editInView = [&] {
        const QRect r(edit->mapTo(scroll->viewport(), QPoint(0, 0)), edit->size());
        return scroll->viewport()->rect().contains(r);
    };
    // At most 40 wheel steps down. The QVERIFY after the loop fails if the button still is not in
    // view.
    for (int i = 0; i < 40 && !editInView(); ++i)
        testsupport::wheel(scroll->viewport(), -1);
    QVERIFY(editInView());
    const int place = bar->value();
    QVERIFY(place > 0);
    testsupport::click(edit);
    auto *dialog = openDialog<kit::AppDialog>("bookingNoteDialog");
    QVERIFY(dialog);
    auto *field = dialog->findChild<QPlainTextEdit *>(u"bookingNoteField"_s);
    // The cursor moves to the end so the typed " OK" is appended to the note rather than inserted
    // at its start.
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, u" OK"_s);
    testsupport::click(dialog->findChild<QAbstractButton *>(u"bookingNoteOk"_s));
    QTRY_VERIFY_WITH_TIMEOUT(kit::floatingNoticeText(sheet->panel()) == u"已更新備註"_s, kWaitMs);
    QVERIFY(sheet->booking().note.endsWith(u"OK"_s));
    // A shift of up to 4 pixels still counts as the same place, which allows for the relayout
    // after the note grows.
    QVERIFY(qAbs(bar->value() - place) <= 4);
    auto *shown = sheet->findChild<QLabel *>(u"bookingSheetNote"_s);
    QVERIFY(shown && shown->text().endsWith(u"OK"_s));
    const QRect inView(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size());
    // Only overlap with the viewport is needed, since the note label can be taller than the view.
    QVERIFY2(inView.intersects(scroll->viewport()->rect()), "the new note is out of view");
}

void TestBookingSheet::confirmNoticeSaysWhoHears_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");
    QTest::newRow("bound to LINE") << u"U0123456789abcdef0123456789abcdef"_s << u"已確認預約，將通知顧客"_s;
    QTest::newRow("not bound") << QString() << u"已確認預約"_s;
}

// The notice after 確認預約 promises a LINE message only to a customer the
// sheet itself shows as bound.
void TestBookingSheet::confirmNoticeSaysWhoHears()
{
    QFETCH(QString, line);
    QFETCH(QString, notice);
    // The booking's line_user_id column is set to the given id, or to NULL for a customer who is
    // not bound.
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"pending"_s, 1, 1, 1,
                                        line.isEmpty() ? u"line_user_id = NULL"_s : u"line_user_id = '%1'"_s.arg(line));
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    QTRY_VERIFY(testsupport::wholeInSight(sheet->panel()));
    testsupport::click(button(sheet, u"確認預約"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!kit::floatingNoticeText(sheet->panel()).isEmpty(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(sheet->panel()), notice);
}

void TestBookingSheet::escapeCloses()
{
    // Escape is sent through testsupport::key with no target widget named, and must still reach
    // the sheet.
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 700));
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    QSignalSpy closed(sheet, &BookingDetailSheet::closed);
    testsupport::key(Qt::Key_Escape);
    // Exactly one closed signal is expected, so a key that closes the sheet twice would fail.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!sheet->isOpen());
}

void TestBookingSheet::noticeLeavesTheActions_data()
{
    QTest::addColumn<int>("width");
    // One wide and one narrow window, since the footer's layout may differ between them.
    for (int w : {1440, 560})
        QTest::addRow("%d", w) << w;
}

// The notice after an action floats above the footer's buttons, not over them.
void TestBookingSheet::noticeLeavesTheActions()
{
    QFETCH(int, width);
    QVERIFY(testsupport::showAt(m_window.get(), width, 700));
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    QTRY_VERIFY(testsupport::wholeInSight(sheet->panel()));
    // 報到 is used because it changes the booking and leaves a notice while the sheet stays open.
    testsupport::click(button(sheet, u"報到"_s));
    QTRY_VERIFY_WITH_TIMEOUT(kit::floatingNoticeText(sheet->panel()) == u"已報到"_s, kWaitMs);
    QWidget *notice = nullptr;
    QTRY_VERIFY((notice = sheet->panel()->findChild<QWidget *>(u"kitFloatingNotice"_s)) && notice->isVisible());
    const auto actions = sheet->findChildren<QAbstractButton *>(u"bookingSheetAction"_s);
    QVERIFY(!actions.isEmpty());
    // Lets the notice finish moving into place before its rectangle is taken.
    QTest::qWait(400);
    const QRect n(notice->mapTo(sheet->panel(), QPoint(0, 0)), notice->size());
    for (QAbstractButton *b : actions) {
        // Hidden action buttons are not compared, since they take no room on screen.
        if (!b->isVisible())
            continue;
        const QRect r(b->mapTo(sheet->panel(), QPoint(0, 0)), b->size());
        // On failure, the message names the button the notice covers.
        QVERIFY2(!n.intersects(r), qPrintable(b->text()));
    }
}

void TestBookingSheet::amountField()
{
    bool answered = false;
    // The outer optional is set by the callback. The inner one holds the entered amount, or
    // nothing when the field was left empty.
    std::optional<std::optional<qint64>> got;
    // std::nullopt opens the dialog with no amount, so the field starts empty.
    showAmountDialog(m_window.get(), u"陳怡君・剪髮"_s, u"標記完成"_s, std::nullopt, u"完成服務"_s,
                     [&](std::optional<std::optional<qint64>> r) {
        got = r;
        answered = true;
    });
    auto *dialog = openDialog<kit::AppDialog>("bookingAmountDialog");
    QVERIFY(dialog);
    auto *editor = dialog->findChild<kit::TextField *>(u"bookingAmountField"_s)->editor();
    QCOMPARE(editor->text(), QString());
    // Traced: "12a3456789" becomes "12345678". The letter is refused and the ninth digit is
    // dropped, so the field takes digits only and at most eight of them.
    QTest::keyClicks(editor, u"12a3456789"_s);
    QCOMPARE(editor->text(), u"12345678"_s);
    // Return submits the dialog just as the OK button would.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(answered);
    QCOMPARE(got->value_or(-1), 12345678);
}

void TestBookingSheet::copyAndCustomer()
{
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"confirmed"_s, 1, 1, 1, u"customer_id = 42"_s);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    sheet->findChild<QAbstractButton *>(u"bookingSheetCopyPhone"_s)->click();
    // The copied phone number comes from the fixture's data for customer 42.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"0912-345-678"_s);
    QCOMPARE(kit::floatingNoticeText(sheet->panel()), u"已複製電話"_s);
    sheet->findChild<QAbstractButton *>(u"bookingSheetCopyCode"_s)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), sheet->booking().code);
    QCOMPARE(kit::floatingNoticeText(sheet->panel()), u"已複製預約代碼"_s);

    QString went;
    // Installs a navigation hook that records the id it is asked to go to. The ticket removes the
    // hook right after the click, so it does not outlive this case.
    const quint64 ticket = AppNav::install([&](const QString &navId) { went = navId; });
    QSignalSpy requested(&OpenRequest::customer(), &OpenRequest::changed);
    sheet->findChild<QAbstractButton *>(u"bookingSheetOpenCustomer"_s)->click();
    AppNav::remove(ticket);
    // Opening the customer closes the sheet, records a navigation to customers.list and leaves an
    // open request for customer 42 in workspace "1".
    QVERIFY(!sheet->isOpen());
    QCOMPARE(went, u"customers.list"_s);
    QCOMPARE(OpenRequest::customer().value().value_or(0), 42);
    QCOMPARE(OpenRequest::customer().workspaceId(), u"1"_s);
    // Clears the request so later cases, such as pageOpensRequestedBooking, start without one.
    OpenRequest::customer().set(std::nullopt);
}

void TestBookingSheet::closedDropsAnswer()
{
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"pending"_s, 1, 1);
    // A QPointer, so the sheet's deletion after close() shows up as null instead of as a dangling
    // pointer.
    QPointer<BookingDetailSheet> sheet = openSheet(id);
    const QString route = u"PATCH /v1/bookings/%1"_s.arg(id);
    // The next PATCH to this booking is held, so its answer comes only when it is released.
    QVERIFY(m_shop.standin().holdNext(route));
    button(sheet, u"確認預約"_s)->click();
    // Closed while the answer is held.
    QVERIFY(testsupport::answerHeld(m_shop.standin(), route));
    sheet->close();
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isNull(), kWaitMs);
    // Releasing the answer after the sheet is gone must not show anything or touch the deleted
    // sheet.
    QVERIFY(testsupport::releaseLateAnswer(m_shop.standin(), route));
    // The change still reached the Worker; nobody is told.
    QCOMPARE(*m_shop.bookingColumn(id, u"status"_s), u"confirmed"_s);
    // Searching the whole window finds no notice, so the late answer reached no one.
    QCOMPARE(kit::floatingNoticeText(m_window.get()), QString());
}

// ---- rescheduling

void TestBookingSheet::rescheduleTakenTime()
{
    // Seven days ahead at 10:00, staff 1, so 12:00 on the same day starts free.
    const qint64 id = m_shop.addBooking(7, u"10:00"_s, 70, u"confirmed"_s, 1, 1);
    auto *sheet = openSheet(id);
    QVERIFY(sheet);
    button(sheet, u"改期"_s)->click();
    auto *dialog = openDialog<BookingRescheduleDialog>("bookingRescheduleDialog");
    QVERIFY(dialog);
    auto *state = dialog->picker()->state();
    // The picker loads its slots after the dialog opens, so this waits for them before any time is
    // picked.
    QTRY_VERIFY_WITH_TIMEOUT(state->slots().has_value(), kWaitMs);
    // Staff 1 is the booking's; 12:00 is free for it.
    QCOMPARE(state->resource().value_or(0), 1);
    std::optional<AvailabilitySlot> noon;
    for (const auto &s : *state->slots())
        if (s.time == "12:00"_L1)
            noon = s;
    QVERIFY(noon);
    state->pickTime(*noon);
    QTRY_VERIFY(dialog->selection().has_value());
    // Someone else books 12:00 with staff 1 meanwhile.
    QVERIFY(m_shop.addBooking(7, u"12:00"_s, 70, u"confirmed"_s, 1, 1));
    QSignalSpy pulse(&m_store->catalogue(), &core::BookingCatalogue::bookingsChanged);
    dialog->findChild<QAbstractButton *>(u"bookingRescheduleOk"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kWaitMs);
    QVERIFY(dialog->isVisible());
    // The dialog stays open and says that the time was taken and the booking was left as it was.
    QCOMPARE(dialog->errorText(), u"這個時段剛剛被訂走了，已重新整理可預約時段，請改選其他時段。原預約維持不變。"_s);
    // One pulse: the failed move still makes the catalogue refresh.
    QCOMPARE(pulse.size(), 1);
    // The picker reloads without the time; the booking stays where it was.
    QVERIFY(!dialog->selection());
    // Waits for the reload to finish before looking for 12:00 among the new slots.
    QTRY_VERIFY_WITH_TIMEOUT(!state->slotsLoading() && state->slots(), kWaitMs);
    for (const auto &s : *state->slots())
        QVERIFY(s.time != "12:00"_L1);
    // The server's row and the sheet's copy both still start at 10:00.
    QCOMPARE(fetched(id).start().toString(u"HH:mm"_s), u"10:00"_s);
    QCOMPARE(sheet->booking().start().toString(u"HH:mm"_s), u"10:00"_s);
    saveShot(m_window.get(), u"booking-reschedule-taken"_s);
    // requestClose returns true here because nothing is in flight.
    QVERIFY(dialog->requestClose());
}

void TestBookingSheet::rescheduleRefusesClosingWhileBusy()
{
    const qint64 id = m_shop.addBooking(7, u"10:00"_s, 70, u"confirmed"_s, 1, 1);
    auto *sheet = openSheet(id);
    button(sheet, u"改期"_s)->click();
    auto *dialog = openDialog<BookingRescheduleDialog>("bookingRescheduleDialog");
    QVERIFY(dialog);
    auto *state = dialog->picker()->state();
    QTRY_VERIFY_WITH_TIMEOUT(state->slots().has_value() && !state->slots()->isEmpty(), kWaitMs);
    // The last slot of the day is picked. Its time is read next so the result can be checked after
    // the move.
    state->pickTime(state->slots()->last());
    const QString time = state->slots()->last().time;
    const QString route = u"POST /v1/bookings/%1/reschedule"_s.arg(id);
    // Holds the move's answer so the dialog stays busy while every close path is tried.
    QVERIFY(m_shop.standin().holdNext(route));
    QPointer<BookingRescheduleDialog> guard(dialog);
    dialog->findChild<QAbstractButton *>(u"bookingRescheduleOk"_s)->click();
    QVERIFY(dialog->busy());
    // Every way to close it, while the move's answer is held, is refused.
    QVERIFY(testsupport::answerHeld(m_shop.standin(), route));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A click at (2, 2), near the dialog's own corner, must not close it either.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    dialog->closeButton()->click();
    // requestClose returns false while busy. The checks after it confirm the dialog is still up
    // and still busy.
    QVERIFY(!dialog->requestClose());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->busy());
    QVERIFY(testsupport::releaseLateAnswer(m_shop.standin(), route));
    // After the answer, the dialog is either hidden or deleted. The QPointer covers both cases.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || !guard->isVisible(), kWaitMs);
    // The saved move reaches the sheet.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->booking().start().toString(u"HH:mm"_s), time, kWaitMs);
    // The notice names the new day as month, day and weekday seven days ahead, then the picked
    // time.
    QCOMPARE(kit::floatingNoticeText(sheet->panel()), u"已改期到 "_s + fmtMonthDayWithWeekday(addDays(taipeiToday(), 7)) + u' ' + time);
}

void TestBookingSheet::rescheduleMoves()
{
    // A service no longer in the store: the booking's own length, no
    // resources, asked of the Worker by the booking's service id.
    const qint64 id = m_shop.addBooking(7, u"10:00"_s, 45, u"pending"_s, 99, std::nullopt, 3);
    const Booking b = fetched(id);
    // With no matching service in the store, the service is built from the booking: its id, its
    // service name, its 45-minute length, no resources and a maximum quantity of 1.
    const Service fallback = rescheduleService(m_store.get(), b);
    QCOMPARE(fallback.id.value_or(0), 99);
    QCOMPARE(fallback.name, u"剪髮"_s);
    QCOMPARE(fallback.durationMin, 45);
    QCOMPARE(fallback.resourceMode, ResourceMode::none);
    QCOMPARE(fallback.maxQuantity, 1);
    std::optional<std::optional<RescheduleResult>> result;
    auto *dialog = showRescheduleDialog(m_window.get(), m_store.get(), b, [&](const auto &r) { result = r; });
    // The subtitle joins customer, service and party size with ・.
    QCOMPARE(dialog->subtitle(), u"陳怡君・剪髮・3 位"_s);
    QCOMPARE(dialog->picker()->state()->quantity(), 3);
    // OK stays disabled until a time has been picked.
    QVERIFY(!dialog->findChild<QAbstractButton *>(u"bookingRescheduleOk"_s)->isEnabled());
    // The party's size is the booking's: no people stepper.
    QVERIFY(!dialog->findChild<BookingIntStepper *>());
    QVERIFY(dialog->requestClose());
    // Closing without a move reports an empty inner result. The outer optional shows that the
    // callback did run.
    QTRY_VERIFY(result.has_value());
    QVERIFY(!*result);
}

namespace {

// Finds the visible time chip whose accessible name equals the time text, or null.
BookingTimeChip *timeChip(QWidget *in, const QString &time)
{
    for (auto *c : in->findChildren<BookingTimeChip *>())
        if (c->accessibleName() == time && c->isVisible())
            return c;
    return nullptr;
}

} // namespace

void TestBookingSheet::pickerPlaces_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("left");
    // error: one place left. muted: more than one left. own: the selected chip, whatever is left.
    QTest::addColumn<QString>("ink"); // error, muted, own
    QTest::newRow("one place left") << u"11:00"_s << false << 1 << u"error"_s;
    QTest::newRow("two places left") << u"10:00"_s << false << 2 << u"muted"_s;
    QTest::newRow("selected with one left") << u"11:00"_s << true << 1 << u"own"_s;
}

void TestBookingSheet::pickerPlaces()
{
    QFETCH(QString, time);
    QFETCH(bool, select);
    QFETCH(int, left);
    QFETCH(QString, ink);
    // The consultation takes two at a time; one of them is taken at 11:00.
    QVERIFY(m_shop.addBooking(7, u"11:00"_s, 30, u"confirmed"_s, 2, std::nullopt, 1));
    const auto service = m_store->serviceById(2);
    QVERIFY(service);
    SlotPickerInputs in;
    in.service = *service;
    // The same day as the booking above: seven days ahead.
    in.initialDate = addDays(taipeiToday(), 7);
    BookingSlotPicker picker(m_store.get(), in, m_window.get());
    picker.setGeometry(0, 0, 760, 600);
    picker.show();
    // Chips appear only after the slots load, so the chip lookups below can rely on them.
    QTRY_VERIFY_WITH_TIMEOUT(timeChip(&picker, time), kWaitMs);
    if (select) {
        timeChip(&picker, time)->click();
        QTRY_VERIFY(timeChip(&picker, time) && timeChip(&picker, time)->isChecked());
    }
    auto *chip = timeChip(&picker, time);
    QCOMPARE(chip->remaining().value_or(-1), left);
    const auto &scheme = theme::AppTheme::scheme();
    // Traced: one left without selection gives scheme.error, two left gives onSurfaceVariant, and
    // selected gives onPrimary, whose text sits on the chip's filled background.
    const QColor expected = ink == "error"_L1 ? scheme.error : ink == "muted"_L1 ? scheme.onSurfaceVariant : scheme.onPrimary;
    QCOMPARE(chip->remainingColor(), expected);
}

void TestBookingSheet::pickerPeopleStepper()
{
    const auto service = m_store->serviceById(2);
    QVERIFY(service);
    SlotPickerInputs in;
    in.service = *service;
    in.initialDate = addDays(taipeiToday(), 7);
    BookingSlotPicker picker(m_store.get(), in, m_window.get());
    picker.setGeometry(0, 0, 760, 600);
    picker.show();
    QTRY_VERIFY_WITH_TIMEOUT(timeChip(&picker, u"10:00"_s), kWaitMs);
    auto *stepper = picker.findChild<BookingIntStepper *>(u"bookingPickerQuantity"_s);
    QVERIFY(stepper);
    // The party starts at one, and minus is off at the minimum.
    QCOMPARE(stepper->valueText(), u"1 位"_s);
    QVERIFY(!stepper->minusButton()->isEnabled());
    QVERIFY(stepper->plusButton()->isEnabled());
    timeChip(&picker, u"10:00"_s)->click();
    QTRY_VERIFY(picker.state()->time());
    // Raising the party size after a time was picked must drop that time.
    QTest::mouseClick(stepper->plusButton(), Qt::LeftButton);
    // A new party size drops the time and asks again for two.
    QCOMPARE(picker.state()->quantity(), 2);
    QVERIFY(!picker.state()->time());
    // The stepper is rebuilt on a change of size, so the old pointer is replaced by a fresh
    // lookup.
    QTRY_VERIFY(picker.findChild<BookingIntStepper *>(u"bookingPickerQuantity"_s) != stepper);
    stepper = picker.findChild<BookingIntStepper *>(u"bookingPickerQuantity"_s);
    QTRY_COMPARE(stepper->valueText(), u"2 位"_s);
    // Two is the most: the plus goes off.
    QVERIFY(!stepper->plusButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!picker.state()->slotsLoading() && timeChip(&picker, u"10:00"_s), kWaitMs);
    // Both places at 10:00 are free again for the party of two.
    QCOMPARE(timeChip(&picker, u"10:00"_s)->remaining().value_or(-1), 2);
    saveShot(&picker, u"booking-picker-people"_s);
}

// ---- the queue

void TestBookingSheet::quickActions_data()
{
    QTest::addColumn<QString>("action");     // confirm, reject, leave, taken
    QTest::addColumn<QString>("status");     // stored afterwards
    QTest::addColumn<QString>("notice");
    QTest::newRow("confirm") << u"confirm"_s << u"confirmed"_s << u"已確認 陳怡君 的預約"_s;
    QTest::newRow("reject with a reason") << u"reject"_s << u"rejected"_s << u"已拒絕 陳怡君 的預約"_s;
    QTest::newRow("the reason dialog left") << u"leave"_s << u"pending"_s << QString();
    QTest::newRow("answered by someone else") << u"taken"_s << u"cancelled"_s
                                              << u"資料已被其他人更新，已重新整理，請再試一次。"_s;
}

void TestBookingSheet::quickActions()
{
    QFETCH(QString, action);
    // A pending booking two days ahead, which BookingTodo lists as waiting.
    const qint64 id = m_shop.addBooking(2, u"11:00"_s, 70, u"pending"_s, 1, 1);
    BookingTodo todo(m_store.get());
    // Goes before the to-do it shows.
    std::unique_ptr<BookingAgendaPanel> owned(new BookingAgendaPanel(&todo, m_window.get()));
    BookingAgendaPanel *panel = owned.get();
    panel->setGeometry(0, 0, 288, 700);
    panel->show();
    todo.reload();
    // reload() answers asynchronously. The single pending booking must be the one just added.
    QTRY_COMPARE_WITH_TIMEOUT(todo.pending().size(), 1, kWaitMs);
    const Booking b = todo.pending().first();
    QCOMPARE(b.id, id);
    // For "taken", the row is cancelled behind the to-do's back, so the confirm that follows meets
    // a conflict.
    if (action == "taken"_L1)
        QVERIFY(m_shop.sql(u"UPDATE bookings SET status = 'cancelled' WHERE id = %1"_s.arg(id)));
    QSignalSpy pulse(&m_store->catalogue(), &core::BookingCatalogue::bookingsChanged);
    // The third argument is true for confirm and taken, which skip the reason dialog. Reject and
    // leave open the dialog first.
    todo.quick(panel, b, action == "confirm"_L1 || action == "taken"_L1);
    if (action == "reject"_L1 || action == "leave"_L1) {
        auto *dialog = openDialog<kit::AppDialog>("bookingReasonDialog");
        QVERIFY(dialog);
        // Nothing is busy while the reason dialog is open, since no request has gone out yet.
        QVERIFY(todo.busy().isEmpty());
        if (action == "leave"_L1) {
            dialog->reject();
        } else {
            dialog->findChild<QPlainTextEdit *>(u"bookingReasonField"_s)->setPlainText(u"該時段已客滿"_s);
            dialog->findChild<QAbstractButton *>(u"bookingReasonOk"_s)->click();
        }
    }
    if (action != "leave"_L1) {
        // The booking's id is in busy() from the moment the request is sent until its answer
        // arrives.
        QVERIFY(todo.busy().contains(id));
        QTRY_VERIFY_WITH_TIMEOUT(todo.busy().isEmpty(), kWaitMs);
    }
    // A short wait catches a busy mark that might reappear after the answer.
    QTest::qWait(100);
    QVERIFY(todo.busy().isEmpty());
    QTEST(*m_shop.bookingColumn(id, u"status"_s), "status");
    QTEST(kit::floatingNoticeText(panel), "notice");
    if (action == "reject"_L1)
        QCOMPARE(*m_shop.bookingColumn(id, u"reason"_s), u"該時段已客滿"_s);
    // Only a sent change pulses the catalogue. Leaving the dialog sends nothing.
    QCOMPARE(pulse.isEmpty(), action == "leave"_L1);
    if (action != "leave"_L1)
        QTRY_COMPARE_WITH_TIMEOUT(todo.pending().size(), 0, kWaitMs);
}

void TestBookingSheet::pageOpensRequestedBooking()
{
    const qint64 id = m_shop.addBooking(2, u"11:00"_s, 70, u"pending"_s, 1, 1);
    // The page opens on its calendar section and is a child of the window, so cleanup removes it.
    auto *page = new pages::BookingsPage(m_shop.owner.controller.get(), u"calendar"_s, nullptr, m_window.get());
    page->setGeometry(m_window->rect());
    // Another shop's request is dropped; this shop's opens the sheet.
    OpenRequest::booking().request(u"5"_s, id);
    page->show();
    auto *tab = qobject_cast<BookingCalendarTab *>(page->view(BookingSection::calendar));
    QVERIFY(tab);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->loading() && tab->bookings(), kWaitMs);
    // The foreign request is consumed and cleared even though no sheet opens for it.
    QTRY_VERIFY_WITH_TIMEOUT(!OpenRequest::booking().value(), kWaitMs);
    QVERIFY(!m_window->findChild<BookingDetailSheet *>());
    OpenRequest::booking().request(u"1"_s, id);
    // A request for workspace "1" is this shop's, so the page opens the booking's sheet.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<BookingDetailSheet *>(), kWaitMs);
    QCOMPARE(m_window->findChild<BookingDetailSheet *>()->booking().id, id);
    QVERIFY(!OpenRequest::booking().value());
    // The wide tab shows the agenda beside the grid, with the booking waiting.
    QTRY_VERIFY_WITH_TIMEOUT(tab->agendaSlot()->isVisible(), kWaitMs);
    QVERIFY(!tab->todoSlot()->isVisible());
    auto *list = tab->agendaSlot()->findChild<QListView *>(u"bookingAgendaList"_s);
    QVERIFY(list);
    // The booking is expected at row 1 of the agenda list once at least four rows are in.
    QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() >= 4, kWaitMs);
    QCOMPARE(list->model()->index(1, 0).data(BookingTodoModel::BookingRole).value<Booking>().id, id);
    saveShot(m_window.get(), u"booking-calendar-with-agenda"_s);
}

void TestBookingSheet::todayFigures_data()
{
    // Each entry is a status and a start-end time on one Taipei day.
    QTest::addColumn<QStringList>("today");  // "status HH:mm-HH:mm" in a day of Taipei time
    QTest::addColumn<QString>("now");
    // The three figures are printed in the order: bookings, left, arrived.
    QTest::addColumn<QString>("expected");  // bookings left arrived
    QTest::newRow("an empty day") << QStringList{} << u"09:00"_s << u"0 0 0"_s;
    QTest::newRow("a confirmed booking that ended is no longer to serve")
        << QStringList{u"confirmed 10:00-11:00"_s, u"confirmed 13:00-14:00"_s} << u"12:00"_s << u"2 1 0"_s;
    QTest::newRow("ended, rejected and expired do not count")
        << QStringList{u"cancelled 10:00-11:00"_s, u"rejected 10:00-11:00"_s, u"expired 10:00-11:00"_s,
                       u"no_show 10:00-11:00"_s, u"completed 09:00-10:00"_s}
        << u"12:00"_s << u"2 0 0"_s;
    QTest::newRow("arrived") << QStringList{u"checked_in 11:00-12:00"_s, u"pending 15:00-16:00"_s} << u"11:30"_s
                             << u"2 0 1"_s;
}

void TestBookingSheet::todayFigures()
{
    QFETCH(QStringList, today);
    QFETCH(QString, now);
    // 2025-03-10 in Taipei: UTC 16:00 of the day before.
    const qint64 day = QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 8 * 3600;
    // Traced: at("13:00") is day + 13×3600 + 0×60 = day + 46800.
    const auto at = [day](const QString &hm) { return day + hm.left(2).toInt() * 3600 + hm.mid(3).toInt() * 60; };
    QList<Booking> list;
    for (const QString &row : today) {
        const QStringList parts = row.split(u' ');
        // The range "10:00-11:00" is split with left(5) for the start and mid(6) for the end.
        list << made(uR"({"id":1,"status":"%1","start_at":%2,"end_at":%3})"_s.arg(parts[0])
                         .arg(at(parts[1].left(5)))
                         .arg(at(parts[1].mid(6))));
    }
    // Now is turned into Taipei time before the figures are worked out, which the function takes
    // as its clock.
    const QDateTime taipeiNow = toTaipei(QDateTime::fromSecsSinceEpoch(at(now), Qt::UTC));
    const TodayFigures f = booking::todayFigures(list, taipeiNow);
    QTEST(u"%1 %2 %3"_s.arg(f.bookings).arg(f.left).arg(f.arrived), "expected");
    // The badge shows counts up to 99 as they are and anything above as 99+.
    QCOMPARE(countBadgeText(99), u"99"_s);
    QCOMPARE(countBadgeText(120), u"99+"_s);
}

void TestBookingSheet::todoBarIcon_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("a booking waits") << true;
    QTest::newRow("none waits") << false;
}

void TestBookingSheet::todoBarIcon()
{
    QFETCH(bool, waiting);
    // One day ahead, pending, so the to-do has something waiting.
    if (waiting)
        QVERIFY(m_shop.addBooking(1, u"11:00"_s, 70, u"pending"_s, 1, 1));
    BookingTodo todo(m_store.get());
    todo.reload();
    QTRY_VERIFY_WITH_TIMEOUT(todo.loaded(), kWaitMs);
    // The second argument is the phone layout flag that screenshots also passes. It is off here.
    BookingTodoBar bar(&todo, false);
    QCOMPARE(todo.pending().isEmpty(), !waiting);
    // A bell in the bookings colour while bookings wait, else a tick in the success colour.
    const auto &tokens = theme::AppTheme::tokens();
    QCOMPARE(bar.iconColor(), waiting ? tokens.groupColor(u"bookings"_s).color : tokens.success);
}

// The bar tells nothing waits only once both lists have come in: with one
// list in and the other's answer held, the to-do is not loaded yet.
void TestBookingSheet::todoWaitsForBothLists()
{
    QVERIFY(m_shop.addBooking(1, u"11:00"_s, 70, u"pending"_s, 1, 1));
    // Both answers held: the first request under the longer name.
    const QString first = u"GET /v1/bookings"_s;
    const QString second = u"/v1/bookings"_s;
    QVERIFY(m_shop.standin().holdNext(first));
    QVERIFY(m_shop.standin().holdNext(second));
    BookingTodo todo(m_store.get());
    QSignalSpy came(&todo, &BookingTodo::changed);
    todo.reload();
    QVERIFY(testsupport::answerHeld(m_shop.standin(), first));
    QVERIFY(testsupport::answerHeld(m_shop.standin(), second));
    // The count of answers sent before the release lets the next wait see that the first answer
    // actually went out.
    const int sent = m_shop.standin().answersSent(first);
    QVERIFY(m_shop.standin().release(first));
    QTRY_VERIFY_WITH_TIMEOUT(m_shop.standin().answersSent(first) > sent, kWaitMs);
    // The to-do signals a change after one list, but must still not count as loaded.
    QTRY_VERIFY_WITH_TIMEOUT(came.count() >= 1, kWaitMs);
    QVERIFY(!todo.loaded());
    // Releasing the second held answer lets both lists be in, and only then does loaded() turn
    // true.
    QVERIFY(testsupport::releaseLateAnswer(m_shop.standin(), second, first));
    QTRY_VERIFY(todo.loaded());
    QVERIFY(!todo.pending().isEmpty());
}

// ---- screenshots

void TestBookingSheet::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestBookingSheet::screenshots()
{
    QFETCH(bool, dark);
    // The theme is switched before any booking or sheet is made, so every shot is taken in one
    // theme.
    theme::AppTheme::instance()->setDark(dark, false);
    // Today's pending booking has a note, a custom field, two items and customer 3, so the sheet
    // shows each of its sections.
    const qint64 pending = m_shop.addBooking(0, u"12:00"_s, 70, u"pending"_s, 1, 1, 1,
                                             u"note = '第一次來店', fields = '{\"hair_length\":\"長髮\"}', "
                                             "items = '[{\"kind\":\"service\",\"name\":\"剪髮\",\"minutes\":60,\"price\":800},"
                                             "{\"kind\":\"addon\",\"name\":\"護髮\",\"minutes\":30,\"price\":500}]', customer_id = 3"_s);
    // A bound customer who confirmed an hour before the start.
    m_shop.addBooking(0, u"10:00"_s, 70, u"confirmed"_s, 1, 2, 1, u"line_user_id = 'U1', customer_confirmed_at = start_at - 3600"_s);
    m_shop.addBooking(0, u"11:00"_s, 30, u"checked_in"_s, 2, std::nullopt, 2);
    m_shop.addBooking(3, u"11:30"_s, 70, u"pending"_s, 1, 2);
    // Yesterday's completed booking has an amount of 800.
    m_shop.addBooking(-1, u"11:00"_s, 70, u"completed"_s, 1, 1, 1, u"amount = 800"_s);
    for (const bool owner : {true, false}) {
        auto *sheet = openSheet(pending, owner);
        // x() == 0 marks the sheet as having finished moving into place. The shot waits for it.
        QTRY_VERIFY(sheet->x() == 0);
        saveShot(m_window.get(), owner ? u"booking-sheet-pending-owner"_s : u"booking-sheet-pending-staff"_s);
        sheet->close();
        // Lets the closing sheet go before the next one opens on the same window.
        QTest::qWait(300);
    }
    BookingTodo todo(m_store.get());
    todo.reload();
    QTRY_VERIFY_WITH_TIMEOUT(todo.loaded() && !todo.pending().isEmpty(), kWaitMs);
    {
        QWidget host;
        host.resize(320, 720);
        auto *panel = new BookingAgendaPanel(&todo, &host);
        panel->setGeometry(host.rect());
        host.show();
        saveShot(&host, u"booking-agenda-panel"_s);
    }
    for (const bool phone : {false, true}) {
        QWidget host;
        host.resize(phone ? 390 : 980, phone ? 160 : 90);
        auto *bar = new BookingTodoBar(&todo, phone, &host);
        bar->setGeometry(host.rect().adjusted(8, 8, -8, -8));
        host.show();
        saveShot(&host, phone ? u"booking-todo-bar-phone"_s : u"booking-todo-bar"_s);
        // Two pending bookings were added, one today and one three days ahead, so the summary
        // counts 2 in both layouts.
        QVERIFY(bar->summary().contains(u"待確認 2"_s));
    }
    auto *sheet = openSheet(pending, true);
    // Each dialog is dismissed with reject(), so the pending booking is left unchanged for the
    // next dialog.
    sheet->rejectBooking();
    auto *reason = openDialog<kit::AppDialog>("bookingReasonDialog");
    QVERIFY(reason);
    saveShot(reason, u"booking-reason-dialog"_s);
    reason->reject();
    sheet->editAmount();
    auto *amount = openDialog<kit::AppDialog>("bookingAmountDialog");
    saveShot(amount, u"booking-amount-dialog"_s);
    amount->reject();
    sheet->editNote();
    auto *note = openDialog<kit::AppDialog>("bookingNoteDialog");
    saveShot(note, u"booking-note-dialog"_s);
    note->reject();
    sheet->reschedule();
    auto *dialog = openDialog<BookingRescheduleDialog>("bookingRescheduleDialog");
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->picker()->state()->slots().has_value(), kWaitMs);
    saveShot(m_window.get(), u"booking-reschedule"_s);
    // A month past the horizon has no free day.
    auto *state = dialog->picker()->state();
    // Moves the picker two months on, past the range where free days exist.
    state->goMonth(2);
    QTRY_VERIFY_WITH_TIMEOUT(!state->daysLoading() && state->dayCounts(), kWaitMs);
    QTRY_VERIFY(dialog->findChild<QWidget *>(u"bookingPickerDaysNote"_s));
    // With no free day in that month, the picker shows a note pointing to the next month.
    QTRY_COMPARE(dialog->findChild<kit::Text *>(u"bookingPickerDaysNote"_s)->text(), u"這個月沒有可預約的日子，請看下個月。"_s);
    saveShot(m_window.get(), u"booking-reschedule-month-empty"_s);
    QVERIFY(dialog->requestClose());
    sheet->close();
    QTest::qWait(300);

    // A service any staff member may serve: two free at a time gives the 安排 row.
    const qint64 perm = m_shop.addBooking(7, u"10:00"_s, 60, u"confirmed"_s, 3, 1);
    auto *permSheet = openSheet(perm);
    permSheet->reschedule();
    dialog = openDialog<BookingRescheduleDialog>("bookingRescheduleDialog");
    QVERIFY(dialog);
    state = dialog->picker()->state();
    // Waits until the slots are in and no reload is running before scanning for 11:00.
    QTRY_VERIFY_WITH_TIMEOUT(state->slots().has_value() && !state->slotsLoading(), kWaitMs);
    for (const auto &slot : *state->slots())
        if (slot.time == "11:00"_L1)
            state->pickTime(slot);
    // The 安排 row appears only after a time is picked, and only for a service whose slot has more
    // than one member free.
    QTRY_VERIFY(dialog->findChild<QWidget *>(u"bookingPickerSlotResources"_s));
    QVERIFY(dialog->selection());
    // The booking's own staff member is preferred.
    QCOMPARE(dialog->selection()->resourceId.value_or(0), 1);
    saveShot(m_window.get(), u"booking-reschedule-arrange"_s);
    QVERIFY(dialog->requestClose());
    permSheet->close();
    QTest::qWait(300);

    // The sheet in each status.
    for (const char *status : {"confirmed", "checked_in", "completed", "cancelled"}) {
        // The CASE on status uses the row's own status column, so only the cancelled row gets a
        // reason and only the completed one an amount.
        const qint64 one = m_shop.addBooking(0, u"15:00"_s, 70, QString::fromLatin1(status), 1, 2, 2,
                                             u"reason = CASE WHEN status = 'cancelled' THEN '顧客來電取消' ELSE '' END, "
                                             "amount = CASE WHEN status = 'completed' THEN 1600 ELSE NULL END"_s);
        auto *s = openSheet(one);
        QTRY_VERIFY(s->x() == 0);
        saveShot(m_window.get(), u"booking-sheet-"_s + QString::fromLatin1(status));
        s->close();
        QTest::qWait(300);
    }
}

// QTEST_MAIN builds the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TestBookingSheet)
#include "tst_booking_sheet.moc"
