// The broadcast editor against the stand-in over real HTTP: the segment its
// audience makes, the count (latest answer wins), saving, the send flows
// (quota and force, refusals, schedule checks), the test send and the
// read-only rules, with its waits on a test clock.
#include "canned_http_server.h"
#include "late_answer.h"
#include "features/broadcast/data/broadcast_api.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_view.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/shared/customer_views.h"
#include "value_controls.h"
#include "user_input.h"
#include "waits.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::waitFor;
using broadcast::Audience;
using broadcast::BirthdayMode;
using broadcast::BroadcastEditorView;
using broadcast::VisitMode;
using models::broadcast::Broadcast;
using models::broadcast::BroadcastMessage;
using models::customers::CustomerSegment;

namespace {

// Upper bound in real milliseconds for every QTRY and dialog wait here. HTTP answers arrive in
// real time, while the editor's own timers run only when a test advances m_clock.
constexpr int kWaitMs = 20000;

// Typing as an input method commits it (key clicks carry Latin-1 only).
void typeInto(QWidget *field, const QString &text)
{
    // Only QLineEdit and QPlainTextEdit are handled. Any other widget gets no text, and later
    // checks would then see an empty body.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->insert(text);
    else if (auto *area = qobject_cast<QPlainTextEdit *>(field))
        area->insertPlainText(text);
}

using AudienceEdit = std::function<void(Audience &)>;

// QJsonObject keeps its keys sorted, so the compact text lists them alphabetically. That is why
// the expected strings read, for example, blocked_only before include_blocked, even where the
// stored JSON put them the other way round.
QString segmentText(const CustomerSegment &s)
{
    return QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
}

// Sets only the text field and leaves the rest of the message default. create() uses it as the one
// message every created broadcast carries.
BroadcastMessage textMessage(const QString &body)
{
    BroadcastMessage m;
    m.text = body;
    return m;
}

} // namespace

// Registers the std::function alias with the meta-type system, so QTest::addColumn<AudienceEdit>
// and QFETCH can carry an audience edit in a data row.
Q_DECLARE_METATYPE(AudienceEdit)

class TestBroadcastEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void segmentFromState_data();
    void segmentFromState();
    void segmentFromControls();
    void storedBlockedOnlyIsKept();
    void missingServiceStaysRemovable();
    void newEditorSavesThenUpdates();
    void latestCountWins();
    void zeroCount();
    void sampleTexts_data();
    void sampleTexts();
    void drafts();
    void sendQuotaThenForce();
    void sendRefusals_data();
    void sendRefusals();
    void scheduleChecks();
    void testSend();
    void readOnly_data();
    void readOnly();
    void followsSending();
    void pickedNames();
    void tagRowsFollowTheStore();
    void addedTagChipPlaced_data();
    void addedTagChipPlaced();
    void suggestedTagsShowWhole_data();
    void suggestedTagsShowWhole();
    void wheelLeavesTheAudience();
    void whenChoiceFillsItsRow_data();
    void whenChoiceFillsItsRow();
    void screenshots();

private:
    // Holds what the last open() recorded. closed stays empty until onClose fires and then holds
    // its changed flag. dialog is a QPointer, so it turns null once the dialog is destroyed.
    struct Opened {
        BroadcastEditorView *view = nullptr;
        std::optional<bool> closed;
        QPointer<QWidget> dialog;
    };
    // Opens an editor in the window; answers go to m_opened.
    BroadcastEditorView *open(const std::optional<Broadcast> &broadcast, core::WorkerApi *worker = nullptr,
                              const std::optional<models::broadcast::MessageQuota> &quota = std::nullopt);
    void settle();
    Broadcast create(const QString &title, const CustomerSegment &segment);
    // Returns the first listed broadcast with the given status, or nullopt if the list call fails
    // or none matches.
    std::optional<Broadcast> seeded(const QString &status);
    QAbstractButton *dialogButton(const QString &name);
    QString notice() const;

    // Started once for the whole test case. Each test's cleanup resets its switches rather than
    // restarting the process.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
    std::unique_ptr<core::BroadcastApi> m_broadcasts;
    std::unique_ptr<core::CustomerApi> m_customers;
    std::unique_ptr<QWidget> m_window;
    // Recreated in every init(). The view's count delay and poll timers are driven by it, so
    // nothing fires until a test calls advanceMs.
    std::unique_ptr<core::TestClock> m_clock;
    Opened m_opened;
};

void TestBroadcastEditor::initTestCase()
{
    // QCOMPARE against an empty QString makes any error text returned by start() fail the test
    // with that text shown.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    // The broadcast and customer APIs built next share this member's API object, so every direct
    // call in the tests is made as this signed-in member.
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_broadcasts = std::make_unique<core::BroadcastApi>(m_member.api.get());
    m_customers = std::make_unique<core::CustomerApi>(m_member.api.get());
}

void TestBroadcastEditor::cleanupTestCase()
{
    // Torn down so that the window, and any editor view parented to it, goes before the APIs and
    // member it was built from. The process goes last.
    m_window.reset();
    m_broadcasts.reset();
    m_customers.reset();
    m_member.reset();
    m_standin.reset();
}

void TestBroadcastEditor::init()
{
    // A fresh test clock at a fixed moment per test. Month defaults and the schedule checks then
    // never depend on the real time.
    m_clock = std::make_unique<core::TestClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    // Shown at a fixed size so isVisibleTo, grab() and geometry checks see a laid-out window.
    // Width tests resize it afterwards.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1200, 900);
    m_window->show();
    // Clears the view pointer left from the last test. Its view died with the old window, so
    // open() must not delete it again.
    m_opened = {};
}

void TestBroadcastEditor::cleanup()
{
    // The notice is hidden before the window goes, then the clock. The order keeps the notice from
    // outliving its window.
    kit::hideFloatingNotice(m_window.get());
    m_window.reset();
    m_clock.reset();
    // Clears any fault a test switched on in the server process, such as the 500 on the preview
    // route in zeroCount, so it cannot leak into the next test.
    QVERIFY(m_standin->setSwitches("{}"));
}

BroadcastEditorView *TestBroadcastEditor::open(const std::optional<Broadcast> &broadcast, core::WorkerApi *worker,
                                               const std::optional<models::broadcast::MessageQuota> &quota)
{
    // Deletes the previous view before building a new one, as screenshots does twice per loop.
    // Resetting m_opened drops its closed flag and dialog too.
    delete m_opened.view;
    m_opened = {};
    // With a worker, both APIs talk to that canned server instead of the member's real API. The
    // customer API follows the same choice.
    const core::BroadcastApi api(worker ? worker : m_member.api.get());
    const core::CustomerApi customers(worker ? worker : m_member.api.get());
    broadcast::BroadcastEditorInputs inputs;
    inputs.workspace = m_member.controller.get();
    inputs.broadcasts = &api;
    inputs.customers = &customers;
    // A null broadcast opens a new, unsaved editor. A null quota leaves the editor without quota
    // data.
    inputs.broadcast = broadcast ? &*broadcast : nullptr;
    inputs.quota = quota ? &*quota : nullptr;
    inputs.clock = m_clock.get();
    // Records the changed flag the editor reports when it closes. It is true after a save or send
    // (newEditorSavesThenUpdates, followsSending) and false for an untouched read-only view.
    inputs.onClose = [this](bool changed) { m_opened.closed = changed; };
    // openBroadcastEditor is typed to return a widget; the cast relies on it being the editor
    // view.
    auto *view = static_cast<BroadcastEditorView *>(broadcast::openBroadcastEditor(inputs, m_window.get()));
    // Keeps only the most recent dialog. Tests clear m_opened.dialog before expecting a new one,
    // so dialogButton waits for it instead of finding the old one.
    connect(view, &BroadcastEditorView::dialogOpened, this, [this](QWidget *d) { m_opened.dialog = d; });
    // Sized to the window, so a width set with m_window->resize reaches the editor's layout.
    view->resize(m_window->size());
    view->show();
    m_opened.view = view;
    return view;
}

// Lets the count's wait fire and its answer arrive.
void TestBroadcastEditor::settle()
{
    // Advancing exactly kCountDelayMs fires the pending count. The QTRY then waits in real time
    // for its HTTP answer to clear counting().
    m_clock->advanceMs(BroadcastEditorView::kCountDelayMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_opened.view->counting(), kWaitMs);
}

Broadcast TestBroadcastEditor::create(const QString &title, const CustomerSegment &segment)
{
    // waitFor runs the call and waits for its callback. A failed or missing answer gives a default
    // Broadcast, which every caller catches with QVERIFY(id > 0).
    const auto r = waitFor<Broadcast>([&](QObject *c, auto done) {
        m_broadcasts->create(title, segment, {textMessage(u"您好"_s)}, c, done);
    });
    return r && r->ok() ? r->value() : Broadcast{};
}

std::optional<Broadcast> TestBroadcastEditor::seeded(const QString &status)
{
    // The first broadcast in list order with a matching status wins.
    const auto r = waitFor<QList<Broadcast>>([&](QObject *c, auto done) { m_broadcasts->list(c, done); });
    if (!r || !r->ok())
        return std::nullopt;
    for (const Broadcast &b : r->value()) {
        if (b.status == status)
            return b;
    }
    return std::nullopt;
}

QAbstractButton *TestBroadcastEditor::dialogButton(const QString &name)
{
    // Waits until a dialog has been reported and is visible, and returns null on timeout so the
    // caller's QVERIFY fails. Only the latest dialog is searched for the named button.
    if (!QTest::qWaitFor([this] { return !m_opened.dialog.isNull() && m_opened.dialog->isVisible(); }, kWaitMs))
        return nullptr;
    return m_opened.dialog->findChild<QAbstractButton *>(name);
}

QString TestBroadcastEditor::notice() const
{
    return kit::floatingNoticeText(m_window.get());
}

// ---- the audience as a segment

void TestBroadcastEditor::segmentFromState_data()
{
    // The stored segment is read first, then the edit is applied, and sent is the compact JSON the
    // audience produces.
    QTest::addColumn<QString>("stored");  // the segment the broadcast was saved with
    QTest::addColumn<AudienceEdit>("edit");
    QTest::addColumn<QString>("sent");
    const AudienceEdit none = [](Audience &) {};
    QTest::newRow("nothing: every follower") << QString() << none << u"{}"_s;
    // With no stored days, switching to recent visits gives 60 days.
    QTest::newRow("recent visits") << QString() << AudienceEdit([](Audience &a) { a.visit = VisitMode::within; })
                                   << uR"({"last_visit_within_days":60})"_s;
    // The 45 days stored for one visit mode carry over when the mode switches, becoming
    // last_visit_before_days 45.
    QTest::newRow("long away, days kept from the other mode")
        << uR"({"last_visit_within_days":45})"_s << AudienceEdit([](Audience &a) { a.visit = VisitMode::before; })
        << uR"({"last_visit_before_days":45})"_s;
    QTest::newRow("never visited") << QString() << AudienceEdit([](Audience &a) { a.visit = VisitMode::never; })
                                   << uR"({"never_visited":true})"_s;
    QTest::newRow("birthday this month")
        << QString() << AudienceEdit([](Audience &a) { a.birthday = BirthdayMode::current; })
        << uR"({"birthday_month":"current"})"_s;
    QTest::newRow("birthday in March") << QString() << AudienceEdit([](Audience &a) {
        a.birthday = BirthdayMode::month;
        a.birthdayMonth = 3;
    }) << uR"({"birthday_month":3})"_s;
    // Toggling 5 twice removes it, so the services are 2 and 9, sorted ascending. The customer ids
    // keep the order given, 9 then 4.
    QTest::newRow("services ascending, customers in pick order")
        << QString() << AudienceEdit([](Audience &a) {
               a.toggleService(5);
               a.toggleService(2);
               a.toggleService(9);
               a.toggleService(5);
               a.customerIds = {9, 4};
           })
        << uR"({"customer_ids":[9,4],"service_ids":[2,9]})"_s;
    // The blocked switch on yields include_blocked alone, with no blocked_only.
    QTest::newRow("tags, visits, bookings, blocked") << QString() << AudienceEdit([](Audience &a) {
        a.tagsAny = {u"VIP"_s};
        a.tagsAll = {u"回購"_s, u"染髮"_s};
        a.excludeTags = {u"黑名單"_s};
        a.minVisits = 3;
        a.bookedWithinDays = 14;
        a.setBlockedSwitch(true);
    }) << uR"({"booked_within_days":14,"exclude_tags":["黑名單"],"include_blocked":true,"min_visits":3,"tags_all":["回購","染髮"],"tags_any":["VIP"]})"_s;
    QTest::newRow("a stored 'blocked only' stays as it is")
        << uR"({"include_blocked":true,"blocked_only":true,"tags_any":["VIP"]})"_s << none
        << uR"({"blocked_only":true,"include_blocked":true,"tags_any":["VIP"]})"_s;
    // Turning the switch off drops both blocked keys, leaving an empty segment.
    QTest::newRow("the blocked switch off clears both")
        << uR"({"blocked_only":true})"_s << AudienceEdit([](Audience &a) { a.setBlockedSwitch(false); }) << u"{}"_s;
    // Only service_ids are reordered, from 4,1 to 1,4. Customer ids 7,3 keep their stored order,
    // and the other keys pass through.
    QTest::newRow("stored conditions come back unchanged")
        << uR"({"birthday_month":"current","customer_ids":[7,3],"min_visits":2,"never_visited":true,"service_ids":[4,1]})"_s
        << none << uR"({"birthday_month":"current","customer_ids":[7,3],"min_visits":2,"never_visited":true,"service_ids":[1,4]})"_s;
}

void TestBroadcastEditor::segmentFromState()
{
    QFETCH(QString, stored);
    QFETCH(AudienceEdit, edit);
    Audience a = Audience::fromSegment(CustomerSegment::fromJson(QJsonValue(stored)), 12);
    edit(a);
    // QTEST compares against the sent column of the current data row.
    QTEST(segmentText(a.segment()), "sent");
}

void TestBroadcastEditor::segmentFromControls()
{
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    QCOMPARE(view->audience().birthdayMonth, 12);  // the month the editor opened in
    auto *minVisits = view->findChild<QCheckBox *>(u"broadcastMinVisitsBox"_s);
    auto *booked = view->findChild<QCheckBox *>(u"broadcastBookedBox"_s);
    QVERIFY(minVisits && booked);
    // Checking each box adds its condition with a default, 30 booked days and 2 visits. Unchecking
    // removes the key again, and re-checking gives 2 once more.
    minVisits->click();
    booked->click();
    QCOMPARE(segmentText(view->segment()), uR"({"booked_within_days":30,"min_visits":2})"_s);
    minVisits->click();
    booked->click();
    QCOMPARE(segmentText(view->segment()), u"{}"_s);
    minVisits->click();
    QCOMPARE(segmentText(view->segment()), uR"({"min_visits":2})"_s);
    // Every audience edit counts again, once, after the wait.
    const int before = view->countRequests();
    // The blocked switch is the audience edit here. One millisecond short of the delay sends
    // nothing; the last millisecond sends exactly one request.
    view->blockedSwitch()->click();
    m_clock->advanceMs(BroadcastEditorView::kCountDelayMs - 1);
    QCOMPARE(view->countRequests(), before);
    m_clock->advanceMs(1);
    QCOMPARE(view->countRequests(), before + 1);
    // The answer comes over real HTTP, so the wait is in real time while the segment already holds
    // the new key.
    QTRY_VERIFY_WITH_TIMEOUT(!view->counting(), kWaitMs);
    QCOMPARE(segmentText(view->segment()), uR"({"include_blocked":true,"min_visits":2})"_s);
}

void TestBroadcastEditor::storedBlockedOnlyIsKept()
{
    const Broadcast stored =
        create(u"封鎖名單"_s, CustomerSegment::fromJson(QJsonValue(uR"({"blocked_only":true,"include_blocked":true})"_s)));
    QVERIFY(stored.id > 0);
    QVERIFY(stored.segment.blockedOnly);
    BroadcastEditorView *view = open(stored);
    settle();
    QVERIFY(view->blockedSwitch()->isChecked());
    bool saved = false;
    // The callback gets the saved id. It counts as saved only when the id equals the stored one,
    // so an update passes and a new record would not.
    view->save(false, [&](std::optional<qint64> id) { saved = id == stored.id; });
    QTRY_VERIFY_WITH_TIMEOUT(saved, kWaitMs);
    const auto reread = waitFor<Broadcast>([&](QObject *c, auto done) { m_broadcasts->get(stored.id, c, done); });
    QVERIFY(reread && reread->ok());
    // Never widened to every customer.
    QCOMPARE(segmentText(reread->value().segment), uR"({"blocked_only":true,"include_blocked":true})"_s);
    // Turning the switch off from a stored blocked-only segment clears both keys.
    view->blockedSwitch()->click();
    QCOMPARE(segmentText(view->segment()), u"{}"_s);
}

void TestBroadcastEditor::missingServiceStaysRemovable()
{
    // Service 987654 is not one the server knows. The editor must still show it, and let it be
    // removed, from the stored ids alone.
    const Broadcast stored = create(u"舊服務"_s, CustomerSegment::fromJson(QJsonValue(uR"({"service_ids":[1,987654]})"_s)));
    QVERIFY(stored.id > 0);
    BroadcastEditorView *view = open(stored);
    settle();
    // Services load after opening, so the chip checks wait for them first.
    QTRY_VERIFY_WITH_TIMEOUT(!view->services().isEmpty(), kWaitMs);
    const QList<std::pair<QString, bool>> chips = view->serviceChips();
    QVERIFY(chips.size() >= 2);
    // The unknown id gets a chip labelled "#" plus the id, placed after the known service. Both
    // chips carry the flag, as the count_if of 2 shows.
    QCOMPARE(chips.last(), (std::pair<QString, bool>{u"#987654"_s, true}));
    QCOMPARE(std::count_if(chips.begin(), chips.end(), [](const auto &c) { return c.second; }), 2);
    auto *missing = qobject_cast<widgets::CustomerChip *>(view->serviceChip(u"#987654"_s));
    QVERIFY(missing && missing->removeButton());
    missing->removeButton()->click();
    // Removing the unknown chip leaves only service 1 in the segment and removes the chip itself.
    QCOMPARE(segmentText(view->segment()), uR"({"service_ids":[1]})"_s);
    QCOMPARE(view->serviceChip(u"#987654"_s), nullptr);
}

void TestBroadcastEditor::newEditorSavesThenUpdates()
{
    BroadcastEditorView *view = open(std::nullopt);
    // A null broadcast gives the "new" header and one empty text draft. No count is requested
    // before the clock moves.
    QCOMPARE(view->headerTitle(), u"新增群發"_s);
    QCOMPARE(view->drafts().size(), 1);
    QCOMPARE(view->drafts().first().message.type, u"text"_s);
    QCOMPARE(view->countRequests(), 0);
    m_clock->advanceMs(0);  // counted at once, without the wait
    QCOMPARE(view->countRequests(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(view->count().has_value(), kWaitMs);

    // Nothing typed: refused before anything is sent.
    std::optional<std::optional<qint64>> first;
    // No wait follows this save, so the empty-body refusal must call back with nullopt before
    // save() returns.
    view->save(false, [&](std::optional<qint64> id) { first = id; });
    QVERIFY(first && !*first);
    QCOMPARE(notice(), u"第 1 則：訊息內容不可空白"_s);

    typeInto(view->messageEditors().first()->bodyField(), u"十二月會員日"_s);
    // The surrounding spaces are trimmed, as the record's title shows after the save.
    view->setName(u"  會員日  "_s);
    first.reset();
    view->save(false, [&](std::optional<qint64> id) { first = id; });
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), kWaitMs);
    QVERIFY(first->has_value());
    QCOMPARE(notice(), u"已儲存草稿"_s);
    // After the first save the editor holds a record, switches to the edit header, and sets the
    // changed flag. Back then reports closed(true).
    QCOMPARE(view->headerTitle(), u"編輯群發"_s);
    QCOMPARE(view->record()->title, u"會員日"_s);
    QVERIFY(view->changedFlag());
    std::optional<std::optional<qint64>> second;
    // The second save takes the other bool. It must call back with the same id as the first.
    view->save(true, [&](std::optional<qint64> id) { second = id; });
    QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), kWaitMs);
    QCOMPARE(*second, *first);  // an update of the same broadcast
    view->backButton()->click();
    QCOMPARE(m_opened.closed, std::optional<bool>(true));
}

void TestBroadcastEditor::latestCountWins()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // The canned server answers the preview route by body. A body without tags_any gets 120 and is
    // held back; a body with tags_any gets 7 at once. Every other route gets an empty item list.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (!r.target.startsWith("/v1/broadcasts/preview"))
            return R::json(200, R"({"ok":true,"items":[]})");
        const bool withTag = r.body.contains("tags_any");
        R answer = R::json(200, withTag ? R"({"ok":true,"count":7,"sample":[]})" : R"({"ok":true,"count":120,"sample":[]})");
        answer.held = !withTag;  // the older audience answers last
        return answer;
    });
    // Points the member's controller at the canned server's URL. The unique_ptr owns the resulting
    // API for this test.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    BroadcastEditorView *view = open(std::nullopt, api.get());
    // The opening count goes out at once and its 120 answer is held. The tag edit then starts a
    // second count after the delay.
    m_clock->advanceMs(0);
    view->editAudience([](Audience &a) { a.tagsAny = {u"VIP"_s}; });
    m_clock->advanceMs(BroadcastEditorView::kCountDelayMs);
    QCOMPARE(view->countRequests(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!view->counting(), kWaitMs);
    // Only the newer request has been answered, so the count shows 7.
    QCOMPARE(view->count(), std::optional<qint64>(7));
    // The answer to the first audience arrives now and is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(worker.heldCount(), 1, kWaitMs);
    const int sent = worker.answersSent();
    // Releasing the held answer delivers the older 120 after 7. The count must stay 7 and counting
    // must stay false.
    worker.releaseHeld();
    QCOMPARE(worker.answersSent(), sent + 1);
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(view->count(), std::optional<qint64>(7));
    QVERIFY(!view->counting());
}

void TestBroadcastEditor::zeroCount()
{
    BroadcastEditorView *view = open(std::nullopt);
    // With no count yet, the send button stays enabled.
    QVERIFY(view->sendButton()->isEnabled());  // no count yet: sending stays possible
    settle();
    // The server counts 0 for this lone id, and no name is found for it.
    view->editAudience([](Audience &a) { a.customerIds = {987654321}; });
    settle();
    QCOMPARE(view->count(), std::optional<qint64>(0));
    // A zero count disables sending and shows the zero note. The picked chip falls back to "#"
    // plus the id.
    QVERIFY(!view->sendButton()->isEnabled());
    QVERIFY(view->zeroNote()->isVisibleTo(view));
    QCOMPARE(view->countText()->text(), u"0 人"_s);
    QCOMPARE(view->pickedChips(), QStringList{u"#987654321"_s});
    // A failed count keeps the last one and says so.
    QVERIFY(m_standin->setSwitches(R"({"broadcasts_preview":500})"));
    view->editAudience([](Audience &a) { a.customerIds = {}; });
    settle();
    QCOMPARE(view->count(), std::optional<qint64>(0));
    QVERIFY(view->countError().has_value());
    // The error shows in a named callout whose message begins with the fixed prefix; the previous
    // count of 0 is still shown.
    auto *error = view->findChild<kit::Callout *>(u"broadcastCountError"_s);
    QVERIFY(error && error->isVisibleTo(view));
    QVERIFY(error->message().startsWith(u"無法計算人數："_s));
}

void TestBroadcastEditor::sampleTexts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("shown");
    const QString rule = u"只會傳給已加好友、且綁定 LINE 的顧客"_s;
    // With no sample, the line is the rule alone, the hover is empty and the count reads 0.
    QTest::newRow("no sample") << 0 << 0 << rule << QString() << u"0 人"_s;
    QTest::newRow("three") << 3 << 3 << u"顧客1、顧客2、顧客3・"_s + rule << u"顧客1、顧客2、顧客3"_s << u"3 人"_s;
    // The line names the first three samples and adds the "等人" suffix once the count exceeds
    // three. Here 4 people with 3 samples gets it, while 3 with 3 does not.
    QTest::newRow("four: 等人") << 4 << 3 << u"顧客1、顧客2、顧客3 等人・"_s + rule << u"顧客1、顧客2、顧客3"_s
                              << u"4 人"_s;
    // The hover lists up to ten names. With 10 samples it ends on the tenth name; with 12 samples
    // and 1,234 people it adds "…" after ten. The count shows thousands separators, so 1234 reads
    // "1,234 人".
    QTest::newRow("ten, no ellipsis") << 10 << 10 << u"顧客1、顧客2、顧客3 等人・"_s + rule
                                      << u"顧客1、顧客2、顧客3、顧客4、顧客5、顧客6、顧客7、顧客8、顧客9、顧客10"_s << u"10 人"_s;
    QTest::newRow("1,234: ten names and …") << 1234 << 12 << u"顧客1、顧客2、顧客3 等人・"_s + rule
                                            << u"顧客1、顧客2、顧客3、顧客4、顧客5、顧客6、顧客7、顧客8、顧客9、顧客10、…"_s
                                            << u"1,234 人"_s;
}

void TestBroadcastEditor::sampleTexts()
{
    QFETCH(int, count);
    QFETCH(int, samples);
    QJsonArray sample;
    // Samples are numbered from 1, named 顧客1 and onward, each with a matching LINE user id.
    for (int i = 1; i <= samples; ++i)
        sample.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"顧客%1"_s.arg(i)}, {u"line_user_id"_s, u"U%1"_s.arg(i)}});
    const QByteArray answer =
        QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"count"_s, count}, {u"sample"_s, sample}}).toJson();
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        // The answer is captured by reference and used only while this function's server runs.
        return r.target.startsWith("/v1/broadcasts/preview") ? R::json(200, answer) : R::json(200, R"({"ok":true,"items":[]})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    BroadcastEditorView *view = open(std::nullopt, api.get());
    // Before the first count answer, the count shows a dash.
    QCOMPARE(view->countText()->text(), u"— 人"_s);
    settle();
    QTEST(view->sampleLine(), "line");
    QTEST(view->sampleTooltip(), "hover");
    QTEST(view->countText()->text(), "shown");
    // sampleName is the first sample's name. With no samples it falls back to a fixed default
    // name.
    QCOMPARE(view->sampleName(), samples ? u"顧客1"_s : u"陳美玲"_s);
}

void TestBroadcastEditor::drafts()
{
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    // With one draft, the add button shows, but the only editor offers no remove or move-up.
    QVERIFY(view->addButton()->isVisibleTo(view));
    QVERIFY(!view->messageEditors().first()->removeButton()->isVisibleTo(view));
    QVERIFY(!view->messageEditors().first()->moveUpButton()->isVisibleTo(view));
    // Three drafts is the limit, so the add button hides.
    view->addDraft(u"card"_s);
    view->addDraft(u"text"_s);
    QCOMPARE(view->drafts().size(), 3);
    QVERIFY(!view->addButton()->isVisibleTo(view));  // three at most
    const QList<broadcast::MessageEditor *> editors = view->messageEditors();
    // Editor object names count from 1, so the second editor is msg-2.
    QCOMPARE(editors.at(1)->objectName(), u"msg-2"_s);
    QVERIFY(editors.at(1)->moveUpButton()->isVisibleTo(view));
    QVERIFY(editors.at(0)->removeButton()->isVisibleTo(view));
    // The placeholder in the third body makes the broadcast personal.
    typeInto(editors.at(2)->bodyField(), u"{顧客名} 您好"_s);
    QVERIFY(view->personal());
    // Moving the third draft up puts draft id 3 at position 1. The same widget moves rather than
    // being rebuilt.
    editors.at(2)->moveUpButton()->click();
    QCOMPARE(view->drafts().at(1).id, 3);
    QCOMPARE(view->messageEditors().at(1), editors.at(2));  // the same editor, moved
    // validate() names the first failing draft by its 1-based position. Draft 1's text is empty.
    QCOMPARE(view->validate(), std::optional<QString>(u"第 1 則：訊息內容不可空白"_s));
    // Removing draft 1 leaves the typed text draft, then the empty card. The card now fails at
    // position 2 for lacking both title and body.
    view->messageEditors().first()->removeButton()->click();
    QCOMPARE(view->drafts().size(), 2);
    QCOMPARE(view->validate(), std::optional<QString>(u"第 2 則：卡片需要標題或內文"_s));
    QVERIFY(view->addButton()->isVisibleTo(view));
}

void TestBroadcastEditor::sendQuotaThenForce()
{
    // The seeded quota is below every follower: the first send is refused.
    const Broadcast stored = create(u"全體"_s, CustomerSegment{});
    QVERIFY(stored.id > 0);
    // The server's quota is passed to open(), so the editor can compare it with the count. The
    // warning tone of the hint follows from that comparison.
    const auto quota = waitFor<models::broadcast::MessageQuota>([&](QObject *c, auto done) { m_broadcasts->quota(c, done); });
    QVERIFY(quota && quota->ok());
    BroadcastEditorView *view = open(stored, nullptr, quota->value());
    settle();
    QVERIFY(view->quotaHint().has_value());
    QCOMPARE(view->quotaHint()->first, kit::StatusTone::warning);

    // Declining keeps the saved draft in the editor.
    view->sendButton()->click();
    // Sending asks for confirmation first. Only after yes does the quota question appear.
    QAbstractButton *yes = dialogButton(u"broadcastConfirmYes"_s);
    QVERIFY(yes);
    yes->click();
    QAbstractButton *no = dialogButton(u"broadcastQuotaNo"_s);
    QVERIFY(no);
    no->click();
    QVERIFY(!m_opened.closed);
    // The draft was saved before the send and stays a draft. The editor stays open and editable.
    QCOMPARE(view->record()->status, u"draft"_s);
    QVERIFY(!view->readOnly());

    // "仍要傳送" sends the same broadcast once more with force.
    m_opened.dialog.clear();
    view->sendButton()->click();
    yes = dialogButton(u"broadcastConfirmYes"_s);
    QVERIFY(yes);
    yes->click();
    QAbstractButton *force = dialogButton(u"broadcastQuotaYes"_s);
    QVERIFY(force);
    force->click();
    // A forced send closes the editor as changed. The notice gives the recipients and the
    // remaining quota.
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.closed, std::optional<bool>(true), kWaitMs);
    QVERIFY(notice().startsWith(u"開始傳送給 "_s));
    QVERIFY(notice().contains(u"，剩餘額度 "_s));
    const auto reread = waitFor<Broadcast>([&](QObject *c, auto done) { m_broadcasts->get(stored.id, c, done); });
    QVERIFY(reread && reread->ok());
    QVERIFY(reread->value().status == u"sending"_s || reread->value().status == u"sent"_s);
    // A count of 1 for this title checks that neither send attempt created a second broadcast.
    const auto all = waitFor<QList<Broadcast>>([&](QObject *c, auto done) { m_broadcasts->list(c, done); });
    QVERIFY(all && all->ok());
    QCOMPARE(std::count_if(all->value().begin(), all->value().end(), [](const Broadcast &b) { return b.title == u"全體"_s; }),
             1);
}

void TestBroadcastEditor::sendRefusals_data()
{
    // Each answer is a pair of status and body. Once the list runs out, the handler repeats its
    // last entry.
    QTest::addColumn<QByteArray>("answers");  // the send route's answers, in order
    QTest::addColumn<int>("expectedSends");
    QTest::addColumn<QString>("shown");
    // Two quota refusals: the first brings up the quota question, and the forced send is refused
    // again. The server's message is shown after the prefix.
    QTest::newRow("forced send refused again")
        << QByteArray(R"([[409,{"ok":false,"error":"quota_exceeded","message":"本月只剩 3 則。"}],)"
                      R"([409,{"ok":false,"error":"quota_exceeded","message":"本月只剩 3 則。"}]])")
        << 2 << u"傳送失敗：本月只剩 3 則。"_s;
    // A 403 shows a fixed permission message instead of the server's own text.
    QTest::newRow("front desk") << QByteArray(R"([[403,{"ok":false,"error":"forbidden","message":"no"}]])") << 1
                                << u"傳送失敗：你的帳號沒有這個權限"_s;
    QTest::newRow("other refusal") << QByteArray(R"([[409,{"ok":false,"error":"not_draft","message":"已經送出"}]])")
                                   << 1 << u"傳送失敗：已經送出"_s;
}

void TestBroadcastEditor::sendRefusals()
{
    QFETCH(QByteArray, answers);
    const QJsonArray list = QJsonDocument::fromJson(answers).array();
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    int sends = 0;
    worker.setHandler([&](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (r.target.startsWith("/v1/broadcasts/preview"))
            return R::json(200, R"({"ok":true,"count":12,"sample":[]})");
        if (r.target.endsWith("/send")) {
            // sends counts send requests and picks the answer at that index, clamped to the last
            // entry.
            const QJsonArray a = list.at(std::min<qsizetype>(sends++, list.size() - 1)).toArray();
            return R::json(a.at(0).toInt(), QJsonDocument(a.at(1).toObject()).toJson());
        }
        // Saves return a draft with id 41, so the editor's record keeps the id the sends go to.
        if (r.method == "PUT" || r.method == "POST")
            return R::json(200, R"({"ok":true,"broadcast":{"id":41,"status":"draft","messages":[{"type":"text","text":"您好"}]}})");
        return R::json(200, R"({"ok":true,"items":[]})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    // A draft with id 41 and one text message opens as an existing, sendable broadcast.
    Broadcast draft;
    draft.id = 41;
    draft.messages = {textMessage(u"您好"_s)};
    BroadcastEditorView *view = open(draft, api.get());
    settle();
    view->sendButton()->click();
    QAbstractButton *yes = dialogButton(u"broadcastConfirmYes"_s);
    QVERIFY(yes);
    yes->click();
    // Only the two-answer row gets the quota question. The dialog pointer is cleared before
    // forcing, so any later dialog would show at the final check.
    if (list.size() > 1) {
        QAbstractButton *force = dialogButton(u"broadcastQuotaYes"_s);
        QVERIFY(force);
        m_opened.dialog.clear();
        force->click();
    }
    QFETCH(int, expectedSends);
    QTRY_VERIFY_WITH_TIMEOUT(notice().startsWith(u"傳送失敗："_s), kWaitMs);
    QCOMPARE(sends, expectedSends);
    // After the refusal, the editor is no longer busy.
    QVERIFY(!view->busy());
    QTEST(notice(), "shown");
    QVERIFY(!m_opened.closed);  // the editor stays open with its draft
    QVERIFY(m_opened.dialog.isNull() || !m_opened.dialog->isVisible());  // no second quota question
    // The forced send went to the same broadcast.
    for (const auto &req : worker.requests()) {
        if (req.target.endsWith("/send"))
            QCOMPARE(req.target, "/v1/broadcasts/41/send"_ba);
    }
}

void TestBroadcastEditor::scheduleChecks()
{
    const Broadcast stored = create(u"排程"_s, CustomerSegment::fromJson(QJsonValue(uR"({"min_visits":3})"_s)));
    QVERIFY(stored.id > 0);
    BroadcastEditorView *view = open(stored);
    settle();
    // Schedule mode changes the send button's label.
    view->setScheduleMode(true);
    QCOMPARE(view->sendButton()->text(), u"排程群發"_s);
    // Without a chosen time, sending stops at a notice and opens no dialog.
    view->sendButton()->click();
    QCOMPARE(notice(), u"請選擇排程時間"_s);
    // An error snack wears the error colour, not the dark box of a success.
    {
        auto *box = m_window->findChild<QWidget *>(u"kitFloatingNotice"_s);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const QImage shown = box->grab().toImage();
        // Samples the notice's pixel at mid width, 15 pixels down, and expects the theme's error
        // container colour.
        QCOMPARE(shown.pixelColor(box->width() / 2, 15), theme::AppTheme::scheme().errorContainer);
    }
    QVERIFY(m_opened.dialog.isNull());
    // A time only 30 seconds past the test clock's now is still refused as not later than now.
    view->setScheduledAt(m_clock->now().addSecs(30));
    view->sendButton()->click();
    QCOMPARE(notice(), u"排程時間需要晚於現在"_s);
    QVERIFY(m_opened.dialog.isNull());
    // Back to "立即傳送" and on again: the time is still there.
    view->setScheduleMode(false);
    QCOMPARE(view->sendButton()->text(), u"立即群發"_s);
    view->setScheduleMode(true);
    QCOMPARE(view->scheduledAt(), std::optional<QDateTime>(m_clock->now().addSecs(30)));
    // The stand-in schedules against its own clock: two minutes from the real now.
    QDateTime at = QDateTime::currentDateTime().addSecs(3600);
    // Rebuilds the time from hour and minute only, dropping seconds and milliseconds. The reread
    // scheduledAt is then compared with exactly this value.
    at.setTime(QTime(at.time().hour(), at.time().minute()));
    // The test clock is set two minutes before the chosen time, so the editor's own check passes.
    m_clock->setNow(at.addSecs(-120));
    view->setScheduledAt(at);
    view->sendButton()->click();
    QAbstractButton *yes = dialogButton(u"broadcastConfirmYes"_s);
    QVERIFY(yes);
    // In schedule mode the confirmation button reads 排程.
    QCOMPARE(yes->text(), u"排程"_s);
    yes->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.closed, std::optional<bool>(true), kWaitMs);
    QVERIFY2(notice().startsWith(u"已排程，預計傳給 "_s), qPrintable(notice()));
    const auto reread = waitFor<Broadcast>([&](QObject *c, auto done) { m_broadcasts->get(stored.id, c, done); });
    QVERIFY(reread && reread->ok());
    QCOMPARE(reread->value().status, u"scheduled"_s);
    // The server now holds the broadcast as scheduled, at exactly the chosen time.
    QCOMPARE(reread->value().scheduledAt, std::optional<QDateTime>(at));
}

void TestBroadcastEditor::testSend()
{
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    typeInto(view->messageEditors().first()->bodyField(), u"測試"_s);
    // The refused ids have uppercase hex, one character too few (32 in all), or a lowercase
    // leading u. Each gets the same notice.
    for (const QString &bad : {u"U0123456789ABCDEF0123456789abcdef"_s, u"U0123456789abcdef0123456789abcde"_s,
                               u"u0123456789abcdef0123456789abcdef"_s}) {
        view->setTestRecipient(bad);
        view->testButton()->click();
        QCOMPARE(notice(), u"請貼上正確的 LINE userId（U 開頭，共 33 碼）"_s);
        // Each bad id is refused before any save.
        QVERIFY(!view->record());  // nothing saved
    }
    // The surrounding spaces are trimmed, and the 33-character id is accepted.
    view->setTestRecipient(u"  U0123456789abcdef0123456789abcdef "_s);
    view->testButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(notice(), u"已傳送測試訊息，請到 LINE 查看"_s, kWaitMs);
    // The test send saved the editor's draft first, so a record now exists, still a draft.
    QVERIFY(view->record());
    QCOMPARE(view->record()->status, u"draft"_s);
    QVERIFY(!view->busy());
}

void TestBroadcastEditor::readOnly_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("sent") << u"sent"_s;
    QTest::newRow("failed") << u"failed"_s;
    QTest::newRow("cancelled") << u"cancelled"_s;
}

void TestBroadcastEditor::readOnly()
{
    QFETCH(QString, status);
    std::optional<Broadcast> b = seeded(status);
    if (!b) {
        // The seed may lack the status: a draft cancelled here stands in.
        b = create(u"取消的"_s, CustomerSegment{});
        // Only this local copy gets the status; the server's copy stays a draft.
        b->status = status;
    }
    BroadcastEditorView *view = open(*b);
    settle();
    // A finished status opens read-only. It shows the status and audience cards but no name, save,
    // send or add controls, and disables the message editors.
    QVERIFY(view->readOnly());
    QCOMPARE(view->headerTitle(), b->displayTitle());
    QVERIFY(view->statusCard()->isVisibleTo(view));
    QVERIFY(!view->nameCard()->isVisibleTo(view));
    QVERIFY(!view->saveButton()->isVisibleTo(view));
    QVERIFY(!view->sendCard()->isVisibleTo(view));
    QVERIFY(!view->addButton()->isVisibleTo(view));
    QVERIFY(view->audienceCard()->isVisibleTo(view));
    QVERIFY(!view->messageEditors().first()->isEnabled());
    const int drafts = int(view->drafts().size());
    // Both edits are ignored in read-only mode: the draft count stays, and minVisits stays unset.
    view->addDraft(u"text"_s);
    view->editAudience([](Audience &a) { a.minVisits = 9; });
    QCOMPARE(int(view->drafts().size()), drafts);
    QCOMPARE(view->audience().minVisits, std::nullopt);
    // A finished broadcast is not polled.
    QVERIFY(!view->following());
    view->backButton()->click();
    // Nothing changed, so back reports closed(false).
    QCOMPARE(m_opened.closed, std::optional<bool>(false));
}

void TestBroadcastEditor::followsSending()
{
    const std::optional<Broadcast> sending = seeded(u"sending"_s);
    QVERIFY(sending);
    BroadcastEditorView *view = open(*sending);
    QCOMPARE(view->headerTitle(), sending->displayTitle());
    // Read again at once on opening; that read alone changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(view->following(), kWaitMs);
    m_clock->advanceMs(0);  // the first count
    // Opening alone leaves the changed flag unset, while the progress line already shows.
    QVERIFY(!view->changedFlag());
    QVERIFY(view->statusCard()->isVisibleTo(view));
    auto *line = view->findChild<kit::Text *>(u"broadcastProgressLine"_s);
    QVERIFY(line && line->isVisibleTo(view));
    QVERIFY(line->text().startsWith(u"已處理 "_s));
    // Every 5 seconds of the test clock, once more.
    QCOMPARE(m_clock->pendingTimers(), 1);
    // One millisecond short of kPollMs nothing changes. The final millisecond starts the reread,
    // and its answer sets changed.
    m_clock->advanceMs(BroadcastEditorView::kPollMs - 1);
    QVERIFY(!view->changedFlag());
    m_clock->advanceMs(1);
    QTRY_VERIFY_WITH_TIMEOUT(view->changedFlag(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->following(), kWaitMs);
    QCOMPARE(m_clock->pendingTimers(), 1);  // one wait at a time
    view->backButton()->click();
    QCOMPARE(m_opened.closed, std::optional<bool>(true));
    // Back reports changed and stops the polling.
    QVERIFY(!view->following());
}

void TestBroadcastEditor::pickedNames()
{
    // 25 picked: only the first 20 names are read.
    const auto page = waitFor<models::customers::CustomerPage>([&](QObject *c, auto done) {
        core::CustomerApi::ListQuery q;
        q.limit = 25;
        m_customers->list(q, c, done);
    });
    QVERIFY(page && page->ok());
    QCOMPARE(page->value().items.size(), 25);
    QStringList ids;
    for (const auto &c : page->value().items)
        ids << QString::number(c.id);
    // The 25 listed ids are joined into the stored customer_ids.
    const Broadcast stored =
        create(u"指定"_s, CustomerSegment::fromJson(QJsonValue(u"{\"customer_ids\":[%1]}"_s.arg(ids.join(u","_s)))));
    BroadcastEditorView *view = open(stored);
    settle();
    // Names are read for the first 20 picked ids only. The 300 ms wait shows that no later read
    // adds more.
    QTRY_COMPARE_WITH_TIMEOUT(view->customerNames().size(), 20, kWaitMs);
    QTest::qWait(300);
    QCOMPARE(view->customerNames().size(), 20);
    const QStringList chips = view->pickedChips();
    QCOMPARE(chips.size(), 25);
    // Chips keep pick order. The first has the customer's label; the 25th, whose name was not
    // read, falls back to "#" plus its id.
    QCOMPARE(chips.at(0), page->value().items.at(0).label());
    QCOMPARE(chips.at(24), u"#"_s + ids.at(24));
    // Picking one more through the picker appends it.
    view->pickCustomers();
    QTRY_VERIFY_WITH_TIMEOUT(!m_opened.dialog.isNull(), kWaitMs);
    auto *picker = qobject_cast<broadcast::CustomerPickerDialog *>(m_opened.dialog.data());
    QVERIFY(picker);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->searching(), kWaitMs);
    QVERIFY(picker->model()->rowCount() > 0);
    // The picker leaves out customers already picked.
    for (const auto &c : picker->model()->customers())
        QVERIFY(!ids.contains(QString::number(c.id)));
    const auto chosen = picker->model()->at(0);
    picker->choose(0);
    // The chosen customer is appended as the 26th id and chip.
    QTRY_COMPARE_WITH_TIMEOUT(view->audience().customerIds.size(), 26, kWaitMs);
    QCOMPARE(view->audience().customerIds.last(), chosen.id);
    QCOMPARE(view->pickedChips().last(), chosen.label());
    // Its cross takes one out; the others keep their order.
    auto *first = view->findChildren<widgets::CustomerChip *>().value(0);
    QVERIFY(first);
    for (auto *chip : view->findChildren<widgets::CustomerChip *>()) {
        if (chip->label() == chips.at(1) && chip->removeButton())
            first = chip;
    }
    first->removeButton()->click();
    QCOMPARE(view->audience().customerIds.size(), 25);
    // Removing the second id shifts the third into its place; the order is otherwise kept.
    QCOMPARE(view->audience().customerIds.at(1), ids.at(2).toLongLong());
    QCOMPARE(view->pickedChips().at(1), chips.at(2));
}

// The shop's tags that come in while a tag row's add dialog is open are
// offered there.
void TestBroadcastEditor::tagRowsFollowTheStore()
{
    BroadcastEditorView *view = open(std::nullopt);
    const auto rows = view->findChildren<broadcast::TagPickRow *>();
    // The editor has three tag rows.
    QCOMPARE(rows.size(), 3);
    widgets::AddTagDialog *dialog = rows.first()->editor()->openAddDialog();
    QVERIFY(dialog);
    // The guard closes the dialog even when a QVERIFY returns early. The QPointer keeps it from
    // touching a dialog already deleted.
    const auto closeDialog = qScopeGuard([dialog = QPointer<widgets::AddTagDialog>(dialog)] {
        if (dialog)
            dialog->close();
    });
    QVERIFY(!dialog->suggestions().contains(u"剛加的標籤"_s));
    // No wait follows, so the store's new tag must reach the open dialog's suggestions at once.
    core::CustomerTagStore::instance().remember({u"剛加的標籤"_s});
    QVERIFY(dialog->suggestions().contains(u"剛加的標籤"_s));
}

void TestBroadcastEditor::suggestedTagsShowWhole_data()
{
    QTest::addColumn<int>("width");
    for (int width : {1440, 800, 390})
        QTest::addRow("%d", width) << width;
}

// The add dialog of a tag row offers the shop's tags, each chip showing its
// tag whole: "VIP" reads "VIP", not "…".
void TestBroadcastEditor::suggestedTagsShowWhole()
{
    QFETCH(int, width);
    m_window->resize(width, 900);
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    // The shop's tags load after opening. The test waits until the store holds VIP.
    QTRY_VERIFY_WITH_TIMEOUT(core::CustomerTagStore::instance().names().contains(u"VIP"_s), kWaitMs);
    widgets::CustomerTagsEditor *editor = view->findChildren<broadcast::TagPickRow *>().at(0)->editor();
    // Each width places the add chip differently, so it is scrolled into view and clicked like a
    // user would.
    testsupport::scrollIntoView(editor->addChip());
    testsupport::click(editor->addChip());
    widgets::AddTagDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = editor->addDialog()) && dialog->isVisible());
    const auto closeDialog = qScopeGuard([dialog = QPointer<widgets::AddTagDialog>(dialog)] {
        if (dialog)
            dialog->close();
    });
    QVERIFY(dialog->suggestions().contains(u"VIP"_s));
    for (const QString &tag : dialog->suggestions()) {
        widgets::CustomerChip *chip = dialog->suggestionChip(tag);
        QVERIFY(chip);
        if (!testsupport::userCanSee(chip))
            continue;  // further down the scrolling list
        QTRY_COMPARE(chip->shownText(), tag);
    }
    QTRY_COMPARE(dialog->suggestionChip(u"VIP"_s)->shownText(), u"VIP"_s);
    QVERIFY(testsupport::userCanSee(dialog->suggestionChip(u"VIP"_s)));
}

void TestBroadcastEditor::addedTagChipPlaced_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("row");
    // Rows 0 and 2 are the first and last of the three tag rows.
    for (int width : {1440, 800, 390})
        for (int row : {0, 2})
            QTest::addRow("%d, row %d", width, row) << width << row;
}

// A tag added in a tag row shows as a chip of its own, never in the place of
// "新增標籤": at 390 the two wrap, and the row grows to hold them.
void TestBroadcastEditor::addedTagChipPlaced()
{
    QFETCH(int, width);
    QFETCH(int, row);
    m_window->resize(width, 900);
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    widgets::CustomerTagsEditor *editor = view->findChildren<broadcast::TagPickRow *>().at(row)->editor();
    testsupport::scrollIntoView(editor->addChip());
    testsupport::click(editor->addChip());
    widgets::AddTagDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = editor->addDialog()) && dialog->isVisible());
    testsupport::typeInto(dialog->input()->editor(), u"週末常客"_s);
    // Return confirms the typed tag and closes the dialog. The tag is appended last.
    testsupport::key(Qt::Key_Return);
    QTRY_VERIFY(!editor->addDialog());
    QCOMPARE(editor->tags().last(), u"週末常客"_s);
    settle();
    QList<QWidget *> chips;
    for (auto *c : editor->findChildren<widgets::CustomerChip *>())
        if (c->isVisible())
            chips << c;
    // The visible chips are the tags plus the add chip.
    QCOMPARE(chips.size(), editor->tags().size() + 1);
    for (int i = 0; i < chips.size(); ++i) {
        // Not cut off by the editor's edge either.
        QVERIFY2(editor->rect().contains(chips[i]->geometry()),
                 qPrintable(static_cast<QAbstractButton *>(chips[i])->text()));
        for (int j = i + 1; j < chips.size(); ++j)
            QVERIFY2(!chips[i]->geometry().intersects(chips[j]->geometry()),
                     qPrintable(static_cast<QAbstractButton *>(chips[i])->text() + u" on "_s
                                + static_cast<QAbstractButton *>(chips[j])->text()));
    }
}

// A wheel turn over the birthday month while the editor scrolls past it
// leaves the audience as it was.
void TestBroadcastEditor::wheelLeavesTheAudience()
{
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    // Segment index 2 makes the month box appear, as the wait for it below shows.
    auto *mode = view->findChild<kit::SegmentedControl *>(u"broadcastBirthdayMode"_s);
    QVERIFY(mode);
    mode->ensurePolished();
    if (QScrollArea *area = testsupport::scrollAreaOf(mode))
        area->ensureWidgetVisible(mode);
    testsupport::click(mode, mode->segmentRect(2).center());
    auto *month = view->findChild<QComboBox *>(u"broadcastBirthdayMonth"_s);
    QVERIFY(month);
    QTRY_VERIFY(testsupport::valueControls(view).contains(month));
    const int before = view->audience().birthdayMonth;
    // Returns a fault text for each control that changed under the wheel. An empty list means none
    // did.
    const QStringList faults = testsupport::wheelOverValueControls(view);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(view->audience().birthdayMonth, before);
}

void TestBroadcastEditor::whenChoiceFillsItsRow_data()
{
    QTest::addColumn<int>("width");
    for (int w : {1440, 800, 390})
        QTest::addRow("%d", w) << w;
}

// The send-time choice spans its card: its right half chooses "排程傳送".
void TestBroadcastEditor::whenChoiceFillsItsRow()
{
    QFETCH(int, width);
    m_window->resize(width, 900);
    BroadcastEditorView *view = open(std::nullopt);
    settle();
    auto *when = view->findChild<kit::SegmentedControl *>(u"broadcastWhen"_s);
    QVERIFY(when);
    if (QScrollArea *area = testsupport::scrollAreaOf(when))
        area->ensureWidgetVisible(when);
    // The choice must span at least two thirds of its parent's width.
    QVERIFY(when->width() >= when->parentWidget()->width() * 2 / 3);
    const int n = int(when->segments().size());
    // The last segment must end within 8 pixels of the right edge, so a click 12 pixels in from
    // that edge lands on it.
    QVERIFY(when->segmentRect(n - 1).right() >= when->width() - 8);
    testsupport::click(when, QPoint(when->width() - 12, when->height() / 2));
    QCOMPARE(when->current(), u"schedule"_s);
    QVERIFY(view->scheduleMode());
}

void TestBroadcastEditor::screenshots()
{
    // Runs only when the variable names an output folder. Otherwise the test is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const std::optional<Broadcast> sent = seeded(u"sent"_s);
    QVERIFY(sent);
    const auto quota = waitFor<models::broadcast::MessageQuota>([&](QObject *c, auto done) { m_broadcasts->quota(c, done); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1280, 560}) {
            m_window->resize(width, 900);
            // The quota is passed only if it was fetched.
            BroadcastEditorView *view = open(std::nullopt, nullptr, quota && quota->ok() ? std::optional(quota->value()) : std::nullopt);
            settle();
            typeInto(view->messageEditors().first()->bodyField(), u"{顧客名} 您好！十二月會員日全品項 9 折。"_s);
            view->addDraft(u"card"_s);
            typeInto(view->messageEditors().at(1)->titleField()->editor(), u"會員日"_s);
            typeInto(view->messageEditors().at(1)->buttonLabelField()->editor(), u"預約"_s);
            view->editAudience([](Audience &a) {
                a.tagsAny = {u"VIP"_s};
                a.visit = VisitMode::within;
                a.customerIds = {1, 2};
                // Service 987654 is unknown to the server, so its "#" chip is in the shots.
                a.serviceIds = {1, 987654};
            });
            settle();
            view->setScheduleMode(true);
            QTest::qWait(300);
            QVERIFY(m_window->grab().save(dir + u"/editor-new-%1-%2.png"_s.arg(width).arg(tone)));
            QVERIFY(view->messagesCard()->grab().save(dir + u"/editor-messages-%1-%2.png"_s.arg(width).arg(tone)));
            QVERIFY(view->audienceCard()->grab().save(dir + u"/editor-audience-%1-%2.png"_s.arg(width).arg(tone)));
            QVERIFY(view->sendCard()->grab().save(dir + u"/editor-send-%1-%2.png"_s.arg(width).arg(tone)));
            // The picker shot is taken only if the dialog is the picker. reject() closes it before
            // the next open.
            view->pickCustomers();
            QTRY_VERIFY_WITH_TIMEOUT(!m_opened.dialog.isNull(), kWaitMs);
            auto *picker = qobject_cast<broadcast::CustomerPickerDialog *>(m_opened.dialog.data());
            if (picker) {
                QTRY_VERIFY_WITH_TIMEOUT(!picker->searching(), kWaitMs);
                QTest::qWait(200);
                QVERIFY(picker->grab().save(dir + u"/picker-%1.png"_s.arg(tone)));
                picker->reject();
            }
            // open() deletes the new editor before showing the sent broadcast read-only.
            view = open(sent);
            settle();
            QTest::qWait(300);
            QVERIFY(m_window->grab().save(dir + u"/editor-sent-%1-%2.png"_s.arg(width).arg(tone)));
        }
    }
    // The light theme is restored, so this function does not leave the app dark.
    theme::AppTheme::instance()->setDark(false, false);
}

// QTEST_MAIN creates the application and runs the private slots in their declared order, each
// wrapped by init and cleanup.
QTEST_MAIN(TestBroadcastEditor)
#include "tst_broadcast_editor.moc"
