// The customer detail, the open-customer request and the register's export,
// against the stand-in over HTTP (a canned Worker where answers must arrive
// in a set order), under the offscreen platform. Screenshots on request
// (RAVOSK_SHOTS_DIR).
#include "canned_http_server.h"
#include "late_answer.h"
#include "widgets/common/unsaved_changes.h"
#include "features/customers/data/customer_api.h"
#include "core/csv_export.h"
#include "core/open_requests.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/customers/customers_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/customers/public/customer_detail.h"
#include "features/shared/customer_views.h"
#include "value_controls.h"
#include "user_input.h"
#include "widgets/common/text.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using widgets::CustomerDetailView;
namespace mc = models::customers;

namespace {
// Timeout in milliseconds for the QTRY waits in this file.
constexpr int kWaitMs = 20000;

// Restores a customer row the test changed, also when it fails.
struct RowGuard {
    // The process whose database the statement runs against; it must outlive the guard, which it
    // does because m_standin lives for the whole test case.
    const testsupport::StandinProcess *standin;
    // A whole SQL statement, built before the row is changed; an empty string means there is
    // nothing to run.
    QString restore;
    // Guards are declared before the panes, so each pane is destroyed first, and then the row is
    // put back at scope exit, even after a failed check.
    ~RowGuard()
    {
        if (!restore.isEmpty())
            standin->sql(restore);
    }
};
} // namespace

// The tests share one signed-in owner and one backend process. m_config is a temporary config
// home, set as XDG_CONFIG_HOME, so exportCsv can choose the download folder by writing
// user-dirs.dirs into it.
class TestCustomerDetail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Runs after every test function. It drops the messenger that exportCsv built on its stack and
    // clears the four open requests, so that a request raised in one test is not taken by a view
    // in the next. It also puts the light theme back after screenshots.
    void cleanup();

    void editAndSave();
    void saveKey();
    void birthdaySave_data();
    void birthdaySave();
    void oldWorkerSave();
    void quietReloadKeepsTyping();
    void recordTextOpensUnchanged_data();
    void recordTextOpensUnchanged();
    void twoConsolesKeepEachOthersChange();
    void birthdayPicker_data();
    void birthdayPicker();
    void customFields();
    void textareaGrows();
    void birthdayPickerShowsTyped_data();
    void birthdayPickerShowsTyped();
    void tagsSaveAtOnce();
    void manyTagsOpen();
    void longNamesShown_data();
    void longNamesShown();
    void failedQuickUpdateRevertsOwnChange();
    void blockAsksFirst();
    void messageAndBookings();
    void openRequest_data();
    void openRequest();
    void exportCsv_data();
    void exportCsv();
    void screenshots();

private:
    // api defaults to the member's API against the backend; tests pass a WorkerApi over a canned
    // server when the answers must be fixed.
    std::unique_ptr<CustomerDetailView> openPane(qint64 id, core::WorkerApi *api = nullptr);
    // Returns 0 when no customer matches; callers check for id > 0.
    qint64 customerWhere(const QString &condition) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_member;
    QTemporaryDir m_config;
};

// The light theme is set first, and XDG_CONFIG_HOME is set before anything reads the user folders.
void TestCustomerDetail::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    QVERIFY(m_config.isValid());
    // On Linux, Qt's standard paths read user-dirs.dirs from this folder; exportCsv and
    // screenshots write that file here.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
    m_member = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
}

void TestCustomerDetail::cleanupTestCase()
{
    m_member.reset();
    m_standin.reset();
}

void TestCustomerDetail::cleanup()
{
    // exportCsv's messenger is a local that is gone once the test ends, so the pointer is cleared
    // here.
    kit::setUrlMessenger(nullptr);
    core::OpenRequest::customer().set(std::nullopt);
    core::OpenRequest::conversation().set(std::nullopt);
    core::OpenRequest::booking().set(std::nullopt);
    core::OpenRequest::bookingCreate().set(std::nullopt);
    theme::AppTheme::instance()->setDark(false, false);
}

// Gives the pane a fixed 460 by 900 size and shows it, so that checks on geometry, such as header
// width and wholeInSight, see a real layout.
std::unique_ptr<CustomerDetailView> TestCustomerDetail::openPane(qint64 id, core::WorkerApi *api)
{
    auto pane = std::make_unique<CustomerDetailView>(m_member.controller.get(),
                                                     core::CustomerApi(api ? api : m_member.api.get()), id,
                                                     kit::Icon::close);
    pane->resize(460, 900);
    pane->show();
    return pane;
}

qint64 TestCustomerDetail::customerWhere(const QString &condition) const
{
    // The condition is inserted into the WHERE clause, and the lowest id comes first, so repeated
    // calls pick the same customer.
    const auto id = m_standin->sqlText(u"SELECT id FROM customers WHERE workspace_id = 1 AND "_s + condition +
                                       u" ORDER BY id LIMIT 1"_s);
    return id ? id->toLongLong() : 0;
}

void TestCustomerDetail::editAndSave()
{
    // A customer with a name and no LINE id; the note is emptied first so the saved note can be
    // compared exactly, and the guard puts back the name and an empty note.
    const qint64 id = customerWhere(u"line_user_id = '' AND name != ''"_s);
    QVERIFY(id > 0);
    const QString name = *m_standin->sqlText(u"SELECT name FROM customers WHERE id = ?"_s, {QString::number(id)});
    QVERIFY(m_standin->sql(u"UPDATE customers SET note = '' WHERE id = %1"_s.arg(id)));
    RowGuard guard{m_standin.get(), u"UPDATE customers SET name = '%1', note = '' WHERE id = %2"_s.arg(name).arg(id)};
    auto pane = openPane(id);
    QSignalSpy loaded(pane.get(), &CustomerDetailView::loaded);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    QCOMPARE(pane->nameField()->text(), name);
    QVERIFY(!pane->dirty());

    // Typing shows the bar; typing the stored value back hides it.
    pane->nameField()->editor()->setText(name + u"X"_s);
    QVERIFY(pane->unsavedBar()->shown());
    pane->nameField()->editor()->setText(name);
    QVERIFY(!pane->unsavedBar()->shown());

    // "還原" brings every input back.
    pane->noteField()->setPlainText(u"對薰衣草過敏"_s);
    pane->emailField()->editor()->setText(u"someone@example"_s);
    QVERIFY(pane->dirty());
    // Revert puts back every input, including the note and the e-mail typed after the name.
    pane->unsavedBar()->revertButton()->click();
    QVERIFY(!pane->dirty());
    QCOMPARE(pane->noteField()->toPlainText(), QString());

    // A bad e-mail stops before any request.
    pane->emailField()->editor()->setText(u"someone@example"_s);
    // The e-mail is checked before any request, so saving() stays false and only the notice
    // appears.
    pane->save();
    QVERIFY(!pane->saving());
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"Email 格式不正確"_s);

    pane->emailField()->editor()->setText(QString());
    // Typed with blanks at both ends; the database ends up with the trimmed note.
    pane->noteField()->setPlainText(u"  對薰衣草過敏 "_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    QSignalSpy changed(pane.get(), &CustomerDetailView::changed);
    pane->unsavedBar()->saveButton()->click();
    // saving() turns true as soon as the save is clicked; the answer arrives later.
    QVERIFY(pane->saving());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"已儲存顧客資料"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT note FROM customers WHERE id = ?"_s, {QString::number(id)}),
             std::optional(u"對薰衣草過敏"_s));
    // A successful save emits changed once.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!pane->dirty());
}

void TestCustomerDetail::saveKey()
{
    const qint64 id = customerWhere(u"name != ''"_s);
    RowGuard guard{m_standin.get(), u"UPDATE customers SET note = '' WHERE id = %1"_s.arg(id)};
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    // The save button's tooltip shows the shortcut.
    QCOMPARE(pane->unsavedBar()->saveButton()->toolTip(), u"Ctrl+S"_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);

    // Unchanged: the key does nothing.
    kit::SaveKey::install(pane->noteField()->window());  // the window's one Ctrl+S
    QTest::keyClick(pane->noteField(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!pane->saving());

    // Changed: one save even for two quick presses.
    pane->noteField()->setFocus();
    QTest::keyClicks(pane->noteField(), u"ok"_s);
    QVERIFY(pane->dirty());
    kit::SaveKey::install(pane->noteField()->window());  // the window's one Ctrl+S
    // The second press comes while the first save is still running and must not start another one.
    QTest::keyClick(pane->noteField(), Qt::Key_S, Qt::ControlModifier);
    kit::SaveKey::install(pane->noteField()->window());  // the window's one Ctrl+S
    QTest::keyClick(pane->noteField(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(pane->saving());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // Waiting 200 ms after the first save gives a second save time to appear before the count is
    // checked.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_standin->sqlText(u"SELECT note FROM customers WHERE id = ?"_s, {QString::number(id)}),
             std::optional(u"ok"_s));
}

void TestCustomerDetail::birthdaySave_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    // Examples: "1990/5/20" is saved as "1990-05-20", " 05-20 " is trimmed, "5-2" becomes "05-02",
    // and an empty field clears the birthday. Month 13 and a year written last are refused. 1990
    // is no leap year, yet the stored 1990-02-29 goes back unchanged.
    QTest::addColumn<QString>("saved");  // empty with an error: refused
    QTest::addColumn<bool>("refused");
    QTest::newRow("slashes") << u"05-20"_s << u"1990/5/20"_s << u"1990-05-20"_s << false;
    QTest::newRow("blanks") << u""_s << u" 05-20 "_s << u"05-20"_s << false;
    QTest::newRow("short") << u""_s << u"5-2"_s << u"05-02"_s << false;
    QTest::newRow("cleared") << u"05-20"_s << u""_s << u""_s << false;
    QTest::newRow("month 13") << u""_s << u"2023-13-01"_s << u""_s << true;
    QTest::newRow("year last") << u""_s << u"05/20/1990"_s << u""_s << true;
    QTest::newRow("stored kept") << u"1990-02-29"_s << u"1990-02-29"_s << u"1990-02-29"_s << false;
}

void TestCustomerDetail::birthdaySave()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    const qint64 id = customerWhere(u"name != ''"_s);
    const QString before = *m_standin->sqlText(u"SELECT birthday FROM customers WHERE id = ?"_s, {QString::number(id)});
    // Puts back the birthday and an empty note. The note is set below so that there is a change to
    // save even in the stored kept row, where the birthday is unchanged.
    RowGuard guard{m_standin.get(),
                   u"UPDATE customers SET birthday = '%1', note = '' WHERE id = %2"_s.arg(before).arg(id)};
    QVERIFY(m_standin->sql(u"UPDATE customers SET birthday = '%1', note = '' WHERE id = %2"_s.arg(stored).arg(id)));
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    QCOMPARE(pane->birthdayField()->text(), stored);
    pane->birthdayField()->editor()->setText(typed);
    pane->noteField()->setPlainText(u"生日測試"_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    pane->save();
    // A refused date sends nothing, shows its error under the field and keeps the pane dirty.
    if (refused) {
        QVERIFY(!pane->saving());
        QCOMPARE(pane->birthdayError(), u"請輸入 YYYY-MM-DD 或 MM-DD，例如 1990-05-20 或 05-20"_s);
        QVERIFY(pane->dirty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"已儲存顧客資料"_s);
    // QTEST compares with the row's saved column.
    QTEST(*m_standin->sqlText(u"SELECT birthday FROM customers WHERE id = ?"_s, {QString::number(id)}), "saved");
    QVERIFY(pane->birthdayError().isEmpty());
}

void TestCustomerDetail::oldWorkerSave()
{
    // A Worker that answers an update without the customer: the pane shows
    // what was saved, not the record from before.
    const qint64 id = customerWhere(u"name != ''"_s);
    RowGuard guard{m_standin.get(), u"UPDATE customers SET note = '' WHERE id = %1"_s.arg(id)};
    // Turns on the backend switch named in the test; the scope guard removes the whole "switches"
    // key on exit, even after a failed check.
    QVERIFY(m_standin->setSwitches(R"({"customers_old_worker":true})"));
    const auto off = qScopeGuard([this] { m_standin->removeKv(u"switches"_s); });
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    pane->noteField()->setPlainText(u"舊版雲端"_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    pane->save();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // The answer holds no customer, yet the detail shows the note that was typed.
    QCOMPARE(pane->detail()->customer.note, u"舊版雲端"_s);
    QCOMPARE(pane->noteField()->toPlainText(), u"舊版雲端"_s);
    QVERIFY(!pane->dirty());
}

void TestCustomerDetail::quietReloadKeepsTyping()
{
    const qint64 id = customerWhere(u"name != '' AND phone != ''"_s);
    const QString phone = *m_standin->sqlText(u"SELECT phone FROM customers WHERE id = ?"_s, {QString::number(id)});
    RowGuard guard{m_standin.get(), u"UPDATE customers SET phone = '%1' WHERE id = %2"_s.arg(phone).arg(id)};
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    pane->nameField()->editor()->setText(u"正在打的名字 "_s);
    // The phone changes in the database while the pane is open, so the reload brings a new value
    // for a field the user has not touched.
    QVERIFY(m_standin->sql(u"UPDATE customers SET phone = '0911-000-111' WHERE id = %1"_s.arg(id)));
    QSignalSpy loaded(pane.get(), &CustomerDetailView::loaded);
    pane->reload();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWaitMs);
    // The typed name is kept as typed, trailing blank included, while the untouched phone takes
    // the new value.
    QCOMPARE(pane->nameField()->text(), u"正在打的名字 "_s);
    QCOMPARE(pane->phoneField()->text(), u"0911-000-111"_s);
    QVERIFY(pane->unsavedBar()->shown());
}

void TestCustomerDetail::recordTextOpensUnchanged_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    // A LINE display name taken as the name can be longer than the form lets
    // a member type.
    QTest::newRow("name longer than the form takes") << u"name"_s << u"長"_s.repeated(64);
    QTest::newRow("name with blanks at its ends") << u"name"_s << u"  王小明 "_s;
    QTest::newRow("note longer than the form takes") << u"note"_s << u"a"_s.repeated(2100);
}

// Opening a customer shows the record's texts as they are and nothing to
// save; saving a phone then leaves them as they were.
void TestCustomerDetail::recordTextOpensUnchanged()
{
    QFETCH(QString, column);
    QFETCH(QString, stored);
    const qint64 id = customerWhere(u"name != ''"_s);
    QVERIFY(id > 0);
    const QString sid = QString::number(id);
    const QString name = *m_standin->sqlText(u"SELECT name FROM customers WHERE id = ?"_s, {sid});
    const QString note = *m_standin->sqlText(u"SELECT note FROM customers WHERE id = ?"_s, {sid});
    const QString phone = *m_standin->sqlText(u"SELECT phone FROM customers WHERE id = ?"_s, {sid});
    RowGuard guard{m_standin.get(), u"UPDATE customers SET name = '%1', note = '%2', phone = '%3' WHERE id = %4"_s
                                        .arg(name, note, phone, sid)};
    // The column name and the value are put into the SQL text. The phone is emptied so that typing
    // a phone later is a real change.
    QVERIFY(m_standin->sql(u"UPDATE customers SET %1 = '%2', phone = '' WHERE id = %3"_s.arg(column, stored, sid)));
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    // The text is shown as stored, neither trimmed nor cut.
    QCOMPARE(column == u"name"_s ? pane->nameField()->text() : pane->noteField()->toPlainText(), stored);
    QVERIFY(!pane->dirty());
    QVERIFY(!pane->unsavedBar()->shown());
    if (column == u"name"_s) {
        // The header's one line ends in an ellipsis and offers the whole name;
        // the close button stays whole beside it.
        auto *header = pane->findChild<QLabel *>(u"customerName"_s);
        auto *close = pane->findChild<QWidget *>(u"detailClose"_s);
        QVERIFY(header && close);
        QTRY_VERIFY(testsupport::wholeInSight(close));
        QVERIFY(header->geometry().right() < close->geometry().left());
        // Whether the whole trimmed name fits the label's contents. At this pane width only short
        // names fit: the 3-letter name does and the 64-letter one does not; the cutoff of 10
        // letters lies between the two rows.
        const bool fits = header->fontMetrics().horizontalAdvance(stored.trimmed()) <= header->contentsRect().width();
        QVERIFY(fits == (stored.trimmed().size() < 10));
        const QPixmap shown = header->grab();
        // The name's own text never reaches the label's right edge: it is
        // either short or cut before an ellipsis.
        QImage edge = shown.toImage();
        // A column two device pixels in from the grab's right edge. Every pixel in it is compared
        // with its top pixel; any difference means the text reached that edge.
        const int x = edge.width() - 2 * int(shown.devicePixelRatio());
        bool inked = false;
        for (int y = 0; y < edge.height(); ++y)
            inked |= edge.pixelColor(x, y) != edge.pixelColor(x, 0);
        QVERIFY(!inked);
        // A tooltip help event at the label's centre. The tooltip shows the whole trimmed name
        // only when the name did not fit.
        QHelpEvent hover(QEvent::ToolTip, header->rect().center(), header->mapToGlobal(header->rect().center()));
        QApplication::sendEvent(header, &hover);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), fits ? QString() : stored.trimmed());
    }

    testsupport::typeInto(pane->phoneField()->editor(), u"0933-123-987"_s);
    QVERIFY(pane->unsavedBar()->shown());
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    QTRY_VERIFY(testsupport::wholeInSight(pane->unsavedBar()->saveButton()));  // slid in
    testsupport::click(pane->unsavedBar()->saveButton());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"已儲存顧客資料"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT phone FROM customers WHERE id = ?"_s, {sid}), std::optional(u"0933-123-987"_s));
    // After the phone is saved, the changed column still holds its stored value, untrimmed and
    // uncut, so saving another field leaves the column unchanged.
    QCOMPARE(m_standin->sqlText(u"SELECT %1 FROM customers WHERE id = ?"_s.arg(column), {sid}), std::optional(stored));
    QVERIFY(!pane->dirty());
}

// Two consoles have the same customer open: one saves a note, then the
// other, still showing the old note, saves a phone. Both changes stay.
void TestCustomerDetail::twoConsolesKeepEachOthersChange()
{
    const qint64 id = customerWhere(u"name != ''"_s);
    QVERIFY(id > 0);
    const QString sid = QString::number(id);
    const QString phone = *m_standin->sqlText(u"SELECT phone FROM customers WHERE id = ?"_s, {sid});
    // Puts back the phone and an empty note; both start empty below.
    RowGuard guard{m_standin.get(), u"UPDATE customers SET note = '', phone = '%1' WHERE id = %2"_s.arg(phone, sid)};
    QVERIFY(m_standin->sql(u"UPDATE customers SET note = '', phone = '' WHERE id = %1"_s.arg(sid)));
    // A second sign-in as the same owner gives its own controller and API, like another console.
    testsupport::Member colleague =
        testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    auto mine = openPane(id);
    auto theirs = std::make_unique<CustomerDetailView>(colleague.controller.get(),
                                                       core::CustomerApi(colleague.api.get()), id, kit::Icon::close);
    QVERIFY(testsupport::showAt(theirs.get(), 460, 900));
    QTRY_VERIFY_WITH_TIMEOUT(mine->detail().has_value() && theirs->detail().has_value(), kWaitMs);

    testsupport::typeInto(theirs->noteField(), u"週末才有空"_s);
    QSignalSpy theirsSaved(theirs.get(), &CustomerDetailView::saveFinished);
    QTRY_VERIFY(testsupport::wholeInSight(theirs->unsavedBar()->saveButton()));  // slid in
    testsupport::click(theirs->unsavedBar()->saveButton());
    QTRY_COMPARE_WITH_TIMEOUT(theirsSaved.size(), 1, kWaitMs);
    QCOMPARE(m_standin->sqlText(u"SELECT note FROM customers WHERE id = ?"_s, {sid}), std::optional(u"週末才有空"_s));

    QVERIFY(testsupport::showAt(mine.get(), 460, 900));
    // This pane has not reloaded, so it still shows the old empty note.
    QCOMPARE(mine->noteField()->toPlainText(), QString());
    testsupport::typeInto(mine->phoneField()->editor(), u"0933-765-432"_s);
    QSignalSpy mineSaved(mine.get(), &CustomerDetailView::saveFinished);
    QTRY_VERIFY(testsupport::wholeInSight(mine->unsavedBar()->saveButton()));  // slid in
    testsupport::click(mine->unsavedBar()->saveButton());
    QTRY_COMPARE_WITH_TIMEOUT(mineSaved.size(), 1, kWaitMs);
    // Saving the phone from a pane with the old empty note leaves the colleague's note in the
    // database.
    QCOMPARE(m_standin->sqlText(u"SELECT note FROM customers WHERE id = ?"_s, {sid}), std::optional(u"週末才有空"_s));
    QCOMPARE(m_standin->sqlText(u"SELECT phone FROM customers WHERE id = ?"_s, {sid}), std::optional(u"0933-765-432"_s));
    // The answer brings the colleague's note to this console too.
    QCOMPARE(mine->noteField()->toPlainText(), u"週末才有空"_s);
    QVERIFY(!mine->dirty());
}

void TestCustomerDetail::birthdayPicker_data()
{
    // Today is fixed at 2026-06-01. A valid full date opens on itself. A month and day only, an
    // empty field or an impossible date (February 31) open on 1996-01-01. An earlier date is
    // raised to 1920-01-01, and a later one is lowered to today.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("opens");
    QTest::newRow("full date") << u"1990/5/20"_s << QDate(1990, 5, 20);
    QTest::newRow("month and day only") << u"05-20"_s << QDate(1996, 1, 1);
    QTest::newRow("empty") << u""_s << QDate(1996, 1, 1);
    QTest::newRow("not a date") << u"1990-02-31"_s << QDate(1996, 1, 1);
    QTest::newRow("before 1920") << u"1900-03-04"_s << QDate(1920, 1, 1);
    QTest::newRow("after today") << u"2030-01-01"_s << QDate(2026, 6, 1);
}

void TestCustomerDetail::birthdayPicker()
{
    QFETCH(QString, typed);
    // Today is passed in, so the result does not depend on the real date.
    QTEST(CustomerDetailView::birthdayPickerStart(typed, QDate(2026, 6, 1)), "opens");
}

void TestCustomerDetail::customFields()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    // PUT is checked first, so a save to /v1/customers/9 gets the plain ok and not the detail. The
    // stored hair value is not among the options, "extra" is not a form field, and "skip" has no
    // save_to_customer.
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (r.method == "PUT")
            return R::json(200, R"({"ok":true})");
        if (r.target.startsWith("/v1/customers/9"))
            return R::json(200, R"({"ok":true,"customer":{"id":9,"name":"林","fields":)"
                                R"({"hair":"捲髮","count":3,"extra":"x","multi":["A","Z"]}},"bookings":[]})");
        if (r.target.startsWith("/v1/settings"))
            return R::json(200, R"({"ok":true,"settings":{"booking_form":{"fields":[)"
                                R"({"key":"hair","label":"髮型","type":"select","options":["直髮","短髮"],"save_to_customer":"field"},)"
                                R"({"key":"count","label":"次數","type":"number","save_to_customer":"field"},)"
                                R"({"key":"multi","label":"偏好","type":"multiselect","options":["A","B"],"save_to_customer":"field"},)"
                                R"({"key":"skip","label":"不存","type":"text"}]}}})");
        return R::json(200, R"({"ok":true,"items":[]})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto pane = openPane(9, api.get());
    // Waits for both answers: the detail and the form fields from settings.
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value() && !pane->formFields().isEmpty(), kWaitMs);

    // A stored value that is no option is offered too.
    auto *hair = qobject_cast<QComboBox *>(pane->fieldInput(u"hair"_s));
    QVERIFY(hair);
    QCOMPARE(hair->currentText(), u"捲髮"_s);
    // Scrolling the detail with the wheel over the choice changes nothing.
    QTRY_VERIFY(testsupport::valueControls(pane.get()).contains(hair));
    // Lists value controls that changed when the wheel turned over them; the list must be empty.
    const QStringList faults = testsupport::wheelOverValueControls(pane.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QCOMPARE(hair->currentText(), u"捲髮"_s);
    QVERIFY(!pane->dirty());
    // The first item is the empty choice.
    QCOMPARE(hair->itemText(0), u"（未填）"_s);
    QVERIFY(!pane->fieldInput(u"skip"_s));
    // A stored key that the form doesn't define still gets a text field with its value.
    auto *extra = qobject_cast<kit::TextField *>(pane->fieldInput(u"extra"_s));
    QVERIFY(extra);
    QCOMPARE(extra->text(), u"x"_s);
    QStringList chips;
    // Each chip's label, with * when it is checked. Options A and B come first, then the stored Z
    // that is no option.
    for (auto *c : pane->fieldInput(u"multi"_s)->findChildren<widgets::CustomerChip *>())
        chips << c->label() + (c->isChecked() ? u"*"_s : QString());
    QCOMPARE(chips, QStringList({u"A*"_s, u"B"_s, u"Z*"_s}));

    // Numbers go as numbers; other text as typed (trimmed).
    auto *count = qobject_cast<kit::TextField *>(pane->fieldInput(u"count"_s));
    QVERIFY(count);
    count->editor()->selectAll();
    // "12a" is not a number and stays text; Backspace leaves "12", which becomes the number 12.
    QTest::keyClicks(count->editor(), u"12a"_s);
    QCOMPARE(pane->fieldValues().value(u"count"_s), QJsonValue(u"12a"_s));
    QTest::keyClick(count->editor(), Qt::Key_Backspace);
    QCOMPARE(pane->fieldValues().value(u"count"_s), QJsonValue(12));
    QVERIFY(pane->dirty());

    // "（未填）" leaves the field out; the extra key cleared goes too.
    hair->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, because Qt sends that signal only for user choices;
    // the test emits it itself.
    Q_EMIT hair->activated(0);
    extra->editor()->selectAll();
    QTest::keyClick(extra->editor(), Qt::Key_Delete);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    pane->save();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QByteArray sent;
    for (const auto &r : worker.requests())
        if (r.method == "PUT")
            sent = r.body;
    // The fields of the last PUT. The hair set to the empty choice and the cleared extra are both
    // left out, leaving count 12 and multi A and Z.
    const QJsonObject fields = QJsonDocument::fromJson(sent).object().value(u"fields"_s).toObject();
    QCOMPARE(fields, (QJsonObject{{u"count"_s, 12}, {u"multi"_s, QJsonArray{u"A"_s, u"Z"_s}}}));
}

void TestCustomerDetail::textareaGrows()
{
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        if (r.target.startsWith("/v1/customers/9"))
            return R::json(200, R"({"ok":true,"customer":{"id":9,"name":"林","fields":{}},"bookings":[]})");
        if (r.target.startsWith("/v1/settings"))
            return R::json(200, R"({"ok":true,"settings":{"booking_form":{"fields":[)"
                                R"({"key":"memo","label":"注意事項","type":"textarea","save_to_customer":"field"},)"
                                R"({"key":"nick","label":"暱稱","type":"text","save_to_customer":"field"}]}}})");
        return R::json(200, R"({"ok":true,"items":[]})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto pane = openPane(9, api.get());
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value() && !pane->formFields().isEmpty(), kWaitMs);
    auto *memo = qobject_cast<QTextEdit *>(pane->fieldInput(u"memo"_s));
    QVERIFY(memo);
    auto *nick = qobject_cast<kit::TextField *>(pane->fieldInput(u"nick"_s));
    QVERIFY(nick);
    // Sends each character as a key event with text and Key_unknown, so the Chinese letters arrive
    // as typed text.
    const auto type = [memo](const QString &text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    };
    // Four turns of the event loop let the resize caused by the typing take effect before the
    // height is read.
    const auto settled = [&] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        return memo->height();
    };
    // Two lines at rest, more than the one-line field beside it.
    const int two = settled();
    QVERIFY2(two > nick->height(), qPrintable(u"%1 vs %2"_s.arg(two).arg(nick->height())));
    memo->setFocus();
    type(u"第一行"_s);
    QCOMPARE(settled(), two);
    // It grows a line at a time with the text, up to five lines.
    QList<int> heights{two};
    for (int line = 2; line <= 8; ++line) {
        QTest::keyClick(memo, Qt::Key_Return);
        type(u"第 %1 行"_s.arg(line));
        heights << settled();
        QVERIFY2(memo->verticalScrollBar()->maximum() == 0 || line > 5, qPrintable(QString::number(line)));
    }
    // heights.at(i) holds i + 1 lines.
    QCOMPARE(heights.at(1), two);
    // The growth for one line must be over 8 px, and the step from two to five lines must be three
    // such steps, within 2 px.
    const int step = heights.at(2) - heights.at(1);
    QVERIFY2(step > 8, qPrintable(QString::number(step)));
    QVERIFY(std::abs(heights.at(4) - heights.at(1) - 3 * step) <= 2);
    // Past five it stays and scrolls.
    QCOMPARE(heights.at(5), heights.at(4));
    QCOMPARE(heights.at(7), heights.at(4));
    QVERIFY(memo->verticalScrollBar()->maximum() > 0);
    // Eight lines are joined by seven line breaks.
    QCOMPARE(pane->fieldValues().value(u"memo"_s).toString().count(u'\n'), 7);
    QVERIFY(pane->dirty());
    // One long line wraps, and the wrapped lines count.
    memo->clear();
    QCOMPARE(settled(), two);
    // An emptied textarea drops memo from the values.
    QVERIFY(!pane->fieldValues().contains(u"memo"_s));
    type(QString(160, QChar(u'長')));
    // 160 letters wrap to at least five lines at this width, so the height reaches the five-line
    // cap.
    QCOMPARE(settled(), heights.at(4));
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty())
        QVERIFY(pane->grab().save(dir + u"/customer-detail-textarea.png"_s));
}

void TestCustomerDetail::birthdayPickerShowsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("shown");
    // Also across the daylight-saving changes of the test's zone.
    QTest::newRow("slashes") << u"1990/5/20"_s << QDate(1990, 5, 20);
    QTest::newRow("first of the month") << u"1988-03-01"_s << QDate(1988, 3, 1);
    QTest::newRow("spring forward") << u"2024-03-10"_s << QDate(2024, 3, 10);
    QTest::newRow("fall back") << u"1999-10-31"_s << QDate(1999, 10, 31);
    QTest::newRow("leap day") << u"2000-02-29"_s << QDate(2000, 2, 29);
}

void TestCustomerDetail::birthdayPickerShowsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QDate, shown);
    // 1 = 1 picks the lowest-id customer of the shop.
    const qint64 id = customerWhere(u"1 = 1"_s);
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    pane->birthdayField()->editor()->setText(typed);
    pane->pickBirthday();
    auto *dialog = pane->window()->findChild<kit::AppDialog *>(u"datePickerDialog"_s);
    QVERIFY(dialog);
    // Rejects the dialog at exit if it still exists; the QPointer keeps the guard from touching a
    // dialog that was already deleted.
    const auto closeDialog = qScopeGuard([dialog = QPointer<kit::AppDialog>(dialog)] {
        if (dialog)
            dialog->reject();
    });
    QCOMPARE(dialog->windowTitle(), u"選擇生日"_s);
    auto *grid = dialog->findChild<kit::DateGrid *>();
    QVERIFY(grid);
    QCOMPARE(grid->selected(), shown);
    QCOMPARE(grid->month(), QDate(shown.year(), shown.month(), 1));
    // The highlighted disc is on the typed day's cell, not a neighbour's.
    QTest::qWait(50);
    const QImage img = grid->grab().toImage();
    const auto discAt = [&](const QDate &day) {
        const QRect cell = grid->dayRect(day);
        // Samples a point left of the cell's centre by half the cell height minus 7: in a 40 px
        // tall cell that is 13 px left of centre.
        return img.pixelColor(cell.center() - QPoint(cell.height() / 2 - 7, 0));
    };
    const QColor primary = theme::AppTheme::scheme().primary;
    QCOMPARE(discAt(shown), primary);
    // The neighbour is the day before, or the day after when the shown date is the 1st, so it
    // stays in the same month.
    QVERIFY(discAt(shown.addDays(shown.day() == 1 ? 1 : -1)) != primary);
    // Confirmed as it was, the field keeps the date.
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"datePickerOk"_s), Qt::LeftButton);
    QCOMPARE(pane->birthdayField()->text(), shown.toString(u"yyyy-MM-dd"_s));
}

void TestCustomerDetail::tagsSaveAtOnce()
{
    // At least two tags, so one is left after the first is removed.
    const qint64 id = customerWhere(u"json_array_length(tags) >= 2"_s);
    QVERIFY(id > 0);
    const QString tags = *m_standin->sqlText(u"SELECT tags FROM customers WHERE id = ?"_s, {QString::number(id)});
    RowGuard guard{m_standin.get(), u"UPDATE customers SET tags = '%1' WHERE id = %2"_s.arg(tags).arg(id)};
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    const QStringList before = pane->detail()->customer.tags;
    pane->noteField()->setPlainText(u"先不存"_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    // The chip's own cross: the chips are made anew while it is pressed.
    pane->tagsEditor()->chip(before.first())->removeButton()->click();
    // The detail drops the tag at once, before the answer arrives.
    QCOMPARE(pane->detail()->customer.tags, before.mid(1));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"已更新標籤"_s);
    QCOMPARE(pane->tagsEditor()->tags(), before.mid(1));
    const auto stored = m_standin->sqlText(u"SELECT tags FROM customers WHERE id = ?"_s, {QString::number(id)});
    // The stored JSON no longer holds the removed tag in quotes.
    QVERIFY(stored && !stored->contains(u'"' + before.first() + u'"'));
    // The unsaved edit stays, with its bar.
    QCOMPARE(pane->noteField()->toPlainText(), u"先不存"_s);
    QVERIFY(pane->unsavedBar()->shown());
}

// A customer who carries 20,000 tags (more than the Worker lets a console
// give one) opens with the first ones as chips and the rest behind "+N";
// taking one off asks to save the other 19,999, and the Worker's refusal
// puts the record back as it was.
void TestCustomerDetail::manyTagsOpen()
{
    const qint64 id = customerWhere(u"line_user_id = '' AND name != ''"_s);
    QVERIFY(id > 0);
    const QString tags = *m_standin->sqlText(u"SELECT tags FROM customers WHERE id = ?"_s, {QString::number(id)});
    RowGuard guard{m_standin.get(), u"UPDATE customers SET tags = '%1' WHERE id = %2"_s.arg(tags).arg(id)};
    // A recursive query builds 20,000 tags, 標籤0 to 標籤19999.
    QVERIFY(m_standin->sql(u"UPDATE customers SET tags = (WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1"
                           u" FROM n WHERE i < 19999) SELECT json_group_array('標籤' || i) FROM n) WHERE id = %1"_s
                               .arg(id)));
    auto pane = openPane(id);
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    QCOMPARE(pane->detail()->customer.tags.size(), 20000);
    widgets::CustomerTagsEditor *editor = pane->tagsEditor();
    // 20,000 tags minus the 19,960 behind "+N" leaves 40 shown as chips.
    QCOMPARE(editor->shownCount(), widgets::CustomerTagsEditor::kFirstShown);
    QCOMPARE(editor->moreChip()->text(), u"+19,960"_s);

    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    widgets::CustomerChip *first = editor->chip(u"標籤0"_s);
    QVERIFY(first && first->removeButton());
    // The pane settles its height over a few turns of the event loop.
    QTRY_VERIFY([&] {
        testsupport::scrollIntoView(first->removeButton());
        return testsupport::wholeInSight(first->removeButton());
    }());
    testsupport::click(first->removeButton());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // The Worker refuses the save, and the pane puts back all 20,000 tags with the same chips.
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"儲存失敗：標籤最多 50 個"_s);
    QCOMPARE(pane->detail()->customer.tags.size(), 20000);
    QCOMPARE(editor->moreChip()->text(), u"+19,960"_s);
    QVERIFY(editor->chip(u"標籤0"_s));
}

void TestCustomerDetail::longNamesShown_data()
{
    QTest::addColumn<bool>("named");  // the record has a name of its own
    QTest::newRow("LINE name only") << false;
    QTest::newRow("LINE name beside the name") << true;
}

// A LINE name of a megabyte shows its start in the header; the record keeps
// it whole.
void TestCustomerDetail::longNamesShown()
{
    QFETCH(bool, named);
    const qint64 id = customerWhere(u"line_user_id = '' AND name != ''"_s);
    QVERIFY(id > 0);
    const QString name = *m_standin->sqlText(u"SELECT name FROM customers WHERE id = ?"_s, {QString::number(id)});
    const QString display = *m_standin->sqlText(u"SELECT display_name FROM customers WHERE id = ?"_s, {QString::number(id)});
    RowGuard guard{m_standin.get(), u"UPDATE customers SET name = '%1', display_name = '%2' WHERE id = %3"_s
                                        .arg(name, display).arg(id)};
    // hex of 350,000 zero bytes is 700,000 '0' characters; replacing each "00" pair gives 350,000
    // 名, about a megabyte in UTF-8.
    QVERIFY(m_standin->sql(u"UPDATE customers SET display_name = replace(hex(zeroblob(350000)), '00', '名'),"
                           u" name = %1 WHERE id = %2"_s.arg(named ? u"'林小姐'"_s : u"''"_s).arg(id)));
    auto pane = openPane(id);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    QCOMPARE(pane->detail()->customer.displayName.size(), 350000);
    QLabel *shown = nullptr;
    // Keeps the last label that contains the run of 名.
    for (auto *label : pane->findChildren<QLabel *>())
        if (label->text().contains(u"名名名"_s))
            shown = label;
    QVERIFY(shown);
    QVERIFY(testsupport::userCanSee(shown));
    // The shown text is cut to kShownTextLimit and ends in an ellipsis.
    QVERIFY2(shown->text().size() <= kit::kShownTextLimit, qPrintable(QString::number(shown->text().size())));
    QVERIFY(shown->text().endsWith(u'…'));
}

void TestCustomerDetail::failedQuickUpdateRevertsOwnChange()
{
    // The tag update fails late; the unblock sent after it went through
    // meanwhile and must stay.
    testsupport::CannedHttpServer worker;
    QVERIFY(worker.listen());
    worker.setHandler([](const testsupport::CannedHttpServer::Request &r) {
        using R = testsupport::CannedHttpServer::Response;
        // A tag save gets a 500 that is held back until the test releases it; any other PUT
        // succeeds at once.
        if (r.method == "PUT" && r.body.contains("\"tags\"")) {
            R late = R::json(500, R"({"ok":false,"error":"server","message":"伺服器發生錯誤"})");
            late.held = true;
            return late;
        }
        if (r.method == "PUT")
            return R::json(200, R"({"ok":true})");
        if (r.target.startsWith("/v1/customers/7"))
            return R::json(200, R"({"ok":true,"customer":{"id":7,"name":"王小明","tags":["舊"],"blocked":true},)"
                                R"("bookings":[]})");
        return R::json(200, R"({"ok":true,"items":[],"settings":{}})");
    });
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_member.controller.get(), worker.baseUrl()));
    auto pane = openPane(7, api.get());
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    pane->noteField()->setPlainText(u"還沒存的備註"_s);
    QSignalSpy finished(pane.get(), &CustomerDetailView::saveFinished);
    // Two quick updates go out: the tags, whose answer is held, then the unblock.
    pane->setTags({u"舊"_s, u"新"_s});
    pane->setBlocked(false);
    QCOMPARE(pane->detail()->customer.tags, QStringList({u"舊"_s, u"新"_s}));
    // The unblock lands while the tags' failure is held.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(worker.heldCount(), 1);
    QVERIFY(testsupport::releaseHeldAnswers(worker));
    // Compared without waiting, so the failure has been handled by the time releaseHeldAnswers
    // returns.
    QCOMPARE(finished.size(), 2);
    // The failure undoes only the tag change; the unblock that succeeded meanwhile stays, and the
    // switch stays off.
    QCOMPARE(pane->detail()->customer.tags, QStringList{u"舊"_s});
    QCOMPARE(pane->detail()->customer.blocked, false);
    QVERIFY(!pane->blockSwitch()->isChecked());
    QCOMPARE(kit::floatingNoticeText(pane.get()), u"儲存失敗：伺服器發生錯誤"_s);
    // The unsaved edit is still there.
    QCOMPARE(pane->noteField()->toPlainText(), u"還沒存的備註"_s);
    QVERIFY(pane->unsavedBar()->shown());
}

void TestCustomerDetail::blockAsksFirst()
{
    const qint64 id = customerWhere(u"blocked = 0 AND name != ''"_s);
    RowGuard guard{m_standin.get(), u"UPDATE customers SET blocked = 0 WHERE id = %1"_s.arg(id)};
    // The pane belongs to a parent window, so the dialog can be found as a child of that window.
    QWidget window;
    window.resize(900, 900);
    auto *pane = new CustomerDetailView(m_member.controller.get(), core::CustomerApi(m_member.api.get()), id,
                                        kit::Icon::close, &window);
    pane->resize(460, 900);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);

    // Cancelled: nothing sent, the switch stays off.
    pane->blockSwitch()->click();
    auto *dialog = window.findChild<kit::AppDialog *>(u"blockDialog"_s);
    QVERIFY(dialog);
    QVERIFY(!pane->blockSwitch()->isChecked());
    dialog->reject();
    // Gives a request that should not exist time to go out before the database is checked.
    QTest::qWait(100);
    QVERIFY(!pane->detail()->customer.blocked);
    QCOMPARE(m_standin->sqlText(u"SELECT blocked FROM customers WHERE id = ?"_s, {QString::number(id)}),
             std::optional(u"0"_s));

    // Confirmed: blocked at once, saved.
    QTRY_VERIFY(!window.findChild<kit::AppDialog *>(u"blockDialog"_s));
    pane->blockSwitch()->click();
    dialog = window.findChild<kit::AppDialog *>(u"blockDialog"_s);
    QVERIFY(dialog);
    QSignalSpy finished(pane, &CustomerDetailView::saveFinished);
    dialog->findChild<QAbstractButton *>(u"blockConfirm"_s)->click();
    // The switch and the blocked pill change when the block is confirmed, before the save
    // finishes.
    QVERIFY(pane->blockSwitch()->isChecked());
    QVERIFY(pane->pillLabels().contains(u"已封鎖"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(m_standin->sqlText(u"SELECT blocked FROM customers WHERE id = ?"_s, {QString::number(id)}),
             std::optional(u"1"_s));

    // Unblocking asks nothing.
    pane->blockSwitch()->click();
    // Unblocking opens no dialog; an old one may still exist but must be hidden.
    QVERIFY(!window.findChild<kit::AppDialog *>(u"blockDialog"_s) ||
            !window.findChild<kit::AppDialog *>(u"blockDialog"_s)->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWaitMs);
    QCOMPARE(kit::floatingNoticeText(pane), u"已解除封鎖"_s);
}

void TestCustomerDetail::messageAndBookings()
{
    // The shop id that each open request must carry.
    const QString shop = m_member.controller->workspace()->id;
    // Without LINE: no message, no LINE section.
    {
        auto pane = openPane(customerWhere(u"line_user_id = ''"_s));
        QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
        QVERIFY(pane->messageButton());
        QVERIFY(!pane->messageButton()->isEnabled());
        QVERIFY(pane->pillLabels().contains(u"未綁定 LINE"_s));
    }
    // With a conversation: the inbox's request for this shop.
    const qint64 withLine = customerWhere(
        u"line_user_id IN (SELECT line_user_id FROM conversations WHERE workspace_id = 1)"_s);
    QVERIFY(withLine > 0);
    auto pane = openPane(withLine);
    QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
    QVERIFY(pane->detail()->conversationId);
    QSignalSpy asked(&core::OpenRequest::conversation(), &core::OpenRequest::changed);
    pane->messageButton()->click();
    // The message button sets the conversation request to this customer's conversation and to this
    // shop.
    QCOMPARE(core::OpenRequest::conversation().value(), pane->detail()->conversationId);
    QCOMPARE(core::OpenRequest::conversation().workspaceId(), shop);

    // A booking tile asks the bookings page for that booking.
    const qint64 booked = customerWhere(u"bookings != '[]'"_s);
    auto withBookings = openPane(booked);
    QTRY_VERIFY_WITH_TIMEOUT(withBookings->detail().has_value(), kWaitMs);
    QVERIFY(!withBookings->bookingTiles().isEmpty());
    auto *tile = withBookings->bookingTiles().first();
    // The tile's second line holds the booking code.
    QVERIFY(tile->lines().at(1).contains(u"代碼 "_s));
    tile->click();
    QCOMPARE(core::OpenRequest::booking().value(), std::optional(tile->booking().id));
    QCOMPARE(core::OpenRequest::booking().workspaceId(), shop);

    // "新增預約" asks the bookings page to start a booking for this customer.
    auto *book = withBookings->findChild<QAbstractButton *>(u"customerNewBooking"_s);
    QVERIFY(book);
    book->click();
    QCOMPARE(core::OpenRequest::bookingCreate().value(), std::optional(booked));
    QCOMPARE(core::OpenRequest::bookingCreate().workspaceId(), shop);
}

void TestCustomerDetail::openRequest_data()
{
    QTest::addColumn<bool>("sameShop");
    QTest::newRow("this shop") << true;
    QTest::newRow("another shop") << false;
}

void TestCustomerDetail::openRequest()
{
    QFETCH(bool, sameShop);
    const qint64 id = customerWhere(u"name != ''"_s);
    const QString shop = m_member.controller->workspace()->id;
    // Raised while no register exists.
    pages::CustomersPage::openCustomer(sameShop ? shop : shop + u"-other"_s, id);
    pages::CustomerRosterView roster(m_member.controller.get(), core::CustomerApi(m_member.api.get()));
    roster.resize(1400, 900);
    roster.show();
    if (sameShop) {
        QCOMPARE(roster.selectedId(), std::optional(id));
        QVERIFY(roster.detailView());
        QCOMPARE(roster.detailView()->customerId(), id);
    } else {
        QCOMPARE(roster.selectedId(), std::nullopt);
        QVERIFY(!roster.detailView());
    }
    // Taken either way: nothing stays for later.
    QCOMPARE(core::OpenRequest::customer().value(), std::nullopt);

    // Asking again for the shown customer fires again.
    roster.select(std::nullopt);
    // With nothing selected, a new request for the same customer selects the customer again.
    pages::CustomersPage::openCustomer(shop, id);
    QCOMPARE(roster.selectedId(), std::optional(id));
}

void TestCustomerDetail::exportCsv_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("written");  // the file name; empty: the clipboard
    const QString name = core::customerCsvName(QDate::currentDate());
    // Drops ".csv" (4 characters) and adds "-2.csv": X.csv gives X-2.csv. When X.csv and X-2.csv
    // to X-99.csv are all taken, or the folder is missing, the export goes to the clipboard.
    const QString second = name.left(name.size() - 4) + u"-2.csv"_s;
    QTest::newRow("free") << u"free"_s << name;
    QTest::newRow("taken once") << u"taken"_s << second;
    QTest::newRow("every name taken") << u"full"_s << QString();
    QTest::newRow("no folder") << u"missing"_s << QString();
}

void TestCustomerDetail::exportCsv()
{
    QFETCH(QString, setup);
    QFETCH(QString, written);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The download folder is created in every row except missing.
    const QString downloads = home.filePath(u"下載"_s);
    if (setup != u"missing"_s)
        QVERIFY(QDir().mkpath(downloads));
    {
        // Written into the config home set in initTestCase, so the download folder resolves to
        // this path.
        QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
    }
    const QString name = core::customerCsvName(QDate::currentDate());
    const QString stem = name.left(name.size() - 4);
    // Writes "keep", so the test can check afterwards that the export did not overwrite the file.
    const auto put = [&downloads](const QString &file) {
        QFile f(QDir(downloads).filePath(file));
        return f.open(QIODevice::WriteOnly) && f.write("keep") == 4;
    };
    if (setup == u"taken"_s || setup == u"full"_s)
        QVERIFY(put(name));
    if (setup == u"full"_s)
        for (int n = 2; n <= 99; ++n)
            QVERIFY(put(stem + u"-%1.csv"_s.arg(n)));

    // Records each launcher call as method plus path and replies success; setUrlMessenger sends
    // open actions here, and cleanup detaches it.
    ravosk::Messenger messenger;
    QStringList opened;
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                               [&](const QString &method, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                   opened << method + u" "_s + args.toObject().value(u"path"_s).toString();
                                   reply(ravosk::MethodResult::success(true));
                               });
    kit::setUrlMessenger(&messenger);
    // Emptied so the file rows can show that nothing went to the clipboard.
    QGuiApplication::clipboard()->clear();

    QWidget window;
    window.resize(1400, 900);
    auto *roster = new pages::CustomerRosterView(m_member.controller.get(), core::CustomerApi(m_member.api.get()),
                                                 &window);
    roster->resize(1400, 900);
    window.show();
    QVERIFY(roster->exportButton());
    QCOMPARE(roster->exportButton()->text(), u"匯出 CSV"_s);
    roster->exportButton()->click();
    // While the export runs, exporting() is true and the button is disabled.
    QVERIFY(roster->exporting());
    QVERIFY(!roster->exportButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!roster->exporting(), kWaitMs);
    QVERIFY(roster->exportButton()->isEnabled());

    // Files that were there keep what they held.
    if (setup == u"taken"_s || setup == u"full"_s) {
        QFile kept(QDir(downloads).filePath(name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), "keep"_ba);
    }
    if (!written.isEmpty()) {
        QCOMPARE(kit::floatingNoticeText(&window), u"已匯出到「下載」資料夾："_s + written);
        QFile file(QDir(downloads).filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Exactly one UTF-8 byte order mark, not two.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.mid(3).startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains(","));
        // "開啟" hands the written file to the launcher's file method.
        QAbstractButton *open = kit::floatingNoticeAction(&window);
        QVERIFY(open);
        QCOMPARE(open->text(), u"開啟"_s);
        open->click();
        QTRY_COMPARE(opened, QStringList{u"openFile "_s + QDir::toNativeSeparators(file.fileName())});
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    } else {
        auto *dialog = window.findChild<kit::AppDialog *>(u"exportClipboardDialog"_s);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        const QString clip = QGuiApplication::clipboard()->text();
        QVERIFY(!clip.isEmpty());
        // The clipboard copy carries no byte order mark.
        QVERIFY(!clip.startsWith(QChar(0xFEFF)));
        QVERIFY(clip.contains(u","_s));
        QVERIFY(opened.isEmpty());
        dialog->reject();
    }
}

void TestCustomerDetail::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    const qint64 id = customerWhere(
        u"line_user_id IN (SELECT line_user_id FROM conversations WHERE workspace_id = 1) AND bookings != '[]'"_s);
    // Falls back to any customer with bookings when none also has a conversation.
    const qint64 any = id > 0 ? id : customerWhere(u"bookings != '[]'"_s);
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        // 1400 px shows the detail beside the list and 900 px shows it instead of the list; the
        // file names say which.
        for (const int width : {1400, 900}) {
            QWidget window;
            window.resize(width, 900);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *roster = new pages::CustomerRosterView(m_member.controller.get(),
                                                         core::CustomerApi(m_member.api.get()), &window);
            layout->addWidget(roster);
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(roster->body(), pages::CustomerRosterView::Body::rows, kWaitMs);
            roster->select(any);
            QTRY_VERIFY_WITH_TIMEOUT(roster->detailView() && roster->detailView()->detail(), kWaitMs);
            // An edited name brings up the unsaved bar; finishAnimation puts the bar at its final
            // place before the grab.
            roster->detailView()->nameField()->editor()->setText(u"王小明（改）"_s);
            QTest::qWait(400);
            roster->detailView()->unsavedBar()->finishAnimation();
            QVERIFY(window.grab().save(dir + u"/customer-detail-%1-%2.png"_s.arg(width == 1400 ? u"beside"_s
                                                                                               : u"instead"_s,
                                                                                 tone)));
        }
        // The whole pane, every section.
        {
            auto pane = openPane(any);
            // 2100 px tall, so every section fits in one grab.
            pane->resize(460, 2100);
            QTRY_VERIFY_WITH_TIMEOUT(pane->detail().has_value(), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!pane->formFields().isEmpty(), kWaitMs);
            QTest::qWait(300);
            QVERIFY(pane->grab().save(dir + u"/customer-detail-pane-%1.png"_s.arg(tone)));
            pane->birthdayField()->editor()->setText(u"1990/5/20"_s);
            pane->pickBirthday();
            auto *picker = pane->findChild<kit::AppDialog *>(u"datePickerDialog"_s);
            QVERIFY(picker);
            QTest::qWait(200);
            QVERIFY(picker->grab().save(dir + u"/customer-birthday-picker-%1.png"_s.arg(tone)));
            auto *grid = picker->findChild<kit::DateGrid *>();
            // A picked date confirmed with OK is written into the field as yyyy-MM-dd.
            grid->select(QDate(1991, 6, 7));
            QTest::mouseClick(picker->findChild<QAbstractButton *>(u"datePickerOk"_s), Qt::LeftButton);
            QCOMPARE(pane->birthdayField()->text(), u"1991-06-07"_s);
        }
        // The clipboard dialog: Downloads cannot be written.
        {
            QFile dirs(m_config.filePath(u"user-dirs.dirs"_s));
            QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Points the download folder at a path that does not exist, so the export falls back
            // to the clipboard dialog.
            dirs.write("XDG_DOWNLOAD_DIR=\"/nonexistent/downloads\"\n");
            dirs.close();
            QWidget host;
            host.resize(1200, 800);
            auto *roster = new pages::CustomerRosterView(m_member.controller.get(),
                                                         core::CustomerApi(m_member.api.get()), &host);
            roster->resize(1200, 800);
            host.show();
            roster->exportCsv();
            QTRY_VERIFY_WITH_TIMEOUT(host.findChild<kit::AppDialog *>(u"exportClipboardDialog"_s), kWaitMs);
            auto *dialog = host.findChild<kit::AppDialog *>(u"exportClipboardDialog"_s);
            QTest::qWait(200);
            QVERIFY(dialog->grab().save(dir + u"/customer-export-clipboard-%1.png"_s.arg(tone)));
            dialog->reject();
        }
        // The export's notice.
        QWidget window;
        window.resize(1200, 800);
        window.show();
        // The notice with an "開啟" action that does nothing, shown only for the screenshot.
        widgets::showCustomerSnack(&window, u"已匯出到「下載」資料夾：customers-20261215.csv"_s, false, u"開啟"_s,
                                   [] {});
        QTest::qWait(300);
        QVERIFY(window.grab().save(dir + u"/customer-export-notice-%1.png"_s.arg(tone)));
    }
}

// The tests build widgets, so they need a full application.
QTEST_MAIN(TestCustomerDetail)
#include "tst_customer_detail.moc"
