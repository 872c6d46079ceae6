// The webhook forwards page driven with Qt Test against the stand-in: loading
// the stored list and the latest deliveries, editing, refused and failed
// saves, saving, testing an address, answers that come back after their row
// or page is gone, the page by role and by Worker version, and its place in
// the home shell. Screenshots on request (RAVOSK_SHOTS_DIR).
#include "core/worker_api.h"
#include "widgets/common/unsaved_changes.h"
#include "core/workspace_controller.h"
#include "features/webhook/public/webhook_forwards_page.h"
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "user_input.h"
#include "late_answer.h"
#include "theme/app_theme.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/webhook/webhook_forward_row.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using pages::WebhookForwardsPage;
using widgets::WebhookForwardRow;

using testsupport::Member;

namespace {

constexpr int kWaitMs = 20000;

// These two forward addresses are in the seeded settings, which initTestCase checks. The seeded
// deliveries give kBot a good delivery, and kCrm a failed one on a host that cannot be found.
const QString kBot = u"https://bot.morninglight-salon.example/line/webhook"_s;
const QString kCrm = u"https://crm.morninglight.invalid/hooks/line"_s;

// This returns the first child with that name, or null when that child is hidden. Unlike
// testsupport::named, it does not search on for a visible copy.
template <typename T = QWidget>
T *shown(const QWidget *page, const QString &name)
{
    T *w = page->findChild<T *>(name);
    return w && w->isVisible() ? w : nullptr;
}

// Replaces the field's text as typing would (Qt Test's key clicks only
// know ASCII): one key press that carries the whole text.
void type(kit::TextField *field, const QString &text)
{
    // The field's text is selected first, so the single key press replaces it rather than
    // inserting into it.
    field->editor()->setFocus();
    field->editor()->selectAll();
    // A key event with Key_unknown that carries text is what the line edit inserts. This lets
    // non-ASCII names and addresses arrive in one event. No release event is sent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field->editor(), &press);
}

} // namespace

class TestWebhookPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsListAndDeliveries();
    void savesTheList();
    void refusedSave_data();
    void refusedSave();
    void switchAndRevert();
    void testsAnAddress_data();
    void testsAnAddress();
    void testWithoutLine();
    void testKeepsTheFocus();
    void neverCallsTheAddress();
    void refreshKeepsEdits();
    void saveFailure();
    void loadFailureAndRetry();
    void lateAnswersAreDropped();
    void byRole_data();
    void byRole();
    void byVersion_data();
    void byVersion();
    void loadsOnceTheVersionArrives();
    void testLineTexts();
    void shellOpensThePage();
    void screenshots();

private:
    // Signs in one member and waits until its controller holds the cloud state. Pages use that
    // state to decide whether the Worker version supports forwards.
    Member signIn(const QString &email);
    std::unique_ptr<WebhookForwardsPage> openPage(core::WorkspaceController *controller, int width = 1200);
    void setForwards(const QJsonArray &forwards);
    void setStatusVersion(const QString &version);
    std::optional<QJsonArray> storedForwards() const;

    // Owned here, and released last in cleanupTestCase, after the members' controllers have gone.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    Member m_manager;
    Member m_frontdesk;
    // This is the seeded JSON, read once at start. init writes it back before each test, so every
    // test starts from the same two forwards and deliveries.
    QString m_seedSettings;
    QString m_seedDeliveries;
};

Member TestWebhookPage::signIn(const QString &email)
{
    Member m = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
    // qFatal ends the whole run, because no test can work without a loaded cloud state.
    if (!QTest::qWaitFor([&] { return m.controller->cloud().has_value(); }, kWaitMs))
        qFatal("the cloud state did not load");
    return m;
}

void TestWebhookPage::initTestCase()
{
    // Fixes the light theme before any page is built, so colours do not depend on the system
    // scheme.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // start returns an error text, which is empty on success. The test routes flag is passed at
    // start.
    const QString started = m_standin->start({u"--test-routes"_s});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // If the query finds no row, value_or leaves an empty string, and the contains checks below
    // then fail.
    m_seedSettings = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s).value_or(QString());
    m_seedDeliveries
        = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'webhook_deliveries'"_s).value_or(QString());
    QVERIFY(m_seedSettings.contains(kBot));
    QVERIFY(m_seedDeliveries.contains(kCrm));
    // One member per role. byRole and byVersion choose among them.
    m_owner = signIn(u"owner@example.com"_s);
    m_manager = signIn(u"manager@example.com"_s);
    m_frontdesk = signIn(u"frontdesk@example.com"_s);
}

void TestWebhookPage::cleanupTestCase()
{
    // Members go first so their controllers are gone before the process they talk to stops.
    m_owner.reset();
    m_manager.reset();
    m_frontdesk.reset();
    m_standin.reset();
}

void TestWebhookPage::init()
{
    // The demo's salon as seeded: two forwards, the CRM's host gone.
    QVERIFY(m_standin->setKv(u"settings"_s, m_seedSettings));
    // Restoring the deliveries matters as much as the settings, because several tests wait for
    // exactly two statuses.
    QVERIFY(m_standin->setKv(u"webhook_deliveries"_s, m_seedDeliveries));
    // The rows removed here are the failure switches, the LINE configuration and the status
    // version. Each test therefore starts with no failures injected, the default LINE setup and
    // the version from the workspace record.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'line', 'status')"_s));
}

void TestWebhookPage::cleanup()
{
    // Undoes what tests inject. The record version is restored because byVersion clears it in one
    // row. The floating notice is hidden so it cannot carry into the next test.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status')"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
    kit::hideFloatingNotice(nullptr);
}

void TestWebhookPage::setForwards(const QJsonArray &forwards)
{
    // This replaces the whole settings value with only a shop name and the given list. Any other
    // setting is dropped until init restores the seed.
    QJsonDocument doc(QJsonObject{{u"shop"_s, QJsonObject{{u"name"_s, u"晨光美學沙龍"_s}}},
                                  {u"webhook_forwards"_s, forwards}});
    QVERIFY(m_standin->setKv(u"settings"_s, QString::fromUtf8(doc.toJson(QJsonDocument::Compact))));
}

void TestWebhookPage::setStatusVersion(const QString &version)
{
    // Writes the status row, then refreshes each member's cloud state one by one. A page opened
    // afterwards therefore sees this version.
    QVERIFY(m_standin->setKv(u"status"_s, u"{\"version\":\""_s + version + u"\"}"_s));
    for (Member *m : {&m_owner, &m_manager, &m_frontdesk}) {
        bool done = false;
        m->controller->refreshCloud(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
        // The check confirms the refreshed controller reports the version just written.
        QCOMPARE(m->controller->cloud()->version, version);
    }
}

std::optional<QJsonArray> TestWebhookPage::storedForwards() const
{
    // Returns nothing when there is no settings row, or when its webhook_forwards key is missing
    // or not an array.
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s);
    if (!json)
        return std::nullopt;
    const QJsonObject settings = QJsonDocument::fromJson(json->toUtf8()).object();
    if (!settings.value("webhook_forwards"_L1).isArray())
        return std::nullopt;
    return settings.value("webhook_forwards"_L1).toArray();
}

std::unique_ptr<WebhookForwardsPage> TestWebhookPage::openPage(core::WorkspaceController *controller, int width)
{
    auto page = std::make_unique<WebhookForwardsPage>(controller);
    page->resize(width, 1100);
    page->show();
    // Waits only when the page can edit and is supported. In the other cases no load starts, and
    // waiting would only time out. A timeout records a failure, but the page is still returned.
    if (page->canEdit() && page->supported())
        testsupport::waitOrFail([&] { return (page->saved() || page->error()) && !page->loading(); },
                                kWaitMs, "the webhook page did not load");
    // What the answer added to the shown page shows through queued calls.
    QCoreApplication::sendPostedEvents();
    return page;
}

void TestWebhookPage::loadsListAndDeliveries()
{
    auto page = openPage(m_owner.controller.get());
    QCOMPARE(page->rows().size(), 2);
    QCOMPARE(page->current(), (QList<models::WebhookForward>{{u"舊聊天機器人"_s, kBot, true},
                                                             {u"CRM 顧客系統"_s, kCrm, true}}));
    QVERIFY(!page->dirty());
    QVERIFY(shown(page.get(), u"webhookEditor"_s));
    QVERIFY(!shown(page.get(), u"webhookLoading"_s));
    QVERIFY(!shown(page.get(), u"webhookEmpty"_s));
    QVERIFY(!page->bar()->shown());
    QVERIFY(page->refreshButton()->isVisible());
    auto *pill = page->findChild<kit::StatusPill *>(u"webhookCount"_s);
    // The pill reads as the count of the 5-forward limit. With two forwards its tone is brand;
    // with none it is neutral, as checked at the end.
    QCOMPARE(pill->label(), u"2／5 組"_s);
    QCOMPARE(pill->tone(), kit::StatusTone::brand);
    QVERIFY(page->addButton()->isEnabled());
    QVERIFY(!shown(page.get(), u"webhookAtLimit"_s));

    // Delivery statuses load separately and after the list. Waiting for both keeps the row checks
    // below from racing that answer.
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    // A good delivery names its time; a failed one its reason, without time taken.
    WebhookForwardRow *bot = page->rowView(0);
    WebhookForwardRow *crm = page->rowView(1);
    // Only the text's start and end are compared, because the delivery time sits in between. The
    // failed row names the host, and it must not show a duration.
    QVERIFY2(bot->statusText().startsWith(u"最近一次 "_s), qPrintable(bot->statusText()));
    QVERIFY2(bot->statusText().endsWith(u"：HTTP 200・142 ms"_s), qPrintable(bot->statusText()));
    QVERIFY(bot->look().status.semibold);
    QVERIFY(bot->look().status.tooltip.startsWith(u"最近一次轉送："_s));
    QCOMPARE(bot->look().status.icon, kit::Icon::checkCircle);
    QVERIFY2(crm->statusText().endsWith(u"：找不到主機 crm.morninglight.invalid"_s), qPrintable(crm->statusText()));
    QCOMPARE(crm->look().status.icon, kit::Icon::error);
    QVERIFY(!crm->statusText().contains(u" ms"_s));
    QCOMPARE(bot->testText(), QString());
    QCOMPARE(bot->nameField()->text(), u"舊聊天機器人"_s);
    QCOMPARE(bot->enabledSwitch()->toolTip(), u"啟用中：LINE 訊息會轉送到這個網址"_s);

    // An empty list: the empty state, a neutral pill.
    setForwards({});
    // The page has no edits, so refresh reloads the list, which is now empty.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading() && page->rows().isEmpty(), kWaitMs);
    QVERIFY(shown(page.get(), u"webhookEmpty"_s));
    QCOMPARE(page->findChild<kit::EmptyState *>(u"webhookEmpty"_s)->title(), u"還沒有轉送網址"_s);
    QCOMPARE(pill->label(), u"0／5 組"_s);
    QCOMPARE(pill->tone(), kit::StatusTone::neutral);
}

void TestWebhookPage::savesTheList()
{
    auto page = openPage(m_owner.controller.get());
    // The test waits for both statuses before editing, so the status answer is in before the new
    // row is added.
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QCOMPARE(page->rows().size(), 3);
    WebhookForwardRow *added = page->rowView(2);
    QVERIFY(added->isVisible());
    QVERIFY(added->look().enabled);
    QCOMPARE(added->statusText(), u"填入網址後儲存"_s);
    // An empty address is not reported before a save is refused.
    QCOMPARE(added->urlErrorText(), QString());
    QVERIFY(page->dirty());
    QTRY_VERIFY(page->bar()->interactive());
    QCOMPARE(page->bar()->message(), u"Webhook 轉送有尚未儲存的變更"_s);
    QCOMPARE(page->bar()->saveText(), u"儲存變更  Ctrl+S"_s);

    // The name stops at 40 letters as a reader counts them.
    type(added->nameField(), QString(45, u'名'));
    QCOMPARE(added->nameField()->text(), QString(40, u'名'));
    // Leading and trailing spaces stay in the fields. They are trimmed only in what is stored, as
    // the comparison further down shows.
    type(added->nameField(), u"  新 CRM "_s);
    type(added->urlField(), u"  https://new-crm.example/line  "_s);
    QCOMPARE(added->statusText(), u"儲存後開始轉送"_s);
    QCOMPARE(added->urlErrorText(), QString());

    // Ctrl+S in the page saves.
    added->urlField()->editor()->setFocus();
    // Ctrl+S reaches the page only through the shortcut installed on its window.
    kit::SaveKey::install(added->urlField()->editor()->window());  // the window's one Ctrl+S
    QTest::keyClick(added->urlField()->editor(), Qt::Key_S, Qt::ControlModifier);
    // While saving, the bar, every field, switch and delete button, and the add button are
    // disabled. The checks run before any answer can arrive.
    QVERIFY(page->saving());
    QVERIFY(page->bar()->saving());
    QVERIFY(!page->bar()->saveButton()->isEnabled());
    QVERIFY(!page->bar()->revertButton()->isEnabled());
    QVERIFY(!added->urlField()->isEnabled());
    QVERIFY(!added->enabledSwitch()->isEnabled());
    QVERIFY(!added->deleteButton()->isEnabled());
    QVERIFY(!page->addButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已儲存 Webhook 轉送"_s);
    QVERIFY(!page->dirty());
    QVERIFY(!page->bar()->shown());

    // Stored trimmed, in order, with the other settings left alone.
    const auto stored = storedForwards();
    QVERIFY(stored);
    QCOMPARE(stored->size(), 3);
    QCOMPARE(stored->at(2).toObject(),
             (QJsonObject{{u"name"_s, u"新 CRM"_s}, {u"url"_s, u"https://new-crm.example/line"_s}, {u"enabled"_s, true}}));
    // The settings outside webhook_forwards, such as "ai" from the seed, must survive the save.
    QVERIFY(m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s)->contains(u"\"ai\""_s));
    // The saved list is the one on screen; the new address has no delivery yet.
    QCOMPARE(page->rows().size(), 3);
    QCOMPARE(page->rowView(2)->urlField()->text(), u"https://new-crm.example/line"_s);
    // The saved new address has no delivery record yet, so it shows the never-forwarded text.
    QCOMPARE(page->rowView(2)->statusText(), u"尚未轉送過：收到 LINE 訊息後會顯示結果"_s);

    // Removing a row takes it out at once and saves as the shorter list.
    QTest::mouseClick(page->rowView(0)->deleteButton(), Qt::LeftButton);
    QCOMPARE(page->rows().size(), 2);
    QCOMPARE(page->rowView(0)->urlField()->text(), kCrm);
    page->save();
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving() && !page->dirty(), kWaitMs);
    QCOMPARE(storedForwards()->size(), 2);
    QCOMPARE(storedForwards()->at(0).toObject().value("url"_L1).toString(), kCrm);
}

void TestWebhookPage::refusedSave_data()
{
    // The columns are: stored list, whether a new row is added, expected bar message, row index
    // expected to show an address error (-1 for none), and that error's text.
    QTest::addColumn<QJsonArray>("stored");
    QTest::addColumn<bool>("addRow");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("errorRow");
    QTest::addColumn<QString>("urlError");
    const auto f = [](const QString &url) {
        return QJsonObject{{u"name"_s, QString()}, {u"url"_s, url}, {u"enabled"_s, true}};
    };
    // Six forwards is one over the limit of five. Saving that list is refused with the limit
    // message and no row error.
    QJsonArray six;
    for (int i = 1; i <= 6; ++i)
        six.append(f(u"https://h%1.example/hook"_s.arg(i)));
    // clang-format off
    QTest::newRow("new row, empty address") << QJsonArray{f(kBot)} << true
        << u"請先修正標示為紅色的欄位"_s << 1 << u"請輸入網址"_s;
    QTest::newRow("six stored") << six << false << u"最多 5 組"_s << -1 << QString();
    QTest::newRow("duplicate") << QJsonArray{f(kBot), f(u"https://x.example"_s)} << false
        << u"請先修正標示為紅色的欄位"_s << 1 << u"這個網址重複了"_s;
    // clang-format on
}

void TestWebhookPage::refusedSave()
{
    QFETCH(QJsonArray, stored);
    QFETCH(bool, addRow);
    QFETCH(int, errorRow);
    setForwards(stored);
    // This snapshot is compared byte for byte after the refused save, to show nothing was written.
    const QString before = *m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s);
    auto page = openPage(m_owner.controller.get());
    QCOMPARE(page->rows().size(), stored.size());
    // At or over the limit, the add button is disabled with the limit tooltip and the limit text
    // is shown. Calling add() directly is also ignored.
    if (stored.size() >= 5) {
        QVERIFY(!page->addButton()->isEnabled());
        QCOMPARE(page->addButton()->toolTip(), u"最多 5 組"_s);
        QVERIFY(shown(page.get(), u"webhookAtLimit"_s));
        QCOMPARE(page->findChild<kit::Text *>(u"webhookAtLimit"_s)->text(), u"已達上限 5 組"_s);
        page->add();
        QCOMPARE(page->rows().size(), stored.size());
    }
    // Each row makes the page dirty in its own way: a new empty row, kBot typed into the second
    // row so it duplicates the first, or the first row's switch toggled for the six-row case.
    if (addRow)
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
    else if (QLatin1StringView(QTest::currentDataTag()) == "duplicate"_L1)
        type(page->rowView(1)->urlField(), kBot);
    else
        QTest::mouseClick(page->rowView(0)->enabledSwitch(), Qt::LeftButton);
    QVERIFY(page->dirty());
    QTest::mouseClick(page->bar()->saveButton(), Qt::LeftButton);
    // The refusal happens before any request, so saving is already false right after the click.
    QVERIFY(!page->saving());
    QVERIFY(page->showErrors());
    QTEST(page->bar()->message(), "bar");
    if (errorRow >= 0)
        QTEST(page->rowView(errorRow)->urlErrorText(), "urlError");
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(*m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s), before);

    // Errors follow the typing once shown; an edit clears the bar's message.
    if (errorRow >= 0) {
        type(page->rowView(errorRow)->urlField(), u"https://fixed.example/hook"_s);
        QCOMPARE(page->rowView(errorRow)->urlErrorText(), QString());
        QCOMPARE(page->bar()->message(), u"Webhook 轉送有尚未儲存的變更"_s);
        page->save();
        QTRY_VERIFY_WITH_TIMEOUT(!page->saving() && !page->dirty(), kWaitMs);
        QVERIFY(!page->showErrors());
    }
}

void TestWebhookPage::switchAndRevert()
{
    auto page = openPage(m_owner.controller.get());
    WebhookForwardRow *bot = page->rowView(0);
    // Turning a row off changes its status line, icon and tooltip to the disabled wording at once,
    // before any save.
    QTest::mouseClick(bot->enabledSwitch(), Qt::LeftButton);
    QVERIFY(!page->rows()[0].enabled);
    QVERIFY(page->dirty());
    QCOMPARE(bot->statusText(), u"已停用，不會轉送"_s);
    QCOMPARE(bot->look().status.icon, kit::Icon::pause);
    QCOMPARE(bot->enabledSwitch()->toolTip(), u"已停用：不會轉送"_s);
    QTRY_VERIFY(page->bar()->interactive());
    // A switch alone keeps the bar's message.
    page->add();
    page->save();
    QCOMPARE(page->bar()->message(), u"請先修正標示為紅色的欄位"_s);
    QTest::mouseClick(page->rowView(1)->enabledSwitch(), Qt::LeftButton);
    QCOMPARE(page->bar()->message(), u"請先修正標示為紅色的欄位"_s);

    // Revert restores the saved two rows, clears the errors and the dirty state, and hides the
    // bar. The bar's hiding is animated, hence the QTRY on visibility.
    QTest::mouseClick(page->bar()->revertButton(), Qt::LeftButton);
    QVERIFY(!page->dirty());
    QVERIFY(!page->showErrors());
    QCOMPARE(page->rows().size(), 2);
    QVERIFY(page->rows()[0].enabled);
    QVERIFY(page->rowView(0)->enabledSwitch()->isChecked());
    QVERIFY(!page->bar()->shown());
    QTRY_VERIFY(!page->bar()->isVisible());
}

void TestWebhookPage::testsAnAddress_data()
{
    QTest::addColumn<QString>("url");
    // An empty end means no request is sent: the http address and the blank one are refused in the
    // console, and testError is set instead of testResult.
    QTest::addColumn<QString>("start");  // of the test line
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("good");
    // clang-format off
    QTest::newRow("answers 200") << u"https://ok.example/hook"_s << u"測試成功：HTTP 200（"_s << u" ms）"_s << true;
    QTest::newRow("answers 500") << u"https://x.example/status/500"_s << u"測試失敗：HTTP 500（"_s << u" ms）"_s << false;
    QTest::newRow("host not found") << u"https://gone.invalid/x"_s << u"測試失敗：找不到主機 gone.invalid（"_s << u"3 ms）"_s << false;
    QTest::newRow("timeout") << u"https://timeout.example/x"_s << u"測試失敗：逾時（10 秒）（"_s << u"10000 ms）"_s << false;
    QTest::newRow("http, not sent") << u"http://a.example/hook"_s << u"測試失敗：網址必須以 https:// 開頭"_s << QString() << false;
    QTest::newRow("empty, not sent") << u"   "_s << u"測試失敗：請輸入網址"_s << QString() << false;
    // clang-format on
}

void TestWebhookPage::testsAnAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, good);
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    // On a new row, before any save.
    page->add();
    WebhookForwardRow *row = page->rowView(2);
    type(row->urlField(), url);
    // The time is taken before the click, so the result's timestamp can be checked to lie between
    // this moment and the answer.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(row->testButton(), Qt::LeftButton);
    const bool sent = !end.isEmpty();
    QCOMPARE(page->rows()[2].testing, sent);
    if (sent) {
        QVERIFY(!row->testButton()->isEnabled());
        // Only the row under test turns busy; the other rows' test buttons stay enabled.
        QVERIFY(page->rowView(0)->testButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->rows()[2].testing, kWaitMs);
        const auto &result = page->rows()[2].testResult;
        QVERIFY(result);
        // The result records the trimmed address that was sent. The blank row never reaches this
        // branch.
        QCOMPARE(result->url, url.trimmed());
        QVERIFY(result->at && *result->at >= before && *result->at <= QDateTime::currentSecsSinceEpoch());
        QVERIFY(!page->rows()[2].testError);
    } else {
        QVERIFY(!page->rows()[2].testResult);
        QVERIFY(page->rows()[2].testError);
    }
    QVERIFY2(row->testText().startsWith(start), qPrintable(row->testText()));
    QVERIFY2(row->testText().endsWith(end), qPrintable(row->testText()));
    QCOMPARE(row->look().test->icon, good ? kit::Icon::checkCircle : kit::Icon::error);
    // Nothing else moved: other rows, the saved list.
    QCOMPARE(page->rowView(0)->testText(), QString());
    // A test writes nothing: the saved list still has two entries, and the page stays dirty only
    // from the added row.
    QCOMPARE(page->saved()->size(), 2);
    QVERIFY(page->dirty());

    // Typing in the address takes the test line away.
    QTest::keyClicks(row->urlField()->editor(), u"x"_s);
    QCOMPARE(row->testText(), QString());
    QVERIFY(!page->rows()[2].testResult && !page->rows()[2].testError);
}

void TestWebhookPage::testWithoutLine()
{
    // With LINE marked as not configured, the test is refused with its own reason. The manager
    // role is used here, which may also test.
    QVERIFY(m_standin->setKv(u"line"_s, uR"({"configured":false})"_s));
    auto page = openPage(m_manager.controller.get());
    QTest::mouseClick(page->rowView(0)->testButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rows()[0].testing, kWaitMs);
    QCOMPARE(page->rowView(0)->testText(), u"測試失敗：尚未連接 LINE，無法產生簽章測試"_s);
    // Another refusal reads as its text form.
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"webhook_test":500})"_s));
    QTest::mouseClick(page->rowView(1)->testButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rows()[1].testing, kWaitMs);
    QCOMPARE(page->rowView(1)->testText(), u"測試失敗：伺服器發生錯誤"_s);
}

// "測試" turns busy under the pointer: the focus stays with it (not on the
// row's delete button, where Space or Enter would delete the row), keys do
// nothing meanwhile, and it has the focus again once the test has ended.
void TestWebhookPage::testKeepsTheFocus()
{
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    // The window must be active for focus checks. The key helpers below go to the focused widget.
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    WebhookForwardRow *row = page->rowView(0);
    const QString name = row->nameField()->text();
    const QString url = row->urlField()->text();
    QAbstractButton *test = row->testButton();
    testsupport::click(test);
    QVERIFY(page->rows()[0].testing);
    QVERIFY(!test->isEnabled());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus != row->deleteButton(), "the focus moved on to the delete button");
    // The focus may sit on the button or on a widget that contains it, but never on the delete
    // button.
    QVERIFY2(focus == test || focus->isAncestorOf(test), focus->metaObject()->className());
    // Space, Return and typed text while busy must delete nothing and change neither field.
    testsupport::key(Qt::Key_Space);
    testsupport::key(Qt::Key_Return);
    testsupport::type(u"abc"_s);
    QCOMPARE(page->rows().size(), 2);
    QCOMPARE(row->nameField()->text(), name);
    QCOMPARE(row->urlField()->text(), url);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rows()[0].testing, kWaitMs);
    QVERIFY(test->isEnabled());
    // Focus returns to the test button itself when the test ends.
    QCOMPARE(QApplication::focusWidget(), test);
    QCOMPARE(page->rows().size(), 2);
}

void TestWebhookPage::neverCallsTheAddress()
{
    // A forward address that listens on this machine: neither the console nor
    // the stand-in's simulated test ever connects to it.
    QTcpServer target;
    // Listening on loopback gives a real address that would count any connection made during a
    // test or after a save.
    QVERIFY(target.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&target, &QTcpServer::newConnection, this, [&] {
        ++connections;
        // Accepted sockets are closed at once. The counter alone is what matters.
        while (QTcpSocket *socket = target.nextPendingConnection())
            socket->close();
    });
    const QString address = u"https://127.0.0.1:%1/hook"_s.arg(target.serverPort());
    auto page = openPage(m_owner.controller.get());
    page->add();
    type(page->rowView(2)->urlField(), address);
    QTest::mouseClick(page->rowView(2)->testButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->rows()[2].testing, kWaitMs);
    QVERIFY(page->rows()[2].testResult);
    page->save();
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving() && !page->dirty(), kWaitMs);
    // The extra half second allows for a late connection attempt before the count is checked.
    QTest::qWait(500);
    QCOMPARE(connections, 0);
}

void TestWebhookPage::refreshKeepsEdits()
{
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    // A rename makes the page dirty, so the refresh below must keep the edited rows.
    type(page->rowView(0)->nameField(), u"改過的名稱"_s);
    QVERIFY(page->dirty());
    // Elsewhere: the list and the deliveries change.
    setForwards(QJsonArray{QJsonObject{{u"url"_s, u"https://other.example"_s}}});
    QVERIFY(m_standin->setKv(u"webhook_deliveries"_s, u"{\"items\":[{\"url\":\""_s + kBot
                                       + u"\",\"at\":1700000000,\"status\":503,\"ms\":20,\"error\":\"Busy\"}]}"_s));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // With edits kept, refresh reloads only the statuses. The single delivery item gives one
    // status, even though the stored list now has one different forward.
    QTRY_VERIFY_WITH_TIMEOUT(page->statuses().size() == 1, kWaitMs);
    QVERIFY(!page->loading());
    QCOMPARE(page->rowView(0)->nameField()->text(), u"改過的名稱"_s);
    QCOMPARE(page->rows().size(), 2);
    // Statuses are matched to rows by address: kBot picks up the 503 with its error text, and kCrm
    // has no delivery left.
    QVERIFY2(page->rowView(0)->statusText().endsWith(u"：HTTP 503・Busy"_s), qPrintable(page->rowView(0)->statusText()));
    QCOMPARE(page->rowView(1)->statusText(), u"尚未轉送過：收到 LINE 訊息後會顯示結果"_s);

    // Without edits it loads the whole list again.
    page->revert();
    // Without edits, refresh reloads the list as well. Loading shows at once and disables the
    // refresh button until the answer.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    QVERIFY(page->loading());
    QVERIFY(!page->refreshButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading() && page->rows().size() == 1, kWaitMs);
    QCOMPARE(page->rowView(0)->urlField()->text(), u"https://other.example"_s);
    QVERIFY(page->rows()[0].enabled);

    // A status load that fails leaves the last statuses.
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"webhook_status":500})"_s));
    page->loadStatus();
    QVERIFY(testsupport::consoleAnswersHandled());
    QCOMPARE(page->statuses().size(), 1);
}

void TestWebhookPage::saveFailure()
{
    auto page = openPage(m_owner.controller.get());
    type(page->rowView(0)->nameField(), u"新名字"_s);
    // This failure switch makes the settings route answer 500, so the save request is sent and
    // fails.
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings":500})"_s));
    page->save();
    QVERIFY(page->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving(), kWaitMs);
    // The failure text appears in three places: the page's bar message, the bar itself and the
    // floating notice.
    QCOMPARE(*page->barMessage(), u"儲存失敗：伺服器發生錯誤"_s);
    QCOMPARE(page->bar()->message(), u"儲存失敗：伺服器發生錯誤"_s);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"儲存失敗：伺服器發生錯誤"_s);
    // The notice stands above the bar: "還原" and the save button stay in sight.
    page->bar()->finishAnimation();
    auto *notice = page->findChild<QWidget *>(u"kitFloatingNotice"_s);
    QVERIFY(notice && notice->isVisible());
    const auto onScreen = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const QWidget *b : {static_cast<QWidget *>(page->bar()->revertButton()),
                             static_cast<QWidget *>(page->bar()->saveButton())})
        QVERIFY2(!onScreen(notice).intersects(onScreen(b)), qPrintable(testsupport::shownText(b)));
    // After a failed save, the edits stay, the fields are enabled again, and the page is still
    // dirty.
    QVERIFY(page->dirty());
    QCOMPARE(page->rowView(0)->nameField()->text(), u"新名字"_s);
    QVERIFY(page->rowView(0)->nameField()->isEnabled());
    // Saved again once the Worker answers.
    QVERIFY(m_standin->removeKv(u"switches"_s));
    page->save();
    QTRY_VERIFY_WITH_TIMEOUT(!page->saving() && !page->dirty(), kWaitMs);
    QCOMPARE(storedForwards()->at(0).toObject().value("name"_L1).toString(), u"新名字"_s);
}

void TestWebhookPage::loadFailureAndRetry()
{
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings":500})"_s));
    // The page is built directly rather than through openPage. openPage would wait through the
    // failing load, but here the loading state must be seen first.
    auto page = std::make_unique<WebhookForwardsPage>(m_owner.controller.get());
    page->resize(1000, 900);
    page->show();
    QTRY_VERIFY(shown(page.get(), u"webhookLoading"_s));
    QTRY_VERIFY_WITH_TIMEOUT(page->error().has_value(), kWaitMs);
    QVERIFY(!page->saved());
    // A widget added to a shown page shows on the next turn of the event loop.
    kit::Callout *error = nullptr;
    // The error callout is added while the page is shown, so it appears only on a later turn of
    // the event loop and QTRY is needed.
    QTRY_VERIFY((error = shown<kit::Callout>(page.get(), u"webhookLoadError"_s)) != nullptr);
    QCOMPARE(error->message(), u"伺服器發生錯誤"_s);
    QVERIFY(!shown(page.get(), u"webhookEditor"_s));
    QVERIFY(!page->refreshButton()->isVisible());
    QVERIFY(m_standin->removeKv(u"switches"_s));
    // Retry is the only way back. The refresh button stays hidden while there is no loaded list.
    QTest::mouseClick(shown<QAbstractButton>(page.get(), u"webhookRetry"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->saved() && !page->loading(), kWaitMs);
    QTRY_VERIFY(shown(page.get(), u"webhookEditor"_s));
    QVERIFY(!shown(page.get(), u"webhookLoadError"_s));

    // A later failure keeps the editor and shows no error.
    QVERIFY(m_standin->setKv(u"switches"_s, uR"({"settings":500})"_s));
    // Once a list has loaded, a later failure sets error() but keeps the editor and shows no error
    // callout.
    page->load();
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), kWaitMs);
    QVERIFY(page->error());
    QVERIFY(shown(page.get(), u"webhookEditor"_s));
    QVERIFY(!shown(page.get(), u"webhookLoadError"_s));
}

void TestWebhookPage::lateAnswersAreDropped()
{
    // These are the route keys that the holds match on, one per request kind the page sends.
    const QString test = u"POST /v1/webhook-forwards/test"_s;
    const QString save = u"PUT /v1/settings"_s;
    const QString status = u"GET /v1/webhook-forwards/status"_s;
    auto page = openPage(m_owner.controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(page->statuses().size(), 2, kWaitMs);
    // This check runs before any hold is set, so no earlier answer is still pending.
    QVERIFY(testsupport::consoleAnswersHandled());
    // The first row is tested, then removed while the answer is held: the
    // row that moves into its place takes nothing.
    QVERIFY(m_standin->holdNext(test));
    QTest::mouseClick(page->rowView(0)->testButton(), Qt::LeftButton);
    QVERIFY(page->rows()[0].testing);
    QVERIFY(testsupport::answerHeld(*m_standin, test));
    QTest::mouseClick(page->rowView(0)->deleteButton(), Qt::LeftButton);
    QCOMPARE(page->rows().size(), 1);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, test));
    // After the tested row is deleted, the row that moved to index 0 must not take the released
    // answer.
    QVERIFY(!page->rows()[0].testing);
    QVERIFY(!page->rows()[0].testResult && !page->rows()[0].testError);
    QCOMPARE(page->rowView(0)->testText(), QString());

    // Tested, then the list is applied anew (revert) before the answer: the
    // new rows take nothing.
    QVERIFY(m_standin->holdNext(test));
    QTest::mouseClick(page->rowView(0)->testButton(), Qt::LeftButton);
    QVERIFY(testsupport::answerHeld(*m_standin, test));
    // Revert rebuilds the rows while the answer is held, so no rebuilt row may take it.
    page->revert();
    QCOMPARE(page->rows().size(), 2);
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, test));
    for (const auto &row : page->rows())
        QVERIFY(!row.testing && !row.testResult && !row.testError);

    // Tested, saving and loading statuses, then the page is released while
    // all three answers are held: they find nobody.
    auto host = std::make_unique<QWidget>();
    host->resize(1100, 900);
    auto *second = new WebhookForwardsPage(m_owner.controller.get(), host.get());
    second->resize(1100, 900);
    host->show();
    QTRY_VERIFY_WITH_TIMEOUT(second->saved() && !second->loading(), kWaitMs);
    QVERIFY(testsupport::consoleAnswersHandled());
    // Holds are set before the three requests are made, so each one is caught.
    for (const QString &route : {test, save, status})
        QVERIFY(m_standin->holdNext(route));
    QTest::mouseClick(second->rowView(1)->testButton(), Qt::LeftButton);
    type(second->rowView(0)->nameField(), u"關掉前的名字"_s);
    second->save();
    second->loadStatus();
    QVERIFY(second->saving());
    for (const QString &route : {test, save, status})
        QVERIFY(testsupport::answerHeld(*m_standin, route));
    // The page is destroyed while all three answers are held. Released afterwards, they must
    // neither crash nor raise a notice.
    delete second;
    for (const QString &route : {test, save, status})
        QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    QVERIFY(kit::floatingNoticeText(host.get()).isEmpty());
}

void TestWebhookPage::byRole_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("editor");
    QTest::newRow("owner") << u"owner"_s << true;
    QTest::newRow("manager") << u"manager"_s << true;
    QTest::newRow("frontdesk") << u"frontdesk"_s << false;
}

void TestWebhookPage::byRole()
{
    QFETCH(QString, who);
    QFETCH(bool, editor);
    // Each role maps to a member signed in at start.
    Member &m = who == "owner"_L1 ? m_owner : who == "manager"_L1 ? m_manager : m_frontdesk;
    auto page = openPage(m.controller.get());
    if (!editor) {
        // openPage does not wait for roles that cannot edit, so a short wait gives any stray load
        // time to show.
        QTest::qWait(300);
        QVERIFY(!page->canEdit());
        auto *forbidden = shown<kit::EmptyState>(page.get(), u"webhookForbidden"_s);
        QVERIFY(forbidden);
        QVERIFY(forbidden->findChildren<kit::Text *>().size() > 0);
        bool said = false;
        for (const kit::Text *t : forbidden->findChildren<kit::Text *>())
            said = said || t->text() == u"Webhook 轉送只有店主與店長可以設定。"_s;
        QVERIFY(said);
        // Nothing asked of the Worker: its client is made on first use.
        QVERIFY(!page->findChild<core::WorkerApi *>());
        QVERIFY(!page->saved() && !page->loading());
        QVERIFY(!page->refreshButton()->isVisible());
        QVERIFY(!shown(page.get(), u"webhookLoading"_s));
        return;
    }
    QVERIFY(page->saved());
    QVERIFY(!shown(page.get(), u"webhookForbidden"_s));
    QVERIFY(shown(page.get(), u"webhookEditor"_s));
}

void TestWebhookPage::byVersion_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("statusVersion");
    // When set, the workspace record's version is cleared for this row and restored at the end.
    QTest::addColumn<bool>("noRecordVersion");
    QTest::addColumn<QString>("notice");  // empty: the editor
    QTest::addColumn<bool>("button");
    // clang-format off
    QTest::newRow("owner, 0.10.4") << u"owner"_s << u"0.10.4"_s << false
        << u"目前 0.10.4。在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s << true;
    QTest::newRow("manager, 0.10.4") << u"manager"_s << u"0.10.4"_s << false
        << u"目前 0.10.4。請通知店主在「設定 › 雲端客服」更新。"_s << false;
    QTest::newRow("owner, 0.11.0") << u"owner"_s << u"0.11.0"_s << false << QString() << false;
    // The status names none: the record's version counts.
    QTest::newRow("status without version") << u"owner"_s << QString() << false << QString() << false;
    QTest::newRow("no version anywhere") << u"owner"_s << QString() << true << QString() << false;
    // clang-format on
}

void TestWebhookPage::byVersion()
{
    QFETCH(QString, who);
    QFETCH(QString, statusVersion);
    QFETCH(bool, noRecordVersion);
    QFETCH(QString, notice);
    QFETCH(bool, button);
    Member &m = who == "owner"_L1 ? m_owner : m_manager;
    if (noRecordVersion) {
        // Clearing the record and reloading the controller leaves no version from either source.
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = NULL WHERE id = 1"_s));
        bool loaded = false;
        m.controller->load(nullptr, [&] { loaded = true; });
        QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    }
    setStatusVersion(statusVersion);
    auto page = openPage(m.controller.get());
    if (notice.isEmpty()) {
        QVERIFY(page->supported());
        QVERIFY(page->saved());
        QVERIFY(shown(page.get(), u"webhookEditor"_s));
        QVERIFY(!shown(page.get(), u"webhookUpdate"_s));
    } else {
        QTest::qWait(300);
        QVERIFY(!page->supported());
        auto *callout = shown<kit::Callout>(page.get(), u"webhookUpdate"_s);
        QVERIFY(callout);
        QCOMPARE(callout->message(), notice);
        QCOMPARE(callout->tone(), kit::StatusTone::warning);
        QCOMPARE(shown<QAbstractButton>(page.get(), u"webhookGoUpdate"_s) != nullptr, button);
        QVERIFY(!page->findChild<core::WorkerApi *>());
        QVERIFY(!shown(page.get(), u"webhookEditor"_s));
        QVERIFY(!page->refreshButton()->isVisible());
    }
    // The record's version is restored and reloaded before the status reset, so later tests see
    // 0.13.1 from both sources.
    if (noRecordVersion) {
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
        bool loaded = false;
        m.controller->load(nullptr, [&] { loaded = true; });
        QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    }
    setStatusVersion(u"0.13.1"_s);
}

void TestWebhookPage::loadsOnceTheVersionArrives()
{
    // 0.10.9 is too old, so the page shows the update callout and neither loads nor starts
    // loading.
    setStatusVersion(u"0.10.9"_s);
    auto page = openPage(m_owner.controller.get());
    QTest::qWait(200);
    QVERIFY(!page->saved() && !page->loading());
    QVERIFY(shown(page.get(), u"webhookUpdate"_s));
    // The Worker was updated: the page loads.
    setStatusVersion(u"0.11.2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(page->saved().has_value(), kWaitMs);
    QVERIFY(!shown(page.get(), u"webhookUpdate"_s));
    QVERIFY(shown(page.get(), u"webhookEditor"_s));
    setStatusVersion(u"0.13.1"_s);
}

void TestWebhookPage::testLineTexts()
{
    // A row with no result and no error has no test line.
    WebhookForwardsPage::Row row;
    QCOMPARE(WebhookForwardsPage::testLineText(row), std::nullopt);
    // With neither an HTTP status nor a duration nor an error text, the result reads as a
    // connection failure. A status with a duration reads as success with the milliseconds, and a
    // status with an error text shows both.
    row.testResult = models::WebhookForwardStatus{u"https://a"_s, 1, 0, std::nullopt, QString()};
    QCOMPARE(*WebhookForwardsPage::testLineText(row), u"測試失敗：無法連線"_s);
    row.testResult = models::WebhookForwardStatus{u"https://a"_s, 1, 204, 88, QString()};
    QCOMPARE(*WebhookForwardsPage::testLineText(row), u"測試成功：HTTP 204（88 ms）"_s);
    row.testResult = models::WebhookForwardStatus{u"https://a"_s, 1, 502, std::nullopt, u"Bad Gateway"_s};
    QCOMPARE(*WebhookForwardsPage::testLineText(row), u"測試失敗：HTTP 502・Bad Gateway"_s);
    // A set testError wins over an existing testResult.
    row.testError = u"網址格式不正確"_s;
    QCOMPARE(*WebhookForwardsPage::testLineText(row), u"測試失敗：網址格式不正確"_s);
}

void TestWebhookPage::shellOpensThePage()
{
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    session.select(u"1"_s);
    auto home = std::make_unique<screens::HomeShell>(&session.auth());
    home->resize(1400, 860);
    home->show();
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    shell->go(u"settings.webhooks"_s);
    QCOMPARE(shell->currentId(), u"settings.webhooks"_s);
    // The shell wraps the page in a CloudGuard. The guard's view must reach the page state before
    // the page loads.
    auto *guard = qobject_cast<widgets::CloudGuard *>(shell->pageElement());
    QVERIFY(guard);
    auto *page = qobject_cast<WebhookForwardsPage *>(guard->child());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(guard->view() == widgets::CloudGuard::View::page, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->saved().has_value(), kWaitMs);
    QCOMPARE(page->rows().size(), 2);
    // Navigating to another page must destroy this element and its page. The QPointer goes null
    // once that happens.
    QPointer<QWidget> first = shell->pageElement();
    shell->go(u"settings.shop"_s);
    QTRY_VERIFY(first.isNull());
    QVERIFY(!shell->pageElement()->findChild<WebhookForwardsPage *>());
}

void TestWebhookPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Screenshots are written only when the directory variable is set; otherwise the test is
    // skipped.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const auto shoot = [&](WebhookForwardsPage *page, const QString &name, bool dark) {
        kit::hideFloatingNotice(page);
        page->bar()->finishAnimation();
        QTest::qWait(50);
        // The page is first made very tall so the content lays out in full. Its bottom edge plus
        // 40 px, but at least 700 px, becomes the shot's height.
        page->resize(page->width(), 3000);
        QCoreApplication::processEvents();
        const int height = page->content()->mapTo(page, QPoint(0, page->content()->height())).y() + 40;
        page->resize(page->width(), std::max(700, height));
        QCoreApplication::processEvents();
        page->bar()->finishAnimation();
        QTest::qWait(80);
        QVERIFY(page->grab().save(dir + u"/webhook-%1-%2.png"_s.arg(name, dark ? u"dark"_s : u"light"_s)));
    };
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1400, 720, 480}) {
            const QString w = QString::number(width);
            // init runs for each width, because the previous width left an emptied list and a
            // changed version.
            init();
            // The seeded list with its deliveries, a new row refused, one tested.
            auto owner = openPage(m_owner.controller.get(), width);
            QTRY_COMPARE_WITH_TIMEOUT(owner->statuses().size(), 2, kWaitMs);
            QTest::mouseClick(owner->rowView(0)->testButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!owner->rows()[0].testing, kWaitMs);
            owner->add();
            type(owner->rowView(2)->nameField(), u"備用 CRM"_s);
            owner->add();
            // An http address is refused by the test and by the save, so this shot shows both
            // errors.
            type(owner->rowView(3)->urlField(), u"http://legacy.example/hook"_s);
            QTest::mouseClick(owner->rowView(3)->testButton(), Qt::LeftButton);
            owner->save();
            shoot(owner.get(), u"errors-"_s + w, dark);
            owner.reset();
            // Too old a Worker.
            setStatusVersion(u"0.10.4"_s);
            auto old = openPage(m_owner.controller.get(), width);
            shoot(old.get(), u"outdated-"_s + w, dark);
            old.reset();
            auto oldManager = openPage(m_manager.controller.get(), width);
            shoot(oldManager.get(), u"outdated-manager-"_s + w, dark);
            oldManager.reset();
            setStatusVersion(u"0.13.1"_s);
            // No permission.
            auto frontdesk = openPage(m_frontdesk.controller.get(), width);
            shoot(frontdesk.get(), u"forbidden-"_s + w, dark);
            frontdesk.reset();
            // Nothing set up yet.
            setForwards({});
            auto empty = openPage(m_owner.controller.get(), width);
            shoot(empty.get(), u"empty-"_s + w, dark);
        }
        // In the shell.
        init();
        testsupport::Session session(m_standin->baseUrl(), nullptr);
        QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
        session.select(u"1"_s);
        auto home = std::make_unique<screens::HomeShell>(&session.auth());
        home->resize(1400, 900);
        home->show();
        QTRY_VERIFY_WITH_TIMEOUT(home->shell()->controller()->loaded(), kWaitMs);
        home->shell()->go(u"settings.webhooks"_s);
        home->shell()->finishFade();
        auto *page = home->shell()->pageElement()->findChild<WebhookForwardsPage *>();
        QTRY_VERIFY_WITH_TIMEOUT(page->saved() && page->statuses().size() == 2, kWaitMs);
        QTest::mouseClick(page->rowView(1)->enabledSwitch(), Qt::LeftButton);
        page->bar()->finishAnimation();
        QTest::qWait(400);
        // The shell shot shows a dirty page with its bar, after the bar's animation has finished.
        QVERIFY(home->grab().save(dir + u"/webhook-shell-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
    }
    // Later runs start in light, as initTestCase set.
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestWebhookPage)
#include "tst_webhook_page.moc"
