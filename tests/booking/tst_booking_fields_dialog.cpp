// The answers dialog of a booking against the stand-in's salon over real
// HTTP: which fields it shows, the hint without fields, and a failed save
// that keeps the dialog and what was typed.
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/list/booking_form_fields.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_views.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace booking;

namespace {

// Upper bound in milliseconds for every wait on the server here: the catalogue load in loadedStore
// and the refused save in failedSaveKeepsTheDialog.
constexpr int kWaitMs = 20000;

// Keeps the fields' order, so one QStringList comparison checks both which fields the dialog
// offers and the order they come in.
QStringList keysOf(const QList<models::BookingFormField> &fields)
{
    QStringList keys;
    for (const auto &f : fields)
        keys << f.key;
    return keys;
}

// Only a visible dialog counts; a hidden one named bookingFieldsDialog is skipped. Returns null
// when none is shown, and the tests check that with QVERIFY before using it.
BookingDialogFrame *openDialog(QWidget *window)
{
    for (auto *d : window->findChildren<BookingDialogFrame *>(u"bookingFieldsDialog"_s))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestBookingFieldsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fieldsShown_data();
    void fieldsShown();
    void noFields();
    void failedSaveKeepsTheDialog();

private:
    void setServiceKeys(const QString &json);
    std::unique_ptr<core::BookingData> loadedStore();

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<QWidget> m_window;
    QString m_services;
};

// The server is started once for all tests. start() returns an error text that is empty on success
// and becomes the failure message. The services JSON read here is the untouched copy that cleanup
// writes back after each test.
void TestBookingFieldsDialog::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    const auto services = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = ?"_s, {u"services"_s});
    QVERIFY(services);
    m_services = *services;
}

void TestBookingFieldsDialog::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

// Each test gets a fresh, exposed parent window, and openDialog looks for the dialog among that
// window's children.
void TestBookingFieldsDialog::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window is deleted first, and any dialog it holds goes with it. Single quotes are doubled
// because the JSON is pasted into an SQL string literal, so it's becomes it''s.
void TestBookingFieldsDialog::cleanup()
{
    m_window.reset();
    QString json = m_services;
    json.replace(u"'"_s, u"''"_s);
    QVERIFY(m_standin->sql(u"UPDATE kv SET json = '%1' WHERE workspace_id = 1 AND name = 'services'"_s.arg(json)));
}

// The first service (女生剪髮, id 1) asks the given keys (null: all).
void TestBookingFieldsDialog::setServiceKeys(const QString &json)
{
    // json('%1') parses the argument as JSON, so "null" stores a JSON null, which makes the
    // service ask every field, and "[]" stores an empty list. json_set touches only the first
    // service's key list.
    QVERIFY(m_standin->sql(
        u"UPDATE kv SET json = json_set(json, '$[0].form_field_keys', json('%1')) WHERE workspace_id = 1 AND name = 'services'"_s
            .arg(json)));
}

std::unique_ptr<core::BookingData> TestBookingFieldsDialog::loadedStore()
{
    // The catalogue loads asynchronously and the callback flips done. qFatal is used because
    // QVERIFY can only return from a void function, and this one returns the store.
    auto store = std::make_unique<core::BookingData>(m_owner.controller.get());
    bool done = false;
    store->loadMeta(false, [&] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs) || !store->loaded())
        qFatal("the catalogue did not load");
    return store;
}

void TestBookingFieldsDialog::fieldsShown_data()
{
    QTest::addColumn<QString>("serviceKeys");
    QTest::addColumn<qint64>("serviceId");
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{u"hair_length"_s, u"allergy"_s, u"birthday"_s, u"referral"_s};
    QTest::newRow("service asks all") << u"null"_s << qint64(1) << QStringList{} << all;
    // The service asks only referral, yet hair_length and birthday already hold answers. They are
    // shown after the asked field, in their own order: referral, hair_length, birthday.
    QTest::newRow("service asks one, another answered")
        << u"[\"referral\"]"_s << qint64(1) << QStringList{u"hair_length"_s, u"birthday"_s}
        << QStringList{u"referral"_s, u"hair_length"_s, u"birthday"_s};
    // Service 999 is not in the catalogue, so there is no key list to follow and every field is
    // shown.
    QTest::newRow("service unknown: all") << u"[]"_s << qint64(999) << QStringList{u"referral"_s} << all;
}

void TestBookingFieldsDialog::fieldsShown()
{
    QFETCH(QString, serviceKeys);
    QFETCH(qint64, serviceId);
    QFETCH(QStringList, answered);
    setServiceKeys(serviceKeys);
    auto store = loadedStore();
    models::Booking b;
    b.id = 1;
    b.serviceId = serviceId;
    // Any non-empty text counts as an answer, so "x" is enough to mark a key as answered.
    for (const QString &k : answered)
        b.fields.setText(k, u"x"_s);
    QTEST(keysOf(bookingDialogFields(*store, b)), "shown");
}

void TestBookingFieldsDialog::noFields()
{
    setServiceKeys(u"[]"_s);
    auto store = loadedStore();
    models::Booking b;
    b.id = 1;
    b.serviceId = 1;
    b.customerName = u"王小明"_s;
    b.serviceName = u"女生剪髮"_s;
    std::optional<bool> result;
    // The save callback is left empty because nothing can be saved without fields. Only the close
    // callback records a result.
    showBookingFieldsDialog(m_window.get(), store.get(), b, {}, [&](bool saved) { result = saved; });
    BookingDialogFrame *dialog = openDialog(m_window.get());
    QVERIFY(dialog);
    // The subtitle joins the customer name and the service name with a middle dot.
    QCOMPARE(dialog->subtitle(), u"王小明・女生剪髮"_s);
    QVERIFY(dialog->findChild<BookingHint *>());
    QVERIFY(!dialog->findChild<BookingFieldsEditor *>());
    // Without an editor the save button stays disabled. Cancel then reports false through the
    // close callback.
    QVERIFY(!dialog->findChild<QAbstractButton *>(u"bookingFieldsSave"_s)->isEnabled());
    dialog->findChild<QAbstractButton *>(u"bookingFieldsCancel"_s)->click();
    QCOMPARE(result, std::optional<bool>(false));
}

void TestBookingFieldsDialog::failedSaveKeepsTheDialog()
{
    auto store = loadedStore();
    models::Booking b;
    // No such booking: the Worker refuses the change.
    b.id = 987654;
    b.serviceId = 1;
    b.customerName = u"王小明"_s;
    b.serviceName = u"女生剪髮"_s;
    std::optional<bool> result;
    bool savedCalled = false;
    showBookingFieldsDialog(
        m_window.get(), store.get(), b,
        [&](std::optional<models::Booking>, const models::BookingFieldValues &) { savedCalled = true; },
        [&](bool saved) { result = saved; });
    BookingDialogFrame *dialog = openDialog(m_window.get());
    QVERIFY(dialog);
    auto *input = dialog->findChild<QPlainTextEdit *>(u"bf-allergy"_s);
    QVERIFY(input);
    input->setPlainText(u"頭皮敏感"_s);
    // Save starts the request, and busy() stays true until the server answers.
    dialog->findChild<QAbstractButton *>(u"bookingFieldsSave"_s)->click();
    QVERIFY(dialog->busy());
    // While the change is on its way, nothing closes it.
    QTest::keyClick(dialog->panel(), Qt::Key_Escape);
    // Neither Escape on the panel nor a click at (3, 3) on the dialog may close it while the
    // request runs.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kWaitMs);
    QVERIFY(dialog->isVisible());
    // After the refusal, the close callback has not run and the saved callback was never called.
    QVERIFY(!result);
    QVERIFY(!savedCalled);
    auto *error = dialog->findChild<BookingInlineError *>();
    QVERIFY(error);
    QVERIFY(!error->message().isEmpty());
    // The typed text survives the failure, and save is enabled again so the user can retry.
    QCOMPARE(input->toPlainText(), u"頭皮敏感"_s);
    QVERIFY(dialog->findChild<QAbstractButton *>(u"bookingFieldsSave"_s)->isEnabled());
    // Closing by hand reports false, since nothing was saved.
    dialog->requestClose();
    QCOMPARE(result, std::optional<bool>(false));
}

QTEST_MAIN(TestBookingFieldsDialog)
#include "tst_booking_fields_dialog.moc"
