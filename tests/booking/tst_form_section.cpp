// The booking form section against the stand-in over real HTTP: a save
// sends only the question list, store reloads while dirty or clean, a failed
// save, dragging, the limit of 15, repeated keys, permissions, the preview
// per service, editing through the dialog, and screenshots.
#include "booking_fixture.h"
#include "widgets/common/unsaved_changes.h"
#include "features/booking/data/booking_store.h"
#include "core/page_sections.h"
#include "features/booking/bookings_page.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "features/booking/kit/booking_dialog_frame.h"
#include "features/booking/rules/booking_field_editor.h"
#include "features/booking/rules/booking_form_tab.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/line_question_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace booking;
using bookingtest::kWaitMs;
using bookingtest::loadMeta;

namespace {

// Seed settings written before every test: three questions (hair_length, a required select with
// two options; allergy, a textarea; birthday, a date with ask_in_line false) plus shop, booking
// and review sections that a form save must leave untouched.
const QByteArray kSeed = R"({"shop":{"name":"晨光美學沙龍"},"booking":{"enabled":true,"web_enabled":true,"web_notice":"週一公休","reminder_message":"明天見"},"review":{"enabled":true,"url":"https://example.com/review"},"booking_form":{"fields":[{"key":"hair_length","label":"髮長","type":"select","required":true,"options":["短髮","長髮"],"save_to_customer":"field"},{"key":"allergy","label":"過敏或頭皮狀況","type":"textarea"},{"key":"birthday","label":"生日","type":"date","save_to_customer":"birthday","ask_in_line":false}]}})";

// Builds the text of a question object holding only key and label; both are spliced in as is,
// without JSON escaping, so callers pass values free of quotes and backslashes.
QString field(const QString &key, const QString &label)
{
    return uR"({"key":"%1","label":"%2"})"_s.arg(key, label);
}

// Keeps list order, so a comparison against it checks both which questions exist and their order.
QStringList keysOf(const QList<models::BookingFormField> &fields)
{
    QStringList keys;
    for (const auto &f : fields)
        keys << f.key;
    return keys;
}

// Drags a row by its handle into a gap.
void drag(FormFieldListView *list, int row, int gap)
{
    // The press lands on the centre of the row's drag handle.
    const QPoint from = list->handleRect(list->rowRect(row)).center();
    // Keeps the handle's x and aims 2 px inside the gap's edge on the side the row comes from:
    // with 40 px rows, row 0 to gap 2 gives y 78, just above the boundary, and row 2 to gap 0
    // gives y 2, just below the top. The y is counted from the viewport top, so the rows are taken
    // as unscrolled.
    const QPoint to(from.x(), gap * list->rowHeight() - (gap > row ? 2 : -2));
    testsupport::scrollIntoView(list->viewport());
    testsupport::drag(list->viewport(), from, list->viewport(), to);
}

BookingDialogFrame *openEditor(QWidget *window)
{
    // Hidden dialogs with the same object name are skipped, so only an editor shown now counts;
    // nullptr means none is open.
    for (auto *d : window->findChildren<BookingDialogFrame *>(u"fieldEditorDialog"_s))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// Each test runs against settings reset by init and a fresh window, while the server is started
// once for the whole class.
class TestFormSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveSendsOnlyTheQuestions();
    void deleteToEmptyAndSave();
    void storeReload_data();
    void storeReload();
    void failureKeepsTheDraft();
    void limitOfFifteen();
    void repeatedKeys();
    void frontDesk();
    void previewPerService();
    void editAndAdd();
    void onTheBookingsPage();
    void screenshots();

private:
    BookingFormTab *makeTab(core::BookingData &store);
};

void TestFormSection::initTestCase()
{
    startSalon({u"services"_s}, true);
    refreshCloud();
}

void TestFormSection::cleanupTestCase()
{
    stopSalon();
}

void TestFormSection::init()
{
    // The reset comes first and kSeed is written over it, so every test begins from the same three
    // questions; tests that need other questions call putSettings again before building their
    // store.
    restoreSeeded();
    putSettings(kSeed);
    openWindow(1000, 900);
}

void TestFormSection::cleanup()
{
    closeAll();
}

BookingFormTab *TestFormSection::makeTab(core::BookingData &store)
{
    // Parented to the test window, which cleanup closes.
    auto *tab = new BookingFormTab(&store, m_window.get());
    place(tab);
    // Lets queued events run so the tab has laid out and read the store before the first check.
    QApplication::processEvents();
    return tab;
}

void TestFormSection::saveSendsOnlyTheQuestions()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(!tab->dirty());
    QVERIFY(!tab->bar()->shown());
    // Another member changes other settings after this store loaded them.
    QVERIFY(m_standin->sql(
        uR"(UPDATE kv SET json = json_set(json, '$.booking.web_notice', '改過了', '$.review.url', 'https://example.com/new', '$.booking_form.intro', '保留') WHERE workspace_id = 1 AND name = 'settings')"_s));
    // Moves birthday (row 2) into the top gap, giving birthday, hair_length, allergy.
    drag(tab->list(), 2, 0);
    QCOMPARE(keysOf(tab->draft()), (QStringList{u"birthday"_s, u"hair_length"_s, u"allergy"_s}));
    QVERIFY(tab->dirty());
    QVERIFY(tab->bar()->shown());
    QCOMPARE(tab->bar()->message(), u"預約表單有尚未儲存的變更"_s);
    // Ends the bar's show animation so the save button is at its final place when clicked.
    tab->bar()->finishAnimation();
    QTest::mouseClick(tab->bar()->saveButton(), Qt::LeftButton);
    // Checked right after the click: the save is in flight and adding questions is blocked until
    // it ends.
    QVERIFY(tab->saving());
    QVERIFY(!tab->addButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(tab), u"已儲存預約表單欄位"_s);
    QVERIFY(!tab->dirty());
    QCOMPARE(keysOf(tab->base()), (QStringList{u"birthday"_s, u"hair_length"_s, u"allergy"_s}));
    // Read back from the server rather than the store, so this checks what was actually sent.
    const QJsonObject all = storedObject(u"settings"_s);
    const QJsonObject form = all.value("booking_form"_L1).toObject();
    const QJsonArray fields = form.value("fields"_L1).toArray();
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0).toObject().value("key"_L1).toString(), u"birthday"_s);
    // QJsonObject::keys() is sorted, hence the alphabetical list; every saved question carries all
    // nine keys, including help and placeholder that the seed never set.
    QCOMPARE(fields.at(0).toObject().keys(),
             (QStringList{u"ask_in_line"_s, u"help"_s, u"key"_s, u"label"_s, u"options"_s, u"placeholder"_s,
                          u"required"_s, u"save_to_customer"_s, u"type"_s}));
    // Row 1 is now hair_length; its two options survive the round trip.
    QCOMPARE(fields.at(1).toObject().value("options"_L1).toArray().size(), 2);
    // Nothing else was sent: the other sections' newer values stand.
    QCOMPARE(form.value("intro"_L1).toString(), u"保留"_s);
    QCOMPARE(all.value("booking"_L1).toObject().value("web_notice"_L1).toString(), u"改過了"_s);
    QCOMPARE(all.value("booking"_L1).toObject().value("reminder_message"_L1).toString(), u"明天見"_s);
    QCOMPARE(all.value("review"_L1).toObject().value("url"_L1).toString(), u"https://example.com/new"_s);
    QCOMPARE(all.value("shop"_L1).toObject().value("name"_L1).toString(), u"晨光美學沙龍"_s);
}

void TestFormSection::deleteToEmptyAndSave()
{
    putSettings(R"({"booking_form":{"fields":[{"key":"pet","label":"寵物"}]}})");
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QVERIFY(tab->emptyView()->isHidden());
    FormFieldListView *list = tab->list();
    // Clicks the row's delete button; the removal waits for the confirm dialog below.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->deleteRect(list->rowRect(0)).center());
    kit::AppDialog *dialog = nullptr;
    // QTRY polls until the confirm dialog exists before clicking its OK button.
    QTRY_VERIFY((dialog = m_window->findChild<kit::AppDialog *>(u"bookingConfirmDialog"_s)));
    dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->click();
    QVERIFY(tab->draft().isEmpty());
    QVERIFY(!tab->emptyView()->isHidden());
    QCOMPARE(tab->countPill()->label(), u"0 / 15"_s);
    // With no questions left the preview ends with a note item instead of a question.
    QCOMPARE(tab->preview()->items().last().kind, LineQuestionPreview::Item::Kind::note);
    // Nothing is sent until the save.
    QCOMPARE(storedObject(u"settings"_s).value("booking_form"_L1).toObject().value("fields"_L1).toArray().size(), 1);
    tab->save();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    const QJsonValue fields = storedObject(u"settings"_s).value("booking_form"_L1).toObject().value("fields"_L1);
    QVERIFY(fields.isArray());
    // An empty list is stored as an empty array, not left out or null.
    QVERIFY(fields.toArray().isEmpty());
}

void TestFormSection::storeReload_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("clean takes the new list") << false;
    QTest::newRow("dirty keeps its draft") << true;
}

void TestFormSection::storeReload()
{
    QFETCH(bool, edited);
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // Moves hair_length (row 0) into gap 3, after the last row, giving allergy, birthday,
    // hair_length.
    if (edited)
        tab->reorder(0, 3);
    // The server now holds only pet; the next loadMeta pulls it into the store.
    putSettings(uR"({"booking_form":{"fields":[%1]}})"_s.arg(field(u"pet"_s, u"寵物"_s)).toUtf8());
    QVERIFY(loadMeta(store));
    // A clean tab takes the new list as draft and base; an edited tab keeps its draft and its old
    // base, so it stays dirty and the reorder is not lost.
    QCOMPARE(keysOf(tab->draft()), edited ? (QStringList{u"allergy"_s, u"birthday"_s, u"hair_length"_s})
                                          : QStringList{u"pet"_s});
    QCOMPARE(keysOf(tab->base()), edited ? (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s})
                                         : QStringList{u"pet"_s});
    QCOMPARE(tab->dirty(), edited);
}

void TestFormSection::failureKeepsTheDraft()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // Makes the settings save fail, as the error notice below confirms.
    setSwitches(R"({"settings":500})");
    // Moves allergy to the top: allergy, hair_length, birthday.
    tab->reorder(1, 0);
    tab->save();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(kit::floatingNoticeText(tab).startsWith(u"儲存失敗："_s));
    QVERIFY(kit::floatingNoticeIsError(tab));
    // After the failure the draft, dirty flag and unsaved bar all stay, so the change can be saved
    // again.
    QVERIFY(tab->dirty());
    QCOMPARE(keysOf(tab->draft()), (QStringList{u"allergy"_s, u"hair_length"_s, u"birthday"_s}));
    QVERIFY(tab->bar()->shown());
}

void TestFormSection::limitOfFifteen()
{
    // 15 is the limit itself and 16 is one over; both disable adding, but only 16 shows a problem
    // that blocks saving.
    for (int count : {15, 16}) {
        QStringList fields;
        for (int i = 0; i < count; ++i)
            fields << field(u"q"_s + QString::number(i), u"問題"_s + QString::number(i));
        putSettings(uR"({"booking_form":{"fields":[%1]}})"_s.arg(fields.join(u',')).toUtf8());
        core::BookingData store(m_owner.controller.get());
        QVERIFY(loadMeta(store));
        auto *tab = makeTab(store);
        QVERIFY(!tab->addButton()->isEnabled());
        QCOMPARE(tab->addButton()->toolTip(), u"最多 15 個欄位"_s);
        QCOMPARE(tab->countPill()->label(), QString::number(count) + u" / 15"_s);
        QCOMPARE(tab->countPill()->tone(), kit::StatusTone::warning);
        QCOMPARE(tab->problems()->isHidden(), count == 15);
        if (count == 16) {
            QCOMPARE(tab->problems()->message(), u"最多 15 個欄位"_s);
            // Makes the over-limit list dirty (q1, q0, q2, ...) so a refused save can be told from
            // one that went through.
            tab->reorder(0, 2);
            QApplication::setActiveWindow(m_window.get());
            tab->list()->setFocus();
            kit::SaveKey::install(tab->list()->window());  // the window's one Ctrl+S
            QTest::keyClick(tab->list(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!tab->saving());
            // The save is refused before anything is sent, with the problem named in the notice.
            QCOMPARE(kit::floatingNoticeText(tab), u"請先修正：最多 15 個欄位"_s);
            // q0 still leads on the server; had the save gone through, q1 would.
            QCOMPARE(storedObject(u"settings"_s).value("booking_form"_L1).toObject().value("fields"_L1).toArray().first()
                         .toObject().value("key"_L1).toString(),
                     u"q0"_s);
        }
        // Deleted inside the loop body, before this iteration's store goes out of scope.
        delete tab;
    }
}

void TestFormSection::repeatedKeys()
{
    // The third question repeats key a and has a label of two spaces, which counts as blank.
    putSettings(uR"({"booking_form":{"fields":[%1,%2,%3]}})"_s
                    .arg(field(u"a"_s, u"甲"_s), field(u"b"_s, u"乙"_s), field(u"a"_s, u"  "_s))
                    .toUtf8());
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    FormFieldListModel *rows = tab->list()->fields();
    // Both holders of the repeated key are flagged and the unique one is not.
    QVERIFY(rows->flagged(0));
    QVERIFY(!rows->flagged(1));
    QVERIFY(rows->flagged(2));
    // Two lines, both for the third row: its blank label and its repeated key a; the first a,
    // whose label is set, adds no line.
    QCOMPARE(tab->problems()->message(), u"（未命名欄位）：請輸入欄位名稱\n（未命名欄位）：代號「a」重複"_s);
}

void TestFormSection::frontDesk()
{
    // Uses the front-desk member's controller, whose account may only view the form.
    core::BookingData store(m_frontdesk.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    // No add button is created at all, so addButton() is null.
    QVERIFY(!tab->addButton());
    QVERIFY(tab->readOnlyNote());
    QCOMPARE(tab->readOnlyNote()->message(), u"你的帳號只能查看預約表單，修改請聯絡店長。"_s);
    FormFieldListView *list = tab->list();
    // Empty rects mean the row has no handle or edit button to hit.
    QVERIFY(list->handleRect(list->rowRect(0)).isEmpty());
    QVERIFY(list->editRect(list->rowRect(0)).isEmpty());
    // A press where the handle would be, a drag and a click: nothing moves or opens.
    const QPoint left(14, list->rowRect(0).center().y());
    testsupport::scrollIntoView(list->viewport());
    testsupport::drag(list->viewport(), left, list->viewport(), QPoint(14, list->rowRect(2).bottom()));
    testsupport::click(list->viewport(), list->rowRect(1).center());
    QVERIFY(!openEditor(m_window.get()));
    QVERIFY(!tab->dirty());
    // A programmatic reorder still cannot be saved: the bar's button is disabled, and both Ctrl+S
    // and save() start nothing.
    tab->reorder(1, 0);
    QVERIFY(!tab->bar()->saveButton()->isEnabled());
    QApplication::setActiveWindow(m_window.get());
    tab->list()->setFocus();
    kit::SaveKey::install(tab->list()->window());  // the window's one Ctrl+S
    QTest::keyClick(tab->list(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    tab->save();
    QVERIFY(!tab->saving());
    // hair_length still first on the server shows nothing was written.
    QCOMPARE(storedObject(u"settings"_s).value("booking_form"_L1).toObject().value("fields"_L1).toArray().first().toObject()
                 .value("key"_L1).toString(),
             u"hair_length"_s);
}

void TestFormSection::previewPerService()
{
    // 燙髮 asks none of the questions.
    QVERIFY(m_standin->sql(
        u"UPDATE kv SET json = json_set(json, '$[2].form_field_keys', json('[]')) WHERE workspace_id = 1 AND name = 'services'"_s));
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    QComboBox *menu = tab->serviceMenu();
    QStringList entries;
    for (int i = 0; i < menu->count(); ++i)
        entries << menu->itemText(i);
    QCOMPARE(entries, (QStringList{u"全部欄位"_s, u"女生剪髮"_s, u"染髮"_s, u"燙髮（不詢問）"_s,
                                   u"頭皮養護（自選 2 項）"_s, u"髮質諮詢"_s}));
    // Question labels are read from index 4 on; the rows before them include the service name in
    // row 0.
    const auto askedLabels = [tab] {
        QStringList labels;
        const auto rows = tab->preview()->confirmRows();
        for (qsizetype i = 4; i < rows.size(); ++i)
            labels << rows[i].first;
        return labels;
    };
    // All questions that LINE asks (生日 is filled in only by the shop).
    QCOMPARE(askedLabels(), (QStringList{u"髮長"_s, u"過敏或頭皮狀況"_s}));
    QCOMPARE(tab->preview()->confirmRows().first().second, u"剪髮"_s);
    QCOMPARE(tab->preview()->headerTitle(), u"晨光美學沙龍"_s);
    menu->setCurrentIndex(4);
    // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the test emits
    // it by hand.
    Q_EMIT menu->activated(4);
    // previewService reports 4 for the fifth entry, whose preview asks only allergy.
    QCOMPARE(tab->previewService(), std::optional<qint64>(4));
    QCOMPARE(askedLabels(), QStringList{u"過敏或頭皮狀況"_s});
    QCOMPARE(tab->preview()->confirmRows().first().second, u"頭皮養護"_s);
    menu->setCurrentIndex(3);
    Q_EMIT menu->activated(3);
    // The service emptied by the SQL above asks nothing, so no question rows follow.
    QCOMPARE(askedLabels(), QStringList{});
    // The preview follows the unsaved draft.
    menu->setCurrentIndex(0);
    Q_EMIT menu->activated(0);
    // Back on all questions, swapping rows 0 and 1 in the unsaved draft reverses the preview order
    // at once.
    tab->reorder(1, 0);
    QCOMPARE(askedLabels(), (QStringList{u"過敏或頭皮狀況"_s, u"髮長"_s}));
}

void TestFormSection::editAndAdd()
{
    core::BookingData store(m_owner.controller.get());
    QVERIFY(loadMeta(store));
    auto *tab = makeTab(store);
    FormFieldListView *list = tab->list();
    // A click on the row opens it; the key stays when the label changes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    BookingDialogFrame *dialog = openEditor(m_window.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->subtitle(), u"過敏或頭皮狀況"_s);
    auto *form = dialog->findChild<FieldEditorForm *>();
    form->labelInput()->editor()->setText(u"過敏史"_s);
    dialog->findChild<QAbstractButton *>(u"fieldEditorSubmit"_s)->click();
    QCOMPARE(tab->draft().at(1).label, u"過敏史"_s);
    QCOMPARE(tab->draft().at(1).key, u"allergy"_s);
    QVERIFY(tab->dirty());
    // A new question gets a key of its own.
    QTest::mouseClick(tab->addButton(), Qt::LeftButton);
    QTRY_VERIFY((dialog = openEditor(m_window.get())));
    form = dialog->findChild<FieldEditorForm *>();
    form->labelInput()->editor()->insert(u"過敏藥物"_s);
    // Typing a label fills in a suggested key; here it is allergy_2, distinct from the existing
    // allergy.
    QCOMPARE(form->keyText(), u"allergy_2"_s);
    dialog->findChild<QAbstractButton *>(u"fieldEditorSubmit"_s)->click();
    // The new question is appended at the end.
    QCOMPARE(keysOf(tab->draft()), (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s, u"allergy_2"_s}));
    QCOMPARE(tab->countPill()->label(), u"4 / 15"_s);
    tab->bar()->finishAnimation();
    // Revert drops both the label edit and the added question, returning to the base list.
    QTest::mouseClick(tab->bar()->revertButton(), Qt::LeftButton);
    QVERIFY(!tab->dirty());
    QCOMPARE(keysOf(tab->draft()), (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s}));
}

void TestFormSection::onTheBookingsPage()
{
    // Opens the page directly on the form section; the page builds the tab itself instead of
    // makeTab.
    auto *page = new pages::BookingsPage(m_owner.controller.get(), u"bookings.form"_s, nullptr, m_window.get());
    m_window->layout()->addWidget(page);
    page->show();
    auto *tab = qobject_cast<BookingFormTab *>(page->view(core::BookingSection::form));
    QVERIFY(tab);
    // The page loads its own data, so the test waits for that before reading the draft.
    QTRY_VERIFY_WITH_TIMEOUT(page->data()->loaded(), kWaitMs);
    QCOMPARE(keysOf(tab->draft()), (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s}));
    // Moving birthday (row 2) to the top makes the form dirty before switching away.
    tab->reorder(2, 0);
    // The rules are shown now: the form keeps its draft, and Ctrl+S there
    // leaves the form alone.
    page->setSection(u"bookings.rules"_s);
    QWidget *rules = page->view(core::BookingSection::rules);
    QVERIFY(rules && rules->isVisible());
    QVERIFY(!tab->isVisible());
    QApplication::setActiveWindow(m_window.get());
    rules->setFocus();
    kit::SaveKey::install(rules->window());  // the window's one Ctrl+S
    QTest::keyClick(rules, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    page->setSection(u"bookings.form"_s);
    // Switching back returns the same tab object, so its draft was kept, not rebuilt.
    QCOMPARE(page->view(core::BookingSection::form), tab);
    QVERIFY(tab->dirty());
    // hair_length still first: the hidden form was never saved.
    QCOMPARE(storedObject(u"settings"_s).value("booking_form"_L1).toObject().value("fields"_L1).toArray().first().toObject()
                 .value("key"_L1).toString(),
             u"hair_length"_s);
}

void TestFormSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Skipped unless the variable names a folder, which is created if missing.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // The guard puts the light theme back when the test ends, also when a failed check returns
    // early.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1280, 520}) {
            // Narrow: a question from the Worker with problems.
            putSettings(width < 600 ? QByteArray(R"({"shop":{"name":"晨光美學沙龍"},"booking_form":{"fields":[{"key":"hair_length","label":"髮長","type":"select","required":true,"options":["短髮","長髮"],"save_to_customer":"field"},{"key":"hair_length","label":"從哪裡得知我們","type":"select","options":[]}]}})")
                                    : kSeed);
            core::BookingData store(m_owner.controller.get());
            QVERIFY(loadMeta(store));
            // Each shot gets its own plain page filled with the theme's surface colour so the
            // background matches the theme.
            auto page = std::make_unique<QWidget>();
            page->setAutoFillBackground(true);
            page->setPalette(QPalette(theme::AppTheme::scheme().surface));
            auto *column = new QVBoxLayout(page.get());
            column->setContentsMargins(0, 0, 0, 0);
            auto *tab = new BookingFormTab(&store);
            column->addWidget(tab);
            // The narrow page is taller so the wrapped layout fits in one image.
            page->resize(width, width < 600 ? 1500 : 1100);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            // Makes the form dirty so the unsaved bar is in the shot; the short wait lets it
            // paint.
            tab->reorder(1, 0);
            tab->bar()->finishAnimation();
            QTest::qWait(150);
            // Files are named by width and theme, for example booking-form-520-dark.png.
            QVERIFY(page->grab().save(
                dir + u"/booking-form-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
        // No questions yet.
        putSettings(R"({"booking_form":{"fields":[]}})");
        core::BookingData store(m_owner.controller.get());
        QVERIFY(loadMeta(store));
        // Here the tab is its own top-level window, sized 1000 by 900.
        BookingFormTab tab(&store);
        tab.resize(1000, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTest::qWait(150);
        QVERIFY(tab.grab().save(dir + u"/booking-form-empty-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
    }
}

QTEST_MAIN(TestFormSection)
#include "tst_form_section.moc"
