// The service editor against the stand-in over real HTTP: which requests a
// save sends for the service and its own hours (new or stored, the switch on
// or off, the hours empty or not), problems and section marks, an unchanged
// service that saves with nothing sent, stored resource ids out of order,
// the extras on new and old Workers, the form questions, the preview's
// newest answer; the texts by tables. Screenshots when RAVOSK_SHOTS_DIR is
// set.
#include "booking_fixture.h"
#include "features/booking/data/booking_store.h"
#include "core/net/picture_loader.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "late_answer.h"
#include "theme/app_theme.h"
#include "features/booking/catalogue/addon_editor_dialog.h"
#include "features/booking/catalogue/booking_choice_field.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/catalogue/booking_services_tab.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "features/booking/catalogue/service_editor_page.h"
#include "features/booking/catalogue/service_extras_sections.h"
#include "features/booking/catalogue/service_preview.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/unsaved_changes.h"
#include "user_input.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using booking::ServiceAddonTicks;
using booking::ServiceEditorModel;
using booking::ServiceEditorPage;

namespace {
using bookingtest::kWaitMs;

// Drives the service editor page against a local test server over real HTTP and checks the
// requests a save sends, the problems and section marks it shows, and the texts of its helpers.
// init() restores the seeded lists and a fresh store before each test. open() waits until the page
// has made its lower sections and, for a stored service, loaded its own hours. setSwitches makes
// chosen writes fail and held routes delay chosen answers, so tests can tell whether a request
// went out and which answer wins. kOwnHours gives a service two weekly rows, so a stored count of
// 2 means the hours were left alone.
const char *kOwnHours = R"([{"kind":"weekly","dow":1,"start":"10:00","end":"12:00"},)"
                        R"({"kind":"weekly","dow":2,"start":"10:00","end":"12:00"}])";

// The body a save of the service sends, as text.
QString bodyOf(const Service &s)
{
    // Compact JSON keeps key order and values, so two bodies compare equal as text only when the
    // service would be sent identically.
    return QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact));
}
} // namespace

// The server handle, the store and the seeding helpers used below (m_standin, m_store, seeded,
// putKv, storedList) come from SectionTest.
class TstServiceEditor : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void gapExample_data();
    void gapExample();
    void fieldChecks_data();
    void fieldChecks();
    void staffResults_data();
    void staffResults();
    void newVariantRow_data();
    void newVariantRow();

    void hoursMatrix_data();
    void hoursMatrix();
    void problemsAndMarks_data();
    void problemsAndMarks();
    void saveBeforeSectionsAreMade_data();
    void saveBeforeSectionsAreMade();
    void jumpMakesTheSection();
    void staffSectionComesWithTheMode();
    void halfMadeStaffList_data();
    void halfMadeStaffList();
    void jumpFollowsLateContent_data();
    void jumpFollowsLateContent();
    void unchangedSavesNothing();
    void resourceOrderIsDirty();
    void resourceChipDots();
    void resourcePickerInPlace();
    void extrasOnNewAndOldWorkers();
    void formQuestionChoices();
    void slotRules();
    void stepperAtTheFrame_data();
    void stepperAtTheFrame();
    void quickAddonIsTicked();
    void addonTicks();
    void addonRowsReadAsTheAddonsPage();
    void scheduleSectionMarksRequired();
    void staffLinesWhenShown();
    void variantsSection();
    void comboPreview();
    void previewTakesTheNewestAnswer();
    void previewResourceChoice();
    void pictureLoader();
    void demoCatalogue();
    void screenshots();

private:
    std::unique_ptr<ServiceEditorPage> open(std::optional<qint64> serviceId, int width = 1400);
    int storedHoursOf(qint64 serviceId) const;
    bool answerConfirm(bool yes);
};

void TstServiceEditor::initTestCase()
{
    // Starts the server with the four lists the editor reads; init() puts them back to the seed
    // before every test.
    startSalon({u"services"_s, u"schedules"_s, u"resources"_s, u"addons"_s});
}

void TstServiceEditor::init()
{
    restoreSeeded();
    newStore();
    m_store->loadMeta();
    // A test starts only once the store has both its meta lists and the shop's add-ons, because
    // the editor's add-on rows and counts read them.
    QVERIFY(QTest::qWaitFor([&] { return m_store->loaded() && m_store->catalogue().addonsLoaded(); }, kWaitMs));
}

void TstServiceEditor::cleanup()
{
    closeAll();
}

void TstServiceEditor::cleanupTestCase()
{
    stopSalon();
}

// Counts the rows stored for a service's own hours by scanning the schedules list for that owner;
// a service with no entry counts 0, the same as one stored empty.
int TstServiceEditor::storedHoursOf(qint64 serviceId) const
{
    for (const QJsonValue &v : storedList(u"schedules"_s))
        if (v[u"owner_type"].toString() == "service"_L1 && v[u"owner_id"].toInteger() == serviceId)
            return int(v[u"items"].toArray().size());
    return 0;
}

bool TstServiceEditor::answerConfirm(bool yes)
{
    QAbstractButton *button = nullptr;
    const QString name = yes ? u"bookingConfirmOk"_s : u"bookingConfirmCancel"_s;
    // Waits up to 1.5 s for a visible confirm or cancel button in any top-level window. Returning
    // false when none shows is what lets callers check whether a question was asked at all, at the
    // cost of that wait.
    if (!QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = w->findChild<QAbstractButton *>(name); b && b->isVisible())
                    button = b;
            return button != nullptr;
        }, 1500))
        return false;
    button->click();
    return true;
}

// Opens the editor at the given width on the stored service, or on a new one when the id is empty
// or unknown to the store.
std::unique_ptr<ServiceEditorPage> TstServiceEditor::open(std::optional<qint64> serviceId, int width)
{
    const auto service = serviceId ? m_store->serviceById(*serviceId) : std::nullopt;
    auto page = std::make_unique<ServiceEditorPage>(m_store.get(), service);
    page->resize(width, 900);
    page->show();
    // The lower sections are made after the first frame, so a test that reaches their widgets
    // needs settled() first.
    testsupport::waitOrFail([&] { return page->settled(); }, kWaitMs, "the lower sections were not shown");
    if (service)
        testsupport::waitOrFail([&] { return page->model()->scheduleLoad() == ServiceEditorModel::Load::loaded; },
                                kWaitMs, "the own hours did not load");
    return page;
}

// ---- texts

void TstServiceEditor::gapExample_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("example");
    // Worked through: 10:00 plus 45 minutes plus the 10-minute gap after ends at 10:55. The next
    // start also needs its 10-minute gap before, which gives 11:05, and that rounds up to the
    // 30-minute grid at 11:30.
    QTest::newRow("gaps round up to the next start")
        << 30 << 10 << 45 << 10 << u"例：10:00 開店、每 30 分一個時段，10:00 有人預約 → 佔用到 10:55，下一個可預約時間是 11:30。"_s;
    // 720 plus 240 minutes from 10:00 ends at 26:00: times past midnight keep counting hours
    // instead of wrapping, and 26:00 already lies on the grid.
    QTest::newRow("past midnight")
        << 30 << 0 << 720 << 240 << u"例：10:00 開店、每 30 分一個時段，10:00 有人預約 → 佔用到 26:00，下一個可預約時間是 26:00。"_s;
    QTest::newRow("no gaps, exact fit")
        << 60 << 0 << 60 << 0 << u"例：10:00 開店、每 60 分一個時段，10:00 有人預約 → 佔用到 11:00，下一個可預約時間是 11:00。"_s;
}

void TstServiceEditor::gapExample()
{
    QFETCH(int, interval);
    QFETCH(int, before);
    QFETCH(int, duration);
    QFETCH(int, after);
    QFETCH(QString, example);
    QCOMPARE(booking::serviceGapExample(interval, before, duration, after), example);
}

void TstServiceEditor::fieldChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("useShop");
    QTest::addColumn<QString>("message"); // empty: passes
    // The checks trim first: a blank name fails, while a blank picture address passes, as does a
    // valid one with spaces around it.
    QTest::newRow("name blank") << u"name"_s << u"  "_s << false << u"請輸入服務名稱"_s;
    QTest::newRow("name") << u"name"_s << u"剪髮"_s << false << QString();
    QTest::newRow("picture empty") << u"image"_s << u" "_s << false << QString();
    // Only https addresses with a host pass; http and a bare scheme get the same message.
    QTest::newRow("picture http") << u"image"_s << u"http://a.tw/x.png"_s << false << u"請輸入 https:// 開頭的網址"_s;
    QTest::newRow("picture no host") << u"image"_s << u"https://"_s << false << u"請輸入 https:// 開頭的網址"_s;
    QTest::newRow("picture https") << u"image"_s << u" https://a.tw/x.png "_s << false << QString();
    // With the shop's limits in use, the notice and days fields are not checked at all, so even
    // letters and 999 pass.
    QTest::newRow("notice shop") << u"notice"_s << u"abc"_s << true << QString();
    QTest::newRow("notice text") << u"notice"_s << u"abc"_s << false << u"請輸入數字"_s;
    QTest::newRow("notice 0") << u"notice"_s << u"0"_s << false << QString();
    // Notice takes 0 to 43200 minutes and days take 1 to 365; these rows sit one past each bound.
    QTest::newRow("notice 43201") << u"notice"_s << u"43201"_s << false << u"請輸入 0–43200"_s;
    QTest::newRow("days 365") << u"days"_s << u"365"_s << false << QString();
    QTest::newRow("days 366") << u"days"_s << u"366"_s << false << u"請輸入 1–365"_s;
    QTest::newRow("days 0") << u"days"_s << u"0"_s << false << u"請輸入 1–365"_s;
    QTest::newRow("days shop") << u"days"_s << u"999"_s << true << QString();
    // Variant minutes must be 5 to 1440 and a multiple of 5; an empty field fails the range check,
    // not the multiple check.
    QTest::newRow("variant minutes 7") << u"minutes"_s << u"7"_s << false << u"需為 5 的倍數"_s;
    QTest::newRow("variant minutes 2000") << u"minutes"_s << u"2000"_s << false << u"5–1440"_s;
    QTest::newRow("variant minutes empty") << u"minutes"_s << QString() << false << u"5–1440"_s;
    QTest::newRow("variant minutes 90") << u"minutes"_s << u"90"_s << false << QString();
    QTest::newRow("variant name") << u"variant"_s << u" "_s << false << u"請輸入名稱"_s;
}

void TstServiceEditor::fieldChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, useShop);
    QFETCH(QString, message);
    std::optional<QString> got;
    if (field == "name"_L1)
        got = booking::serviceNameError(text);
    else if (field == "image"_L1)
        got = booking::serviceImageError(text);
    else if (field == "notice"_L1)
        got = booking::serviceNoticeError(text, useShop);
    else if (field == "days"_L1)
        got = booking::serviceMaxDaysError(text, useShop);
    else if (field == "minutes"_L1)
        got = booking::variantMinutesError(text);
    else
        got = booking::variantNameError(text);
    // An absent optional means the text passed, and the table writes that as an empty message.
    QCOMPARE(got.value_or(QString()), message);
}

void TstServiceEditor::staffResults_data()
{
    QTest::addColumn<int>("baseMinutes");
    QTest::addColumn<int>("basePrice");
    QTest::addColumn<int>("price");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");
    // The line shows the base plus the adjustment: 60 − 60 minutes is 0 and 1000 − 100 is 900. It
    // is flagged as an error because the duration reaches zero.
    QTest::newRow("down to nothing") << 60 << 1000 << -100 << -60 << u"0 分鐘・NT$900"_s << true;
    // A price brought down to exactly 0 is allowed.
    QTest::newRow("free") << 60 << 1000 << -1000 << 0 << u"1 小時・NT$0"_s << false;
    // 100 − 300 = −200 prints with the minus before the currency and is an error.
    QTest::newRow("below zero") << 60 << 100 << -300 << 0 << u"1 小時・-NT$200"_s << true;
    QTest::newRow("unchanged") << 60 << 1000 << 0 << 0 << u"不調整"_s << false;
    // With no adjustment the text says so whatever the base, but a zero-minute base still reports
    // an error.
    QTest::newRow("unchanged on a bad base") << 0 << 1000 << 0 << 0 << u"不調整"_s << true;
}

void TstServiceEditor::staffResults()
{
    QFETCH(int, baseMinutes);
    QFETCH(int, basePrice);
    QFETCH(int, price);
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QFETCH(bool, error);
    const auto r = booking::staffResultText(baseMinutes, basePrice, price, minutes);
    QCOMPARE(r.text, text);
    QCOMPARE(r.error, error);
}

void TstServiceEditor::newVariantRow_data()
{
    QTest::addColumn<int>("lastMinutes"); // -1: no row
    QTest::addColumn<int>("lastPrice");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("price");
    // A new row adds 30 minutes to the last one and copies its price: 90 gives 120.
    QTest::newRow("after 90") << 90 << 1500 << 120 << 1500;
    // Minutes stop at 1440, so 1430 gives 1440 rather than 1460.
    QTest::newRow("capped") << 1430 << 0 << 1440 << 0;
    // A last row at 0 minutes, an empty field, yields 0 + 30 = 30.
    QTest::newRow("after an empty field") << 0 << 0 << 30 << 0;
    // With no row yet, the first row takes the service's own 45 minutes and 700 passed in below.
    QTest::newRow("first from the service") << -1 << 0 << 45 << 700;
}

void TstServiceEditor::newVariantRow()
{
    QFETCH(int, lastMinutes);
    QFETCH(int, lastPrice);
    QFETCH(int, minutes);
    QFETCH(int, price);
    const auto last = lastMinutes < 0 ? std::nullopt : std::optional(std::pair<qint64, qint64>(lastMinutes, lastPrice));
    const auto got = booking::nextVariantRow(last, 45, 700);
    QCOMPARE(got.first, qint64(minutes));
    QCOMPARE(got.second, qint64(price));
    // signedInput keeps an optional leading minus and at most seven digits, and a minus after a
    // digit cuts off the rest.
    QCOMPARE(booking::signedInput(u"-12345678x"_s), u"-1234567"_s);
    QCOMPARE(booking::signedInput(u"1-2"_s), u"1"_s);
}

// ---- saving the own hours

void TstServiceEditor::hoursMatrix_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("empty");
    // asks: a question must be confirmed before the save goes on; putsHours: the hours request is
    // sent; storedAfter: rows stored for the service's own hours at the end.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("putsHours");
    QTest::addColumn<int>("storedAfter");
    // A stored service in the mode auto starts with two own rows.
    QTest::newRow("stored, on, kept") << false << true << false << false << false << 2;
    QTest::newRow("stored, on, emptied") << false << true << true << false << true << 0;
    // Turning the switch off on a stored service with hours asks first and then clears them, even
    // when the rows were emptied beforehand.
    QTest::newRow("stored, off, kept") << false << false << false << true << true << 0;
    QTest::newRow("stored, off, emptied first") << false << false << true << true << true << 0;
    // A new service sends hours only when the switch is on and it has rows, storing that one row;
    // with no rows nothing is asked or sent.
    QTest::newRow("new, on, rows") << true << true << false << false << true << 1;
    QTest::newRow("new, on, none") << true << true << true << false << false << 0;
    // A new service given rows and then switched off asks, sends the hours request and ends with
    // none stored.
    QTest::newRow("new, off, rows") << true << false << false << true << true << 0;
    QTest::newRow("new, off, none") << true << false << true << false << false << 0;
}

// Each row opens either a new service or service 3, sets the switch and the rows, then saves while
// the hours request is made to fail. That shows whether the hours were sent, and a second save
// with the fault cleared shows what ends up stored.
void TstServiceEditor::hoursMatrix()
{
    QFETCH(bool, isNew);
    QFETCH(bool, switchOn);
    QFETCH(bool, empty);
    QFETCH(bool, asks);
    QFETCH(bool, putsHours);
    QFETCH(int, storedAfter);
    // 燙髮 (3) runs in the mode auto; give it own hours first.
    QJsonArray schedules = QJsonDocument::fromJson(seeded(u"schedules"_s).toUtf8()).array();
    schedules.append(QJsonObject{{u"owner_type"_s, u"service"_s},
                                 {u"owner_id"_s, 3},
                                 {u"items"_s, QJsonDocument::fromJson(kOwnHours).array()}});
    // Service 3 gets the two kOwnHours rows before the page opens, so the stored cases start from
    // a count of 2.
    putKv(u"schedules"_s, QString::fromUtf8(QJsonDocument(schedules).toJson(QJsonDocument::Compact)));
    // Counted so the end can check that a new service retried after a failure was created exactly
    // once.
    const int servicesBefore = int(storedList(u"services"_s).size());

    auto page = open(isNew ? std::nullopt : std::optional<qint64>(3));
    ServiceEditorModel *m = page->model();
    if (isNew) {
        // The new service gets a name and a resource in the mode auto so it passes the checks,
        // which leaves the hours as the only variable.
        page->nameField()->field()->setText(u"早鳥燙髮"_s);
        m->edit([](auto &i) {
            i.mode = ResourceMode::auto_;
            i.resources = {1};
        });
        // The switch is turned on before a row is added, and the rule set is made on demand
        // because a fresh draft may have none.
        m->setOwnSchedule(true);
        if (!empty)
            m->schedule()->update([](ScheduleDraft &d) {
                if (d.ruleSets.isEmpty())
                    d.ruleSets.append(ScheduleRuleSet{});
                // Day index 1 gets one range of 540 to 720 minutes, 09:00 to 12:00, the single row
                // the new-and-on case stores.
                d.ruleSets[0].days[1].append(TimeRange{540, 720});
            });
    } else {
        QVERIFY(m->ownSchedule());
        QCOMPARE(storedHoursOf(3), 2);
        // The stored service's emptied case replaces the whole hours draft with an empty one.
        if (empty)
            m->schedule()->update([](ScheduleDraft &d) { d = ScheduleDraft{}; });
    }
    // Set through the widget, then checked on the model, so the switch and the model must agree.
    page->ownScheduleSwitch()->setChecked(switchOn);
    QCOMPARE(m->ownSchedule(), switchOn);

    // The hours' PUT fails: whether the save stops there tells whether it was sent.
    setSwitches(R"({"service_schedule_fault":true})");
    std::optional<std::optional<Service>> closed;
    // closed stays empty until finished fires; its inner optional is the saved service, or empty
    // when the page left without one.
    connect(page.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { closed = s; });
    page->save();
    // Each case must or must not show a question, and answerConfirm returns false after its wait
    // when none appears.
    QCOMPARE(answerConfirm(true), asks);
    if (putsHours) {
        // A failed hours request ends the save with an error text, and the page stays open.
        QVERIFY(QTest::qWaitFor([&] { return !m->saving() && m->errorText(); }, kWaitMs));
        QVERIFY(!closed);
        // For a new service the service itself was created before the hours failed, and the
        // message leads with that.
        if (isNew)
            QVERIFY2(m->errorText()->startsWith(u"服務已建立，但可預約時段沒有存成功："_s), qPrintable(*m->errorText()));
        // Again with the Worker well: only the hours go, the service is not made twice.
        setSwitches("{}");
        // The retry must send only the hours; the service count at the end proves the service was
        // not posted a second time.
        page->save();
        if (asks)
            QVERIFY(answerConfirm(true));
    }
    QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, kWaitMs));
    // Every case ends in a successful save that closes the page with the saved service and its id.
    QVERIFY(closed->has_value());
    const qint64 id = *(*closed)->id;
    QCOMPARE(storedHoursOf(id), storedAfter);
    QCOMPARE(int(storedList(u"services"_s).size()), servicesBefore + (isNew ? 1 : 0));
}

// ---- problems

void TstServiceEditor::problemsAndMarks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("field"); // "name:message"
    // Each row plants one kind of problem on a page whose every POST fails, then checks the error
    // text, the mark beside the named section and, when given, one field's message.
    QTest::newRow("choose without resources")
        << u"choose"_s << u"請修正：\n・「讓顧客選擇」需要至少選一個資源"_s << u"預約方式"_s << u"未選資源"_s << QString();
    QTest::newRow("direct without hours")
        << u"none"_s << u"請修正：\n・「直接預約服務」需要設定可預約時段"_s << u"可預約時段"_s << u"必填"_s << QString();
    // A field problem alone gives only the lead line asking to check the red fields; problems that
    // belong to no field follow it, one bullet line each.
    QTest::newRow("empty name only") << u"noname"_s << u"請檢查標示紅字的欄位。"_s << u"預約方式"_s << QString()
                                     << u"name:請輸入服務名稱"_s;
    QTest::newRow("empty name and no resource")
        << u"noname auto"_s << u"請檢查標示紅字的欄位。\n・「自動安排資源」需要至少選一個資源"_s << u"預約方式"_s
        << u"未選資源"_s << u"name:請輸入服務名稱"_s;
    // The days field lies in the slot settings section, so that section is named here even though
    // it shows no mark.
    QTest::newRow("days out of range") << u"days366"_s << u"請檢查標示紅字的欄位。"_s << u"時段設定"_s << QString()
                                       << u"days:請輸入 1–365"_s;
    QTest::newRow("window backwards") << u"window"_s << u"請修正：\n・可預約期間的結束日早於開始日"_s << u"時段設定"_s
                                      << QString() << QString();
    QTest::newRow("duplicate variants") << u"variants"_s << u"請修正：\n・方案名稱「短髮」重複"_s << u"方案"_s
                                        << u"有錯誤"_s << QString();
    QTest::newRow("staff minutes") << u"staff"_s << u"請修正：\n・「林小安」的加減時間需為 −600–600 分且為 5 的倍數"_s
                                   << u"人員分價"_s << u"有錯誤"_s << QString();
}

// The save is called straight away, with no waiting, so the checks below read what the save left
// at once.
void TstServiceEditor::problemsAndMarks()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    QFETCH(QString, section);
    QFETCH(QString, mark);
    QFETCH(QString, field);
    // Nothing may be written: every write fails.
    setSwitches(R"({"booking_fault":{"mode":"500","method":"POST"}})");
    // These three cases need a stored service with variants and staff pricing to break, so they
    // open service 1; the rest start a new service.
    const bool existing = change == "variants"_L1 || change == "staff"_L1 || change == "window"_L1;
    auto page = open(existing ? std::optional<qint64>(1) : std::nullopt);
    ServiceEditorModel *m = page->model();
    if (!existing)
        page->nameField()->field()->setText(change.contains(u"noname"_s) ? QString() : u"新服務"_s);
    if (change == "choose"_L1)
        m->edit([](auto &i) { i.mode = ResourceMode::choose; });
    // The name-and-auto case lands here, in the mode auto with no resources, which adds the
    // resource problem to the name problem.
    if (change.contains(u"auto"_s) || change == "days366"_L1)
        m->edit([](auto &i) { i.mode = ResourceMode::auto_; });
    if (change == "days366"_L1) {
        m->edit([](auto &i) { i.resources = {2}; });
        // The shop's limits must be off, or the days field is not checked.
        page->findChild<kit::ToggleSwitch *>(u"serviceUseShopLimits"_s)->setChecked(false);
        page->maxDaysField()->field()->setText(u"366"_s);
    }
    if (change == "noname"_L1)
        m->edit([](auto &i) { i.mode = ResourceMode::auto_; i.resources = {1}; });
    if (change == "window"_L1)
        m->edit([](auto &i) {
            // The end date is set before the start date.
            i.windowFrom = QDate(2030, 5, 10);
            i.windowTo = QDate(2030, 5, 1);
        });
    if (change == "variants"_L1) {
        // The second variant is renamed with a leading space, so it clashes with another variant's
        // name once trimmed.
        const int key = m->extras()->rows().at(1).key;
        m->extras()->setRowName(key, u" 短髮"_s);
    }
    if (change == "staff"_L1)
        m->extras()->setStaffMinutes(1, u"-7"_s);
    page->save();
    // The model and the frame must show the same text.
    QCOMPARE(m->errorText().value_or(QString()), error);
    QCOMPARE(page->frame()->errorText(), error);
    QCOMPARE(page->sectionMark(section).value_or(QString()), mark);
    if (!field.isEmpty()) {
        const QString which = field.section(u':', 0, 0);
        const QString message = field.section(u':', 1);
        // The part before the colon picks which of the two fields to read.
        QCOMPARE((which == "name"_L1 ? page->nameField() : page->maxDaysField())->message(), message);
    }
    // A save refused by the checks does not leave the page in the saving state.
    QVERIFY(!m->saving());
}

// The lower sections are made after the first frame; a save in that
// moment checks them from the inputs, lists and marks their problems, and
// the section shows its field messages once it is made.
void TstServiceEditor::saveBeforeSectionsAreMade_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("mark");
    // Each row plants a problem in a section not yet made and names the section whose mark must
    // show.
    QTest::newRow("days field and resources") << u"days366"_s << u"預約方式"_s << u"未選資源"_s;
    QTest::newRow("variant without name") << u"variant"_s << u"方案"_s << u"有錯誤"_s;
}

void TstServiceEditor::saveBeforeSectionsAreMade()
{
    QFETCH(QString, change);
    QFETCH(QString, section);
    QFETCH(QString, mark);
    // Writes fail, so a save that got past the checks could not close the page either.
    setSwitches(R"({"booking_fault":"500"})");
    auto page = std::make_unique<ServiceEditorPage>(m_store.get(), m_store->serviceById(1));
    page->resize(1400, 900);
    page->show();
    // No turn of the event loop yet: only the first section is made.
    QVERIFY(!page->settled());
    QVERIFY(!page->maxDaysField());
    QVERIFY(!page->variantsSection());
    ServiceEditorModel *m = page->model();
    int variantKey = 0;
    // Edits go through the model because the fields they belong to do not exist yet.
    if (change == "days366"_L1)
        m->edit([](auto &i) {
            i.useShopLimits = false;
            i.maxDays = u"366"_s;
            i.mode = ResourceMode::choose;
            i.resources.clear();
        });
    if (change == "variant"_L1) {
        variantKey = m->extras()->rows().first().key;
        m->extras()->setRowName(variantKey, u"  "_s);
    }
    page->save();
    QString expected = u"請檢查標示紅字的欄位。"_s;
    // The expected text is built from the model's own problem list, and the next check makes sure
    // the planted problem is in it.
    for (const QString &p : m->problems())
        expected += u"\n・"_s + p;
    QCOMPARE(m->errorText().value_or(QString()), expected);
    QVERIFY(expected.contains(change == "days366"_L1 ? u"\n・「讓顧客選擇」需要至少選一個資源"_s
                                                   : u"\n・第 1 個方案：方案名稱不可空白"_s));
    QCOMPARE(page->sectionMark(section).value_or(QString()), mark);
    QVERIFY(!m->saving());
    // Once the event loop has made the sections, the field messages from the earlier save must
    // appear in them.
    QVERIFY(QTest::qWaitFor([&] { return page->settled(); }, kWaitMs));
    if (change == "days366"_L1)
        QCOMPARE(page->maxDaysField()->message(), u"請輸入 1–365"_s);
    if (change == "variant"_L1) {
        auto *error = page->variantsSection()->rowLine(variantKey)->findChild<QLabel *>(u"variantNameError"_s);
        QVERIFY(error);
        QVERIFY(error->isVisibleTo(page.get()));
        QCOMPARE(error->text(), u"請輸入名稱"_s);
    }
}

// Jumping to a lower section before it was made makes it (and those above
// it) and scrolls to it.
void TstServiceEditor::jumpMakesTheSection()
{
    auto page = std::make_unique<ServiceEditorPage>(m_store.get(), m_store->serviceById(1));
    page->resize(1400, 900);
    page->show();
    QVERIFY(!page->settled());
    QVERIFY(!page->ownScheduleSwitch());
    // The index of the hours title is also the index of its navigation entry.
    const int index = int(page->sectionTitles().indexOf(u"可預約時段"_s));
    QVERIFY(index > 0);
    booking::BookingEditorScaffold *frame = page->frame();
    QTest::mouseClick(frame->navigation(), Qt::LeftButton, {}, frame->navEntryRect(index).center());
    // The click alone, with no turn of the event loop, must have made the section.
    QVERIFY(page->ownScheduleSwitch());
    QWidget *schedule = page->findChild<QWidget *>(u"serviceScheduleSection"_s);
    QVERIFY(schedule);
    QVERIFY(schedule->isVisibleTo(page.get()));
    QVERIFY(schedule->height() > 0);
    // Every section above it is made too, so it lies where it will stay.
    QVERIFY(page->findChild<QWidget *>(u"serviceRules"_s));
    QVERIFY(page->variantsSection());
    QCOMPARE(frame->currentSection(), index);
    QScrollArea *column = frame->column();
    // The scroll is animated, so the scroll value and the section's place are awaited rather than
    // read at once.
    QTRY_VERIFY_WITH_TIMEOUT(column->verticalScrollBar()->value() > 0, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Landing means the section's top shows in the upper half of the visible column.
            const int top = schedule->mapTo(column->viewport(), QPoint(0, 0)).y();
            return top >= 0 && top < column->viewport()->height() / 2;
        }(),
        2000);
}

// Once the page is made, the staff pricing that a mode brings is made and
// shown with the choice, not a turn later.
void TstServiceEditor::staffSectionComesWithTheMode()
{
    auto page = open(std::nullopt);
    QVERIFY(page->settled());
    QVERIFY(!page->sectionTitles().contains(u"人員分價"_s));
    // Switching to the mode auto with two resources adds the staff pricing section and one line
    // per resource within the same call.
    page->model()->edit([](auto &i) {
        i.mode = ResourceMode::auto_;
        i.resources = {1, 2};
    });
    QVERIFY(page->sectionTitles().contains(u"人員分價"_s));
    QVERIFY(page->settled());
    auto *staff = page->findChild<booking::ServiceStaffPricingSection *>();
    QVERIFY(staff);
    QVERIFY(staff->isVisibleTo(page.get()));
    QVERIFY(page->findChild<QWidget *>(u"staffLine_1"_s));
    QVERIFY(page->findChild<QWidget *>(u"staffLine_2"_s));
    // And goes with it.
    page->model()->edit([](auto &i) { i.mode = ResourceMode::none; });
    QVERIFY(!page->sectionTitles().contains(u"人員分價"_s));
    QVERIFY(page->settled());
}

// A long staff list comes a few lines a turn while the editor opens; a jump
// to it or a save in between finds every line.
void TstServiceEditor::halfMadeStaffList_data()
{
    QTest::addColumn<bool>("jump");
    QTest::newRow("jump to the list") << true;
    QTest::newRow("save") << false;
}

void TstServiceEditor::halfMadeStaffList()
{
    QFETCH(bool, jump);
    QJsonArray resources = QJsonDocument::fromJson(seeded(u"resources"_s).toUtf8()).array();
    QJsonArray ids;
    for (const QJsonValue &r : std::as_const(resources))
        ids.append(r[u"id"_s]);
    // Thirty extra staff, ids 101 to 130, make the list long enough that it is made over several
    // turns.
    for (int i = 101; i <= 130; ++i) {
        resources.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"設計師 %1"_s.arg(i)}, {u"type"_s, u"staff"_s},
                                     {u"capacity"_s, 1}, {u"color"_s, u"#2F6FDE"_s}, {u"active"_s, true},
                                     {u"sort"_s, i}});
        ids.append(i);
    }
    QJsonArray services = QJsonDocument::fromJson(seeded(u"services"_s).toUtf8()).array();
    QJsonObject first = services.at(0).toObject();
    // Service 1 lists every resource, old and new, so each one becomes a staff line.
    first[u"resource_ids"_s] = ids;
    services[0] = first;
    putKv(u"resources"_s, QString::fromUtf8(QJsonDocument(resources).toJson(QJsonDocument::Compact)));
    putKv(u"services"_s, QString::fromUtf8(QJsonDocument(services).toJson(QJsonDocument::Compact)));
    m_store->loadMeta();
    // Waits until the store holds the changed service; id 130 is the last one added.
    QVERIFY(QTest::qWaitFor([&] { return m_store->serviceById(1)->resourceIds.contains(130); }, kWaitMs));

    auto page = std::make_unique<ServiceEditorPage>(m_store.get(), m_store->serviceById(1));
    page->resize(1400, 900);
    page->show();
    // One turn at a time up to a list with some lines made, not all.
    booking::ServiceStaffPricingSection *staff = nullptr;
    // Turns the event loop one step at a time, at most 200 steps, until the staff section exists
    // but its lines are not all made. The checks after the loop fail if that moment was missed.
    for (int turn = 0; turn < 200 && !(staff && !staff->linesMade()); ++turn) {
        QCoreApplication::processEvents();
        staff = page->findChild<booking::ServiceStaffPricingSection *>();
    }
    QVERIFY(staff && !staff->linesMade());
    QVERIFY(!page->settled());
    const QString last = u"staffLine_130"_s;
    // The last line is not made yet, and the jump or the save has to change that.
    QVERIFY(!page->findChild<QWidget *>(last));
    if (jump) {
        const int index = int(page->sectionTitles().indexOf(u"人員分價"_s));
        QVERIFY(index > 0);
        booking::BookingEditorScaffold *frame = page->frame();
        QTest::mouseClick(frame->navigation(), Qt::LeftButton, {}, frame->navEntryRect(index).center());
        // The jump finishes the list within the same call.
        QVERIFY(staff->linesMade());
        auto *line = page->findChild<QWidget *>(last);
        QVERIFY(line);
        QVERIFY(line->isVisibleTo(page.get()));
        // Laid out whole: the last line lies inside the section, below the first.
        const int top = line->mapTo(staff, QPoint(0, 0)).y();
        QVERIFY(top > page->findChild<QWidget *>(u"staffLine_101"_s)->mapTo(staff, QPoint(0, 0)).y());
        QVERIFY(top + line->height() <= staff->height());
        QCOMPARE(frame->currentSection(), index);
        // And the jump lands on it: the column knew the whole list's height.
        QScrollArea *column = frame->column();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const int at = staff->mapTo(column->viewport(), QPoint(0, 0)).y();
                return at >= 0 && at < column->viewport()->height() / 2;
            }(),
            kWaitMs);  // a jump clamped short never gets there; a slow machine does, later
        return;
    }
    // A change to a staff member whose line is not made yet is saved.
    page->model()->extras()->setStaffPrice(130, u"150"_s);
    std::optional<std::optional<Service>> closed;
    connect(page.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { closed = s; });
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, kWaitMs));
    QVERIFY(closed->has_value());
    const StaffAdjustMap adjust = (*closed)->staffAdjust;
    // staffAdjust is searched as pairs of staff id and adjustment.
    const auto found = std::find_if(adjust.cbegin(), adjust.cend(), [](const auto &p) { return p.first == 130; });
    QVERIFY(found != adjust.cend());
    QCOMPARE(found->second.price, qint64(150));
}

void TstServiceEditor::jumpFollowsLateContent_data()
{
    QTest::addColumn<bool>("userWheels");
    QTest::newRow("add-ons arrive above") << false;
    QTest::newRow("a wheel turn takes over") << true;
}

// Add-ons that arrive after a jump to the staff pricing grow a section above
// it: the jump follows the section to its new place, unless the user turned
// the wheel meanwhile.
void TstServiceEditor::jumpFollowsLateContent()
{
    QFETCH(bool, userWheels);
    // The shop starts with no add-ons, so the add-ons section is short when the page opens.
    putKv(u"addons"_s, u"[]"_s);
    bool loaded = false;
    m_store->loadAddons(this, [&](const core::ApiResult<QList<Addon>> &) { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    auto page = open(1);

    // Another window adds many add-ons; their list is held on its way.
    QJsonArray addons;
    for (int i = 1; i <= 24; ++i)
        addons.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"加選 %1"_s.arg(i)}, {u"duration_min"_s, 0},
                                  {u"price"_s, 100}, {u"resource_ids"_s, QJsonArray{}}, {u"active"_s, true},
                                  {u"sort"_s, i}});
    putKv(u"addons"_s, QString::fromUtf8(QJsonDocument(addons).toJson(QJsonDocument::Compact)));
    const QString route = u"GET /v1/addons"_s;
    // Releases the held answer even when a check fails, so the server is not left holding it for
    // later tests.
    const auto letGo = qScopeGuard([&] {
        if (m_standin->holding(route))
            m_standin->release(route);
    });
    // The next add-ons GET is held by the server; the store's reload sends it, and answerHeld
    // confirms it is waiting.
    QVERIFY(m_standin->holdNext(route));
    m_store->loadAddons(this, {});
    QVERIFY(testsupport::answerHeld(*m_standin, route));

    const int index = int(page->sectionTitles().indexOf(u"人員分價"_s));
    QVERIFY(index > 0);
    auto *staff = page->findChild<booking::ServiceStaffPricingSection *>();
    QVERIFY(staff);
    booking::BookingEditorScaffold *frame = page->frame();
    QScrollArea *column = frame->column();
    QScrollBar *bar = column->verticalScrollBar();
    // Both lambdas measure the staff section: its place in the visible part of the column, and its
    // top within the column's content.
    const auto staffInTopHalf = [&] {
        const int at = staff->mapTo(column->viewport(), QPoint(0, 0)).y();
        return at >= 0 && at < column->viewport()->height() / 2;
    };
    const auto staffTop = [&] { return staff->mapTo(column->widget(), QPoint(0, 0)).y(); };
    testsupport::click(frame->navigation(), frame->navEntryRect(index).center());
    int left = -1;
    if (userWheels) {
        // The wheel turn comes right after the jump click, and the scroll value it leaves is kept
        // for the comparison at the end.
        testsupport::wheel(column->viewport(), -1, QPoint(4, 24));
        left = bar->value();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(staffInTopHalf(), kWaitMs);
    }
    // Taken before the add-ons land, so the growth of the section above can be measured against
    // it.
    const int topBefore = staffTop();
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // The add-ons' rows push the section down by more than a screen.
    QTRY_VERIFY_WITH_TIMEOUT(staffTop() > topBefore + column->viewport()->height(), kWaitMs);
    if (userWheels) {
        // A jump's length: a jump that still followed would have moved the column by then.
        QTest::qWait(booking::BookingEditorScaffold::kJumpMs * 2);
        // The scroll stays where the wheel left it, and the moved section is no longer in the
        // upper half.
        QCOMPARE(bar->value(), left);
        QVERIFY(!staffInTopHalf());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(staffInTopHalf(), kWaitMs);
    }
}

// Service 2 is opened and saved unchanged while every write is set to fail; then a price edit and
// its undo check the dirty mark.
void TstServiceEditor::unchangedSavesNothing()
{
    auto page = open(2);
    QVERIFY(!page->model()->dirty());
    // Every write would fail; an unchanged service sends none and closes.
    setSwitches(R"({"booking_fault":"500"})");
    std::optional<std::optional<Service>> closed;
    connect(page.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { closed = s; });
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, 2000));
    // The finished service equals the stored one as it would be sent, even though every write
    // would have failed.
    QCOMPARE(bodyOf(**closed), bodyOf(*m_store->serviceById(2)));
    // Changing a value and changing it back clears the mark again.
    setSwitches("{}");
    auto again = open(2);
    // The page compares against the stored price, 2800 here, so typing it back clears the mark.
    again->priceField()->field()->setText(u"2900"_s);
    QVERIFY(again->frame()->dirty());
    again->priceField()->field()->setText(u"2800"_s);
    QVERIFY(!again->frame()->dirty());
}

void TstServiceEditor::resourceOrderIsDirty()
{
    QJsonArray services = QJsonDocument::fromJson(seeded(u"services"_s).toUtf8()).array();
    QJsonObject cut = services.at(0).toObject();
    // The stored ids are out of order and include 99, which is no known resource.
    cut[u"resource_ids"_s] = QJsonArray{3, 1, 99};
    services[0] = cut;
    putKv(u"services"_s, QString::fromUtf8(QJsonDocument(services).toJson(QJsonDocument::Compact)));
    m_store->loadMeta();
    QVERIFY(QTest::qWaitFor([&] { return m_store->serviceById(1)->resourceIds.contains(99); }, kWaitMs));
    auto page = open(1);
    // The draft keeps only known ids, in the order 1, 3, which differs from what is stored, so the
    // page opens already changed.
    QVERIFY(page->model()->infoDirty());
    QCOMPARE(page->model()->draft().resourceIds, (QList<qint64>{1, 3}));
    std::optional<std::optional<Service>> closed;
    connect(page.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { closed = s; });
    page->save();
    QVERIFY(QTest::qWaitFor([&] { return closed.has_value(); }, kWaitMs));
    // Saving writes the cleaned list back.
    QCOMPARE(storedList(u"services"_s).at(0)[u"resource_ids"].toArray(), (QJsonArray{1, 3}));
}

void TstServiceEditor::resourceChipDots()
{
    // Each resource chip carries a dot in the resource's own colour.
    auto page = open(1);
    // Chips are grouped by resource type, each chip is named by its resource id, and the dot's
    // colour is written as its lowercase hex name.
    const QList<std::pair<QString, QString>> expected{
        {u"serviceResources_staff"_s, u"1=#2f6fde 2=#e8590c 3=#c2255c 6=#5c940d"_s},
        {u"serviceResources_room"_s, u"4=#7048e8"_s},
        {u"serviceResources_seat"_s, u"5=#0b7285"_s},
        {u"serviceResources_equipment"_s, u"7=#f2a900"_s},
    };
    for (const auto &[name, dots] : expected) {
        auto *chips = page->findChild<kit::ChoiceChips *>(name);
        QVERIFY2(chips, qPrintable(name));
        QStringList seen;
        for (auto *chip : chips->findChildren<kit::ChoiceChip *>())
            seen << chip->objectName() + u'=' + (chip->dot() ? chip->dot()->name() : u"none"_s);
        QCOMPARE(seen.join(u' '), dots);
    }
}

void TstServiceEditor::resourcePickerInPlace()
{
    auto page = open(1);
    // QPointer turns null if its widget is deleted, so the checks after each tap show that the
    // chips and the select-all button were updated, not rebuilt.
    QPointer<kit::ChoiceChips> staff = page->findChild<kit::ChoiceChips *>(u"serviceResources_staff"_s);
    QPointer<QAbstractButton> all = page->findChild<QAbstractButton *>(u"serviceTypeAll_staff"_s);
    QVERIFY(staff && all);
    QCOMPARE(staff->selected(), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(all->text(), u"全選"_s);
    // Reads the sentence that starts with the chosen count, up to the first full stop.
    const auto chosenLine = [&] {
        for (auto *t : page->findChildren<QLabel *>())
            if (t->text().startsWith(u"已選"_s))
                return t->text().section(u'。', 0, 0);
        return QString();
    };
    const auto noneShown = [&] {
        auto *none = page->findChild<QWidget *>(u"serviceNoResource"_s);
        return none && none->isVisibleTo(page.get());
    };
    QCOMPARE(chosenLine(), u"已選 3 個"_s);
    // Each tap changes the draft; the same chips and buttons show it.
    staff->chip(u"1"_s)->click();
    // Runs pending deferred deletions now, so a widget scheduled for deletion by the tap is gone
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(staff && all);
    QCOMPARE(page->model()->inputs().resources, (QSet<qint64>{2, 3}));
    QCOMPARE(staff->selected(), (QStringList{u"2"_s, u"3"_s}));
    QCOMPARE(chosenLine(), u"已選 2 個"_s);
    // Select all picks every staff chip, id 6 included, and the button turns into select none.
    all->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(staff && all);
    QCOMPARE(staff->selected(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"6"_s}));
    QCOMPARE(all->text(), u"全不選"_s);
    QCOMPARE(chosenLine(), u"已選 4 個"_s);
    QVERIFY(!noneShown());
    all->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(staff && all);
    QVERIFY(staff->selected().isEmpty());
    QCOMPARE(all->text(), u"全選"_s);
    QCOMPARE(chosenLine(), u"已選 0 個"_s);
    // With no resource left, the no-resource notice shows.
    QVERIFY(noneShown());
}

void TstServiceEditor::extrasOnNewAndOldWorkers()
{
    // Newer Worker: a stored service round-trips unchanged; a new one carries
    // the three keys.
    {
        auto page = open(1);
        // A stored service opened and left alone builds the same body as the stored one.
        QCOMPARE(bodyOf(page->model()->draft()), bodyOf(*m_store->serviceById(1)));
        QVERIFY(page->sectionTitles().contains(u"方案"_s));
        QVERIFY(page->sectionTitles().contains(u"人員分價"_s));
        QVERIFY(page->frame()->findChild<booking::ServiceComboPreview *>());
        auto fresh = open(std::nullopt);
        const QJsonObject body = fresh->model()->draft().toJson();
        // A new service's body carries all three extras keys.
        QVERIFY(body.contains(u"variants"_s) && body.contains(u"addon_ids"_s) && body.contains(u"staff_adjust"_s));
    }
    // Older Worker: the upgrade section and no extras in the body.
    const auto status = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'status'"_s, {});
    putKv(u"status"_s, u"{\"version\":\"0.8.9\"}"_s);
    const auto restore = qScopeGuard([&] {
        if (status)
            putKv(u"status"_s, *status);
        else
            m_standin->removeKv(u"status"_s);
    });
    // A separate sign-in gets its own controller, which reads the changed status; m_store keeps
    // what it read at the start.
    testsupport::Member old = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s,
                                                        m_standin->demoPassword());
    const auto release = qScopeGuard([&] { old.reset(); });
    bool cloud = false;
    old.controller->refreshCloud(nullptr, [&] { cloud = true; });
    QVERIFY(QTest::qWaitFor([&] { return cloud; }, kWaitMs));
    core::BookingData store(old.controller.get(), old.api.get());
    // Waits until the version is known and the store reports no combination pricing, the state the
    // page then adapts to.
    QVERIFY(QTest::qWaitFor([&] { return !store.workerVersion().isEmpty() && !store.hasCombinationPricing(); }, kWaitMs));
    store.loadMeta();
    QVERIFY(QTest::qWaitFor([&] { return store.loaded(); }, kWaitMs));
    ServiceEditorPage page(&store, store.serviceById(1));
    // On this Worker the section list has no separate variants or staff pricing sections.
    QCOMPARE(page.sectionTitles(),
             (QStringList{u"基本資料"_s, u"方案與加選"_s, u"預約方式"_s, u"時段設定"_s, u"預約表單"_s, u"可預約時段"_s, u"預覽"_s}));
    const QJsonObject body = page.model()->draft().toJson();
    // The body leaves out all three extras keys, and no combination preview is made.
    QVERIFY(!body.contains(u"variants"_s) && !body.contains(u"addon_ids"_s) && !body.contains(u"staff_adjust"_s));
    QVERIFY(!page.findChild<booking::ServiceComboPreview *>());
}

void TstServiceEditor::formQuestionChoices()
{
    auto page = open(3);
    ServiceEditorModel *m = page->model();
    auto *choice = page->findChild<kit::SegmentedControl *>(u"serviceFormChoice"_s);
    // Service 3 asks every form question: the choice shows all, and the draft holds no key list.
    QCOMPARE(choice->current(), u"all"_s);
    QVERIFY(!m->draft().formFieldKeys);
    choice->setCurrent(u"pick"_s);
    // The signal is emitted by hand after setCurrent, because the page acts on changed.
    Q_EMIT choice->changed(u"pick"_s);
    // Switching to pick fills the list with all four keys, so the questions asked stay the same
    // until boxes are unticked.
    QCOMPARE(*m->draft().formFieldKeys, (QStringList{u"hair_length"_s, u"allergy"_s, u"birthday"_s, u"referral"_s}));
    for (const QString &key : {u"hair_length"_s, u"allergy"_s, u"birthday"_s, u"referral"_s}) {
        QCheckBox *box = nullptr;
        // Boxes flagged gone are skipped, so the box found is the one in use.
        for (auto *b : page->findChildren<QCheckBox *>(u"serviceFormKey_"_s + key))
            if (!b->property("gone").toBool())
                box = b;
        QVERIFY(box && box->isChecked());
        box->setChecked(false);
    }
    // Unticking the last box moves the choice to none, which is sent as an empty array rather than
    // left out.
    QCOMPARE(choice->current(), u"none"_s);
    QCOMPARE(*m->draft().formFieldKeys, QStringList{});
    QCOMPARE(m->draft().toJson().value(u"form_field_keys"_s), QJsonValue(QJsonArray{}));
    Q_EMIT choice->changed(u"all"_s);
    // Back on all, the key is sent as null.
    QVERIFY(m->draft().toJson().value(u"form_field_keys"_s).isNull());
}

void TstServiceEditor::stepperAtTheFrame_data()
{
    QTest::addColumn<QString>("stepper");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("width");
    const QList<std::tuple<const char *, const char *, QString, QString, int>> rows{
        {"serviceDuration", "duration_min", u"30 分鐘"_s, u"35 分鐘"_s, 35},
        {"serviceBefore", "buffer_before", u"無"_s, u"5 分鐘"_s, 5},
        {"serviceAfter", "buffer_after", u"無"_s, u"5 分鐘"_s, 5},
        {"serviceCapacity", "capacity", u"2 位"_s, u"3 位"_s, 3},
        {"serviceMaxQty", "max_quantity", u"2 位"_s, u"3 位"_s, 3},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto &[stepper, key, before, after, stored] = rows.at(i);
        // Each stepper is paired with one width from kUserWidths in turn, so the five rows cover
        // the widths without a full cross product.
        const int width = testsupport::kUserWidths.at(size_t(i) % testsupport::kUserWidths.size());
        QTest::addRow("%s at %d", stepper, width) << QString::fromLatin1(stepper) << QString::fromLatin1(key) << before
                                                 << after << stored << width;
    }
}

// One stepper step is taken through the full round: the unsaved mark, the leave question, stepping
// back, Ctrl+S, and a discarded step that must send nothing.
void TstServiceEditor::stepperAtTheFrame()
{
    QFETCH(QString, stepper);
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, stored);
    QFETCH(int, width);
    // A direct service of 30 minutes, no gaps, two places, two a booking,
    // with its own hours so that it saves.
    QJsonArray services = QJsonDocument::fromJson(seeded(u"services"_s).toUtf8()).array();
    for (qsizetype i = 0; i < services.size(); ++i) {
        QJsonObject o = services.at(i).toObject();
        if (o[u"id"_s].toInteger() != 2)
            continue;
        o[u"resource_mode"_s] = u"none"_s;
        o[u"duration_min"_s] = 30;
        o[u"buffer_before"_s] = 0;
        o[u"buffer_after"_s] = 0;
        o[u"capacity"_s] = 2;
        o[u"max_quantity"_s] = 2;
        services[i] = o;
    }
    putKv(u"services"_s, QString::fromUtf8(QJsonDocument(services).toJson(QJsonDocument::Compact)));
    QJsonArray schedules = QJsonDocument::fromJson(seeded(u"schedules"_s).toUtf8()).array();
    schedules.append(QJsonObject{{u"owner_type"_s, u"service"_s},
                                 {u"owner_id"_s, 2},
                                 {u"items"_s, QJsonDocument::fromJson(kOwnHours).array()}});
    // Own hours let the direct service pass the check that a direct booking needs hours.
    putKv(u"schedules"_s, QString::fromUtf8(QJsonDocument(schedules).toJson(QJsonDocument::Compact)));
    m_store->loadMeta();
    // Waits until the store has reloaded the rewritten service.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->serviceById(2)->resourceMode == ResourceMode::none, kWaitMs);
    // Reads the field under test from the server's stored list, or -1 when service 2 is missing.
    const auto storedValue = [&] {
        for (const QJsonValue &v : storedList(u"services"_s))
            if (v[u"id"].toInteger() == 2)
                return int(v[key].toInteger());
        return -1;
    };

    auto page = open(2, width);
    // Installs the Ctrl+S shortcut on the page; the window must be active for the key press to
    // reach it.
    kit::SaveKey::install(page.get());
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    std::optional<std::optional<Service>> closed;
    connect(page.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { closed = s; });
    booking::BookingEditorScaffold *frame = page->frame();
    auto *box = page->findChild<booking::BookingStepperBase *>(stepper);
    QVERIFY(box);
    testsupport::scrollIntoView(box);
    QVERIFY(testsupport::byText(box, before));
    // Unsaved means both the visible mark on the frame and the form's dirty state.
    const auto unsaved = [&] { return frame->unsavedMark()->isVisible() && frame->form()->unsaved()->dirty(); };
    const auto leaveQuestion = [] { return testsupport::byTextAnywhere(kit::UnsavedChanges::kQuestion); };

    // A step is an unsaved change: leaving asks first, and staying keeps it.
    testsupport::click(box->plusButton());
    QTRY_VERIFY(testsupport::byText(box, after));
    QVERIFY(unsaved());
    // Closing with an unsaved step shows the leave question, and cancelling it keeps the page and
    // the step.
    testsupport::click(frame->closeButton());
    QTRY_VERIFY(leaveQuestion());
    QVERIFY(testsupport::clickText(leaveQuestion()->window(), u"取消"_s));
    QTRY_VERIFY(!leaveQuestion());
    // The window is the user's again once the question is gone.
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QVERIFY(!closed);
    QVERIFY(testsupport::byText(box, after));
    QVERIFY(unsaved());

    // Stepping back is no change.
    testsupport::click(box->minusButton());
    QTRY_VERIFY(testsupport::byText(box, before));
    QVERIFY(!unsaved());

    // Ctrl+S saves the step.
    testsupport::click(box->plusButton());
    QTRY_VERIFY(unsaved());
    testsupport::key(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(closed.has_value(), kWaitMs);
    QVERIFY(closed->has_value());
    QCOMPARE(storedValue(), stored);

    // Another step, left by discarding it: nothing is sent.
    page.reset();
    m_store->loadMeta();
    QTRY_VERIFY_WITH_TIMEOUT(m_store->serviceById(2)->toJson().value(key).toInteger() == stored, kWaitMs);
    auto again = open(2, width);
    auto *next = again->findChild<booking::BookingStepperBase *>(stepper);
    testsupport::scrollIntoView(next);
    QVERIFY(testsupport::byText(next, after));
    std::optional<std::optional<Service>> left;
    connect(again.get(), &ServiceEditorPage::finished, this, [&](const std::optional<Service> &s) { left = s; });
    testsupport::click(next->minusButton());
    QTRY_VERIFY(testsupport::byText(next, before));
    testsupport::click(again->frame()->closeButton());
    QTRY_VERIFY(leaveQuestion());
    // Discarding closes the page with no service, and the stored value stays the saved one.
    QVERIFY(testsupport::clickText(leaveQuestion()->window(), kit::UnsavedChanges::kDiscard));
    QTRY_VERIFY(left.has_value());
    QVERIFY(!left->has_value());
    QCOMPARE(storedValue(), stored);
}

void TstServiceEditor::slotRules()
{
    auto page = open(std::nullopt);
    ServiceEditorModel *m = page->model();
    // Shop limits on: neither is sent, whatever the hidden fields hold.
    page->noticeField()->field()->setText(u"15"_s);
    QVERIFY(!m->draft().minNoticeMinutes && !m->draft().maxDaysAhead);
    page->findChild<kit::ToggleSwitch *>(u"serviceUseShopLimits"_s)->setChecked(false);
    page->noticeField()->field()->setText(u"0"_s);
    page->maxDaysField()->field()->setText(u"365"_s);
    // Once the limits are off, even 0 minutes of notice is sent as a value, not left absent.
    QCOMPARE(m->draft().minNoticeMinutes, std::optional<qint64>(0));
    QCOMPARE(m->draft().maxDaysAhead, std::optional<qint64>(365));
    // The custom interval takes 5 to 240 only.
    const auto dialogOpen = [&] {
        for (auto *d : page->window()->findChildren<kit::AppDialog *>(u"serviceIntervalDialog"_s))
            if (d->isVisible())
                return d;
        return static_cast<kit::AppDialog *>(nullptr);
    };
    // 4 and 241 are refused and leave the dialog open for the next try; 45 is accepted and closes
    // it.
    for (const QString &typed : {u"4"_s, u"241"_s, u"45"_s}) {
        if (!dialogOpen())
            page->customInterval();
        kit::AppDialog *dialog = dialogOpen();
        QVERIFY(dialog);
        dialog->findChild<booking::ServiceField *>(u"serviceIntervalField"_s)->field()->setText(typed);
        dialog->findChild<QAbstractButton *>(u"serviceIntervalOk"_s)->click();
        QCOMPARE(dialogOpen() != nullptr, typed != "45"_L1);
    }
    // The accepted value becomes the interval, and the custom chip is selected and labelled with
    // it.
    QCOMPARE(m->inputs().interval, 45);
    auto *chips = page->findChild<kit::ChoiceChips *>(u"serviceInterval"_s);
    QCOMPARE(chips->selected(), QStringList{u"custom"_s});
    QCOMPARE(chips->chip(u"custom"_s)->text(), u"自訂：45 分"_s);
}

void TstServiceEditor::quickAddonIsTicked()
{
    auto page = open(3);
    ServiceEditorModel *m = page->model();
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>{1});
    QAbstractButton *create = nullptr;
    // Only the quick-create button that is shown and not flagged gone is used.
    for (auto *b : page->findChildren<QAbstractButton *>(u"addonQuickCreate"_s))
        if (!b->property("gone").toBool() && b->isVisibleTo(page.get()))
            create = b;
    QVERIFY(create);
    create->click();
    booking::AddonEditorDialog *editor = nullptr;
    // The add-on editor opens in its own top-level window, so every top-level window is searched
    // for up to 3 s.
    QVERIFY(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = w->findChild<booking::AddonEditorDialog *>(); e && e->isVisible())
                editor = e;
        return editor != nullptr;
    }, 3000));
    editor->nameField()->setText(u"熱油護髮"_s);
    QTest::keyClicks(editor->priceField()->editor(), u"950"_s);
    editor->saveButton()->click();
    // Made in the shop's list and ticked at the end of this service's order.
    QVERIFY(QTest::qWaitFor([&] { return m->extras()->chosenAddonIds().size() == 2; }, kWaitMs));
    QCOMPARE(m_store->catalogue().addonById(m->extras()->chosenAddonIds().last())->name, u"熱油護髮"_s);
    QVERIFY(page->frame()->dirty());
}

void TstServiceEditor::addonTicks()
{
    auto page = open(3);
    ServiceEditorModel *m = page->model();
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>{1});
    ServiceAddonTicks *ticks = page->addonsSection()->ticks();
    QVERIFY(ticks);
    // One painted row per add-on of the shop, in the shop's order.
    QList<qint64> ids;
    for (const Addon &a : m_store->catalogue().addons())
        ids << *a.id;
    QVERIFY(ids.size() >= 2);
    // The ticks widget paints one fixed-height row per shop add-on, so its height is the count
    // times kRowHeight.
    QCOMPARE(ticks->height(), int(ids.size()) * ServiceAddonTicks::kRowHeight);
    const int ticked = int(ids.indexOf(1));
    // other is an add-on that is not the ticked id 1.
    const int other = ticked == 0 ? 1 : 0;
    // A click anywhere on a row ticks it, at the end of the order; again unticks.
    QTest::mouseClick(ticks, Qt::LeftButton, {}, ticks->rowRect(other).center());
    QCOMPARE(m->extras()->chosenAddonIds(), (QList<qint64>{1, ids.at(other)}));
    QVERIFY(page->frame()->dirty());
    // A second click, near the row's corner, unticks it, since the whole row is the target.
    QTest::mouseClick(ticks, Qt::LeftButton, {}, ticks->rowRect(other).topLeft() + QPoint(2, 2));
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>{1});
    // The keys: Home, Down and End move; Space and Enter tick the current row.
    ticks->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ticks, Qt::Key_End);
    QCOMPARE(ticks->current(), int(ids.size()) - 1);
    QTest::keyClick(ticks, Qt::Key_Home);
    QCOMPARE(ticks->current(), 0);
    // Down steps from the first row to the ticked row's index.
    for (int i = 0; i < ticked; ++i)
        QTest::keyClick(ticks, Qt::Key_Down);
    QCOMPARE(ticks->current(), ticked);
    QTest::keyClick(ticks, Qt::Key_Space);
    // Space unticks add-on 1 and leaves none; Return ticks it again.
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>());
    QTest::keyClick(ticks, Qt::Key_Return);
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>{1});
    // Back to the state it opened with, the page is no longer dirty.
    QVERIFY(!page->frame()->dirty());
    // While saving, the rows hold still.
    ticks->setEnabled(false);
    QTest::mouseClick(ticks, Qt::LeftButton, {}, ticks->rowRect(other).center());
    QCOMPARE(m->extras()->chosenAddonIds(), QList<qint64>{1});
}

void TstServiceEditor::addonRowsReadAsTheAddonsPage()
{
    // The rows say what the add-ons page says of each add-on: no extra time
    // as "不加時間", the staff it is limited to by name, no description.
    putKv(u"addons"_s,
          uR"([{"id":1,"name":"深層護髮","description":"結構式護髮","duration_min":30,"price":800,"resource_ids":[],"active":true,"sort":0},
              {"id":4,"name":"編髮造型","description":"新娘與活動編髮","duration_min":30,"price":600,"resource_ids":[1,3],"active":true,"sort":10},
              {"id":5,"name":"小禮物","description":"","duration_min":0,"price":0,"resource_ids":[],"active":true,"sort":20}])"_s);
    // The store reloads the add-ons before the page opens, so the rows are built from this list.
    bool loaded = false;
    m_store->loadAddons(this, [&](const core::ApiResult<QList<Addon>> &) { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    auto page = open(3);
    auto *rows = page->findChild<booking::ServiceAddonRows *>();
    QVERIFY(rows);
    QStringList shown;
    for (int i = 0; i < rows->rowCount(); ++i)
        shown << rows->data(rows->index(i), Qt::DisplayRole).toString();
    // Each row joins name, added time, price and staff with a middle dot; resources 1 and 3 appear
    // by name, 0 minutes as no added time and a 0 price as free.
    QCOMPARE(shown, (QStringList{u"深層護髮・+30 分鐘・+NT$800・不限人員"_s,
                                 u"編髮造型・+30 分鐘・+NT$600・限 林小安、王詩涵"_s,
                                 u"小禮物・不加時間・免費・不限人員"_s}));
}

void TstServiceEditor::scheduleSectionMarksRequired()
{
    // A direct booking needs its own hours: the section carries the mark;
    // a service booked through resources does not.
    auto page = open(std::nullopt);
    auto *section = page->findChild<QWidget *>(u"serviceScheduleSection"_s);
    QVERIFY(section);
    page->model()->edit([](auto &i) { i.mode = ResourceMode::none; });
    // Scrolled into view so the mark's text can be found as it is shown.
    testsupport::scrollIntoView(section);
    QTRY_VERIFY(testsupport::byText(section, u"必填"_s));
    page->model()->edit([](auto &i) { i.mode = ResourceMode::choose; });
    QTRY_VERIFY(!testsupport::byText(section, u"必填"_s));
}

void TstServiceEditor::staffLinesWhenShown()
{
    // Not made while the editor opens below them.
    {
        // A page that is never shown does not make its staff lines.
        ServiceEditorPage unshown(m_store.get(), m_store->serviceById(1));
        QVERIFY(!unshown.findChild<QWidget *>(u"staffLine_1"_s));
    }
    auto page = open(1);
    // The service's three staff once shown, 林小安 with her +NT$200.
    for (const QString &name : {u"staffLine_1"_s, u"staffLine_2"_s, u"staffLine_3"_s})
        QVERIFY2(page->findChild<QWidget *>(name), qPrintable(name));
    const auto priceOf = [&page](const QString &line) {
        return page->findChild<QWidget *>(line)->findChild<kit::TextField *>(u"staffPrice"_s);
    };
    // Staff 1 starts with the stored +200 price adjustment.
    QCOMPARE(priceOf(u"staffLine_1"_s)->text(), u"200"_s);
    QVERIFY(!page->frame()->dirty());
    // Typing into staff 2's price field reaches the model as text and marks the page dirty.
    QTest::keyClicks(priceOf(u"staffLine_2"_s)->editor(), u"150"_s);
    QCOMPARE(page->model()->extras()->staffRow(2).price, u"150"_s);
    QVERIFY(page->frame()->dirty());
}

void TstServiceEditor::variantsSection()
{
    auto page = open(std::nullopt);
    auto *section = page->variantsSection();
    ServiceEditorModel *m = page->model();
    m->edit([](auto &i) { i.duration = 90; });
    page->priceField()->field()->setText(u"1500"_s);
    // The first added row takes the service's 90 minutes; the second takes 90 + 30 = 120, with the
    // 1500 price copied.
    section->addButton()->click();
    section->addButton()->click();
    const auto rows = m->extras()->variants();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).duration, qint64(90));
    QCOMPARE(rows.at(1).duration, qint64(120));
    QCOMPARE(rows.at(1).price, qint64(1500));
    // At 12 rows the add button is disabled and states the maximum; removing one row restores it.
    while (m->extras()->rows().size() < 12)
        section->addButton()->click();
    QCOMPARE(section->addButton()->text(), u"方案最多 12 個"_s);
    QVERIFY(!section->addButton()->isEnabled());
    m->extras()->removeRow(m->extras()->rows().last().key);
    QCOMPARE(section->addButton()->text(), u"新增方案"_s);
    QVERIFY(section->addButton()->isEnabled());
    // Dragging the first row's handle below the last row puts it last.
    const int firstKey = m->extras()->rows().first().key;
    QWidget *handle = section->rowLine(firstKey)->findChild<QWidget *>(u"variantHandle"_s);
    QWidget *lastLine = section->rowLine(m->extras()->rows().last().key);
    QVERIFY(handle);
    QVERIFY(lastLine);
    QTest::qWait(50);
    // On a loaded machine the section grows to hold the rows just added a
    // few turns later, the rows squeezed meanwhile: drag once every row has
    // its height, as a user would see them.
    QTRY_VERIFY([&] {
        for (const auto &r : m->extras()->rows()) {
            QWidget *l = section->rowLine(r.key);
            if (!l || !l->isVisible() || l->height() < l->minimumSizeHint().height())
                return false;
        }
        return true;
    }());
    // Held by its grip through the window, as a mouse does: the last row
    // in sight, then the first one's grip.
    testsupport::scrollIntoView(lastLine);
    testsupport::scrollIntoView(handle);
    QVERIFY(testsupport::wholeInSight(handle));
    QVERIFY(testsupport::wholeInSight(lastLine));
    const QPoint grip = handle->rect().center();
    testsupport::moveTo(handle, grip);
    // Pressing and releasing on the grip without moving leaves the order as it was.
    testsupport::press(handle, grip);
    // The held row looks lifted until it is let go; let go where it was,
    // it stays.
    QVERIFY(section->rowLine(firstKey)->property("lifted").toBool());
    testsupport::release(handle, grip);
    QVERIFY(!section->rowLine(firstKey)->property("lifted").toBool());
    QCOMPARE(m->extras()->rows().first().key, firstKey);
    // The drop target is a point just above the bottom of the last row.
    const QPoint below(lastLine->width() / 2, lastLine->height() - 2);
    testsupport::drag(handle, grip, lastLine, below);
    QCOMPARE(m->extras()->rows().last().key, firstKey);
    QVERIFY(!section->rowLine(firstKey)->property("lifted").toBool());
    // The fields' checks show under the fields on saving.
    const int key = m->extras()->rows().first().key;
    QWidget *line = section->rowLine(key);
    // The row now first gets 7 minutes and has no name either, so saving shows both messages under
    // its fields.
    line->findChild<kit::TextField *>(u"variantMinutes"_s)->setText(u"7"_s);
    page->save();
    QCOMPARE(line->findChild<QLabel *>(u"variantMinutesError"_s)->text(), u"需為 5 的倍數"_s);
    QCOMPARE(line->findChild<QLabel *>(u"variantNameError"_s)->text(), u"請輸入名稱"_s);
    QVERIFY(m->errorText()->startsWith(u"請檢查標示紅字的欄位。"_s));
}

void TstServiceEditor::comboPreview()
{
    auto page = open(std::nullopt);
    ServiceEditorModel *m = page->model();
    page->priceField()->field()->setText(u"800"_s);
    auto *combo = page->frame()->findChild<booking::ServiceComboPreview *>();
    QVERIFY(combo);
    // With no variants or add-ons the preview has one tile, the service's own hour at 800.
    QCOMPARE(combo->tileTexts(), QStringList{u"只有一種組合 1 小時 NT$800"_s});
    QCOMPARE(combo->pillTexts(), (QStringList{u"沒有方案"_s, u"沒有加選"_s}));
    // Variants tie on minutes: the lower price is the shortest, the higher the longest.
    m->extras()->addRow(60, 900);
    m->extras()->addRow(60, 700);
    m->extras()->setRowName(m->extras()->rows().at(0).key, u"A"_s);
    m->extras()->setRowName(m->extras()->rows().at(1).key, u"B"_s);
    // Add-on 2 is ticked and, in the mode auto, staff 2 gets 15 extra minutes; the longest tile
    // sums the dearer variant, that staff member and the add-on to one hour thirty at NT$1,200.
    m->extras()->setAddon(2, true);
    m->edit([](auto &i) {
        i.mode = ResourceMode::auto_;
        i.resources = {1, 2};
        i.before = 10;
        i.after = 5;
    });
    m->extras()->staffRow(2);
    m->extras()->setStaffMinutes(2, u"15"_s);
    QCOMPARE(combo->tileTexts(), (QStringList{u"最短組合 1 小時 NT$700 B"_s,
                                              u"最長組合 1 小時 30 分 NT$1,200 A＋陳阿凱＋頭皮按摩"_s}));
    QCOMPARE(combo->pillTexts(), (QStringList{u"2 個方案"_s, u"1 個加選"_s, u"1 位人員分價"_s}));
}

void TstServiceEditor::previewTakesTheNewestAnswer()
{
    auto page = open(3);
    booking::ServicePreview *preview = page->previewSection()->preview();
    QVERIFY(preview);
    // Opening the page sends request 1 for the start date, and no earlier day is offered.
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading(); }, kWaitMs));
    QVERIFY(!preview->previousButton()->isEnabled());
    QCOMPARE(preview->requestNumber(), 1);
    const QDateTime start = preview->date();
    // Three quick days on; the first day's answer, a failure, is held until
    // the third day's has landed, and is dropped.
    const QString route = u"GET /v1/availability"_s;
    // The first next-day request is made to fail and is held; the switch is then cleared, so the
    // two requests after it succeed.
    setSwitches(R"({"booking_fault":{"mode":"500","method":"GET","path":"/v1/availability"}})");
    QVERIFY(m_standin->holdNext(route));
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    setSwitches("{}");
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    QCOMPARE(preview->requestNumber(), 4);
    QVERIFY(preview->loading());
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading(); }, kWaitMs));
    // The date shown is three days on, with slots from the last answer.
    QCOMPARE(preview->date(), start.addDays(3));
    QVERIFY(preview->slots());
    const QString shown = preview->stateText();
    // The held failure lands last and must be dropped: the state text is unchanged and nothing is
    // loading.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(!preview->loading());
    QCOMPARE(preview->stateText(), shown);
    QVERIFY(preview->previousButton()->isEnabled());
    // An unsaved edit: the warning shows, the request stays the stored service's.
    QVERIFY(!page->previewSection()->staleHint()->isVisibleTo(page.get()));
    // An unsaved change shows the stale hint, but the preview keeps asking about the stored
    // service and sends no new request.
    page->priceField()->field()->setText(u"1"_s);
    QVERIFY(page->previewSection()->staleHint()->isVisibleTo(page.get()));
    QCOMPARE(preview->requestNumber(), 4);
    // A new service previews nothing.
    auto fresh = open(std::nullopt);
    // A new service has nothing stored to ask about, so it gets no preview.
    QVERIFY(!fresh->previewSection()->preview());
}

void TstServiceEditor::previewResourceChoice()
{
    auto page = open(1);
    booking::ServicePreview *preview = page->previewSection()->preview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading() && preview->slots(); }, kWaitMs));
    // Tomorrow: today's hours may be over.
    preview->nextButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading(); }, kWaitMs));
    booking::BookingChoiceField *box = preview->resourceBox();
    QVERIFY(box);
    QCOMPARE(box->label(), u"資源"_s);
    QCOMPARE(box->width(), 220);
    // The box lists all first, then the service's resources.
    QCOMPARE(box->entryTexts(), (QStringList{u"全部（不指定）"_s, u"林小安"_s, u"陳阿凱"_s, u"王詩涵"_s}));
    QCOMPARE(box->currentText(), u"全部（不指定）"_s);
    // Gathers the resource ids that are free in any slot of the day shown.
    const auto freeIds = [&] {
        QSet<qint64> ids;
        for (const models::AvailabilitySlot &slot : *preview->slots())
            for (qint64 id : slot.resourceIds)
                ids.insert(id);
        return ids;
    };
    QVERIFY(freeIds().size() > 1);
    // A resource chosen from the menu: the Worker is asked for that one only.
    box->openMenu();
    QMenu *menu = box->menu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 4);
    QVERIFY(menu->actions().at(0)->isChecked());
    const int before = preview->requestNumber();
    // Choosing the second resource sends one new request, and the free slots then name only id 2.
    menu->actions().at(2)->trigger();
    QCOMPARE(box->currentText(), u"陳阿凱"_s);
    QCOMPARE(preview->requestNumber(), before + 1);
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading(); }, kWaitMs));
    QVERIFY(!preview->slots()->isEmpty());
    QCOMPARE(freeIds(), QSet<qint64>{2});
    // The arrow keys step through the entries; back to all, no resource is sent.
    box->setFocus();
    // Each of the two Up presses sends a request, ending back on all.
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentText(), u"全部（不指定）"_s);
    QCOMPARE(preview->requestNumber(), before + 3);
    QVERIFY(QTest::qWaitFor([&] { return !preview->loading(); }, kWaitMs));
    QVERIFY(freeIds().size() > 1);
    // Already at the first entry: nothing is sent.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(preview->requestNumber(), before + 3);
}

void TstServiceEditor::pictureLoader()
{
    using L = core::net::PictureLoader;
    // Only https addresses pass the service picture rule; http and file addresses are refused.
    const auto &rule = L::kServicePicture;
    QVERIFY(L::fetchable(u"https://a.tw/x.png"_s, rule));
    QVERIFY(!L::fetchable(u"http://a.tw/x.png"_s, rule));
    QVERIFY(!L::fetchable(u"file:///etc/passwd"_s, rule));
    QVERIFY(L::decode("not a picture", rule).isNull());
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
    }
    // A 2000 by 1000 picture comes out at 640 by 320: the long side is limited and the shape is
    // kept.
    QCOMPARE(L::decode(png, rule).size(), QSize(640, 320));
    // The stand-in speaks no TLS: the fetch fails and is remembered.
    const QString address = m_standin->baseUrl().replace(u"http://"_s, u"https://"_s) + u"/x.png"_s;
    L::instance().request(address, rule);
    QCOMPARE(L::instance().state(address, rule), L::State::loading);
    QVERIFY(QTest::qWaitFor([&] { return L::instance().state(address, rule) == L::State::failed; }, kWaitMs));
    // An address the rule refuses goes straight to failed without loading.
    L::instance().request(u"http://a.tw/x.png"_s, rule);
    QCOMPARE(L::instance().state(u"http://a.tw/x.png"_s, rule), L::State::failed);
}

void TstServiceEditor::demoCatalogue()
{
    // A second server, started with the demo catalogue option, is read straight from its storage.
    testsupport::StandinProcess demo{QStringLiteral(RAVOSK_STANDIN_BIN)};
    const QString started = demo.start({u"--demo-catalogue"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const auto json = demo.sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'services'"_s, {});
    QVERIFY(json);
    QStringList facts;
    // Each service is summed up as its name plus a word for each notable setting; a service with
    // no active flag counts as active.
    for (const QJsonValue &v : QJsonDocument::fromJson(json->toUtf8()).array()) {
        QString fact = v[u"name"].toString();
        if (!v[u"active"].toBool(true))
            fact += u" stopped"_s;
        if (v[u"approval"].toString() == "manual"_L1)
            fact += u" approval"_s;
        if (!v[u"window_to"].toString().isEmpty())
            fact += u" window"_s;
        if (v[u"resource_mode"].toString() != "none"_L1 && v[u"resource_ids"].toArray().isEmpty())
            fact += u" no resources"_s;
        if (!v[u"staff_adjust"].toObject().isEmpty())
            fact += u" staff pricing"_s;
        facts << fact;
    }
    // The demo seeds the services in this order, with one each for the stopped, approval, window
    // and no-resources cases.
    QCOMPARE(facts, (QStringList{u"女生剪髮 staff pricing"_s, u"染髮 staff pricing"_s, u"燙髮"_s, u"頭皮養護"_s,
                                 u"髮質諮詢"_s, u"夏日限定・頭皮涼感 SPA window"_s, u"新娘造型試妝 approval"_s,
                                 u"男士快剪 stopped"_s, u"頭皮檢測體驗 no resources"_s}));
}

void TstServiceEditor::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Skipped unless the environment variable names a directory.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // For each theme and three widths, the top of service 1, a variant held by its handle, and six
    // views scrolled 1000 pixels apart are saved.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1400, 1000, 800}) {
            auto page = open(1, width);
            page->resize(width, 1100);
            QTest::qWait(300);
            const QString name = u"%1/service_editor_%2_%3"_s.arg(dir).arg(width).arg(dark ? u"dark"_s : u"light"_s);
            QVERIFY(page->grab().save(name + u"_top.png"_s));
            if (auto *variants = page->variantsSection(); variants && !page->model()->extras()->rows().isEmpty()) {
                QWidget *line = variants->rowLine(page->model()->extras()->rows().first().key);
                QWidget *handle = line->findChild<QWidget *>(u"variantHandle"_s);
                testsupport::scrollIntoView(handle);
                testsupport::press(handle);
                QVERIFY(variants->grab().save(name + u"_variant_held.png"_s));
                testsupport::release(handle);
            }
            auto *scroll = page->frame()->column();
            for (int i = 1; i <= 6; ++i) {
                scroll->verticalScrollBar()->setValue(i * 1000);
                QTest::qWait(120);
                QVERIFY(page->grab().save(name + u"_%1.png"_s.arg(i)));
            }
        }
        // A new service in the mode auto.
        auto fresh = open(std::nullopt, 1400);
        fresh->model()->edit([](auto &i) { i.mode = ResourceMode::auto_; });
        QTest::qWait(200);
        QVERIFY(fresh->grab().save(u"%1/service_editor_new_%2.png"_s.arg(dir).arg(dark ? u"dark"_s : u"light"_s)));
    }
    // The section with the demo's further services, wide and narrow.
    testsupport::StandinProcess demo{QStringLiteral(RAVOSK_STANDIN_BIN)};
    QCOMPARE(demo.start({u"--demo-catalogue"_s}), QString());
    testsupport::Member member = testsupport::signInMember(demo.baseUrl(), u"owner@example.com"_s, demo.demoPassword());
    const auto release = qScopeGuard([&] { member.reset(); });
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        core::BookingData store(member.controller.get(), member.api.get());
        for (int width : {1400, 600}) {
            booking::BookingServicesTab tab(&store);
            tab.resize(width, 1300);
            tab.show();
            // The tab is shot once all nine demo services are listed.
            QVERIFY(QTest::qWaitFor([&] { return tab.model()->rowCount() == 9; }, kWaitMs));
            QTest::qWait(200);
            QVERIFY(tab.grab().save(u"%1/services_section_%2_%3.png"_s.arg(dir).arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
    }
}

QTEST_MAIN(TstServiceEditor)
#include "tst_service_editor.moc"
