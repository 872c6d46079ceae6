// The reminders section against the stand-in over real HTTP: what a save
// sends and keeps of the other sections, store reloads while dirty or clean,
// a failed save, a reply without the document, the checks, the reminder
// chips, completion, variables and their limit, the review preview's button
// and caption, permissions, and screenshots.
#include "booking_fixture.h"
#include "widgets/common/unsaved_changes.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/rules/booking_reminder_previews.h"
#include "features/booking/rules/booking_reminders_tab.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/open_url.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using bookingtest::kWaitMs;
using bookingtest::loadMeta;

namespace {

// init writes this document before every test, so each test starts from it. Later expectations
// rely on it: reminder hours 24 and 2, auto-complete 3 (so the completion switch starts on),
// review on with delay 2, and the review message. The booking and shop keys outside the section
// let saveSendsOnlyItsKeys see what a save leaves alone.
const QByteArray kSeed = R"({"shop":{"name":"晨光美學沙龍"},"booking":{"enabled":true,"auto_confirm":false,"hold_minutes":5,"max_days_ahead":30,"allow_customer_reschedule":true,"reminder_hours":[24,2],"reminder_message":"{顧客名} 您好，明天見","auto_complete_hours":3,"open_offset_min":10,"web_enabled":true,"web_notice":"週一公休"},"review":{"enabled":true,"url":"https://reviews.example.com/salon","delay_hours":2,"message":"謝謝光臨","only_first_visit":false},"booking_form":{"fields":[{"key":"pet","label":"寵物"}]}})";

// Select-all plus a real Backspace clears the field through a key event, so the field's edit
// handling runs as if a user typed. The new text is then inserted in one step. Empty text leaves
// the field cleared.
void typeInto(kit::TextField *f, const QString &text)
{
    QLineEdit *editor = f->editor();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    // As typed (keyClicks takes Latin letters only).
    if (!text.isEmpty())
        editor->insert(text);
}

// The multiline version inserts through the editor, so the field's code-point limit applies to it.
// The variables test shows typing is refused at 300.
void typeInto(BookingMessageField *f, const QString &text)
{
    f->editor()->selectAll();
    QTest::keyClick(f->editor(), Qt::Key_Backspace);
    if (!text.isEmpty())
        f->editor()->insertPlainText(text);
}

// Turns "72,2" into {72, 2}. An empty string gives an empty list because empty parts are skipped,
// which is how the "all off" row expects no hours.
QList<qint64> hoursOf(const QString &csv)
{
    QList<qint64> out;
    for (const QString &part : csv.split(u',', Qt::SkipEmptyParts))
        out << part.toLongLong();
    return out;
}

} // namespace

class TestRemindersSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveSendsOnlyItsKeys();
    void storeReload_data();
    void storeReload();
    void failedSaveKeepsTheDraft();
    void replyWithoutDocumentAdoptsTheDraft();
    void validation_data();
    void validation();
    void chipRule_data();
    void chipRule();
    void completionSwitch();
    void variables();
    void reviewPreview_data();
    void reviewPreview();
    void withoutSettings();
    void screenshots();

private:
    // Parents the tab to the fixture window and lays it out there. The tab keeps a pointer to the
    // store passed in, which each test creates as a local.
    BookingRemindersTab *makeTab(core::BookingData &store);
};

void TestRemindersSection::initTestCase()
{
    // The server starts once for the whole case. Per-test state is reset through putSettings and
    // setSwitches instead.
    startSalon({}, true);
}

void TestRemindersSection::cleanupTestCase()
{
    stopSalon();
}

// Rewriting the seed before each test keeps one test's save or partial document from reaching the
// next.
void TestRemindersSection::init()
{
    putSettings(kSeed);
    openWindow(1100, 1000);
}

void TestRemindersSection::cleanup()
{
    // reviewPreview installs a Messenger that lives on its stack. It is cleared here so later
    // tests do not send launch requests to a destroyed object.
    kit::setUrlMessenger(nullptr);
    closeAll();
}

BookingRemindersTab *TestRemindersSection::makeTab(core::BookingData &store)
{
    auto *tab = new BookingRemindersTab(&store, m_window.get());
    place(tab);
    return tab;
}

// After the tab loads, the server's settings are replaced behind its back. The save must then
// write only the tab's three booking keys and the review group, leaving every other value from the
// second put in place.
void TestRemindersSection::saveSendsOnlyItsKeys()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->dirty());
    QVERIFY(!tab->bar()->shown());
    // Meanwhile another screen changed every other key on the Worker.
    putSettings(R"({"shop":{"name":"改過的店名"},"booking":{"enabled":false,"auto_confirm":true,"hold_minutes":9,"max_days_ahead":60,"allow_customer_reschedule":false,"reminder_hours":[1],"reminder_message":"舊","auto_complete_hours":1,"open_offset_min":45,"web_enabled":false,"web_notice":"改過"},"review":{"enabled":false,"url":"","delay_hours":9,"message":"舊","only_first_visit":true},"booking_form":{"fields":[]}})");

    // With 24 and 2 already chosen, tapping 72 drops 24 (see chipRule), so the draft becomes 72, 2
    // as checked below.
    QTest::mouseClick(tab->hourChip(72), Qt::LeftButton);
    typeInto(tab->reminderMessage(), u"明天 {時間} 見"_s);
    typeInto(tab->completionInput(), u"6"_s);
    typeInto(tab->addressInput(), u"  https://reviews.example.com/new  "_s);
    typeInto(tab->delayInput(), u"0"_s);
    QTest::mouseClick(tab->firstVisitSwitch(), Qt::LeftButton);
    QVERIFY(tab->dirty());
    QVERIFY(tab->bar()->shown());
    QTest::mouseClick(tab->bar()->saveButton(), Qt::LeftButton);
    // The save request is asynchronous: saving() is true right after the click and turns false
    // when the reply arrives.
    QVERIFY(tab->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(tab), u"已儲存提醒與評價設定"_s);
    QVERIFY(!tab->dirty());

    const QJsonObject all = storedObject(u"settings"_s);
    const QJsonObject b = all.value("booking"_L1).toObject();
    // Its three booking keys and the whole review group...
    QCOMPARE(b.value("reminder_hours"_L1).toArray(), (QJsonArray{72, 2}));
    QCOMPARE(b.value("reminder_message"_L1).toString(), u"明天 {時間} 見"_s);
    QCOMPARE(b.value("auto_complete_hours"_L1).toInt(), 6);
    QCOMPARE(all.value("review"_L1).toObject(),
             (QJsonObject{{u"enabled"_s, true},
                          {u"url"_s, u"https://reviews.example.com/new"_s},
                          {u"delay_hours"_s, 0},
                          {u"message"_s, u"謝謝光臨"_s},
                          {u"only_first_visit"_s, true}}));
    // ...and nothing else: the other screen's values stand.
    QCOMPARE(b.value("enabled"_L1).toBool(), false);
    QCOMPARE(b.value("auto_confirm"_L1).toBool(), true);
    QCOMPARE(b.value("hold_minutes"_L1).toInt(), 9);
    QCOMPARE(b.value("max_days_ahead"_L1).toInt(), 60);
    QCOMPARE(b.value("allow_customer_reschedule"_L1).toBool(), false);
    QCOMPARE(b.value("open_offset_min"_L1).toInt(), 45);
    QCOMPARE(b.value("web_enabled"_L1).toBool(), false);
    QCOMPARE(b.value("web_notice"_L1).toString(), u"改過"_s);
    QCOMPARE(all.value("shop"_L1).toObject().value("name"_L1).toString(), u"改過的店名"_s);
    QCOMPARE(all.value("booking_form"_L1).toObject().value("fields"_L1).toArray().size(), 0);
    // QJsonObject::keys() is sorted, so this fixed list proves the save added no booking key and
    // removed none.
    QCOMPARE(b.keys(), (QStringList{u"allow_customer_reschedule"_s, u"auto_complete_hours"_s, u"auto_confirm"_s,
                                    u"enabled"_s, u"hold_minutes"_s, u"max_days_ahead"_s, u"open_offset_min"_s,
                                    u"reminder_hours"_s, u"reminder_message"_s, u"web_enabled"_s,
                                    u"web_notice"_s}));
}

// Each row loads the tab, reloads the store with other values, and checks whether the tab adopted
// them.
void TestRemindersSection::storeReload_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("clean takes the new values") << false;
    QTest::newRow("dirty keeps its draft") << true;
}

// A clean tab takes every reloaded value. A tab with any edit keeps its whole draft, including the
// fields it never touched: hours, address and delay. The reload sets auto_complete_hours to 0, so
// the completion switch ends off when clean and stays on (from the seed's 3) when dirty.
void TestRemindersSection::storeReload()
{
    QFETCH(bool, edited);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    if (edited)
        typeInto(tab->reminderMessage(), u"草稿"_s);
    putSettings(R"({"booking":{"reminder_hours":[48],"reminder_message":"新的","auto_complete_hours":0},"review":{"enabled":false,"url":"https://reviews.example.com/other","delay_hours":5,"message":"新的邀請"}})");
    QVERIFY(loadMeta(store));
    QCOMPARE(tab->reminderMessage()->text(), edited ? u"草稿"_s : u"新的"_s);
    QCOMPARE(tab->draftBooking().reminderHours, edited ? (QList<qint64>{24, 2}) : (QList<qint64>{48}));
    QCOMPARE(tab->addressInput()->text(),
             edited ? u"https://reviews.example.com/salon"_s : u"https://reviews.example.com/other"_s);
    QCOMPARE(tab->delayInput()->text(), edited ? u"2"_s : u"5"_s);
    QCOMPARE(tab->completionSwitch()->isChecked(), edited);
    QCOMPARE(tab->dirty(), edited);
    QCOMPARE(tab->bar()->shown(), edited);
}

void TestRemindersSection::failedSaveKeepsTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // This makes the server answer the settings PUT with 500. The tab must show the error notice,
    // stay dirty and keep its draft.
    setSwitches(R"({"settings_put":500})");
    // Tapping 2 removes it from the seed's 24 and 2, leaving {24}, which is checked below.
    QTest::mouseClick(tab->hourChip(2), Qt::LeftButton);
    typeInto(tab->reviewMessage(), u"改過的邀請"_s);
    tab->save();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(tab), u"儲存失敗：伺服器發生錯誤"_s);
    QVERIFY(kit::floatingNoticeIsError(tab));
    QVERIFY(tab->dirty());
    QVERIFY(tab->bar()->shown());
    QCOMPARE(tab->draftBooking().reminderHours, QList<qint64>{24});
    QCOMPARE(tab->reviewMessage()->text(), u"改過的邀請"_s);
    // The server still holds the seed's review message, so nothing partial was written.
    QCOMPARE(storedObject(u"settings"_s).value("review"_L1).toObject().value("message"_L1).toString(), u"謝謝光臨"_s);
}

void TestRemindersSection::replyWithoutDocumentAdoptsTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // The server replies to the save without the settings document. The store then adopts the
    // draft it sent: reminder message, review off, and the tab shows the same values.
    setSwitches(R"({"settings_bare":true})");
    QTest::mouseClick(tab->reviewSwitch(), Qt::LeftButton);
    typeInto(tab->reminderMessage(), u"只有這句"_s);
    tab->save();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(tab), u"已儲存提醒與評價設定"_s);
    QVERIFY(!tab->dirty());
    QCOMPARE(store.settings().reminderMessage, u"只有這句"_s);
    QVERIFY(!store.catalogue().review().enabled);
    QCOMPARE(tab->reminderMessage()->text(), u"只有這句"_s);
    QVERIFY(!tab->reviewSwitch()->isChecked());
}

// Each row gives a field, the text typed into it, whether review stays on, and the expected error,
// where empty means the save goes ahead. Completion must be 1–720, an empty field included. Delay
// must be 0–168 even with review off. The address must be http(s) with a host, even with review
// off. An empty address or invitation is only an error while review is on.
void TestRemindersSection::validation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reviewOn");
    QTest::addColumn<QString>("message");
    QTest::newRow("reminder empty") << u"reminder"_s << u"   "_s << true << u"請輸入提醒訊息"_s;
    QTest::newRow("completion 0") << u"completion"_s << u"0"_s << true << u"請輸入 1–720"_s;
    QTest::newRow("completion 721") << u"completion"_s << u"721"_s << true << u"請輸入 1–720"_s;
    QTest::newRow("completion empty") << u"completion"_s << QString() << true << u"請輸入 1–720"_s;
    QTest::newRow("address javascript") << u"address"_s << u"javascript:alert(1)"_s << true
                                        << u"請輸入以 https:// 開頭的完整網址"_s;
    QTest::newRow("address file") << u"address"_s << u"file:///etc/passwd"_s << true
                                  << u"請輸入以 https:// 開頭的完整網址"_s;
    QTest::newRow("address without host") << u"address"_s << u"https://"_s << true
                                          << u"請輸入以 https:// 開頭的完整網址"_s;
    QTest::newRow("address words") << u"address"_s << u"我的評價頁"_s << false
                                   << u"請輸入以 https:// 開頭的完整網址"_s;
    QTest::newRow("address http passes") << u"address"_s << u"http://reviews.example.com/a"_s << true << QString();
    QTest::newRow("address empty, on") << u"address"_s << QString() << true << u"開啟評價邀請時，請貼上評價連結"_s;
    QTest::newRow("address empty, off") << u"address"_s << QString() << false << QString();
    QTest::newRow("delay 169") << u"delay"_s << u"169"_s << true << u"請輸入 0–168"_s;
    QTest::newRow("delay empty, off") << u"delay"_s << QString() << false << u"請輸入 0–168"_s;
    QTest::newRow("invitation empty, on") << u"invitation"_s << u" "_s << true << u"請輸入邀請訊息"_s;
    QTest::newRow("invitation empty, off") << u"invitation"_s << QString() << false << QString();
}

void TestRemindersSection::validation()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, reviewOn);
    QFETCH(QString, message);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // The review switch starts on from the seed, so one click turns it off for the rows that need
    // it.
    if (!reviewOn)
        QTest::mouseClick(tab->reviewSwitch(), Qt::LeftButton);
    QString shown;
    if (field == "reminder"_L1) {
        typeInto(tab->reminderMessage(), text);
    } else if (field == "completion"_L1) {
        typeInto(tab->completionInput(), text);
    } else if (field == "address"_L1) {
        typeInto(tab->addressInput(), text);
    } else if (field == "delay"_L1) {
        typeInto(tab->delayInput(), text);
    } else {
        typeInto(tab->reviewMessage(), text);
    }
    // Something else changed, so the section is dirty whatever the field holds.
    QTest::mouseClick(tab->firstVisitSwitch(), Qt::LeftButton);
    tab->save();
    if (field == "reminder"_L1)
        shown = tab->reminderMessage()->error();
    else if (field == "completion"_L1)
        shown = tab->completionError();
    else if (field == "address"_L1)
        shown = tab->addressError();
    else if (field == "delay"_L1)
        shown = tab->delayError();
    else
        shown = tab->reviewMessage()->error();
    QCOMPARE(shown, message);
    if (message.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
        QCOMPARE(kit::floatingNoticeText(tab), u"已儲存提醒與評價設定"_s);
    } else {
        QVERIFY(!tab->saving());
        QCOMPARE(kit::floatingNoticeText(tab), u"請檢查標示紅字的欄位"_s);
        QVERIFY(kit::floatingNoticeIsError(tab));
        QCOMPARE(storedObject(u"settings"_s).value("review"_L1).toObject().value("only_first_visit"_L1).toBool(), false);
    }
}

// Stored and expected hours are comma-separated lists. Eight chips are always offered. A stored
// hour outside them gets its own chip in order: 36 goes between 24 and 48, and 96 goes after 72.
// In each row, a third tap drops the first stored hour (2 of "2,24"), and every resulting list is
// largest first. The help text names the chosen hours in list order.
void TestRemindersSection::chipRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<qint64>>("taps");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QStringList>("chips");
    const QStringList fixed{u"前 1 小時"_s, u"前 2 小時"_s, u"前 3 小時"_s, u"前 6 小時"_s,
                            u"前 12 小時"_s, u"前 1 天"_s, u"前 2 天"_s, u"前 3 天"_s};
    QTest::newRow("a third drops the largest") << u"24,2"_s << QList<qint64>{72} << u"72,2"_s
                                               << u"在預約開始前 3 天、2 小時以 LINE 提醒顧客（最多兩個）"_s << fixed;
    QTest::newRow("another order loses its first") << u"2,24"_s << QList<qint64>{72} << u"72,24"_s
                                                   << u"在預約開始前 3 天、1 天以 LINE 提醒顧客（最多兩個）"_s << fixed;
    QTest::newRow("off and on again reorders") << u"2,24"_s << QList<qint64>{24, 24} << u"24,2"_s
                                               << u"在預約開始前 1 天、2 小時以 LINE 提醒顧客（最多兩個）"_s << fixed;
    QTest::newRow("all off") << u"24,2"_s << QList<qint64>{24, 2} << QString()
                             << u"目前不發送提醒。最多可選兩個時間點。"_s << fixed;
    QStringList with36 = fixed;
    with36.insert(6, u"前 36 小時"_s);
    QTest::newRow("36 stored") << u"36"_s << QList<qint64>{} << u"36"_s
                               << u"在預約開始前 36 小時以 LINE 提醒顧客（最多兩個）"_s << with36;
    QStringList with96 = fixed;
    with96.append(u"前 4 天"_s);
    QTest::newRow("96 stored, one more") << u"96"_s << QList<qint64>{1} << u"96,1"_s
                                         << u"在預約開始前 4 天、1 小時以 LINE 提醒顧客（最多兩個）"_s << with96;
}

void TestRemindersSection::chipRule()
{
    QFETCH(QString, stored);
    QFETCH(QList<qint64>, taps);
    QFETCH(QString, expected);
    // The stored list is spliced into the JSON array, so "24,2" becomes [24,2] and "36" becomes
    // [36].
    putSettings(R"({"booking":{"reminder_hours":[)" + stored.toUtf8() + R"(],"reminder_message":"見"}})");
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QStringList labels;
    for (qint64 h : tab->offeredHours())
        labels << tab->hourChip(h)->text();
    QTEST(labels, "chips");
    for (qint64 h : hoursOf(stored))
        QVERIFY(tab->hourChip(h)->isChecked());
    for (qint64 h : std::as_const(taps))
        QTest::mouseClick(tab->hourChip(h), Qt::LeftButton);
    QCOMPARE(tab->draftBooking().reminderHours, hoursOf(expected));
    QTEST(tab->hoursHelp(), "help");
    // Dirty follows whether any chip was tapped. "Off and on again" ends on 24,2 against a stored
    // 2,24, so order alone counts as a change.
    QCOMPARE(tab->dirty(), !taps.isEmpty());
    QCOMPARE(tab->reminderPill()->label(), expected.isEmpty() ? u"未開啟"_s : u"已開啟"_s);
}

void TestRemindersSection::completionSwitch()
{
    // An auto-complete of 0 means off. The switch starts off and the hidden input still shows 24
    // as its default.
    putSettings(R"({"booking":{"reminder_hours":[24],"reminder_message":"見","auto_complete_hours":0}})");
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->completionSwitch()->isChecked());
    QVERIFY(!tab->completionInput()->isVisible());
    QCOMPARE(tab->completionInput()->text(), u"24"_s);
    tab->completionInput()->setText(QString());
    // Turning the switch on with an empty input takes 24 for both the draft and the text.
    QTest::mouseClick(tab->completionSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draftBooking().autoCompleteHours, 24);
    QCOMPARE(tab->completionInput()->text(), u"24"_s);
    QVERIFY(tab->completionInput()->isVisible());
    typeInto(tab->completionInput(), u"8"_s);
    QCOMPARE(tab->draftBooking().autoCompleteHours, 8);
    // 0 leaves the hours; the save refuses it.
    typeInto(tab->completionInput(), u"0"_s);
    QCOMPARE(tab->draftBooking().autoCompleteHours, 8);
    tab->save();
    QCOMPARE(tab->completionError(), u"請輸入 1–720"_s);
    QVERIFY(!tab->saving());
    // Off keeps the typed text; on again takes 24 for a 0.
    QTest::mouseClick(tab->completionSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draftBooking().autoCompleteHours, 0);
    QCOMPARE(tab->completionInput()->text(), u"0"_s);
    QTest::mouseClick(tab->completionSwitch(), Qt::LeftButton);
    QCOMPARE(tab->draftBooking().autoCompleteHours, 24);
    QCOMPARE(tab->completionInput()->text(), u"24"_s);
}

void TestRemindersSection::variables()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    BookingMessageField *message = tab->reminderMessage();
    // Index 1 of the reminder set is the service variable. Index 3 inserts the shop variable and
    // index 2 the time variable.
    QAbstractButton *service = tab->variableChips(false).at(1);
    QCOMPARE(service->text(), u"{服務}"_s);
    // Not focused yet: at the end.
    QTest::mouseClick(service, Qt::LeftButton);
    QCOMPARE(message->text(), u"{顧客名} 您好，明天見{服務}"_s);
    QCOMPARE(tab->draftBooking().reminderMessage, message->text());
    QVERIFY(message->editor()->hasFocus());
    // In place of the selection.
    QTextCursor c = message->editor()->textCursor();
    // Positions 0–5 select the first five-character variable. The four-character one that replaces
    // it leaves the cursor at 4, just after it.
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    message->editor()->setTextCursor(c);
    QTest::mouseClick(tab->variableChips(false).at(3), Qt::LeftButton);
    QCOMPARE(message->text(), u"{店名} 您好，明天見{服務}"_s);
    QCOMPARE(message->editor()->textCursor().position(), 4);
    // The limit counts code points: 296 emoji and a variable make 300.
    const QString emoji = QString::fromUcs4(U"😀");
    message->setText(emoji.repeated(296));
    QTest::mouseClick(tab->variableChips(false).at(2), Qt::LeftButton);
    QCOMPARE(message->text(), emoji.repeated(296) + u"{時間}"_s);
    QTest::mouseClick(tab->variableChips(false).at(2), Qt::LeftButton);
    QCOMPARE(codePointCount(message->text()), 300);
    // Typing stops there too.
    message->editor()->insertPlainText(u"多"_s);
    QCOMPARE(codePointCount(message->text()), 300);
}

void TestRemindersSection::reviewPreview_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << u"https://reviews.example.com/salon"_s << true;
    QTest::newRow("http") << u"http://reviews.example.com/salon"_s << true;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("no host") << u"https:///path"_s << false;
}

// A handler on the URL launcher channel records each URL instead of opening it. Clicking the card
// button's center must launch only http(s) addresses with a host, and no notice appears in the
// window either way.
void TestRemindersSection::reviewPreview()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    ravosk::Messenger messenger;
    QStringList launched;
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                               [&](const QString &, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                   launched << args.toObject().value(u"url"_s).toString();
                                   reply(ravosk::MethodResult::success(true));
                               });
    kit::setUrlMessenger(&messenger);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    typeInto(tab->addressInput(), address);
    ReviewCardPreview *card = tab->reviewPreview();
    QCOMPARE(card->shownMessage(), u"謝謝光臨"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->buttonRect().center());
    // The launch goes through the messenger, so the test waits briefly before reading what was
    // recorded.
    QTest::qWait(50);
    QCOMPARE(launched, opens ? QStringList{address} : QStringList());
    QCOMPARE(kit::floatingNoticeText(m_window.get()), QString());

    // The caption and the fade follow the draft.
    QCOMPARE(tab->reviewFrame()->caption(), u"預約完成 2 小時後傳送"_s);
    typeInto(tab->delayInput(), u"0"_s);
    QCOMPARE(tab->reviewFrame()->caption(), u"預約完成 後立即傳送"_s);
    QCOMPARE(tab->reviewFrame()->cardOpacity(), 1.0);
    QTest::mouseClick(tab->reviewSwitch(), Qt::LeftButton);
    QCOMPARE(tab->reviewFrame()->caption(), u"開啟後才會傳送"_s);
    QCOMPARE(tab->reviewFrame()->cardOpacity(), 0.55);
    QCOMPARE(tab->reviewPill()->label(), u"未開啟"_s);
    typeInto(tab->reviewMessage(), QString());
    QCOMPARE(card->shownMessage(), u"（邀請訊息）"_s);
    typeInto(tab->reminderMessage(), u"{顧客名}，{時間}在{店名}做{服務}"_s);
    QCOMPARE(tab->reminderPreview()->shownMessage(), u"王小明，明天 14:00在晨光美學沙龍做剪髮"_s);
}

// The front-desk account cannot change settings, so the tab shows a lock note and has no header
// save button. Every editing control is disabled while help stays usable. The confirm note
// reflects allow_customer_reschedule set to false.
void TestRemindersSection::withoutSettings()
{
    putSettings(R"({"booking":{"reminder_hours":[24],"reminder_message":"見","allow_customer_reschedule":false}})");
    core::BookingData store(m_frontdesk.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(tab->lockNote());
    QCOMPARE(tab->lockNote()->message(), u"你的帳號只能查看這些設定，修改請聯絡店長。"_s);
    QVERIFY(tab->confirmNote()->message().endsWith(u"沿用預約規則的期限（目前未開放顧客自行改期）。"_s));
    QVERIFY(!tab->headerSave());
    for (QWidget *w : std::initializer_list<QWidget *>{tab->hourChip(24), tab->completionSwitch(), tab->reviewSwitch(),
                                                       tab->addressInput(), tab->delayInput(),
                                                       tab->reminderMessage()->editor(), tab->firstVisitSwitch(),
                                                       tab->variableChips(true).at(0)})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(tab->helpButton()->isEnabled());
    // A click on the disabled chip changes nothing, so the tab stays clean.
    QTest::mouseClick(tab->hourChip(72), Qt::LeftButton);
    QVERIFY(!tab->dirty());
    // Even a draft changed in code cannot be saved.
    tab->reminderMessage()->editor()->setEnabled(true);
    tab->reminderMessage()->editor()->setReadOnly(false);
    tab->reminderMessage()->editor()->insertPlainText(u"改"_s);
    QVERIFY(tab->dirty());
    // Neither the bar's save button nor Ctrl+S starts a save for an account without permission, so
    // the server keeps the original message.
    QTest::mouseClick(tab->bar()->saveButton(), Qt::LeftButton);
    kit::SaveKey::install(tab->reminderMessage()->editor()->window());  // the window's one Ctrl+S
    QTest::keyClick(tab->reminderMessage()->editor(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    QCOMPARE(storedObject(u"settings"_s).value("booking"_L1).toObject().value("reminder_message"_L1).toString(), u"見"_s);
}

void TestRemindersSection::screenshots()
{
    // Runs only when the directory variable is set. The scope guard restores the light theme even
    // if a save fails. Each theme is shot at a wide and a narrow width.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1100, 560}) {
            // The tab is hosted in a page filled with the theme's surface color rather than the
            // fixture window, so the grab has the theme's background. The narrow layout gets the
            // taller page.
            auto page = std::make_unique<QWidget>();
            page->setAutoFillBackground(true);
            page->setPalette(QPalette(theme::AppTheme::scheme().surface));
            auto *column = new QVBoxLayout(page.get());
            column->setContentsMargins(0, 0, 0, 0);
            auto *tab = new BookingRemindersTab(&store);
            column->addWidget(tab);
            page->resize(width, width < 600 ? 2600 : 1700);
            page->show();
            // Tapping 72 makes the tab dirty so the unsaved bar shows. In the narrow run, an
            // invalid address and a delay of 200 are saved to show their field errors.
            QTest::mouseClick(tab->hourChip(72), Qt::LeftButton);
            if (width < 600) {
                typeInto(tab->addressInput(), u"javascript:alert(1)"_s);
                typeInto(tab->delayInput(), u"200"_s);
                tab->save();
            }
            // The wait lets layout and the notice settle, and finishAnimation puts the bar in its
            // final place before the grab.
            QTest::qWait(300);
            tab->bar()->finishAnimation();
            QVERIFY(page->grab().save(
                dir + u"/booking-reminders-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TestRemindersSection)
#include "tst_reminders_section.moc"
