// The open-slot announcement dialog against the stand-in's salon: the day it
// opens on, the pick limits, the title, the audience count on the test
// clock, the checks before sending, and the send flows (the quota question,
// a refusal, a send whose answer was lost, sent once); screenshots with
// RAVOSK_SHOTS_DIR.
#include "booking_fixture.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "features/broadcast/data/broadcast_api.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "features/booking/calendar/booking_calendar_tab.h"
#include "features/shared/broadcast_preview.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/calendar/booking_open_slots_dialog.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_picker.h"

#include "user_input.h"
#include "value_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using booking::OpenSlotsAudience;
using booking::OpenSlotsPushDialog;
namespace mb = models::broadcast;

namespace {
// Upper bound in milliseconds for each wait on a server answer or on a dialog appearing.
constexpr int kWaitMs = 20000;

// Looks through the top-level widgets for a visible one with this object name; it returns null
// when none is shown, or when the match is not an AppDialog.
kit::AppDialog *shownDialog(const QString &name)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<kit::AppDialog *>(w);
    return nullptr;
}
} // namespace

// Each test opens the dialog over a fresh window, drives it through its test methods and checks
// what the server holds through announcements().
class TestOpenSlotsDialog : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensOnTodayAtTheEarliest();
    void pickLimits();
    void chipsStayPut_data();
    void chipsStayPut();
    void dayAndTitle();
    void countDebounceAndLatestWins();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void quotaThenForce();
    void sendRefused();
    void lostAnswerSendsOnce();
    void calendarOpensIt();
    void wheelLeavesTheFilter();
    void screenshots();

private:
    // Opens the dialog on today plus days, in a new parent window of the given width; the callback
    // records whether it finished with a send.
    OpenSlotsPushDialog *open(int days, int width = 1280);
    // A day from tomorrow on whose services offer times (at least one more
    // than ten), the dialog moved there.
    bool moveToBusyDay(OpenSlotsPushDialog *d);
    // Broadcasts whose title starts with the open-slots prefix; an empty list on timeout or on a
    // failed request.
    QList<mb::Broadcast> announcements();

    // Passed to the dialog so that "today" and the audience-count delay follow setNow and
    // advanceMs instead of the real clock.
    core::TestClock m_clock;
    std::unique_ptr<QWidget> m_window;
    // Set only by the dialog's finishing callback, so an empty value means it never finished.
    std::optional<bool> m_result;
};

void TestOpenSlotsDialog::initTestCase()
{
    // Starts the server once for the whole class, with the listed features on.
    startSalon({u"broadcasts"_s, u"line_quota"_s});
}

void TestOpenSlotsDialog::cleanupTestCase()
{
    stopSalon();
}

void TestOpenSlotsDialog::init()
{
    // The seeded data is restored and a new store is loaded before every test, so a draft left by
    // one test cannot change what announcements() finds in the next.
    restoreSeeded();
    m_store = loadedStore();
    m_clock.setNow(QDateTime::currentDateTime());
    m_result.reset();
}

void TestOpenSlotsDialog::cleanup()
{
    // The picker hooks are cleared before the windows close so a test's canned answer does not
    // reach the next test.
    booking::setOpenSlotsTimePickerHookForTests({});
    kit::setDatePickerHookForTests({});
    m_window.reset();
    closeAll();
}

OpenSlotsPushDialog *TestOpenSlotsDialog::open(int days, int width)
{
    // The parent is shown before the dialog opens so the dialog has a visible window to sit on.
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, 900);
    m_window->show();
    // A negative day count is allowed here; the dialog itself must keep the day at today or later.
    const QDateTime date = models::addDays(core::taipeiToday(&m_clock), days);
    return booking::showOpenSlotsPushDialog(
        m_window.get(), m_store.get(), date, [this](bool sent) { m_result = sent; }, &m_clock);
}

bool TestOpenSlotsDialog::moveToBusyDay(OpenSlotsPushDialog *d)
{
    // Tries each of the next seven days: the pick-limit tests need at least four services with
    // times (three to pick and one to refuse) and one with more than ten.
    for (int day = 1; day <= 7; ++day) {
        d->setDate(core::taipeiToday(&m_clock).date().addDays(day));
        // The day's own times, not the previous day's still shown.
        if (!QTest::qWaitFor([&] { return d->services().has_value() && !d->loading() && !d->sending(); }, kWaitMs))
            return false;
        int open = 0;
        bool long_ = false;
        for (const auto &s : *d->services()) {
            // Counts the services that offer any time at all.
            open += s.times.isEmpty() ? 0 : 1;
            long_ = long_ || s.times.size() > 10;
        }
        if (open >= 4 && long_)
            return true;
    }
    return false;
}

QList<mb::Broadcast> TestOpenSlotsDialog::announcements()
{
    std::optional<core::ApiResult<QList<mb::Broadcast>>> out;
    QObject context;
    // The callback only fills out; the wait below gives it kWaitMs to arrive.
    core::BroadcastApi(m_owner.api.get()).list(&context, [&](const auto &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, kWaitMs))
        return {};
    QList<mb::Broadcast> found;
    // A failed list call gives an empty list, the same as finding no announcements.
    if (out && out->ok())
        for (const auto &b : out->value())
            if (b.title.startsWith(u"空檔推播 "_s))
                found << b;
    return found;
}

void TestOpenSlotsDialog::opensOnTodayAtTheEarliest()
{
    // Asks for yesterday; the dialog must open on today with the previous-day button disabled.
    auto *d = open(-1);
    QCOMPARE(d->date(), core::taipeiToday(&m_clock).date());
    auto *prev = d->findChild<QAbstractButton *>(u"openSlotsPrev"_s);
    QVERIFY(prev && !prev->isEnabled());
    QCOMPARE(d->title(), u"今天還有空位"_s);
    // Stepping back from today leaves the date unchanged.
    d->setDate(d->date().addDays(-1));  // before today: ignored
    QCOMPARE(d->date(), core::taipeiToday(&m_clock).date());
    QTRY_VERIFY_WITH_TIMEOUT(d->services().has_value(), kWaitMs);
}

void TestOpenSlotsDialog::pickLimits()
{
    auto *d = open(1);
    QVERIFY(moveToBusyDay(d));
    QList<models::OpenSlotService> open;
    for (const auto &s : *d->services())
        if (!s.times.isEmpty())
            open << s;
    // The long one: its button picks its first ten in the Worker's order.
    const auto longest = *std::max_element(open.begin(), open.end(),
                                           [](const auto &a, const auto &b) { return a.times.size() < b.times.size(); });
    // The button's object name is the prefix followed by the service id.
    auto *all = d->findChild<QAbstractButton *>(u"openSlotsPickAll"_s + QString::number(longest.serviceId));
    QVERIFY(all);
    QCOMPARE(all->text(), u"選前 10 個"_s);
    all->click();
    // The picks are exactly the service's first ten times, taken in the order the server listed
    // them.
    QCOMPARE(d->picks().value(longest.serviceId).size(), 10);
    const QStringList firstTen = longest.times.mid(0, 10);
    for (const QString &t : firstTen)
        QVERIFY(d->picks().value(longest.serviceId).contains(t));
    // An eleventh is refused.
    d->toggle(longest.serviceId, longest.times.at(10));
    QCOMPARE(d->picks().value(longest.serviceId).size(), 10);
    // The announcement lists the picks sorted.
    QStringList sorted = firstTen;
    std::sort(sorted.begin(), sorted.end());
    // Only one service is picked so far, so the first message is its own, with times sorted.
    QCOMPARE(d->messages().first().times, sorted);

    // Three services at most.
    QList<qint64> others;
    for (const auto &s : open)
        if (s.serviceId != longest.serviceId)
            others << s.serviceId;
    QVERIFY(others.size() >= 3);
    // Returns the service's first time, or empty text when the id is not among the open services.
    const auto firstTimeOf = [&open](qint64 id) {
        for (const auto &s : open)
            if (s.serviceId == id)
                return s.times.first();
        return QString();
    };
    d->toggle(others.at(0), firstTimeOf(others.at(0)));
    d->toggle(others.at(1), firstTimeOf(others.at(1)));
    QCOMPARE(d->picks().size(), 3);
    // A fourth service is refused, leaving three.
    d->toggle(others.at(2), firstTimeOf(others.at(2)));
    QCOMPARE(d->picks().size(), 3);
    d->pickFirst(others.at(2));  // nothing, no message
    QCOMPARE(d->picks().size(), 3);
    QCOMPARE(d->messages().size(), 3);
    // Ten times from the long service plus one from each of the other two picked services: at
    // least 12.
    QVERIFY(d->pickedCount() >= 12);
    // "清除" clears a service.
    d->pickFirst(longest.serviceId);
    QVERIFY(!d->picks().contains(longest.serviceId));
}

void TestOpenSlotsDialog::chipsStayPut_data()
{
    QTest::addColumn<int>("width");
    // A wide, a middle and a narrow window, so the chip layout is checked at each.
    for (int w : {1440, 800, 390})
        QTest::addRow("%d", w) << w;
}

// Ticking a time keeps every chip of the day where it was: the chip under
// the pointer is the one that was clicked, before and after.
void TestOpenSlotsDialog::chipsStayPut()
{
    QFETCH(int, width);
    auto *d = open(1, width);
    QVERIFY(moveToBusyDay(d));
    const auto first = d->services()->first();
    // Finds each chip by its object name, the prefix plus "<serviceId>_<time>"; a chip that is not
    // found gives null.
    const auto chipsOf = [&] {
        QList<kit::ChoiceChip *> out;
        for (const QString &t : first.times)
            out << d->findChild<kit::ChoiceChip *>(u"openSlotsTime"_s + QString::number(first.serviceId) + u'_' + t);
        return out;
    };
    // Chip rectangles in the dialog's coordinates; a missing chip gives an empty rectangle, so a
    // chip that disappears also changes the list.
    const auto placesOf = [&] {
        QList<QRect> out;
        for (kit::ChoiceChip *chip : chipsOf())
            out << (chip ? QRect(chip->mapTo(d, QPoint(0, 0)), chip->size()) : QRect());
        return out;
    };
    kit::ChoiceChip *chip = chipsOf().first();
    QVERIFY(chip);
    // Laid out: every chip inside the row of times.
    const auto laidOut = [&] {
        const QList<kit::ChoiceChip *> chips = chipsOf();
        return std::all_of(chips.cbegin(), chips.cend(), [](kit::ChoiceChip *c) {
            return c && c->parentWidget()->rect().contains(c->geometry());
        });
    };
    QTRY_VERIFY(laidOut());
    // At narrow widths the chip may be below the visible part of the scroll area, so it is
    // scrolled into view before clicking.
    if (QScrollArea *area = testsupport::scrollAreaOf(chip))
        area->ensureWidgetVisible(chip);
    QTRY_VERIFY(laidOut());
    QWidget *top = chip->window();
    // Checks that the chip is the widget actually under its centre, so the real click below lands
    // on it and not on an overlapping widget.
    QTRY_COMPARE(top->childAt(chip->mapTo(top, chip->rect().center())), chip);
    const QList<QRect> shown = placesOf();
    testsupport::click(chip, chip->rect().center());
    QTRY_VERIFY(d->picks().value(first.serviceId).contains(first.times.first()));
    // Retried, since the layout may change after the click is handled; every chip must be back
    // where it was.
    QTRY_COMPARE(placesOf(), shown);
    // The announcement's bubble has its whole width in the preview, beside
    // the avatar or under the sections.
    if (width >= 800) {
        auto *preview = d->findChild<broadcast::BroadcastLinePreview *>(u"openSlotsPreview"_s);
        QVERIFY(preview);
        const QList<QRectF> boxes = preview->bubbleBoxes();
        QCOMPARE(boxes.size(), 1);
        // At 800 pixels and wider the one bubble must have the full open-slots width.
        QCOMPARE(boxes.first().width(), double(broadcast::BroadcastLinePreview::kSlotsWidth));
    }
}

void TestOpenSlotsDialog::dayAndTitle()
{
    // Opens on today and waits for its services before moving to a busy day.
    auto *d = open(0);
    QTRY_VERIFY_WITH_TIMEOUT(d->services().has_value(), kWaitMs);
    QVERIFY(moveToBusyDay(d));
    const QDate day = d->date();
    QCOMPARE(d->title(), mb::openSlotsDefaultTitle(day, core::taipeiToday(&m_clock).date()));
    const auto first = d->services()->first();
    d->toggle(first.serviceId, first.times.first());
    QCOMPARE(d->pickedCount(), 1);
    // A new day clears the picks and takes its own title.
    d->setDate(day.addDays(1));
    // A new day clears the picks and takes its own default title.
    QCOMPARE(d->pickedCount(), 0);
    QCOMPARE(d->title(), mb::openSlotsDefaultTitle(day.addDays(1), core::taipeiToday(&m_clock).date()));
    // A typed title stays.
    d->setTitleText(u"週末快閃"_s);
    // A typed title survives a change of day, and resetTitle goes back to the default for the
    // current day.
    d->setDate(day);
    QCOMPARE(d->title(), u"週末快閃"_s);
    d->resetTitle();
    QCOMPARE(d->title(), mb::openSlotsDefaultTitle(day, core::taipeiToday(&m_clock).date()));
}

void TestOpenSlotsDialog::countDebounceAndLatestWins()
{
    auto *d = open(1);
    // The first count runs at once.
    QTRY_VERIFY_WITH_TIMEOUT(d->count().has_value() && !d->counting(), kWaitMs);
    // The count for the whole audience, used below as the upper bound for the tag count.
    const qint64 everyone = *d->count();
    QVERIFY(everyone > 0);
    // Quick changes: one count, 450 ms after the last.
    d->setAudience(OpenSlotsAudience::recent);
    // Changes 300 ms apart do not start a count, since each change restarts the 450 ms wait.
    m_clock.advanceMs(300);
    d->setRecentDays(30);
    m_clock.advanceMs(300);
    QVERIFY(!d->counting());
    d->setAudience(OpenSlotsAudience::tags);
    d->setTags({u"VIP"_s});
    // 449 ms after the last change nothing runs yet, and one more millisecond starts the count.
    m_clock.advanceMs(449);
    QVERIFY(!d->counting());
    m_clock.advanceMs(1);
    QVERIFY(d->counting());
    QTRY_VERIFY_WITH_TIMEOUT(!d->counting(), kWaitMs);
    const qint64 vip = *d->count();
    QVERIFY(vip < everyone);

    // An answer overtaken by a later one is dropped.
    const QString route = u"/v1/broadcasts/preview"_s;
    // The next preview answer is held back by the server so that it arrives late.
    QVERIFY(m_standin->holdNext(route));
    d->setAudience(OpenSlotsAudience::all);
    m_clock.advanceMs(450);
    QVERIFY(d->counting());
    // The count for the whole audience is now in flight and its answer is held.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    d->setAudience(OpenSlotsAudience::tags);
    // A later change starts a new count, whose answer comes back while the held one is still
    // waiting.
    m_clock.advanceMs(450);
    QTRY_VERIFY_WITH_TIMEOUT(!d->counting(), kWaitMs);
    QCOMPARE(*d->count(), vip);
    // The held answer is delivered last; the count must still be the tag count, because the older
    // answer is dropped.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QCOMPARE(*d->count(), vip);
    QVERIFY(!d->counting());
}

void TestOpenSlotsDialog::checksBeforeSending_data()
{
    QTest::addColumn<int>("audience");
    QTest::addColumn<bool>("schedule");
    // Seconds from now for the scheduled time, with -1 meaning no time is set.
    QTest::addColumn<int>("inSeconds");  // -1: no time chosen
    QTest::addColumn<QString>("problem");
    QTest::newRow("tags without a tag") << int(OpenSlotsAudience::tags) << false << 0 << u"請選擇要推播的標籤"_s;
    QTest::newRow("services without one") << int(OpenSlotsAudience::services) << false << 0
                                          << u"請選擇做過哪些服務的顧客"_s;
    QTest::newRow("schedule without time") << int(OpenSlotsAudience::all) << true << -1 << u"請選擇排程時間"_s;
    // A time 50 seconds ahead is still refused; an hour ahead is accepted.
    QTest::newRow("under a minute ahead") << int(OpenSlotsAudience::all) << true << 50 << u"排程時間需要晚於現在"_s;
    QTest::newRow("an hour ahead") << int(OpenSlotsAudience::all) << true << 3600 << QString();
}

void TestOpenSlotsDialog::checksBeforeSending()
{
    QFETCH(int, audience);
    QFETCH(bool, schedule);
    QFETCH(int, inSeconds);
    QFETCH(QString, problem);
    auto *d = open(1);
    QTRY_VERIFY_WITH_TIMEOUT(d->services().has_value(), kWaitMs);
    // Before anything is picked, the dialog asks for at least one time and keeps the send button
    // disabled.
    QCOMPARE(d->validate().value_or(QString()), u"請至少選一個時段"_s);
    QVERIFY(!d->sendButton()->isEnabled());
    QVERIFY(moveToBusyDay(d));
    const auto first = d->services()->first();
    d->toggle(first.serviceId, first.times.first());
    QVERIFY(d->sendButton()->isEnabled());
    d->setAudience(OpenSlotsAudience(audience));
    if (schedule) {
        // Choosing a time cancelled leaves the schedule on without a time.
        kit::setDatePickerHookForTests([](const kit::DatePickerOptions &) { return std::nullopt; });
        d->setSchedule(true);
        d->pickSchedule();
        if (inSeconds >= 0)
            d->setSchedule(true, m_clock.now().addSecs(inSeconds));
        // With a schedule on, the send button's text changes to the scheduled wording.
        QCOMPARE(d->sendButton()->text(), u"排程推播"_s);
    }
    QCOMPARE(d->validate().value_or(QString()), problem);
    if (!problem.isEmpty()) {
        // Submitting with a problem shows the same text as the error and does not start sending.
        d->submit();
        QCOMPARE(d->error(), problem);
        QVERIFY(!d->sending());
    }
}

void TestOpenSlotsDialog::quotaThenForce()
{
    auto *d = open(1);
    QVERIFY(moveToBusyDay(d));
    const auto first = d->services()->first();
    d->toggle(first.serviceId, first.times.first());
    // The draft is created before the quota question appears, which is why an id exists while the
    // question is showing.
    d->submit();  // everyone: more than the quota left
    kit::AppDialog *ask = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ask = shownDialog(u"bookingConfirmDialog"_s)) != nullptr, kWaitMs);
    QVERIFY(!d->sending());
    const auto id = d->createdId();
    QVERIFY(id);
    // Cancelling leaves no error, does not finish the dialog and keeps a single draft on the
    // server.
    ask->findChild<QAbstractButton *>(u"bookingConfirmCancel"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog(u"bookingConfirmDialog"_s), kWaitMs);
    QCOMPARE(d->error(), QString());
    QVERIFY(!m_result);
    auto drafts = announcements();
    QCOMPARE(drafts.size(), 1);
    QCOMPARE(drafts.first().status, u"draft"_s);

    // Again: the same announcement, this time sent past the quota.
    d->submit();
    QTRY_VERIFY_WITH_TIMEOUT((ask = shownDialog(u"bookingConfirmDialog"_s)) != nullptr, kWaitMs);
    // The second submit reuses the same draft instead of creating a new one.
    QCOMPARE(d->createdId(), id);
    auto *yes = ask->findChild<QAbstractButton *>(u"bookingConfirmOk"_s);
    QCOMPARE(yes->text(), u"仍要傳送"_s);
    yes->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), kWaitMs);
    QCOMPARE(*m_result, true);
    drafts = announcements();
    QCOMPARE(drafts.size(), 1);
    // Still one announcement, with the same id, now being sent.
    QCOMPARE(drafts.first().id, *id);
    QCOMPARE(drafts.first().status, u"sending"_s);
}

void TestOpenSlotsDialog::sendRefused()
{
    // Makes the server refuse the send with 403, while the draft is still created.
    setSwitches(R"({"broadcasts_send":403})");
    auto *d = open(1);
    QVERIFY(moveToBusyDay(d));
    const auto first = d->services()->first();
    d->toggle(first.serviceId, first.times.first());
    d->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!d->error().isEmpty(), kWaitMs);
    // The error names the refusal and says the draft has been kept.
    QCOMPARE(d->error(), u"傳送失敗：你的帳號沒有這個權限（草稿已保留在「群發訊息」）"_s);
    QVERIFY(!d->sending());
    QVERIFY(!m_result);
}

void TestOpenSlotsDialog::lostAnswerSendsOnce()
{
    auto *d = open(1);
    QVERIFY(moveToBusyDay(d));
    const auto first = d->services()->first();
    d->toggle(first.serviceId, first.times.first());
    d->setAudience(OpenSlotsAudience::tags);
    d->setTags({u"VIP"_s});
    // The send reaches the server but its answer is lost, so the dialog sees a failure.
    setSwitches(R"({"broadcast_drop":"send"})");
    d->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!d->error().isEmpty(), kWaitMs);
    QVERIFY2(d->error().startsWith(u"傳送失敗："_s), qPrintable(d->error()));
    QVERIFY(!m_result);
    // It went out all the same; a second press finds that and says so.
    d->submit();
    QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), kWaitMs);
    QCOMPARE(*m_result, true);
    const auto sent = announcements();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().status, u"sending"_s);
}

void TestOpenSlotsDialog::calendarOpensIt()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 900);
    auto *tab = new booking::BookingCalendarTab(m_store.get(), &m_clock, m_window.get());
    tab->resize(1280, 900);
    m_window->show();
    // The calendar's push button opens the dialog on today.
    auto *push = tab->findChild<QAbstractButton *>(u"calendarPushSlots"_s);
    QVERIFY(push);
    QTRY_VERIFY_WITH_TIMEOUT(push->isVisible(), kWaitMs);  // the owner may broadcast
    push->click();
    auto *dialog = m_window->findChild<OpenSlotsPushDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->date(), core::taipeiToday(&m_clock).date());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->services().has_value(), kWaitMs);
    dialog->cancelButton()->click();
    // The cancel button closes the dialog, and it is then no longer a child of the window.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<OpenSlotsPushDialog *>(), kWaitMs);
}

// A wheel turn over the service filter while the list scrolls leaves the
// filter on every service.
void TestOpenSlotsDialog::wheelLeavesTheFilter()
{
    auto *d = open(1);
    QTRY_VERIFY_WITH_TIMEOUT(d->services().has_value(), kWaitMs);
    auto *filter = d->findChild<QComboBox *>(u"openSlotsFilter"_s);
    QVERIFY(filter && filter->count() > 1);
    // The filter must be one of the value controls, or the wheel sweep below would not reach it.
    QVERIFY(testsupport::valueControls(d).contains(filter));
    const QStringList faults = testsupport::wheelOverValueControls(d);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Index 0 is the first entry, where the filter started; the wheel sweep must leave it there.
    QCOMPARE(filter->currentIndex(), 0);
}

void TestOpenSlotsDialog::screenshots()
{
    // Writes nothing unless RAVOSK_SHOTS_DIR is set; the directory is created if needed.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Each shot is taken in the light and dark themes, at a wide and a narrow width.
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (const int width : {1280, 760}) {
            auto *d = open(1, width);
            QVERIFY(moveToBusyDay(d));
            const auto first = d->services()->first();
            d->pickFirst(first.serviceId);
            d->setNote(u"臨時有人取消，名額有限，先約先贏！"_s);
            QTRY_VERIFY_WITH_TIMEOUT(d->count().has_value() && !d->counting(), kWaitMs);
            // A short real wait before grabbing the window.
            QTest::qWait(300);
            // Files are named by width class (wide above 1100 pixels) and by theme.
            QVERIFY(m_window->grab().save(dir + u"/open-slots-%1-%2.png"_s.arg(width > 1100 ? u"wide"_s : u"narrow"_s, tone)));
            m_window.reset();
        }
    }
}

// QTEST_MAIN, not the GUI-less form the record tests use, since these tests show real widgets.
QTEST_MAIN(TestOpenSlotsDialog)
#include "tst_open_slots_dialog.moc"
