// The message editor, the number field and the customer picker. The picker
// searches the stand-in's register over real HTTP (a canned Worker only for
// answers that arrive out of order); its debounce runs on a test clock.
#include "canned_http_server.h"
#include "late_answer.h"
#include "core/clock.h"
#include "features/customers/data/customer_api.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "widgets/common/button.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using broadcast::CustomerPickerDialog;
using broadcast::MessageEditor;
using broadcast::NumberField;
using models::broadcast::BroadcastMessage;

namespace {

constexpr int kWaitMs = 20000;

// Typing as an input method commits it (key clicks carry Latin-1 only).
void typeInto(QWidget *field, const QString &text)
{
    // Any widget other than a QLineEdit or QPlainTextEdit is left unchanged, so callers pass a kit
    // field's editor() rather than the field itself.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->insert(text);
    else if (auto *area = qobject_cast<QPlainTextEdit *>(field))
        area->insertPlainText(text);
}


// Only the type is set; every other field keeps the default of a fresh BroadcastMessage.
BroadcastMessage ofType(const QString &type)
{
    BroadcastMessage m;
    m.type = type;
    return m;
}

void clickSegment(kit::SegmentedControl *control, int index)
{
    // Clicks the centre of the segment's rectangle, so the control needs real geometry; that is
    // why typeSwitchKeepsTexts resizes and shows the editor before clicking.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
}

// The labels come in model order, so comparing the list checks both which customers are offered
// and their order.
QStringList labels(const CustomerPickerDialog &dialog)
{
    QStringList out;
    for (const auto &c : dialog.model()->customers())
        out << c.label();
    return out;
}

} // namespace

class TestBroadcastMessageEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void insertName_data();
    void insertName();
    void errorLine();
    void typeSwitchKeepsTexts();
    void openSlotMessage();
    void numberField();

    void pickerFilter_data();
    void pickerFilter();
    void pickerDebounce();
    void pickerLatestAnswerWins();
    void pickerFailedSearchEmpties();

private:

    // Owned here and reset last, after the member session and the customer API that talk to it.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
    // Built over the signed-in member's api and handed by reference to each picker dialog.
    std::unique_ptr<core::CustomerApi> m_customers;
    QHash<QString, qint64> m_ids;  // the picker's customers by name
};

void TestBroadcastMessageEditor::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // A non-empty result fails the test, and its text shows in the QCOMPARE message.
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_customers = std::make_unique<core::CustomerApi>(m_member.api.get());
    // Four customers the seed cannot match: one without LINE; most recent visit first.
    const QList<std::tuple<QString, QString, QString, int, qint64>> rows{
        {u"雪松甲"_s, u"U00000000000000000000000000000a01"_s, u"0911000001"_s, 3, 1765000400},
        {u"雪松乙"_s, QString(), u"0911000002"_s, 5, 1765000300},
        {u"雪松丙"_s, u"U00000000000000000000000000000a03"_s, QString(), 0, 1765000200},
        {u"雪松丁"_s, u"U00000000000000000000000000000a04"_s, u"0911000004"_s, 1, 1765000100}};
    // The search column gets the name and the phone joined by a space, which is how the by-phone
    // row of pickerFilter finds its customer.
    for (const auto &[name, line, phone, visits, last] : rows) {
        QVERIFY(m_standin->sql(
            u"INSERT INTO customers(workspace_id, line_user_id, name, display_name, picture_url, phone, email, birthday, "
            "note, tags, fields, source, blocked, visit_count, no_show_count, cancel_count, total_spent, first_visit_at, "
            "last_visit_at, followed, bookings, created_at, updated_at, search) VALUES(1, '%1', '%2', '', '', '%3', '', "
            "'', '', '[]', '{}', 'line', 0, %4, 0, 0, 0, NULL, %5, 1, '[]', 0, 0, '%2 %3')"_s.arg(line, name, phone)
                .arg(visits)
                .arg(last)));
    }
    // The asynchronous list reply lands in this optional; context is the receiver handed to list
    // and lives until this function returns.
    std::optional<core::ApiResult<models::customers::CustomerPage>> page;
    QObject context;
    core::CustomerApi::ListQuery query;
    query.q = u"雪松"_s;
    m_customers->list(query, &context, [&](const auto &r) { page = r; });
    // qWaitFor runs the event loop, so the HTTP reply can arrive while waiting up to kWaitMs.
    QVERIFY(QTest::qWaitFor([&] { return page.has_value(); }, kWaitMs));
    QVERIFY(page->ok());
    for (const auto &c : page->value().items)
        m_ids.insert(c.name, c.id);
    // The listing returns all four rows, including the one without a LINE id, so the leaving-out
    // seen in pickerFilter is done by the picker, not by the search.
    QCOMPARE(m_ids.size(), 4);
}

void TestBroadcastMessageEditor::cleanupTestCase()
{
    m_customers.reset();
    m_member.reset();
    m_standin.reset();
}

void TestBroadcastMessageEditor::cleanup()
{
    // Clears forced failures such as the customers 500 set by pickerFailedSearchEmpties, so one
    // function cannot break the next.
    QVERIFY(m_standin->setSwitches("{}"));
}

// ---- message editor

void TestBroadcastMessageEditor::insertName_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("selectFrom");  // -1: the body never had a cursor
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    // With no cursor the chip is appended; in an empty body the cursor ends after its 5
    // characters.
    QTest::newRow("empty, never focused") << QString() << -1 << -1 << u"{顧客名}"_s << 5;
    // The 2-character body plus the 5-character chip puts the cursor at 2 + 5 = 7.
    QTest::newRow("text, never focused: at the end") << u"您好"_s << -1 << -1 << u"您好{顧客名}"_s << 7;
    // The selection 3..5 covers two characters, which the chip replaces; the cursor lands at 3 + 5
    // = 8 with no selection left.
    QTest::newRow("a selected word is replaced") << u"親愛的會員您好"_s << 3 << 5 << u"親愛的{顧客名}您好"_s << 8;
    QTest::newRow("cursor at the start") << u"您好"_s << 0 << 0 << u"{顧客名}您好"_s << 5;
}

void TestBroadcastMessageEditor::insertName()
{
    QFETCH(QString, body);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    BroadcastMessage m;
    m.text = body;
    MessageEditor editor(0, m, false, false);
    QSignalSpy changed(&editor, &MessageEditor::changed);
    if (selectFrom >= 0) {
        // Only the rows with a selection send a focus-in first; the -1 rows skip it and expect the
        // chip at the end of the body.
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(editor.bodyField(), &focus);
        QTextCursor cursor = editor.bodyField()->textCursor();
        cursor.setPosition(selectFrom);
        cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
        editor.bodyField()->setTextCursor(cursor);
    }
    // One click must both edit the field and emit changed, as the checks below require.
    editor.insertNameChip()->click();
    QTEST(editor.bodyField()->toPlainText(), "after");
    QTEST(editor.bodyField()->textCursor().position(), "cursor");
    QVERIFY(!editor.bodyField()->textCursor().hasSelection());
    QVERIFY(!changed.isEmpty());
    // The message carried by the last changed signal has the same text as the field after the
    // insertion.
    QTEST(changed.last().at(0).value<BroadcastMessage>().text, "after");
}

void TestBroadcastMessageEditor::errorLine()
{
    MessageEditor card(0, ofType(u"card"_s), false, false);
    QCOMPARE(card.shownError(), std::nullopt);  // a fresh card is not touched yet
    QVERIFY(card.errorLine()->isHidden());
    // A button label alone leaves the card with neither title nor body, and that is the error
    // shown first.
    typeInto(card.buttonLabelField()->editor(), u"看"_s);
    QCOMPARE(card.shownError(), std::optional<QString>(u"卡片需要標題或內文"_s));
    QVERIFY(!card.errorLine()->isHidden());
    QCOMPARE(card.errorLine()->text(), u"卡片需要標題或內文"_s);
    // A title clears the first error and uncovers the next: a button label with no link.
    typeInto(card.titleField()->editor(), u"會員日"_s);
    QCOMPARE(card.shownError(), std::optional<QString>(u"有按鈕文字時需要填按鈕連結"_s));
    // keyClicks is enough for this Latin-1 link; typeInto is used for the CJK text.
    QTest::keyClicks(card.buttonUrlField()->editor(), u"tel:0223456789"_s);
    QCOMPARE(card.shownError(), std::nullopt);

    MessageEditor text(0, ofType(u"text"_s), false, false);
    QCOMPARE(text.shownError(), std::nullopt);
    // A body of one space counts as blank, and the error shows once the field has been typed into.
    QTest::keyClicks(text.bodyField(), u" "_s);
    QCOMPARE(text.shownError(), std::optional<QString>(u"訊息內容不可空白"_s));
    // Typing stops at the limit, in code points.
    MessageEditor limited(0, ofType(u"card"_s), false, false);
    // 99 characters plus two emoji make 101 code points; the title keeps the first 100, so one
    // emoji survives whole (two UTF-16 units) and the second is dropped.
    limited.titleField()->setText(QString(99, u'字') + u"😀😀"_s);
    QCOMPARE(limited.message().title, QString(99, u'字') + u"😀"_s);
}

void TestBroadcastMessageEditor::typeSwitchKeepsTexts()
{
    BroadcastMessage m = ofType(u"card"_s);
    m.title = u"會員日"_s;
    m.text = u"內文"_s;
    // The index and the two flags are the same inputs that setInputs takes below; with these
    // values the move-up button is offered.
    MessageEditor editor(1, m, true, true);
    // The editor is sized and shown so that segmentRect gives a real rectangle to click.
    editor.resize(480, 640);
    editor.show();
    QSignalSpy changed(&editor, &MessageEditor::changed);
    clickSegment(editor.typeSwitch(), 0);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<BroadcastMessage>().type, u"text"_s);
    QCOMPARE(changed.last().at(0).value<BroadcastMessage>().title, u"會員日"_s);  // kept while hidden
    // Either the field itself or its container may be the hidden widget; both count as not shown
    // for a text message.
    QVERIFY(editor.titleField()->isHidden() || !editor.titleField()->parentWidget()->isVisibleTo(&editor));
    clickSegment(editor.typeSwitch(), 1);
    QCOMPARE(changed.last().at(0).value<BroadcastMessage>().type, u"card"_s);
    QCOMPARE(editor.titleField()->text(), u"會員日"_s);
    QVERIFY(editor.titleField()->parentWidget()->isVisibleTo(&editor));
    // What is offered follows the owner.
    QVERIFY(editor.moveUpButton()->isVisibleTo(&editor));
    // setInputs is passed the current message, so only the index and flags change here.
    editor.setInputs(0, editor.message(), false, false);
    QVERIFY(!editor.moveUpButton()->isVisibleTo(&editor));
    QVERIFY(!editor.removeButton()->isVisibleTo(&editor));
}

void TestBroadcastMessageEditor::openSlotMessage()
{
    BroadcastMessage m = ofType(u"open_slots"_s);
    m.date = u"2026-12-18"_s;
    m.serviceId = 3;
    m.times = {u"10:00"_s, u"14:30"_s};
    MessageEditor editor(0, m, false, false);
    // An open-slots message has no type switch, so the editor never turns it into text or card.
    QCOMPARE(editor.typeSwitch(), nullptr);
    QCOMPARE(editor.shownError(), std::nullopt);  // checked from the start, and fine
    auto *line = editor.findChild<kit::Text *>(u"broadcastSlotsLine"_s);
    QVERIFY(line);
    QCOMPARE(line->text(), u"2026-12-18・10:00、14:30（顧客按時間就能直接預約）"_s);
    // The image field and the name chip are not offered for this type.
    QVERIFY(!editor.imageField()->parentWidget()->isVisibleTo(&editor));
    QVERIFY(!editor.insertNameChip()->isVisibleTo(&editor));
    typeInto(editor.titleField()->editor(), u"週五還有空位"_s);
    // Only the title was edited; times and service id must come back exactly as they were given.
    const BroadcastMessage edited = editor.message();
    QCOMPARE(edited.title, u"週五還有空位"_s);
    QCOMPARE(edited.times, m.times);
    QCOMPARE(edited.serviceId, std::optional<qint64>(3));
    BroadcastMessage noTimes = m;
    noTimes.times.clear();
    MessageEditor empty(0, noTimes, false, false);
    // Without any typing the error is already shown, because open-slots messages are checked from
    // the start.
    QCOMPARE(empty.shownError(), std::optional<QString>(u"請至少選一個時段"_s));
}

void TestBroadcastMessageEditor::numberField()
{
    NumberField field(60, u"超過"_s, u"天沒來"_s);
    QSignalSpy edited(&field, &NumberField::valueEdited);
    QCOMPARE(field.editor()->text(), u"60"_s);
    // Neither 0 nor an empty field emits valueEdited, so the owner keeps 60 while the editor shows
    // something else.
    field.editor()->clear();
    QTest::keyClicks(field.editor(), u"0"_s);
    QVERIFY(edited.isEmpty());  // 0 is not a value
    field.editor()->selectAll();
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    QVERIFY(edited.isEmpty());  // nor is an empty field
    // setValue puts the owner's value back into the editor after the invalid edits.
    field.setValue(60);  // the owner's next value shows again
    QCOMPARE(field.editor()->text(), u"60"_s);
    field.editor()->selectAll();
    // From "90x12345", 9 and 0 are kept, x is rejected, 1 and 2 are kept, and the four-digit limit
    // drops 3, 4 and 5, leaving 9012.
    QTest::keyClicks(field.editor(), u"90x12345"_s);
    QCOMPARE(field.editor()->text(), u"9012"_s);  // digits only, four at most
    QCOMPARE(edited.last().at(0).toInt(), 9012);
    // Setting the value that is already shown leaves the text as it is.
    field.setValue(9012);
    QCOMPARE(field.editor()->text(), u"9012"_s);
}

// ---- picker

void TestBroadcastMessageEditor::pickerFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("message");
    // The customer without a LINE id is left out, and the rest come by last visit, newest first,
    // matching the order in which they were seeded.
    QTest::newRow("bound ones, latest visit first")
        << u"雪松"_s << QStringList{} << QStringList{u"雪松甲"_s, u"雪松丙"_s, u"雪松丁"_s} << QString();
    // Ids passed in as already picked are dropped from every result.
    QTest::newRow("picked ones never again") << u"雪松"_s << QStringList{u"雪松甲"_s, u"雪松丁"_s}
                                             << QStringList{u"雪松丙"_s} << QString();
    // When a search matches only customers without LINE, the list is empty and a message explains
    // why.
    QTest::newRow("only a customer without LINE")
        << u"雪松乙"_s << QStringList{} << QStringList{} << u"沒有綁定 LINE 的符合顧客"_s;
    // A phone number alone is enough to find its customer.
    QTest::newRow("by phone") << u"0911000004"_s << QStringList{} << QStringList{u"雪松丁"_s} << QString();
}

void TestBroadcastMessageEditor::pickerFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, picked);
    QSet<qint64> pickedIds;
    // Names map to ids through m_ids; a name that is not there would give 0.
    for (const QString &name : std::as_const(picked))
        pickedIds.insert(m_ids.value(name));
    core::TestClock clock;
    CustomerPickerDialog dialog(*m_customers, pickedIds, &clock);
    // Opening sends the empty search at once, without waiting for the debounce.
    QCOMPARE(dialog.requests(), 1);  // the empty search on opening
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    dialog.searchField()->editor()->setText(query);
    // Advancing the test clock by exactly the debounce interval fires the pending search; no real
    // time passes.
    clock.advanceMs(CustomerPickerDialog::kDebounceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QTEST(labels(dialog), "shown");
    QTEST(dialog.messageText(), "message");
    if (!dialog.model()->customers().isEmpty()) {
        // The subtitle starts with the phone, or with a zero visit count when there is none; here
        // only 雪松丙 has no phone, and it has 0 visits.
        const QString second = dialog.model()->at(0).phone.isEmpty() ? u"到店 0 次"_s : dialog.model()->at(0).phone;
        QVERIFY(broadcast::PickerResultsModel::subtitle(dialog.model()->at(0)).startsWith(second));
    }
}

void TestBroadcastMessageEditor::pickerDebounce()
{
    core::TestClock clock;
    CustomerPickerDialog dialog(*m_customers, {}, &clock);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QCOMPARE(dialog.requests(), 1);
    // Changes come 200 ms apart, shorter than the debounce, so each one restarts the wait.
    for (const QString &part : {u"雪"_s, u"雪松"_s, u"雪松丙"_s}) {
        dialog.searchField()->editor()->setText(part);
        clock.advanceMs(200);
    }
    QCOMPARE(dialog.requests(), 1);  // still typing
    // 299 ms after the last change there is still only the opening request.
    clock.advanceMs(99);
    QCOMPARE(dialog.requests(), 1);
    // At 300 ms the second request goes out: the wait counts from the last change, not the first.
    clock.advanceMs(1);
    QCOMPARE(dialog.requests(), 2);  // one search, 300 ms after the last keystroke
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QCOMPARE(labels(dialog), QStringList{u"雪松丙"_s});
    QCOMPARE(dialog.model()->data(dialog.model()->index(0), Qt::DisplayRole).toString(), u"雪松丙"_s);
    // Tapping a row closes the dialog with that customer.
    Q_EMIT dialog.list()->clicked(dialog.model()->index(0));
    QVERIFY(dialog.chosen().has_value());
    QCOMPARE(dialog.chosen()->id, m_ids.value(u"雪松丙"_s));
    // Picking accepts the dialog within the click, so chosen() and result() are already set.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestBroadcastMessageEditor::pickerLatestAnswerWins()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // The handler echoes the query as the name and gives the empty opening search a fixed name;
    // only the answer for 舊 gets id 1 and is held back.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        const QString q = r.query().queryItemValue(u"q"_s, QUrl::FullyDecoded);
        auto answer = testsupport::CannedHttpServer::Response::json(
            200, u"{\"ok\":true,\"items\":[{\"id\":%1,\"name\":\"%2\",\"line_user_id\":\"U1\"}]}"_s
                     .arg(q == u"舊"_s ? 1 : 2)
                     .arg(q.isEmpty() ? u"開頭"_s : q)
                     .toUtf8());
        answer.held = q == u"舊"_s;  // the older search answers last
        return answer;
    });
    // Points the same CustomerApi code at the canned server, still using the member's controller.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    const core::CustomerApi customers(api.get());
    core::TestClock clock;
    CustomerPickerDialog dialog(customers, {}, &clock);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    // Direct searches skip the debounce, so both requests leave back to back and the second must
    // supersede the first.
    dialog.search(u"舊"_s);
    dialog.search(u"新"_s);
    // searching() turns false once the newest answer is in, even while the older one is still
    // held.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QCOMPARE(labels(dialog), QStringList{u"新"_s});
    // Now the older answer comes.
    QTRY_COMPARE_WITH_TIMEOUT(worker.heldCount(), 1, kWaitMs);
    const int sent = worker.answersSent();
    worker.releaseHeld();
    QCOMPARE(worker.answersSent(), sent + 1);
    QVERIFY(testsupport::consoleAnswersHandled());
    // Three requests: the opening search, 舊 and 新.
    QCOMPARE(worker.requests().size(), 3);
    // The late answer for 舊 neither replaces the results nor sets searching again.
    QCOMPARE(labels(dialog), QStringList{u"新"_s});
    QVERIFY(!dialog.searching());
}

void TestBroadcastMessageEditor::pickerFailedSearchEmpties()
{
    core::TestClock clock;
    CustomerPickerDialog dialog(*m_customers, {}, &clock);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    dialog.search(u"雪松"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QCOMPARE(labels(dialog).size(), 3);
    QVERIFY(m_standin->setSwitches(R"({"customers":500})"));
    dialog.searchField()->editor()->setText(u"雪松丁"_s);
    clock.advanceMs(CustomerPickerDialog::kDebounceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    // The last query's customers are not offered under this one.
    QCOMPARE(labels(dialog), QStringList());
    // The message reports the failure in place of any results.
    QCOMPARE(dialog.messageText(), u"無法搜尋顧客：伺服器發生錯誤"_s);
    QVERIFY(m_standin->setSwitches("{}"));
    // Once the switches are cleared, a direct search recovers and clears the message.
    dialog.search(u"雪松丁"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.searching(), kWaitMs);
    QCOMPARE(labels(dialog), QStringList{u"雪松丁"_s});
    QCOMPARE(dialog.messageText(), QString());
}

QTEST_MAIN(TestBroadcastMessageEditor)
#include "tst_broadcast_message_editor.moc"
