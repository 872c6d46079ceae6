// The staff roster client: the lenient readers, the edit body, the periods
// and texts, and the requests over real HTTP against the stand-in (a canned
// Worker for the replies the stand-in never gives).
#include "booking_fixture.h"
#include "canned_http_server.h"
#include "core/open_requests.h"
#include "features/staff/data/staff_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using Canned = testsupport::CannedHttpServer;
using bookingtest::kWaitMs;
using bookingtest::wait;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QList<qint64> idsOf(const QList<StaffMember> &list)
{
    QList<qint64> out;
    for (const auto &m : list)
        out << m.id;
    return out;
}

const QString kContact = u"U0000000000000000000000000000c0de"_s;

} // namespace

class TestStaffApi : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void memberReaders_data();
    void memberReaders();
    void labels_data();
    void labels();
    void performanceItems_data();
    void performanceItems();
    void updateBody_data();
    void updateBody();
    void errorTexts_data();
    void errorTexts();
    void periods_data();
    void periods();
    void smallTexts();
    void recipients();
    void openRequestRepeats();

    void rosterFromTheStandin();
    void createOnTheStandin();
    void createAlreadyStaffNotInRoster_data();
    void createAlreadyStaffNotInRoster();
    void createWithoutRecord();
    void updateAndDelete();
    void unchangedEditSendsNothing();
    void performance();
    void versionGate_data();
    void versionGate();
    void resourceLinks_data();
    void resourceLinks();
};

// Seeds the shared salon once for the whole run. The names passed here are the same kv names that
// putKv and the SQL below use. The conversation row makes kContact a contact who has written but
// is not on the roster. Because of it, creating kContact succeeds with lineName 美美, while an id
// with no such row gets contact_not_found.
void TestStaffApi::initTestCase()
{
    startSalon({u"resources"_s, u"staff_members"_s});
    // A LINE contact who has written to the shop but is not on the roster.
    QVERIFY(m_standin->sql(u"INSERT INTO conversations(workspace_id, line_user_id, display_name) VALUES(1, '%1', '美美')"_s
                               .arg(kContact)));
}

void TestStaffApi::cleanupTestCase()
{
    stopSalon();
}

// Runs before every test. It restores the seeded status and sets worker_version back to 0.13.1.
// That is above the 0.10.0 floor that versionGate's rows show staffSupported needs, so a test that
// changes versions leaves nothing behind for the next one.
void TestStaffApi::init()
{
    restoreSeeded({u"status"_s});
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
}

// ---- records

void TestStaffApi::memberReaders_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("handoff");
    QTest::addColumn<qint64>("resourceId"); // -1: none
    // Absent keys fall back to the defaults: active true, handoff false and no resource.
    // memberReaders also checks that notify_booking defaults to true in every row.
    QTest::newRow("missing flags") << QByteArray("{}") << true << false << qint64(-1);
    // Each of the text forms "0", "no" and "false" reads as false, and so does the number 0.
    QTest::newRow("text 0") << QByteArray(R"({"active":"0"})") << false << false << qint64(-1);
    QTest::newRow("text no") << QByteArray(R"({"active":"no"})") << false << false << qint64(-1);
    QTest::newRow("text false") << QByteArray(R"({"active":"false"})") << false << false << qint64(-1);
    QTest::newRow("number 0") << QByteArray(R"({"active":0})") << false << false << qint64(-1);
    // Any nonzero number counts as true, and text "TRUE" counts as true regardless of case.
    QTest::newRow("number 2") << QByteArray(R"({"active":2})") << true << false << qint64(-1);
    QTest::newRow("TRUE text") << QByteArray(R"({"notify_handoff":"TRUE"})") << true << true << qint64(-1);
    // Empty text, blank text and null all give no resource, while numeric text is parsed. A real
    // number is cut down rather than rounded: 12.7 gives 12, not 13.
    QTest::newRow("empty resource") << QByteArray(R"({"resource_id":""})") << true << false << qint64(-1);
    QTest::newRow("blank resource") << QByteArray(R"({"resource_id":"  "})") << true << false << qint64(-1);
    QTest::newRow("text resource") << QByteArray(R"({"resource_id":"12"})") << true << false << qint64(12);
    QTest::newRow("real resource") << QByteArray(R"({"resource_id":12.7})") << true << false << qint64(12);
    QTest::newRow("null resource") << QByteArray(R"({"resource_id":null})") << true << false << qint64(-1);
}

void TestStaffApi::memberReaders()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, active);
    QFETCH(bool, handoff);
    QFETCH(qint64, resourceId);
    // Each row is parsed once, checked field by field, and then round-tripped.
    const StaffMember m = StaffMember::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(m.active, active);
    QCOMPARE(m.notifyHandoff, handoff);
    // notify_booking appears in no row, so this proves its default of true.
    QCOMPARE(m.notifyBooking, true);
    QCOMPARE(m.resourceId.value_or(-1), resourceId);
    // Written back, every key is there and it reads the same.
    QCOMPARE(m.toJson().size(), 14);
    // Equality after the round trip means the written form reads back to the same values, whatever
    // lenient form the row started from.
    QCOMPARE(StaffMember::fromJson(m.toJson()), m);
}

void TestStaffApi::labels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    // The label is the trimmed name. It falls back to the trimmed line_name when the name is
    // blank. When both are blank it is the fixed 員工. A numeric name becomes its text, so 12 gives
    // "12".
    QTest::newRow("name") << QByteArray(R"({"name":" 小安 ","line_name":"Ann"})") << u"小安"_s;
    QTest::newRow("blank name") << QByteArray(R"({"name":"  ","line_name":" 櫃台 "})") << u"櫃台"_s;
    QTest::newRow("both blank") << QByteArray(R"({"name":"","line_name":"  "})") << u"員工"_s;
    QTest::newRow("number name") << QByteArray(R"({"name":12})") << u"12"_s;
}

void TestStaffApi::labels()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    QCOMPARE(StaffMember::fromJson(QJsonDocument::fromJson(json).object()).label(), label);
}

void TestStaffApi::performanceItems_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("rows");
    // items may arrive as a JSON list encoded inside a string, and that string is parsed. Any
    // other text, a broken list, a number or a missing key all give zero rows.
    QTest::newRow("list in text") << QByteArray(R"({"items":"[{\"id\":3}]"})") << 1;
    QTest::newRow("other text") << QByteArray(R"({"items":"nothing"})") << 0;
    QTest::newRow("broken list text") << QByteArray(R"({"items":" [{"})") << 0;
    QTest::newRow("number") << QByteArray(R"({"items":5})") << 0;
    // Elements that are not objects are dropped: [1,{"id":2}] keeps only the object, so the count
    // is 1.
    QTest::newRow("number and object") << QByteArray(R"({"items":[1,{"id":2}]})") << 1;
    QTest::newRow("missing") << QByteArray("{}") << 0;
}

void TestStaffApi::performanceItems()
{
    QFETCH(QByteArray, json);
    QFETCH(int, rows);
    const StaffPerformance p = StaffPerformance::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(p.items.size(), rows);
    // None of the rows carries totals, so bookings stays 0 and truncated stays false.
    QCOMPARE(p.totals.bookings, 0);
    QVERIFY(!p.truncated);
}

void TestStaffApi::updateBody_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("body");
    // This is the record every row starts from. The body holds only the fields that differ once
    // text is trimmed.
    const QByteArray base = R"({"id":3,"name":"小安","note":"早班","line_user_id":"U1","resource_id":4})";
    // No change, and changes of spaces alone, both give an empty body.
    QTest::newRow("nothing") << base << base << QByteArray("{}");
    QTest::newRow("spaces only") << base << QByteArray(R"({"id":3,"name":"  小安 ","note":"早班 ","line_user_id":"U1","resource_id":4})")
                                 << QByteArray("{}");
    // A changed name is sent trimmed. A note cleared to empty is sent as "" rather than left out.
    QTest::newRow("name and note trimmed") << base
                                           << QByteArray(R"({"id":3,"name":" 安安 ","note":"","line_user_id":"U1","resource_id":4})")
                                           << QByteArray(R"({"name":"安安","note":""})");
    // line_user_id goes from U1 to U9 and resource_id from 4 to 7, yet neither appears in the
    // body. Only the flags are sent.
    QTest::newRow("flags") << base
                           << QByteArray(R"({"id":3,"name":"小安","note":"早班","active":false,"notify_handoff":true,"line_user_id":"U9","resource_id":7})")
                           << QByteArray(R"({"active":false,"notify_handoff":true})");
    // In this row line_user_id and resource_id are missing from the edited JSON altogether, and
    // they are still absent from the body.
    QTest::newRow("notify flags off") << base
                                      << QByteArray(R"({"id":3,"name":"小安","note":"早班","notify_booking":false,"notify_all_bookings":true})")
                                      << QByteArray(R"({"notify_booking":false,"notify_all_bookings":true})");
}

void TestStaffApi::updateBody()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, body);
    const StaffMember b = StaffMember::fromJson(QJsonDocument::fromJson(before).object());
    const StaffMember e = StaffMember::fromJson(QJsonDocument::fromJson(edited).object());
    // updateBody is called on the edited copy and given the record as it was before.
    QCOMPARE(e.updateBody(b), QJsonDocument::fromJson(body).object());
}

void TestStaffApi::errorTexts_data()
{
    QTest::addColumn<QString>("kind"); // api, network, other
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // forbidden always gives its fixed text and ignores the server's message. For the other codes,
    // a message from the server wins unless it is empty or the generic 發生錯誤. In those two cases
    // the code picks its own text, and an unknown code keeps the message.
    QTest::newRow("forbidden beats its message") << u"api"_s << u"forbidden"_s << u"不行"_s << u"你的帳號沒有這個權限"_s;
    QTest::newRow("server message first") << u"api"_s << u"not_found"_s << u"早就刪了"_s << u"早就刪了"_s;
    QTest::newRow("not_found default message") << u"api"_s << u"not_found"_s << u"發生錯誤"_s
                                               << u"找不到這位員工，可能已被刪除。"_s;
    QTest::newRow("already_staff empty message") << u"api"_s << u"already_staff"_s << QString() << u"這位已經是員工了。"_s;
    QTest::newRow("contact_not_found") << u"api"_s << u"contact_not_found"_s << u"發生錯誤"_s
                                       << u"這個 LINE 帳號還沒有傳過訊息給官方帳號，請對方先傳任一訊息。"_s;
    QTest::newRow("staff_linked") << u"api"_s << u"staff_linked"_s << u"發生錯誤"_s
                                  << u"這位員工已經連結到其他人員，請先解除那邊的連結。"_s;
    QTest::newRow("other code") << u"api"_s << u"server"_s << u"發生錯誤"_s << u"發生錯誤"_s;
    // Network and other errors pass their message through unchanged.
    QTest::newRow("network") << u"network"_s << QString() << u"連不上雲端客服"_s << u"連不上雲端客服"_s;
    QTest::newRow("other") << u"other"_s << QString() << u"讀不懂回覆"_s << u"讀不懂回覆"_s;
}

void TestStaffApi::errorTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // error starts as OtherError and is replaced according to kind. Status is 409 in every api
    // row, so the text shown depends only on code and message.
    ApiError error = OtherError{message};
    if (kind == "api"_L1) {
        ApiException e;
        e.error = code;
        e.message = message;
        e.status = 409;
        error = e;
    } else if (kind == "network"_L1) {
        error = NetworkException{message};
    }
    QCOMPARE(staffErrorText(error), text);
}

void TestStaffApi::periods_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start"); // invalid: none chosen
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QDate none;
    // The today period runs from today to today.
    QTest::newRow("today") << int(StaffPeriod::today) << QDate(2025, 6, 15) << none << none << u"2025-06-15"_s
                           << u"2025-06-15"_s;
    // 2025-06-15 is a Sunday, and its week runs from Monday 06-09 to that Sunday. Weeks therefore
    // start on Monday, and a Monday gives the same week.
    QTest::newRow("a Sunday's week") << int(StaffPeriod::week) << QDate(2025, 6, 15) << none << none << u"2025-06-09"_s
                                     << u"2025-06-15"_s;
    QTest::newRow("a Monday's week") << int(StaffPeriod::week) << QDate(2025, 6, 9) << none << none << u"2025-06-09"_s
                                     << u"2025-06-15"_s;
    // In the leap year 2024, the month of February runs from 02-01 to 02-29.
    QTest::newRow("leap February") << int(StaffPeriod::month) << QDate(2024, 2, 10) << none << none << u"2024-02-01"_s
                                   << u"2024-02-29"_s;
    // When the start falls after the end, the two dates are swapped.
    QTest::newRow("custom swapped") << int(StaffPeriod::custom) << QDate(2025, 6, 15) << QDate(2025, 3, 10)
                                    << QDate(2025, 3, 1) << u"2025-03-01"_s << u"2025-03-10"_s;
    // These two rows agree with capping the end at 365 days after the start. 2024-01-01 plus 365
    // days is 2024-12-31, because 2024 is a leap year, so the end gets cut. 2025-01-01 plus 365
    // days is exactly 2026-01-01, so the next row is kept whole.
    QTest::newRow("custom two years") << int(StaffPeriod::custom) << QDate(2025, 6, 15) << QDate(2024, 1, 1)
                                      << QDate(2026, 1, 1) << u"2024-01-01"_s << u"2024-12-31"_s;
    QTest::newRow("custom one year") << int(StaffPeriod::custom) << QDate(2025, 6, 15) << QDate(2025, 1, 1)
                                     << QDate(2026, 1, 1) << u"2025-01-01"_s << u"2026-01-01"_s;
    // With no dates chosen the range falls back to today. With only a start, the range is that
    // single day.
    QTest::newRow("custom none chosen") << int(StaffPeriod::custom) << QDate(2025, 6, 15) << none << none
                                        << u"2025-06-15"_s << u"2025-06-15"_s;
    QTest::newRow("custom start only") << int(StaffPeriod::custom) << QDate(2025, 6, 15) << QDate(2025, 6, 1) << none
                                       << u"2025-06-01"_s << u"2025-06-01"_s;
}

void TestStaffApi::periods()
{
    QFETCH(int, period);
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Data columns cannot hold optionals, so an invalid QDate stands for "not chosen" and becomes
    // nullopt here.
    const auto opt = [](const QDate &d) { return d.isValid() ? std::optional<QDate>(d) : std::nullopt; };
    const StaffRange range = staffPeriodRange(StaffPeriod(period), today, opt(start), opt(end));
    const auto query = staffPeriodQuery(range);
    // The query has exactly two pairs, from then to, written as yyyy-MM-dd.
    QCOMPARE(query, (QList<std::pair<QString, QString>>{{u"from"_s, from}, {u"to"_s, to}}));
}

void TestStaffApi::smallTexts()
{
    // Negative minutes clamp to 0. Under an hour shows minutes only, and whole hours leave the
    // minutes out. 65 splits into 1 hour and 5 minutes.
    QCOMPARE(fmtStaffMinutes(-5), u"0 分"_s);
    QCOMPARE(fmtStaffMinutes(45), u"45 分"_s);
    QCOMPARE(fmtStaffMinutes(120), u"2 小時"_s);
    QCOMPARE(fmtStaffMinutes(65), u"1 小時 5 分"_s);

    // A 12-character id is shown whole. A 33-character id keeps its first 5 and last 4 characters
    // around an ellipsis.
    QCOMPARE(shortLineUserId(u"U12345678901"_s), u"U12345678901"_s);
    QCOMPARE(shortLineUserId(u"U4af2c0de91b7e5a3c6d8f01234567801"_s), u"U4af2…7801"_s);

    // A missing name and a blank name both ask for a name. 40 characters pass and 41 are refused.
    QCOMPARE(validateStaffName(std::nullopt), u"請輸入員工姓名"_s);
    QCOMPARE(validateStaffName(u"   "_s), u"請輸入員工姓名"_s);
    QCOMPARE(validateStaffName(QString(40, u'安')), QString());
    QCOMPARE(validateStaffName(QString(41, u'安')), u"最多 40 個字"_s);
    // Counted in code points: 40 characters outside the basic plane pass.
    QCOMPARE(validateStaffName(QString::fromUcs4(std::u32string(40, U'\U0001F600').c_str(), 40)), QString());

    // An empty current version is shown as 舊版 in the upgrade text, which names 0.10.0 as the
    // version required.
    QCOMPARE(staffUpgradeBody(QString()),
             u"「員工名單」需要雲端客服 0.10.0 以上（目前 舊版）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s);
    QCOMPARE(labelOf(StaffPeriod::custom), u"自訂區間"_s);
}

void TestStaffApi::recipients()
{
    // Member 1 is active with every flag and a resource, so it lands in all three lists. Member 2
    // is inactive and is left out everywhere, despite its handoff flag. Member 3 has
    // notify_booking off, so it is left out of both booking lists even though it has a resource.
    // Member 4 has neither flags nor a resource. Member 5 has a resource and all-bookings set.
    const QList<StaffMember> members{
        StaffMember::fromJson(object(R"({"id":1,"notify_handoff":true,"notify_all_bookings":true,"resource_id":3})")),
        StaffMember::fromJson(object(R"({"id":2,"active":false,"notify_handoff":true,"resource_id":4})")),
        StaffMember::fromJson(object(R"({"id":3,"notify_booking":false,"resource_id":5})")),
        StaffMember::fromJson(object(R"({"id":4})")),
        StaffMember::fromJson(object(R"({"id":5,"resource_id":6,"notify_all_bookings":true})")),
    };
    const StaffRecipients r = StaffRecipients::of(members);
    QCOMPARE(idsOf(r.handoff), (QList<qint64>{1}));
    // Both booking lists come out as 1 and 5. 3 is absent because notify_booking is off, and 4 is
    // absent from own bookings because it has no resource.
    QCOMPARE(idsOf(r.allBookings), (QList<qint64>{1, 5}));
    QCOMPARE(idsOf(r.ownBookings), (QList<qint64>{1, 5}));
}

void TestStaffApi::openRequestRepeats()
{
    // This is the shared staff request. The guard empties it on exit so no later test sees a
    // leftover id.
    OpenRequest &request = OpenRequest::staff();
    const auto clear = qScopeGuard([&] { request.set(std::nullopt); });
    // The first open happens before the spy exists. Only the repeat, with the identical key and
    // id, is counted, and it must still emit changed, at least twice.
    StaffNav::open(u"1"_s, 7);
    QSignalSpy changed(&request, &OpenRequest::changed);
    StaffNav::open(u"1"_s, 7);
    QVERIFY(changed.size() >= 2);
    // take hands back the id stored under that key.
    QCOMPARE(request.take(u"1"_s), std::optional<qint64>(7));
}

// ---- over HTTP

void TestStaffApi::rosterFromTheStandin()
{
    // The StaffApi wraps the owner's signed-in WorkerApi, which reaches the seeded server over
    // real HTTP.
    const StaffApi api(m_owner.api.get());
    auto r = wait<QList<StaffMember>>([&](auto done) { api.list(this, done); });
    QVERIFY(r && r->ok());
    // The demo salon: 林小安 linked to her designer resource, 張助理 inactive last.
    QCOMPARE(idsOf(r->value()), (QList<qint64>{1, 2, 3, 5, 6, 4}));
    QCOMPARE(r->value().at(0).resourceId, std::optional<qint64>(1));
    QCOMPARE(r->value().at(0).resourceName, u"林小安"_s);
    QCOMPARE(r->value().at(0).lineName, u"小安 Ann"_s);
    QVERIFY(!r->value().at(1).resourceId);
    QVERIFY(!r->value().at(5).active);

    // The stored order is 1 (inactive), 5, 2, then a string. The result is 2 and 5 by id, then 1,
    // and the string element is dropped.
    putKv(u"staff_members"_s, uR"([{"id":1,"active":false},{"id":5},{"id":2,"active":true},"junk"])"_s);
    r = wait<QList<StaffMember>>([&](auto done) { api.list(this, done); });
    QVERIFY(r && r->ok());
    QCOMPARE(idsOf(r->value()), (QList<qint64>{2, 5, 1}));
}

void TestStaffApi::createOnTheStandin()
{
    const StaffApi api(m_owner.api.get());
    // The three flags go, in order, to all bookings, own bookings and handoff, as the body checked
    // in createWithoutRecord shows. The name is sent trimmed, and lineName comes from the
    // conversation row inserted in initTestCase.
    auto r = wait<StaffApi::Created>([&](auto done) { api.create(kContact, u" 美美姐 "_s, false, true, true, this, done); });
    QVERIFY(r);
    QVERIFY2(r->ok(), qPrintable(r->errorText()));
    QVERIFY(!r->value().alreadyStaff);
    QCOMPARE(r->value().member.name, u"美美姐"_s);
    QCOMPARE(r->value().member.lineName, u"美美"_s);
    QVERIFY(r->value().member.notifyHandoff);
    QVERIFY(!r->value().member.notifyAllBookings);
    const qint64 id = r->value().member.id;

    // Again: the Worker refuses and the roster gives the member.
    r = wait<StaffApi::Created>([&](auto done) { api.create(kContact, u"別名"_s, false, true, false, this, done); });
    QVERIFY(r && r->ok());
    QVERIFY(r->value().alreadyStaff);
    QCOMPARE(r->value().member.id, id);
    QCOMPARE(r->value().member.name, u"美美姐"_s);

    // Someone who never wrote to the shop.
    r = wait<StaffApi::Created>([&](auto done) { api.create(u"Unobody"_s, u"路人"_s, false, true, false, this, done); });
    QVERIFY(r && !r->ok());
    QCOMPARE(staffErrorText(r->error()), u"這個 LINE 帳號還沒有傳過訊息給官方帳號，請對方先傳任一訊息。"_s);
}

void TestStaffApi::createAlreadyStaffNotInRoster_data()
{
    // The canned server refuses the POST with already_staff, but its roster holds only someone
    // else. The client cannot find the member, so it reports an error. It uses the default text
    // when the refusal has no message and the server's own message when it has one.
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("no message") << QByteArray(R"({"ok":false,"error":"already_staff"})") << u"這位已經是員工了。"_s;
    QTest::newRow("own message") << QByteArray(R"({"ok":false,"error":"already_staff","message":"他已在名單"})")
                                 << u"他已在名單"_s;
}

void TestStaffApi::createAlreadyStaffNotInRoster()
{
    QFETCH(QByteArray, refusal);
    QFETCH(QString, text);
    Canned server;
    QVERIFY(server.listen());
    // Every request other than POST gets the roster, which has no entry for Ume.
    server.setHandler([&](const Canned::Request &r) {
        if (r.method == "POST")
            return Canned::Response::json(409, refusal);
        return Canned::Response::json(200, R"({"ok":true,"items":[{"id":9,"line_user_id":"Uother"}]})");
    });
    // The WorkerApi is built over the owner's controller but aimed at the canned server, and it is
    // owned here. The StaffApi only borrows it, so it must outlive api.
    std::unique_ptr<WorkerApi> worker(WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    const StaffApi api(worker.get());
    const auto r = wait<StaffApi::Created>([&](auto done) { api.create(u"Ume"_s, u"我"_s, false, true, false, this, done); });
    QVERIFY(r && !r->ok());
    QCOMPARE(staffErrorText(r->error()), text);
}

void TestStaffApi::createWithoutRecord()
{
    Canned server;
    QVERIFY(server.listen());
    // The handler captures roster by reference, so assigning to it later changes what following
    // GETs return.
    QByteArray roster = R"({"ok":true,"items":[{"id":9,"line_user_id":"Uother"},{"id":10,"line_user_id":"Ume","name":"我"}]})";
    server.setHandler([&](const Canned::Request &r) {
        if (r.method == "POST")
            return Canned::Response::json(200, R"({"ok":true})");
        return Canned::Response::json(200, roster);
    });
    std::unique_ptr<WorkerApi> worker(WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    const StaffApi api(worker.get());
    // The POST succeeds without a record. The client then reads the roster and picks the entry
    // whose line_user_id matches, which is 10 and not 9.
    auto r = wait<StaffApi::Created>([&](auto done) { api.create(u"Ume"_s, u" 我 "_s, true, false, true, this, done); });
    QVERIFY(r && r->ok());
    QCOMPARE(r->value().member.id, 10);
    QVERIFY(!r->value().alreadyStaff);
    // This is the first request, the POST. The name is trimmed, and the flags true, false, true
    // land on notify_all_bookings, notify_booking and notify_handoff.
    QCOMPARE(QJsonDocument::fromJson(server.requests().first().body).object(),
             object(R"({"line_user_id":"Ume","name":"我","notify_booking":false,"notify_all_bookings":true,"notify_handoff":true})"));

    // Once the roster is empty, the member created a moment ago cannot be found, and the client
    // reports that the Worker returned no staff record.
    roster = R"({"ok":true,"items":[]})";
    r = wait<StaffApi::Created>([&](auto done) { api.create(u"Ume"_s, u"我"_s, false, true, false, this, done); });
    QVERIFY(r && !r->ok());
    QCOMPARE(staffErrorText(r->error()), u"雲端客服沒有回傳員工資料，請重新整理後再試"_s);
}

void TestStaffApi::updateAndDelete()
{
    const StaffApi api(m_owner.api.get());
    auto roster = wait<QList<StaffMember>>([&](auto done) { api.list(this, done); });
    QVERIFY(roster && roster->ok());
    // The first entry in the roster is member 1, who is linked to resource 1.
    const StaffMember ann = roster->value().first();
    QCOMPARE(ann.id, 1);

    // Only the fields set in Changes differ in the copy that copyWith makes.
    StaffMember::Changes c;
    c.name = u" 安安 "_s;
    c.notifyHandoff = true;
    // update is given both the old and the edited member. The name is sent trimmed, and the reply
    // carries the saved record.
    const auto saved = wait<StaffMember>([&](auto done) { api.update(ann, ann.copyWith(c), this, done); });
    QVERIFY(saved && saved->ok());
    QCOMPARE(saved->value().name, u"安安"_s);
    QVERIFY(saved->value().notifyHandoff);
    // The rename renamed her resource.
    QCOMPARE(saved->value().resourceName, u"安安"_s);
    // This reads the stored JSON directly, to prove the rename reached the resource data and not
    // just the reply.
    const auto resources = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'resources'"_s);
    QVERIFY(resources && resources->contains(u"\"安安\""_s));

    // Deleting her unlinks the resource, which stays.
    const auto gone = wait<ApiNothing>([&](auto done) { api.remove(1, this, done); });
    QVERIFY(gone && gone->ok());
    std::optional<ApiResult<QJsonObject>> list;
    // The raw GET goes through the owner's api. The callback fills list, and QTRY waits for it.
    m_owner.api->get(u"/v1/resources"_s, this, [&](const ApiResult<QJsonObject> &r) { list = r; });
    QTRY_VERIFY_WITH_TIMEOUT(list.has_value(), kWaitMs);
    QVERIFY(list->ok());
    // The first resource is still resource 1, and its staff_member_id is now null.
    const QJsonObject first = list->value().value("items"_L1).toArray().first().toObject();
    QCOMPARE(first.value("id"_L1).toInt(), 1);
    QVERIFY(first.value("staff_member_id"_L1).isNull());

    // Deleting the same member a second time gives not_found.
    const auto again = wait<ApiNothing>([&](auto done) { api.remove(1, this, done); });
    QVERIFY(again && !again->ok());
    QCOMPARE(staffErrorText(again->error()), u"找不到這位員工，可能已被刪除。"_s);
}

void TestStaffApi::unchangedEditSendsNothing()
{
    Canned server;
    QVERIFY(server.listen());
    // Every request gets ok:true and no record.
    server.answerAlways(Canned::Response::json(200, R"({"ok":true})"));
    std::unique_ptr<WorkerApi> worker(WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    const StaffApi api(worker.get());
    const StaffMember m = StaffMember::fromJson(object(R"({"id":4,"name":"小張","note":""})"));
    StaffMember::Changes spaces;
    // A change of spaces alone makes an empty body, so no request goes out and the result equals
    // the original.
    spaces.name = u" 小張  "_s;
    auto r = wait<StaffMember>([&](auto done) { api.update(m, m.copyWith(spaces), this, done); });
    QVERIFY(r && r->ok());
    QCOMPARE(r->value(), m);
    QVERIFY(server.requests().isEmpty());

    // A reply without the record gives the edited copy.
    StaffMember::Changes off;
    off.active = false;
    r = wait<StaffMember>([&](auto done) { api.update(m, m.copyWith(off), this, done); });
    QVERIFY(r && r->ok());
    QVERIFY(!r->value().active);
    // Exactly one PUT is sent, to the member's path, and it carries only the changed flag.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("PUT"));
    QCOMPARE(server.requests().first().target, QByteArray("/v1/staff-members/4"));
    QCOMPARE(QJsonDocument::fromJson(server.requests().first().body).object(), object(R"({"active":false})"));
}

void TestStaffApi::performance()
{
    const StaffApi api(m_owner.api.get());
    // The custom range runs 30 days either side of today. That is well under the 365-day cap, so
    // the reply's from and to match the range as built.
    const StaffRange range = staffPeriodRange(StaffPeriod::custom, QDate::currentDate(), QDate::currentDate().addDays(-30),
                                              QDate::currentDate().addDays(30));
    const auto r = wait<StaffPerformance>([&](auto done) { api.performance(1, range, this, done); });
    QVERIFY(r);
    QVERIFY2(r->ok(), qPrintable(r->errorText()));
    QCOMPARE(r->value().from, range.first.toString(u"yyyy-MM-dd"_s));
    QCOMPARE(r->value().to, range.last.toString(u"yyyy-MM-dd"_s));
    // Member 1 is linked to resource 1, and her bookings are counted through that resource.
    QCOMPARE(r->value().resourceId, std::optional<qint64>(1));
    // The demo book gives her bookings in these two months.
    QVERIFY(r->value().totals.bookings > 0);
    // There is one item per booking in the totals.
    QCOMPARE(r->value().items.size(), r->value().totals.bookings);

    // Member 2 has no resource. The request still succeeds, with no resource and zero bookings.
    const auto unlinked = wait<StaffPerformance>([&](auto done) { api.performance(2, range, this, done); });
    QVERIFY(unlinked && unlinked->ok());
    QVERIFY(!unlinked->value().resourceId);
    QCOMPARE(unlinked->value().totals.bookings, 0);

    // An unknown id gives not_found.
    const auto missing = wait<StaffPerformance>([&](auto done) { api.performance(99, range, this, done); });
    QVERIFY(missing && !missing->ok());
    QCOMPARE(staffErrorText(missing->error()), u"找不到這位員工，可能已被刪除。"_s);
}

void TestStaffApi::versionGate_data()
{
    QTest::addColumn<QString>("status");    // the status's version; "-" for none
    QTest::addColumn<QString>("workspace"); // the workspace record's; "-" for none
    QTest::addColumn<bool>("supported");
    // The status version is compared with 0.10.0 as numbers: 0.9.9 is below it even though it
    // sorts above it as text. When the status has a version, it wins over the workspace record.
    QTest::newRow("current") << u"0.13.1"_s << u"0.13.1"_s << true;
    QTest::newRow("exactly 0.10.0") << u"0.10.0"_s << u"0.9.0"_s << true;
    QTest::newRow("0.9.9") << u"0.9.9"_s << u"0.13.1"_s << false;
    QTest::newRow("1.0") << u"1.0"_s << u"-"_s << true;
    // The workspace record's version is used only when the status version is empty.
    QTest::newRow("empty status falls back") << u""_s << u"0.10.2"_s << true;
    QTest::newRow("empty status, old record") << u""_s << u"0.9.9"_s << false;
    QTest::newRow("neither") << u"-"_s << u"-"_s << false;
}

void TestStaffApi::versionGate()
{
    QFETCH(QString, status);
    QFETCH(QString, workspace);
    QFETCH(bool, supported);
    setVersions(status, workspace);
    // A fresh sign-in, so the controller reads the versions that setVersions just wrote.
    testsupport::Member m;
    QVERIFY(signInOwner(m));
    QCOMPARE(staffSupported(m.controller.get()), supported);
    // Viewing and editing rights do not depend on the version: the owner keeps both even where
    // staff is unsupported.
    QVERIFY(canViewStaff(m.controller.get()));
    QVERIFY(canEditStaff(m.controller.get()));
}

void TestStaffApi::resourceLinks_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("carried");
    QTest::newRow("0.10.0 carries the link, null too") << u"0.10.0"_s << true;
    QTest::newRow("0.9.5 leaves unlinked ones bare") << u"0.9.5"_s << false;
}

void TestStaffApi::resourceLinks()
{
    QFETCH(QString, version);
    QFETCH(bool, carried);
    // The version in the status decides how the server writes resources that have no link.
    putKv(u"status"_s, u"{\"version\":\"%1\"}"_s.arg(version));
    // Resource 1 is linked to member 1. Resource 2 has no staff_member_id key at all.
    putKv(u"resources"_s, uR"([{"id":1,"name":"林小安","type":"staff","staff_member_id":1},{"id":2,"name":"包廂","type":"room"}])"_s);
    std::optional<ApiResult<QJsonObject>> list;
    m_owner.api->get(u"/v1/resources"_s, this, [&](const ApiResult<QJsonObject> &r) { list = r; });
    QTRY_VERIFY_WITH_TIMEOUT(list.has_value(), kWaitMs);
    QVERIFY(list->ok());
    const QJsonArray items = list->value().value("items"_L1).toArray();
    QCOMPARE(items.at(0).toObject().value("staff_member_id"_L1).toInt(), 1);
    // From 0.10.0 the unlinked resource carries staff_member_id as null. With 0.9.5 the key is
    // left out.
    QCOMPARE(items.at(1).toObject().contains("staff_member_id"_L1), carried);
    if (carried)
        QVERIFY(items.at(1).toObject().value("staff_member_id"_L1).isNull());

    // A member linked to one resource cannot be linked to another.
    std::optional<ApiResult<QJsonObject>> put;
    // This tries to link resource 2 to member 1, who is already linked to resource 1. The server
    // answers 409, which maps to the staff_linked text.
    m_owner.api->put(u"/v1/resources/2"_s, object(R"({"name":"包廂","type":"staff","staff_member_id":1})"), this,
                     [&](const ApiResult<QJsonObject> &r) { put = r; });
    QTRY_VERIFY_WITH_TIMEOUT(put.has_value(), kWaitMs);
    QVERIFY(put->apiException());
    QCOMPARE(put->apiException()->status, 409);
    QCOMPARE(staffErrorText(put->error()), u"這位員工已經連結到其他人員，請先解除那邊的連結。"_s);
}

QTEST_MAIN(TestStaffApi)
#include "tst_staff_api.moc"
