// The customer panel beside a conversation against the stand-in: which
// record it works on (the customer, else the LINE contact), how its fields
// are seeded and kept through quiet reloads, saves on leaving a field, the
// flush of unsaved text when the conversation closes, and the panel inside
// the inbox page (column or overlay). Screenshots on request (RAVOSK_SHOTS_DIR).
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/inbox/inbox_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "features/customers/public/customer_detail.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"
#include "features/inbox/conversation_rows.h"
#include "features/inbox/customer_panel.h"
#include "features/inbox/thread_pane.h"
#include "features/staff/public/staff_create_dialog.h"
#include "core/nav_registry.h"
#include "core/open_requests.h"
#include "widgets/common/app_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using widgets::InboxCustomerPanel;

namespace {
// Ceiling for every asynchronous wait in these tests, 20 s. Each wait covers a round trip to the
// process started from RAVOSK_STANDIN_BIN, or a reload of a member's controller.
constexpr int kWaitMs = 20000;

// Sends a synthetic FocusOut with TabFocusReason straight to the widget, without moving real
// focus. The panel saves when a field is left, so a test can trigger a save on demand even when
// the window is not active. Focus stays where it was, so the same field can be "left" again, as
// failedSaveTriesAgain does to retry.
void leave(QWidget *field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}
} // namespace

// Qt Test runs these private slots in order of declaration and calls init and cleanup around each
// one. Each slot named with a _data suffix supplies the rows that its matching slot reads with
// QFETCH or QTEST. Four things are shared across tests: the server process, two signed-in members,
// the kv snapshot, and the host widget, which is rebuilt for every test.
class TestCustomerPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void modes_data();
    void modes();
    void contactArrivesLater();
    void noteBoxRounded_data();
    void noteBoxRounded();
    void typedTextSurvivesQuietReload();
    void untouchedFieldFollowsReload();
    void contactSaves();
    void failedSaveTriesAgain();
    void olderWorkerAnswer();
    void pastBookings();
    void closingFlushes_data();
    void closingFlushes();
    void inTheInbox();
    void pageClosingFlushes_data();
    void pageClosingFlushes();
    void staffButton_data();
    void staffButton();
    void makeStaff_data();
    void makeStaff();
    void staffColor_data();
    void staffColor();
    void staffResource_data();
    void staffResource();
    void staffDialogRefuses_data();
    void staffDialogRefuses();
    void screenshots();

private:
    // Sets the Worker version the workspace reports and reloads the member.
    void setWorker(testsupport::Member &m, const QString &version);
    // Counts the entries in the workspace's staff_members JSON array. If the query yields no
    // value, sqlText gives an empty string and toInt turns it into 0. The count is taken before
    // and after an action, to show whether a member was added.
    int staffCount() { return sqlText(u"SELECT json_array_length(json) FROM kv WHERE workspace_id = 1 AND "
                                      "name = 'staff_members'"_s).toInt(); }
    // Found by object name among m_host's descendants. It is null until the panel's staff button
    // has opened the dialog, so callers wait on it with QTRY.
    kit::AppDialog *staffDialog() const
    {
        return m_host->findChild<kit::AppDialog *>(u"staffCreateDialog"_s);
    }
    // A second signed-in account, used by the staffButton rows whose expected button depends on
    // the member's role.
    testsupport::Member m_frontdesk;
    // The roster and catalogue as seeded, put back after each test.
    QHash<QString, QString> m_seedKv;
    std::unique_ptr<InboxCustomerPanel> openPanel(const QString &lineUserId,
                                                  const std::optional<models::inbox::Contact> &contact = std::nullopt,
                                                  const std::optional<QString> &detailError = std::nullopt);
    // A LINE user of the salon's inbox with (or without) a customer record.
    QString lineUserWithCustomer(int skip = 0);
    QString lineUserWithoutCustomer(int skip = 0);
    // A query that fails or yields no value comes back as an empty QString. A missing row, NULL
    // and an empty text therefore compare alike.
    QString sqlText(const QString &query) { return m_standin->sqlText(query).value_or(QString()); }

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
    std::unique_ptr<QWidget> m_host;
    // Notice texts in the order the panel reported them. Index i here matches index i of
    // m_noticeOptions, because both are appended in the same callback.
    QStringList m_notices;
    QList<kit::NoticeOptions> m_noticeOptions;
};

// Light theme is set first, so any pixel check starts from a known palette. The process start
// returns an error text, which is empty on success. Both members sign in with the demo password.
// The roster, services and resources entries are then recorded, so cleanup can undo what each test
// writes to them.
void TestCustomerPanel::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    m_frontdesk =
        testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    // A kv entry that does not exist is recorded as an empty string, which cleanup reads as
    // "remove it" rather than "write it back".
    for (const QString &name : {u"staff_members"_s, u"services"_s, u"resources"_s})
        m_seedKv.insert(name, sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = '%1'"_s.arg(name)));
}

// The members are released before the process they were signed in to is stopped.
void TestCustomerPanel::cleanupTestCase()
{
    m_member.reset();
    m_frontdesk.reset();
    m_standin.reset();
}

// A fresh top-level host for every test, 360 px wide like the inbox's side column. Panels and
// dialogs are parented to it. The notice lists are emptied so each test's comparisons see only its
// own notices.
void TestCustomerPanel::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(360, 900);
    m_host->show();
    m_notices.clear();
    m_noticeOptions.clear();
}

// The host is destroyed first. Any panel still parented to it may then flush its edits before the
// fault switches are cleared. Switches are reset so that a refusal set by one test cannot reach
// the next. The three kv entries are put back as recorded in initTestCase.
void TestCustomerPanel::cleanup()
{
    m_host.reset();
    QVERIFY(m_standin->setSwitches(u"{}"_s));
    for (auto it = m_seedKv.cbegin(); it != m_seedKv.cend(); ++it) {
        if (it.value().isEmpty())
            m_standin->removeKv(it.key());
        else
            m_standin->setKv(it.key(), it.value());
    }
    // Only when a test moved the workspace off 0.13.1 are both members reloaded. Each setWorker
    // call waits on two controller round trips, so tests that never change the version skip that
    // cost.
    if (sqlText(u"SELECT worker_version FROM workspaces WHERE id = 1"_s) != u"0.13.1"_s) {
        setWorker(m_member, u"0.13.1"_s);
        setWorker(m_frontdesk, u"0.13.1"_s);
    }
}

// The version is written in two places, the workspaces row and the status kv entry. Then a load
// and a cloud refresh run one after the other, each awaited before the next starts, so the
// member's controller reports the new version before the test reads it.
void TestCustomerPanel::setWorker(testsupport::Member &m, const QString &version)
{
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '%1' WHERE id = 1"_s.arg(version)));
    QVERIFY(m_standin->setKv(u"status"_s, uR"({"version":"%1"})"_s.arg(version)));
    bool loaded = false;
    // The callback only sets a flag on this stack frame. qWaitFor spins the event loop until the
    // flag flips or kWaitMs passes.
    m.controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    bool refreshed = false;
    m.controller->refreshCloud(nullptr, [&] { refreshed = true; });
    QVERIFY(QTest::qWaitFor([&] { return refreshed; }, kWaitMs));
}

// The skip-th conversation of workspace 1, ordered by id, whose LINE user also has a customer
// record. For example, skip 3 becomes OFFSET 3, the fourth match. Tests pass different skip values
// to work on different records.
QString TestCustomerPanel::lineUserWithCustomer(int skip)
{
    return sqlText(u"SELECT v.line_user_id FROM conversations v JOIN customers c ON c.line_user_id = v.line_user_id "
                   "AND c.workspace_id = 1 WHERE v.workspace_id = 1 ORDER BY v.id LIMIT 1 OFFSET %1"_s.arg(skip));
}

// Walks conversations from the highest id down and deletes the chosen user's customer row. That
// removal is not undone by cleanup, which restores only kv entries, switches and the Worker
// version. Later calls to lineUserWithCustomer therefore never see this user again.
QString TestCustomerPanel::lineUserWithoutCustomer(int skip)
{
    // The conversations from the far end lose their customer record.
    const QString id = sqlText(u"SELECT line_user_id FROM conversations WHERE workspace_id = 1 ORDER BY id DESC "
                               "LIMIT 1 OFFSET %1"_s.arg(skip));
    m_standin->sql(u"DELETE FROM customers WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(id));
    return id;
}

// Builds a panel against the owner's controller and API. Every notice is captured in m_notices and
// m_noticeOptions. The returned pointer owns the panel, although the panel also has m_host as its
// parent. Resetting that pointer is how closingFlushes makes the conversation close.
std::unique_ptr<InboxCustomerPanel> TestCustomerPanel::openPanel(const QString &lineUserId,
                                                                 const std::optional<models::inbox::Contact> &contact,
                                                                 const std::optional<QString> &detailError)
{
    InboxCustomerPanel::Inputs in;
    in.workspace = m_member.controller.get();
    in.api = m_member.api.get();
    in.lineUserId = lineUserId;
    in.contact = contact;
    in.detailError = detailError;
    in.notice = [this](const QString &text, const kit::NoticeOptions &options) {
        m_notices << text;
        m_noticeOptions << options;
    };
    // Closing through the panel is not exercised through this helper, so the callback does
    // nothing.
    in.close = [] {};
    auto panel = std::make_unique<InboxCustomerPanel>(in, m_host.get());
    // Fits inside the 360 × 900 host, leaving room around it for the pixel samples in
    // noteBoxRounded.
    panel->resize(340, 880);
    panel->show();
    return panel;
}

// The "who" column picks the LINE user. "customer" has a record, "contact" has its record deleted,
// and "none" is the empty string. The other columns give the expected contactMode, bodyState and
// hasLineCard. For the "no LINE user" row, a contact with an empty id is still passed, so its
// fields are what fill the record.
void TestCustomerPanel::modes_data()
{
    QTest::addColumn<QString>("who");  // "customer", "contact", "none"
    QTest::addColumn<bool>("withContact");
    QTest::addColumn<bool>("detailError");
    QTest::addColumn<bool>("contactMode");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("lineCard");
    QTest::newRow("customer found") << u"customer"_s << true << false << false << u"record"_s << true;
    QTest::newRow("no customer, contact") << u"contact"_s << true << false << true << u"record"_s << true;
    QTest::newRow("no customer, no contact yet") << u"contact"_s << false << false << true << u"skeleton"_s << true;
    QTest::newRow("no customer, detail failed") << u"contact"_s << false << true << true << u"error"_s << true;
    QTest::newRow("no LINE user") << u"none"_s << true << false << true << u"record"_s << false;
}

void TestCustomerPanel::modes()
{
    QFETCH(QString, who);
    QFETCH(bool, withContact);
    QFETCH(bool, detailError);
    // "none" gives an empty LINE user id, so neither lookup helper runs and no customer row is
    // touched.
    const QString line = who == "customer"_L1 ? lineUserWithCustomer() : who == "contact"_L1 ? lineUserWithoutCustomer()
                                                                                            : QString();
    models::inbox::Contact contact;
    contact.lineUserId = line;
    contact.displayName = u"小雨"_s;
    contact.phone = u"0977-000-111"_s;
    contact.note = u"聯絡人的備註"_s;
    auto panel = openPanel(line, withContact ? std::optional(contact) : std::nullopt,
                           detailError ? std::optional(u"伺服器發生錯誤"_s) : std::nullopt);
    // Checked right after construction, before the event loop has turned once. With no LINE user,
    // loading must already be false, which shows no lookup was started.
    if (who == "none"_L1)
        QVERIFY(!panel->loading());  // no lookup at all
    // For the other rows the lookup has to answer first, or fail in the detailError row, before
    // the mode and body can be compared.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading(), kWaitMs);
    QTEST(panel->contactMode(), "contactMode");
    QTEST(panel->bodyState(), "body");
    QTEST(panel->hasLineCard(), "lineCard");
    // With a record found, the fields come from the customers row rather than from the contact
    // passed in. The phone is compared against the database, and the name against the record's
    // label.
    if (who == "customer"_L1) {
        QVERIFY(panel->detail());
        QCOMPARE(panel->phoneField()->text(),
                 sqlText(u"SELECT phone FROM customers WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(line)));
        QCOMPARE(panel->shownName(), panel->detail()->customer.label());
    } else if (panel->bodyState() == "record"_L1) {
        QCOMPARE(panel->phoneField()->text(), u"0977-000-111"_s);
        QCOMPARE(panel->noteField()->toPlainText(), u"聯絡人的備註"_s);
        QCOMPARE(panel->shownName(), u"小雨"_s);
    }
}


void TestCustomerPanel::noteBoxRounded_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestCustomerPanel::noteBoxRounded()
{
    // The note box has the rounded corners of the fields beside it: its
    // corner pixel is the card's ground, not a frame's.
    QFETCH(bool, dark);
    // The theme changes before the panel is built, so the panel is drawn in the row's palette from
    // the start.
    theme::AppTheme::instance()->setDark(dark, false);
    auto panel = openPanel(lineUserWithCustomer());
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->bodyState() == "record"_L1, kWaitMs);
    QPlainTextEdit *note = panel->noteField();
    QTRY_VERIFY(note->isVisible());
    // The panel's top-level window is the host, so a grab of it also includes the ground around
    // the note box.
    QWidget *card = panel->window();
    const QImage shot = card->grab().toImage();
    // Top-left corner of the note box, in the host's coordinates, which match the grabbed image's
    // pixels.
    const QPoint corner = note->mapTo(card, QPoint(0, 0));
    // Sampled 2 px left of the box at half its height, outside the box, as the colour of the card
    // behind it.
    const QColor ground = shot.pixelColor(corner + QPoint(-2, note->height() / 2));
    const QColor atCorner = shot.pixelColor(corner);
    // Sum of the absolute RGB differences must stay under 24. For example, (250,250,250) against
    // (240,245,250) gives 10 + 5 + 0 = 15, which counts as near.
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
    };
    QVERIFY2(near(atCorner, ground), qPrintable(atCorner.name() + u" at the corner, "_s + ground.name() + u" beside"_s));
    // …and an outline along its edge, as a field has.
    const QColor edge = shot.pixelColor(corner + QPoint(0, note->height() / 2));
    QVERIFY2(!near(edge, ground), qPrintable(edge.name()));
}

// No contact is passed at first, so a user without a customer shows the skeleton and nothing is
// seeded. setContact fills the fields synchronously, so the checks after it need no wait. The text
// set through the contact keeps its spaces, brackets and '#' as given.
void TestCustomerPanel::contactArrivesLater()
{
    const QString line = lineUserWithoutCustomer(1);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading(), kWaitMs);
    QCOMPARE(panel->bodyState(), u"skeleton"_s);
    QVERIFY(!panel->seeded());
    models::inbox::Contact contact;
    contact.lineUserId = line;
    contact.phone = u"0900 (12) 3#4"_s;
    contact.note = u"晚到"_s;
    panel->setContact(contact);
    QCOMPARE(panel->bodyState(), u"record"_s);
    QCOMPARE(panel->phoneField()->text(), u"0900 (12) 3#4"_s);
    QCOMPARE(panel->noteField()->toPlainText(), u"晚到"_s);
    QVERIFY(panel->seeded());
    // Letters and other characters cannot be typed into the phone.
    panel->phoneField()->editor()->setFocus();
    // Moves the cursor to the end without selecting, so the typed keys are appended rather than
    // replacing the text.
    panel->phoneField()->editor()->end(false);
    // Of "a+5-x", only '+', '5' and '-' reach the field. The text grows from "0900 (12) 3#4" to
    // "0900 (12) 3#4+5-".
    QTest::keyClicks(panel->phoneField()->editor(), u"a+5-x"_s);
    QCOMPARE(panel->phoneField()->text(), u"0900 (12) 3#4+5-"_s);
}

void TestCustomerPanel::typedTextSurvivesQuietReload()
{
    const QString line = lineUserWithCustomer(1);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(panel->detail().has_value(), kWaitMs);
    const qint64 id = panel->detail()->customer.id;
    // setText with no focus-out counts as typed but not yet saved.
    panel->phoneField()->setText(u"0911-222-333"_s);  // typed, not saved yet
    // Simulates a change made elsewhere: both the phone and the note change on the server behind
    // the open panel.
    QVERIFY(m_standin->sql(u"UPDATE customers SET phone = '0988-777-666', note = '別處改的' WHERE id = %1"_s.arg(id)));
    // Raising the refresh counter makes the panel reload the customer.
    panel->setRefreshCounter(1);
    // Checked at once: a reload triggered this way does not switch the panel back to its loading
    // state.
    QVERIFY(!panel->loading());  // quiet: the content stays
    // lastPhone follows the server's value, while the field keeps what was typed. The untouched
    // note field is replaced by the new note.
    QTRY_COMPARE_WITH_TIMEOUT(panel->lastPhone(), u"0988-777-666"_s, kWaitMs);
    QCOMPARE(panel->phoneField()->text(), u"0911-222-333"_s);
    QCOMPARE(panel->noteField()->toPlainText(), u"別處改的"_s);  // untouched: follows
    // The field now differs from lastPhone, so leaving it starts a phone save immediately. The
    // save writes the typed number over the other edit.
    leave(panel->phoneField()->editor());
    QCOMPARE(panel->saving(), u"phone"_s);
    QTRY_COMPARE_WITH_TIMEOUT(panel->saved(), u"phone"_s, kWaitMs);
    QCOMPARE(sqlText(u"SELECT phone FROM customers WHERE id = %1"_s.arg(id)), u"0911-222-333"_s);
    QVERIFY(m_notices.isEmpty());
}

void TestCustomerPanel::untouchedFieldFollowsReload()
{
    // A focused field nobody typed into follows a reload; leaving it then
    // does not write the older value back over the newer one.
    const QString line = lineUserWithCustomer(2);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(panel->detail().has_value(), kWaitMs);
    const qint64 id = panel->detail()->customer.id;
    // The note gets focus but nothing is typed, so the panel still counts it as untouched.
    panel->noteField()->setFocus();
    QVERIFY(m_standin->sql(u"UPDATE customers SET note = '同事剛寫的' WHERE id = %1"_s.arg(id)));
    panel->setRefreshCounter(1);
    QTRY_COMPARE_WITH_TIMEOUT(panel->lastNote(), u"同事剛寫的"_s, kWaitMs);
    QCOMPARE(panel->noteField()->toPlainText(), u"同事剛寫的"_s);
    leave(panel->noteField());
    // No save starts: the field equals the freshly reloaded note. The colleague's text stays in
    // the database unchanged.
    QCOMPARE(panel->saving(), QString());
    QCOMPARE(sqlText(u"SELECT note FROM customers WHERE id = %1"_s.arg(id)), u"同事剛寫的"_s);
}

// Without a customer record, the panel works on the contact, so its saves land on the
// conversations row of that LINE user rather than on customers.
void TestCustomerPanel::contactSaves()
{
    const QString line = lineUserWithoutCustomer(2);
    models::inbox::Contact contact;
    contact.lineUserId = line;
    contact.note = u"舊備註"_s;
    auto panel = openPanel(line, contact);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading(), kWaitMs);
    QVERIFY(panel->contactMode());
    // Clearing the note sends an empty note.
    panel->noteField()->clear();
    leave(panel->noteField());
    QTRY_COMPARE_WITH_TIMEOUT(panel->saved(), u"note"_s, kWaitMs);
    QCOMPARE(sqlText(u"SELECT note FROM conversations WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(line)),
             QString());
    // Tags have no field to leave. setTags starts the save itself, and the panel's contact
    // reflects it once the answer arrives. In the database the tags appear as a JSON array.
    panel->setTags({u"熟客"_s});
    QTRY_COMPARE_WITH_TIMEOUT(panel->contact()->tags, QStringList{u"熟客"_s}, kWaitMs);
    QCOMPARE(sqlText(u"SELECT tags FROM conversations WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(line)),
             uR"(["熟客"])"_s);
}

void TestCustomerPanel::failedSaveTriesAgain()
{
    const QString line = lineUserWithCustomer(3);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(panel->detail().has_value(), kWaitMs);
    const QString before = panel->lastPhone();
    // This switch makes the server answer customer writes with 403. The panel reports the refusal
    // through the notice callback, with the permission message.
    QVERIFY(m_standin->setSwitches(uR"({"customers_write":403})"_s));
    panel->phoneField()->setText(u"0922-333-444"_s);
    leave(panel->phoneField()->editor());
    QTRY_COMPARE_WITH_TIMEOUT(m_notices, QStringList{u"儲存失敗：你的帳號沒有這個權限"_s}, kWaitMs);
    // After the refusal, lastPhone stays at the old server value, while the typed text remains in
    // the field. The field therefore still differs, and leaving it again retries.
    QCOMPARE(panel->lastPhone(), before);
    QCOMPARE(panel->phoneField()->text(), u"0922-333-444"_s);  // the typed text stays
    // With the fault switch cleared, the same focus-out now succeeds and lastPhone takes on the
    // typed number.
    QVERIFY(m_standin->setSwitches(u"{}"_s));
    leave(panel->phoneField()->editor());
    QTRY_COMPARE_WITH_TIMEOUT(panel->saved(), u"phone"_s, kWaitMs);
    QCOMPARE(panel->lastPhone(), u"0922-333-444"_s);
}

void TestCustomerPanel::olderWorkerAnswer()
{
    // A Worker that answers an update without the customer: the panel keeps
    // its customer with the new phone.
    const QString line = lineUserWithCustomer(6);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(panel->detail().has_value(), kWaitMs);
    const qint64 id = panel->detail()->customer.id;
    // With this switch, the update's answer comes back without a customer. The checks below show
    // that the panel keeps its record, with the same id and the phone it sent, and reports no
    // notice.
    QVERIFY(m_standin->setSwitches(uR"({"customers_old_worker":true})"_s));
    panel->phoneField()->setText(u"0955-000-321"_s);
    leave(panel->phoneField()->editor());
    QTRY_COMPARE_WITH_TIMEOUT(panel->saved(), u"phone"_s, kWaitMs);
    QCOMPARE(panel->detail()->customer.id, id);
    QCOMPARE(panel->detail()->customer.phone, u"0955-000-321"_s);
    QVERIFY(m_notices.isEmpty());
}

void TestCustomerPanel::pastBookings()
{
    const QString line = lineUserWithCustomer(7);
    // Six completed bookings, ids 501 to 506, each starting one day (86400 s) after the one
    // before. For example, i = 1 gives id 501 starting at 1700086400. All of them are earlier than
    // the current time used below.
    QString past;
    for (int i = 1; i <= 6; ++i)
        past += (i > 1 ? u","_s : QString()) +
                uR"({"id":%1,"status":"completed","service_name":"剪髮","start_at":%2})"_s.arg(500 + i).arg(1700000000 + i * 86400);
    // The bookings are written straight into the customer's bookings column, so the panel reads
    // them with its first lookup.
    QVERIFY(m_standin->sql(u"UPDATE customers SET bookings = '[%1]' WHERE workspace_id = 1 AND line_user_id = '%2'"_s.arg(past, line)));
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(panel->detail().has_value(), kWaitMs);
    // All six count as past, and the button names the full count.
    QCOMPARE(panel->detail()->past(QDateTime::currentDateTime()).size(), qsizetype(6));
    QVERIFY(!panel->allBookingsButton()->isHidden());
    QCOMPARE(panel->allBookingsButton()->text(), u"全部 6 筆"_s);
}

// Four rows cover both modes, each with a success case and a refusal. Each row takes its own LINE
// user through skip. An empty notice means the flush is expected to succeed with no notice at all.
void TestCustomerPanel::closingFlushes_data()
{
    QTest::addColumn<bool>("contactMode");
    QTest::addColumn<int>("skip");  // a LINE user of its own per row
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("notice");
    QTest::newRow("customer, saved") << false << 4 << u"{}"_s << QString();
    QTest::newRow("contact, saved") << true << 3 << u"{}"_s << QString();
    QTest::newRow("customer, refused") << false << 5 << uR"({"customers_write":500})"_s << u"儲存失敗：伺服器發生錯誤"_s;
    QTest::newRow("contact, refused") << true << 4 << uR"({"contacts_write":403})"_s
                                      << u"儲存失敗：你的帳號沒有這個權限"_s;
}

void TestCustomerPanel::closingFlushes()
{
    QFETCH(bool, contactMode);
    QFETCH(QString, switches);
    QFETCH(QString, notice);
    QFETCH(int, skip);
    const QString line = contactMode ? lineUserWithoutCustomer(skip) : lineUserWithCustomer(skip);
    models::inbox::Contact contact;
    contact.lineUserId = line;
    // The contact passed in has only the id. In customer mode, the lookup finds a record and the
    // contact is not what fills the fields.
    auto panel = openPanel(line, contact);
    // Waits until the fields are seeded, so the edits below replace seeded values rather than
    // being overwritten by them.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->seeded(), kWaitMs);
    QCOMPARE(panel->contactMode(), contactMode);
    QVERIFY(m_standin->setSwitches(switches));
    // The spaces around the note are expected to be trimmed before saving, as the database check
    // below requires.
    panel->noteField()->setPlainText(u"  關門前寫的  "_s);
    panel->phoneField()->setText(u"0933-000-999"_s);
    // Neither field was left, so nothing has been saved yet. Destroying the panel must send both
    // edits by itself.
    panel.reset();  // the conversation closes with both edits unsaved
    const QString where = contactMode ? u"conversations WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(line)
                                      : u"customers WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(line);
    if (notice.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(sqlText(u"SELECT note FROM "_s + where), u"關門前寫的"_s, kWaitMs);
        QCOMPARE(sqlText(u"SELECT phone FROM "_s + where), u"0933-000-999"_s);
        // Gives any late answer 200 ms to turn into a notice before asserting that none came.
        QTest::qWait(200);
        QVERIFY(m_notices.isEmpty());
        return;
    }
    // The text is not silently dropped: the failure is told, with it to copy.
    QTRY_COMPARE_WITH_TIMEOUT(m_notices, QStringList{notice}, kWaitMs);
    QVERIFY(m_noticeOptions.at(0).error);
    QCOMPARE(m_noticeOptions.at(0).actionLabel, u"複製內容"_s);
    m_noticeOptions.at(0).action();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"0933-000-999\n關門前寫的"_s);
    // The refusal leaves the stored note different from the typed one.
    QVERIFY(sqlText(u"SELECT note FROM "_s + where) != u"關門前寫的"_s);
}

void TestCustomerPanel::inTheInbox()
{
    // A page with the "all" filter. At 1400 px wide it lays out three columns, with the panel as
    // the third.
    pages::InboxPage page(m_member.controller.get(), u"all"_s);
    page.resize(1400, 800);
    page.show();
    QTRY_VERIFY_WITH_TIMEOUT(page.model()->rowCount() > 1, kWaitMs);
    page.selectRelative(1);
    QTRY_VERIFY_WITH_TIMEOUT(page.customerPanel(), kWaitMs);
    // A QPointer is used because the page deletes this panel when another conversation opens. The
    // pointer turns null then, which the final checks rely on.
    QPointer<InboxCustomerPanel> panel = page.customerPanel();
    QCOMPARE(page.layoutMode(), pages::InboxPage::Layout::three);
    QTRY_VERIFY(panel->isVisible());  // a column beside the thread
    // As a column, the panel has no close button. It is only shown in the overlay.
    QVERIFY(!panel->closeButton()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(panel->seeded(), kWaitMs);

    // Narrower: the panel slides over the thread on request.
    page.resize(980, 800);
    QCOMPARE(page.layoutMode(), pages::InboxPage::Layout::two);
    QTRY_VERIFY2(!panel->isVisible(), qPrintable(panel->parentWidget()->objectName() + u" "_s +
                                                 QString::number(page.panelOverlayShown())));
    page.threadPane()->panelButton()->click();
    QVERIFY(page.panelOverlayShown());
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(panel->closeButton()->isVisible());
    // The overlay's right edge lines up with the right edge of the thread pane's parent.
    QTRY_COMPARE(panel->geometry().right(), page.threadPane()->parentWidget()->geometry().right());
    panel->closeButton()->click();
    QVERIFY(!page.panelOverlayShown());
    QTRY_VERIFY(!panel->isVisible());
    // Esc hides it too.
    page.threadPane()->panelButton()->click();
    QTRY_VERIFY(panel->isVisible());
    // The window is activated and confirmed active before Esc is sent.
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTest::keyClick(panel->phoneField()->editor(), Qt::Key_Escape);
    QVERIFY(!page.panelOverlayShown());

    // Opening another conversation with an unsaved note: the save runs, and
    // its failure reaches the inbox's notice.
    page.resize(1400, 800);
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(m_standin->setSwitches(uR"({"customers_write":500,"contacts_write":500})"_s));
    panel->noteField()->setPlainText(u"沒存到的備註"_s);
    // Selecting the next conversation replaces the panel. The old one flushes its unsaved note on
    // the way out, and the failure reaches the page's floating notice.
    page.selectRelative(1);
    QTRY_VERIFY(!panel);
    QTRY_COMPARE_WITH_TIMEOUT(kit::floatingNoticeText(&page), u"儲存失敗：伺服器發生錯誤"_s, kWaitMs);
    QVERIFY(page.customerPanel());
}

// Each row uses its own phone and note, so the counts in one row cannot match rows written by the
// other.
void TestCustomerPanel::pageClosingFlushes_data()
{
    QTest::addColumn<bool>("switchShop");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("note");
    QTest::newRow("leaving the inbox") << false << u"0922-000-111"_s << u"離開收件匣前寫的"_s;
    QTest::newRow("shop switch") << true << u"0922-000-222"_s << u"換店前寫的"_s;
}

void TestCustomerPanel::pageClosingFlushes()
{
    QFETCH(bool, switchShop);
    QFETCH(QString, phone);
    QFETCH(QString, note);
    auto page = std::make_unique<pages::InboxPage>(m_member.controller.get(), u"all"_s);
    page->resize(1400, 800);
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->rowCount() > 1, kWaitMs);
    page->selectRelative(1);
    QTRY_VERIFY_WITH_TIMEOUT(page->customerPanel() && page->customerPanel()->seeded(), kWaitMs);
    InboxCustomerPanel *panel = page->customerPanel();
    // Taken from the panel before it is destroyed: contact mode saves to conversations, customer
    // mode to customers.
    const QString table = panel->contactMode() ? u"conversations"_s : u"customers"_s;
    panel->phoneField()->setText(phone);
    panel->noteField()->setPlainText(note);
    // Whatever happens below, including a failed check, the session ends back on selection "1".
    const auto back = qScopeGuard([this] { m_member.session->select(u"1"_s); });
    // The session moves to another shop before the old page goes, as a
    // shop switch does.
    if (switchShop)
        QCOMPARE(m_member.session->select(u"2"_s), QString());
    page.reset();
    // The typing reaches the panel's own shop, and only it.
    const QString count = u"SELECT COUNT(*) FROM %1 WHERE note = '%2' AND phone = '%3' AND workspace_id %4"_s;
    QTRY_COMPARE_WITH_TIMEOUT(sqlText(count.arg(table, note, phone, u"= 1"_s)), u"1"_s, kWaitMs);
    QCOMPARE(sqlText(count.arg(table, note, phone, u"!= 1"_s)), u"0"_s);
    QVERIFY(m_notices.isEmpty());
}


// The expected button depends on the role, the Worker version, whether the contact is already
// linked to a staff member, and whether there is a LINE user. Below 0.10.0, an owner sees a
// disabled "make staff" button and a linked contact gets no button. The front desk only ever gets
// the "view staff" button.
void TestCustomerPanel::staffButton_data()
{
    QTest::addColumn<bool>("frontdesk");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("staffLink");
    QTest::addColumn<bool>("lineUser");
    QTest::addColumn<QString>("button");  // empty: none
    QTest::addColumn<bool>("enabled");
    QTest::newRow("owner, not staff") << false << u"0.13.1"_s << false << true << u"設為員工"_s << true;
    QTest::newRow("owner, not staff, old Worker") << false << u"0.9.4"_s << false << true << u"設為員工（需更新）"_s
                                                  << false;
    QTest::newRow("owner, staff") << false << u"0.10.0"_s << true << true << u"查看員工"_s << true;
    QTest::newRow("owner, staff, old Worker") << false << u"0.9.4"_s << true << true << QString() << false;
    QTest::newRow("owner, no LINE user") << false << u"0.13.1"_s << false << false << QString() << false;
    QTest::newRow("front desk, not staff") << true << u"0.13.1"_s << false << true << QString() << false;
    QTest::newRow("front desk, staff") << true << u"0.13.1"_s << true << true << u"查看員工"_s << true;
    QTest::newRow("front desk, staff, old Worker") << true << u"0.9.4"_s << true << true << QString() << false;
}

void TestCustomerPanel::staffButton()
{
    QFETCH(bool, frontdesk);
    QFETCH(QString, version);
    QFETCH(bool, staffLink);
    QFETCH(bool, lineUser);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    testsupport::Member &member = frontdesk ? m_frontdesk : m_member;
    // 0.13.1 is the version cleanup restores, so only the rows that need another version pay for a
    // reload.
    if (version != u"0.13.1"_s)
        setWorker(member, version);
    const QString line = lineUser ? lineUserWithCustomer() : QString();
    models::inbox::Contact contact;
    contact.lineUserId = line;
    contact.displayName = u"小雨"_s;
    InboxCustomerPanel::Inputs in;
    in.workspace = member.controller.get();
    in.api = member.api.get();
    in.lineUserId = line;
    in.contact = contact;
    // A staffMemberId in the inputs marks the contact as already linked, which selects the "view
    // staff" button.
    if (staffLink)
        in.staffMemberId = 7;
    InboxCustomerPanel panel(in, m_host.get());
    panel.resize(340, 880);
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading() && panel.bodyState() == "record"_L1, kWaitMs);
    kit::Button *staff = panel.staffButton();
    // When the row expects no button, an empty expected text matches a null button.
    QCOMPARE(staff ? staff->text() : QString(), button);
    if (!staff)
        return;
    QCOMPARE(staff->isEnabled(), enabled);
    if (!enabled)
        QCOMPARE(staff->toolTip(), u"需要先把雲端客服更新到 0.10.0"_s);
    // Beside "查看顧客資料" each takes half of a footer with room for both.
    m_host->resize(520, 900);
    panel.resize(480, 880);
    if (auto *open = panel.findChild<kit::Button *>(u"panelOpenCustomer"_s); open && open->isVisible()) {
        QTRY_VERIFY(qAbs(open->width() - staff->width()) <= 1);
        QCOMPARE(open->y(), staff->y());
    }
    if (button != u"查看員工"_s)
        return;
    QStringList went;
    // Installs a navigation hook that records each destination. The guard removes it at any exit,
    // so no other test sees it.
    const quint64 ticket = core::AppNav::install([&went](const QString &id) { went << id; });
    const auto uninstall = qScopeGuard([ticket] { core::AppNav::remove(ticket); });
    // Clears any open request left for key "1", so the take after the click can only return what
    // this click queued.
    core::OpenRequest::staff().take(u"1"_s);
    QTest::mouseClick(staff, Qt::LeftButton);
    QCOMPARE(went, QStringList{u"staff.list"_s});
    // The click both navigates to the staff list and queues the linked member id, 7, for key "1".
    QCOMPARE(core::OpenRequest::staff().take(u"1"_s), std::optional<qint64>(7));
}

void TestCustomerPanel::makeStaff_data()
{
    QTest::addColumn<QString>("already");  // the name the roster already has for the user, or empty
    QTest::addColumn<QString>("notice");
    QTest::newRow("plain") << QString() << u"已將「小安」設為員工"_s;
    QTest::newRow("already staff") << u"阿凱"_s << u"「阿凱」已經是員工"_s;
}

void TestCustomerPanel::makeStaff()
{
    QFETCH(QString, already);
    QFETCH(QString, notice);
    const QString line = lineUserWithCustomer(3);
    std::optional<qint64> existing;
    // For the "already staff" row, the user is first added to the roster directly through
    // StaffApi, and the id it returns is kept.
    if (!already.isEmpty()) {
        core::StaffApi api(m_member.api.get());
        bool done = false;
        api.create(line, already, false, true, false, m_host.get(),
                   [&](const core::ApiResult<core::StaffApi::Created> &r) {
                       if (r.ok())
                           existing = r.value().member.id;
                       done = true;
                   });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
        QVERIFY(existing);
    }
    const int before = staffCount();
    models::inbox::Contact contact;
    contact.lineUserId = line;
    contact.displayName = u"小雨"_s;
    InboxCustomerPanel::Inputs in;
    in.workspace = m_member.controller.get();
    in.api = m_member.api.get();
    in.lineUserId = line;
    in.contact = contact;
    in.notice = [this](const QString &text, const kit::NoticeOptions &options) {
        m_notices << text;
        m_noticeOptions << options;
    };
    QList<qint64> applied;
    in.applyStaff = [&applied](qint64 id) { applied << id; };
    InboxCustomerPanel panel(in, m_host.get());
    panel.resize(340, 880);
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.loading() && panel.staffButton(), kWaitMs);
    // The panel has no staffMemberId, so even the "already staff" row starts with the "make staff"
    // button.
    QCOMPARE(panel.staffButton()->text(), u"設為員工"_s);
    QTest::mouseClick(panel.staffButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(staffDialog() && staffDialog()->isVisible(), kWaitMs);
    auto *form = staffDialog()->findChild<widgets::StaffCreateForm *>();
    QVERIFY(form);
    form->nameField()->setText(u"小安"_s);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_notices, QStringList{notice}, kWaitMs);
    QCOMPARE(m_noticeOptions.first().actionLabel, u"查看員工"_s);
    // An already-listed user is not added twice. The roster grows by one only in the plain row.
    QCOMPARE(staffCount(), already.isEmpty() ? before + 1 : before);
    // The member's id is read from the roster entry whose line_user_id is this user's.
    const qint64 id = sqlText(u"SELECT json_extract(value, '$.id') FROM kv, json_each(kv.json) WHERE "
                              "kv.workspace_id = 1 AND kv.name = 'staff_members' AND "
                              "json_extract(value, '$.line_user_id') = '%1'"_s.arg(line)).toLongLong();
    if (existing)
        QCOMPARE(id, *existing);
    // The panel passes the id to applyStaff exactly once.
    QCOMPARE(applied, QList<qint64>{id});
    // The panel now knows the member: the pill and "查看員工".
    QTRY_VERIFY(panel.pillLabels().contains(u"員工"_s));
    QTRY_COMPARE(panel.staffButton() ? panel.staffButton()->text() : QString(), u"查看員工"_s);
    QStringList went;
    const quint64 ticket = core::AppNav::install([&went](const QString &to) { went << to; });
    const auto uninstall = qScopeGuard([ticket] { core::AppNav::remove(ticket); });
    // The notice's action opens the staff list and queues the same member id for key "1".
    m_noticeOptions.first().action();
    QCOMPARE(went, QStringList{u"staff.list"_s});
    QCOMPARE(core::OpenRequest::staff().take(u"1"_s), std::optional<qint64>(id));
}

// freeStaffColor returns the first palette colour that no resource uses, ignoring letter case.
// With all ten palette colours in use, it falls back to the first one. The "all used" row lists
// the palette in the order it is searched.
void TestCustomerPanel::staffColor_data()
{
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<QString>("color");
    QTest::newRow("none used") << QStringList{} << u"#06A94D"_s;
    QTest::newRow("first used, lower case") << QStringList{u"#06a94d"_s} << u"#2F6FDE"_s;
    QTest::newRow("first three used") << QStringList{u"#06A94D"_s, u"#2f6fde"_s, u"#E8590C"_s} << u"#C2255C"_s;
    QTest::newRow("all used") << QStringList{u"#06A94D"_s, u"#2F6FDE"_s, u"#E8590C"_s, u"#C2255C"_s, u"#7048E8"_s,
                                             u"#0B7285"_s, u"#F2A900"_s, u"#5C940D"_s, u"#868E96"_s, u"#A61E4D"_s}
                              << u"#06A94D"_s;
}

// Only the colours matter here, so each resource carries nothing but its colour.
void TestCustomerPanel::staffColor()
{
    QFETCH(QStringList, used);
    QList<models::Resource> resources;
    for (const QString &c : used) {
        models::Resource r;
        r.color = c;
        resources << r;
    }
    QTEST(widgets::freeStaffColor(resources), "color");
}

// In the failing row, failAt 1 makes the save of the second chosen service fail. Only the first
// service lists the new resource afterwards.
void TestCustomerPanel::staffResource_data()
{
    QTest::addColumn<int>("chosen");   // the first n bookable services
    QTest::addColumn<int>("failAt");   // the chosen service whose save fails (0-based), or -1
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("listed");   // chosen services that list the new resource afterwards
    QTest::newRow("no service") << 0 << -1 << u"已將「小安」設為員工，並新增為預約人員"_s << 0;
    QTest::newRow("two services") << 2 << -1 << u"已將「小安」設為員工，並新增為預約人員"_s << 2;
    QTest::newRow("second of three fails")
        << 3 << 1 << u"已將「小安」設為員工，但新增預約人員失敗：伺服器發生錯誤"_s << 1;
}

void TestCustomerPanel::staffResource()
{
    QFETCH(int, chosen);
    QFETCH(int, failAt);
    QFETCH(QString, notice);
    QFETCH(int, listed);
    const QString line = lineUserWithCustomer(5);
    auto panel = openPanel(line);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->staffButton(), kWaitMs);
    QTest::mouseClick(panel->staffButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(staffDialog() && staffDialog()->isVisible(), kWaitMs);
    auto *form = staffDialog()->findChild<widgets::StaffCreateForm *>();
    form->nameField()->setText(u"小安"_s);
    QVERIFY(form->resourceBox());
    // Ticking the resource box makes the form load its booking store, which is where the bookable
    // services come from.
    form->resourceBox()->click();
    QTRY_VERIFY_WITH_TIMEOUT(form->store() && form->store()->loaded(), kWaitMs);
    const QList<models::Service> services = form->bookableServices();
    QVERIFY(services.size() >= chosen);
    QList<qint64> ids;
    for (int i = 0; i < chosen; ++i) {
        ids << *services.at(i).id;
        // Each service has a chip named "staffService-" followed by its id, and clicking the chip
        // chooses that service.
        auto *chip = form->findChild<QAbstractButton *>(u"staffService-"_s + QString::number(ids.last()));
        QTRY_VERIFY(chip && chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    QCOMPARE(form->chosenServices(), ids);
    // Makes PUT on the path of the failAt-th chosen service answer 500. For example, in the row of
    // three with failAt 1, the second id fails.
    if (failAt >= 0)
        QVERIFY(m_standin->setSwitches(uR"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/services/%1"}})"_s.arg(ids.at(failAt))));
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_notices, QStringList{notice}, kWaitMs);
    // The resource exists either way, linked to the member and named after it.
    const QString member = sqlText(u"SELECT json_extract(value, '$.id') FROM kv, json_each(kv.json) WHERE "
                                   "kv.workspace_id = 1 AND kv.name = 'staff_members' AND "
                                   "json_extract(value, '$.line_user_id') = '%1'"_s.arg(line));
    QVERIFY(!member.isEmpty());
    const QString resource = sqlText(u"SELECT json_extract(value, '$.id') FROM kv, json_each(kv.json) WHERE "
                                     "kv.workspace_id = 1 AND kv.name = 'resources' AND "
                                     "json_extract(value, '$.staff_member_id') = %1 AND "
                                     "json_extract(value, '$.name') = '小安' AND "
                                     "json_extract(value, '$.type') = 'staff'"_s.arg(member));
    QVERIFY(!resource.isEmpty());
    // A chosen service counts as listing the resource when its resource_ids array contains the
    // resource's id. Only the first "listed" chosen services should. For three chosen with listed
    // 1, the expected result is true, false, false.
    for (int i = 0; i < chosen; ++i) {
        const bool has = !sqlText(u"SELECT 1 FROM kv, json_each(kv.json) s, json_each(json_extract(s.value, "
                                  "'$.resource_ids')) r WHERE kv.workspace_id = 1 AND kv.name = 'services' AND "
                                  "json_extract(s.value, '$.id') = %1 AND r.value = %2"_s.arg(ids.at(i)).arg(resource))
                               .isEmpty();
        QCOMPARE(has, i < listed);
    }
}

void TestCustomerPanel::staffDialogRefuses_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("startsWith");
    // "-" keeps the name the dialog was opened with. Any other value replaces it before the button
    // is pressed.
    QTest::addColumn<QString>("typed");  // "-": keep; else replaces the name
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("error");
    QTest::newRow("cancelled") << u" 小雨 "_s << u"小雨"_s << u"-"_s << true << QString();
    QTest::newRow("blank name") << u"小雨"_s << u"小雨"_s << u"   "_s << false << u"請輸入員工姓名"_s;
    // 40 CJK characters followed by 5 emoji make 45 code points, or 50 UTF-16 units, since each
    // emoji takes a surrogate pair. The prefilled name keeps the first 40 code points, so all the
    // emoji are dropped.
    QTest::newRow("45 code points cut to 40")
        << u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十😀😀😀😀😀"_s
        << u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"_s << u"-"_s << true
        << QString();
}

void TestCustomerPanel::staffDialogRefuses()
{
    QFETCH(QString, displayName);
    QFETCH(QString, startsWith);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(QString, error);
    const QString line = lineUserWithCustomer(4);
    const int before = staffCount();
    // The outer optional tells whether the callback has run at all. The inner one is empty when
    // the dialog ended without creating anyone.
    std::optional<std::optional<widgets::StaffCreateResult>> got;
    kit::AppDialog *dialog = widgets::showStaffCreateDialog(
        m_host.get(), m_member.api.get(), displayName, line, QString(), m_member.controller.get(),
        [&got](std::optional<widgets::StaffCreateResult> r) { got = r; });
    QVERIFY(dialog);
    auto *form = dialog->findChild<widgets::StaffCreateForm *>();
    // The prefilled name is the display name after trimming and cutting. For example, " 小雨 "
    // becomes "小雨".
    QCOMPARE(form->nameField()->text(), startsWith);
    if (typed != "-"_L1)
        form->nameField()->setText(typed);
    if (cancel) {
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(got.has_value());
        QVERIFY(!got->has_value());
    } else {
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
        // A blank name is refused inside the form: the error shows and no save starts. The dialog
        // is then rejected, so the callback still runs.
        QCOMPARE(form->error(), error);
        QVERIFY(!form->saving());
        dialog->reject();
        QTRY_VERIFY(got.has_value());
    }
    // Waits 200 ms so that any request that had been sent would have arrived, then checks the
    // roster did not grow.
    QTest::qWait(200);  // nothing was sent, nothing arrives late
    QCOMPARE(staffCount(), before);
}

void TestCustomerPanel::screenshots()
{
    // Screenshots are written only when RAVOSK_SHOTS_DIR is set. Otherwise the test is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Whatever happens, the light theme is restored so later tests start from it.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // The second row's LINE user has no customer: the contact shows.
    const QString contactLine = sqlText(
        u"SELECT line_user_id FROM conversations WHERE workspace_id = 1 ORDER BY COALESCE(last_message_at, 0) DESC, "
        "id DESC LIMIT 1 OFFSET 1"_s);
    m_standin->sql(u"DELETE FROM customers WHERE workspace_id = 1 AND line_user_id = '%1'"_s.arg(contactLine));
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // Row 0 is captured with its customer and row 1 with its contact. Each uses a fresh page.
        for (int row : {0, 1}) {
            pages::InboxPage page(m_member.controller.get(), u"all"_s);
            page.resize(1400, 860);
            page.show();
            QTRY_VERIFY_WITH_TIMEOUT(page.model()->rowCount() > 1, kWaitMs);
            // Selects the row-th conversation from the model's own list, then waits until the
            // panel shows a record.
            page.select(page.model()->conversations().at(row));
            QTRY_VERIFY_WITH_TIMEOUT(page.customerPanel() && page.customerPanel()->bodyState() == "record"_L1, kWaitMs);
            // A fixed pause before the grab.
            QTest::qWait(600);
            QVERIFY(page.grab().save(
                dir + u"/inbox-panel-%1-%2.png"_s.arg(row == 0 ? u"customer"_s : u"contact"_s, tone)));
            // Only the customer row is also captured as an overlay, at the two-column width.
            if (row == 0) {
                page.resize(980, 860);
                page.setPanelOverlay(true);
                QTest::qWait(600);
                QVERIFY(page.grab().save(dir + u"/inbox-panel-overlay-%1.png"_s.arg(tone)));
            }
        }
        // The footer with both buttons, then the dialog over the host.
        const QString line = lineUserWithCustomer(3);
        auto panel = openPanel(line);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->staffButton(), kWaitMs);
        QTest::qWait(300);
        QVERIFY(panel->grab().save(dir + u"/inbox-panel-staff-%1.png"_s.arg(tone)));
        // Widened so the dialog opened over the host has room.
        m_host->resize(900, 900);
        QTest::mouseClick(panel->staffButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(staffDialog() && staffDialog()->isVisible(), kWaitMs);
        QTest::qWait(300);
        QVERIFY(staffDialog()->grab().save(dir + u"/staff-create-dialog-%1.png"_s.arg(tone)));
        // The resource shot is taken only when the form has its staffAsResource box. It ticks the
        // box, chooses the first bookable service if there is one, and scrolls to the bottom.
        if (auto *box = staffDialog()->findChild<QCheckBox *>(u"staffAsResource"_s)) {
            box->click();
            auto *form = staffDialog()->findChild<widgets::StaffCreateForm *>();
            QTRY_VERIFY_WITH_TIMEOUT(form->store() && form->store()->loaded(), kWaitMs);
            if (!form->bookableServices().isEmpty())
                form->toggleService(*form->bookableServices().first().id);
            QTest::qWait(300);
            if (auto *scroll = staffDialog()->findChild<QAbstractScrollArea *>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTest::qWait(100);
            QVERIFY(staffDialog()->grab().save(dir + u"/staff-create-dialog-resource-%1.png"_s.arg(tone)));
        }
        // Closes the dialog and returns the host to its usual width before the next theme.
        staffDialog()->reject();
        m_host->resize(360, 900);
    }
}

// QTEST_MAIN creates the application object and runs every slot of TestCustomerPanel. The moc
// include supplies the meta-object for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestCustomerPanel)
#include "tst_customer_panel.moc"
