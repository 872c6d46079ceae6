// The web booking card against the stand-in over real HTTP: saving its two
// values alone, the dirty and address rules, old Workers, permissions and
// the grapheme limit of the notice.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/booking_web_block.h"
#include "widgets/common/button.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/message_field.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using bookingtest::loadMeta;

namespace {

// Ceiling, in milliseconds, for the QTRY waits that poll until a save has gone to the server and
// back. A save that takes longer fails the test instead of hanging it.
constexpr int kWaitMs = 20000;

} // namespace

// Each test builds its own BookingData from the owner's or the front desk's controller and loads
// its meta. It then places a new BookingWebBlock in the window that init() opened. Tests that need
// a different cloud status call setStatus() before building the store, so the block is made from
// that status.
class TestBookingWebBlock : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void save_data();
    void save();
    void trimmedNoticeIsClean();
    void revertAndPill();
    void failureKeepsTheDraft();
    void storeReload_data();
    void storeReload();
    void address_data();
    void address();
    void openRefusesOtherSchemes_data();
    void openRefusesOtherSchemes();
    void frontDeskCannotEdit();
    void oldWorker_data();
    void oldWorker();
    void noticeStopsAtGraphemes();
    void screenshots();

private:
    void setStatus(const QByteArray &json);
    BookingWebBlock *makeBlock(core::BookingData &store);
};

void TestBookingWebBlock::initTestCase()
{
    // Starts the salon once for the whole class. cleanupTestCase() stops it again.
    startSalon({}, true);
}

void TestBookingWebBlock::cleanupTestCase()
{
    stopSalon();
}

void TestBookingWebBlock::init()
{
    // Every row starts from the same stored state: an empty status object, and settings with web
    // booking off and a notice already set. The settings also hold shop and review groups, which
    // save() checks are left untouched.
    setStatus("{}");
    putSettings(R"({"shop":{"name":"晨光美學沙龍"},"booking":{"enabled":true,"auto_confirm":true,"web_enabled":false,"web_notice":"週一公休"},"review":{"enabled":true,"url":"https://example.com/review"}})");
    openWindow(760, 900);
}

void TestBookingWebBlock::cleanup()
{
    closeAll({u"status"_s});
}

void TestBookingWebBlock::setStatus(const QByteArray &json)
{
    // The value goes to the "status" key, and refreshCloud() runs right after it. A block built
    // next then sees the new status.
    putKv(u"status"_s, QString::fromUtf8(json));
    refreshCloud();
}

BookingWebBlock *TestBookingWebBlock::makeBlock(core::BookingData &store)
{
    // The block is parented to m_window, so it goes away with the window that cleanup() closes.
    auto *block = new BookingWebBlock(&store, m_window.get());
    place(block);
    return block;
}

void TestBookingWebBlock::save_data()
{
    // In the first row the switch is turned on and the notice has spaces around it, so the row
    // also checks trimming. In the second row the switch stays off, so only the notice changes and
    // the success message is different.
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("message");
    QTest::newRow("open") << true << u"  請準時到店  "_s << u"已開放網頁預約"_s;
    QTest::newRow("closed, notice only") << false << u"週二公休"_s << u"已儲存網頁預約設定"_s;
}

void TestBookingWebBlock::save()
{
    QFETCH(bool, on);
    QFETCH(QString, notice);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    QVERIFY(!block->dirty());
    QVERIFY(!block->saveButton()->isEnabled());
    // The switch is clicked only for the "open" row, because init() stored web_enabled as false.
    if (on)
        QTest::mouseClick(block->toggle(), Qt::LeftButton);
    // Both rows' notices differ from the stored one, so this edit alone makes the block dirty,
    // even when the switch was never touched.
    block->noticeInput()->setPlainText(notice);
    QVERIFY(block->dirty());
    QCOMPARE(block->pill()->label(), u"尚未儲存"_s);
    QVERIFY(block->saveButton()->isEnabled());
    QTest::mouseClick(block->saveButton(), Qt::LeftButton);
    // Saving is asynchronous. The flag is set as soon as the button is clicked and cleared when
    // the reply arrives, which the next line polls for.
    QVERIFY(block->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!block->saving(), kWaitMs);
    QFETCH(QString, message);
    QCOMPARE(kit::floatingNoticeText(block), message);
    QVERIFY(!block->dirty());
    // After a save the pill follows the stored flag: the open label when it was switched on, the
    // closed label otherwise.
    QCOMPARE(block->pill()->label(), on ? u"開放中"_s : u"未開放"_s);
    // Only the two keys changed; the other keys and groups stayed.
    const QJsonObject saved = storedObject(u"settings"_s);
    const QJsonObject bookingGroup = saved.value("booking"_L1).toObject();
    QCOMPARE(bookingGroup.value("web_enabled"_L1).toBool(), on);
    // For example, "  請準時到店  " is stored without its outer spaces.
    QCOMPARE(bookingGroup.value("web_notice"_L1).toString(), notice.trimmed());
    QCOMPARE(bookingGroup.value("enabled"_L1).toBool(), true);
    QCOMPARE(bookingGroup.value("auto_confirm"_L1).toBool(), true);
    QCOMPARE(saved.value("review"_L1).toObject().value("url"_L1).toString(), u"https://example.com/review"_s);
    QCOMPARE(saved.value("shop"_L1).toObject().value("name"_L1).toString(), u"晨光美學沙龍"_s);
}

void TestBookingWebBlock::trimmedNoticeIsClean()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    // This text differs from the stored notice only by blanks around it and a trailing newline.
    // After trimming the two are equal, so nothing counts as changed and both buttons stay
    // disabled.
    block->noticeInput()->setPlainText(u"  週一公休 \n"_s);
    QVERIFY(!block->dirty());
    QCOMPARE(block->pill()->label(), u"未開放"_s);
    QVERIFY(!block->saveButton()->isEnabled());
    QVERIFY(!block->revertButton()->isEnabled());
}

void TestBookingWebBlock::revertAndPill()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    // Before any change, the note and the subtitle match the closed, saved state.
    QCOMPARE(block->note()->text(), u"開放並儲存後，網址才會顯示預約頁面。"_s);
    QCOMPARE(block->switchSubtitle()->text(), u"關閉時網頁只顯示「線上預約尚未開放」"_s);
    QTest::mouseClick(block->toggle(), Qt::LeftButton);
    QVERIFY(block->enabled());
    QCOMPARE(block->pill()->label(), u"尚未儲存"_s);
    QCOMPARE(block->pill()->tone(), kit::StatusTone::warning);
    // The subtitle follows the switch at once, while the pill shows the change as unsaved with a
    // warning tone.
    QCOMPARE(block->switchSubtitle()->text(), u"任何人打開網址都能預約（需填姓名與手機）"_s);
    // The note follows the saved flag, not the switch.
    QCOMPARE(block->note()->text(), u"開放並儲存後，網址才會顯示預約頁面。"_s);
    QVERIFY(block->revertButton()->isEnabled());
    QTest::mouseClick(block->revertButton(), Qt::LeftButton);
    // Revert puts back the saved values: the switch is off again and the pill is back to a neutral
    // closed state.
    QVERIFY(!block->enabled());
    QVERIFY(!block->toggle()->isChecked());
    QCOMPARE(block->pill()->label(), u"未開放"_s);
    QCOMPARE(block->pill()->tone(), kit::StatusTone::neutral);
}

void TestBookingWebBlock::failureKeepsTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    // The switch keyed on "settings" makes the next settings save fail, so the save below ends
    // with an error.
    QVERIFY(m_standin->setSwitches(R"({"settings":500})"));
    QTest::mouseClick(block->toggle(), Qt::LeftButton);
    block->noticeInput()->setPlainText(u"新的說明"_s);
    QTest::mouseClick(block->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!block->saving(), kWaitMs);
    // After the failure the block shows an error notice. It keeps the switch, the typed text and
    // its dirty state, and leaves save enabled so the user can try again.
    QVERIFY(kit::floatingNoticeText(block).startsWith(u"儲存失敗："_s));
    QVERIFY(kit::floatingNoticeIsError(block));
    QVERIFY(block->dirty());
    QVERIFY(block->enabled());
    QCOMPARE(block->noticeInput()->toPlainText(), u"新的說明"_s);
    QVERIFY(block->saveButton()->isEnabled());
}

void TestBookingWebBlock::storeReload_data()
{
    // Settings are changed elsewhere and reloaded into the same store. A clean block takes the new
    // values, and an edited block keeps everything the user had.
    QTest::addColumn<bool>("edited");
    QTest::newRow("clean takes the new values") << false;
    QTest::newRow("dirty keeps its draft") << true;
}

void TestBookingWebBlock::storeReload()
{
    QFETCH(bool, edited);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    if (edited)
        block->noticeInput()->setPlainText(u"我的草稿"_s);
    // The values written here differ from what init() stored, so a clean block would visibly
    // change.
    putSettings(R"({"booking":{"enabled":true,"web_enabled":true,"web_notice":"別處改的"}})");
    QVERIFY(loadMeta(store));
    QCOMPARE(block->noticeInput()->toPlainText(), edited ? u"我的草稿"_s : u"別處改的"_s);
    // The reload turns web booking on. A clean block adopts that, while an edited block keeps its
    // switch off and stays unsaved.
    QCOMPARE(block->enabled(), !edited);
    QCOMPARE(block->pill()->label(), edited ? u"尚未儲存"_s : u"開放中"_s);
}

void TestBookingWebBlock::address_data()
{
    // The Worker's own booking_page_url wins once it has been trimmed. A value of only blanks
    // counts as missing, and the block falls back to the Worker URL plus "/book".
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the Worker's own") << QByteArray(R"({"booking_page_url":"  https://book.example.com/s/1  "})")
                                      << u"https://book.example.com/s/1"_s;
    QTest::newRow("blank falls back") << QByteArray(R"({"booking_page_url":"   "})") << QString();
}

void TestBookingWebBlock::address()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, expected);
    setStatus(status);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    QString worker = m_owner.controller->workspace()->workerUrl.value_or(QString());
    // Trailing slashes are removed before "/book" is added, so a Worker URL ending in "//" still
    // gives exactly one slash.
    while (worker.endsWith(u'/'))
        worker.chop(1);
    QCOMPARE(block->shownAddress(), expected.isEmpty() ? worker + u"/book"_s : expected);
    // In both cases there is an address to open.
    QVERIFY(block->openButton()->isEnabled());
}

void TestBookingWebBlock::openRefusesOtherSchemes_data()
{
    // Addresses with schemes other than web ones are shown as given, but opening them must fail.
    QTest::addColumn<QString>("address");
    QTest::newRow("javascript") << u"javascript:alert(1)"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s;
}

void TestBookingWebBlock::openRefusesOtherSchemes()
{
    QFETCH(QString, address);
    setStatus(QJsonDocument(QJsonObject{{u"booking_page_url"_s, address}}).toJson(QJsonDocument::Compact));
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    QCOMPARE(block->shownAddress(), address);
    QTest::mouseClick(block->openButton(), Qt::LeftButton);
    // The failure notice appears on the window, not on the block, and it ends with the refused
    // address.
    QTRY_COMPARE(kit::floatingNoticeText(m_window.get()), u"無法開啟瀏覽器："_s + address);
}

void TestBookingWebBlock::frontDeskCannotEdit()
{
    // The store is built from the front desk's controller, so the block must be read-only.
    core::BookingData store(m_frontdesk.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    QVERIFY(!block->toggle()->isEnabled());
    QVERIFY(!block->noticeInput()->isEnabled());
    QVERIFY(!block->saveButton()->isEnabled());
    // Even a click from code must leave the value and the dirty state unchanged.
    block->toggle()->click();
    QVERIFY(!block->enabled());
    QVERIFY(!block->dirty());
}

void TestBookingWebBlock::oldWorker_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("hint");
    // Both versions are below the one the hint asks for. The hint names the required version and
    // the current one.
    QTest::newRow("0.8.3") << QByteArray(R"({"version":"0.8.3"})")
                           << u"需要先把雲端客服更新到 0.9.0（目前 0.8.3），才能開放網頁預約。"_s;
    QTest::newRow("0.8.9") << QByteArray(R"({"version":"0.8.9"})")
                           << u"需要先把雲端客服更新到 0.9.0（目前 0.8.9），才能開放網頁預約。"_s;
}

void TestBookingWebBlock::oldWorker()
{
    QFETCH(QByteArray, status);
    setStatus(status);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    // With a Worker that is too old, only the update hint shows. The switch, the notice input and
    // the pill are hidden.
    QVERIFY(block->updateHint()->isVisible());
    QTEST(block->updateHint()->message(), "hint");
    QVERIFY(!block->toggle()->isVisible());
    QVERIFY(!block->noticeInput()->isVisible());
    QVERIFY(!block->pill()->isVisible());
}

void TestBookingWebBlock::noticeStopsAtGraphemes()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *block = makeBlock(store);
    // A family emoji is one letter made of seven code points.
    const QString family = u"👨‍👩‍👧"_s;
    QString text;
    // With 499 plain characters plus the emoji, the input holds 500 letters. The extra character
    // typed after them is cut, and the emoji stays whole.
    for (int i = 0; i < 499; ++i)
        text += u"字"_s;
    block->noticeInput()->setPlainText(text + family + u"多"_s);
    QCOMPARE(block->noticeInput()->toPlainText(), text + family);
    QCOMPARE(kit::letterCount(block->noticeInput()->toPlainText()), 500);
    // Too many code points: refused before anything is sent.
    QTest::mouseClick(block->saveButton(), Qt::LeftButton);
    QVERIFY(!block->saving());
    QCOMPARE(kit::floatingNoticeText(block), u"說明文字最多 500 字"_s);
    // The stored notice is still the one init() wrote, which shows that nothing reached the
    // server.
    QCOMPARE(storedObject(u"settings"_s).value("booking"_L1).toObject().value("web_notice"_L1).toString(), u"週一公休"_s);
}

void TestBookingWebBlock::screenshots()
{
    // The test writes files only when this variable names a directory. Otherwise it is skipped.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    // The guard puts the light theme back even when a QVERIFY below returns early.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {760, 480}) {
            auto page = std::make_unique<QWidget>();
            page->setAutoFillBackground(true);
            page->setPalette(QPalette(theme::AppTheme::scheme().surface));
            auto *column = new QVBoxLayout(page.get());
            // The block has no parent at first. The layout hands it to page, so it is deleted with
            // page at the end of each pass.
            auto *block = new BookingWebBlock(&store);
            column->addWidget(block);
            column->addStretch(1);
            page->resize(width, 760);
            page->show();
            // Only the narrow shot flips the switch, so the two widths show the saved state and
            // the unsaved state.
            if (width < 600)
                QTest::mouseClick(block->toggle(), Qt::LeftButton);
            QTest::qWait(100);
            // For example, the narrow dark pass writes booking-web-block-480-dark.png.
            QVERIFY(page->grab().save(dir + u"/booking-web-block-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestBookingWebBlock)
#include "tst_booking_web_block.moc"
