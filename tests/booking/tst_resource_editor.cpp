// The resource editor's unsaved changes as the user meets them, against the
// stand-in: a change put back by hand (hours, the staff link, the kind)
// leaves nothing unsaved; a change makes every way out ask first (the close
// button, the shell's question) and Ctrl+S save it; hours that arrive while
// the user types count as saved under the typed name; and after a save that
// stored a new resource but not its hours, the next save sends only what is
// still unsaved.
#include "booking_fixture.h"
#include "late_answer.h"
#include "user_input.h"
#include "visible_widgets.h"
#include "waits.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/catalogue/resource_editor.h"
#include "features/booking/data/booking_store.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text_field.h"
#include "widgets/common/unsaved_changes.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

using bookingtest::kWaitMs;

// The seeded designer without a link, and the one linked to 林小安.
constexpr qint64 kKai = 2;
constexpr qint64 kAnn = 1;

// The first shown button showing exactly `text`, wherever the column is
// scrolled.
QAbstractButton *reach(QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// Monday's switch in the first set of hours.
QAbstractButton *mondaySwitch(QWidget *page)
{
    QWidget *row = testsupport::named<QWidget>(page, u"scheduleDayRow1"_s);
    return row ? row->findChild<QAbstractButton *>(u"scheduleDaySwitch"_s) : nullptr;
}

bool tap(QAbstractButton *button)
{
    return button && testsupport::clickInView(button);
}

// The user's change (forward) or its undoing by hand.
bool act(booking::ResourceEditorPage *page, const QString &change, bool forward)
{
    if (change == u"hours"_s)
        return tap(mondaySwitch(page));
    if (change == u"staff"_s)
        return testsupport::choose(page->staffPicker(),
                                   forward ? u"陳阿凱（LINE：阿凱）"_s : u"不連結（手動輸入名稱）"_s);
    return tap(reach(page, forward ? u"包廂"_s : u"人員"_s));
}

bool unsavedShown(booking::ResourceEditorPage *page)
{
    return page->scaffold()->unsavedMark()->isVisibleTo(page);
}

} // namespace

class TstResourceEditor : public bookingtest::SectionTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void putBackByHand_data();
    void putBackByHand();
    void leaving_data();
    void leaving();
    void hoursArriveWhileTyping();
    void afterHoursFailed_data();
    void afterHoursFailed();

private:
    void loadStore();
    // The editor of a seeded resource (or a new room) in a window of the
    // user's width; an opened one once its hours and the roster are in.
    booking::ResourceEditorPage *openAt(int width, std::optional<qint64> id, bool waitHours = true);
    std::optional<QJsonObject> storedResource(qint64 id) const;
    QJsonArray storedHours(qint64 id) const;
    void watch(booking::ResourceEditorPage *page);

    std::optional<std::optional<Resource>> m_result;
};

void TstResourceEditor::initTestCase()
{
    startSalon({u"resources"_s, u"schedules"_s});
}

void TstResourceEditor::init()
{
    restoreSeeded();
    newStore();
    m_result.reset();
}

void TstResourceEditor::cleanup()
{
    closeAll();
}

void TstResourceEditor::cleanupTestCase()
{
    stopSalon();
}

void TstResourceEditor::loadStore()
{
    if (m_store->loaded())
        return;
    m_store->loadMeta();
    testsupport::waitOrFail([&] { return m_store->loaded(); }, kWaitMs, "the store did not load");
}

booking::ResourceEditorPage *TstResourceEditor::openAt(int width, std::optional<qint64> id, bool waitHours)
{
    m_window = std::make_unique<QWidget>();
    if (!testsupport::showAt(m_window.get(), width, 900))
        QTest::qFail("the window did not show", __FILE__, __LINE__);
    loadStore();
    auto *page = booking::showResourceEditor(m_window.get(), m_store.get(),
                                             id ? m_store->resourceById(*id) : std::nullopt,
                                             id ? std::nullopt : std::optional(ResourceType::room), {});
    watch(page);
    if (id && waitHours)
        testsupport::waitOrFail(
            [&] { return !page->controller()->draft().ruleSets.isEmpty() && m_store->catalogue().staffLoaded(); },
            kWaitMs, "the hours or the roster did not come");
    return page;
}

void TstResourceEditor::watch(booking::ResourceEditorPage *page)
{
    connect(page, &booking::ResourceEditorPage::finished, this,
            [this](const std::optional<Resource> &saved) { m_result = saved; });
}

std::optional<QJsonObject> TstResourceEditor::storedResource(qint64 id) const
{
    for (const QJsonValue &v : storedList(u"resources"_s))
        if (v[u"id"].toInteger() == id)
            return v.toObject();
    return std::nullopt;
}

QJsonArray TstResourceEditor::storedHours(qint64 id) const
{
    for (const QJsonValue &v : storedList(u"schedules"_s))
        if (v[u"owner_type"].toString() == u"resource"_s && v[u"owner_id"].toInteger() == id)
            return v[u"items"].toArray();
    return {};
}

void TstResourceEditor::putBackByHand_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("resource");
    QTest::addColumn<int>("width");
    // A day switched off and on again; a link made and dropped; a linked
    // designer made a room and a person again, the link coming back with it.
    for (int width : testsupport::kUserWidths) {
        QTest::addRow("hours, %d", width) << u"hours"_s << kKai << width;
        QTest::addRow("staff link, %d", width) << u"staff"_s << kKai << width;
        QTest::addRow("kind, %d", width) << u"kind"_s << kAnn << width;
    }
}

void TstResourceEditor::putBackByHand()
{
    QFETCH(QString, change);
    QFETCH(qint64, resource);
    QFETCH(int, width);
    booking::ResourceEditorPage *page = openAt(width, resource);
    QVERIFY(!unsavedShown(page));
    QVERIFY(act(page, change, true));
    QTRY_VERIFY(unsavedShown(page));
    QCOMPARE(kit::UnsavedChanges::dirtyUnder(m_window.get()).size(), 1);
    QVERIFY(act(page, change, false));
    QTRY_VERIFY(!unsavedShown(page));
    QVERIFY(kit::UnsavedChanges::dirtyUnder(m_window.get()).isEmpty());
    // Nothing to lose: closing asks nothing.
    QVERIFY(tap(testsupport::byAccessibleName<QAbstractButton>(page, u"關閉"_s)));
    QTRY_VERIFY(m_result.has_value());
    QVERIFY(!m_result->has_value());
    QVERIFY(!testsupport::byTextAnywhere<QAbstractButton>(kit::UnsavedChanges::kDiscard));
}

void TstResourceEditor::leaving_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("width");
    QTest::newRow("close button, hours") << u"close"_s << u"hours"_s << 1440;
    QTest::newRow("close button, staff link") << u"close"_s << u"staff"_s << 560;
    QTest::newRow("shell question, hours") << u"shell"_s << u"hours"_s << 1060;
    QTest::newRow("shell question, staff link") << u"shell"_s << u"staff"_s << 390;
    QTest::newRow("ctrl+s, hours") << u"save key"_s << u"hours"_s << 800;
    QTest::newRow("ctrl+s, staff link") << u"save key"_s << u"staff"_s << 1440;
}

void TstResourceEditor::leaving()
{
    QFETCH(QString, way);
    QFETCH(QString, change);
    QFETCH(int, width);
    booking::ResourceEditorPage *page = openAt(width, kKai);
    // The shell's key of the window.
    kit::SaveKey::install(m_window.get());
    const QJsonObject resourceBefore = storedResource(kKai).value_or(QJsonObject());
    const QJsonArray hoursBefore = storedHours(kKai);
    QVERIFY(act(page, change, true));
    QTRY_VERIFY(unsavedShown(page));

    if (way == u"save key"_s) {
        testsupport::click(page->nameField()->editor());
        testsupport::key(Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), kWaitMs);
        QVERIFY(m_result->has_value());
        if (change == u"staff"_s)
            QCOMPARE(storedResource(kKai)->value(u"staff_member_id"_s).toInteger(), 2);
        else
            QVERIFY(storedHours(kKai) != hoursBefore);
        return;
    }
    bool discarded = false;
    if (way == u"close"_s) {
        QVERIFY(tap(testsupport::byAccessibleName<QAbstractButton>(page, u"關閉"_s)));
    } else {
        const QList<kit::UnsavedChanges *> drafts = kit::UnsavedChanges::dirtyUnder(m_window.get());
        QCOMPARE(drafts.size(), 1);
        kit::askDiscard(m_window.get(), drafts, [&](bool ok) { discarded = ok; });
    }
    QAbstractButton *discard = nullptr;
    QTRY_VERIFY((discard = testsupport::byTextAnywhere<QAbstractButton>(kit::UnsavedChanges::kDiscard)));
    QVERIFY(!m_result);
    testsupport::click(discard);
    QTRY_VERIFY(m_result.has_value());
    QVERIFY(!m_result->has_value());
    QCOMPARE(discarded, way == u"shell"_s);
    QCOMPARE(storedResource(kKai).value_or(QJsonObject()), resourceBefore);
    QCOMPARE(storedHours(kKai), hoursBefore);
}

void TstResourceEditor::hoursArriveWhileTyping()
{
    loadStore();
    const QString route = u"GET /v1/schedules"_s;
    QVERIFY(m_standin->holdNext(route));
    booking::ResourceEditorPage *page = openAt(1060, kKai, false);
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QLineEdit *name = page->nameField()->editor();
    testsupport::click(name);
    testsupport::key(Qt::Key_End);
    testsupport::type(u" Kai"_s);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QTRY_VERIFY(!page->controller()->draft().ruleSets.isEmpty());
    // The typing stays; the hours came in as saved beneath it.
    QCOMPARE(name->text(), u"陳阿凱 Kai"_s);
    QVERIFY(unsavedShown(page));
    // Writing hours would fail the save: the name goes alone.
    setSwitches(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/schedules"}})");
    QVERIFY(tap(reach(page->scaffold(), u"儲存"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), kWaitMs);
    QVERIFY(m_result->has_value());
    QCOMPARE(storedResource(kKai)->value(u"name"_s).toString(), u"陳阿凱 Kai"_s);
}

void TstResourceEditor::afterHoursFailed_data()
{
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QByteArray>("switches");
    // The resource is stored: sending it again would fail.
    QTest::newRow("nothing typed after")
        << QString() << QByteArray(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/resources"}})");
    // What the user changed since is still theirs to save.
    QTest::newRow("a description typed after") << u"雙人"_s << QByteArray("{}");
}

void TstResourceEditor::afterHoursFailed()
{
    QFETCH(QString, typedAfter);
    QFETCH(QByteArray, switches);
    booking::ResourceEditorPage *page = openAt(800, std::nullopt);
    testsupport::typeInto(page->nameField()->editor(), u"B 包廂"_s);
    setSwitches(R"({"booking_fault":{"mode":"500","method":"PUT","path":"/v1/schedules"}})");
    QVERIFY(tap(reach(page->scaffold(), u"儲存"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(page->message().value_or(QString()),
                              u"資源已建立，但時段沒有存成功：伺服器發生錯誤。請再按一次「儲存」。"_s, kWaitMs);
    QVERIFY(!page->saving());
    QVERIFY(page->saved() && page->saved()->id);
    const qint64 id = *page->saved()->id;
    // The hours are still unsaved.
    QVERIFY(unsavedShown(page));
    if (!typedAfter.isEmpty())
        testsupport::typeInto(page->descriptionField()->editor(), typedAfter);
    setSwitches(switches);
    QVERIFY(tap(reach(page->scaffold(), u"儲存"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(m_result.has_value(), kWaitMs);
    QVERIFY(m_result->has_value());
    QCOMPARE(*m_result->value().id, id);
    QCOMPARE(storedHours(id).size(), 5);
    QCOMPARE(storedResource(id)->value(u"name"_s).toString(), u"B 包廂"_s);
    QCOMPARE(storedResource(id)->value(u"description"_s).toString(), typedAfter);
}

QTEST_MAIN(TstResourceEditor)
#include "tst_resource_editor.moc"
