// Adding, merging and deleting customers against the stand-in (and a canned
// Worker for the merge's failures), driven through the dialogs under the
// offscreen platform. Screenshots on request (RAVOSK_SHOTS_DIR).
#include "canned_http_server.h"
#include "features/customers/data/customer_api.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"
#include "features/customers/public/customer_detail.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/customers/customers_page.h"
#include "waits.h"
#include <QMenu>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::waitFor;
using widgets::CreateCustomerForm;
using widgets::MergeCustomerForm;
namespace mc = models::customers;

namespace {
constexpr int kWaitMs = 20000;

// Searches every AppDialog under the host's top-level window with this object name and returns the
// first one still visible, so a rejected dialog awaiting deletion never matches; nullptr lets
// tests assert that a dialog is gone.
kit::AppDialog *dialogNamed(QWidget *host, const QString &name)
{
    for (auto *d : host->window()->findChildren<kit::AppDialog *>(name))
        if (d->isVisible())
            return d;
    return nullptr;
}

// Clicks the dialog's child button with this object name; when it is missing, QVERIFY2 records the
// failure with the name as message and returns from press only, so the caller keeps running.
void press(kit::AppDialog *dialog, const QString &button)
{
    auto *b = dialog->findChild<QAbstractButton *>(button);
    QVERIFY2(b, qPrintable(button));
    b->click();
}
} // namespace

// Qt Test runs the private slots in declaration order, with init and cleanup around each one; one
// standin process and one signed-in member serve the whole run, while each test gets a fresh host
// window.
class TestCustomerFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createOpensWhole();
    void createChecks_data();
    void createChecks();
    void mergeSearch();
    void mergeKeepsOther();
    void mergeErrors_data();
    void mergeErrors();
    void deleteFlow_data();
    void deleteFlow();
    void addFromRegister();
    void deleteFromDetail();
    void screenshots();

private:
    // Creates a customer through the API and returns its id, or 0 when no answer came or the
    // answer was not ok; callers check for a positive id.
    qint64 makeCustomer(const QJsonObject &body);
    // Reads a customer back from the server; empty when the fetch fails, which tests use to prove
    // a deletion.
    std::optional<mc::Customer> customer(qint64 id);

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // The signed-in session whose api and controller every CustomerApi and page in these tests is
    // built on.
    testsupport::Member m_member;
    // Top-level window recreated for each test; dialogs are looked up under its window, so it must
    // be shown first.
    std::unique_ptr<QWidget> m_host;
};

// Light theme is forced so layouts and screenshots start from one look; start() returns an empty
// string on success, so QCOMPARE prints any start error. Signing in as the owner matters later:
// the detail menu's two actions assume the owner's rights.
void TestCustomerFlows::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

// The member goes first, so the session is released while the standin process is still running.
void TestCustomerFlows::cleanupTestCase()
{
    m_member.reset();
    m_standin.reset();
}

// A shown, exposed 1100×800 window gives the dialogs real geometry for the layout checks in
// createOpensWhole.
void TestCustomerFlows::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(1100, 800);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

// Destroying the host takes any dialogs left open with it; resetting the switches to "{}" keeps
// one test's failure switches from leaking into the next.
void TestCustomerFlows::cleanup()
{
    m_host.reset();
    QVERIFY(m_standin->setSwitches("{}"));
}

// waitFor runs the asynchronous create with a context object and a done callback and waits for the
// answer; r is empty when none came.
qint64 TestCustomerFlows::makeCustomer(const QJsonObject &body)
{
    const core::CustomerApi api(m_member.api.get());
    const auto r = waitFor<mc::Customer>([&](QObject *c, auto done) { api.create(body, c, done); });
    return r && r->ok() ? r->value().id : 0;
}

// Unwraps the customer from the detail answer; any missing or failed answer becomes nullopt.
std::optional<mc::Customer> TestCustomerFlows::customer(qint64 id)
{
    const core::CustomerApi api(m_member.api.get());
    const auto r = waitFor<mc::CustomerDetail>([&](QObject *c, auto done) { api.get(id, c, done); });
    if (!r || !r->ok())
        return std::nullopt;
    return r->value().customer;
}


// The callback ignores the outcome; only the layout is checked here.
void TestCustomerFlows::createOpensWhole()
{
    // The first opening of the session (the tags still loading): every
    // field at its full height inside the dialog.
    widgets::showCreateCustomerDialog(m_host.get(), core::CustomerApi(m_member.api.get()), [](std::optional<mc::Customer>) {});
    auto *dialog = dialogNamed(m_host.get(), u"createCustomerDialog"_s);
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *form = dialog->findChild<CreateCustomerForm *>();
    // The tag store is a shared singleton, so only the first dialog of the session sees it
    // loading; this test is declared first so it runs before any other dialog has loaded the tags.
    QTRY_VERIFY_WITH_TIMEOUT(!core::CustomerTagStore::instance().loading(), kWaitMs);
    QTest::qWait(100);  // the answer's layout
    const QList<QWidget *> fields{form->nameField(), form->phoneField(), form->emailField(), form->birthdayField()};
    for (QWidget *f : fields)
        QVERIFY2(f->height() >= f->sizeHint().height(),
                 qPrintable(u"%1: %2 of %3"_s.arg(f->objectName()).arg(f->height()).arg(f->sizeHint().height())));
    // The note shows its two lines inside its outline.
    QVERIFY2(form->noteField()->viewport()->height() >= 2 * form->noteField()->fontMetrics().lineSpacing(),
             qPrintable(QString::number(form->noteField()->viewport()->height())));
    // All of it in sight: nothing under the dialog's actions or past its edge.
    const QRect shownArea = dialog->rect();
    // Each field must sit inside the dialog's rectangle, and its visible region must cover its
    // whole size, so no parent or edge clips any part of it.
    for (QWidget *f : fields + QList<QWidget *>{form->noteField()}) {
        const QRect r(f->mapTo(dialog, QPoint(0, 0)), f->size());
        QVERIFY2(shownArea.contains(r), qPrintable(f->objectName()));
        QVERIFY2(f->visibleRegion().boundingRect().size() == f->size(), qPrintable(f->objectName()));
    }
    // Rejecting closes the dialog; its callback then receives an empty optional.
    dialog->reject();
}

// One row per input case: an empty error column means the customer must be created, and stored is
// the birthday expected back. For example "5-20" becomes "05-20" and "1990/05/20" becomes
// "1990-05-20", while "13-45" and "May 20" get the format message; the e-mail is not checked, and
// names are trimmed.
void TestCustomerFlows::createChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("error");   // empty: created
    QTest::addColumn<QString>("stored");  // the birthday kept
    const QString form = u"生日格式：YYYY-MM-DD 或 MM-DD"_s;
    // A name of only spaces counts as no name.
    QTest::newRow("neither") << u"  "_s << QString() << QString() << QString() << u"請至少填寫姓名或電話"_s << QString();
    QTest::newRow("only a phone") << QString() << u"0911-000-101"_s << QString() << QString() << QString() << QString();
    QTest::newRow("only a name") << u" 林小安 "_s << QString() << QString() << QString() << QString() << QString();
    // Adding takes what editing takes, in the form editing stores.
    QTest::newRow("month without zero") << u"甲"_s << QString() << QString() << u"5-20"_s << QString() << u"05-20"_s;
    QTest::newRow("slashes") << u"乙"_s << QString() << QString() << u"1990/05/20"_s << QString() << u"1990-05-20"_s;
    QTest::newRow("month and day") << u"丙"_s << QString() << QString() << u"05-20"_s << QString() << u"05-20"_s;
    QTest::newRow("full date") << u"丁"_s << QString() << QString() << u" 1990-05-20 "_s << QString() << u"1990-05-20"_s;
    QTest::newRow("no such month") << u"庚"_s << QString() << QString() << u"13-45"_s << form << QString();
    QTest::newRow("letters") << u"辛"_s << QString() << QString() << u"May 20"_s << form << QString();
    QTest::newRow("e-mail as typed") << u"戊"_s << QString() << u"not-an-address"_s << QString() << QString() << QString();
    // This row works only with the first customer that createChecks makes with the same phone
    // before opening the dialog.
    QTest::newRow("phone taken") << u"己"_s << u"0922-000-202"_s << QString() << QString()
                                 << u"建立失敗：這支電話已有其他顧客使用"_s << QString();
}

void TestCustomerFlows::createChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, birthday);
    QFETCH(QString, error);
    // Only the "phone taken" row seeds a customer holding the same phone, so the server refuses
    // the second one.
    if (QByteArray(QTest::currentDataTag()) == "phone taken")
        QVERIFY(makeCustomer({{u"name"_s, u"先來的"_s}, {u"phone"_s, phone}}) > 0);
    // The row count from before, compared again after a failed try to prove that nothing was
    // inserted.
    const QString before = *m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s);

    // Nested optional: the outer one stays empty until the callback runs, the inner one is empty
    // when the dialog closed without creating.
    std::optional<std::optional<mc::Customer>> result;
    widgets::showCreateCustomerDialog(m_host.get(), core::CustomerApi(m_member.api.get()),
                                      [&result](std::optional<mc::Customer> c) { result = c; });
    auto *dialog = dialogNamed(m_host.get(), u"createCustomerDialog"_s);
    QVERIFY(dialog);
    auto *form = dialog->findChild<CreateCustomerForm *>();
    QVERIFY(form);
    // The dialog must open with the focus in the name editor.
    QCOMPARE(dialog->focusWidget(), form->nameField()->editor());
    form->nameField()->editor()->insert(name);  // keyClicks types ASCII only
    QTest::keyClicks(form->phoneField()->editor(), phone);
    QTest::keyClicks(form->emailField()->editor(), email);
    QTest::keyClicks(form->birthdayField()->editor(), birthday);
    // The note is padded with spaces; the check at the end expects it stored trimmed.
    form->noteField()->setPlainText(u"  怕冷  "_s);
    form->createButton()->click();

    // Failure rows: the message shows, the form is no longer busy, the dialog stays open, the
    // callback has not run and the count is unchanged.
    if (!error.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(form->error(), error, kWaitMs);
        QVERIFY(!form->busy());
        QVERIFY(dialog->isVisible());
        QVERIFY(!result);
        QCOMPARE(*m_standin->sqlText(u"SELECT COUNT(*) FROM customers WHERE workspace_id = 1"_s), before);
        // What was typed stays for another try.
        QCOMPARE(form->nameField()->text(), name);
        dialog->reject();
        // Only the reject runs the callback, with an empty inner optional.
        QVERIFY(result && !*result);
        return;
    }
    // Success rows: the callback gets the new customer, then a fresh read from the server checks
    // what was stored, with the name trimmed, phone and e-mail as typed, and the birthday
    // normalized per the "stored" column.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWaitMs);
    QVERIFY(result->has_value());
    const mc::Customer created = **result;
    QVERIFY(created.id > 0);
    const auto stored = customer(created.id);
    QVERIFY(stored);
    QCOMPARE(stored->name, name.trimmed());
    QCOMPARE(stored->phone, phone);
    QCOMPARE(stored->email, email);
    QTEST(stored->birthday, "stored");
    QCOMPARE(stored->note, u"怕冷"_s);
}

void TestCustomerFlows::mergeSearch()
{
    // Three records of one person by phone, one of them blocked.
    const qint64 current = makeCustomer({{u"name"_s, u"合併甲"_s}, {u"phone"_s, u"0933-555-001"_s}});
    // The other two records carry the phone only in their note, so the phone search must also
    // match notes; the current record must be left out of the results.
    const qint64 other = makeCustomer({{u"name"_s, u"合併甲（電話）"_s}, {u"note"_s, u"0933-555-001"_s}});
    const qint64 blocked = makeCustomer({{u"name"_s, u"合併甲（舊）"_s}, {u"note"_s, u"0933-555-001"_s}});
    QVERIFY(current > 0 && other > 0 && blocked > 0);
    // Blocking is set straight in the database; blocked customers must still be offered for
    // merging.
    QVERIFY(m_standin->sql(u"UPDATE customers SET blocked = 1 WHERE id = %1"_s.arg(blocked)));

    // Built without a dialog: the form fills the search with the current customer's phone and
    // starts searching at once.
    MergeCustomerForm form(core::CustomerApi(m_member.api.get()), *customer(current));
    QCOMPARE(form.searchField()->text(), u"0933-555-001"_s);  // the phone first
    QVERIFY(form.searching());
    QTRY_VERIFY_WITH_TIMEOUT(!form.searching(), kWaitMs);
    QList<qint64> ids;
    for (const auto &c : form.results())
        ids << c.id;
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint64>{other, blocked}));
    // Merging stays disabled until a result is picked.
    QVERIFY(!form.mergeButton()->isEnabled());

    // Only the answer to the last text shows; clearing while a search runs
    // shows the prompt and no ring.
    form.searchField()->setText(u"合併甲（舊"_s);
    form.searchField()->setText(u"合併甲（電"_s);
    form.searchField()->setText(QString());
    QVERIFY(!form.searching());
    QCOMPARE(form.emptyText(), u"輸入關鍵字找出另一筆資料"_s);
    QTest::qWait(500);
    QVERIFY(form.results().isEmpty());
    QCOMPARE(form.emptyText(), u"輸入關鍵字找出另一筆資料"_s);
    // Text that matches no one gives the "not found" text instead of the prompt.
    form.searchField()->setText(u"查無此人的名字"_s);
    QTRY_COMPARE_WITH_TIMEOUT(form.emptyText(), u"找不到其他符合的顧客"_s, kWaitMs);

    // A customer without phone or name opens on an empty search.
    mc::Customer nameless;
    nameless.id = 999999;
    nameless.displayName = u"LINE 名"_s;
    MergeCustomerForm empty(core::CustomerApi(m_member.api.get()), nameless);
    QCOMPARE(empty.searchField()->text(), QString());
    QVERIFY(!empty.searching());
    QCOMPARE(empty.emptyText(), u"輸入關鍵字找出另一筆資料"_s);

    // Both bound to LINE: the warning, and no merge.
    mc::Customer lineCurrent = *customer(current);
    lineCurrent.lineUserId = u"Uone"_s;
    MergeCustomerForm both(core::CustomerApi(m_member.api.get()), lineCurrent);
    mc::Customer lineOther = *customer(other);
    lineOther.lineUserId = u"Utwo"_s;
    both.pick(lineOther);
    QVERIFY(both.bothLine());
    QVERIFY(!both.bothLineCallout()->isHidden());
    QVERIFY(!both.mergeButton()->isEnabled());
}

void TestCustomerFlows::mergeKeepsOther()
{
    // The current record holds the phone and the VIP tag, the other holds an e-mail and the phone
    // in its note, so the results show only the other.
    const qint64 current = makeCustomer({{u"name"_s, u"留乙"_s}, {u"phone"_s, u"0944-600-001"_s},
                                         {u"tags"_s, QJsonArray{u"VIP"_s}}});
    const qint64 other = makeCustomer({{u"name"_s, u"留乙電話"_s}, {u"email"_s, u"b@example.com"_s},
                                       {u"note"_s, u"0944-600-001"_s}});
    QVERIFY(current > 0 && other > 0);
    QWidget pane(m_host.get());
    QList<qint64> deleted, opened;
    widgets::CustomerFlowHost host;
    host.pane = &pane;
    host.customers = core::CustomerApi(m_member.api.get());
    host.onDeleted = [&](qint64 id) { deleted << id; };
    host.onOpenCustomer = [&](qint64 id) { opened << id; };
    // The flow reports through the host's callbacks: the removed id to onDeleted, the surviving id
    // to onOpenCustomer.
    widgets::runMergeCustomerFlow(host, *customer(current));
    auto *dialog = dialogNamed(m_host.get(), u"mergeCustomerDialog"_s);
    QVERIFY(dialog);
    auto *form = dialog->findChild<MergeCustomerForm *>();
    QTRY_COMPARE_WITH_TIMEOUT(form->results().size(), qsizetype(1), kWaitMs);
    QCOMPARE(form->results().at(0).id, other);
    // A tap on the row picks it.
    QTest::mouseClick(form->resultsView()->viewport(), Qt::LeftButton, {},
                      form->resultsView()->visualRect(form->resultsView()->model()->index(0, 0)).center());
    QVERIFY(form->picked() && form->picked()->id == other);
    // Keeping the current record is the default; choosing to keep the picked one makes the current
    // record the one removed.
    QVERIFY(form->keepCurrent());
    form->keepPickedChoice()->click();
    QVERIFY(!form->keepCurrent());
    QVERIFY(form->mergeButton()->isEnabled());
    form->mergeButton()->click();
    // opened is filled after the merge finishes, so waiting on it covers the whole flow before
    // deleted and the notice are checked.
    QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), kWaitMs);
    QCOMPARE(deleted, QList<qint64>{current});
    QCOMPARE(opened, QList<qint64>{other});
    QCOMPARE(kit::floatingNoticeText(&pane), u"已合併顧客資料"_s);
    // The current record is gone; the kept one takes the phone it lacked and the VIP tag from it,
    // and keeps its own e-mail.
    QVERIFY(!customer(current));
    const auto kept = customer(other);
    QVERIFY(kept);
    QCOMPARE(kept->phone, u"0944-600-001"_s);  // an empty field filled from the other
    QCOMPARE(kept->email, u"b@example.com"_s);
    QCOMPARE(kept->tags, QStringList{u"VIP"_s});
}

// Each row makes the canned Worker answer with a status and body: 409 and 403 map to fixed texts
// whatever the body's message says, while the 500 row's message is shown as sent.
void TestCustomerFlows::mergeErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("both bound to LINE") << 409 << QByteArray(R"({"ok":false,"error":"conflict","message":"衝突"})")
                                        << u"兩位顧客都綁定了 LINE 帳號，無法合併。"_s;
    QTest::newRow("no permission") << 403 << QByteArray(R"({"ok":false,"error":"nope","message":"不行"})")
                                   << u"你的帳號沒有這個權限"_s;
    QTest::newRow("server words") << 500 << QByteArray(R"({"ok":false,"error":"server","message":"合併時發生錯誤"})")
                                  << u"合併時發生錯誤"_s;
}

void TestCustomerFlows::mergeErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    // Every request gets the same canned answer; the WorkerApi points the merge at this server
    // instead of the standin.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.answerAlways(testsupport::CannedHttpServer::Response::json(status, answer));
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    // Ids 1 and 2 exist only locally; the canned server never looks them up.
    mc::Customer current;
    current.id = 1;
    mc::Customer other;
    other.id = 2;
    other.name = u"另一位"_s;
    MergeCustomerForm form{core::CustomerApi(api.get()), current};
    form.pick(other);
    form.merge();
    // While the request runs the form is busy and merging is disabled; after the answer the error
    // shows and the button is enabled for another try.
    QVERIFY(form.busy());
    QVERIFY(!form.mergeButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), kWaitMs);
    QTEST(form.error(), "error");
    QVERIFY(form.mergeButton()->isEnabled());
    // Exactly one request, to the merge path; with the default of keeping the current record, it
    // is the target (1) and the picked one the source (2).
    QCOMPARE(worker.requests().size(), 1);
    QCOMPARE(worker.requests().at(0).target, "/v1/customers/merge"_ba);
    const QJsonObject sent = QJsonDocument::fromJson(worker.requests().at(0).body).object();
    QCOMPARE(sent, (QJsonObject{{u"target_id"_s, 1}, {u"source_id"_s, 2}}));
}

// Per row: whether the customer has bookings, switches for the standin, the button pressed at each
// question, how many questions must come, whether the customer ends up deleted, and the notice
// expected (empty for none). Bookings add a second question; the "old Worker" and "refused" rows
// answer yes yet must end with no deletion and a notice.
void TestCustomerFlows::deleteFlow_data()
{
    QTest::addColumn<bool>("bookings");
    QTest::addColumn<QByteArray>("switches");
    QTest::addColumn<QStringList>("answers");  // per question: the button pressed
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("notice");
    const QString yes = u"confirmAccept"_s, no = u"confirmCancel"_s;
    QTest::newRow("no bookings, yes") << false << QByteArray("{}") << QStringList{yes} << 1 << true
                                      << u"已刪除「刪丙」"_s;
    QTest::newRow("no bookings, no") << false << QByteArray("{}") << QStringList{no} << 1 << false << QString();
    QTest::newRow("bookings, no") << true << QByteArray("{}") << QStringList{no} << 1 << false << QString();
    QTest::newRow("bookings, yes, no") << true << QByteArray("{}") << QStringList{yes, no} << 2 << false << QString();
    QTest::newRow("bookings, yes, yes") << true << QByteArray("{}") << QStringList{yes, yes} << 2 << true
                                        << u"已刪除「刪丙」"_s;
    QTest::newRow("old Worker") << true << QByteArray(R"({"customers_old_delete":1})") << QStringList{yes, yes} << 2
                                << false << u"雲端客服版本較舊，無法刪除有預約的顧客，請先到工作台更新雲端客服。"_s;
    QTest::newRow("refused") << false << QByteArray(R"({"customers_write":403})") << QStringList{yes} << 1 << false
                             << u"刪除失敗：你的帳號沒有這個權限"_s;
}

void TestCustomerFlows::deleteFlow()
{
    QFETCH(bool, bookings);
    QFETCH(QByteArray, switches);
    QFETCH(QStringList, answers);
    QFETCH(int, questions);
    QFETCH(bool, deleted);
    const qint64 id = makeCustomer({{u"name"_s, u"刪丙"_s}});
    QVERIFY(id > 0);
    // Bookings are written straight into the customer's bookings column so the flow sees one
    // confirmed booking.
    if (bookings)
        QVERIFY(m_standin->sql(u"UPDATE customers SET bookings = '[{\"id\":77,\"status\":\"confirmed\"}]' WHERE id = %1"_s.arg(id)));
    // Switches are applied only after the customer exists, so the setup calls run without them.
    QVERIFY(m_standin->setSwitches(switches));
    QWidget pane(m_host.get());
    QList<qint64> gone;
    widgets::CustomerFlowHost host;
    host.pane = &pane;
    host.customers = core::CustomerApi(m_member.api.get());
    host.onDeleted = [&](qint64 deletedId) { gone << deletedId; };
    // Starts from no notice, so the final comparison sees only what this flow showed.
    kit::hideFloatingNotice(&pane);
    widgets::runDeleteCustomerFlow(host, *customer(id));

    // The first question is always the delete dialog and any second one the bookings dialog; each
    // is awaited because it may only appear after a server answer.
    int asked = 0;
    for (const QString &answer : answers) {
        const QString name = asked == 0 ? u"deleteCustomerDialog"_s : u"deleteBookingsDialog"_s;
        kit::AppDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = dialogNamed(m_host.get(), name)), kWaitMs);
        if (asked == 1) {
            // The Worker's words ask with "一併", so the plain lead shows.
            const auto texts = dialog->findChildren<QLabel *>();
            QVERIFY(std::any_of(texts.begin(), texts.end(), [](QLabel *l) {
                return l->text() == u"這位顧客有預約紀錄。\n\n這位顧客的所有預約（包含未來的預約）都會一起刪除，不會通知顧客，也無法復原。"_s;
            }));
        }
        ++asked;
        press(dialog, answer);
    }
    // Every expected question must have come, and no fewer.
    QCOMPARE(asked, questions);
    QFETCH(QString, notice);
    // Without an expected notice, a fixed 300 ms wait gives any late dialog or notice time to
    // appear before asserting there is none.
    if (!notice.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(&pane), notice, kWaitMs);
    else
        QTest::qWait(300);
    QVERIFY(!dialogNamed(m_host.get(), u"deleteCustomerDialog"_s));
    QVERIFY(!dialogNamed(m_host.get(), u"deleteBookingsDialog"_s));
    // Also compared when empty, so rows that expect no notice fail if one shows.
    QCOMPARE(kit::floatingNoticeText(&pane), notice);
    QCOMPARE(gone, deleted ? QList<qint64>{id} : QList<qint64>{});
    // Switches are cleared before the read-back, so the existence check runs without them.
    QVERIFY(m_standin->setSwitches("{}"));
    QCOMPARE(!customer(id).has_value(), deleted);
}

void TestCustomerFlows::addFromRegister()
{
    // The roster page with its own API; its body must reach the rows state before the add button
    // is used.
    pages::CustomerRosterView roster(m_member.controller.get(), core::CustomerApi(m_member.api.get()), m_host.get());
    roster.resize(1300, 760);
    roster.show();
    QTRY_VERIFY_WITH_TIMEOUT(roster.body() == pages::CustomerRosterView::Body::rows, kWaitMs);
    roster.findChild<QAbstractButton *>(u"customerAdd"_s)->click();
    auto *dialog = dialogNamed(m_host.get(), u"createCustomerDialog"_s);
    QVERIFY(dialog);
    auto *form = dialog->findChild<CreateCustomerForm *>();
    form->nameField()->setText(u"櫃台新客"_s);
    form->setTags({u"現場"_s});
    form->createButton()->click();
    // After creating, the roster selects the new customer; its id comes from the database by name
    // to compare with the selection.
    QTRY_VERIFY_WITH_TIMEOUT(roster.selectedId().has_value(), kWaitMs);
    const auto id = m_standin->sqlText(u"SELECT id FROM customers WHERE name = '櫃台新客'"_s);
    QVERIFY(id);
    QCOMPARE(*roster.selectedId(), id->toLongLong());
    QCOMPARE(kit::floatingNoticeText(&roster), u"已建立顧客「櫃台新客」"_s);
    QCOMPARE(customer(id->toLongLong())->tags, QStringList{u"現場"_s});
}

void TestCustomerFlows::deleteFromDetail()
{
    const qint64 id = makeCustomer({{u"name"_s, u"從詳情刪"_s}});
    QVERIFY(id > 0);
    pages::CustomerRosterView roster(m_member.controller.get(), core::CustomerApi(m_member.api.get()), m_host.get());
    roster.resize(1300, 760);
    roster.show();
    QTRY_VERIFY_WITH_TIMEOUT(roster.body() == pages::CustomerRosterView::Body::rows, kWaitMs);
    // Selecting loads the detail view asynchronously, so the wait needs both the view and its
    // loaded detail.
    roster.select(id);
    widgets::CustomerDetailView *detail = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((detail = roster.findChild<widgets::CustomerDetailView *>()) && detail->detail(), kWaitMs);
    auto *more = detail->findChild<QAbstractButton *>(u"detailMore"_s);
    QVERIFY(more);
    auto *menu = more->findChild<QMenu *>();
    QCOMPARE(menu->actions().size(), 2);  // an owner may merge and delete
    // Action 1 is delete; its confirmation must appear as soon as it is triggered.
    menu->actions().at(1)->trigger();
    auto *ask = dialogNamed(m_host.get(), u"deleteCustomerDialog"_s);
    QVERIFY(ask);
    press(ask, u"confirmAccept"_s);
    // Deletion clears the roster's selection, and the record must also be gone on the server.
    QTRY_VERIFY_WITH_TIMEOUT(!roster.selectedId().has_value(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!customer(id).has_value(), kWaitMs);
}

// Skipped unless RAVOSK_SHOTS_DIR is set; the scope guard brings back the light theme even if a
// check fails partway.
void TestCustomerFlows::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    const qint64 current = makeCustomer({{u"name"_s, u"王小美"_s}, {u"phone"_s, u"0955-123-456"_s}});
    makeCustomer({{u"name"_s, u"王小美（電話預約）"_s}, {u"note"_s, u"0955-123-456"_s}});
    // For each tone: the create dialog with an invalid birthday submitted so its error shows, the
    // merge dialog with its first result picked, and the delete question; each is grabbed after a
    // 300 ms settle and rejected, so nothing is created, merged or deleted.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        widgets::showCreateCustomerDialog(m_host.get(), core::CustomerApi(m_member.api.get()), {});
        auto *create = dialogNamed(m_host.get(), u"createCustomerDialog"_s);
        create->findChild<CreateCustomerForm *>()->birthdayField()->setText(u"13/45"_s);
        create->findChild<CreateCustomerForm *>()->phoneField()->setText(u"0912-345-678"_s);
        create->findChild<CreateCustomerForm *>()->createButton()->click();
        QTest::qWait(300);
        QVERIFY(create->grab().save(dir + u"/customer-create-%1.png"_s.arg(tone)));
        create->reject();
        widgets::showMergeCustomerDialog(m_host.get(), core::CustomerApi(m_member.api.get()), *customer(current), {});
        auto *merge = dialogNamed(m_host.get(), u"mergeCustomerDialog"_s);
        auto *form = merge->findChild<MergeCustomerForm *>();
        QTRY_VERIFY_WITH_TIMEOUT(!form->results().isEmpty(), kWaitMs);
        form->pick(form->results().at(0));
        QTest::qWait(300);
        QVERIFY(merge->grab().save(dir + u"/customer-merge-%1.png"_s.arg(tone)));
        merge->reject();
        QWidget pane(m_host.get());
        widgets::CustomerFlowHost host;
        host.pane = &pane;
        host.customers = core::CustomerApi(m_member.api.get());
        widgets::runDeleteCustomerFlow(host, *customer(current));
        auto *ask = dialogNamed(m_host.get(), u"deleteCustomerDialog"_s);
        QTest::qWait(300);
        QVERIFY(ask->grab().save(dir + u"/customer-delete-%1.png"_s.arg(tone)));
        ask->reject();
    }
}

// QTEST_MAIN provides main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestCustomerFlows)
#include "tst_customer_flows.moc"
