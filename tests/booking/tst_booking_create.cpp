// The create-booking dialog against the stand-in over HTTP: the request
// key (renewed after the Worker's refusal or a change, kept for a retry
// after a time-out), the quote's wait on the clock and its newest answer,
// the customer's prefill, the name and telephone checks, the taken time,
// and the bookings page's create request; screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/clock.h"
#include "core/open_requests.h"
#include "core/workspace_controller.h"
#include "late_answer.h"
#include "features/booking/bookings_page.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/booking/list/booking_create_dialog.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_slot_picker.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace bookingtest;
using booking::CreateBookingDialog;
using models::CustomerLite;

namespace {

// 剪髮 asks for a variant, offers two add-ons (the scalp massage only with
// 阿凱) and costs 15 minutes and NT$200 more with 阿凱; 諮詢 takes two at
// once without resources; neither of the two asks the shop's form but 剪髮.
const QByteArray kServices = R"([
 {"id":1,"name":"剪髮","duration_min":60,"buffer_before":0,"buffer_after":0,"price":800,"slot_interval_min":30,
  "resource_mode":"choose","resource_ids":[1,2],"capacity":1,"max_quantity":1,"active":true,"sort":0,
  "variants":[{"id":1,"name":"短髮","duration_min":60,"price":800},{"id":2,"name":"長髮","duration_min":90,"price":1100}],
  "addon_ids":[1,2],"staff_adjust":{"2":{"price":200,"minutes":15}}},
 {"id":2,"name":"諮詢","duration_min":30,"buffer_before":0,"buffer_after":0,"price":0,"slot_interval_min":30,
  "resource_mode":"none","resource_ids":[],"capacity":2,"max_quantity":2,"active":true,"sort":10,"form_field_keys":[]}])";
// 護髮 adds 30 minutes and NT$500. 頭皮按摩 adds 15 minutes and NT$300, and it lists resource 2 alone.
// With 短髮 (60 minutes, NT$800), both add-ons give 60 + 30 + 15 = 105 minutes and 800 + 500 + 300 =
// NT$1,600, the figures quoteWaitsAndKeepsTheNewest expects.
const QByteArray kAddons = R"([{"id":1,"name":"護髮","duration_min":30,"price":500,"active":true,"sort":0},
 {"id":2,"name":"頭皮按摩","duration_min":15,"price":300,"resource_ids":[2],"active":true,"sort":10}])";
// This catalogue holds only 諮詢, with a single variant (id 7, 30 minutes), so there is nothing left
// to choose. oneServiceOpensChosen expects service 2 and variant 7 to be set on opening.
const QByteArray kOneService = R"([
 {"id":2,"name":"諮詢","duration_min":30,"buffer_before":0,"buffer_after":0,"price":0,"slot_interval_min":30,
  "resource_mode":"none","resource_ids":[],"capacity":2,"max_quantity":2,"active":true,"sort":10,"form_field_keys":[],
  "variants":[{"id":7,"name":"初次諮詢","duration_min":30,"price":0}]}])";

} // namespace

// Each test opens one CreateBookingDialog through open() over m_shop's server. The members hold
// the controller, the booking data, the window and the dialog, and cleanup() tears them down
// between tests. m_created stays empty until the dialog reports how it ended.
class TestBookingCreate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Starts the server once for the whole run. start() returns an empty string on success,
    // otherwise the message that QVERIFY2 prints.
    void initTestCase();
    void cleanupTestCase();
    // Each test begins from a reset shop with kServices and kAddons stored. The stored request
    // keys are deleted because several tests read that row back and count the keys in it.
    void init();
    void cleanup();

    void formChecks_data();
    void formChecks();
    void phoneTakesDialableOnly_data();
    void phoneTakesDialableOnly();
    void oneServiceOpensChosen();
    void quoteWaitsAndKeepsTheNewest();
    void variantAndEstimate();
    void takenTimeRenewsTheKey();
    void takenTimeComesIntoView_data();
    void takenTimeComesIntoView();
    void noEmptyPickerArea_data();
    void noEmptyPickerArea();
    void conflictRefreshes();
    void timeoutKeepsTheKey_data();
    void timeoutKeepsTheKey();
    void customerPrefill_data();
    void customerPrefill();
    void answersAsSent_data();
    void answersAsSent();
    void applyingCustomers_data();
    void applyingCustomers();
    void missingCustomer();
    void olderWorker();
    void pageTakesTheCreateRequest();
    void calendarCreateDate_data();
    void calendarCreateDate();
    void screenshots();

private:
    void open(testsupport::Member &member, core::Clock *clock = nullptr, std::optional<qint64> customerId = {},
              int days = 1);
    // Picks the first free time of the shown day (resource `resource` first when given).
    void pickFirstTime(std::optional<qint64> resource = {});
    qint64 addCustomer(const QString &name, const QString &phone, const QString &fields);
    qint64 bookingCount();

    Shop m_shop;
    std::unique_ptr<core::WorkspaceController> m_controller;
    std::unique_ptr<core::BookingData> m_data;
    std::unique_ptr<QWidget> m_window;
    QPointer<CreateBookingDialog> m_dialog;
    std::optional<bool> m_created;
};

void TestBookingCreate::initTestCase()
{
    // An empty string means the server came up; anything else is the reason it did not.
    const QString e = m_shop.start();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

void TestBookingCreate::cleanupTestCase()
{
    m_shop.stop();
}

void TestBookingCreate::init()
{
    // Each step is verified so that a test never runs against a half-prepared shop.
    QVERIFY(m_shop.reset());
    QVERIFY(m_shop.putKv(u"services"_s, kServices));
    QVERIFY(m_shop.putKv(u"addons"_s, kAddons));
    // Without this delete, keys stored by an earlier test would make keys->contains() and the key
    // count below pass or fail for the wrong reason.
    QVERIFY(m_shop.sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'booking_request_keys'"_s));
}

void TestBookingCreate::cleanup()
{
    // The window goes first because it owns the dialog, and the dialog uses m_data and
    // m_controller, so those must outlive it. The QPointer m_dialog turns null along with it. The
    // switches are cleared so a fault mode set by one test cannot reach the next, and any pending
    // create request is dropped.
    m_window.reset();
    m_data.reset();
    m_controller.reset();
    m_created.reset();
    m_shop.putKv(u"switches"_s, "{}");
    core::OpenRequest::bookingCreate().set(std::nullopt);
}

void TestBookingCreate::open(testsupport::Member &member, core::Clock *clock, std::optional<qint64> customerId,
                             int days)
{
    // The controller must load the workspace and refresh from the cloud before BookingData can
    // read the booking meta. Each step is awaited in turn for up to kWaitMs, and a time-out fails
    // the calling test.
    m_controller = std::make_unique<core::WorkspaceController>(
        &member.session->auth(), core::WorkspaceController::Options{.clock = clock});
    bool loaded = false;
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    bool cloud = false;
    m_controller->refreshCloud(nullptr, [&] { cloud = true; });
    QVERIFY(QTest::qWaitFor([&] { return cloud; }, kWaitMs));
    m_data = std::make_unique<core::BookingData>(m_controller.get());
    bool meta = false;
    m_data->loadMeta(false, [&] { meta = true; });
    QVERIFY(QTest::qWaitFor([&] { return meta; }, kWaitMs));
    QVERIFY(m_data->loaded());
    // With combination pricing, the dialog also needs the add-on list, which loads on its own, so
    // the test waits for it too. olderWorker runs without this wait.
    if (m_data->hasCombinationPricing())
        QVERIFY(QTest::qWaitFor([&] { return m_data->catalogue().addonsLoaded(); }, kWaitMs));
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The dialog's day is `days` days after today in Taipei, tomorrow by default. The callback
    // records whether the dialog ended with a booking made.
    m_dialog = booking::showCreateBookingDialog(
        m_window.get(), m_data.get(), [this](bool created) { m_created = created; }, customerId,
        models::addDays(core::taipeiToday(), days));
    QVERIFY(m_dialog);
}

void TestBookingCreate::pickFirstTime(std::optional<qint64> resource)
{
    // Setting a resource reloads the times, so the wait comes after it. The wait requires times to
    // be present with neither times nor days loading; only then is the first time picked.
    booking::SlotPickerState *p = m_dialog->picker()->state();
    if (resource)
        p->setResource(resource);
    QVERIFY(QTest::qWaitFor([&] { return p->slots() && !p->slotsLoading() && !p->daysLoading(); }, kWaitMs));
    QVERIFY2(!p->slots()->isEmpty(), "no free time");
    p->pickTime(p->slots()->first());
    QVERIFY(m_dialog->selection());
}

qint64 TestBookingCreate::addCustomer(const QString &name, const QString &phone, const QString &fields)
{
    // The customer always gets birthday 1990-05-02, which later shows up among the stored answers.
    // The function returns 0 if the insert or the id lookup fails, so callers can QVERIFY the id.
    if (!m_shop.sql(u"INSERT INTO customers(workspace_id, name, phone, birthday, fields, created_at, updated_at) "
                    "VALUES(1, '%1', '%2', '1990-05-02', '%3', 0, 0)"_s.arg(name, phone, fields)))
        return 0;
    const auto id = m_shop.standin().sqlText(u"SELECT MAX(id) FROM customers WHERE workspace_id = 1"_s);
    return id ? id->toLongLong() : 0;
}

qint64 TestBookingCreate::bookingCount()
{
    // Returns -1 when the count gives nothing back, so a failed read never compares equal to 0 or
    // 1.
    const auto n = m_shop.standin().sqlText(u"SELECT COUNT(*) FROM bookings WHERE workspace_id = 1"_s);
    return n ? n->toLongLong() : -1;
}

void TestBookingCreate::formChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("nameMessage");
    QTest::addColumn<QString>("phoneMessage");

    // An empty message column means no message under that field. Only digits count toward the
    // telephone check. "12-3" holds three digits and "123 4567" holds seven, both too few. "(02)
    // 2345-678" holds nine and passes. An empty telephone is not checked at all.
    QTest::newRow("no name") << QString() << u"0912345678"_s << u"請輸入顧客姓名"_s << QString();
    QTest::newRow("blanks are no name") << u"   "_s << QString() << u"請輸入顧客姓名"_s << QString();
    QTest::newRow("two digits, a dash and one digit") << u"王小美"_s << u"12-3"_s << QString()
                                                      << u"電話號碼看起來不完整"_s;
    QTest::newRow("seven digits") << u"王小美"_s << u"123 4567"_s << QString() << u"電話號碼看起來不完整"_s;
    QTest::newRow("an empty telephone passes") << u"王小美"_s << QString() << QString() << QString();
    QTest::newRow("blanks, dashes and brackets are not counted") << u"王小美"_s << u"(02) 2345-678"_s << QString()
                                                                 << QString();
}

void TestBookingCreate::formChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, nameMessage);
    QFETCH(QString, phoneMessage);
    // Service 2 needs no variant or resource, so a picked time is all that stands between the form
    // and submitting.
    open(m_shop.owner);
    m_dialog->setService(2);
    pickFirstTime();
    m_dialog->nameField()->setText(name);
    m_dialog->phoneField()->setText(phone);
    m_dialog->submitButton()->click();
    QCOMPARE(m_dialog->nameMessage(), nameMessage);
    QCOMPARE(m_dialog->phoneMessage(), phoneMessage);
    // A form with both messages empty must start submitting and end in exactly one booking. A
    // refused form must not submit, and the 100 ms wait gives any stray request time to land
    // before the count is read.
    const bool passes = nameMessage.isEmpty() && phoneMessage.isEmpty();
    QCOMPARE(m_dialog->submitting(), passes);
    if (!passes) {
        QTest::qWait(100);
        QCOMPARE(bookingCount(), 0);
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return m_created.has_value(); }, kWaitMs));
    QVERIFY(*m_created);
    QCOMPARE(bookingCount(), 1);
}

void TestBookingCreate::phoneTakesDialableOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The field stops at 20 characters. The first row types 21 characters and loses the final "2".
    // The last row types 22 digits and keeps the first 20. In the third row only the ASCII "12"
    // and "3" are taken, which gives "123".
    QTest::newRow("digits and every dialable sign") << u"+886 (2) 2345-6789#12"_s << u"+886 (2) 2345-6789#1"_s;
    QTest::newRow("letters and other signs are refused") << u"09a12*b3_4.5/6,78"_s << u"0912345678"_s;
    QTest::newRow("wide digits and Chinese are refused") << u"０９12分機3"_s << u"123"_s;
    QTest::newRow("at most 20") << u"0912345678901234567890"_s << u"09123456789012345678"_s;
}

void TestBookingCreate::phoneTakesDialableOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    open(m_shop.owner);
    // The check reads the field's text after the keys, so it tests what the editor accepts, not
    // what setText would store.
    QLineEdit *editor = m_dialog->phoneField()->editor();
    editor->setFocus();
    // One key press per character, carrying its text (wide digits and
    // Chinese too, which keyClicks cannot send).
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // The comparison is exact, so a refused character must leave no trace, not even a blank.
    QCOMPARE(m_dialog->phoneField()->text(), shown);
}

void TestBookingCreate::oneServiceOpensChosen()
{
    QVERIFY(m_shop.putKv(u"services"_s, kOneService));
    core::TestClock clock;
    open(m_shop.owner, &clock);
    // With a single active service holding a single variant, both are chosen on opening, and the
    // first step reads done.
    QCOMPARE(m_dialog->serviceId(), std::optional<qint64>(2));
    QCOMPARE(m_dialog->variantId(), std::optional<qint64>(7));
    QCOMPARE(m_dialog->step(1)->done(), true);
    // The quote waits for the first frame, then for 250 ms.
    QTest::qWait(20);
    QCOMPARE(m_dialog->quoteSequence(), 0);
    // The test clock, not real time, drives the wait. The 20 ms real wait left the sequence at 0,
    // and advancing 250 ms sends the first quote, making it 1.
    clock.advanceMs(250);
    QCOMPARE(m_dialog->quoteSequence(), 1);
    QVERIFY(QTest::qWaitFor([&] { return m_dialog->quote().has_value(); }, kWaitMs));
    QCOMPARE(m_dialog->quote()->duration, 30);
    // A tap beside the panel does not throw the form away.
    QTest::mouseClick(m_dialog->frame(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::qWait(50);
    QVERIFY(m_dialog);
    QVERIFY(!m_created);
}

void TestBookingCreate::quoteWaitsAndKeepsTheNewest()
{
    core::TestClock clock;
    open(m_shop.owner, &clock);
    // kServices offers two services, so none is preselected here.
    QVERIFY(!m_dialog->serviceId());
    m_dialog->setService(1);
    m_dialog->chooseVariant(1);
    clock.advanceMs(100);
    // Two quick toggles send one request, 250 ms after the last.
    m_dialog->toggleAddon(1);
    clock.advanceMs(100);
    m_dialog->toggleAddon(2);
    // Each toggle restarts the 250 ms wait. Two hundred and forty-nine milliseconds after the
    // second toggle nothing has gone out. One more millisecond sends a single request covering
    // variant 1 and both add-ons.
    clock.advanceMs(249);
    QCOMPARE(m_dialog->quoteSequence(), 0);
    clock.advanceMs(1);
    QCOMPARE(m_dialog->quoteSequence(), 1);
    QVERIFY(m_dialog->quoting());
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->quoting(); }, kWaitMs));
    // 60 + 30 + 15 = 105 minutes, and 800 + 500 + 300 = NT$1,600.
    QCOMPARE(m_dialog->quote()->duration, 105);
    QCOMPARE(m_dialog->quote()->amount, 1600);

    // The older request answers last: its answer is dropped.
    const QString route = u"GET /v1/bookings/quote"_s;
    // holdNext keeps back the server's next quote answer. Turning add-on 2 off makes request 2,
    // for 90 minutes and NT$1,300, and that answer is held. Then add-on 1 is turned off, and
    // request 3 answers with 60 minutes and NT$800.
    QVERIFY(m_shop.standin().holdNext(route));
    m_dialog->toggleAddon(2);
    clock.advanceMs(250);
    QCOMPARE(m_dialog->quoteSequence(), 2);
    QVERIFY(testsupport::answerHeld(m_shop.standin(), route));
    m_dialog->toggleAddon(1);
    clock.advanceMs(250);
    QCOMPARE(m_dialog->quoteSequence(), 3);
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->quoting(); }, kWaitMs));
    QCOMPARE(m_dialog->quote()->duration, 60);
    // Releasing the held answer to request 2 must leave request 3's quote in place and must not
    // mark the dialog as quoting again.
    QVERIFY(testsupport::releaseLateAnswer(m_shop.standin(), route));
    QCOMPARE(m_dialog->quote()->duration, 60);
    QCOMPARE(m_dialog->quote()->amount, 800);
    QVERIFY(!m_dialog->quoting());
}

void TestBookingCreate::variantAndEstimate()
{
    open(m_shop.owner);
    m_dialog->setService(1);
    QVERIFY(m_dialog->needsVariant());
    // Service 1 needs a variant, so the estimate, the picker and the submit button all wait for
    // one.
    QCOMPARE(m_dialog->estimateText(), u"選擇方案後顯示時長與金額"_s);
    QCOMPARE(m_dialog->picker()->state()->inputs().lockedHint, std::optional(u"請先選擇方案，再挑選日期與時段。"_s));
    QVERIFY(!m_dialog->submitButton()->isEnabled());
    // The step title names resources because service 1 has resource mode "choose".
    QCOMPARE(m_dialog->step(2)->title(), u"資源、日期與時段"_s);

    m_dialog->chooseVariant(1);
    m_dialog->toggleAddon(1);
    QVERIFY(!m_dialog->picker()->state()->inputs().lockedHint);
    QVERIFY(QTest::qWaitFor([&] { return m_dialog->quote().has_value() && !m_dialog->quoting(); }, kWaitMs));
    // Variant 1 plus add-on 1 gives 60 + 30 = 90 minutes and 800 + 500 = NT$1,300.
    QCOMPARE(m_dialog->estimateText(), u"總時長 1 小時 30 分・金額 NT$1,300"_s);
    // 阿凱's own length and price show on his chip and, once chosen, in the estimate.
    QCOMPARE(m_dialog->resourceNotes().value(2), u"1 小時 45 分・NT$1,500"_s);
    // Picking a time on resource 2 asks for a new quote. The test waits until it reads 105
    // minutes.
    pickFirstTime(2);
    QVERIFY(QTest::qWaitFor([&] { return m_dialog->quote() && m_dialog->quote()->duration == 105 && !m_dialog->quoting(); },
                            kWaitMs));
    QCOMPARE(m_dialog->estimateText(), u"總時長 1 小時 45 分・金額 NT$1,500"_s);
    QVERIFY2(m_dialog->summaryText().endsWith(u"・阿凱・1 小時 45 分・NT$1,500"_s), qPrintable(m_dialog->summaryText()));
    QVERIFY(m_dialog->submitButton()->isEnabled());

    // Another service drops the variant, the add-ons and the time.
    m_dialog->setService(2);
    QVERIFY(!m_dialog->variantId());
    QVERIFY(m_dialog->addonList().isEmpty());
    QVERIFY(!m_dialog->selection());
    // Service 2 has resource mode "none", so the step no longer mentions resources.
    QCOMPARE(m_dialog->step(2)->title(), u"日期與時段"_s);
}

void TestBookingCreate::takenTimeRenewsTheKey()
{
    open(m_shop.owner);
    m_dialog->setService(2);
    pickFirstTime();
    // The selection is copied because the refusal below clears the dialog's own copy.
    const booking::SlotSelection chosen = *m_dialog->selection();
    m_dialog->nameField()->setText(u"王小美"_s);
    m_dialog->noteField()->setPlainText(u"第一次來"_s);
    // Someone else takes both places of that time meanwhile.
    QVERIFY(m_shop.addBooking(1, chosen.time, 30, u"confirmed"_s, 2, std::nullopt, 2));
    // The key is read before submit so that the renewal after the refusal can be seen.
    const QString firstKey = m_dialog->requestKey();
    // The refusal should reload the booking lists exactly once, and the count of this spy shows
    // it.
    QSignalSpy pulses(&m_data->catalogue(), &core::BookingCatalogue::bookingsChanged);
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->submitting(); }, kWaitMs));
    QCOMPARE(m_dialog->errorText(),
             booking::fmtMonthDayWithWeekday(chosen.date) + u" "_s + chosen.time + u" 剛剛被其他人訂走了，已重新整理可預約時段，請改選其他時段。"_s);
    // The refusal renews the key and drops the time and the summary. It keeps the typed name and
    // note, so the member only picks again.
    QVERIFY(m_dialog->requestKey() != firstKey);
    QVERIFY(!m_dialog->selection());
    QVERIFY(m_dialog->summaryText().isEmpty());
    QCOMPARE(pulses.count(), 1);
    QCOMPARE(m_dialog->nameField()->text(), u"王小美"_s);
    QCOMPARE(m_dialog->noteField()->toPlainText(), u"第一次來"_s);
    QVERIFY(!m_created);

    // The next attempt goes with the new key and books.
    const QString secondKey = m_dialog->requestKey();
    pickFirstTime();
    QVERIFY(m_dialog->selection()->time != chosen.time);
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return m_created.has_value(); }, kWaitMs));
    QVERIFY(*m_created);
    // The Worker records the key of a booking it made. The second attempt's key must be among
    // them.
    const auto keys = m_shop.standin().sqlText(
        u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'booking_request_keys'"_s);
    QVERIFY(keys && keys->contains(secondKey));
}

namespace {

// Walks up the parents to the nearest QScrollArea. Returns nullptr when none encloses w.
QScrollArea *scrollOf(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *s = qobject_cast<QScrollArea *>(p))
            return s;
    return nullptr;
}

// The part of w that the scroll area shows, in its viewport.
QRect shownPart(QScrollArea *scroll, QWidget *w)
{
    // w's top-left is mapped into viewport coordinates and the rectangle is clipped to the
    // viewport. An empty result means w is scrolled out of sight.
    const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return r.intersected(scroll->viewport()->rect());
}

// Returns the first visible chip named bookingPickerTime, in findChildren order. Returns nullptr
// while none shows yet.
QAbstractButton *firstTimeChip(QWidget *root)
{
    for (auto *b : root->findChildren<QAbstractButton *>(u"bookingPickerTime"_s))
        if (b->isVisible())
            return b;
    return nullptr;
}

// Whether the picker shows its answers where the dialog has laid them out:
// nothing loading, and the places of the picker and of the named parts the
// same as at the last look (a redraw is drawn, then laid out, a turn of the
// event loop later). It remembers the last look, so it is polled with
// qWaitFor (one look per turn), not QTRY (which looks again at once).
class PickerAtRest
{
public:
    // m_names lists object names of further widgets whose places must also hold still.
    PickerAtRest(CreateBookingDialog *dialog, QStringList names = {}) : m_dialog(dialog), m_names(std::move(names)) {}
    bool operator()()
    {
        // Pending layout requests are delivered first, so the rectangles read include any layout
        // already asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const booking::SlotPickerState *p = m_dialog->picker()->state();
        // The picker's rectangle always comes first, then one rectangle per name. A missing widget
        // gives a null QRect, so its later appearance still counts as movement.
        QList<QRect> now{QRect(m_dialog->picker()->mapTo(m_dialog, QPoint(0, 0)), m_dialog->picker()->size())};
        for (const QString &name : std::as_const(m_names)) {
            const QWidget *w = m_dialog->findChild<QWidget *>(name);
            now << (w ? QRect(w->mapTo(m_dialog, QPoint(0, 0)), w->size()) : QRect());
        }
        // The first call can never report rest. m_last starts empty, while `now` holds at least
        // the picker's rectangle, so two equal looks in a row are needed.
        const bool still = now == m_last;
        m_last = now;
        return still && p->slots() && !p->slotsLoading() && !p->daysLoading();
    }

private:
    CreateBookingDialog *m_dialog;
    QStringList m_names;
    QList<QRect> m_last;
};

} // namespace

void TestBookingCreate::takenTimeComesIntoView_data()
{
    QTest::addColumn<int>("width");
    // The widths run from a wide desktop to a narrow window, so the refusal's place is checked in
    // each layout the dialog may choose.
    for (int w : {1440, 1060, 800, 560})
        QTest::addRow("%d", w) << w;
}

// 建立預約 on a time taken meanwhile: the refusal shows where the eye is,
// under the picker that offers the times again, not at the form's foot.
void TestBookingCreate::takenTimeComesIntoView()
{
    QFETCH(int, width);
    open(m_shop.owner);
    // Each width gets its own window size before any service is chosen, so the layout settles at
    // that width.
    QVERIFY(testsupport::showAt(m_window.get(), width, 700));
    m_dialog->setService(2);
    booking::SlotPickerState *p = m_dialog->picker()->state();
    QVERIFY(QTest::qWaitFor([&] { return p->slots() && !p->slotsLoading() && !p->daysLoading(); }, kWaitMs));
    QScrollArea *scroll = scrollOf(m_dialog);
    QVERIFY(scroll);
    // The picker draws its times anew as its answers come: the chip as shown
    // once they are all drawn and laid out.
    PickerAtRest drawn(m_dialog);
    QVERIFY(QTest::qWaitFor(drawn, kWaitMs));
    QAbstractButton *chip = nullptr;
    // QTRY is safe here because firstTimeChip keeps no state between looks.
    QTRY_VERIFY((chip = firstTimeChip(m_dialog)));
    QVERIFY(testsupport::clickInView(chip));
    QTRY_VERIFY(m_dialog->selection());
    const booking::SlotSelection chosen = *m_dialog->selection();
    // The name field may lie below the fold at narrow widths, so it is scrolled to before typing.
    testsupport::scrollIntoView(m_dialog->nameField()->editor());
    testsupport::typeInto(m_dialog->nameField()->editor(), u"Wang"_s);
    // Someone else takes both places of that time meanwhile.
    QVERIFY(m_shop.addBooking(1, chosen.time, 30, u"confirmed"_s, 2, std::nullopt, 2));
    // The button is found by its text anywhere in the application, then clicked as a user would
    // click it.
    auto *submit = testsupport::byTextAnywhere<QAbstractButton>(u"建立預約"_s);
    QVERIFY(submit);
    testsupport::click(submit);
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->submitting(); }, kWaitMs));
    QVERIFY(m_dialog->errorText().contains(u"剛剛被其他人訂走了"_s));
    // The refusal reloads the picker, which grows as its answers come: the
    // places are read once they are drawn and laid out.
    PickerAtRest answered(m_dialog, {u"createError"_s});
    // The picker's place and the error's place must both hold still before positions are compared.
    QVERIFY(QTest::qWaitFor(answered, kWaitMs));
    QWidget *error = m_dialog->findChild<QWidget *>(u"createError"_s);
    QVERIFY(error);
    // "Whole" means the shown part is as tall as the error widget itself, not merely touching the
    // viewport.
    QTRY_VERIFY2(testsupport::userCanSee(error) && shownPart(scroll, error).height() == error->height(),
                 "the refusal is not whole in view");
    // Right under the picker, which shows again.
    const int pickerBottom = m_dialog->picker()->mapTo(m_dialog, QPoint(0, m_dialog->picker()->height())).y();
    QVERIFY(error->mapTo(m_dialog, QPoint(0, 0)).y() >= pickerBottom);
    QVERIFY(error->mapTo(m_dialog, QPoint(0, 0)).y() < m_dialog->nameField()->mapTo(m_dialog, QPoint(0, 0)).y());
    QVERIFY(!shownPart(scroll, m_dialog->picker()).isEmpty());
}

void TestBookingCreate::noEmptyPickerArea_data()
{
    // An empty optional means no service is chosen at all.
    QTest::addColumn<std::optional<qint64>>("service");
    QTest::newRow("no service yet") << std::optional<qint64>();
    QTest::newRow("a service whose variant is not chosen") << std::optional<qint64>(1);
}

// While the picker shows only its hint there is no empty area under it:
// the customer's fields come next, in view.
void TestBookingCreate::noEmptyPickerArea()
{
    QFETCH(std::optional<qint64>, service);
    open(m_shop.owner);
    // At 1060 by 820, the customer's fields fit under the picker only when the picker shrinks to
    // its hint.
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 820));
    if (service)
        m_dialog->setService(*service);
    QScrollArea *scroll = scrollOf(m_dialog);
    QVERIFY(scroll);
    // A picker showing only its hint stays under 160 pixels tall. The name field must then be at
    // least partly in view.
    QTRY_VERIFY(m_dialog->picker()->height() < 160);
    QVERIFY2(!shownPart(scroll, m_dialog->nameField()).isEmpty(), "the customer's fields are below the fold");
}

// A refusal because the booking's data changed elsewhere says it has been
// refreshed: the lists reload and the free times are read again.
void TestBookingCreate::conflictRefreshes()
{
    open(m_shop.owner);
    m_dialog->setService(2);
    pickFirstTime();
    m_dialog->nameField()->setText(u"王小美"_s);
    // This switch makes the server answer POST /v1/bookings with a conflict.
    QVERIFY(m_shop.putKv(u"switches"_s, R"({"booking_fault":{"mode":"conflict","method":"POST","path":"/v1/bookings"}})"));
    QSignalSpy pulses(&m_data->catalogue(), &core::BookingCatalogue::bookingsChanged);
    booking::SlotPickerState *p = m_dialog->picker()->state();
    bool reloaded = false;
    // reloaded latches to true as soon as any change finds the times loading, which proves the
    // picker read them again after the refusal.
    connect(p, &booking::SlotPickerState::changed, this, [&] { reloaded = reloaded || p->slotsLoading(); });
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->submitting(); }, kWaitMs));
    QCOMPARE(m_dialog->errorText(), u"資料已被其他人更新，已重新整理，請再試一次。"_s);
    QCOMPARE(pulses.count(), 1);
    QVERIFY(reloaded);
    QVERIFY(QTest::qWaitFor([&] { return !p->slotsLoading() && !p->daysLoading(); }, kWaitMs));
    // The chosen time is still free: it stays.
    QTRY_VERIFY(m_dialog->selection().has_value());
}

void TestBookingCreate::timeoutKeepsTheKey_data()
{
    QTest::addColumn<bool>("changeNote");
    QTest::newRow("the same request again books once") << false;
    QTest::newRow("a changed request keeps the key too") << true;
}

void TestBookingCreate::timeoutKeepsTheKey()
{
    QFETCH(bool, changeNote);
    // The Worker stores the booking and answers after the console gave up.
    QVERIFY(m_shop.putKv(u"switches"_s, R"({"booking_create_late":21000})"));
    open(m_shop.owner);
    m_dialog->setService(2);
    pickFirstTime();
    m_dialog->nameField()->setText(u"王小美"_s);
    const QString key = m_dialog->requestKey();
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->submitting(); }, 30000));
    QVERIFY(!m_dialog->errorText().isEmpty());
    // A time-out keeps the key, and the server has still made the one booking.
    QCOMPARE(m_dialog->requestKey(), key);
    // The switch is cleared before the retry so that the second request is answered at once.
    QVERIFY(m_shop.putKv(u"switches"_s, "{}"));
    QCOMPARE(bookingCount(), 1);

    // A changed note alters the request but not the key.
    if (changeNote)
        m_dialog->noteField()->setPlainText(u"改成兩位"_s);
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return m_created.has_value() || !m_dialog->submitting(); }, kWaitMs));
    QVERIFY2(m_created && *m_created, m_dialog ? qPrintable(m_dialog->errorText()) : "");
    // Only a refusal renews the key: the first request may have booked, so the
    // retry (changed or not) is answered with that booking, never made twice.
    const auto keys = m_shop.standin().sqlText(
        u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'booking_request_keys'"_s);
    QVERIFY(keys && keys->contains(key));
    // The stored json holds a single `":` sequence, so the Worker recorded one key. The retry was
    // answered with the first booking, and the count stays 1.
    QCOMPARE(keys->count(u"\":"_s), 1);
    QCOMPARE(bookingCount(), 1);
}

// Every role that creates bookings also reads the register, so the dialog
// always offers it; when the Worker cannot answer the customer's record the
// dialog says so and the booking still goes in under what is typed.
void TestBookingCreate::customerPrefill_data()
{
    QTest::addColumn<bool>("registerUp");
    QTest::newRow("with the register") << true;
    QTest::newRow("the register failing: typed name, no customer") << false;
}

void TestBookingCreate::customerPrefill()
{
    QFETCH(bool, registerUp);
    // The customer's fields hold two answers; the birthday comes from addCustomer.
    const qint64 id = addCustomer(u"林美玲"_s, u"0933-111-222"_s, uR"({"hair_length":"長髮","allergy":"頭皮敏感"})"_s);
    QVERIFY(id);
    // With this switch the customers route answers 503, so the record cannot load.
    if (!registerUp)
        QVERIFY(m_shop.putKv(u"switches"_s, R"({"customers":503})"));
    open(m_shop.owner, nullptr, id);
    // The customer loads asynchronously, so nothing is checked until loading ends.
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->loadingCustomer(); }, kWaitMs));
    auto *area = m_dialog->findChild<QWidget *>(u"createCustomerArea"_s);
    QVERIFY(area);
    QVERIFY(area->isVisible());
    if (registerUp) {
        QVERIFY(m_dialog->customer().has_value());
        QCOMPARE(m_dialog->errorText(), QString());
        QCOMPARE(m_dialog->nameField()->text(), u"林美玲"_s);
        QCOMPARE(m_dialog->phoneField()->text(), u"0933-111-222"_s);
        QCOMPARE(m_dialog->answers().text(u"hair_length"_s), u"長髮"_s);
        // birthday is offered as an answer although it is stored on the customer row and not among
        // its fields.
        QCOMPARE(m_dialog->answers().text(u"birthday"_s), u"1990-05-02"_s);
        QCOMPARE(m_dialog->footnoteText(), u"預約會記在「林美玲」名下。"_s);
    } else {
        QVERIFY2(m_dialog->errorText().startsWith(u"無法載入顧客資料："_s), qPrintable(m_dialog->errorText()));
        QVERIFY(!m_dialog->customer());
        QVERIFY(m_dialog->nameField()->text().isEmpty());
        // The register stays offered: picking may work once it answers again.
        QVERIFY(area->findChild<QAbstractButton *>(u"createPickCustomer"_s));
        testsupport::typeInto(m_dialog->nameField()->editor(), u"Lin"_s);
        testsupport::typeInto(m_dialog->phoneField()->editor(), u"0933-111-222"_s);
    }

    // Service 1 asks the form, needs a variant and takes resource 1 here. The customer's answers
    // therefore go into the booking.
    m_dialog->setService(1);
    m_dialog->chooseVariant(1);
    pickFirstTime(1);
    m_dialog->submit();
    QVERIFY(QTest::qWaitFor([&] { return m_created.has_value() || !m_dialog->submitting(); }, kWaitMs));
    QVERIFY2(m_created && *m_created, m_dialog ? qPrintable(m_dialog->errorText()) : "");
    const auto row = m_shop.standin().sqlText(
        u"SELECT ifnull(customer_id, '-') || ' ' || customer_name || ' ' || phone || ' ' || fields FROM bookings "
        "WHERE workspace_id = 1"_s);
    QVERIFY(row);
    if (registerUp)
        QCOMPARE(*row, u"%1 林美玲 0933-111-222 {\"allergy\":\"頭皮敏感\",\"birthday\":\"1990-05-02\",\"hair_length\":\"長髮\"}"_s.arg(id));
    else
        QVERIFY2(row->startsWith(u"- Lin 0933-111-222 "_s), qPrintable(*row));
}

// The answers go to the Worker as the member left them: texts trimmed,
// blank ones left out, and only those the chosen service asks.
void TestBookingCreate::answersAsSent_data()
{
    // An empty customerFields column means no customer is opened, and a name is typed instead.
    QTest::addColumn<qint64>("service");
    QTest::addColumn<QString>("customerFields");  // empty: no customer, a typed name
    QTest::addColumn<QString>("typed");           // into 過敏或頭皮狀況 when asked
    QTest::addColumn<QString>("stored");
    QTest::newRow("a typed answer, the others blank") << qint64(1) << QString() << u"  頭皮敏感  "_s
                                                      << uR"({"allergy":"頭皮敏感"})"_s;
    // "pet" is dropped because the service does not ask it. birthday comes from the customer row,
    // and the typed allergy is added.
    QTest::newRow("typed over a customer's answers")
        << qint64(1) << uR"({"hair_length":"長髮","pet":"貓"})"_s << u"頭皮敏感"_s
        << uR"({"allergy":"頭皮敏感","birthday":"1990-05-02","hair_length":"長髮"})"_s;
    // Service 2's form_field_keys is empty, so even a customer's answers store as an empty object.
    QTest::newRow("a service asking nothing") << qint64(2) << uR"({"hair_length":"長髮"})"_s << QString() << u"{}"_s;
}

void TestBookingCreate::answersAsSent()
{
    QFETCH(qint64, service);
    QFETCH(QString, customerFields);
    QFETCH(QString, typed);
    std::optional<qint64> customer;
    // *customer is 0 when addCustomer failed, which fails the test here.
    if (!customerFields.isEmpty()) {
        customer = addCustomer(u"林美玲"_s, u"0933-111-222"_s, customerFields);
        QVERIFY(*customer);
    }
    open(m_shop.owner, nullptr, customer);
    QVERIFY(testsupport::showAt(m_window.get(), 1060, 900));
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->loadingCustomer(); }, kWaitMs));
    m_dialog->setService(service);
    // The first service asks every field and wants a variant and a resource.
    if (service == 1)
        m_dialog->chooseVariant(1);
    pickFirstTime(service == 1 ? std::optional<qint64>(1) : std::nullopt);
    if (!customer) {
        testsupport::scrollIntoView(m_dialog->nameField()->editor());
        testsupport::typeInto(m_dialog->nameField()->editor(), u"Lin"_s);
    }
    if (!typed.isEmpty()) {
        auto *allergy = m_dialog->findChild<QPlainTextEdit *>(u"bf-allergy"_s);
        QVERIFY(allergy);
        testsupport::scrollIntoView(allergy);
        testsupport::typeInto(allergy, typed);
    }
    auto *submit = testsupport::byTextAnywhere<QAbstractButton>(u"建立預約"_s);
    QVERIFY(submit);
    testsupport::click(submit);
    QVERIFY(QTest::qWaitFor([&] { return m_created.has_value(); }, kWaitMs));
    QVERIFY(*m_created);
    // QTEST compares the stored fields with the "stored" column of the current row.
    QTEST(m_shop.standin().sqlText(u"SELECT fields FROM bookings WHERE workspace_id = 1"_s).value_or(QString()),
          "stored");
}

void TestBookingCreate::applyingCustomers_data()
{
    QTest::addColumn<QString>("name");      // of the customer
    QTest::addColumn<QString>("phone");     // of the customer
    QTest::addColumn<QString>("expected");  // name field, phone field, footnote after applying

    // Each expected string joins the name field, the phone field and the footnote with "|", as
    // built by shown().
    QTest::newRow("a name and a telephone replace the typed ones")
        << u"陳怡君"_s << u"0912-000-111"_s << u"陳怡君|0912-000-111|預約會記在「陳怡君」名下。"_s;
    // An empty name and phone leave the typed ones in place. The footnote then names the customer
    // by its id, 41.
    QTest::newRow("without name the typed name stays")
        << QString() << QString() << u"王小美|0922-333-444|預約會記在「顧客 #41」名下。"_s;
}

void TestBookingCreate::applyingCustomers()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    open(m_shop.owner);
    m_dialog->nameField()->setText(u"王小美"_s);
    m_dialog->phoneField()->setText(u"0922-333-444"_s);
    // Only id, name and phone are set; the other members keep their defaults.
    CustomerLite c;
    c.id = 41;
    c.name = name;
    c.phone = phone;
    m_dialog->applyCustomer(c);
    const auto shown = [&]() -> QString {
        return m_dialog->nameField()->text() + u'|' + m_dialog->phoneField()->text() + u'|' + m_dialog->footnoteText();
    };
    QTEST(shown(), "expected");
    // "不指定顧客" keeps what is typed.
    const QString before = m_dialog->nameField()->text() + u'|' + m_dialog->phoneField()->text();
    auto *clear = m_dialog->findChild<QAbstractButton *>(u"createClearCustomer"_s);
    QVERIFY(clear);
    clear->click();
    QVERIFY(!m_dialog->customer());
    QCOMPARE(m_dialog->nameField()->text() + u'|' + m_dialog->phoneField()->text(), before);
    QVERIFY(m_dialog->footnoteText().startsWith(u"沒有選擇顧客時"_s));
}

void TestBookingCreate::missingCustomer()
{
    // No customer holds id 987654, so the record cannot load.
    open(m_shop.owner, nullptr, 987654);
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->loadingCustomer(); }, kWaitMs));
    QVERIFY2(m_dialog->errorText().startsWith(u"無法載入顧客資料："_s), qPrintable(m_dialog->errorText()));
    QVERIFY(!m_dialog->customer());
    // Still usable without a customer.
    QVERIFY(m_dialog->findChild<QAbstractButton *>(u"createPickCustomer"_s));
    m_dialog->setService(2);
    pickFirstTime();
    QVERIFY(m_dialog->submitButton()->isEnabled());
}

void TestBookingCreate::olderWorker()
{
    // The current status row is saved so that the guard can put it back, or delete the row if
    // there was none.
    const auto status = m_shop.standin().sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'status'"_s);
    QVERIFY(m_shop.putKv(u"status"_s, R"({"version":"0.8.9"})"));
    const auto restore = qScopeGuard([&] {
        if (status)
            m_shop.putKv(u"status"_s, status->toUtf8());
        else
            m_shop.sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'status'"_s);
    });
    open(m_shop.owner);
    // With status version 0.8.9, combination pricing is off, so variants, add-ons and quotes are
    // not used.
    QVERIFY(!m_data->hasCombinationPricing());
    m_dialog->setService(1);
    // No variant or add-on pickers, no estimate and no quote.
    QVERIFY(!m_dialog->needsVariant());
    QVERIFY(!m_dialog->findChild<QWidget *>(u"createVariants"_s));
    QVERIFY(!m_dialog->findChild<QWidget *>(u"createEstimate"_s));
    QCOMPARE(m_dialog->estimateText(), QString());
    pickFirstTime(1);
    // 400 ms of real time, well past the 250 ms quote wait, must still send no quote.
    QTest::qWait(400);
    QCOMPARE(m_dialog->quoteSequence(), 0);
    // The summary names resource 1 and the plain 60 minutes as "1 小時", with no price part.
    QVERIFY2(m_dialog->summaryText().endsWith(u"・小安・1 小時"_s), qPrintable(m_dialog->summaryText()));
}

void TestBookingCreate::pageTakesTheCreateRequest()
{
    const qint64 id = addCustomer(u"林美玲"_s, u"0933-111-222"_s, u"{}"_s);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1200, 860);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The page uses the owner's own controller, not m_controller, so open() is not needed.
    auto *page = new pages::BookingsPage(m_shop.owner.controller.get(), u"hours"_s, nullptr, m_window.get());
    page->setGeometry(m_window->rect());
    // The request is placed before the page shows, and the page takes it when shown.
    core::OpenRequest::bookingCreate().request(u"1"_s, id);
    page->show();
    // The calendar first, then the dialog with that customer.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<CreateBookingDialog *>(), kWaitMs);
    QCOMPARE(page->current(), core::BookingSection::calendar);
    auto *dialog = m_window->findChild<CreateBookingDialog *>();
    // Taking the request clears it, so it cannot open a second dialog.
    QVERIFY(!core::OpenRequest::bookingCreate().value());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->customer().has_value(), kWaitMs);
    QCOMPARE(dialog->customer()->id, id);
    // Another request while it shows waits.
    pages::BookingsPage::createForCustomer(m_shop.owner.controller.get(), id);
    QTest::qWait(100);
    QCOMPARE(m_window->findChildren<CreateBookingDialog *>().size(), 1);
    QCOMPARE(core::OpenRequest::bookingCreate().value(), std::optional<qint64>(id));
    dialog->cancelButton()->click();
    // Cancelling ends the create flow without a floating notice.
    QTRY_VERIFY_WITH_TIMEOUT(!page->creating(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page), QString());
}

void TestBookingCreate::calendarCreateDate_data()
{
    QTest::addColumn<bool>("dayView");
    QTest::addColumn<int>("days");      // the shown day from Taipei today
    QTest::addColumn<int>("expected");  // the dialog's day from today; -99: none

    // -99 in the expected column stands for no date passed with the signal.
    QTest::newRow("the week view has no day") << false << 3 << -99;
    QTest::newRow("today in the day view") << true << 0 << 0;
    QTest::newRow("a later day") << true << 4 << 4;
    QTest::newRow("a past day has none") << true << -1 << -99;
}

void TestBookingCreate::calendarCreateDate()
{
    QFETCH(bool, dayView);
    QFETCH(int, days);
    QFETCH(int, expected);
    open(m_shop.owner);
    // Only m_data is needed from open(), so the dialog it opened is cancelled first.
    m_dialog->cancelButton()->click();
    booking::BookingCalendarTab tab(m_data.get(), nullptr);
    tab.setParent(m_window.get());
    tab.setGeometry(0, 0, 1000, 900);
    tab.show();
    tab.setMode(dayView ? booking::CalendarMode::day : booking::CalendarMode::week);
    tab.jumpTo(models::addDays(core::taipeiToday(), days).date());
    auto *button = tab.findChild<QAbstractButton *>(u"calendarCreate"_s);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QSignalSpy asked(&tab, &booking::BookingCalendarTab::createRequested);
    button->click();
    QCOMPARE(asked.count(), 1);
    // The signal's first argument is an optional date. An empty one maps to -99, otherwise to its
    // day count from today in Taipei.
    const auto date = asked.first().first().value<std::optional<QDateTime>>();
    QCOMPARE(date ? int(core::taipeiToday().daysTo(*date)) : -99, expected);
}

void TestBookingCreate::screenshots()
{
    // Without the variable the test skips, so normal runs save no images.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("RAVOSK_SHOTS_DIR not set");
    QDir().mkpath(dir);
    // The guard returns the theme to light however the loop ends.
    const auto lightAgain = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    const qint64 customer = addCustomer(u"林美玲"_s, u"0933-111-222"_s, uR"({"hair_length":"長髮"})"_s);
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString suffix = dark ? u"_dark.png"_s : u"_light.png"_s;
        // Bookings are cleared each round so the dark round starts with the same free times as the
        // light one.
        QVERIFY(m_shop.sql(u"DELETE FROM bookings WHERE workspace_id = 1"_s));
        open(m_shop.owner);
        m_dialog->setService(1);
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(dir + u"/create_variant_missing"_s + suffix));

        m_dialog->chooseVariant(2);
        m_dialog->toggleAddon(1);
        QVERIFY(QTest::qWaitFor([&] { return m_dialog->quote().has_value() && !m_dialog->quoting(); }, kWaitMs));
        QTest::qWait(200);
        QVERIFY(m_window->grab().save(dir + u"/create_addons_estimate"_s + suffix));
        // cleanup() tears everything down mid-round so open() can start again, this time with a
        // customer.
        cleanup();

        open(m_shop.owner, nullptr, customer);
        QVERIFY(QTest::qWaitFor([&] { return m_dialog->customer().has_value(); }, kWaitMs));
        m_dialog->setService(1);
        m_dialog->chooseVariant(1);
        pickFirstTime(2);
        QVERIFY(QTest::qWaitFor([&] { return m_dialog->quote().has_value() && !m_dialog->quoting(); }, kWaitMs));
        QTest::qWait(300);
        QScrollArea *scroll = nullptr;
        // This is the same walk up the parents as scrollOf.
        for (QWidget *w = m_dialog->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        QVERIFY(scroll);
        QVERIFY(m_window->grab().save(dir + u"/create_slot_customer_top"_s + suffix));
        scroll->ensureWidgetVisible(m_dialog->nameField());
        QTest::qWait(100);
        QVERIFY(m_window->grab().save(dir + u"/create_slot_customer"_s + suffix));

        // The selected time is booked on the server so that the submit below is refused.
        QVERIFY(m_shop.addBooking(1, m_dialog->selection()->time, 60, u"confirmed"_s, 1, 2));
        m_dialog->submit();
        QVERIFY(QTest::qWaitFor([&] { return !m_dialog->submitting(); }, kWaitMs));
        // As the dialog leaves it: the refusal in view under the picker.
        PickerAtRest answered(m_dialog, {u"createError"_s});
        QVERIFY(QTest::qWaitFor(answered, kWaitMs));
        QTRY_VERIFY(testsupport::userCanSee(m_dialog->findChild<QWidget *>(u"createError"_s)));
        QVERIFY(m_window->grab().save(dir + u"/create_taken_time"_s + suffix));

        // The narrow shot reuses the refused state at 420 pixels wide.
        m_window->resize(420, 800);
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(dir + u"/create_narrow"_s + suffix));
        cleanup();
    }
}

// QTEST_MAIN builds the application and runs every private slot, calling init and cleanup around
// each.
QTEST_MAIN(TestBookingCreate)
#include "tst_booking_create.moc"
