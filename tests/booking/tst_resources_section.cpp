// The resources section against the stand-in: the seeded salon's groups and
// cards, a move that puts only the records whose place changed, a switch that
// takes no second tap while it runs, and deletes the Worker refuses. Then the
// resource editor: a new seat's defaults, the checks that send nothing, a new
// resource whose hours failed and the second save that sends only them, what
// an unchanged or schedule-only save sends, and a staff link. Screenshots
// when RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "late_answer.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/catalogue/booking_resources_tab.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/resource_editor.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/section_card.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

using bookingtest::kWaitMs;

// Looks only at a direct child of the window named kitFloatingNotice. A missing or hidden notice
// gives an empty string, so callers can wait on contains() or startsWith() with no null check; the
// notice's non-empty labels are joined with spaces.
QString noticeText(QWidget *window)
{
    QWidget *notice = window->findChild<QWidget *>(u"kitFloatingNotice"_s, Qt::FindDirectChildrenOnly);
    if (!notice || !notice->isVisible())
        return {};
    QStringList texts;
    for (QLabel *l : notice->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << l->text();
    return texts.join(u' ');
}

// Builds eleven ids, one more than the editor's limit of 10 that checksSendNothing expects. Each
// id is "U" plus its index as 32 zero-padded hex digits (i = 10 ends in "a"), so every entry has
// the same shape and only the count differs.
QString elevenIds()
{
    QStringList ids;
    for (int i = 0; i < 11; ++i)
        ids << u"U%1"_s.arg(i, 32, 16, QChar(u'0'));
    return ids.join(u',');
}

} // namespace

// Runs each test against the salon served through the fixture. init restores the seeded records
// and makes a new store, so writes from one test are not seen by the next; storedList and
// storedResource read what the server holds, while m_store holds what the app shows.
class TstResourcesSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void groupsAndCards();
    void moveSendsOnlyChangedPlaces();
    void switchTakesNoSecondTap();
    void refusedDelete_data();
    void refusedDelete();
    void staleBannerSaysItIsOld();

    void draftBody_data();
    void draftBody();
    void newSeatDefaults();
    void checksSendNothing_data();
    void checksSendNothing();
    void newResourceWhoseHoursFailed();
    void existingSendsOnlyWhatChanged_data();
    void existingSendsOnlyWhatChanged();
    void linkedMember();
    void pickerNotes_data();
    void pickerNotes();

    void screenshots();

private:
    // Returns the window that owns the tab; the tab pointer written to *tab is valid only while
    // that window lives.
    std::unique_ptr<QWidget> openTab(int width, booking::BookingResourcesTab **tab);
    booking::ResourceEditorPage *openEditor(const std::optional<Resource> &r, std::optional<ResourceType> type);
    std::optional<QJsonObject> storedResource(qint64 id) const;
    void waitSchedule(booking::ResourceEditorPage *page);

    // The editor's host window, shared by every openEditor call in one test and dropped in
    // cleanup.
    std::unique_ptr<QWidget> m_window;
};

void TstResourcesSection::initTestCase()
{
    // Started once for the class with the same two names that storedList later reads.
    startSalon({u"resources"_s, u"schedules"_s});
}

void TstResourcesSection::init()
{
    restoreSeeded();
    newStore();
}

void TstResourcesSection::cleanup()
{
    // The window and the editor pages in it go first, then closeAll.
    m_window.reset();
    closeAll();
}

void TstResourcesSection::cleanupTestCase()
{
    stopSalon();
}

// Reads the server's stored list, not m_store, so asserts see what was actually written; nullopt
// when no record has that id.
std::optional<QJsonObject> TstResourcesSection::storedResource(qint64 id) const
{
    for (const QJsonValue &v : storedList(u"resources"_s))
        if (v[u"id"].toInteger() == id)
            return v.toObject();
    return std::nullopt;
}

// The tab is parented to the window, so the returned unique_ptr owns both. The wait needs the
// store, at least one row in the tab's model and the staff roster, since the cards' pills and
// notify lines use the roster; a timeout fails the test.
std::unique_ptr<QWidget> TstResourcesSection::openTab(int width, booking::BookingResourcesTab **tab)
{
    auto window = std::make_unique<QWidget>();
    window->resize(width, 1000);
    auto *t = new booking::BookingResourcesTab(m_store.get(), window.get());
    t->resize(width, 1000);
    window->show();
    testsupport::waitOrFail([&] { return m_store->loaded() && t->model()->rowCount() > 0 && m_store->catalogue().staffLoaded(); },
                            kWaitMs, "the section did not load");
    *tab = t;
    return window;
}

// Makes a 1400-wide window only on first use and reuses it afterwards, and loads the store only if
// it is not loaded yet. Passing r edits that resource; passing no r with a type opens a new
// resource of that kind.
booking::ResourceEditorPage *TstResourcesSection::openEditor(const std::optional<Resource> &r,
                                                             std::optional<ResourceType> type)
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 1000);
        m_window->show();
    }
    if (!m_store->loaded()) {
        m_store->loadMeta();
        testsupport::waitOrFail([&] { return m_store->loaded(); }, kWaitMs, "the store did not load");
    }
    return booking::showResourceEditor(m_window.get(), m_store.get(), r, type, {});
}

void TstResourcesSection::waitSchedule(booking::ResourceEditorPage *page)
{
    // A non-empty list of rule sets in the controller's draft is the sign that the resource's
    // hours have arrived.
    QVERIFY(QTest::qWaitFor([&] { return !page->controller()->draft().ruleSets.isEmpty(); }, kWaitMs));
}

// ---- section

void TstResourcesSection::groupsAndCards()
{
    booking::BookingResourcesTab *tab = nullptr;
    // At 1400 the inner width is 1400 − 64 = 1336, at least 1080, hence three columns; the staff
    // group holds four cards, three of them active.
    auto window = openTab(1400, &tab);
    const auto grids = tab->grids();
    QCOMPARE(grids.size(), 4);
    QCOMPARE(tab->headerOf(ResourceType::staff)->title(), u"人員"_s);
    QCOMPARE(tab->headerOf(ResourceType::staff)->subtitle(), u"3 個啟用中・1 個停用"_s);
    QCOMPARE(tab->headerOf(ResourceType::room)->subtitle(), u"1 個啟用中"_s);
    QCOMPARE(tab->gridOf(ResourceType::equipment)->resourceAt(0).name, u"蒸氣護髮機"_s);
    QVERIFY(!tab->emptyCard()->isVisible());
    QCOMPARE(grids.at(0)->columns(), 3);
    QCOMPARE(grids.at(0)->count(), 4);
    QCOMPARE(grids.at(0)->resourceAt(0).name, u"林小安"_s);
    QCOMPARE(grids.at(2)->resourceAt(0).name, u"洗髮座位"_s);
    // Cards of one row share a height; the linked designer has a pill.
    QCOMPARE(grids.at(0)->cardRect(0).height(), grids.at(0)->cardRect(2).height());
    QVERIFY(!grids.at(0)->pillRect(0).isEmpty());
    QVERIFY(grids.at(0)->pillRect(1).isEmpty());
    // At 700 the margin is 24 and the inner width 652, at least 640, so two columns; at 500 the
    // margin is 16 and the inner width 468 gives one.
    tab->resize(700, 1000);
    QCOMPARE(grids.at(0)->columns(), 2);
    tab->resize(500, 1000);
    QCOMPARE(grids.at(0)->columns(), 1);
}

// A reload that fails keeps the cards under a banner that says the data is
// old; the shared section body once overwrote the banner's own words.
void TstResourcesSection::staleBannerSaysItIsOld()
{
    booking::BookingResourcesTab *tab = nullptr;
    auto window = openTab(1060, &tab);
    // html500 refuses the resources GET, and loadMeta(true) forces the reload that meets it.
    setSwitches(R"({"booking_fault":{"mode":"html500","method":"GET","path":"/v1/resources"}})");
    m_store->loadMeta(true);
    booking::BookingStaleBanner *banner = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        banner = tab->findChild<booking::BookingStaleBanner *>(u"bookingStaleBanner"_s);
        return banner && banner->isVisible();
    }, kWaitMs));
    const QString shown = banner->message();
    // Beyond the "無法更新：" prefix the message must carry more text, so the reason is shown too and
    // not only the banner's words.
    QVERIFY2(shown.contains(u"無法更新："_s), qPrintable(shown));
    QVERIFY2(shown.size() > 10, qPrintable(shown));
    QVERIFY(tab->grids().size() > 0);
}

void TstResourcesSection::moveSendsOnlyChangedPlaces()
{
    booking::BookingResourcesTab *tab = nullptr;
    auto window = openTab(1400, &tab);
    // storedSorts lists "name:sort" in stored order; staff sorts are 0, 10, 20, 30 and each other
    // kind starts at 0.
    QCOMPARE(storedSorts(u"resources"_s), u"林小安:0,陳阿凱:10,王詩涵:20,VIP 包廂:0,洗髮座位:0,黃子晴:30,蒸氣護髮機:0"_s);
    // A put of a record whose place stays fails the move.
    setSwitches(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/resources/3"}})");
    // The store's first three resources are the first three staff, so moving index 1 by −1 swaps
    // the first two.
    const QList<Resource> staff = m_store->resources().mid(0, 3);
    tab->move(staff, 1, -1);
    // The new order shows at once, the other kinds in their places.
    QCOMPARE(tab->gridOf(ResourceType::staff)->resourceAt(0).name, u"陳阿凱"_s);
    QCOMPARE(tab->gridOf(ResourceType::room)->resourceAt(0).name, u"VIP 包廂"_s);
    QCOMPARE(m_store->resources().size(), 7);
    // Waits for the two swapped sorts to be stored; the further 300 ms gives a stray PUT to id 3
    // time to arrive and fail before the full list is checked.
    QVERIFY(QTest::qWaitFor([&] { return storedSorts(u"resources"_s).startsWith(u"林小安:10,陳阿凱:0"_s); }, kWaitMs));
    QTest::qWait(300);
    // Only the swapped pair changed (0 and 10 traded); the third keeps 20 and the other kinds are
    // untouched.
    QCOMPARE(storedSorts(u"resources"_s), u"林小安:10,陳阿凱:0,王詩涵:20,VIP 包廂:0,洗髮座位:0,黃子晴:30,蒸氣護髮機:0"_s);
    QVERIFY(!noticeText(window.get()).startsWith(u"排序失敗"_s));
    // Outside the group nothing happens.
    tab->move(m_store->resources().mid(0, 3), 0, -1);
    // Moving index 0 up has no place to go, so the order from the first move stays.
    QCOMPARE(tab->gridOf(ResourceType::staff)->resourceAt(0).name, u"陳阿凱"_s);
}

void TstResourcesSection::switchTakesNoSecondTap()
{
    booking::BookingResourcesTab *tab = nullptr;
    auto window = openTab(1400, &tab);
    const QString route = u"PUT /v1/resources/2"_s;
    // Holding the answer to the PUT on id 2 keeps that resource busy for as long as the test
    // needs.
    QVERIFY(m_standin->holdNext(route));
    const Resource kai = *m_store->resourceById(2);
    tab->setActive(kai, false);
    QVERIFY(tab->busyIds().contains(2));
    // A second tap while its answer is held changes nothing.
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    // Both the reverse toggle and the edit are ignored while id 2 is busy, so no editor page
    // appears and the id stays busy.
    tab->setActive(kai, true);
    tab->edit(kai, std::nullopt);
    QVERIFY(!window->findChild<booking::ResourceEditorPage *>());
    QVERIFY(tab->busyIds().contains(2));
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // Once the held answer is released the busy set empties, and the stored active flag is false,
    // the first call's value, so the second tap sent nothing.
    QVERIFY(tab->busyIds().isEmpty());
    QCOMPARE(storedResource(2)->value(u"active"_s).toBool(), false);
    QVERIFY(QTest::qWaitFor([&] { return noticeText(window.get()).contains(u"已停用「陳阿凱」"_s); }, kWaitMs));
}

void TstResourcesSection::refusedDelete_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<QString>("notice");
    // in_use and a bare 409 both expect the in-use dialog that offers to disable; conflict expects
    // a notice, no disable button and the resource still stored.
    QTest::newRow("in use") << u"in_use"_s << true << QString();
    QTest::newRow("bare 409") << u"409"_s << true << QString();
    QTest::newRow("conflict") << u"conflict"_s << false << u"資料已被其他人更新，已重新整理，請再試一次。"_s;
}

void TstResourcesSection::refusedDelete()
{
    QFETCH(QString, mode);
    QFETCH(bool, inUse);
    QFETCH(QString, notice);
    booking::BookingResourcesTab *tab = nullptr;
    auto window = openTab(1400, &tab);
    // The row's mode fills the fault for the DELETE of resource 4 only.
    setSwitches(uR"({"booking_fault":{"mode":"%1","method":"DELETE","path":"/v1/resources/4"}})"_s.arg(mode).toUtf8());
    tab->remove(*m_store->resourceById(4));
    QAbstractButton *ok = nullptr;
    // The confirm dialog comes first; its OK is what sends the DELETE.
    QTRY_VERIFY_WITH_TIMEOUT((ok = window->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)), kWaitMs);
    ok->click();
    if (!inUse) {
        QVERIFY(QTest::qWaitFor([&] { return noticeText(window.get()).contains(notice); }, kWaitMs));
        QVERIFY(!window->findChild<QAbstractButton *>(u"bookingInUseDisable"_s));
        QVERIFY(storedResource(4).has_value());
        return;
    }
    QAbstractButton *disable = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((disable = window->findChild<QAbstractButton *>(u"bookingInUseDisable"_s)), kWaitMs);
    // Before disable is tapped the resource is still active; a missing key would also read as
    // true.
    QCOMPARE(storedResource(4)->value(u"active"_s).toBool(true), true);
    disable->click();
    QVERIFY(QTest::qWaitFor([&] { return !storedResource(4)->value(u"active"_s).toBool(true); }, kWaitMs));
    // The disable write clears the busy set once it finishes.
    QVERIFY(QTest::qWaitFor([&] { return tab->busyIds().isEmpty(); }, kWaitMs));
}

// ---- editor

void TstResourcesSection::draftBody_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("linkedTo3");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("staffMemberId");
    // Without staff support the key is left out; with it, null unless linked.
    QTest::newRow("old Worker") << false << u"staff"_s << true << u"小美"_s << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("staff, no link") << true << u"staff"_s << false << u"小美"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("staff, linked") << true << u"staff"_s << true << u"詩涵老師"_s << QJsonValue(3);
    QTest::newRow("room keeps no link") << true << u"room"_s << true << u"小美"_s << QJsonValue(QJsonValue::Null);
}

void TstResourcesSection::draftBody()
{
    QFETCH(bool, supported);
    QFETCH(QString, kind);
    QFETCH(bool, linkedTo3);
    QFETCH(QString, name);
    QFETCH(QJsonValue, staffMemberId);
    core::StaffMember member;
    member.id = 3;
    member.name = u"詩涵老師"_s;
    // The inputs carry spaces and a duplicated id on two lines. The body must hold the trimmed
    // description, one id, capacity 2, and the linked member's name in place of the typed " 小美 "
    // only when the resource is staff and linked; a room drops the link and keeps the typed name.
    const Resource r = booking::buildResourceDraft(
        true, std::nullopt, 2, u"#2F6FDE"_s, u" 資深 "_s, u"Uaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nUaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_s,
        u" 小美 "_s, linkedTo3 ? std::optional(member) : std::nullopt,
        linkedTo3 ? std::optional<qint64>(3) : std::nullopt, parseResourceType(kind), supported);
    const QJsonObject body = r.toJson();
    QCOMPARE(body.value(u"name"_s).toString(), name);
    QCOMPARE(body.value(u"description"_s).toString(), u"資深"_s);
    QCOMPARE(body.value(u"line_user_ids"_s).toString(), u"Uaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_s);
    QCOMPARE(body.value(u"capacity"_s).toInteger(), 2);
    QCOMPARE(body.value(u"staff_member_id"_s), staffMemberId);
    // The draft is built with no id, so the body of a new resource has no id key.
    QVERIFY(!body.contains(u"id"_s));
}

void TstResourcesSection::newSeatDefaults()
{
    auto *page = openEditor(std::nullopt, ResourceType::seat);
    QCOMPARE(page->scaffold()->title(), u"新增座位"_s);
    QCOMPARE(page->kindChips()->selected(), QStringList{u"seat"_s});
    QVERIFY(!page->staffPicker()->isVisibleTo(page));
    QCOMPARE(page->nameField()->editor()->placeholderText(), u"例如：吧台座位"_s);
    // A new resource counts as unsaved from the start, so the mark is shown before any edit.
    QVERIFY(page->dirty());
    QVERIFY(page->scaffold()->unsavedMark()->isVisibleTo(page));
    // 10:00–18:00 Monday to Friday.
    const auto items = page->controller()->items();
    // Five items, one per weekday; the first is day 1 with the default times.
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.first().toJson().value(u"dow"_s).toInt(), 1);
    QCOMPARE(items.first().toJson().value(u"start"_s).toString(), u"10:00"_s);
    QCOMPARE(items.first().toJson().value(u"end"_s).toString(), u"18:00"_s);
    // The first palette colour no resource uses.
    QCOMPARE(page->draft().color, u"#06A94D"_s);
    // The title follows the kind; staff on a 0.10+ Worker offers the picker.
    page->setType(ResourceType::staff);
    QCOMPARE(page->scaffold()->title(), u"新增人員"_s);
    QVERIFY(page->staffPicker()->isVisibleTo(page));
}

void TstResourcesSection::checksSendNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("lineMessage");
    QTest::newRow("blank name") << u"   "_s << QString() << u"請輸入名稱"_s << QString();
    QTest::newRow("eleven ids") << u"小美"_s << elevenIds() << QString() << u"最多 10 個，目前 11 個"_s;
}

void TstResourcesSection::checksSendNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, ids);
    QFETCH(QString, nameError);
    QFETCH(QString, lineMessage);
    auto *page = openEditor(std::nullopt, ResourceType::room);
    page->nameField()->setText(name);
    page->lineIdsField()->setText(ids);
    // The checks run before anything is sent: the message and field errors are set right after
    // save() returns and saving() is false.
    page->save();
    QCOMPARE(page->message().value_or(QString()), u"請檢查標示紅字的欄位。"_s);
    QCOMPARE(page->nameError(), nameError);
    QCOMPARE(page->lineIdsField()->message().value_or(QString()), lineMessage);
    QVERIFY(!page->saving());
    QTest::qWait(200);
    // 200 ms later the server still holds the seven seeded resources.
    QCOMPARE(storedList(u"resources"_s).size(), 7);
}

// The first save stores the room but its hours PUT fails. The page keeps the stored record in
// saved() and does not emit finished. The second save refuses resource POSTs, so it can succeed
// only by sending the hours alone.
void TstResourcesSection::newResourceWhoseHoursFailed()
{
    auto *page = openEditor(std::nullopt, ResourceType::room);
    std::optional<std::optional<Resource>> result;
    connect(page, &booking::ResourceEditorPage::finished, this, [&](const std::optional<Resource> &r) { result = r; });
    page->nameField()->setText(u"B 包廂"_s);
    setSwitches(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/schedules"}})");
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return !page->saving(); }, kWaitMs));
    QCOMPARE(page->message().value_or(QString()),
             u"資源已建立，但時段沒有存成功：伺服器發生錯誤。請再按一次「儲存」。"_s);
    QCOMPARE(storedList(u"resources"_s).size(), 8);
    QVERIFY(page->saved() && page->saved()->id);
    const qint64 id = *page->saved()->id;
    QVERIFY(!result);
    // Again, with the resources' writes refused: only the hours go.
    setSwitches(R"({"booking_fault":{"mode":"500","method":"POST","path":"/v1/resources"}})");
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
    QVERIFY(result->has_value());
    QCOMPARE(*result->value().id, id);
    // Still eight resources, so no second room was created, and the new room's hours hold the five
    // default rows.
    QCOMPARE(storedList(u"resources"_s).size(), 8);
    int rows = -1;
    for (const QJsonValue &v : storedList(u"schedules"_s))
        if (v[u"owner_type"].toString() == u"resource"_s && v[u"owner_id"].toInteger() == id)
            rows = int(v[u"items"].toArray().size());
    QCOMPARE(rows, 5);
}

void TstResourcesSection::existingSendsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QString>("storedName");
    // Whatever is refused would fail the save if it were sent.
    QTest::newRow("nothing") << u"none"_s << QByteArray(R"({"booking_fault":"500"})") << u"陳阿凱"_s;
    QTest::newRow("hours only") << u"hours"_s
                                << QByteArray(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/resources"}})")
                                << u"陳阿凱"_s;
    QTest::newRow("basics only") << u"name"_s
                                 << QByteArray(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/schedules"}})")
                                 << u"陳阿凱 Kai"_s;
}

void TstResourcesSection::existingSendsOnlyWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, refused);
    QFETCH(QString, storedName);
    m_store->loadMeta();
    QVERIFY(QTest::qWaitFor([&] { return m_store->loaded(); }, kWaitMs));
    auto *page = openEditor(*m_store->resourceById(2), std::nullopt);
    waitSchedule(page);
    QCOMPARE(page->scaffold()->title(), u"編輯資源"_s);
    QVERIFY(!page->dirty());
    std::optional<std::optional<Resource>> result;
    connect(page, &booking::ResourceEditorPage::finished, this, [&](const std::optional<Resource> &r) { result = r; });
    // Only the draft of the hours changes here; the name field is left as loaded.
    if (change == u"hours"_s)
        page->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[1] = {TimeRange{600, 1200}}; });
    else if (change == u"name"_s)
        page->nameField()->setText(u"陳阿凱 Kai"_s);
    setSwitches(refused);
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
    QVERIFY(result->has_value());
    // The stored name shows which part was written: the refused route was never sent, or the save
    // would not have finished.
    QCOMPARE(storedResource(2)->value(u"name"_s).toString(), storedName);
}

void TstResourcesSection::linkedMember()
{
    m_store->loadMeta();
    QVERIFY(QTest::qWaitFor([&] { return m_store->loaded(); }, kWaitMs));
    // Resource 1 is the one linked to a staff member, so the editor opens in linked mode once the
    // roster is in.
    auto *page = openEditor(*m_store->resourceById(1), std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return m_store->catalogue().staffLoaded(); }, kWaitMs));
    waitSchedule(page);
    QVERIFY(page->linked());
    QVERIFY(page->nameField()->editor()->isReadOnly());
    QVERIFY(!page->lineIdsField()->isVisibleTo(page));
    QVERIFY(page->linkedBox()->isVisibleTo(page));
    QCOMPARE(page->linkedBoxText(), u"預約通知：開（在員工名單設定）\n被預約、取消或改期時通知「林小安」的 LINE。"_s);
    // The members linked elsewhere cannot be chosen; 林小安's own can.
    QComboBox *picker = page->staffPicker();
    // The entry text carries the member's LINE name after the first three characters, so only its
    // start is compared.
    QCOMPARE(picker->currentText().left(3), u"林小安"_s);
    // A room keeps no link: the picker goes, the LINE ids come back.
    page->setType(ResourceType::room);
    QVERIFY(!page->staffPicker()->isVisibleTo(page));
    QVERIFY(page->lineIdsField()->isVisibleTo(page));
    // Turning the kind to room drops the link in the draft, which then differs from the stored
    // record, so the page is dirty.
    QCOMPARE(page->draft().toJson().value(u"staff_member_id"_s), QJsonValue(QJsonValue::Null));
    QVERIFY(page->dirty());
}

void TstResourcesSection::pickerNotes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("choosable");
    // Editing resource 2, which has no link: the no-link entry is always row 0, a member linked to
    // another resource is shown but disabled, and a stopped member is noted yet choosable.
    QTest::newRow("no link") << 0 << u"不連結（手動輸入名稱）"_s << QString() << true;
    QTest::newRow("linked elsewhere") << 1 << u"林小安（LINE：小安 Ann）"_s << u"已連結「林小安」"_s << false;
    QTest::newRow("free") << 2 << u"陳阿凱（LINE：阿凱）"_s << QString() << true;
    QTest::newRow("stopped") << 6 << u"張助理（LINE：小張）"_s << u"已停用"_s << true;
}

void TstResourcesSection::pickerNotes()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, note);
    QFETCH(bool, choosable);
    m_store->loadMeta();
    QVERIFY(QTest::qWaitFor([&] { return m_store->loaded(); }, kWaitMs));
    auto *page = openEditor(*m_store->resourceById(2), std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return m_store->catalogue().staffLoaded(); }, kWaitMs));
    QComboBox *picker = page->staffPicker();
    // Seven entries: the no-link choice plus the roster's members.
    QCOMPARE(picker->count(), 7);
    // The note stands beside the entry, never in its text.
    const QModelIndex index = picker->model()->index(row, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), text);
    QCOMPARE(index.data(booking::ResourceEditorPage::kPickerNoteRole).toString(), note);
    QCOMPARE(bool(picker->model()->flags(index) & Qt::ItemIsEnabled), choosable);
}

void TstResourcesSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Skips rather than fails when the directory is not set.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1400, 560}) {
            booking::BookingResourcesTab *tab = nullptr;
            auto window = openTab(width, &tab);
            // The narrow window gets 1900 of height so the single column shows every card.
            window->resize(width, width == 1400 ? 900 : 1900);
            tab->resize(window->size());
            QTest::qWait(300);
            QVERIFY(window->grab().save(dir + u"/resources-%1-%2.png"_s.arg(width).arg(tone)));
        }
        for (int width : {1400, 800}) {
            // openEditor creates its own 1400-wide window only when m_window is null, so the
            // window of this width is made here first.
            m_window.reset();
            m_window = std::make_unique<QWidget>();
            m_window->resize(width, 1000);
            m_window->show();
            auto *page = openEditor(*m_store->resourceById(1), std::nullopt);
            waitSchedule(page);
            QTest::qWait(300);
            QVERIFY(m_window->grab().save(dir + u"/resource-editor-%1-%2.png"_s.arg(width).arg(tone)));
            // The picker's popup is captured only once per theme, at the narrow width, from its
            // own window.
            if (width == 800) {
                page->staffPicker()->showPopup();
                QTest::qWait(200);
                QVERIFY(page->staffPicker()->view()->window()->grab().save(
                    dir + u"/resource-staff-picker-%1.png"_s.arg(tone)));
                page->staffPicker()->hidePopup();
            }
            auto *fresh = openEditor(std::nullopt, ResourceType::room);
            QTest::qWait(300);
            QVERIFY(m_window->grab().save(dir + u"/resource-editor-new-%1-%2.png"_s.arg(width).arg(tone)));
            // Both pages are deleted before the next width; m_window is reset at the top of the
            // next pass anyway.
            fresh->deleteLater();
            page->deleteLater();
        }
        m_window.reset();
    }
}

QTEST_MAIN(TstResourcesSection)
#include "tst_resources_section.moc"
