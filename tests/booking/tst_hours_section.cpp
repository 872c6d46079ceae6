// The business-hours section against the stand-in: the save order (schedule
// before buffers, each only when changed), problems that block a save, a
// silent reload that leaves a dirty draft alone, Ctrl+S, the closures card
// with its groups and deletes, and the closure dialog's limits. Screenshots
// when RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "widgets/common/unsaved_changes.h"
#include "features/booking/data/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/hours/booking_hours_tab.h"
#include "features/booking/hours/closure_dialog.h"
#include "features/booking/hours/closure_list.h"
#include "features/booking/hours/schedule_dialogs.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/hours/schedule_week_timeline.h"
#include "features/booking/hours/offset_timeline.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/date_range_picker.h"

#include "features/booking/kit/booking_month_grid.h"
#include "features/booking/kit/booking_status.h"
#include "user_input.h"
#include "visible_widgets.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

using bookingtest::kWaitMs;

namespace {

// Whether no widget around w, up to its window, cuts off any of its width
// (rows further down a scrolling page may be out of sight; none may be cut
// at the side).
bool wholeAcross(const QWidget *w)
{
    // A hidden widget never counts as whole, so callers that poll with QTRY keep retrying until
    // layout has shown it.
    if (!w->isVisible())
        return false;
    // Walks every ancestor up to and including the top-level window. It maps w's rectangle into
    // each one and checks only the left and right edges, so rows pushed below the bottom of a
    // scrolling page still pass.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect in(w->mapTo(p, QPoint(0, 0)), w->size());
        // right() is left + width - 1, so a 100-wide widget at x = 0 fits a 100-wide parent but
        // fails at x = 1. Any negative left edge fails as well.
        if (in.left() < 0 || in.right() >= p->width())
            return false;
        // Stops at the window so that nothing beyond it is examined.
        if (p->isWindow())
            break;
    }
    return true;
}

// Returns the text of the floating notice: its non-empty labels joined with a space. It returns an
// empty string while the notice is absent or hidden, so a startsWith check on the result keeps
// failing until the notice is shown.
QString noticeText(QWidget *window)
{
    // Only a direct child of the window with this object name counts as the notice.
    QWidget *notice = window->findChild<QWidget *>(u"kitFloatingNotice"_s, Qt::FindDirectChildrenOnly);
    if (!notice || !notice->isVisible())
        return {};
    QStringList texts;
    for (QLabel *l : notice->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << l->text();
    return texts.join(u' ');
}

// Opens the menu behind `button` and clicks its entry `text`, as a mouse does.
bool chooseFromMenu(QWidget *button, const QString &text)
{
    // Scrolls on every poll, for up to 2 s, because the page may still be settling its height. The
    // comma expression runs scrollIntoView and then yields inView.
    if (!QTest::qWaitFor([&] { return (testsupport::scrollIntoView(button), testsupport::inView(button)); }, 2000))
        return false;
    // A real click, not a direct trigger, so the button opens its menu the way the user's mouse
    // would.
    testsupport::click(button);
    QMenu *menu = nullptr;
    // The popup appears after the click, so this waits for it; the assignment inside the lambda
    // keeps the menu it finds.
    if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 2000))
        return false;
    // Only an exact text match counts. With no match the function returns false and leaves the
    // menu open.
    for (QAction *a : menu->actions()) {
        if (a->text() == text) {
            // Clicks the centre of the entry's geometry so the menu's own mouse handling runs.
            testsupport::click(menu, menu->actionGeometry(a).center());
            return true;
        }
    }
    return false;
}

// Several widgets can carry the same scheduleDayRow name; the first visible one is returned, or
// nullptr when none is visible.
QWidget *dayRow(QWidget *root, int dow)
{
    for (QWidget *w : root->findChildren<QWidget *>(u"scheduleDayRow%1"_s.arg(dow)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Searches the top-level widgets, where shown dialogs live as their own windows, and takes the
// first visible AppDialog with this object name.
kit::AppDialog *shownDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<kit::AppDialog *>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    return nullptr;
}

} // namespace

// Each test starts from the seeded data and a freshly loaded store (see init). It drives the hours
// tab or its parts and checks what the backend stored through storedJson and shopRows.
class TstHoursSection : public bookingtest::SectionTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void savesScheduleThenFailingBuffers();
    void problemsBlockTheSave();
    void onlyBuffersWhenOnlyBuffersChanged();
    void silentReloadLeavesDirtyDraft();
    void shortcutOnlyWhenDirtyAndIdle();
    void emptyScheduleIsRemoved();
    void closuresGroupedAndDeleted();
    void closureDialogLimits();
    void timeRangeDialogKeepsMidnight();
    void weekRows();
    void specialDayOutline_data();
    void specialDayOutline();
    void previewOnMonthGrid_data();
    void previewOnMonthGrid();
    void periodOnRangePicker_data();
    void periodOnRangePicker();
    void closureRangeOnRangePicker();
    void editKeepsFocus_data();
    void editKeepsFocus();
    void templateKeepsEveryRowWhole_data();
    void templateKeepsEveryRowWhole();
    void weekStatusReadsWhole_data();
    void weekStatusReadsWhole();
    void copyDaysOffersEveryDay();
    void problemComesIntoView_data();
    void problemComesIntoView();
    void closureWarningComesIntoView();
    void screenshots();

private:
    // Builds, sizes and shows a tab, and returns only once its data has loaded.
    std::unique_ptr<booking::BookingHoursTab> openTab(int width = 1400);
    // Serialised items of the shop's schedule entry, used to see whether a save touched the stored
    // schedule.
    QString shopRows() const;
};

void TstHoursSection::initTestCase()
{
    // Starts the backend once for the whole class with the three data sets this section reads and
    // writes: closures, schedules and settings.
    startSalon({u"closures"_s, u"schedules"_s, u"settings"_s});
}

void TstHoursSection::init()
{
    // Order matters: the seeded data is put back first, then a new store is made and its meta
    // loaded, so no test sees another test's writes or cached state.
    restoreSeeded();
    newStore();
    bool done = false;
    // The callback only sets done. The wait below fails the test if it never fires, and loaded()
    // must then be true as well.
    m_store->loadMeta(false, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    QVERIFY(m_store->loaded());
}

// Runs after every test, so windows left open by one test do not catch the next test's lookups.
void TstHoursSection::cleanup()
{
    closeAll();
}

void TstHoursSection::cleanupTestCase()
{
    stopSalon();
}

QString TstHoursSection::shopRows() const
{
    for (const QJsonValue &v : QJsonDocument::fromJson(storedJson(u"schedules"_s).toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        if (o.value("owner_type"_L1).toString() == "shop"_L1)
            return QString::fromUtf8(QJsonDocument(o.value("items"_L1).toArray()).toJson(QJsonDocument::Compact));
    }
    return u"<none>"_s;
}

std::unique_ptr<booking::BookingHoursTab> TstHoursSection::openTab(int width)
{
    // The tab works on the shared store. Its height is always 1000; callers that need another
    // height resize afterwards.
    auto tab = std::make_unique<booking::BookingHoursTab>(m_store.get());
    tab->resize(width, 1000);
    tab->show();
    // Waits for both the shop schedule and the closures list, because several tests read
    // tab->closures() straight away.
    testsupport::waitOrFail([&] { return tab->shopLoaded() && tab->closures().has_value(); },
                            kWaitMs, "the section did not load");
    return tab;
}

// A mixed save where the schedule succeeds and the buffers fail, followed by a retry that sends
// only the buffers.
void TstHoursSection::savesScheduleThenFailingBuffers()
{
    auto tab = openTab();
    QVERIFY(tab->shopLoaded());
    QVERIFY(!tab->hoursDirty());
    // The seeded open buffer is 30, which revertHours restores in problemsBlockTheSave.
    QCOMPARE(tab->openOff(), 30);
    // Minutes since midnight: 540–1020 is 09:00–17:00 on dow 1, the row the stored-data check
    // below looks for.
    tab->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[1] = {{540, 1020}}; });
    // Changes the close buffer from its loaded value to 60, so both the schedule and the buffers
    // are dirty.
    tab->setOffsets(30, 60);
    QVERIFY(tab->hoursDirty());
    QVERIFY(tab->bar()->shown());
    // Makes the settings PUT answer 500 while the schedule PUT still succeeds. The result shows
    // the order of the two requests: the schedule is stored while the buffers stay dirty.
    setSwitches(R"({"settings_put":500})");

    tab->saveHours();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(tab->hoursMessage());
    QVERIFY2(tab->hoursMessage()->startsWith(u"儲存失敗："_s), qPrintable(*tab->hoursMessage()));
    // The schedule went first and is saved; only the buffers stay dirty.
    QVERIFY(shopRows().contains(uR"({"dow":1,"end":"17:00","kind":"weekly","start":"09:00"})"_s));
    // The controller is clean because its part was saved; offDirty alone keeps the bar shown.
    QVERIFY(!tab->controller()->dirty());
    QVERIFY(tab->offDirty());
    QVERIFY(tab->bar()->shown());

    // With the switches cleared, the retry must send only the buffers. The stored rows stay
    // byte-for-byte equal and close_offset_min becomes 60.
    setSwitches(R"({})");
    const QString rowsBefore = shopRows();
    tab->saveHours();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(!tab->hoursMessage());
    QVERIFY(!tab->hoursDirty());
    QCOMPARE(shopRows(), rowsBefore);
    QVERIFY(storedJson(u"settings"_s).contains(u"\"close_offset_min\":60"_s));
}

// Validation problems stop a save before any request is sent, and revertHours restores both the
// draft and the buffers.
void TstHoursSection::problemsBlockTheSave()
{
    auto tab = openTab();
    const QString before = shopRows();
    tab->controller()->update([](ScheduleDraft &d) {
        // Tuesday's 600–720 and 660–780 are 10:00–12:00 and 11:00–13:00 and overlap. The special
        // day is neither closed nor given ranges, which is the second problem. The message lists
        // the rule-set problem first, then the special day.
        d.ruleSets[0].days[2] = {{600, 720}, {660, 780}};
        d.overrides << ScheduleOverride{calendarDate(2030, 1, 2), false, {}};
    });
    tab->saveHours();
    // Compared straight after saveHours with no wait, so the checks run synchronously.
    QCOMPARE(tab->hoursMessage().value_or(QString()),
             u"營業時間有錯誤：\n・週期規則 1・週二：10:00–12:00 與 11:00–13:00 重疊\n・特別日 2030-01-02：請新增時段，或改為「公休」"_s);
    QVERIFY(!tab->saving());
    // The 200 ms pause leaves time for any stray request to land before the stored rows are
    // compared.
    QTest::qWait(200);
    QCOMPARE(shopRows(), before);
    QVERIFY(tab->bar()->shown());
    // Revert: the draft and the buffers come back; the message goes.
    tab->setOffsets(45, 0);
    tab->revertHours();
    QVERIFY(!tab->hoursDirty());
    QVERIFY(!tab->hoursMessage());
    QCOMPARE(tab->openOff(), 30);
}

// When only the buffers changed, the schedule must not be sent at all.
void TstHoursSection::onlyBuffersWhenOnlyBuffersChanged()
{
    auto tab = openTab();
    // A schedule save would fail: sending it would show.
    setSwitches(R"({"booking_fault":{"mode":"conflict","method":"PUT","path":"/v1/schedules"}})");
    // With a schedule PUT set to fail with conflict, a clean schedule sent by mistake would leave
    // a message; none appears.
    tab->setOffsets(30, 15);
    tab->saveHours();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(!tab->hoursMessage());
    QVERIFY(!tab->hoursDirty());
    // The settings row now holds the new close buffer of 15.
    QVERIFY(storedJson(u"settings"_s).contains(u"\"close_offset_min\":15"_s));

    // And a schedule refused with "conflict" keeps the draft and says so.
    tab->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[1] = {{600, 660}}; });
    // The schedule is dirty now, so it is sent and refused. The conflict message is shown and the
    // draft keeps its edits.
    tab->saveHours();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QCOMPARE(tab->hoursMessage().value_or(QString()), u"儲存失敗：資料已被其他人更新，已重新整理，請再試一次。"_s);
    QVERIFY(tab->controller()->dirty());
}

// A silent reload refreshes closures while a dirty schedule draft stays untouched, and replaces
// the draft once it is clean.
void TstHoursSection::silentReloadLeavesDirtyDraft()
{
    auto tab = openTab();
    // signature() gives a comparable snapshot of the draft, taken before anything outside the tab
    // changes.
    tab->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[1] = {{480, 540}}; });
    const QString draft = tab->controller()->draft().signature();
    // Someone else changes the hours and adds a closure meanwhile.
    QVERIFY(m_standin->sql(
        uR"(UPDATE kv SET json = '[{"owner_type":"shop","owner_id":0,"items":[{"kind":"weekly","dow":3,"start":"07:00","end":"08:00"}]}]' WHERE workspace_id = 1 AND name = 'schedules')"_s));
    // The date is 40 days after today's Taipei date. SQLite's json_insert with '$[#]' appends the
    // new closure, id 99, to the stored array.
    const QString day = ymd(addDays(core::taipeiToday(), 40));
    QVERIFY(m_standin->sql(
        uR"(UPDATE kv SET json = json_insert(json, '$[#]', json('{"id":99,"date":"%1","start":null,"end":null,"resource_id":null,"note":"盤點"}')) WHERE workspace_id = 1 AND name = 'closures')"_s
            .arg(day)));
    // The closure count is taken before the reload, so the wait below can see exactly one closure
    // added.
    const qsizetype before = tab->closures()->size();
    tab->reloadSilently();
    QTRY_COMPARE_WITH_TIMEOUT(tab->closures()->size(), before + 1, kWaitMs);
    // Waits another 300 ms so a late schedule update would reach the draft before the signature is
    // compared.
    QTest::qWait(300);
    QCOMPARE(tab->controller()->draft().signature(), draft);
    QVERIFY(tab->controller()->dirty());

    // Clean again, a reload takes the new rows.
    tab->revertHours();
    // After revertHours the draft is clean, so this reload replaces it with the row written
    // directly to the backend (Wednesday 07:00–08:00).
    tab->reloadSilently();
    QTRY_VERIFY_WITH_TIMEOUT(tab->controller()->draft().signature().contains(u"07:00"_s), kWaitMs);
    QVERIFY(!tab->controller()->dirty());
}

// Ctrl+S saves only when something is dirty and no save is running.
void TstHoursSection::shortcutOnlyWhenDirtyAndIdle()
{
    auto tab = openTab();
    // Every write through the store moves its pulse once.
    QSignalSpy writes(&m_store->catalogue(), &core::BookingCatalogue::settingsChanged);
    // Activation and focus are needed for the key click to reach the window's shortcut.
    tab->activateWindow();
    tab->setFocus();
    kit::SaveKey::install(tab.get()->window());  // the window's one Ctrl+S
    // The tab is clean, so the press must start nothing: no save and no write after 200 ms.
    QTest::keyClick(tab.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!tab->saving());
    QTest::qWait(200);
    QCOMPARE(writes.count(), 0);

    // A new open buffer of 35 makes the buffers dirty. SaveKey is installed again before the
    // press, as it was before the first one.
    tab->setOffsets(35, 0);
    kit::SaveKey::install(tab.get()->window());  // the window's one Ctrl+S
    QTest::keyClick(tab.get(), Qt::Key_S, Qt::ControlModifier);
    // saving() is true right after the key click, so the shortcut starts the save synchronously.
    QVERIFY(tab->saving());
    // A second press while saving starts nothing.
    tab->saveShortcut();
    // The count of exactly 1 after the wait shows that the second call made while saving added no
    // write.
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QTest::qWait(200);
    QCOMPARE(writes.count(), 1);
    QVERIFY(!tab->hoursDirty());
}

// Clearing every rule set and special day removes the shop's entry from stored schedules instead
// of storing an empty list.
void TstHoursSection::emptyScheduleIsRemoved()
{
    auto tab = openTab();
    tab->controller()->update([](ScheduleDraft &d) {
        d.ruleSets.clear();
        d.overrides.clear();
    });
    tab->saveHours();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->saving(), kWaitMs);
    QVERIFY(!tab->hoursMessage());
    QCOMPARE(shopRows(), u"<none>"_s);
    QVERIFY(tab->controller()->isEmpty());
    // An empty controller gives the week rows the status "不限制", the same text weekRows expects for
    // an empty draft.
    QCOMPARE(tab->week()->rows().first().status, u"不限制"_s);
}

// The seeded closures noted "春節連休" form one group of three days, shown as one row and deleted
// together.
void TstHoursSection::closuresGroupedAndDeleted()
{
    auto tab = openTab();
    const auto *model = tab->closureList()->closures();
    const booking::ClosureGroup *newYear = nullptr;
    // Groups are found by their first closure's note; if several match, the last one wins.
    for (const auto &g : model->groups())
        if (g.first().note == u"春節連休"_s)
            newYear = &g;
    QVERIFY(newYear);
    // The group's date label ends with the day count, and the delete tip names the same count.
    QCOMPARE(newYear->closures.size(), 3);
    QVERIFY(newYear->dateLabel().endsWith(u"・3 天"_s));
    QCOMPARE(booking::ClosureListView::deleteTip(*newYear), u"刪除這 3 天"_s);
    // rowCount is taken before the delete; the group is one row, so the count drops by exactly 1.
    const int rows = model->rowCount();

    // Confirm the delete: all three go.
    const booking::ClosureGroup group = *newYear;
    // The group was copied above, so the emitted value does not depend on the model's storage. The
    // emit is queued, so it runs during the wait below rather than inside this call.
    QMetaObject::invokeMethod(tab->closureList(), [&] { Q_EMIT tab->closureList()->deleteRequested(group); },
                              Qt::QueuedConnection);
    kit::AppDialog *confirm = nullptr;
    // The confirmation is looked up by object name under the tab's window; its OK button must
    // exist.
    QTRY_VERIFY_WITH_TIMEOUT((confirm = tab->window()->findChild<kit::AppDialog *>(u"bookingConfirmDialog"_s)), kWaitMs);
    auto *ok = confirm->findChild<QAbstractButton *>(u"bookingConfirmOk"_s);
    QVERIFY(ok);
    ok->click();
    // The stored closures must lose every row with that note, not only the model row.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows - 1, kWaitMs);
    QVERIFY(!storedJson(u"closures"_s).contains(u"春節連休"_s));
}

// The closure dialog accepts ranges of up to 62 days, and the backend refuses 63 as well.
void TstHoursSection::closureDialogLimits()
{
    QWidget host;
    host.resize(900, 800);
    host.show();
    const QDateTime today = core::taipeiToday();
    // The dialog is parented to a plain host. The guard closes it when the scope ends, even if a
    // check fails early.
    auto *d = new booking::ClosureDialog(&host, m_store.get(), today);
    auto guard = qScopeGuard([d] { d->dialog()->close(); });
    // Before a date is picked the dialog is not ready, and its label shows the placeholder for the
    // current mode.
    QVERIFY(!d->ready());
    QCOMPARE(d->dateText(), u"選擇日期 *"_s);
    d->setRangeMode(true);
    QCOMPARE(d->dateText(), u"選擇日期範圍 *"_s);
    // today+1 to today+62 counts both ends, 62 days, and is accepted. today+1 to today+63 is 63
    // days, too long and not ready.
    d->setDates(addDays(today, 1), addDays(today, 62));
    QCOMPARE(d->days(), 62);
    QVERIFY(!d->tooLong());
    QVERIFY(d->ready());
    d->setDates(addDays(today, 1), addDays(today, 63));
    QCOMPARE(d->days(), 63);
    QVERIFY(d->tooLong());
    QVERIFY(!d->ready());
    // One day in range mode reads as one day.
    d->setDates(addDays(today, 1), addDays(today, 1));
    // A range that starts and ends on the same day reads as a single date with its weekday, and
    // the summary names the whole shop and the whole day.
    QCOMPARE(d->dateText(), booking::fmtDateWithWeekday(addDays(today, 1)));
    QVERIFY(d->summary().startsWith(u"全店・"_s + booking::fmtMonthDayWithWeekday(addDays(today, 1)) + u"・整天"_s));
    // The stand-in refuses 63 days too.
    core::BookingData::NewClosures c;
    // The same 63-day range is sent through the store, bypassing the dialog's check.
    c.from = addDays(today, 1);
    c.to = addDays(today, 63);
    // The optional tells "no answer yet" (empty) apart from an answer that succeeded (false).
    std::optional<bool> refused;
    m_store->addClosures(c, this, [&](const core::ApiResult<core::ClosureAddResult> &r) { refused = !r.ok(); });
    QTRY_VERIFY_WITH_TIMEOUT(refused.has_value(), kWaitMs);
    QVERIFY(*refused);
}

// An end of 1440 minutes shows as 24:00 and survives a start edit unchanged.
void TstHoursSection::timeRangeDialogKeepsMidnight()
{
    QWidget host;
    host.resize(600, 500);
    host.show();
    // The outer optional stays empty until the callback runs; the inner one is empty when the
    // dialog is dismissed instead of confirmed.
    std::optional<std::optional<TimeRange>> answer;
    auto *dialog = booking::showTimeRangeDialog(&host, TimeRange{1080, 1440}, u"修改時段"_s,
                                                [&](std::optional<TimeRange> r) { answer = r; });
    // The line edit inside the timeRangeEnd widget shows "24:00" for 1440.
    auto *end = dialog->findChild<QWidget *>(u"timeRangeEnd"_s)->findChild<QLineEdit *>();
    QCOMPARE(end->text(), u"24:00"_s);
    auto *start = dialog->findChild<QWidget *>(u"timeRangeStart"_s)->findChild<QLineEdit *>();
    start->selectAll();
    // "1930" typed over the selected text becomes "19:30", so the field inserts the colon itself.
    QTest::keyClicks(start, u"1930"_s);
    QCOMPARE(start->text(), u"19:30"_s);
    // OK answers 19:30–24:00, keeping 24:00 as the end.
    dialog->findChild<QAbstractButton *>(u"timeRangeOk"_s)->click();
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->value_or(TimeRange{}).label(), u"19:30–24:00"_s);
}

void TstHoursSection::weekRows()
{
    // Seven days from a Sunday: Monday closed for the whole shop with a note,
    // Tuesday with two hours closed, Saturday a closed special day, and a
    // resource's closure that the shop's week ignores.
    const QDateTime sunday = calendarDate(2026, 3, 8);
    // Every day opens 600–1080, 10:00–18:00, which gives the expected total of 8 hours.
    ScheduleDraft d;
    ScheduleRuleSet set;
    for (auto &day : set.days)
        day = {{600, 1080}};
    d.ruleSets << set;
    // A closed special day on 2026-03-14, the seventh row counted from the Sunday start.
    d.overrides << ScheduleOverride{calendarDate(2026, 3, 14), true, {}};
    // A closure with no start or end takes the whole shop day; Monday's row then shows the note
    // and no total.
    Closure whole;
    whole.date = u"2026-03-09"_s;
    whole.note = u"盤點"_s;
    Closure partial;
    partial.date = u"2026-03-10"_s;
    partial.start = u"13:00"_s;
    partial.end = u"15:00"_s;
    // A closure with a resourceId belongs to a resource, so Wednesday keeps its plain 8-hour
    // total.
    Closure staff;
    staff.date = u"2026-03-11"_s;
    staff.resourceId = 2;
    booking::ScheduleWeekTimeline week;
    // The two numbers after the draft are the buffers. With 30 and 0 the buffer legend shows; with
    // 0 and 0 at the end it does not.
    week.setInputs(d, 30, 0, {whole, partial, staff}, sunday);
    const auto &rows = week.rows();
    QCOMPARE(rows.size(), 7);
    // rows[0] is the Sunday, which has no closure, so it reads the plain range and its total.
    QCOMPARE(rows[0].status, u"10:00–18:00"_s);
    QCOMPARE(rows[0].total, u"共 8 小時"_s);
    QCOMPARE(rows[1].status, u"店休・盤點"_s);
    QCOMPARE(rows[1].total, QString());
    // A two-hour closure keeps the 8-hour total, appends the partial-closure note and flags the
    // total as a warning.
    QCOMPARE(rows[2].total, u"共 8 小時・部分店休"_s);
    QVERIFY(rows[2].totalWarns);
    QCOMPARE(rows[3].total, u"共 8 小時"_s);
    QCOMPARE(rows[6].status, u"特別日公休"_s);
    QVERIFY(week.showsBufferLegend());
    // An empty draft makes every day read "不限制" with no total.
    week.setInputs(ScheduleDraft{}, 0, 0, {}, sunday);
    QCOMPARE(rows[4].status, u"不限制"_s);
    QCOMPARE(rows[4].total, QString());
    QVERIFY(!week.showsBufferLegend());
}

// A closed special day needs no ranges. An open one with no range, overlapping ranges or an end
// before its start is a problem and gets the red outline.
void TstHoursSection::specialDayOutline_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QList<TimeRange>>("ranges");
    QTest::addColumn<bool>("red");
    // Columns: closed flag, ranges, and whether a problem and a red outline are expected.
    QTest::newRow("closed") << true << QList<TimeRange>{} << false;
    QTest::newRow("one range") << false << QList<TimeRange>{{600, 720}} << false;
    QTest::newRow("no range") << false << QList<TimeRange>{} << true;
    QTest::newRow("overlapping") << false << QList<TimeRange>{{600, 720}, {660, 780}} << true;
    QTest::newRow("backwards") << false << QList<TimeRange>{{720, 600}} << true;
}

void TstHoursSection::specialDayOutline()
{
    QFETCH(bool, closed);
    QFETCH(QList<TimeRange>, ranges);
    QFETCH(bool, red);
    // A bare controller and an editor given {} as its second argument, so no store or tab takes
    // part.
    core::ScheduleController controller;
    controller.update([&](ScheduleDraft &d) { d.overrides << ScheduleOverride{calendarDate(2030, 1, 2), closed, ranges}; });
    booking::ScheduleEditor editor(&controller, {});
    editor.resize(900, 900);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *row = editor.findChild<QWidget *>(u"scheduleSpecialRow"_s);
    QVERIFY(row);
    // The specialIssue widget exists only when the row has a problem, so its presence must match
    // the expected red.
    QCOMPARE(bool(editor.findChild<QWidget *>(u"specialIssue"_s)), red);
    // The outline is the first painted column halfway down the left edge.
    const QImage image = row->grab().toImage();
    // The first four pixel columns at half height are sampled. A colour counts as red when its red
    // channel beats green and blue by more than 60, and the colours seen are printed when the
    // check fails.
    bool looksRed = false;
    QString seen;
    for (int x = 0; x < 4; ++x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        seen += c.name() + u' ';
        looksRed = looksRed || (c.red() > c.green() + 60 && c.red() > c.blue() + 60);
    }
    QVERIFY2(looksRed == red, qPrintable(seen));
}

// At 800 wide the preview sits under the sections and at 1100 beside them; both layouts must hold
// the whole month.
void TstHoursSection::previewOnMonthGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("under the sections") << 800;
    QTest::newRow("beside them") << 1100;
}

void TstHoursSection::previewOnMonthGrid()
{
    QFETCH(int, width);
    core::ScheduleController controller;
    // Only Monday (days[1]) has 10:00–18:00, and 2026-12-24 is a closed special day.
    controller.update([&](ScheduleDraft &d) {
        ScheduleRuleSet set;
        set.days[1] = {{600, 1080}};
        d.ruleSets << set;
        d.overrides << ScheduleOverride{calendarDate(2026, 12, 24), true, {}};
    });
    booking::ScheduleEditor editor(&controller, {});
    // A fixed today and month keep the grid the same on every run.
    editor.setToday(calendarDate(2026, 12, 15));
    editor.showMonth(calendarDate(2026, 12, 1));
    editor.resize(width, 1600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *preview = editor.preview();
    auto *grid = preview->grid();
    QVERIFY(grid);
    // The title shows the month passed to showMonth.
    QCOMPARE(grid->title(), u"2026 年 12 月"_s);
    // December 2026 starts on a Tuesday: five weeks, the first cell empty.
    QCOMPARE(grid->rows(), 5);
    // Columns start on Monday. December 1st is a Tuesday at (0,1), so (0,0) holds no cell.
    // Counting on, the 21st is at (3,0), the 24th at (3,3) and the 31st at (4,3), which makes five
    // rows.
    QVERIFY(!grid->cellAt(0, 0));
    // The 24th's day button exists and its tooltip names the special day.
    auto *closed = grid->cellAt(3, 3)->findChild<QAbstractButton *>();
    QVERIFY(closed);
    QCOMPARE(closed->toolTip(), u"12/24（四）：特別日：公休"_s);
    QCOMPARE(grid->cellAt(3, 0)->findChild<QAbstractButton *>()->toolTip(), u"12/21（一）：每週規則：10:00–18:00"_s);
    // The last week and the legend under it lie inside the preview, whatever
    // width its summary and legend wrap at.
    QTRY_VERIFY(preview->height() > 0);
    // (4,3) is December 31st, the last day of the month.
    QWidget *lastDay = grid->cellAt(4, 3);
    QVERIFY(lastDay);
    auto *legend = preview->findChild<QWidget *>(u"schedulePreviewLegend"_s);
    QVERIFY(legend);
    // All three positions are mapped into the preview's coordinates.
    const int lastBottom = lastDay->mapTo(preview, QPoint(0, lastDay->height())).y();
    const int legendTop = legend->mapTo(preview, QPoint(0, 0)).y();
    const int legendBottom = legend->mapTo(preview, QPoint(0, legend->height())).y();
    QVERIFY2(lastBottom <= legendTop, qPrintable(u"%1 > %2"_s.arg(lastBottom).arg(legendTop)));
    QVERIFY2(legendBottom <= preview->height(), qPrintable(u"%1 > %2"_s.arg(legendBottom).arg(preview->height())));
    // The legend is at least as tall as its layout needs at its width, so wrapped lines are not
    // squeezed.
    QVERIFY(legend->height() >= legend->layout()->heightForWidth(legend->width()));
    // An edit repaints the days it changed; the month's cells stay.
    QPointer<QAbstractButton> kept(closed);
    controller.update([](ScheduleDraft &d) { d.overrides.clear(); });
    // A short wait lets the deferred repaint of the changed days run.
    QTest::qWait(20);
    QVERIFY(kept);
    // With the special day gone, the 24th, a Thursday, falls under no rule, since only Monday has
    // hours.
    QCOMPARE(kept->toolTip(), u"12/24（四）：沒有可預約時段（沒有規則涵蓋這天）"_s);
    // A tap asks for the day sheet; the arrows move the month without limit.
    QSignalSpy taps(preview, &booking::SchedulePreview::dayTapped);
    // One click emits dayTapped once with that date and opens the day sheet, which is dismissed
    // before the month arrows are used.
    QTest::mouseClick(closed, Qt::LeftButton);
    QCOMPARE(taps.size(), 1);
    QCOMPARE(taps.at(0).at(0).toDateTime(), calendarDate(2026, 12, 24));
    kit::AppDialog *sheet = nullptr;
    QTRY_VERIFY((sheet = editor.findChild<kit::AppDialog *>(u"scheduleDaySheet"_s)));
    sheet->reject();
    // Next goes to January 2027 and twice back reaches November 2026, earlier than the today
    // month; neither direction stops.
    grid->nextButton()->click();
    QCOMPARE(editor.shownMonth(), calendarDate(2027, 1, 1));
    QCOMPARE(grid->title(), u"2027 年 1 月"_s);
    grid->previousButton()->click();
    grid->previousButton()->click();
    QCOMPARE(grid->title(), u"2026 年 11 月"_s);
}

// Each row gives the rule set's bounds, whether the picker answers, the range the picker should be
// offered and the bounds the set ends up with.
void TstHoursSection::periodOnRangePicker_data()
{
    QTest::addColumn<QDate>("from");       // the set's bounds; invalid for none
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QDate>("offeredFrom"); // the picker's initial range; invalid for none
    QTest::addColumn<QDate>("offeredTo");
    QTest::addColumn<QDate>("keptFrom");
    QTest::addColumn<QDate>("keptTo");
    const QDate dec1(2026, 12, 1), dec31(2026, 12, 31), jan1(2027, 1, 1), jan31(2027, 1, 31);
    // Both bounds are offered as the initial range. With only a start bound, or none, nothing is
    // offered. A dismissed picker leaves the December bounds as they were.
    QTest::newRow("both bounds") << dec1 << dec31 << true << dec1 << dec31 << jan1 << jan31;
    QTest::newRow("from only") << dec1 << QDate() << true << QDate() << QDate() << jan1 << jan31;
    QTest::newRow("no bound") << QDate() << QDate() << true << QDate() << QDate() << jan1 << jan31;
    QTest::newRow("dismissed") << dec1 << dec31 << false << dec1 << dec31 << dec1 << dec31;
}

void TstHoursSection::periodOnRangePicker()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, answered);
    // An invalid QDate stands for an open bound and becomes nullopt.
    const auto day = [](const QDate &d) -> std::optional<QDateTime> {
        if (!d.isValid())
            return std::nullopt;
        return calendarDate(d.year(), d.month(), d.day());
    };
    core::ScheduleController controller;
    controller.update([&](ScheduleDraft &d) {
        ScheduleRuleSet set;
        set.validFrom = day(from);
        set.validTo = day(to);
        set.days[1] = {{600, 1080}};
        d.ruleSets << set;
    });
    booking::ScheduleEditor editor(&controller, {});
    editor.setToday(calendarDate(2026, 12, 15));
    editor.resize(900, 900);
    editor.show();
    std::optional<kit::DateRangeOptions> asked;
    // The hook replaces the real picker and answers synchronously, so everything it records is set
    // once click() returns. When answered it always returns January 2027.
    kit::setDateRangePickerHookForTests([&](const kit::DateRangeOptions &o) -> std::optional<kit::DateRange> {
        asked = o;
        if (!answered)
            return std::nullopt;
        return kit::DateRange{QDate(2027, 1, 1), QDate(2027, 1, 31)};
    });
    // The guard removes the hook at scope exit so later tests use the real picker.
    const auto unhook = qScopeGuard([] { kit::setDateRangePickerHookForTests({}); });
    auto *chip = editor.findChild<QAbstractButton *>(u"schedulePeriod"_s);
    QVERIFY(chip);
    chip->click();
    QVERIFY(asked);
    QCOMPARE(asked->help, u"這組規則的有效區間"_s);
    QCOMPARE(asked->confirmLabel, u"套用"_s);
    // With today at 2026-12-15, the picker spans 2025-01-01 to 2029-12-31.
    QCOMPARE(asked->first, QDate(2025, 1, 1));
    QCOMPARE(asked->last, QDate(2029, 12, 31));
    QCOMPARE(asked->today, QDate(2026, 12, 15));
    QTEST(asked->initial.from, "offeredFrom");
    QTEST(asked->initial.to, "offeredTo");
    // An unset bound reads as an invalid QDate through value_or(QDateTime()).date().
    const ScheduleRuleSet &set = controller.draft().ruleSets.at(0);
    QTEST(set.validFrom.value_or(QDateTime()).date(), "keptFrom");
    QTEST(set.validTo.value_or(QDateTime()).date(), "keptTo");
}

void TstHoursSection::closureRangeOnRangePicker()
{
    QWidget host;
    host.resize(900, 800);
    host.show();
    const QDateTime today = calendarDate(2026, 12, 15);
    // The dialog starts with a three-day range, 20–22 December, which must reach the picker as its
    // initial range.
    auto *d = new booking::ClosureDialog(&host, m_store.get(), today);
    auto guard = qScopeGuard([d] { d->dialog()->close(); });
    d->setRangeMode(true);
    d->setDates(calendarDate(2026, 12, 20), calendarDate(2026, 12, 22));
    std::optional<kit::DateRangeOptions> asked;
    kit::setDateRangePickerHookForTests([&](const kit::DateRangeOptions &o) -> std::optional<kit::DateRange> {
        asked = o;
        return kit::DateRange{QDate(2027, 2, 1), QDate(2027, 2, 3)};
    });
    const auto unhook = qScopeGuard([] { kit::setDateRangePickerHookForTests({}); });
    auto *dates = d->dialog()->findChild<QAbstractButton *>(u"closureDates"_s);
    QVERIFY(dates);
    dates->click();
    QVERIFY(asked);
    QCOMPARE(asked->help, u"選擇不開放的日期範圍（最多 62 天）"_s);
    QCOMPARE(asked->confirmLabel, u"套用"_s);
    // A closure range can start today and ends at most one year later, on 2027-12-15.
    QCOMPARE(asked->first, QDate(2026, 12, 15));
    QCOMPARE(asked->last, QDate(2027, 12, 15));
    QCOMPARE(asked->today, QDate(2026, 12, 15));
    QCOMPARE(asked->initial, (kit::DateRange{QDate(2026, 12, 20), QDate(2026, 12, 22)}));
    // After the hook answers 1–3 February the dialog counts 3 days, and the label shows the full
    // start date, the short end date and the count.
    QCOMPARE(d->days(), 3);
    QCOMPARE(d->dateText(), u"2027/02/01（一） – 2/3（三）（3 天）"_s);
}

// Each row names the control that holds the focus, the edit made elsewhere and whether the focus
// must stay afterwards.
void TstHoursSection::editKeepsFocus_data()
{
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("focused");  // false: the click itself takes the focus, as any click would
    QTest::newRow("a day's switch, switching it off") << u"set1 monday switch"_s << u"click"_s << true;
    QTest::newRow("another day's copy button") << u"set1 tuesday copy"_s << u"monday off"_s << true;
    // The cross click lands on the chip itself, so the focus moves there; only the widget's
    // survival and the scroll position are checked for this row.
    QTest::newRow("a day's switch, its range removed with the chip's cross")
        << u"set1 monday switch"_s << u"cross"_s << false;
    QTest::newRow("a later card's menu, an earlier card deleted") << u"set2 menu"_s << u"delete set1"_s << true;
    QTest::newRow("a special day's mode, one of its ranges removed") << u"special mode"_s << u"remove range"_s << true;
    QTest::newRow("a special day's mode, a day added before it") << u"special mode"_s << u"add special"_s << true;
}

void TstHoursSection::editKeepsFocus()
{
    QFETCH(QString, focus);
    QFETCH(QString, edit);
    QFETCH(bool, focused);
    // Two rule sets run Monday–Friday 10:00–18:00, the second limited to January 2027. A special
    // day on 2027-02-10 has two ranges, so one can be removed.
    core::ScheduleController controller;
    controller.update([&](ScheduleDraft &d) {
        ScheduleRuleSet first;
        for (int dow = 1; dow <= 5; ++dow)
            first.days[std::size_t(dow)] = {{600, 1080}};
        ScheduleRuleSet second = first.clone();
        second.validFrom = calendarDate(2027, 1, 1);
        second.validTo = calendarDate(2027, 1, 31);
        d.ruleSets << first << second;
        d.overrides << ScheduleOverride{calendarDate(2027, 2, 10), false, {{600, 720}, {780, 1080}}};
    });
    // Inside a resizable scroll area 500 high the editor scrolls. A rebuild that reset the scroll
    // position would show at the check below.
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto *editor = new booking::ScheduleEditor(&controller, {});
    editor->setToday(calendarDate(2026, 12, 15));
    scroll.setWidget(editor);
    scroll.resize(1100, 500);
    scroll.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    // Exactly two rule-set cards must be present, one per rule set.
    const auto cards = editor->findChildren<QWidget *>(u"scheduleRuleSetCard"_s);
    QCOMPARE(cards.size(), 2);
    // This local dayRow shadows the helper above. It searches one card and ignores visibility.
    const auto dayRow = [&](int set, int dow) {
        return cards.at(set)->findChild<QWidget *>(u"scheduleDayRow%1"_s.arg(dow));
    };
    QWidget *target = nullptr;
    // The focus string picks the target; any other string, "special mode" in the data, falls to
    // the special day's mode control.
    if (focus == "set1 monday switch"_L1)
        target = dayRow(0, 1)->findChild<QWidget *>(u"scheduleDaySwitch"_s);
    else if (focus == "set1 tuesday copy"_L1)
        target = dayRow(0, 2)->findChild<QWidget *>(u"scheduleCopyDay"_s);
    else if (focus == "set2 menu"_L1)
        target = cards.at(1)->findChild<QWidget *>(u"scheduleRuleSetMenu"_s);
    else
        target = editor->findChild<QWidget *>(u"specialMode"_s);
    QVERIFY(target);
    // The target is made visible before it is focused, and the wait confirms that it really holds
    // the focus.
    scroll.ensureWidgetVisible(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // alive turns null if the edit deletes and rebuilds the target.
    QPointer<QWidget> alive(target);
    // The scroll position is taken before the edit and must come out the same.
    const int scrolled = scroll.verticalScrollBar()->value();
    if (edit == "click"_L1) {
        QTest::mouseClick(target, Qt::LeftButton);
    } else if (edit == "cross"_L1) {
        // The chip of Monday's only range in the first card.
        QWidget *chip = dayRow(0, 1)->findChild<QWidget *>(u"scheduleRangeChip"_s);
        QVERIFY(chip);
        // Clicks 14 px in from the chip's right edge, at half its height, where the cross of the
        // "cross" row sits.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 14, chip->height() / 2));
    } else if (edit == "monday off"_L1) {
        // Turns off dow 1 in rule set 0, which is not the row that holds the focus.
        editor->toggleDay(0, 1, false);
    } else if (edit == "delete set1"_L1) {
        editor->menuAction(0, u"delete"_s);
    } else if (edit == "remove range"_L1) {
        // Removes range 1, the second one, of special day 0.
        editor->removeSpecialRange(0, 1);
    } else {
        // Prepending a special day shifts the existing one to index 1; its mode control must keep
        // the focus.
        controller.update([](ScheduleDraft &d) {
            d.overrides.prepend(ScheduleOverride{calendarDate(2027, 2, 1), true, {}});
        });
    }
    // Let deferred deletes and layouts run, as the next frame would.
    QTest::qWait(50);
    QVERIFY(alive);
    // The focus is checked only for rows marked focused; the scroll position is checked for all of
    // them.
    if (focused)
        QCOMPARE(QApplication::focusWidget(), alive.data());
    QCOMPARE(scroll.verticalScrollBar()->value(), scrolled);
    // In both of these rows the target is the first card's Monday switch, so casting it to
    // QAbstractButton is valid. Monday ends with no ranges and the switch unchecked.
    if (edit == "click"_L1 || edit == "cross"_L1) {
        QVERIFY(controller.draft().ruleSets.at(0).days[1].isEmpty());
        QVERIFY(!static_cast<QAbstractButton *>(target)->isChecked());
    }
    // Deleting the first rule set leaves one card, and the focused menu of the other card
    // survives.
    if (edit == "delete set1"_L1)
        QCOMPARE(editor->findChildren<QWidget *>(u"scheduleRuleSetCard"_s).size(), 1);
}

// The three widths run from a wide window down to a narrow one.
void TstHoursSection::templateKeepsEveryRowWhole_data()
{
    QTest::addColumn<int>("width");
    for (int w : {1440, 800, 420})
        QTest::newRow(qPrintable(QString::number(w))) << w;
}

void TstHoursSection::templateKeepsEveryRowWhole()
{
    // The split template gives Monday to Saturday a second range: each row
    // shows both chips and its "再加一段" beside them, nothing covered and
    // nothing cut at the side, without a resize.
    QFETCH(int, width);
    auto tab = openTab(width);
    // The first widget with this name in the tab is the first card's menu, which holds the
    // templates.
    QWidget *more = testsupport::named<QWidget>(tab.get(), u"scheduleRuleSetMenu"_s);
    QVERIFY(more);
    // The template is chosen by its exact menu text; Monday then has two ranges.
    QVERIFY(chooseFromMenu(more, u"範本：週一～六 午休（10–12、13–18）"_s));
    QTRY_COMPARE(tab->controller()->draft().ruleSets.first().days[1].size(), qsizetype(2));
    // Monday to Saturday (dow 1–6) each need the add button, exactly two visible chips that
    // neither leave the view at the side nor overlap the add button, and a copy button also kept
    // whole.
    const auto rowsWhole = [&] {
        for (int dow = 1; dow <= 6; ++dow) {
            QWidget *row = dayRow(tab.get(), dow);
            if (!row)
                return false;
            QWidget *add = row->findChild<QWidget *>(u"scheduleAddRange"_s);
            QList<QWidget *> chips;
            for (QWidget *c : row->findChildren<QWidget *>(u"scheduleRangeChip"_s))
                if (c->isVisible())
                    chips << c;
            if (!add || chips.size() != 2 || !wholeAcross(add))
                return false;
            const QRect addBox(add->mapTo(row, QPoint(0, 0)), add->size());
            for (QWidget *c : chips)
                if (!wholeAcross(c) || QRect(c->mapTo(row, QPoint(0, 0)), c->size()).intersects(addBox))
                    return false;
            if (!wholeAcross(row->findChild<QWidget *>(u"scheduleCopyDay"_s)))
                return false;
        }
        return true;
    };
    // Polled by QTRY because the rows may wrap only after later layout passes; the tab itself is
    // never resized.
    QTRY_VERIFY(rowsWhole());
}

// The widths go down to 390, where the status and total lines are most likely to wrap or be cut.
void TstHoursSection::weekStatusReadsWhole_data()
{
    QTest::addColumn<int>("width");
    for (int w : {1440, 800, 560, 420, 390})
        QTest::newRow(qPrintable(QString::number(w))) << w;
}

void TstHoursSection::weekStatusReadsWhole()
{
    // Two ranges a day and a partial closure: every day's status and total
    // read whole in the week card at every width.
    QFETCH(int, width);
    auto tab = openTab(width);
    tab->controller()->update([](ScheduleDraft &d) {
        // All seven days get two ranges, the longest status text in this test.
        for (int dow = 0; dow <= 6; ++dow)
            d.ruleSets[0].days[std::size_t(dow)] = {{600, 720}, {780, 1080}};
    });
    booking::ScheduleWeekTimeline *week = tab->week();
    // Waits until the week reflects the edit before the rows are compared.
    QTRY_COMPARE(week->rows().first().status, u"10:00–12:00、13:00–18:00"_s);
    for (int i = 0; i < week->rows().size(); ++i) {
        // The expected lines are the status, plus the total when it has one. shownLines must match
        // them exactly, so no text is elided or dropped.
        QStringList whole{week->rows()[i].status};
        if (!week->rows()[i].total.isEmpty())
            whole << week->rows()[i].total;
        QCOMPARE(week->shownLines(i), whole);
    }
}

// The copy dialog offers all seven days, counts only the targets on its OK button and copies the
// source ranges into each chosen day.
void TstHoursSection::copyDaysOffersEveryDay()
{
    // From Wednesday: Friday and Saturday can be chosen one by one, and
    // "全部" takes the other six days, each chip in sight.
    auto tab = openTab(1440);
    // The seeded Wednesday (dow 3) ranges, copied before the dialog changes anything.
    const QList<TimeRange> source = tab->controller()->draft().ruleSets[0].days[3];
    QVERIFY(!source.isEmpty());
    QWidget *wednesday = dayRow(tab.get(), 3);
    QVERIFY(wednesday);
    QWidget *copy = wednesday->findChild<QWidget *>(u"scheduleCopyDay"_s);
    // The page settles its height a few turns after loading.
    QTRY_VERIFY((testsupport::scrollIntoView(copy), testsupport::inView(copy)));
    // Opens the copy dialog from Wednesday's row with a real click.
    testsupport::click(copy);
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"copyDaysDialog"_s)));
    // Every day chip, the source day's included, must be in sight; a failure names the day.
    for (int dow = 0; dow <= 6; ++dow) {
        auto *chip = dialog->findChild<QAbstractButton *>(u"copyDay%1"_s.arg(dow));
        QTRY_VERIFY2(testsupport::inView(chip), qPrintable(models::dowLabel(dow)));
    }
    // Friday and Saturday are picked by hand, so OK reads two days.
    testsupport::click(dialog->findChild<QAbstractButton *>(u"copyDay5"_s));
    testsupport::click(dialog->findChild<QAbstractButton *>(u"copyDay6"_s));
    auto *ok = dialog->findChild<QAbstractButton *>(u"copyDaysOk"_s);
    QCOMPARE(ok->text(), u"套用到 2 天"_s);
    // The quick button is found by its text "全部" among the buttons sharing one name.
    QAbstractButton *all = nullptr;
    for (auto *b : dialog->findChildren<QAbstractButton *>(u"copyDaysQuick"_s))
        if (b->text() == u"全部"_s)
            all = b;
    QVERIFY(testsupport::inView(all));
    testsupport::click(all);
    // After "全部", OK reads six days, leaving out the source, yet all seven chips, Wednesday's
    // included, read as checked and in view.
    QCOMPARE(ok->text(), u"套用到 6 天"_s);
    int checked = 0;
    for (int dow = 0; dow <= 6; ++dow) {
        auto *chip = dialog->findChild<QAbstractButton *>(u"copyDay%1"_s.arg(dow));
        checked += chip->isChecked() && testsupport::inView(chip) ? 1 : 0;
    }
    QCOMPARE(checked, 7);
    // The QPointer copes with the dialog being deleted when it closes.
    const QPointer<kit::AppDialog> shown(dialog);
    testsupport::click(ok);
    QTRY_VERIFY(!shown || !shown->isVisible());
    // Each of the seven days, the source included, now equals the source ranges.
    const auto &days = tab->controller()->draft().ruleSets[0].days;
    for (int dow = 0; dow <= 6; ++dow)
        QCOMPARE(days[std::size_t(dow)], source);
}

// Each width runs twice: once with a validation problem and once with a save refused by the
// backend.
void TstHoursSection::problemComesIntoView_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("refused");
    for (int w : {1440, 800, 560, 390}) {
        QTest::newRow(qPrintable(u"%1 problem"_s.arg(w))) << w << false;
        QTest::newRow(qPrintable(u"%1 refused"_s.arg(w))) << w << true;
    }
}

void TstHoursSection::problemComesIntoView()
{
    // Saving from the floating bar, scrolled to the top: a problem in the
    // hours, or a Worker that refuses the save, shows as a notice and the
    // message under the editor scrolls into sight.
    QFETCH(int, width);
    QFETCH(bool, refused);
    auto tab = openTab(width);
    // At 800 high the page is longer than the view, so the message starts out of sight below.
    tab->resize(width, 800);
    if (refused) {
        // The schedule PUT answers 500 for a valid edit, 09:00–17:00 on Tuesday. The other branch
        // makes Tuesday's ranges overlap.
        setSwitches(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/schedules"}})");
        tab->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[2] = {{540, 1020}}; });
    } else {
        tab->controller()->update([](ScheduleDraft &d) { d.ruleSets[0].days[2] = {{600, 720}, {660, 780}}; });
    }
    QTRY_VERIFY(tab->bar()->shown());
    // The bar's animation is finished so the click lands on the save button in its final place.
    tab->bar()->finishAnimation();
    testsupport::click(tab->bar()->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(tab->hoursMessage().has_value(), kWaitMs);
    QVERIFY(!tab->saving());
    // Both the message under the editor and the floating notice start with the same prefix.
    const QString lead = refused ? u"儲存失敗："_s : u"營業時間有錯誤："_s;
    QVERIFY(tab->hoursMessage()->startsWith(lead));
    QTRY_VERIFY(noticeText(tab.get()).startsWith(lead));
    // The message widget must scroll into sight without the test scrolling it.
    QTRY_VERIFY(testsupport::inView(testsupport::named<QWidget>(tab.get(), u"hoursMessage"_s)));
}

void TstHoursSection::closureWarningComesIntoView()
{
    // A week with bookings: the warning about them comes into sight in the
    // dialog, and the note counts its letters to 60.
    auto tab = openTab(1060);
    // Opens the dialog by clicking the button text "新增店休", then finds it as a top-level window.
    QVERIFY(testsupport::clickText(tab.get(), u"新增店休"_s));
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"closureDialog"_s)));
    auto *d = dialog->findChild<booking::ClosureDialog *>();
    QVERIFY(d);
    auto *counter = dialog->findChild<QLabel *>(u"closureNoteCounter"_s);
    QVERIFY(counter);
    // The counter reads "0/60" with an empty note and "4/60" after the four characters of "國定假日".
    QCOMPARE(counter->text(), u"0/60"_s);
    testsupport::typeInto(dialog->findChild<QWidget *>(u"closureNote"_s), u"國定假日"_s);
    QCOMPARE(counter->text(), u"4/60"_s);
    const QDateTime today = core::taipeiToday();
    d->setRangeMode(true);
    // Picks a 14-day range starting today, today+13 at the end. existingCount is polled because
    // the bookings in that range arrive later.
    d->setDates(today, addDays(today, 13));
    QTRY_VERIFY_WITH_TIMEOUT(d->existingCount().value_or(0) > 0, kWaitMs);
    // The closureExisting warning must come into sight within the dialog.
    QTRY_VERIFY(testsupport::inView(dialog->findChild<QWidget *>(u"closureExisting"_s)));
}

// Writes each view in light and dark at three widths, only when RAVOSK_SHOTS_DIR names a
// directory.
void TstHoursSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        // The theme is switched before any tab is built, so every widget below picks up this tone.
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1400, 800, 420}) {
            auto tab = openTab(width);
            // The tab is tall enough, 2800 or 4000, for the whole page to fit in one grab.
            tab->resize(width, width == 1400 ? 2800 : 4000);
            // Dirty buffers bring up the unsaved bar for the shot; its animation is finished
            // before the grab.
            tab->setOffsets(30, 60);
            QTest::qWait(400);
            tab->bar()->finishAnimation();
            QVERIFY(tab->grab().save(dir + u"/hours-%1-%2.png"_s.arg(width).arg(tone)));
            // The split action is applied to rule set 0 for a second shot at the same width.
            tab->editor()->menuAction(0, u"split"_s);
            QTest::qWait(300);
            QVERIFY(tab->grab().save(dir + u"/hours-%1-%2-split.png"_s.arg(width).arg(tone)));
        }
        // A plain host for the dialogs shot one after another; each is closed before the next
        // opens.
        QWidget host;
        host.resize(900, 800);
        host.show();
        auto *range = booking::showTimeRangeDialog(&host, TimeRange{600, 1080}, u"新增時段"_s, {},
                                                   {TimeRange{480, 660}}, true);
        QTest::qWait(300);
        QVERIFY(range->grab().save(dir + u"/hours-range-dialog-%1.png"_s.arg(tone)));
        range->close();
        // A copy dialog from Wednesday (dow 3) with one source range.
        auto *copy = booking::showCopyDaysDialog(&host, 3, {TimeRange{600, 1080}}, {});
        QTest::qWait(300);
        QVERIFY(copy->grab().save(dir + u"/hours-copy-dialog-%1.png"_s.arg(tone)));
        copy->close();
        // A three-day closure range starting two days ahead, not whole-day. It waits longer than
        // the other dialogs before its grab.
        auto *closure = new booking::ClosureDialog(&host, m_store.get(), core::taipeiToday());
        closure->setRangeMode(true);
        closure->setDates(addDays(core::taipeiToday(), 2), addDays(core::taipeiToday(), 4));
        closure->setWholeDay(false);
        closure->dialog()->open();
        QTest::qWait(1500);
        QVERIFY(closure->dialog()->grab().save(dir + u"/hours-closure-dialog-%1.png"_s.arg(tone)));
        closure->dialog()->close();
        // A fresh tab for the day sheet three days ahead, looked up under the tab's window.
        auto tab = openTab(1400);
        tab->editor()->openDaySheet(addDays(core::taipeiToday(), 3));
        kit::AppDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = tab->window()->findChild<kit::AppDialog *>(u"scheduleDaySheet"_s)));
        QTest::qWait(300);
        QVERIFY(sheet->grab().save(dir + u"/hours-day-sheet-%1.png"_s.arg(tone)));
        sheet->close();
    }
}

// QTEST_MAIN creates the application object the widgets need. The .moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstHoursSection)
#include "tst_hours_section.moc"
