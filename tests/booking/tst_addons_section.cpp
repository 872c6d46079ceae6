// The add-ons section against the stand-in: the seeded salon's rows, the
// notice on an older Worker, what a user without "settings" can do, the
// editor's checks and a save whose reload failed, a delete's question; the
// import's candidates by table, its run, and a run that stopped halfway
// against a canned Worker whose list never follows. Screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "booking_fixture.h"
#include "canned_http_server.h"
#include "features/booking/data/booking_store.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/booking/catalogue/addon_import_dialog.h"
#include "features/booking/catalogue/booking_addons_tab.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "user_input.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;
using Canned = testsupport::CannedHttpServer;

namespace {

using bookingtest::kWaitMs;

// A service that picks a resource from 1 and 2; candidates() checks that every import candidate
// carries those ids on.
Service service(qint64 id, const QString &name, QList<ServiceVariant> variants = {}, qint64 minutes = 30,
                qint64 price = 500)
{
    Service s;
    s.id = id;
    s.name = name;
    s.durationMin = minutes;
    s.price = price;
    s.variants = std::move(variants);
    s.resourceMode = ResourceMode::choose;
    s.resourceIds = {1, 2};
    return s;
}

// A variant with no id gets its key from its name instead, as "s12v長髮" shows.
ServiceVariant variant(std::optional<qint64> id, const QString &name, qint64 minutes = 30)
{
    ServiceVariant v;
    v.id = id;
    v.name = name;
    v.duration = minutes;
    v.price = 100;
    return v;
}

// Joins visible label texts with '|'; isVisibleTo(w) counts labels visible within w even when w
// itself is not on screen.
QString labelsIn(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    return out.join(u'|');
}

} // namespace

class TstAddonsSection : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsAndFacts();
    void olderWorkerShowsTheNotice();
    void withoutSettingsReadOnly();
    void editorChecks_data();
    void editorChecks();
    void staffChipsCarryColours();
    void descriptionGrows_data();
    void descriptionGrows();
    void saveWhoseReloadFailedCloses();
    void conflictReloadsWhatItSays();
    void minutesAndPriceLevel_data();
    void minutesAndPriceLevel();
    void deleteSaysWhoOffersIt();

    void candidates_data();
    void candidates();
    void problems_data();
    void problems();
    void selectAllAndRun();
    void runStoppedHalfwayNeverMakesAgain();

    void screenshots();

private:
    booking::BookingAddonsTab *openTab(core::BookingData *store, int width = 1200);
    int storedAddons() const;
    kit::AppDialog *openDialog(const QString &name) const;

    // Hides SectionTest::m_window, so cleanup drops this one itself before closeAll drops the base
    // one.
    std::unique_ptr<QWidget> m_window;
};

void TstAddonsSection::initTestCase()
{
    // Only the add-ons row is snapshotted; the cases that change it get it back before the next
    // case.
    startSalon({u"addons"_s});
}

void TstAddonsSection::init()
{
    // The status row is cleared too, so an older Worker version set by one case does not carry
    // over; the owner's status is then read again before the store is made.
    restoreSeeded({u"status"_s, u"addons_fail_next_get"_s});
    bool done = false;
    m_owner.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    newStore();
    // A window with no layout: tabs become plain children, sized by openTab.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1200, 900);
    m_window->show();
}

void TstAddonsSection::cleanup()
{
    // This class's own window goes first; closeAll then clears the switches and the status row.
    m_window.reset();
    closeAll({u"status"_s});
}

void TstAddonsSection::cleanupTestCase()
{
    stopSalon();
}

int TstAddonsSection::storedAddons() const
{
    // The same count as in the writes test: -1 when the row is missing.
    const auto n = m_standin->sqlText(
        u"SELECT json_array_length(json) FROM kv WHERE workspace_id = 1 AND name = 'addons'"_s, {});
    return n ? n->toInt() : -1;
}

kit::AppDialog *TstAddonsSection::openDialog(const QString &name) const
{
    // Only a visible dialog with that object name counts, so a closed dialog reads as nullptr.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<kit::AppDialog *>(w); d && d->objectName() == name && d->isVisible())
            return d;
    return nullptr;
}

booking::BookingAddonsTab *TstAddonsSection::openTab(core::BookingData *store, int width)
{
    m_window->resize(width, 900);
    // The tab is a child of m_window and is deleted with it in cleanup, unless a case deletes it
    // first.
    auto *tab = new booking::BookingAddonsTab(store, m_window.get());
    tab->resize(width, 900);
    tab->show();
    // All three must hold: the store's meta is loaded, the add-ons are loaded, and the tab is no
    // longer loading.
    testsupport::waitOrFail([&] { return store->loaded() && store->catalogue().addonsLoaded() && !tab->loading(); },
                            kWaitMs, "the section did not load");
    return tab;
}

// ---- section

void TstAddonsSection::rowsAndFacts()
{
    auto *tab = openTab(m_store.get());
    // The seeded salon has four add-ons, and the owner gets two header actions.
    QCOMPARE(tab->model()->rowCount(), 4);
    QCOMPARE(tab->findChild<kit::Text *>(u"addonsCount"_s)->text(), u"4 個加選項目"_s);
    QCOMPARE(tab->headerActions().size(), 2);
    // 深層護髮: 30 minutes, NT$800, offered by three services.
    QCOMPARE(booking::addonFactsText(tab->model()->addon(0), *m_store), u"+30 分鐘・+NT$800・不限人員"_s);
    QCOMPARE(tab->list()->servicesText(0), u"3 項服務：女生剪髮、染髮、燙髮"_s);
    // 編髮造型 only from two designers.
    QCOMPARE(booking::addonFactsText(tab->model()->addon(3), *m_store), u"+30 分鐘・+NT$600・限 林小安、王詩涵"_s);
    Addon free;
    free.name = u"加購"_s;
    // A default Addon has no added time, no price and no staff limit, and each part shows its own
    // text.
    QCOMPARE(booking::addonFactsText(free, *m_store), u"不加時間・免費・不限人員"_s);
    free.resourceIds = {2, 99};
    free.duration = 90;
    free.price = 1200;
    // 90 minutes become "1 小時 30 分", 1200 gets a thousands separator, and resource 99, unknown to
    // the salon, shows as "#99".
    QCOMPARE(booking::addonFactsText(free, *m_store), u"+1 小時 30 分・+NT$1,200・限 陳阿凱、#99"_s);
}

void TstAddonsSection::olderWorkerShowsTheNotice()
{
    // 0.8.5 is below the 0.9.0 that the notice asks for.
    QVERIFY(m_standin->setKv(u"status"_s, R"({"version":"0.8.5"})"));
    bool done = false;
    m_owner.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    core::BookingData store(m_owner.controller.get(), m_owner.api.get());
    QVERIFY(!store.hasCombinationPricing());
    // The tab is made directly rather than by openTab, whose wait for the add-ons would never end.
    auto *tab = new booking::BookingAddonsTab(&store, m_window.get());
    auto *notice = tab->findChild<booking::CombinationUpgradeView *>();
    QVERIFY(notice);
    QVERIFY(labelsIn(notice).contains(
        u"「加選項目」需要雲端客服 0.9.0 以上（目前 0.8.5）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s));
    QVERIFY(tab->headerActions().isEmpty());
    // Gives a load time to start, so the next check shows that none did.
    QTest::qWait(300);
    QVERIFY(!store.catalogue().addonsLoaded());
    // With no version known, the notice says "舊版" in its place.
    QCOMPARE(booking::CombinationUpgradeView::bodyText(u"候補名單"_s, QString()),
             u"「候補名單」需要雲端客服 0.9.0 以上（目前 舊版）。請在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s);
    delete tab;
}

void TstAddonsSection::withoutSettingsReadOnly()
{
    // A member without "settings", signed in for this case only and reset at its end.
    auto frontdesk =
        testsupport::signInMember(m_standin->baseUrl(), u"frontdesk@example.com"_s, m_standin->demoPassword());
    core::BookingData store(frontdesk.controller.get(), frontdesk.api.get());
    auto *tab = openTab(&store);
    QCOMPARE(tab->model()->rowCount(), 4);
    QVERIFY(tab->headerActions().isEmpty());
    // Both calls are refused: no editor opens and no row turns busy.
    tab->edit(tab->model()->addon(0));
    tab->setActive(tab->model()->addon(0), false);
    QVERIFY(!openDialog(u"addonEditorDialog"_s));
    QVERIFY(tab->busyIds().isEmpty());
    // A tap on a row opens nothing either.
    QTest::mouseClick(tab->list(), Qt::LeftButton, {}, QPoint(60, 20));
    QVERIFY(!openDialog(u"addonEditorDialog"_s));
    delete tab;
    frontdesk.reset();
}

void TstAddonsSection::editorChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("priceError");
    QTest::addColumn<qint64>("sentPrice");
    // sentPrice -1 means checked() gives nothing; otherwise it is the price that is sent.
    QTest::newRow("spaces only") << u"   "_s << u"100"_s << u"請輸入名稱"_s << QString() << qint64(-1);
    // Typing stops at eight digits.
    QTest::newRow("over the cap") << u"熱敷"_s << u"100000012"_s << QString() << u"請輸入 0–10,000,000"_s << qint64(-1);
    // The first eight digits of "100000002" make 10000000, the cap itself, while "100000012" above
    // stops at 10000001, one over.
    QTest::newRow("the cap") << u"熱敷"_s << u"100000002"_s << QString() << QString() << qint64(10000000);
    // An empty price sends 0, and the name is trimmed, which is why every valid row expects "熱敷".
    QTest::newRow("empty price") << u" 熱敷 "_s << QString() << QString() << QString() << qint64(0);
}

void TstAddonsSection::editorChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, nameError);
    QFETCH(QString, priceError);
    QFETCH(qint64, sentPrice);
    auto *tab = openTab(m_store.get());
    Q_UNUSED(tab);
    booking::AddonEditorDialog editor(m_store.get(), std::nullopt);
    editor.nameField()->setText(name);
    // The field is cleared before typing so that only the typed digits are in it.
    editor.priceField()->editor()->clear();
    QTest::keyClicks(editor.priceField()->editor(), price);
    const auto a = editor.checked();
    QCOMPARE(editor.nameError(), nameError);
    QCOMPARE(editor.priceError(), priceError);
    QCOMPARE(a.has_value(), sentPrice >= 0);
    if (a) {
        QCOMPARE(a->name, u"熱敷"_s);
        QCOMPARE(a->price, sentPrice);
    }
}

void TstAddonsSection::staffChipsCarryColours()
{
    openTab(m_store.get());
    booking::AddonEditorDialog editor(m_store.get(), std::nullopt);
    // The "none" chip has no dot, while the chips keyed by resource id carry that resource's
    // colour.
    QVERIFY(!editor.staffChips()->chip(u"none"_s)->dot());
    QCOMPARE(editor.staffChips()->chip(u"1"_s)->dot(), QColor(u"#2F6FDE"_s));
    QCOMPARE(editor.staffChips()->chip(u"4"_s)->dot(), QColor(u"#7048E8"_s));
}

void TstAddonsSection::descriptionGrows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("keptUnits");
    // keptUnits is the QString size in UTF-16 units; "two paragraphs" is 4 + 1 + 4 = 9.
    QTest::newRow("empty") << QString() << 1 << 0;
    QTest::newRow("one line") << u"含熱毛巾"_s << 1 << 4;
    QTest::newRow("two paragraphs") << u"含熱毛巾\n約十分鐘"_s << 2 << 9;
    QTest::newRow("wraps") << QString(40, QChar(u'刮')) << 2 << 40;
    QTest::newRow("four paragraphs stop growing") << u"a\nb\nc\nd"_s << 3 << 7;
    // Text is kept to 200 letters and lines stop at three: 250 letters become 200, and 199 plain
    // letters plus two toned thumbs keep one thumb, 199 + 4 = 203 units.
    QTest::newRow("over 200 letters") << QString(250, QChar(u'刮')) << 3 << 200;
    // A letter is what a reader counts: the toned thumb is one letter of four units.
    QTest::newRow("letters, not units") << QString(199, QChar(u'a')) + u"👍🏽👍🏽"_s << 3 << 203;
}

void TstAddonsSection::descriptionGrows()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, keptUnits);
    booking::AddonEditorDialog editor(m_store.get(), std::nullopt);
    // The fixed 400-pixel width is what makes 40 letters wrap to a second line.
    editor.setFixedWidth(400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *field = editor.descriptionField();
    field->editor()->setPlainText(text);
    QCOMPARE(field->text().size(), keptUnits);
    // QTRY because the line count follows the layout, not the setPlainText call itself.
    QTRY_COMPARE(field->shownLines(), lines);
    // One line stands as tall as the other fields; more lines make it taller.
    if (lines == 1)
        QCOMPARE(field->height(), 46);
    else
        QVERIFY(field->height() > 46);
}

void TstAddonsSection::saveWhoseReloadFailedCloses()
{
    auto *tab = openTab(m_store.get());
    // The switch row is written after the tab has loaded, so only the reload after the save fails.
    putKv(u"switches"_s, uR"({"addons_reload_fault":true})"_s);
    // The outer optional says whether the callback came; the inner one says whether it carried an
    // add-on.
    std::optional<std::optional<Addon>> result;
    booking::showAddonEditor(tab, m_store.get(), std::nullopt, [&](const std::optional<Addon> &a) { result = a; });
    auto *dialog = openDialog(u"addonEditorDialog"_s);
    QVERIFY(dialog);
    auto *editor = dialog->findChild<booking::AddonEditorDialog *>();
    editor->nameField()->setText(u"熱油護髮"_s);
    QTest::keyClicks(editor->priceField()->editor(), u"950"_s);
    editor->saveButton()->click();
    // Applied by the Worker: the dialog closes with it although the list
    // could not follow, so a second press cannot make another.
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
    QVERIFY(result->has_value());
    QCOMPARE(result->value().name, u"熱油護髮"_s);
    // Four seeded plus the one saved.
    QCOMPARE(storedAddons(), 5);
    QVERIFY(!openDialog(u"addonEditorDialog"_s));
}

void TstAddonsSection::conflictReloadsWhatItSays()
{
    // Someone renamed the add-on meanwhile and the Worker refuses the save
    // as a conflict: the text says the data was reloaded, and it was.
    auto *tab = openTab(m_store.get());
    // The first row's name, which the editor opened by the click must show.
    const QString first = m_store->catalogue().addons().first().name;
    testsupport::click(tab->list(), QPoint(60, 20));
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(u"addonEditorDialog"_s)));
    auto *editor = dialog->findChild<booking::AddonEditorDialog *>();
    QCOMPARE(editor->nameField()->text(), first);
    // The stored first row is renamed behind the store's back, so the store's copy is out of date.
    QJsonArray stored = storedList(u"addons"_s);
    QJsonObject renamed = stored.first().toObject();
    renamed.insert("name"_L1, QJsonValue(first + u"（新）"_s));
    stored.replace(0, renamed);
    putKv(u"addons"_s, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // Every PUT to /v1/addons is now answered as a conflict.
    setSwitches(R"({"booking_fault":{"mode":"conflict","method":"PUT","path":"/v1/addons"}})");
    testsupport::click(editor->saveButton());
    auto *error = dialog->findChild<kit::Callout *>(u"addonSaveError"_s);
    QTRY_VERIFY_WITH_TIMEOUT(error && error->isVisible(), kWaitMs);
    QCOMPARE(error->message(), u"資料已被其他人更新，已重新整理，請再試一次。"_s);
    // The store's first add-on shows the new name once its reload comes in, and the editor stays
    // open for another try.
    QTRY_COMPARE_WITH_TIMEOUT(m_store->catalogue().addons().first().name, first + u"（新）"_s, kWaitMs);
    QVERIFY(dialog->isVisible());
}

void TstAddonsSection::minutesAndPriceLevel_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1440") << 1440;
    QTest::newRow("560") << 560;
}

void TstAddonsSection::minutesAndPriceLevel()
{
    // The minutes stepper and the price field side by side: labels above
    // both, the boxes level and as tall as each other.
    QFETCH(int, width);
    m_window->resize(width, 900);
    auto *tab = openTab(m_store.get(), width);
    booking::showAddonEditor(tab, m_store.get(), m_store->catalogue().addons().first(), {});
    kit::AppDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(u"addonEditorDialog"_s)));
    // The stepper's inner box is measured, not the whole minutes field with its label.
    QWidget *box = dialog->findChild<QWidget *>(u"addonMinutes"_s)->findChild<QWidget *>(u"stepperBox"_s);
    QWidget *price = dialog->findChild<QWidget *>(u"addonPrice"_s);
    QVERIFY(box && price);
    QTRY_VERIFY(testsupport::userCanSee(box) && testsupport::userCanSee(price));
    // Both rectangles are taken in the dialog's coordinates so they can be compared across
    // different parents.
    const QRect a(box->mapTo(dialog, QPoint(0, 0)), box->size());
    const QRect b(price->mapTo(dialog, QPoint(0, 0)), price->size());
    // Only boxes that overlap vertically and sit at different lefts, that is side by side, must
    // match in top and height; stacked boxes skip this check.
    if (a.top() < b.bottom() && b.top() < a.bottom() && a.left() != b.left()) {
        QCOMPARE(a.top(), b.top());
        QCOMPARE(a.height(), b.height());
    }
    QVERIFY(testsupport::byText(dialog, u"加多少時間"_s));
    QVERIFY(testsupport::byText(dialog, u"加價"_s));
}

void TstAddonsSection::deleteSaysWhoOffersIt()
{
    auto *tab = openTab(m_store.get());
    // 造型吹整 is offered by one service; one nobody offers says so.
    QJsonArray list = QJsonDocument::fromJson(seeded(u"addons"_s).toUtf8()).array();
    list.append(QJsonObject{{u"id"_s, 9}, {u"name"_s, u"護色"_s}, {u"active"_s, true}, {u"sort"_s, 90}});
    putKv(u"addons"_s, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    m_store->loadAddons();
    // Four seeded plus the new one.
    QVERIFY(QTest::qWaitFor([&] { return tab->model()->rowCount() == 5; }, kWaitMs));
    // remove() asks first: the confirm dialog must be open before anything is deleted.
    tab->remove(*m_store->catalogue().addonById(9));
    auto *dialog = openDialog(u"bookingConfirmDialog"_s);
    QVERIFY(dialog);
    QVERIFY(labelsIn(dialog).contains(
        u"目前沒有服務使用這個加選項目。\n已成立的預約不受影響，明細照樣保留「護色」。若只是暫停提供，建議改用「停用」。"_s));
    dialog->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)->click();
    // Back to four once confirmed, first in the stored row and then in the tab, with no row busy.
    QVERIFY(QTest::qWaitFor([&] { return storedAddons() == 4; }, kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return tab->busyIds().isEmpty() && tab->model()->rowCount() == 4; }, kWaitMs));
}

// ---- import

void TstAddonsSection::candidates_data()
{
    QTest::addColumn<QList<Service>>("services");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("names");
    // A service whose id is reset, which yields no candidate.
    Service noId = service(0, u"無編號"_s);
    noId.id.reset();
    // Of services 12 and 7 only 12 is kept, because 7 is the id passed to addonImportCandidates;
    // the service with no id is dropped.
    QTest::newRow("plain and excluded")
        << QList<Service>{service(12, u"洗髮"_s), service(7, u"自己"_s), noId} << QStringList{u"s12"_s}
        << QStringList{u"洗髮"_s};
    // Each variant becomes its own candidate in place of the service, keyed by the variant id or,
    // failing that, by its name.
    QTest::newRow("variants replace the service")
        << QList<Service>{service(12, u"染髮"_s, {variant(3, u"短髮"_s), variant(std::nullopt, u"長髮"_s)})}
        << QStringList{u"s12v3"_s, u"s12v長髮"_s} << QStringList{u"染髮（短髮）"_s, u"染髮（長髮）"_s};
}

void TstAddonsSection::candidates()
{
    QFETCH(QList<Service>, services);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, names);
    // 7 is the service id that must be left out, as the first data row shows.
    const auto list = booking::addonImportCandidates(services, 7);
    QStringList gotKeys;
    QStringList gotNames;
    for (const auto &c : list) {
        gotKeys << c.key;
        gotNames << c.name;
        // Every candidate takes on its service's resource ids.
        QCOMPARE(c.resourceIds, (QList<qint64>{1, 2}));
    }
    QCOMPARE(gotKeys, keys);
    QCOMPARE(gotNames, names);
}

void TstAddonsSection::problems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<QString>("problem");
    // Names are trimmed before they are compared with the existing names; a name must be 1–40
    // letters, minutes at most 600 and a multiple of 5, and the price at most 10,000,000.
    QTest::newRow("fine") << u"洗髮"_s << qint64(30) << qint64(0) << QString();
    QTest::newRow("same but for spaces") << u"  頭皮按摩 "_s << qint64(30) << qint64(0) << u"已有同名的加選項目"_s;
    QTest::newRow("one letter more") << u"頭皮按摩2"_s << qint64(30) << qint64(0) << QString();
    QTest::newRow("40 letters") << QString(40, u'字') << qint64(30) << qint64(0) << QString();
    QTest::newRow("41 letters") << QString(41, u'字') << qint64(30) << qint64(0) << u"名稱需為 1–40 字"_s;
    QTest::newRow("blank") << u"  "_s << qint64(30) << qint64(0) << u"名稱需為 1–40 字"_s;
    // 605 is over the 600 minutes.
    QTest::newRow("over ten hours") << u"長"_s << qint64(605) << qint64(0) << u"超過加選上限 10 小時"_s;
    QTest::newRow("odd minutes") << u"奇"_s << qint64(32) << qint64(0) << u"時長需為 5 的倍數"_s;
    QTest::newRow("price") << u"貴"_s << qint64(30) << qint64(10000001) << u"價格超過上限"_s;
}

void TstAddonsSection::problems()
{
    QFETCH(QString, name);
    QFETCH(qint64, minutes);
    QFETCH(qint64, price);
    QFETCH(QString, problem);
    // Key "s1" with the row's name, minutes and price; the last two fields stay as given.
    booking::AddonCandidate c{u"s1"_s, name, minutes, price, {}, true};
    // The only existing name is "頭皮按摩"; an empty problem means the candidate is fine.
    QCOMPARE(booking::addonCandidateProblem(c, {u"頭皮按摩"_s}).value_or(QString()), problem);
}

void TstAddonsSection::selectAllAndRun()
{
    auto *tab = openTab(m_store.get());
    booking::AddonImportDialog dialog(m_store.get(), std::nullopt);
    auto *model = dialog.model();
    // The salon's services: 女生剪髮 and 染髮 by variants, then the rest.
    QCOMPARE(model->candidate(0).name, u"女生剪髮（短髮）"_s);
    // At least one row is selectable, and none is chosen to start with.
    QVERIFY(model->selectableCount() > 0);
    QCOMPARE(dialog.addLabel(), u"加入 0 項"_s);
    // The first toggleAll chooses every selectable row, and the second clears them all.
    dialog.toggleAll();
    QCOMPARE(model->chosenCount(), model->selectableCount());
    QCOMPARE(dialog.allBox()->checkState(), Qt::Checked);
    dialog.toggleAll();
    QCOMPARE(model->chosenCount(), 0);
    model->toggle(0);
    model->toggle(1);
    // Two chosen out of several gives a partial check.
    QCOMPARE(dialog.allBox()->checkState(), Qt::PartiallyChecked);
    QCOMPARE(dialog.addLabel(), u"加入 2 項"_s);
    // Without the staff limit the facts drop it and the add-ons carry none.
    dialog.limitSwitch()->setChecked(false);
    QVERIFY(!dialog.list()->factsText(0).contains(u"限 "_s));
    std::optional<QList<Addon>> made;
    connect(&dialog, &booking::AddonImportDialog::done, this, [&](const QList<Addon> &a) { made = a; });
    dialog.run();
    // run starts at once, and the dialog stays busy until the writes finish.
    QVERIFY(dialog.busy());
    QVERIFY(QTest::qWaitFor([&] { return made.has_value(); }, kWaitMs));
    QCOMPARE(made->size(), 2);
    QCOMPARE(made->at(0).name, u"女生剪髮（短髮）"_s);
    QVERIFY(made->at(0).resourceIds.isEmpty());
    // Four seeded plus two made.
    QCOMPARE(storedAddons(), 6);
    Q_UNUSED(tab);
}

void TstAddonsSection::runStoppedHalfwayNeverMakesAgain()
{
    // A canned server stands in for the Worker; posts counts every POST to /v1/addons, and refuse
    // makes the third one fail.
    Canned server;
    QVERIFY(server.listen());
    int posts = 0;
    bool refuse = true;
    server.setHandler([&](const Canned::Request &r) {
        if (r.method == "POST" && r.target == "/v1/addons") {
            ++posts;
            if (posts == 3 && refuse)
                return Canned::Response::json(500, R"({"ok":false,"error":"server","message":"寫入失敗"})");
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            QJsonObject addon = body;
            // Each add-on made echoes the request body with id 20 + posts, so the first two get 21
            // and 22.
            addon.insert(u"id"_s, 20 + posts);
            return Canned::Response::json(
                200, QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"addon"_s, addon}}).toJson(QJsonDocument::Compact));
        }
        // The list never follows: its reload fails.
        if (r.target.startsWith("/v1/addons"))
            return Canned::Response::json(500, R"({"ok":false,"error":"server","message":"讀取失敗"})");
        // Four services, so four candidates with no variants.
        if (r.target.startsWith("/v1/services"))
            return Canned::Response::json(200, R"({"ok":true,"items":[{"id":1,"name":"洗髮","duration_min":30,"price":300},
                {"id":2,"name":"護髮","duration_min":30,"price":600},{"id":3,"name":"吹整","duration_min":20,"price":200},
                {"id":4,"name":"按摩","duration_min":15,"price":300}]})");
        // Every other path answers with an empty list.
        return Canned::Response::json(200, R"({"ok":true,"items":[]})");
    });
    // The store talks to the canned server through its own WorkerApi while sharing the owner's
    // controller.
    std::unique_ptr<core::WorkerApi> api(core::WorkerApi::at(m_owner.controller.get(), server.baseUrl()));
    core::BookingData store(m_owner.controller.get(), api.get());
    bool loaded = false;
    store.loadMeta(false, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    booking::AddonImportDialog dialog(&store, std::nullopt);
    QCOMPARE(dialog.model()->rowCount(), 4);
    // With all four chosen, POSTs 1 and 2 succeed, POST 3 is refused, and the run stops there.
    dialog.toggleAll();
    std::optional<QList<Addon>> made;
    connect(&dialog, &booking::AddonImportDialog::done, this, [&](const QList<Addon> &a) { made = a; });
    dialog.run();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.busy(); }, kWaitMs));
    QCOMPARE(dialog.errorText().value_or(QString()), u"已建立 2 項，其餘失敗：寫入失敗"_s);
    // No add-on list ever loaded, so the catalogue stays empty.
    QVERIFY(store.catalogue().addons().isEmpty());
    // The two made are out of the count although the list never showed them.
    QCOMPARE(dialog.model()->problem(0).value_or(QString()), u"已有同名的加選項目"_s);
    // The two rows already made now count as duplicates, leaving two of the four chosen.
    QCOMPARE(dialog.model()->chosenCount(), 2);
    QCOMPARE(dialog.addLabel(), u"加入 2 項"_s);
    refuse = false;
    // The second run sends POSTs 4 and 5, both accepted, for five in all; the first two are never
    // sent again.
    dialog.run();
    QVERIFY(QTest::qWaitFor([&] { return made.has_value(); }, kWaitMs));
    QCOMPARE(posts, 5);
    QCOMPARE(made->size(), 2);
    // The first run made 洗髮 and 護髮, so this run starts with 吹整, the third service.
    QCOMPARE(made->at(0).name, u"吹整"_s);
}

void TstAddonsSection::screenshots()
{
    // Skipped unless the directory is set; it is created when missing.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Light, then dark; closeAll puts the theme back to light afterwards.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1200, 560}) {
            auto *tab = openTab(m_store.get(), width);
            QTest::qWait(300);
            // Files are named by width and tone, for example addons-560-dark.png.
            QVERIFY(m_window->grab().save(dir + u"/addons-%1-%2.png"_s.arg(width).arg(tone)));
            delete tab;
        }
        m_window->resize(1200, 900);
        // Add-on 1's editor at a width of 1200, grabbed and then closed.
        auto *editor = booking::showAddonEditor(m_window.get(), m_store.get(), m_store->catalogue().addonById(1), {});
        QTest::qWait(300);
        QVERIFY(editor->grab().save(dir + u"/addon-editor-%1.png"_s.arg(tone)));
        editor->close();
        // The import dialog with its first candidate chosen, so the shot shows a selection.
        auto *import = booking::showAddonImportDialog(m_window.get(), m_store.get(), std::nullopt, {});
        import->findChild<booking::AddonImportDialog *>()->model()->toggle(0);
        QTest::qWait(300);
        QVERIFY(import->grab().save(dir + u"/addon-import-%1.png"_s.arg(tone)));
        import->close();
    }
}

QTEST_MAIN(TstAddonsSection)
#include "tst_addons_section.moc"
