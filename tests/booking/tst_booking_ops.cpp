// Changing and moving bookings, and the free times, against the stand-in
// over HTTP through the booking store: what the dialogs rely on.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_status.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using namespace models;
using namespace bookingtest;

namespace {

// "10:00[1] 10:30[1,2]…" or, without resources, "10:00(2)…" with the places left.
QString slotsText(const QList<AvailabilitySlot> &slots)
{
    QStringList out;
    for (const auto &s : slots) {
        // Slots without resources show the places left instead of ids; for example, time 11:00
        // with one place left prints "11:00(1)".
        if (s.resourceIds.isEmpty()) {
            out << u"%1(%2)"_s.arg(s.time).arg(s.remaining);
            continue;
        }
        QStringList ids;
        for (qint64 id : s.resourceIds)
            ids << QString::number(id);
        out << u"%1[%2]"_s.arg(s.time, ids.join(u','));
    }
    return out.join(u' ');
}

// Server refusals print as "status error", for example "409 slot_taken". Other errors fall back to
// errorText, so network failures still produce text to compare.
QString failure(const ApiError &e)
{
    if (const auto *a = std::get_if<ApiException>(&e))
        return u"%1 %2"_s.arg(a->status).arg(a->error);
    return errorText(e);
}

} // namespace

// Uses its own Shop fixture instead of a section fixture. The shop starts once, and init resets
// its data before every row.
class TestBookingOps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void freeTimes_data();
    void freeTimes();
    void freeDays();
    void statusChanges_data();
    void statusChanges();
    void noteAmountAnswers();
    void changeWithoutBooking();
    void rescheduling_data();
    void rescheduling();
    void creating_data();
    void creating();
    void oneKeyBooksOnce_data();
    void oneKeyBooksOnce();
    void quoting_data();
    void quoting();

private:
    BookingData::NewBooking newBooking(const QString &time, std::optional<qint64> resource, const QString &key) const;
    std::unique_ptr<BookingData> store();
    Booking booking(qint64 id);
    // Started in initTestCase, reset in init, and stopped in cleanupTestCase. Its owner session's
    // controller backs every store built here.
    Shop m_shop;
};

void TestBookingOps::initTestCase()
{
    const QString e = m_shop.start();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

void TestBookingOps::cleanupTestCase()
{
    m_shop.stop();
}

void TestBookingOps::init()
{
    QVERIFY(m_shop.reset());
}

// Each call builds a new BookingData on the owner's controller, so nothing cached by an earlier
// store carries over.
std::unique_ptr<BookingData> TestBookingOps::store()
{
    return std::make_unique<BookingData>(m_shop.owner.controller.get());
}

// Fetches through a separate store, so callers always get the server's current copy, including its
// version. A missing answer, a failure or an absent booking all return a default Booking.
Booking TestBookingOps::booking(qint64 id)
{
    auto s = store();
    const auto got = wait<std::optional<Booking>>([&](auto done) { s->fetchBooking(id, taipeiToday(), this, done); });
    if (!got || !got->ok() || !got->value())
        return {};
    return *got->value();
}

void TestBookingOps::freeTimes_data()
{
    // Setup is a one-line command. "BOOK time minutes status service resource" adds a booking,
    // with resource 0 meaning none. "CLOSE start end resource" writes one closure on the test day,
    // with "-" meaning null. "KV field value" edits the first service.
    QTest::addColumn<QString>("setup");  // SQL run first, "" for none
    QTest::addColumn<qint64>("service");
    QTest::addColumn<qint64>("resource");  // 0: any
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("combo");  // "variant" / "addon" / ""
    QTest::addColumn<QString>("expected");

    // The expected result for day 7 with nothing in the way. A row that changes nothing must give
    // exactly this.
    const QString free = u"10:00[1] 10:30[1] 11:00[1,2] 11:30[1,2] 12:00[1,2]"_s;
    QTest::newRow("an empty day: the first staff from 10, the second from 11") << QString() << 1ll << 0ll << 1 << QString() << free;
    // A 70-minute booking at 10:00 on staff 1 takes staff 1's 10:00 and 10:30 starts and leaves
    // only staff 2 at 11:00. Staff 1 is free again from 11:30.
    QTest::newRow("a booking holds its staff member, buffer included")
        << u"BOOK 10:00 70 confirmed 1 1"_s << 1ll << 0ll << 1 << QString() << u"11:00[2] 11:30[1,2] 12:00[1,2]"_s;
    QTest::newRow("a cancelled booking holds nothing") << u"BOOK 10:00 70 cancelled 1 1"_s << 1ll << 0ll << 1 << QString() << free;
    QTest::newRow("a pending booking holds its time") << u"BOOK 12:00 70 pending 1 2"_s << 1ll << 0ll << 1 << QString()
                                                     << u"10:00[1] 10:30[1] 11:00[1] 11:30[1] 12:00[1]"_s;
    QTest::newRow("one staff member asked for") << QString() << 1ll << 2ll << 1 << QString() << u"11:00[2] 11:30[2] 12:00[2]"_s;
    QTest::newRow("a staff member closed from 11:30")
        << u"CLOSE 11:30 13:00 1"_s << 1ll << 0ll << 1 << QString() << u"10:00[1] 10:30[1] 11:00[2] 11:30[2] 12:00[2]"_s;
    QTest::newRow("the shop closed all day") << u"CLOSE - - -"_s << 1ll << 0ll << 1 << QString() << QString();
    QTest::newRow("the shop closed for an hour") << u"CLOSE 10:30 11:30 -"_s << 1ll << 0ll << 1 << QString()
                                                 << u"11:30[1,2] 12:00[1,2]"_s;
    QTest::newRow("a longer variant") << QString() << 1ll << 0ll << 1 << u"variant"_s << u"10:00[1] 10:30[1] 11:00[1,2] 11:30[1,2]"_s;
    QTest::newRow("an add-on adds its minutes") << QString() << 1ll << 0ll << 1 << u"addon"_s
                                                << u"10:00[1] 10:30[1] 11:00[1,2] 11:30[1,2]"_s;
    QTest::newRow("without resources: places of the service's capacity")
        << u"BOOK 11:00 30 confirmed 2 0"_s << 2ll << 0ll << 1 << QString()
        << u"10:00(2) 10:30(2) 11:00(1) 11:30(2) 12:00(2) 12:30(2)"_s;
    // Quantity 2 needs both places of the capacity. The 11:00 booking leaves only one, so 11:00
    // disappears instead of showing "(1)".
    QTest::newRow("a party of two needs both places") << u"BOOK 11:00 30 confirmed 2 0"_s << 2ll << 0ll << 2 << QString()
                                                     << u"10:00(2) 10:30(2) 11:30(2) 12:00(2) 12:30(2)"_s;
    QTest::newRow("its own interval") << QString() << 3ll << 0ll << 1 << QString() << u"10:00[1] 11:00[1,2] 12:00[1,2]"_s;
    // Both KV rows make the service itself rule out day 7: the horizon is three days, or the first
    // allowed date is day 9, so nothing comes back.
    QTest::newRow("beyond the service's horizon") << u"KV max_days_ahead 3"_s << 1ll << 0ll << 1 << QString() << QString();
    QTest::newRow("before the service's first date") << u"KV window_from 9"_s << 1ll << 0ll << 1 << QString() << QString();
}

void TestBookingOps::freeTimes()
{
    QFETCH(QString, setup);
    QFETCH(qint64, service);
    QFETCH(qint64, resource);
    QFETCH(int, quantity);
    QFETCH(QString, combo);
    // Seven days ahead, clear of today and tomorrow, which freeDays notes lie within the day's
    // notice.
    const int day = 7;
    // Splitting an empty setup yields one empty word, so first() is valid and matches no command.
    const QStringList words = setup.split(u' ');
    if (words.first() == "BOOK"_L1) {
        const qint64 r = words[5].toLongLong();
        QVERIFY(m_shop.addBooking(day, words[1], words[2].toInt(), words[3], words[4].toLongLong(),
                                  r ? std::optional<qint64>(r) : std::nullopt));
    } else if (words.first() == "CLOSE"_L1) {
        // A "-" becomes JSON null and anything else a quoted string. The resource is written as a
        // bare number instead, or null for "-".
        const auto text = [](const QString &w) { return w == "-"_L1 ? u"null"_s : u"\"%1\""_s.arg(w); };
        const QString json = u"[{\"id\":1,\"date\":\"%1\",\"start\":%2,\"end\":%3,\"resource_id\":%4,\"note\":\"\"}]"_s
                                 .arg(dayText(day), text(words[1]), text(words[2]), words[3] == "-"_L1 ? u"null"_s : words[3]);
        QVERIFY(m_shop.putKv(u"closures"_s, json.toUtf8()));
    } else if (words.first() == "KV"_L1) {
        // window_from takes a day offset and becomes a quoted date. Other fields pass through as
        // written, so json('%2') parses 3 as a number.
        const QString value = words[1] == "window_from"_L1 ? u"\"%1\""_s.arg(dayText(words[2].toInt())) : words[2];
        // Edits the first service inside the stored JSON in place, leaving the rest of the
        // catalogue untouched.
        QVERIFY(m_shop.sql(u"UPDATE kv SET json = json_set(json, '$[0].%1', json('%2')) WHERE workspace_id = 1 AND name = 'services'"_s
                               .arg(words[1], value)));
    }
    auto s = store();
    BookingData::SlotQuery q;
    q.serviceId = service;
    // Resource 0 in the table means "any", sent as no resource.
    q.resourceId = resource ? std::optional<qint64>(resource) : std::nullopt;
    q.quantity = quantity;
    if (combo == "variant"_L1)
        q.variantId = 1;
    if (combo == "addon"_L1)
        q.addonIds = {1};
    const auto got = wait<QList<AvailabilitySlot>>([&](auto done) {
        s->availability(q, addDays(taipeiToday(), day), this, done);
    });
    QVERIFY(got);
    QVERIFY2(got->ok(), qPrintable(got->errorText()));
    QTEST(slotsText(got->value()), "expected");
}

void TestBookingOps::freeDays()
{
    // Day 7 closed by its date, day 8 half taken, day 9 free; today and
    // tomorrow lie within the day's notice or are checked elsewhere.
    QVERIFY(m_shop.putKv(u"closures"_s, u"[{\"id\":1,\"date\":\"%1\",\"start\":null,\"end\":null,\"resource_id\":null}]"_s
                                            .arg(dayText(7)).toUtf8()));
    QVERIFY(m_shop.addBooking(8, u"10:00"_s, 70, u"confirmed"_s, 1, 1));
    auto s = store();
    BookingData::SlotQuery q;
    q.serviceId = 1;
    const auto got = wait<QMap<QString, qint64>>([&](auto done) {
        s->availabilityDays(q, addDays(taipeiToday(), 7), addDays(taipeiToday(), 9), this, done);
    });
    QVERIFY(got && got->ok());
    // -1 as the default makes a missing day fail the check instead of passing as 0.
    QCOMPARE(got->value().value(dayText(7), -1), 0);
    // Day 8 keeps 3 of the 5 free starts: the 10:00 booking on staff 1 removes 10:00 and 10:30, as
    // in freeTimes.
    QCOMPARE(got->value().value(dayText(8), -1), 3);
    QCOMPARE(got->value().value(dayText(9), -1), 5);
    // Past the shop's horizon of 30 days nothing is free.
    const auto far = wait<QMap<QString, qint64>>([&](auto done) {
        s->availabilityDays(q, addDays(taipeiToday(), 31), addDays(taipeiToday(), 31), this, done);
    });
    QVERIFY(far && far->ok());
    // A day beyond the horizon is still reported, with 0, rather than left out.
    QCOMPARE(far->value().value(dayText(31), -1), 0);
}

void TestBookingOps::statusChanges_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("amount");  // -1: none
    // Empty reasons print as nothing, so "confirmed  <null>" has two spaces.
    QTest::addColumn<QString>("expected");  // status reason amount, or the failure

    QTest::newRow("confirm") << u"pending"_s << u"confirmed"_s << QString() << -1ll << u"confirmed  <null>"_s;
    QTest::newRow("reject with a reason") << u"pending"_s << u"rejected"_s << u"已客滿"_s << -1ll << u"rejected 已客滿 <null>"_s;
    QTest::newRow("complete with the amount") << u"checked_in"_s << u"completed"_s << QString() << 1200ll
                                              << u"completed  1200"_s;
    // Both conflict rows are refused with 409: the target equals the current status, or the
    // booking has already ended.
    QTest::newRow("confirmed elsewhere first") << u"confirmed"_s << u"confirmed"_s << QString() << -1ll << u"409 conflict"_s;
    QTest::newRow("an ended booking") << u"cancelled"_s << u"checked_in"_s << QString() << -1ll << u"409 conflict"_s;
}

void TestBookingOps::statusChanges()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    QFETCH(qint64, amount);
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, from, 1, 1);
    QVERIFY(id);
    auto s = store();
    // Counts bookingsChanged on this store's catalogue; each successful change should pulse
    // exactly once.
    QSignalSpy pulse(&s->catalogue(), &core::BookingCatalogue::bookingsChanged);
    const auto got = wait<std::optional<Booking>>([&](auto done) {
        // booking(id) is fetched fresh, so the change carries the server's current version.
        s->setStatus(booking(id), to, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason),
                     amount < 0 ? std::nullopt : std::optional<qint64>(amount), this, done);
    });
    QVERIFY(got);
    if (!got->ok()) {
        QTEST(failure(got->error()), "expected");
        // A refused change leaves the stored status as it was.
        QCOMPARE(*m_shop.bookingColumn(id, u"status"_s), from);
        return;
    }
    QVERIFY(got->value());
    const Booking &b = *got->value();
    QTEST(u"%1 %2 %3"_s.arg(b.status, b.reason, b.amount ? QString::number(*b.amount) : u"<null>"_s), "expected");
    // One change moves the version from 1 to 2.
    QCOMPARE(b.version, 2);
    QCOMPARE(pulse.size(), 1);
    QCOMPARE(b.completedAt.has_value(), to == "completed"_L1);
}

void TestBookingOps::noteAmountAnswers()
{
    // The last argument sets the starting amount to 900, so clearing it below is a real change.
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"completed"_s, 1, 1, 1, u"amount = 900"_s);
    QVERIFY(id);
    auto s = store();
    // Each step fetches booking(id) again, so every edit carries the version the previous one
    // produced: 1, then 2, 3, 4.
    auto got = wait<std::optional<Booking>>([&](auto done) { s->setNote(booking(id), u"靠窗"_s, this, done); });
    QVERIFY(got && got->ok() && got->value());
    QCOMPARE(got->value()->note, u"靠窗"_s);
    got = wait<std::optional<Booking>>([&](auto done) { s->setAmount(booking(id), std::nullopt, this, done); });
    QVERIFY(got && got->ok() && got->value());
    // Passing nullopt clears the amount; the database column then reads "<null>".
    QVERIFY(!got->value()->amount);
    QCOMPARE(*m_shop.bookingColumn(id, u"amount"_s), u"<null>"_s);
    got = wait<std::optional<Booking>>([&](auto done) {
        s->updateBookingFields(booking(id), BookingFieldValues::fromJson(QJsonObject{{u"hair_length"_s, u"長髮"_s}}),
                               this, done);
    });
    QVERIFY(got && got->ok() && got->value());
    QCOMPARE(got->value()->fields.text(u"hair_length"_s), u"長髮"_s);
    QCOMPARE(got->value()->version, 4);
}

// With booking_change_bare set, the server answers without the booking. The store must still
// report success with an empty value and still pulse bookingsChanged.
void TestBookingOps::changeWithoutBooking()
{
    const qint64 id = m_shop.addBooking(3, u"11:00"_s, 70, u"pending"_s, 1, 1);
    QVERIFY(m_shop.putKv(u"switches"_s, R"({"booking_change_bare":true})"));
    auto s = store();
    QSignalSpy pulse(&s->catalogue(), &core::BookingCatalogue::bookingsChanged);
    const auto got = wait<std::optional<Booking>>([&](auto done) {
        s->setStatus(booking(id), u"confirmed"_s, std::nullopt, std::nullopt, this, done);
    });
    QVERIFY(got && got->ok());
    QVERIFY(!got->value());
    QCOMPARE(pulse.size(), 1);
    QCOMPARE(*m_shop.bookingColumn(id, u"status"_s), u"confirmed"_s);
}

void TestBookingOps::rescheduling_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("resource");  // 0: none sent
    QTest::addColumn<QString>("expected");  // "HH:mm resource", or the failure

    // Moving to its own 10:00 must not clash with itself. With no resource sent it keeps staff 1.
    QTest::newRow("its own time, itself aside, keeping its staff member") << u"10:00"_s << 0ll << u"10:00 1"_s;
    QTest::newRow("to another staff member") << u"11:00"_s << 2ll << u"11:00 2"_s;
    // At 12:00 staff 1 is held by the 11:30 booking, so the move falls to staff 2.
    QTest::newRow("its staff member busy: the free one") << u"12:00"_s << 0ll << u"12:00 2"_s;
    // 11:00 on staff 1 would run 70 minutes into the 11:30 booking.
    QTest::newRow("a time just taken") << u"11:00"_s << 1ll << u"409 slot_taken"_s;
    // Staff 2's first start is 11:00, as freeTimes shows.
    QTest::newRow("the second member's day not begun") << u"10:30"_s << 2ll << u"409 slot_taken"_s;
    // 10:10 is not on the 30-minute grid, so it is refused like a taken slot.
    QTest::newRow("not a slot start") << u"10:10"_s << 0ll << u"409 slot_taken"_s;
}

void TestBookingOps::rescheduling()
{
    QFETCH(QString, time);
    QFETCH(qint64, resource);
    const qint64 id = m_shop.addBooking(7, u"10:00"_s, 70, u"confirmed"_s, 1, 1);
    QVERIFY(m_shop.addBooking(7, u"11:30"_s, 70, u"confirmed"_s, 1, 1));  // the one that took 11:00 on staff 1
    auto s = store();
    const Booking before = booking(id);
    const auto got = wait<std::optional<Booking>>([&](auto done) {
        s->reschedule(before, addDays(taipeiToday(), 7), resource ? std::optional<qint64>(resource) : std::nullopt, time,
                      this, done);
    });
    QVERIFY(got);
    if (!got->ok()) {
        QTEST(failure(got->error()), "expected");
        // Every refusal here turns into the same user message through bookingErrorText.
        QCOMPARE(booking::bookingErrorText(got->error()), u"這個時段剛剛被訂走了，請改選其他時段。"_s);
        // A refused move leaves the stored start time unchanged.
        QCOMPARE(booking(id).startAt, before.startAt);
        return;
    }
    QVERIFY(got->value());
    const Booking &b = *got->value();
    // resourceId prints as 0 when the booking has none.
    QTEST(u"%1 %2"_s.arg(b.start().toString(u"HH:mm"_s)).arg(b.resourceId.value_or(0)), "expected");
    QCOMPARE(b.durationMin(), 70);
    QCOMPARE(b.resourceName, b.resourceId == 2 ? u"阿凱"_s : u"小安"_s);
}

BookingData::NewBooking TestBookingOps::newBooking(const QString &time, std::optional<qint64> resource,
                                                  const QString &key) const
{
    // Books service 1 on day 7 for a fixed customer; requestKey is what makes a repeated request
    // count as one booking.
    BookingData::NewBooking b;
    b.serviceId = 1;
    b.resourceId = resource;
    b.date = addDays(taipeiToday(), 7);
    b.time = time;
    b.customerName = u"林小姐"_s;
    b.phone = u"0912-000-111"_s;
    b.requestKey = key;
    return b;
}

void TestBookingOps::creating_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("resource");  // 0: the Worker chooses
    QTest::addColumn<QString>("expected");  // "HH:mm resource status minutes" or the failure

    // With no staff member asked for, 10:00 goes to staff 1, the first one free. 60 is the
    // service's minutes.
    QTest::newRow("a free time, the first free staff member") << u"10:00"_s << 0ll << u"10:00 1 confirmed 60"_s;
    QTest::newRow("the staff member asked for") << u"11:00"_s << 2ll << u"11:00 2 confirmed 60"_s;
    // The 12:00 booking on staff 1 holds 11:30, since a 60-minute start there would run into it.
    QTest::newRow("a time held by a booking, its buffer included") << u"11:30"_s << 1ll << u"409 slot_taken"_s;
    QTest::newRow("the second member's day not begun") << u"10:30"_s << 2ll << u"409 slot_taken"_s;
    QTest::newRow("not a slot start") << u"10:10"_s << 0ll << u"409 slot_taken"_s;
}

void TestBookingOps::creating()
{
    QFETCH(QString, time);
    QFETCH(qint64, resource);
    QVERIFY(m_shop.addBooking(7, u"12:00"_s, 70, u"confirmed"_s, 1, 1));
    auto s = store();
    QSignalSpy pulses(&s->catalogue(), &core::BookingCatalogue::bookingsChanged);
    const auto got = wait<std::optional<Booking>>([&](auto done) {
        // Each row sends its data tag as its request key, so no two rows share a key.
        s->createBooking(newBooking(time, resource ? std::optional<qint64>(resource) : std::nullopt, QString::fromUtf8(QTest::currentDataTag())), this, done);
    });
    QVERIFY(got);
    if (!got->ok()) {
        QTEST(failure(got->error()), "expected");
        // A refused create must not pulse bookingsChanged.
        QCOMPARE(pulses.count(), 0);
        return;
    }
    QVERIFY(got->value());
    const Booking &b = *got->value();
    QTEST(u"%1 %2 %3 %4"_s.arg(b.start().toString(u"HH:mm"_s)).arg(b.resourceId.value_or(0)).arg(b.status).arg(b.serviceMinutes.value_or(0)),
          "expected");
    QCOMPARE(b.customerName, u"林小姐"_s);
    QCOMPARE(pulses.count(), 1);
}

void TestBookingOps::oneKeyBooksOnce_data()
{
    // 21000 ms of delay is expected to outlast the store's own wait, making the first create fail
    // with a network error even though the booking was stored.
    QTest::addColumn<int>("lateMs");  // the first answer held back after the booking is stored
    QTest::addColumn<bool>("timedOut");

    QTest::newRow("answered") << 0 << false;
    QTest::newRow("the answer timed out after the booking was stored") << 21000 << true;
}

void TestBookingOps::oneKeyBooksOnce()
{
    QFETCH(int, lateMs);
    QFETCH(bool, timedOut);
    if (lateMs)
        QVERIFY(m_shop.putKv(u"switches"_s, u"{\"booking_create_late\":%1}"_s.arg(lateMs).toUtf8()));
    auto s = store();
    const auto first = wait<std::optional<Booking>>(
        [&](auto done) { s->createBooking(newBooking(u"10:00"_s, 1, u"same-key"_s + QString::fromUtf8(QTest::currentDataTag())), this, done); }, 30000);
    QVERIFY(first);
    QCOMPARE(!first->ok(), timedOut);
    if (timedOut)
        QVERIFY(std::holds_alternative<NetworkException>(first->error()));
    // Clears the delay so the retry is answered at once.
    QVERIFY(m_shop.putKv(u"switches"_s, "{}"));

    const auto again = wait<std::optional<Booking>>(
        [&](auto done) { s->createBooking(newBooking(u"10:00"_s, 1, u"same-key"_s + QString::fromUtf8(QTest::currentDataTag())), this, done); });
    QVERIFY(again && again->ok() && again->value());
    // Counts the bookings sharing this start time. 1 proves the same key did not create a second
    // booking, even after a timeout.
    QCOMPARE(m_shop.bookingColumn(again->value()->id, u"(SELECT COUNT(*) FROM bookings b WHERE b.start_at = bookings.start_at)"_s),
             u"1"_s);
    // Only an answered first attempt has a booking to compare; the timed-out one has none.
    if (!timedOut)
        QCOMPARE(again->value()->id, first->value()->id);

    // A new key is a new attempt: the time is gone.
    const auto other = wait<std::optional<Booking>>(
        [&](auto done) { s->createBooking(newBooking(u"10:00"_s, 1, u"other-key"_s), this, done); });
    // A new key is a fresh request, and 10:00 on staff 1 is now taken.
    QVERIFY(other && !other->ok());
    QCOMPARE(failure(other->error()), u"409 slot_taken"_s);
}

void TestBookingOps::quoting_data()
{
    QTest::addColumn<qint64>("variant");  // 0: none
    QTest::addColumn<bool>("addon");
    QTest::addColumn<qint64>("resource");  // 0: none
    QTest::addColumn<int>("quantity");
    // For example, variant 1 with the add-on, staff 2 and two people: 90+30=120 minutes and
    // 1100+500=1600, plus staff 2's 15 minutes and 200, gives 135 and 1800; twice that is 3600.
    QTest::addColumn<QString>("expected");  // "minutes unit amount | id:minutes:unit …"

    const QString staff = u" | 1:60:800 2:75:1000"_s;
    QTest::newRow("the service alone") << 0ll << false << 0ll << 1 << u"60 800 800"_s + staff;
    QTest::newRow("a variant replaces length and price") << 1ll << false << 0ll << 1 << u"90 1100 1100 | 1:90:1100 2:105:1300"_s;
    QTest::newRow("an add-on adds its own") << 0ll << true << 0ll << 1 << u"90 1300 1300 | 1:90:1300 2:105:1500"_s;
    QTest::newRow("a staff member's adjustment") << 0ll << false << 2ll << 1 << u"75 1000 1000"_s + staff;
    QTest::newRow("two people pay twice") << 1ll << true << 2ll << 2 << u"135 1800 3600 | 1:120:1600 2:135:1800"_s;
}

void TestBookingOps::quoting()
{
    QFETCH(qint64, variant);
    QFETCH(bool, addon);
    QFETCH(qint64, resource);
    QFETCH(int, quantity);
    // Replaces the catalogue with one known service, so every figure comes from this JSON.
    // staff_adjust gives staff 2 an extra 200 and 15 minutes.
    QVERIFY(m_shop.putKv(u"services"_s, R"([
 {"id":1,"name":"剪髮","duration_min":60,"price":800,"slot_interval_min":30,"resource_mode":"choose",
  "resource_ids":[1,2],"capacity":1,"active":true,"variants":[{"id":1,"name":"長髮","duration_min":90,"price":1100}],
  "addon_ids":[1],"staff_adjust":{"2":{"price":200,"minutes":15}}}])"));
    auto s = store();
    BookingData::SlotQuery q;
    q.serviceId = 1;
    if (variant)
        q.variantId = variant;
    if (addon)
        q.addonIds = {1};
    if (resource)
        q.resourceId = resource;
    q.quantity = quantity;
    const auto got = wait<BookingQuote>([&](auto done) { s->quote(q, this, done); });
    QVERIFY(got && got->ok());
    const BookingQuote &b = got->value();
    QStringList resources;
    // Each staff member's own length and unit price, listed after the "|".
    for (const auto &r : b.resources)
        resources << u"%1:%2:%3"_s.arg(r.id).arg(r.duration).arg(r.unitPrice);
    QTEST(u"%1 %2 %3 | %4"_s.arg(b.duration).arg(b.unitPrice).arg(b.amount).arg(resources.join(u' ')), "expected");
}

QTEST_MAIN(TestBookingOps)
#include "tst_booking_ops.moc"
