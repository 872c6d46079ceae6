// The booking rules section against the stand-in over real HTTP: what a
// save keeps of the other sections, the number checks, the no-show switch,
// the texts that follow the draft, permissions, the save keys and store
// reloads while dirty or clean.
#include "booking_fixture.h"
#include "widgets/common/unsaved_changes.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/rules/booking_rules_tab.h"
#include "features/booking/rules/booking_web_block.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using bookingtest::loadMeta;

namespace {

// The upper bound, in milliseconds, for every timed wait in this file: each QTRY check and the
// role reload's qWaitFor.
constexpr int kWaitMs = 20000;

const QByteArray kSeed = R"({"shop":{"name":"晨光美學沙龍"},"booking":{"enabled":true,"auto_confirm":false,"hold_minutes":5,"min_notice_minutes":60,"max_days_ahead":30,"pending_expire_hours":24,"cancel_deadline_hours":2,"ask_phone":true,"allow_customer_reschedule":true,"blocked_mode":"manual","reminder_hours":[24,2],"reminder_message":"明天見","auto_complete_hours":3,"open_offset_min":10,"web_enabled":true,"web_notice":"週一公休"},"review":{"enabled":true,"url":"https://example.com/review"},"booking_form":{"fields":[{"key":"pet","label":"寵物"}]}})";

// Selects the whole editor before typing, so the text replaces the old value rather than being
// appended: a field holding 5 given 15 ends as 15, not 515. An empty text sends one Backspace onto
// the selection, leaving the field empty, as the hold empty row needs.
void typeInto(BookingNumberField *f, const QString &text)
{
    QLineEdit *editor = f->field()->editor();
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
}

} // namespace

// Each test builds its own BookingData on the owner's or the front desk's controller, loads its
// metadata, and only then places a rules tab over it, so the tab opens on loaded settings.
class TestBookingRulesTab : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveKeepsOtherSections();
    void validation_data();
    void validation();
    void noShowSwitch();
    void textsFollowTheDraft();
    void frontDesk();
    void followsAGrantedPermission();
    void shortcutSaves();
    void failureKeepsTheDraft();
    void storeReload_data();
    void storeReload();
    void onlineSwitchLeavesTheDraft();
    void screenshots();

private:
    // Parents the tab to the test window, so the window deletes it.
    BookingRulesTab *makeTab(core::BookingData &store);
};

void TestBookingRulesTab::initTestCase()
{
    startSalon({}, true);
    refreshCloud();
}

void TestBookingRulesTab::cleanupTestCase()
{
    stopSalon();
}

void TestBookingRulesTab::init()
{
    putSettings(kSeed);
    openWindow(900, 900);
}

void TestBookingRulesTab::cleanup()
{
    closeAll();
}

BookingRulesTab *TestBookingRulesTab::makeTab(core::BookingData &store)
{
    auto *tab = new BookingRulesTab(&store, m_window.get());
    place(tab);
    return tab;
}

// Changes three of this section's rules, saves through the footer button, then reads the stored
// document. The values must match the edits, and every key this tab does not own must be
// unchanged.
void TestBookingRulesTab::saveKeepsOtherSections()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->dirty());
    QCOMPARE(tab->statePill()->label(), u"預約需店家確認"_s);
    QTest::mouseClick(tab->autoConfirmSwitch(), Qt::LeftButton);
    typeInto(tab->numberField(BookingRulesTab::hold), u"15"_s);
    tab->blockedChoice()->setFocus();
    // With the segmented control focused, Right moves one segment along: from the seed's manual to
    // deny, as the stored blocked_mode check expects.
    QTest::keyClick(tab->blockedChoice(), Qt::Key_Right);
    QVERIFY(tab->dirty());
    QVERIFY(tab->unsavedPill()->isVisible());
    QVERIFY(tab->headerSave()->isEnabled());
    QTest::mouseClick(tab->footerSave(), Qt::LeftButton);
    // True right after the click because the save is asynchronous over HTTP; the next line waits
    // for the answer.
    QVERIFY(tab->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(tab), u"已儲存預約規則"_s);
    QVERIFY(!tab->dirty());
    QCOMPARE(tab->statePill()->label(), u"預約自動確認"_s);
    const QJsonObject all = storedObject(u"settings"_s);
    const QJsonObject b = all.value("booking"_L1).toObject();
    QCOMPARE(b.value("auto_confirm"_L1).toBool(), true);
    QCOMPARE(b.value("hold_minutes"_L1).toInt(), 15);
    QCOMPARE(b.value("blocked_mode"_L1).toString(), u"deny"_s);
    // The other sections' keys are as they were.
    QCOMPARE(b.value("reminder_message"_L1).toString(), u"明天見"_s);
    QCOMPARE(b.value("reminder_hours"_L1).toArray().size(), 2);
    QCOMPARE(b.value("auto_complete_hours"_L1).toInt(), 3);
    QCOMPARE(b.value("open_offset_min"_L1).toInt(), 10);
    QCOMPARE(b.value("web_notice"_L1).toString(), u"週一公休"_s);
    QCOMPARE(all.value("review"_L1).toObject().value("url"_L1).toString(), u"https://example.com/review"_s);
    QCOMPARE(all.value("booking_form"_L1).toObject().value("fields"_L1).toArray().size(), 1);
}

void TestBookingRulesTab::validation_data()
{
    // The Field enum is stored as an int column and cast back in the test.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each row's text is just outside the field's range, or empty. For example, 43201 is one above
    // the 0–43200 limit for minimum notice.
    QTest::newRow("hold 0") << int(BookingRulesTab::hold) << u"0"_s << u"請輸入 1–60"_s;
    QTest::newRow("hold empty") << int(BookingRulesTab::hold) << QString() << u"請輸入數字"_s;
    QTest::newRow("notice too far") << int(BookingRulesTab::minNotice) << u"43201"_s << u"請輸入 0–43200"_s;
    QTest::newRow("days 0") << int(BookingRulesTab::daysAhead) << u"0"_s << u"請輸入 1–365"_s;
    QTest::newRow("days 366") << int(BookingRulesTab::daysAhead) << u"366"_s << u"請輸入 1–365"_s;
    QTest::newRow("expiry 721") << int(BookingRulesTab::pendingExpire) << u"721"_s << u"請輸入 1–720"_s;
    QTest::newRow("cancel 721") << int(BookingRulesTab::cancelDeadline) << u"721"_s << u"請輸入 0–720"_s;
    QTest::newRow("no-show 100") << int(BookingRulesTab::noShow) << u"100"_s << u"請輸入 1–99"_s;
}

void TestBookingRulesTab::validation()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // The no-show field sits in a row that stays hidden while its switch is off, so the switch is
    // turned on first to let the field take typing.
    if (field == BookingRulesTab::noShow)
        QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
    // Something else changed, so an empty field alone still leaves it dirty.
    QTest::mouseClick(tab->askPhoneSwitch(), Qt::LeftButton);
    auto *f = tab->numberField(BookingRulesTab::Field(field));
    typeInto(f, text);
    QVERIFY(tab->dirty());
    QTest::mouseClick(tab->footerSave(), Qt::LeftButton);
    // The invalid field stops the save before any request, which is why the stored ask_phone below
    // still has the seed's true.
    QVERIFY(!tab->saving());
    QTEST(f->error(), "message");
    QVERIFY(f->field()->hasError());
    // Nothing reached the Worker.
    QCOMPARE(storedObject(u"settings"_s).value("booking"_L1).toObject().value("ask_phone"_L1).toBool(), true);
}

// The switch and the number field share draft().noShowLimit. Off writes 0. Turning the switch back
// on restores the last number typed (5 here). Typing 0 turns the switch off, after which switching
// on again gives 3.
void TestBookingRulesTab::noShowSwitch()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->noShowSwitch()->isChecked());
    QVERIFY(!tab->noShowRow()->isVisible());
    QCOMPARE(tab->numberField(BookingRulesTab::noShow)->text(), u"3"_s);
    QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draft().noShowLimit, 3);
    QVERIFY(tab->noShowRow()->isVisible());
    typeInto(tab->numberField(BookingRulesTab::noShow), u"5"_s);
    QCOMPARE(tab->draft().noShowLimit, 5);
    QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draft().noShowLimit, 0);
    QVERIFY(!tab->noShowRow()->isVisible());
    // Switching on again brings the typed number back.
    QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draft().noShowLimit, 5);
    // A 0 typed in turns the limit off; switching on again gives 3.
    typeInto(tab->numberField(BookingRulesTab::noShow), u"0"_s);
    QCOMPARE(tab->draft().noShowLimit, 0);
    QVERIFY(!tab->noShowSwitch()->isChecked());
    QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draft().noShowLimit, 3);
    QCOMPARE(tab->numberField(BookingRulesTab::noShow)->text(), u"3"_s);
}

// The help and label texts are derived from the draft, not from stored settings. Auto-confirm
// disables the pending-expiry field and swaps its help text, but the value stays 24. Turning
// rescheduling off drops 改期 from the cancel label. Revert brings back both the texts and the clean
// state.
void TestBookingRulesTab::textsFollowTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    auto *expire = tab->numberField(BookingRulesTab::pendingExpire);
    auto *cancel = tab->numberField(BookingRulesTab::cancelDeadline);
    QVERIFY(expire->field()->editor()->isEnabled());
    QCOMPARE(expire->help(), u"店家未在時間內處理，預約自動失效並通知顧客"_s);
    QCOMPARE(cancel->label(), u"顧客自行取消／改期期限"_s);
    QCOMPARE(cancel->help(), u"開始前幾小時內不能在 LINE 自行取消或改期（0＝隨時）"_s);
    QTest::mouseClick(tab->autoConfirmSwitch(), Qt::LeftButton);
    QVERIFY(!expire->field()->editor()->isEnabled());
    QCOMPARE(expire->help(), u"自動確認開啟時不適用（服務設為人工確認者仍適用）"_s);
    QCOMPARE(tab->draft().pendingExpireHours, 24);
    QTest::mouseClick(tab->rescheduleSwitch(), Qt::LeftButton);
    QCOMPARE(cancel->label(), u"顧客自行取消期限"_s);
    QCOMPARE(cancel->help(), u"開始前幾小時內不能在 LINE 自行取消（0＝隨時）"_s);
    QTest::mouseClick(tab->revertButton(), Qt::LeftButton);
    QVERIFY(!tab->dirty());
    QVERIFY(!tab->unsavedPill()->isVisible());
    QCOMPARE(cancel->label(), u"顧客自行取消／改期期限"_s);
}

// The front desk can edit and revert, but it has no header save, its footer save is disabled, its
// online switch is disabled, and Ctrl+S starts no save. Stored auto_confirm keeps the seed's
// false.
void TestBookingRulesTab::frontDesk()
{
    core::BookingData store(m_frontdesk.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->headerSave());
    QVERIFY(!tab->onlineSwitch()->isEnabled());
    QTest::mouseClick(tab->autoConfirmSwitch(), Qt::LeftButton);
    QVERIFY(tab->dirty());
    QVERIFY(tab->unsavedPill()->isVisible());
    QVERIFY(!tab->footerSave()->isEnabled());
    QVERIFY(tab->revertButton()->isEnabled());
    tab->autoConfirmSwitch()->setFocus();
    kit::SaveKey::install(tab->autoConfirmSwitch()->window());  // the window's one Ctrl+S
    QTest::keyClick(tab->autoConfirmSwitch(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    QCOMPARE(storedObject(u"settings"_s).value("booking"_L1).toObject().value("auto_confirm"_L1).toBool(), false);
}

// The owner makes the front desk a manager while the front desk has the
// rules open: the section follows the member's new permission, though its
// catalogue did not change.
void TestBookingRulesTab::followsAGrantedPermission()
{
    // Picks the front desk's member row in workspace 1. The same condition serves the read, the
    // promotion and the restore.
    const QString member = u"workspace_id = 1 AND user_id = (SELECT id FROM users WHERE email = 'frontdesk@example.com')"_s;
    // The current role is read first so that the guard can put it back.
    const auto role = m_standin->sqlText(u"SELECT role FROM members WHERE "_s + member);
    QVERIFY(role);
    core::WorkspaceController *controller = m_frontdesk.controller.get();
    // Reloads the controller and waits for its callback. It returns false if no answer comes
    // within kWaitMs.
    const auto reloadRole = [controller] {
        bool done = false;
        controller->load(nullptr, [&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, kWaitMs);
    };
    // Runs at scope exit even when a QVERIFY returns early, so later tests still find the front
    // desk with its original role.
    const auto restore = qScopeGuard([&] {
        m_standin->sql(u"UPDATE members SET role = '%1' WHERE "_s.arg(*role) + member);
        reloadRole();
    });
    core::BookingData store(controller);
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QTest::mouseClick(tab->autoConfirmSwitch(), Qt::LeftButton);
    QVERIFY(tab->dirty());
    QVERIFY(!tab->footerSave()->isEnabled());

    QVERIFY(m_standin->sql(u"UPDATE members SET role = 'manager' WHERE "_s + member));
    QVERIFY(reloadRole());
    QVERIFY(controller->can(u"settings"_s));
    // QTRY because the tab learns of the permission through the controller's reload, not through a
    // catalogue kind. The dirty draft must survive the change.
    QTRY_VERIFY_WITH_TIMEOUT(tab->footerSave()->isEnabled(), kWaitMs);
    QVERIFY(tab->dirty());
}

void TestBookingRulesTab::shortcutSaves()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // Ctrl+S is a window shortcut, so the window must be active for the key to reach it.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    tab->askPhoneSwitch()->setFocus();
    // Clean: the keys do nothing.
    kit::SaveKey::install(tab->askPhoneSwitch()->window());  // the window's one Ctrl+S
    // The tab is clean at this point, so the key must not start a save.
    QTest::keyClick(tab->askPhoneSwitch(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    // Flips ask_phone from the seed's true, making the tab dirty. The save that follows then
    // stores false.
    QTest::mouseClick(tab->askPhoneSwitch(), Qt::LeftButton);
    kit::SaveKey::install(tab->askPhoneSwitch()->window());  // the window's one Ctrl+S
    QTest::keyClick(tab->askPhoneSwitch(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(tab->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(storedObject(u"settings"_s).value("booking"_L1).toObject().value("ask_phone"_L1).toBool(), false);
}

void TestBookingRulesTab::failureKeepsTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(m_standin->setSwitches(R"({"settings":500})"));
    QTest::mouseClick(tab->autoConfirmSwitch(), Qt::LeftButton);
    QTest::mouseClick(tab->footerSave(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(kit::floatingNoticeText(tab).startsWith(u"儲存失敗："_s));
    QVERIFY(kit::floatingNoticeIsError(tab));
    QVERIFY(tab->dirty());
    QVERIFY(tab->draft().autoConfirm);
    QVERIFY(tab->footerSave()->isEnabled());
}

void TestBookingRulesTab::storeReload_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("clean takes the new rules") << false;
    QTest::newRow("dirty keeps its draft") << true;
}

// New settings are written behind the tab's back and the store reloads them. A clean tab takes 90
// days and hold 10. A dirty tab keeps its whole draft: the typed 45 and also the untouched hold of
// 5 from the seed.
void TestBookingRulesTab::storeReload()
{
    QFETCH(bool, edited);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    if (edited)
        typeInto(tab->numberField(BookingRulesTab::daysAhead), u"45"_s);
    // Written after the tab has opened, so that only the reload in the next line can bring these
    // values in.
    putSettings(R"({"booking":{"enabled":true,"max_days_ahead":90,"hold_minutes":10}})");
    QVERIFY(loadMeta(store));
    QCOMPARE(tab->numberField(BookingRulesTab::daysAhead)->text(), edited ? u"45"_s : u"90"_s);
    QCOMPARE(tab->numberField(BookingRulesTab::hold)->text(), edited ? u"5"_s : u"10"_s);
    QCOMPARE(tab->dirty(), edited);
}

// The online switch, once its dialog is confirmed, saves only the enabled flag. The unsaved
// ask_phone edit stays in the draft: stored ask_phone is still true, the draft's is false, and the
// tab stays dirty.
void TestBookingRulesTab::onlineSwitchLeavesTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QTest::mouseClick(tab->askPhoneSwitch(), Qt::LeftButton);
    QTest::mouseClick(tab->onlineSwitch(), Qt::LeftButton);
    kit::AppDialog *dialog = nullptr;
    // The dialog is found by object name. The double parentheses let the assignment stand as the
    // QTRY condition.
    QTRY_VERIFY((dialog = m_window->findChild<kit::AppDialog *>(u"bookingConfirmDialog"_s)));
    dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->click();
    // Waits on the store's settings, which change only once the switch's save has come back.
    QTRY_VERIFY_WITH_TIMEOUT(!store.settings().enabled, kWaitMs);
    // Waits for the switch to become enabled before its checked state is read.
    QTRY_VERIFY(tab->onlineSwitch()->isEnabled());
    QVERIFY(!tab->onlineSwitch()->isChecked());
    QCOMPARE(tab->statePill()->label(), u"線上預約已關閉"_s);
    QVERIFY(tab->dirty());
    QVERIFY(!tab->draft().askPhone);
    const QJsonObject b = storedObject(u"settings"_s).value("booking"_L1).toObject();
    QCOMPARE(b.value("enabled"_L1).toBool(), false);
    QCOMPARE(b.value("ask_phone"_L1).toBool(), true);
}

// Runs only when the environment variable names a folder. It writes light and dark shots at widths
// 1000 and 520.
void TestBookingRulesTab::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    // Puts the theme back to light even if a QVERIFY in the loop returns early.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1000, 520}) {
            auto page = std::make_unique<QWidget>();
            page->setAutoFillBackground(true);
            page->setPalette(QPalette(theme::AppTheme::scheme().surface));
            auto *column = new QVBoxLayout(page.get());
            column->setContentsMargins(0, 0, 0, 0);
            // Created without a parent. addWidget reparents it to page, so the unique_ptr frees
            // both at the end of each pass.
            auto *tab = new BookingRulesTab(&store);
            column->addWidget(tab);
            page->resize(width, 2200);
            page->show();
            // The narrow shots also show the error state: hold 0 fails the 1–60 check, so save()
            // stops on the field's message.
            if (width < 600) {
                QTest::mouseClick(tab->noShowSwitch(), Qt::LeftButton);
                typeInto(tab->numberField(BookingRulesTab::hold), u"0"_s);
                tab->save();
            }
            // Gives layout and painting time to settle before the grab.
            QTest::qWait(150);
            // Names files by width and theme, for example booking-rules-520-dark.png.
            QVERIFY(page->grab().save(dir + u"/booking-rules-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestBookingRulesTab)
#include "tst_booking_rules_tab.moc"
