// The AI page against the real stand-in: its sections made on first show and
// kept alive, the settings form's save over HTTP (what is sent, the test of a
// newly chosen external model before it), revert, the unsaved bar, the store
// followed while clean and dirty, and the API-key panel by role and state.
#include "features/ai/data/ai_enabled.h"
#include "widgets/common/unsaved_changes.h"
#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "features/knowledge/knowledge_page.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "features/ai/public/ai_prompt_tab.h"
#include "features/ai/ai_model_list.h"
#include "features/ai/ai_model_menu.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "features/ai/public/ai_settings_tab.h"
#include "features/knowledge/ai_kb_tab.h"
#include "features/knowledge/kb_list_model.h"
#include "features/ai/ai_usage_cards.h"
#include "features/ai/ai_usage_history.h"
#include "features/ai/ai_usage_panel.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/toolbar.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text_field.h"
#include "value_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using pages::AiSection;
using pages::KnowledgePage;
using widgets::AiSettingsForm;

namespace {

constexpr int kWaitMs = 20000;

// One signed-in user; the controller is declared after the session, so it is destroyed first and
// never outlives the auth it was given.
struct Member {
    std::unique_ptr<testsupport::Session> session;
    std::unique_ptr<core::WorkspaceController> controller;
};

// Whether a visible label under `root` reads exactly `text`.
bool labelled(QWidget *root, const QString &text)
{
    // Visibility is taken relative to root, so a label hidden by a parent inside root does not
    // count even when root itself is not on screen.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->text() == text && l->isVisibleTo(root))
            return true;
    return false;
}

// How many pixels of `shot` inside `box` stand clearly apart from `ground`.
int inkIn(const QImage &shot, const QRect &box, const QColor &ground)
{
    // The three channel differences are summed; 120 means, for instance, 40 apart in each of red,
    // green and blue.
    constexpr int kApart = 120;  // summed over the three channels
    int ink = 0;
    // The box is clipped to the image, so a box reaching past the grab reads no pixel outside it.
    const QRect r = box.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue())
                > kApart)
                ++ink;
        }
    return ink;
}

// Whether a pixel of the widget's own drawing is close to `colour`.
bool drawsIn(QWidget *w, const QColor &colour)
{
    // The grab holds only this widget's painting; where it paints nothing the pixels need not be
    // opaque, hence the alpha test below.
    const QImage shot = w->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // An opaque pixel within 24 of the colour, summed over the channels, counts as a
            // match.
            if (c.alpha() == 255
                && std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                           + std::abs(c.blue() - colour.blue())
                       < 24)
                return true;
        }
    return false;
}

// The settings every case starts from (init writes them). Cases derive variants by replacing exact
// substrings of this text, such as the limit 10000 or the model id; QString::replace leaves the
// text unchanged when the substring is not found, so an edit here can quietly turn a variant back
// into the base.
const QString kSettings
    = uR"({"shop":{"name":"晨光美學沙龍"},"ai":{"enabled":true,"model":"@cf/meta/llama-3.3-70b-instruct-fp8-fast","daily_neuron_limit":10000,"alert_percent":80,"kb_context_chars":6000,"fallback":"workers_ai","ext_daily_token_limit":300000,"ext_price_in":0.00004,"ext_price_out":1.6,"system_prompt":"你是店家的客服"}})"_s;

} // namespace

class TestAiPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sectionsMadeOnceAndKept_data();
    void sectionsMadeOnceAndKept();
    void saveSendsOnlyChanges();
    void revertAndBar();
    void followsStore();
    void preSaveTest_data();
    void preSaveTest();
    void modelTestPanel_data();
    void modelTestPanel();
    void modelTestKeepsTheFocus();
    void orderEdits_data();
    void orderEdits();
    void keyPanelByRole_data();
    void keyPanelByRole();
    void keyRefused();
    void keyPanelStates_data();
    void keyPanelStates();
    void usageRow_data();
    void usageRow();
    void orderHints_data();
    void orderHints();
    void modelList_data();
    void modelList();
    void gatesOnPage_data();
    void gatesOnPage();
    void layoutByWidth_data();
    void layoutByWidth();
    void promptCardBorder_data();
    void promptCardBorder();
    void promptCounter_data();
    void promptCounter();
    void promptDraftPerWorker();
    void promptHelpNamesTheShop_data();
    void enabledCardIcon_data();
    void enabledCardIcon();
    void promptHelpNamesTheShop();
    void wheelLeavesTheSettings();
    void orderMenu_data();
    void orderMenu();
    void usageRowByContent_data();
    void usageRowByContent();
    void kbMeter_data();
    void kbMeter();
    void testPanelWithoutModel();
    void screenshots_data();
    void screenshots();

private:
    // Signs a demo user in, chooses shop "1" and loads its workspace; any failure ends the whole
    // run.
    Member signIn(const QString &email);
    QString storedAi(const QString &path);
    // Sets the version the Worker reports in its status and refreshes the cloud state, leaving the
    // workspace row as it is.
    void setVersion(Member &m, const QString &version);
    // The version both the shop's record and its Worker report ("" for none).
    void setWorker(Member &m, const QString &version);
    AiSettingsForm *openForm(KnowledgePage &page);

    // Started in initTestCase and reset last in cleanupTestCase, after the members.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    Member m_manager;
};

Member TestAiPage::signIn(const QString &email)
{
    Member m;
    m.session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    // qFatal rather than a failed check: no case can run without both members, so the run stops
    // here.
    if (const QString e = m.session->signIn(email, m_standin->demoPassword()); !e.isEmpty())
        qFatal("sign-in failed: %s", qPrintable(e));
    // Shop "1" is the workspace_id = 1 that every SQL statement in this file reads and writes.
    if (const QString e = m.session->select(u"1"_s); !e.isEmpty())
        qFatal("choosing the shop failed: %s", qPrintable(e));
    m.controller = std::make_unique<core::WorkspaceController>(&m.session->auth());
    bool loaded = false;
    // The load finishes asynchronously; the callback sets loaded, and qWaitFor turns the event
    // loop until it does or the bound passes.
    m.controller->load(nullptr, [&] { loaded = true; });
    // A load that finishes without a workspace also stops the run.
    if (!QTest::qWaitFor([&] { return loaded; }, kWaitMs) || !m.controller->workspace())
        qFatal("the workspace did not load");
    return m;
}

QString TestAiPage::storedAi(const QString &path)
{
    return m_standin
        ->sqlText(u"SELECT json_extract(json, ?) FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s,
                  {u"$.ai."_s + path})
        .value_or(u"<none>"_s);
}

void TestAiPage::setVersion(Member &m, const QString &version)
{
    // The status row is what the Worker reports; the refresh below makes the controller read it
    // again.
    QVERIFY(m_standin->setKv(u"status"_s, u"{\"version\":\""_s + version + u"\"}"_s));
    bool done = false;
    // refreshCloud completes asynchronously; the wait below keeps the next steps from running
    // against the old version.
    m.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
}

void TestAiPage::setWorker(Member &m, const QString &version)
{
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '"_s + version + u"' WHERE id = 1"_s));
    QVERIFY(m_standin->setKv(u"status"_s, u"{\"version\":\""_s + version + u"\"}"_s));
    bool done = false;
    m.controller->load(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    // The load reads the status afterwards; wait for that answer, so one still
    // on its way from an earlier case cannot bring its version in later.
    QVERIFY(QTest::qWaitFor([&] { return m.controller->cloud() && m.controller->cloud()->version == version; },
                            kWaitMs));
}

// Switches to the settings section and waits for the form, for the providers' answer and, on a
// shown page, for the form to show; returns nullptr on timeout, so every caller checks it with
// QVERIFY.
AiSettingsForm *TestAiPage::openForm(KnowledgePage &page)
{
    page.setSection(u"settings"_s);
    auto *tab = qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings));
    if (!tab)
        return nullptr;
    // A widget placed into a shown layout shows on the next turn.
    if (!QTest::qWaitFor(
            [&] { return tab->form() && tab->providers()->loaded() && (!page.isVisible() || tab->form()->isVisible()); },
            kWaitMs))
        return nullptr;
    return tab->form();
}

void TestAiPage::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Both members sign in once here, and every case reuses them instead of signing in again.
    m_owner = signIn(u"owner@example.com"_s);
    m_manager = signIn(u"manager@example.com"_s);
}

void TestAiPage::cleanupTestCase()
{
    m_owner = {};
    m_manager = {};
    m_standin.reset();
}

void TestAiPage::init()
{
    // Every case starts from kSettings, whatever the last one saved.
    QVERIFY(m_standin->setKv(u"settings"_s, kSettings));
    // The OpenAI provider gets a stored key whose last four are 9f3a, the "•••• 9f3a" the
    // key-panel rows expect; Gemini has none.
    QVERIFY(m_standin->setKv(u"ai_providers"_s, uR"({"openai":{"hash":"x","last4":"9f3a","updated_at":1765500000}})"_s));
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status', 'usage')"_s));
    // AI is marked on for shop "1" in the app's own sync, matching "enabled":true in kSettings.
    core::AiEnabledSync::instance().publish(u"1"_s, true);
}

void TestAiPage::cleanup()
{
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'status', 'usage')"_s));
    // A case that changed worker_version gets 0.13.1 back, and both members then reload so their
    // controllers see it; otherwise no reload is spent.
    if (m_standin->sqlText(u"SELECT worker_version FROM workspaces WHERE id = 1"_s).value_or(QString())
        != u"0.13.1"_s) {
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
        for (Member *m : {&m_owner, &m_manager}) {
            bool loaded = false;
            m->controller->load(nullptr, [&] { loaded = true; });
            QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
        }
    }
    // The owner re-reads the cloud state after the status row was deleted, so no version set by
    // the case lingers in the controller.
    bool done = false;
    m_owner.controller->refreshCloud(nullptr, [&] { done = true; });
    QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    // A notice left by one case is hidden so it does not carry into the next.
    kit::hideFloatingNotice(nullptr);
}

void TestAiPage::sectionsMadeOnceAndKept_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("section");
    // An unknown "ai." name opens the knowledge section; a bare name without "ai." still finds its
    // section.
    QTest::newRow("unknown name") << u"ai.nothing"_s << int(AiSection::kb);
    QTest::newRow("bare name") << u"tester"_s << int(AiSection::tester);
    QTest::newRow("settings entry") << u"ai.settings"_s << int(AiSection::settings);
}

void TestAiPage::sectionsMadeOnceAndKept()
{
    QFETCH(QString, entry);
    QFETCH(int, section);
    // Only the section the entry names is made at first; the others are made on their first visit.
    KnowledgePage page(m_owner.controller.get(), entry);
    QCOMPARE(int(page.current()), section);
    for (int i = 0; i < KnowledgePage::kSectionCount; ++i)
        QCOMPARE(page.visited(AiSection(i)), i == section);
    // The settings draft survives a visit to another section.
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // The key is added after the loaded 10000, so the field reads 100005, as checked below.
    QTest::keyClicks(form->limitField()->editor(), u"5"_s);
    page.setSection(u"kb"_s);
    QCOMPARE(page.current(), AiSection::kb);
    // The knowledge section hosts the document list, loaded from the shop's Worker.
    auto *kb = qobject_cast<widgets::AiKbTab *>(page.view(AiSection::kb));
    QVERIFY(kb);
    // The knowledge list loads asynchronously from the Worker; QTRY waits for its first row.
    QTRY_VERIFY(kb->model()->rowCount() > 0);
    page.setSection(u"settings"_s);
    // The very same form comes back: going to another section did not rebuild the settings.
    QCOMPARE(qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings))->form(), form);
    QCOMPARE(form->draft().limit, u"100005"_s);
    QVERIFY(form->draft().dirty());
}

void TestAiPage::saveSendsOnlyChanges()
{
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    // Activation is awaited because a keyboard shortcut fires only in the active window.
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // The fine stored price opens unchanged.
    QCOMPARE(form->priceInField()->text(), u"0"_s);
    QVERIFY(!form->draft().dirty());
    QVERIFY(!form->bar()->shown());
    // Select all first, so the typed text replaces 10000 instead of adding to it.
    form->limitField()->editor()->selectAll();
    QTest::keyClicks(form->limitField()->editor(), u"20000"_s);
    QVERIFY(form->bar()->shown());
    QCOMPARE(form->bar()->message(), u"AI 設定有尚未儲存的變更"_s);
    form->limitField()->editor()->setFocus();
    kit::SaveKey::install(form->limitField()->editor()->window());  // the window's one Ctrl+S
    QTest::keyClick(form->limitField()->editor(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(form->saving());
    QTRY_VERIFY_WITH_TIMEOUT(!form->saving() && !form->draft().dirty(), kWaitMs);
    // Each value is read from the database, which shows what the save actually sent.
    QCOMPARE(storedAi(u"daily_neuron_limit"_s), u"20000"_s);
    // An unchanged price written back from its shown text would read "0" here, not 4.0e-05.
    QCOMPARE(storedAi(u"ext_price_in"_s), u"4.0e-05"_s);
    QCOMPARE(storedAi(u"system_prompt"_s), u"你是店家的客服"_s);
    QVERIFY(!form->bar()->shown());
}

void TestAiPage::revertAndBar()
{
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->limitField()->editor()->selectAll();
    // Backspace over the selection empties the field, which the form treats as invalid.
    QTest::keyClick(form->limitField()->editor(), Qt::Key_Backspace);
    QCOMPARE(form->bar()->message(), u"請先修正標示紅字的欄位"_s);
    QVERIFY(!form->bar()->saveButton()->isEnabled());
    // Ctrl+S with an invalid field sends nothing.
    kit::SaveKey::install(form->limitField()->editor()->window());  // the window's one Ctrl+S
    QTest::keyClick(form->limitField()->editor(), Qt::Key_S, Qt::ControlModifier);
    // Still not saving right after the key: no request was started.
    QVERIFY(!form->saving());
    form->bar()->revertButton()->click();
    // Revert brings back the loaded 10000 and hides the bar.
    QCOMPARE(form->limitField()->text(), u"10000"_s);
    QVERIFY(!form->draft().dirty());
    QVERIFY(!form->bar()->shown());
}

void TestAiPage::followsStore()
{
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // The store the page's form follows; loading it again is how the case sends new stored values
    // to a clean form.
    core::AiSettingsStore *store = page.settingsStore();
    // Clean: a reload with other values replaces the draft.
    QVERIFY(m_standin->setKv(u"settings"_s, QString(kSettings).replace(u"\"daily_neuron_limit\":10000"_s, u"\"daily_neuron_limit\":7000"_s)));
    // The store reads the stored settings again; the form, still clean, takes the 7000.
    store->load();
    QTRY_COMPARE_WITH_TIMEOUT(form->limitField()->text(), u"7000"_s, kWaitMs);
    // Dirty: a switch from elsewhere reaches only the on/off state.
    form->limitField()->editor()->selectAll();
    QTest::keyClicks(form->limitField()->editor(), u"9000"_s);
    // Publishing for shop "1" stands for AI being switched off somewhere else in the app.
    core::AiEnabledSync::instance().publish(u"1"_s, false);
    // Only the draft's base changes: the typed 9000 stays and the draft stays dirty.
    QTRY_VERIFY_WITH_TIMEOUT(!form->draft().base.enabled, kWaitMs);
    QCOMPARE(form->limitField()->text(), u"9000"_s);
    QVERIFY(form->draft().dirty());
    QVERIFY(form->bar()->shown());
}

void TestAiPage::preSaveTest_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("testSwitch");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("tested");
    // Rows: a 404 from the test route saves as if the test passed; a 500 blocks the save and opens
    // the failure dialog; at 0.6.5 no test runs, so its 500 never matters.
    QTest::newRow("test passes") << u"0.12.1"_s << QString() << true << false << true;
    QTest::newRow("no test route") << u"0.12.1"_s << u"404"_s << true << false << true;
    QTest::newRow("test fails") << u"0.12.1"_s << u"500"_s << false << true << true;
    QTest::newRow("too old to test") << u"0.6.5"_s << u"500"_s << true << false << false;
}

void TestAiPage::preSaveTest()
{
    QFETCH(QString, version);
    QFETCH(QString, testSwitch);
    QFETCH(bool, saved);
    QFETCH(bool, dialog);
    QFETCH(bool, tested);
    // The version is set before the page exists, so the form is made with it.
    setVersion(m_owner, version);
    if (!testSwitch.isEmpty())
        QVERIFY(m_standin->setKv(u"switches"_s, u"{\"ai_test\":"_s + testSwitch + u"}"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // A newly chosen external model makes the save test it first.
    form->selectProvider(u"openai"_s);
    QTest::keyClicks(form->modelField()->editor(), u"gpt-4.1-mini"_s);
    QVERIFY(form->draft().valid());
    // The checks right after the click see the state the click left before any answer.
    form->bar()->saveButton()->click();
    // While the test runs the bar says so, with a progress circle.
    QCOMPARE(form->savingTest(), tested);
    QCOMPARE(form->bar()->working(), tested);
    if (tested)
        QCOMPARE(form->bar()->message(), u"正在測試模型…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!form->saving(), kWaitMs);
    QVERIFY(!form->bar()->working());
    // The model is stored with its provider's prefix; a blocked save leaves the kSettings model.
    QCOMPARE(storedAi(u"model"_s),
             saved ? u"openai:gpt-4.1-mini"_s : u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s);
    // The failure dialog is found by its object name in the page's window.
    auto *failed = page.window()->findChild<kit::AppDialog *>(u"aiTestFailed"_s);
    QCOMPARE(failed != nullptr, dialog);
    // Rejecting closes it, so the draft can be checked afterwards.
    if (failed)
        failed->reject();
    // A failed test keeps the whole draft.
    QCOMPARE(form->draft().dirty(), !saved);
    QCOMPARE(form->modelField()->text(), saved ? u"gpt-4.1-mini"_s : u"gpt-4.1-mini"_s);
}

void TestAiPage::modelTestPanel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("testSwitch");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("panelAfter");
    // A 404 on the test route with no known version hides the panel after its first test; at 0.6.9
    // the panel never shows.
    QTest::newRow("answers") << u"0.12.1"_s << QString() << true << u"模型可以正常回答（"_s << true;
    QTest::newRow("fails") << u"0.12.1"_s << u"500"_s << true << u"伺服器發生錯誤"_s << true;
    QTest::newRow("no version, no route") << QString() << u"404"_s << true << QString() << false;
    QTest::newRow("0.6.9") << u"0.6.9"_s << QString() << false << QString() << false;
}

void TestAiPage::modelTestPanel()
{
    QFETCH(QString, version);
    QFETCH(QString, testSwitch);
    QFETCH(bool, panel);
    QFETCH(QString, result);
    QFETCH(bool, panelAfter);
    // No version at all: the workspace's worker_version is cleared and the status reports none,
    // then the workspace is loaded again.
    if (version.isEmpty()) {
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = NULL WHERE id = 1"_s));
        QVERIFY(m_standin->setKv(u"status"_s, u"{}"_s));
        bool done = false;
        m_owner.controller->load(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    } else {
        setVersion(m_owner, version);
    }
    // The guard puts 0.13.1 back and reloads when the case returns, also after the early return
    // below.
    auto restore = qScopeGuard([this] {
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
        bool done = false;
        m_owner.controller->load(nullptr, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, kWaitMs));
    });
    if (!testSwitch.isEmpty())
        QVERIFY(m_standin->setKv(u"switches"_s, u"{\"ai_test\":"_s + testSwitch + u"}"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->selectProvider(u"openai"_s);
    QTest::keyClicks(form->modelField()->editor(), u"gpt-4.1"_s);
    QCOMPARE(form->testPanel()->isVisibleTo(form), panel);
    if (!panel)
        return;
    // The test is started directly, without the button.
    form->testModel();
    QVERIFY(form->testing());
    QTRY_VERIFY_WITH_TIMEOUT(!form->testing(), kWaitMs);
    // Compared by prefix, since the answer text goes on after it.
    QVERIFY2(form->testResultText().startsWith(result), qPrintable(form->testResultText()));
    QCOMPARE(form->testPanel()->isVisibleTo(form), panelAfter);
    // The result shows only for the model that was tested.
    QTest::keyClicks(form->modelField()->editor(), u"-mini"_s);
    QCOMPARE(form->testResultText(), QString());
}

// "測試這個模型" turns busy under the pointer: the focus stays with it, the
// page does not scroll to the next field, and typing changes no field.
void TestAiPage::modelTestKeepsTheFocus()
{
    // A version new enough for the panel and its test button.
    setVersion(m_owner, u"0.12.1"_s);
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, 1440, 900));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->selectProvider(u"openai"_s);
    QTest::keyClicks(form->modelField()->editor(), u"gpt-4.1"_s);
    auto *test = form->findChild<QAbstractButton *>(u"aiTestModel"_s);
    QVERIFY(test);
    QTRY_VERIFY(test->isVisible() && test->isEnabled());
    QCOMPARE(test->text(), u"測試這個模型"_s);
    // As a user scrolls it into sight, clear of the unsaved bar at the
    // bottom, once the form has stopped moving: the chosen provider's part
    // opens above the button as it goes.
    QScrollArea *scroll = nullptr;
    // The nearest scroll area above the button, the one whose position is checked below.
    for (QWidget *w = test->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    QVERIFY(scroll);
    QAbstractButton *save = form->bar()->saveButton();
    QRect seen;
    // Each call scrolls the button into view with room below it for the bar plus 24 px, and holds
    // only when the button is where the previous call found it, both buttons are wholly in sight
    // and they do not overlap.
    const auto inSightAtRest = [&] {
        testsupport::scrollIntoView(test, test->rect().adjusted(0, 0, 0, form->bar()->height() + 24));
        const QRect now(test->mapTo(test->window(), QPoint(0, 0)), test->size());
        const QRect bar(save->mapTo(save->window(), QPoint(0, 0)), save->size());
        const bool rested = now == seen;
        seen = now;
        return rested && testsupport::wholeInSight(test) && testsupport::wholeInSight(save) && !bar.intersects(now);
    };
    // Once per turn of the event loop: the check scrolls and remembers the
    // last place, and QTRY evaluates it again straight after it holds, with
    // no events between, where it can come out otherwise.
    QVERIFY(QTest::qWaitFor(inSightAtRest, kWaitMs));
    // The scroll position and the limit are kept before the click to compare afterwards.
    const int scrolled = scroll->verticalScrollBar()->value();
    const QString limit = form->limitField()->text();
    testsupport::click(test);
    QVERIFY(form->testing());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // Focus must be on the button or a widget that contains it, not moved on to another field.
    QVERIFY2(focus == test || focus->isAncestorOf(test), focus->metaObject()->className());
    QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
    // Typed while the test runs, the keys must reach neither the limit nor the model field.
    testsupport::type(u"99"_s);
    QCOMPARE(form->limitField()->text(), limit);
    QCOMPARE(form->modelField()->text(), u"gpt-4.1"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!form->testing(), kWaitMs);
    // Once the test ends the focus is back on the button itself, and the page has still not
    // scrolled.
    QCOMPARE(QApplication::focusWidget(), test);
    QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
}

// Edits: "+id" appends, "^i" moves entry i up, "-i" removes it, "r" restores the default.
void TestAiPage::orderEdits_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("fallback");
    // Two entries added, the second moved to the top, then the first (now at index 1) removed,
    // leaving only the Llama 8B model, stored as a JSON array with the hand-over as fallback.
    QTest::newRow("append, move, remove")
        << QStringList{u"+openai:gpt-4.1-mini"_s, u"+@cf/meta/llama-3.1-8b-instruct-fast"_s, u"^1"_s, u"-1"_s}
        << u"AI 設定有尚未儲存的變更"_s << uR"(["@cf/meta/llama-3.1-8b-instruct-fast"])"_s << u"handoff"_s;
    // Adding the main model again is an error at position 2, so nothing is saved.
    QTest::newRow("main model again")
        << QStringList{u"+@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s} << u"AI 使用順序第 2 順位："_s << QString()
        << QString();
    // Adding then removing leaves an empty custom order, which still differs from the default: it
    // saves the hand-over fallback alone.
    QTest::newRow("emptied custom order") << QStringList{u"+gemini:gemini-2.5-flash"_s, u"-0"_s}
                                          << u"AI 設定有尚未儲存的變更"_s << QString() << u"handoff"_s;
    // Restoring the default after an addition leaves a clean draft with nothing to save.
    QTest::newRow("restored") << QStringList{u"+openai:gpt-4.1-mini"_s, u"r"_s} << QString() << QString() << QString();
}

void TestAiPage::orderEdits()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);
    QFETCH(QString, chain);
    QFETCH(QString, fallback);
    setVersion(m_owner, u"0.12.1"_s);
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // At 0.12.1 the order card shows, and the loaded draft has no custom order.
    QVERIFY(form->chainCard()->isVisibleTo(form));
    QVERIFY(form->draft().shownChain().isEmpty());
    for (const QString &e : edits) {
        // The first character chooses the edit; a move always goes one place up.
        if (e.startsWith(u'+'))
            form->addChainEntry(e.mid(1));
        else if (e.startsWith(u'^'))
            form->moveChainEntry(e.mid(1).toInt(), -1);
        else if (e.startsWith(u'-'))
            form->removeChainEntry(e.mid(1).toInt());
        else
            form->restoreDefaultOrder();
    }
    // No message expected: the edits ended clean.
    if (message.isEmpty()) {
        QVERIFY(!form->draft().dirty());
        return;
    }
    QVERIFY2(form->bar()->message().startsWith(message), qPrintable(form->bar()->message()));
    form->bar()->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->saving(), kWaitMs);
    // An order with an error is not saved; an empty custom order saves only
    // the hand-over as the fallback.
    QCOMPARE(storedAi(u"chain"_s), chain);
    QCOMPARE(storedAi(u"fallback"_s), fallback.isEmpty() ? u"workers_ai"_s : fallback);
    // Only a saved row (one with a fallback) leaves the draft clean; a blocked save keeps it
    // dirty.
    QCOMPARE(form->draft().dirty(), fallback.isEmpty());
}

void TestAiPage::keyPanelByRole_data()
{
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("inputRow");
    QTest::addColumn<bool>("managerPill");
    // The owner sees the input row only when no key is stored; the manager sees a pill only when
    // one is, and is told to ask the owner otherwise.
    QTest::newRow("owner, set") << true << true << u"已設定 •••• 9f3a"_s << false << false;
    QTest::newRow("owner, unset") << true << false << u"尚未設定：貼上 API key 後按「儲存並驗證」。"_s << true
                                  << false;
    QTest::newRow("manager, set") << false << true << u"已設定 •••• 9f3a"_s << false << true;
    QTest::newRow("manager, unset") << false << false << u"尚未設定，請店主設定 API key。"_s << false << false;
}

void TestAiPage::keyPanelByRole()
{
    QFETCH(bool, owner);
    QFETCH(bool, configured);
    QFETCH(QString, status);
    QFETCH(bool, inputRow);
    QFETCH(bool, managerPill);
    if (!configured)
        QVERIFY(m_standin->setKv(u"ai_providers"_s, u"{}"_s));
    Member &m = owner ? m_owner : m_manager;
    KnowledgePage page(m.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->selectProvider(u"openai"_s);
    QVERIFY2(form->keyStatusText().startsWith(status), qPrintable(form->keyStatusText()));
    QCOMPARE(form->keyInputRow()->isVisibleTo(form), inputRow);
    QCOMPARE(form->keyManagerPill()->isVisibleTo(form), managerPill);
    // The replace button shows only to the owner of a shop that has a key.
    QCOMPARE(form->keyOwnerActions()->findChild<QAbstractButton *>(u"aiKeyReplace"_s)->isVisibleTo(form),
             owner && configured);
}

void TestAiPage::keyRefused()
{
    // No key stored, so the owner's input row is shown for Gemini.
    QVERIFY(m_standin->setKv(u"ai_providers"_s, u"{}"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->selectProvider(u"gemini"_s);
    // An empty field is refused in the form, with no request.
    form->keySaveButton()->click();
    QCOMPARE(form->keyError(), u"請貼上 API key"_s);
    QTest::keyClicks(form->keyField()->editor(), u"AIza-refused-key-1234"_s);
    // Typing clears the error at once.
    QVERIFY(form->keyError().isEmpty());
    form->keySaveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form->keyError().isEmpty(), kWaitMs);
    QCOMPARE(form->keyError(), u"供應商拒絕了這把 API key（401 Incorrect API key provided）"_s);
    // The typed key stays for correction and nothing was stored.
    QCOMPARE(form->keyField()->text(), u"AIza-refused-key-1234"_s);
    // The providers row is still empty: a refused key is not stored.
    QCOMPARE(m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'ai_providers'"_s),
             std::optional<QString>(u"{}"_s));
    form->keyField()->editor()->selectAll();
    QTest::keyClicks(form->keyField()->editor(), u"AIza-good-key-5678"_s);
    form->keySaveButton()->click();
    // The accepted key is stored and shown by its last four; the field empties and the input row
    // hides.
    QTRY_VERIFY_WITH_TIMEOUT(form->keyStatusText().startsWith(u"已設定 •••• 5678"_s), kWaitMs);
    QVERIFY(form->keyField()->text().isEmpty());
    QVERIFY(!form->keyInputRow()->isVisibleTo(form));
}

void TestAiPage::keyPanelStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("inputRow");
    QTest::addColumn<bool>("cancel");
    // A failed first read shows the reason with a retry; replacing shows the input row with a
    // cancel; cancelling returns to the status with no input row.
    QTest::newRow("first load failed") << u"failed"_s << u"無法取得 API key 狀態：伺服器發生錯誤"_s << true << false
                                       << false;
    QTest::newRow("replacing") << u"replacing"_s << u"已設定 •••• 9f3a"_s << false << true << true;
    QTest::newRow("replace cancelled") << u"cancelled"_s << u"已設定 •••• 9f3a"_s << false << false << false;
}

void TestAiPage::keyPanelStates()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(bool, retry);
    QFETCH(bool, inputRow);
    QFETCH(bool, cancel);
    if (state == u"failed"_s)
        QVERIFY(m_standin->setKv(u"switches"_s, u"{\"ai_providers\":500}"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    page.setSection(u"settings"_s);
    auto *tab = qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings));
    QVERIFY(tab);
    // Waits only for the read to end, so the failed-read row proceeds as well as the others.
    QTRY_VERIFY_WITH_TIMEOUT(tab->form() && !tab->providers()->loading(), kWaitMs);
    AiSettingsForm *form = tab->form();
    form->selectProvider(u"openai"_s);
    if (state != u"failed"_s) {
        auto *replace = form->keyOwnerActions()->findChild<QAbstractButton *>(u"aiKeyReplace"_s);
        // The replace button shows once the providers have answered.
        QTRY_VERIFY_WITH_TIMEOUT(replace->isVisibleTo(form), kWaitMs);
        replace->click();
        QTest::keyClicks(form->keyField()->editor(), u"sk-half-typed"_s);
        if (state == u"cancelled"_s) {
            form->keyInputRow()->findChild<QAbstractButton *>(u"aiKeyCancel"_s)->click();
            // Cancelling empties the half-typed key.
            QCOMPARE(form->keyField()->text(), QString());
        }
    }
    QVERIFY2(form->keyStatusText().startsWith(status), qPrintable(form->keyStatusText()));
    QCOMPARE(form->keyOwnerActions()->findChild<QAbstractButton *>(u"aiKeyRetry"_s)->isVisibleTo(form), retry);
    QCOMPARE(form->keyInputRow()->isVisibleTo(form), inputRow);
    QCOMPARE(form->keyInputRow()->findChild<QAbstractButton *>(u"aiKeyCancel"_s)->isVisibleTo(form), cancel);
}

void TestAiPage::usageRow_data()
{
    QTest::addColumn<QString>("usage");  // merged over the Worker's usage; "fail" makes the read fail
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("sideBySide");
    QTest::addColumn<QString>("error");
    // At 1200 wide the cards sit side by side, at 900 they stack.
    QTest::newRow("cloudflare only, wide") << uR"({"external":null})"_s << 1200 << u"今日 AI 用量"_s
                                           << QStringList{u"usage"_s, u"history"_s} << true << QString();
    QTest::newRow("cloudflare only, narrow") << uR"({"external":null})"_s << 900 << u"今日 AI 用量"_s
                                             << QStringList{u"usage"_s, u"history"_s} << false << QString();
    // A named external model renames the usage card and puts the external card first.
    QTest::newRow("external model named")
        << uR"({"external":{"provider":"openai","model":"gpt-4.1-mini"}})"_s << 1200 << u"Cloudflare 免費額度（今日）"_s
        << QStringList{u"external"_s, u"usage"_s, u"history"_s} << true << QString();
    // No current external provider but calls earlier today: the external card comes last.
    QTest::newRow("external calls earlier today")
        << uR"({"external":{"provider":null,"today":{"calls":3}}})"_s << 1200 << u"今日 AI 用量"_s
        << QStringList{u"usage"_s, u"history"_s, u"external"_s} << true << QString();
    // Zero calls and no provider: no external card.
    QTest::newRow("no external calls") << uR"({"external":{"provider":null,"today":{"calls":0}}})"_s << 1200
                                       << u"今日 AI 用量"_s << QStringList{u"usage"_s, u"history"_s} << true << QString();
    // A failed first read shows only the error card, with no title or cards.
    QTest::newRow("first read fails") << u"fail"_s << 1200 << QString() << QStringList{} << false
                                      << u"伺服器發生錯誤"_s;
}

void TestAiPage::usageRow()
{
    QFETCH(QString, usage);
    QFETCH(int, width);
    QFETCH(QString, title);
    QFETCH(QStringList, order);
    QFETCH(bool, sideBySide);
    QFETCH(QString, error);
    // A failing read uses the switch instead of usage data.
    if (usage == u"fail"_s)
        QVERIFY(m_standin->setKv(u"switches"_s, u"{\"usage\":500}"_s));
    else
        QVERIFY(m_standin->setKv(u"usage"_s, usage));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(width, 1200);
    page.show();
    page.setSection(u"settings"_s);
    auto *tab = qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings));
    QVERIFY(tab);
    widgets::AiUsagePanel *panel = tab->usagePanel();
    // Waits until the read ends with either usage or an error; the short wait after lets the
    // layout settle.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && (panel->usage() || !panel->errorText().isEmpty()), kWaitMs);
    QTest::qWait(20);
    if (!error.isEmpty()) {
        // No usage known: one card says so, with its retry; no placeholders.
        QVERIFY(panel->errorCard() && panel->errorCard()->isVisibleTo(panel));
        QCOMPARE(panel->errorText(), error);
        QVERIFY(!panel->usageCard()->isVisibleTo(panel));
        QVERIFY(!panel->findChild<kit::SkeletonCard *>()->isVisibleTo(panel));
        QVERIFY(labelled(panel->errorCard(), u"無法取得用量"_s));
        return;
    }
    QVERIFY(labelled(panel->usageCard(), title));
    // The other title must be absent, so exactly one of the two shows.
    QVERIFY(!labelled(panel->usageCard(),
                      title == u"今日 AI 用量"_s ? u"Cloudflare 免費額度（今日）"_s : u"今日 AI 用量"_s));
    QStringList names;
    for (QWidget *w : panel->cardOrder()) {
        QVERIFY(w->isVisibleTo(panel));
        // Each card in the panel's order is named so the list compares with the row's order.
        names << (w == panel->usageCard() ? u"usage"_s : w == panel->historyCard() ? u"history"_s : u"external"_s);
    }
    QCOMPARE(names, order);
    QCOMPARE(panel->externalCard()->isVisibleTo(panel), order.contains(u"external"_s));
    QCOMPARE(panel->sideBySide(), sideBySide);
    // Side by side: today's use and the 14 days, the external card across.
    QCOMPARE(panel->usageCard()->y() == panel->historyCard()->y(), sideBySide);

    // A later failed read keeps the cards and says so under them.
    QVERIFY(m_standin->setKv(u"switches"_s, u"{\"usage\":500}"_s));
    // The panel reloads after the switch; it keeps the usage from before.
    panel->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading(), kWaitMs);
    QCOMPARE(panel->errorText(), u"更新失敗：伺服器發生錯誤"_s);
    QVERIFY(panel->usageCard()->isVisibleTo(panel));
    // No error card: it exists only while no usage is known.
    QVERIFY(!panel->errorCard());
}

void TestAiPage::orderHints_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("limit");  // typed into the daily limit field, or none
    QTest::addColumn<QStringList>("hints");  // main model, then the OpenAI and Gemini backups
    // Rows: under the stored limit; the limit reached, so the main model is skipped; a typed 20000
    // replacing the stored limit, with 12000.4 shown as 12,000; the OpenAI tokens used up. Gemini
    // has no key, so it is always skipped.
    QTest::newRow("under the limit")
        << uR"({"used_neurons_est":1013,"limit":10000,"external":{"degraded":false}})"_s << QString()
        << QStringList{u"今天已用 1,013／上限 10,000 Neurons"_s, u"已設定 API key"_s, u"未設定 API key（會跳過）"_s};
    QTest::newRow("allowance used up")
        << uR"({"used_neurons_est":10000,"limit":10000,"external":{"degraded":false}})"_s << QString()
        << QStringList{u"今天已用 10,000／上限 10,000 Neurons・已達上限，會跳過"_s, u"已設定 API key"_s,
                       u"未設定 API key（會跳過）"_s};
    QTest::newRow("typed limit counts")
        << uR"({"used_neurons_est":12000.4,"limit":10000,"external":{"degraded":false}})"_s << u"20000"_s
        << QStringList{u"今天已用 12,000／上限 20,000 Neurons"_s, u"已設定 API key"_s, u"未設定 API key（會跳過）"_s};
    QTest::newRow("tokens used up")
        << uR"({"used_neurons_est":1013,"limit":10000,"external":{"degraded":true}})"_s << QString()
        << QStringList{u"今天已用 1,013／上限 10,000 Neurons"_s, u"已設定 API key・今日已達 token 上限，會跳過"_s,
                       u"未設定 API key（會跳過）"_s};
}

void TestAiPage::orderHints()
{
    QFETCH(QString, usage);
    QFETCH(QString, limit);
    QFETCH(QStringList, hints);
    QVERIFY(m_standin->setKv(u"usage"_s, usage));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // Two backups, so the card shows three hints: the main model's, then OpenAI's and Gemini's.
    form->addChainEntry(u"openai:gpt-4.1-mini"_s);
    form->addChainEntry(u"gemini:gemini-2.5-flash"_s);
    // A null limit leaves the stored 10000.
    if (!limit.isNull()) {
        form->limitField()->editor()->selectAll();
        QTest::keyClicks(form->limitField()->editor(), limit);
    }
    const auto shown = [form] {
        QStringList out;
        // Hints are found by object name, in the order the card made them.
        for (kit::Text *t : form->chainCard()->findChildren<kit::Text *>(u"aiChainHint"_s))
            out << t->text();
        return out;
    };
    // The hints follow the usage read, so QTRY waits for them.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), hints, kWaitMs);
}

void TestAiPage::modelList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("search");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("note");
    const QStringList nine{u"gpt-4o-mini"_s, u"gpt-4o"_s,    u"gpt-4.1-mini"_s, u"gpt-4.1"_s,   u"gpt-4.1-nano"_s,
                           u"o4-mini"_s,     u"o3"_s,        u"gpt-5"_s,        u"gpt-5-mini"_s};
    // Eight models show no search field, nine show one.
    QTest::newRow("8 models, no search") << 8 << QString() << false << nine.mid(0, 8) << QString();
    QTest::newRow("9 models, a search") << 9 << QString() << true << nine << QString();
    // Spaces around the query and its case are ignored: " MINI " finds every mini id.
    QTest::newRow("searched by id")
        << 9 << u" MINI "_s << true
        << QStringList{u"gpt-4o-mini"_s, u"gpt-4.1-mini"_s, u"o4-mini"_s, u"gpt-5-mini"_s} << QString();
    // "Nano 版" appears only in a label, so the search also matches labels.
    QTest::newRow("searched by label") << 9 << u"Nano 版"_s << true << QStringList{u"gpt-4.1-nano"_s} << QString();
    // No match hides the list and offers to type the id.
    QTest::newRow("nothing found") << 9 << u"claude"_s << true << QStringList{}
                                   << u"找不到「claude」，可以直接在下方輸入模型 ID。"_s;
}

void TestAiPage::modelList()
{
    QFETCH(int, count);
    QFETCH(QString, query);
    QFETCH(bool, search);
    QFETCH(QStringList, rows);
    QFETCH(QString, note);
    const QStringList ids{u"gpt-4o-mini"_s, u"gpt-4o"_s, u"gpt-4.1-mini"_s, u"gpt-4.1"_s, u"gpt-4.1-nano"_s,
                          u"o4-mini"_s,     u"o3"_s,     u"gpt-5"_s,        u"gpt-5-mini"_s};
    QStringList models;
    for (int i = 0; i < count; ++i)
        models << u"{\"id\":\""_s + ids[i] + u"\",\"label\":\""_s
                      + (ids[i] == u"gpt-4.1-nano"_s ? u"GPT-4.1 Nano 版"_s : ids[i].toUpper()) + u"\"}"_s;
    QVERIFY(m_standin->setKv(u"ai_models"_s, u"{\"openai\":["_s + models.join(u',') + u"]}"_s));
    // The guard removes the model list when the case ends.
    auto restore = qScopeGuard([this] {
        QVERIFY(m_standin->removeKv(u"ai_models"_s));
    });
    // The saved main model is an OpenAI one: its row is current and in use.
    QVERIFY(m_standin->setKv(u"settings"_s, QString(kSettings).replace(u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s, u"openai:gpt-4.1"_s)));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    QCOMPARE(form->draft().provider, u"openai"_s);
    QCOMPARE(form->modelPrefix(), u"openai:"_s);
    QTRY_VERIFY_WITH_TIMEOUT(form->modelList()->isVisibleTo(form), kWaitMs);
    QCOMPARE(form->modelSearch()->isVisibleTo(form), search);
    // Only rows with a query type one.
    if (!query.isNull())
        form->modelSearch()->editor()->setText(query);
    QStringList shown;
    for (const widgets::AiModelRow &r : form->modelList()->rows())
        shown << r.id;
    if (rows.isEmpty()) {
        QVERIFY(!form->modelList()->isVisibleTo(form));
        QCOMPARE(form->modelListNote(), note);
        return;
    }
    QCOMPARE(shown, rows);
    // The count in the heading is of all loaded models, whatever the search.
    QVERIFY(labelled(form, u"OpenAI 模型（"_s + QString::number(count) + u"）"_s));
    for (const widgets::AiModelRow &r : form->modelList()->rows()) {
        QCOMPARE(r.current, r.id == u"gpt-4.1"_s);
        QCOMPARE(r.inUse, r.id == u"gpt-4.1"_s);
        // Light marks the mini and nano ids.
        QCOMPARE(r.light, r.id.contains(u"mini"_s) || r.id.contains(u"nano"_s));
    }
    // Clicking a row makes it the draft's model; the saved one stays in use.
    const int at = int(rows.indexOf(rows.last()));
    QTest::mouseClick(form->modelList()->view()->viewport(), Qt::LeftButton, {},
                      form->modelList()->view()->visualRect(form->modelList()->view()->model()->index(at, 0)).center());
    QCOMPARE(form->draft().composedModel(), u"openai:"_s + rows.last());
    QCOMPARE(form->draft().dirty(), rows.last() != u"gpt-4.1"_s);
}

void TestAiPage::gatesOnPage_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("extra");  // keys the Worker's settings already carry
    QTest::addColumn<QString>("openaiPill");
    QTest::addColumn<bool>("extGate");
    QTest::addColumn<bool>("testPanel");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("order");
    // Versions gate parts of the form: at 0.5.4 external providers need an update; 0.6.3 allows
    // them without the test panel; 0.10.2 adds the panel; 0.12.3 adds the group switch and the
    // order card. With no version known, the keys the stored settings carry decide the group
    // switch and the order card.
    QTest::newRow("no version") << QString() << QString() << u"已設定 key"_s << false << true << false << false;
    QTest::newRow("no version, keys carried") << QString() << uR"("chain":[],"group_reply":false,)"_s
                                              << u"已設定 key"_s << false << true << true << true;
    QTest::newRow("0.5.4") << u"0.5.4"_s << QString() << u"需更新雲端客服"_s << true << false << false << false;
    QTest::newRow("0.6.3") << u"0.6.3"_s << QString() << u"已設定 key"_s << false << false << false << false;
    QTest::newRow("0.10.2") << u"0.10.2"_s << QString() << u"已設定 key"_s << false << true << false << false;
    QTest::newRow("0.10.2, group key") << u"0.10.2"_s << uR"("group_mention_only":true,)"_s << u"已設定 key"_s
                                       << false << true << true << false;
    QTest::newRow("0.12.3") << u"0.12.3"_s << QString() << u"已設定 key"_s << false << true << true << true;
}

void TestAiPage::gatesOnPage()
{
    QFETCH(QString, version);
    QFETCH(QString, extra);
    QFETCH(QString, openaiPill);
    QFETCH(bool, extGate);
    QFETCH(bool, testPanel);
    QFETCH(bool, group);
    QFETCH(bool, order);
    setWorker(m_owner, version);
    // The extra keys go right after "ai":{, each row's text ending in a comma, so the JSON stays
    // whole.
    QVERIFY(m_standin->setKv(u"settings"_s, QString(kSettings).replace(u"\"ai\":{"_s, u"\"ai\":{"_s + extra)));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(1100, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    QCOMPARE(form->draft().workerVersion, version);
    QCOMPARE(form->providerPill(u"workers_ai"_s), u"使用中"_s);
    QCOMPARE(form->providerPill(u"openai"_s), openaiPill);
    // The external gate shows only when the Worker is too old, and the OpenAI card is then
    // disabled.
    QCOMPARE(form->extGate()->isVisibleTo(form), extGate);
    QCOMPARE(form->providerCard(u"openai"_s)->isEnabled(), !extGate);
    QCOMPARE(form->groupSwitch()->isEnabled(), group);
    QCOMPARE(form->chainCard()->isVisibleTo(form), order);
    form->selectProvider(u"openai"_s);
    // Behind the gate, choosing OpenAI is refused and the provider stays Workers AI.
    QCOMPARE(form->draft().provider, extGate ? u"workers_ai"_s : u"openai"_s);
    QCOMPARE(form->testPanel()->isVisibleTo(form), testPanel);
}

void TestAiPage::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("keyButtonsBeside");
    QTest::addColumn<bool>("extBeside");
    QTest::addColumn<int>("explainerColumns");
    // Key buttons go beside the field from 520 px, the external blocks beside each other from 760
    // px; 480 and 1400 are well off both bounds.
    QTest::newRow("480") << 480 << false << false << 1;
    QTest::newRow("780") << 780 << true << false << 1;
    QTest::newRow("1400") << 1400 << true << true << 2;
}

void TestAiPage::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, keyButtonsBeside);
    QFETCH(bool, extBeside);
    QFETCH(int, explainerColumns);
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    page.resize(width, 900);
    page.show();
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    form->selectProvider(u"gemini"_s);  // no key: the owner's input row shows
    QTRY_VERIFY_WITH_TIMEOUT(form->keyInputRow()->isVisible() && form->extCard()->isVisible(), kWaitMs);
    // A short wait lets the layout place the rows.
    QTest::qWait(50);
    // The rule is of each block's own width; the rows pick widths well off it.
    QCOMPARE(form->keyButtonsBeside(), form->keyInputRow()->width() >= 520);
    QCOMPARE(form->keyButtonsBeside(), keyButtonsBeside);
    QCOMPARE(form->extBlocksBeside(), form->extCard()->width() >= 760);
    QCOMPARE(form->extBlocksBeside(), extBeside);
    QCOMPARE(form->explainerColumns(), explainerColumns);
    auto *save = form->keySaveButton();
    const QPoint at = save->mapTo(form->keyInputRow(), QPoint(0, 0));
    const QPoint fieldAt = form->keyField()->mapTo(form->keyInputRow(), QPoint(0, 0));
    QCOMPARE(at.y() > fieldAt.y(), !keyButtonsBeside);
    if (!keyButtonsBeside)  // under the field, on the right
        QCOMPARE(at.x() + save->width(), form->keyInputRow()->width());
}

void TestAiPage::promptCardBorder_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("border");
    // Focus alone gives the primary colour at 60 % opacity; 8001 characters, over the 8000 bound,
    // give the error colour with or without focus.
    QTest::newRow("idle") << 20 << false << u"border"_s;
    QTest::newRow("typing") << 20 << true << u"primary"_s;
    QTest::newRow("over the limit, typing") << 8001 << true << u"error"_s;
    QTest::newRow("over the limit") << 8001 << false << u"error"_s;
}

void TestAiPage::promptCardBorder()
{
    QFETCH(int, length);
    QFETCH(bool, focused);
    QFETCH(QString, border);
    KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
    page.resize(1100, 800);
    page.show();
    // The window must be exposed and active for the editor to take focus.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
    QVERIFY(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
    // Text of the given length, all one character.
    tab->setText(QString(length, u'字'));
    auto *editor = tab->findChild<QWidget *>(u"aiPromptEditor"_s);
    if (focused) {
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
    } else {
        // The page takes focus, so the editor loses it.
        page.setFocus();
        editor->clearFocus();
    }
    const auto &s = theme::AppTheme::scheme();
    const QColor want = border == u"error"_s    ? s.error
                        : border == u"primary"_s ? theme::withAlpha(s.primary, 0.6)
                                                 : theme::AppTheme::tokens().border;
    QCOMPARE(tab->cardBorder(), want);
    // Drawn as the card's edge, not its fill.
    auto *card = tab->findChild<QWidget *>(u"aiPromptCard"_s);
    QVERIFY(card);
    const QImage shot = card->grab().toImage();
    const auto close = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
               && std::abs(a.blue() - b.blue()) <= 3;
    };
    // A pixel one in from the left, halfway down, lies on the edge; one 4 px down in the middle
    // lies inside. The edge matches the error colour only for error rows, and the inside never
    // does.
    const QColor edge = shot.pixelColor(1, shot.height() / 2);
    QVERIFY2(close(edge, s.error) == (border == u"error"_s), qPrintable(edge.name()));
    QVERIFY(!close(shot.pixelColor(shot.width() / 2, 4), s.error));
    // Back to the stored text, so no dirty draft is left to be kept for later cases.
    tab->setText(*tab->serverValue());
}

void TestAiPage::promptCounter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QString>("hint");
    // Exactly 8000 may be saved; 8001 is one over and blocks the save.
    QTest::newRow("8000") << QString(8000, u'字') << u"8,000 / 8,000 字"_s << true
                          << u"提示：可以用 {店名} 代入店家名稱・Ctrl+S 儲存"_s;
    QTest::newRow("8001") << QString(8001, u'字') << u"8,001 / 8,000 字"_s << false
                          << u"超過上限 1 字，請刪減後再儲存"_s;
    // An emoji outside the BMP counts two.
    QTest::newRow("emoji over") << (QString(7999, u'字') + u"😀"_s) << u"8,001 / 8,000 字"_s << false
                                << u"超過上限 1 字，請刪減後再儲存"_s;
    // Blank text counts its three spaces and warns that only the built-in rules apply.
    QTest::newRow("blank") << u"   "_s << u"3 / 8,000 字"_s << true
                           << u"目前是空白：AI 只會依系統內建的安全規則回答，建議至少寫下角色與語氣"_s;
    // The text with the shop token is 9 characters, braces included.
    QTest::newRow("with shop token") << u"你是{店名}的客服"_s << u"9 / 8,000 字"_s << true
                                     << u"已使用 {店名}・Ctrl+S 儲存"_s;
}

void TestAiPage::promptCounter()
{
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(bool, canSave);
    QFETCH(QString, hint);
    KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
    auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
    QVERIFY(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
    // The stored prompt comes from kSettings.
    QCOMPARE(*tab->serverValue(), u"你是店家的客服"_s);
    tab->setText(text);
    QCOMPARE(tab->counterText(), counter);
    QCOMPARE(tab->saveButton()->isEnabled(), canSave);
    QCOMPARE(tab->hintText(), hint);
    tab->setText(*tab->serverValue());
}

void TestAiPage::promptDraftPerWorker()
{
    // The kept drafts are static, shared by every prompt tab; clearing them before and after keeps
    // this case alone.
    widgets::AiPromptTab::keptDrafts().clear();
    auto clear = qScopeGuard([] { widgets::AiPromptTab::keptDrafts().clear(); });
    {
        KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
        auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
        QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
        QVERIFY(!page.draftKey().isEmpty());
        // Inserted at the start, so the draft becomes the line followed by the stored prompt.
        tab->insertAtCursor(u"- 多用表情符號\n"_s);
        QVERIFY(tab->dirty());
    }
    // Another Worker does not see it.
    {
        std::unique_ptr<core::WorkerApi> api(new core::WorkerApi(m_owner.controller.get()));
        core::AiSettingsStore store(api.get());
        // A tab made directly for another Worker's address.
        widgets::AiPromptTab other(&store, u"https://other.example.workers.dev"_s, {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(other.serverValue().has_value(), kWaitMs);
        QVERIFY(!other.restoredDraft());
        QVERIFY(!other.dirty());
    }
    // The same Worker gets it back, once.
    {
        KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
        auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
        QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
        QVERIFY(tab->restoredDraft());
        QCOMPARE(tab->text(), u"- 多用表情符號\n你是店家的客服"_s);
        // Set back to the stored text, the tab is clean when destroyed, so nothing is kept and the
        // next page restores nothing.
        tab->setText(*tab->serverValue());
    }
    KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
    auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
    QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
    QVERIFY(!tab->restoredDraft());
}

// The help's line on {店名} says the shop's name as the settings hold it,
// read when they arrive rather than when the page was made.
void TestAiPage::promptHelpNamesTheShop_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("line");
    QTest::newRow("named") << kSettings << u"{店名}　回覆時換成店家名稱，目前是「晨光美學沙龍」。"_s;
    QString unnamed = kSettings;
    // Two spaces stand for a name left blank.
    unnamed.replace(u"晨光美學沙龍"_s, u"  "_s);
    QTest::newRow("not named") << unnamed
                               << u"{店名}　回覆時換成店家名稱。目前尚未填寫店名，會換成「本店」——請到「設定 › 店家資料」填寫。"_s;
}

void TestAiPage::promptHelpNamesTheShop()
{
    QFETCH(QString, settings);
    QFETCH(QString, line);
    QVERIFY(m_standin->setKv(u"settings"_s, settings));
    // Coming back to the page makes it anew, before the settings arrive.
    KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
    // The page is shown first; the settings arrive after it is made.
    QVERIFY(testsupport::showAt(&page, 1440));
    auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
    QVERIFY(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->serverValue().has_value(), kWaitMs);
    // QTRY waits for the line to change when the settings arrive.
    QTRY_VERIFY(testsupport::byText<QLabel>(tab, line));
}

// The on/off card's icon says whether AI answers (a sparkle) or not (a
// pause sign).
void TestAiPage::enabledCardIcon_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestAiPage::enabledCardIcon()
{
    QFETCH(bool, enabled);
    QString settings = kSettings;
    // The stored settings and the sync below agree on the state.
    if (!enabled)
        settings.replace(u"\"enabled\":true"_s, u"\"enabled\":false"_s);
    QVERIFY(m_standin->setKv(u"settings"_s, settings));
    core::AiEnabledSync::instance().publish(u"1"_s, enabled);
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, 1440));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    auto *icon = form->findChild<kit::IconChip *>(u"aiEnabledIcon"_s);
    // The icon must be one a user sees on screen.
    QVERIFY(icon && testsupport::userCanSee(icon));
    QCOMPARE(icon->icon(), enabled ? kit::Icon::sparkle : kit::Icon::pause);
}

// Scrolling the settings with the wheel over its sliders and selectors
// leaves the draft as loaded.
void TestAiPage::wheelLeavesTheSettings()
{
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, 1060, 700));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // The form must have value controls, so an empty fault list below means something.
    QVERIFY(!testsupport::valueControls(form).isEmpty());
    // Each fault is one control whose value the wheel changed.
    const QStringList faults = testsupport::wheelOverValueControls(&page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY(!form->draft().dirty());
    QVERIFY(!form->bar()->shown());
}

void TestAiPage::orderMenu_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light, 1440") << false << 1440;
    QTest::newRow("dark, 800") << true << 800;
}

// The model menu of the fallback order: its provider headings drawn, no
// bigger than 520 × 400 and scrolling inside when its entries are more.
void TestAiPage::orderMenu()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    theme::AppTheme::instance()->setDark(dark, false);
    // The guard returns to the light theme when the case ends, also on failure.
    auto light = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    QStringList models;
    // Nine OpenAI models, enough to push the menu's entries past its height bound.
    for (const QString &id : {u"gpt-4o-mini"_s, u"gpt-4o"_s, u"gpt-4.1-mini"_s, u"gpt-4.1"_s, u"gpt-4.1-nano"_s,
                              u"o4-mini"_s, u"o3"_s, u"gpt-5"_s, u"gpt-5-mini"_s})
        models << u"{\"id\":\""_s + id + u"\",\"label\":\""_s + id.toUpper() + u"\"}"_s;
    QVERIFY(m_standin->setKv(u"ai_models"_s, u"{\"openai\":["_s + models.join(u',') + u"]}"_s));
    // The guard removes the model list when the case ends.
    auto restore = qScopeGuard([this] { QVERIFY(m_standin->removeKv(u"ai_models"_s)); });
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, width));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    auto *tab = qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings));
    auto *add = form->chainCard()->findChild<QAbstractButton *>(u"aiChainAdd"_s);
    QVERIFY(add);
    // The first opening fetches the OpenAI list; the second shows it.
    QVERIFY(testsupport::clickInView(add));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QWidget *first = QApplication::activePopupWidget();
    // Escape goes to the popup's focused widget, or to the popup when none has focus.
    QTest::keyClick(first->focusWidget() ? first->focusWidget() : first, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // Waits for the OpenAI models to be loaded before opening again.
    QTRY_VERIFY_WITH_TIMEOUT(tab->providers()->models().contains(u"openai"_s), kWaitMs);
    QVERIFY(testsupport::clickInView(add));
    QWidget *popup = nullptr;
    QTRY_VERIFY((popup = QApplication::activePopupWidget()) != nullptr);
    // The menu stays within 520 × 400 whatever the entries.
    QVERIFY2(popup->width() <= 520 && popup->height() <= 400,
             qPrintable(u"%1 × %2"_s.arg(popup->width()).arg(popup->height())));
    auto *view = popup->findChild<QAbstractItemView *>();
    QVERIFY(view);
    // Finds a row by its display text; an invalid index when none matches.
    const auto rowOf = [view](const QString &text) {
        for (int i = 0; i < view->model()->rowCount(); ++i)
            if (view->model()->index(i, 0).data().toString() == text)
                return view->model()->index(i, 0);
        return QModelIndex();
    };
    // Scrolled to with the wheel, as far as needed.
    const auto wheelTo = [&](const QModelIndex &index) {
        // Up to 40 wheel steps, toward the row: down when it lies below the viewport, up
        // otherwise; true once the row is wholly inside.
        for (int turns = 0; turns < 40 && !view->viewport()->rect().contains(view->visualRect(index)); ++turns) {
            const bool below = view->visualRect(index).top() >= view->viewport()->height();
            testsupport::wheel(view->viewport(), below ? -1 : 1);
            QApplication::processEvents();
        }
        return view->viewport()->rect().contains(view->visualRect(index));
    };
    // The menu's background, against which the headings' text is measured.
    const QColor ground = theme::AppTheme::tokens().surfaceRaised;
    for (const QString &heading : {u"Cloudflare（免費額度）"_s, u"OpenAI（GPT）"_s, u"Google Gemini"_s}) {
        const QModelIndex at = rowOf(heading);
        QVERIFY2(at.isValid(), qPrintable(heading));
        QVERIFY2(wheelTo(at), qPrintable(heading));
        // The row's rectangle in popup coordinates, since the grab is of the whole popup.
        const QRect box(view->viewport()->mapTo(popup, view->visualRect(at).topLeft()), view->visualRect(at).size());
        // More than 40 pixels clearly apart from the background show the heading is drawn.
        QVERIFY2(inkIn(popup->grab().toImage(), box, ground) > 40, qPrintable(heading));
    }
    // A screenshot is saved only when a directory is given.
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(popup->grab().save(dir + u"/ai-order-menu-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
    // The last entry lies below the bound and is reached inside the menu.
    const QModelIndex typeId = rowOf(u"輸入模型 ID…"_s);
    QVERIFY(typeId.isValid());
    QVERIFY(wheelTo(typeId));
    // A scroll bar above zero proves the scrolling was inside the menu.
    QVERIFY(view->verticalScrollBar()->value() > 0);
    // A model picked with the mouse joins the order, and the menu closes.
    const QModelIndex gpt = rowOf(u"GPT-4O"_s);
    QVERIFY(wheelTo(gpt));
    testsupport::click(view->viewport(), view->visualRect(gpt).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The picked model is appended at the end of the order.
    QCOMPARE(form->draft().shownChain().last(), u"openai:gpt-4o"_s);
}

void TestAiPage::usageRowByContent_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1440") << 1440;
    QTest::newRow("1060") << 1060;
    QTest::newRow("800") << 800;
}

// After the main model turns to OpenAI and the save reads the usage again,
// the external card's figures take their tones at once, and no card leaves
// a gap under it beside a taller neighbour.
void TestAiPage::usageRowByContent()
{
    QFETCH(int, width);
    // No external use at first, so the external card is hidden.
    QVERIFY(m_standin->setKv(u"usage"_s, uR"({"external":null})"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, width, 1000));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    auto *tab = qobject_cast<widgets::AiSettingsTab *>(page.view(AiSection::settings));
    widgets::AiUsagePanel *panel = tab->usagePanel();
    QTRY_VERIFY_WITH_TIMEOUT(panel->usage().has_value(), kWaitMs);
    QVERIFY(!panel->externalCard()->isVisibleTo(panel));

    QVERIFY(testsupport::clickInView(form->providerCard(u"openai"_s)));
    QCOMPARE(form->draft().provider, u"openai"_s);
    testsupport::typeInto(form->modelField()->editor(), u"gpt-4.1-mini"_s);
    // The new usage is stored before saving, so the read the save triggers returns the external
    // figures.
    QVERIFY(m_standin->setKv(
        u"usage"_s,
        uR"({"external":{"provider":"openai","model":"gpt-4.1-mini","limit_tokens":300000,"percent":42,"today":{"calls":12,"in_tokens":100000,"out_tokens":26000}}})"_s));
    QAbstractButton *save = form->bar()->saveButton();
    QTRY_VERIFY(save->isEnabled() && save->isVisible());
    // The bar's animation ends first, so the click lands on the button where it rests.
    form->bar()->finishAnimation();
    testsupport::click(save);
    QTRY_VERIFY_WITH_TIMEOUT(!form->saving() && !form->draft().dirty(), kWaitMs);
    // Waits for the read after the save, with the external provider filled.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->usage()->external && panel->usage()->external->provider,
                             kWaitMs);
    QTest::qWait(50);

    auto *card = panel->externalCard();
    QVERIFY(card->isVisibleTo(panel));
    // Under each card, the next card or the end of the row: never more
    // than the row's spacing (a little over for rounding).
    const QList<QWidget *> cards = panel->cardOrder();
    // The lowest bottom edge of all cards, the end of the row.
    int end = 0;
    for (QWidget *c : cards)
        end = std::max(end, c->mapTo(panel, QPoint(0, c->height())).y());
    // For each card, the nearest card that starts below it and overlaps it across; with none, the
    // end of the row. The gap counts the empty rows between, since QRect::bottom is inclusive.
    for (QWidget *c : cards) {
        const QRect r(c->mapTo(panel, QPoint(0, 0)), c->size());
        int below = end;
        for (QWidget *d : cards) {
            const QRect o(d->mapTo(panel, QPoint(0, 0)), d->size());
            if (d != c && o.top() >= r.bottom() && o.left() < r.right() && o.right() > r.left())
                below = std::min(below, o.top());
        }
        QVERIFY2(below - r.bottom() - 1 <= theme::space::lg + 2,
                 qPrintable(u"%1 px empty under a card at %2,%3"_s.arg(below - r.bottom() - 1).arg(r.x()).arg(r.y())));
    }

    const auto textOf = [card](const QString &text) -> kit::Text * {
        for (auto *t : card->findChildren<kit::Text *>())
            if (t->text() == text && t->isVisibleTo(card))
                return t;
        return nullptr;
    };
    // The card's figure and its limit line, found by their exact visible text.
    kit::Text *value = textOf(u"42%"_s);
    kit::Text *line = textOf(u"上限 300,000 tokens"_s);
    QVERIFY(value && line);
    const auto &s = theme::AppTheme::scheme();
    const QColor warning = theme::AppTheme::tokens().warning;
    // The card uses the AI group's colour; the figure is drawn in it, and the limit line in the
    // plain secondary text colour, not the warning one.
    QCOMPARE(card->cardColor(), theme::AppTheme::tokens().groupColor(u"ai"_s).color);
    QVERIFY(drawsIn(value, card->cardColor()));
    QVERIFY(!drawsIn(value, s.onSurface));
    QVERIFY(drawsIn(line, s.onSurfaceVariant));
    QVERIFY(!drawsIn(line, warning));
}

void TestAiPage::kbMeter_data()
{
    QTest::addColumn<int>("total");  // letters in the knowledge base
    QTest::addColumn<double>("filled");
    QTest::addColumn<QString>("share");
    QTest::newRow("all of it fits") << 4000 << 1.0 << u"全部內容都會放入。"_s;
    QTest::newRow("a quarter") << 24000 << 0.25 << u"每次約放入 25%，AI 會挑出最相關的段落。"_s;
    QTest::newRow("empty") << 0 << 0.0 << u"全部內容都會放入。"_s;
}

// The knowledge card measures the size put into each answer against the
// whole knowledge base, and follows the slider.
void TestAiPage::kbMeter()
{
    QFETCH(int, total);
    QFETCH(double, filled);
    QFETCH(QString, share);
    // The knowledge row as it was, to put back when the case ends.
    const std::optional<QString> kept
        = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'kb'"_s);
    // The guard writes the kept row back, or removes it when there was none.
    auto restore = qScopeGuard([this, kept] {
        QVERIFY(kept ? m_standin->setKv(u"kb"_s, *kept) : m_standin->removeKv(u"kb"_s));
    });
    // One active item of the given length; zero gives an empty list.
    const QString items = total > 0 ? u"{\"id\":1,\"title\":\"價目表\",\"status\":\"active\",\"content\":\""_s
                                          + QString(total, u'字') + u"\"}"_s
                                    : QString();
    QVERIFY(m_standin->setKv(u"kb"_s, u"{\"next_id\":2,\"items\":["_s + items + u"]}"_s));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, 1060));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    // The label shows the total once the knowledge base is read.
    QTRY_VERIFY_WITH_TIMEOUT(labelled(form, u"知識庫啟用中 "_s + kit::fmtInt(double(total)) + u" 字"_s), kWaitMs);
    auto *meter = form->findChild<kit::MeterBar *>(u"aiKbMeter"_s);
    QVERIFY(meter);
    // Scroll, then check, on each try, as the layout may still move.
    QTRY_VERIFY((testsupport::scrollIntoView(meter), testsupport::userCanSee(meter)));
    // The fraction is the 6000 characters per answer from kSettings over the total, capped at 1:
    // 6000 over 4000 gives 1, over 24000 gives 0.25, and an empty base gives 0.
    QCOMPARE(meter->fraction(), filled);
    QCOMPARE(meter->fillColor(), theme::AppTheme::tokens().groupColor(u"ai"_s).color);
    QVERIFY(labelled(form, share));
    // The slider down to 2,000 by keyboard: the meter follows.
    auto *slider = form->findChild<QWidget *>(u"aiKbSlider"_s);
    testsupport::scrollIntoView(slider);
    // A click at the left edge gives the slider focus; Home then moves it to its 2000 minimum.
    testsupport::click(slider, QPoint(1, slider->height() / 2));
    QTRY_VERIFY(slider->hasFocus());
    testsupport::key(Qt::Key_Home);
    QTRY_COMPARE(form->draft().kbChars, qint64(2000));
    // 2000 over 24000 is about 0.083, over 4000 it is 0.5, and an empty base stays at 0.
    QCOMPARE(meter->fraction(), total > 0 ? std::min(1.0, 2000.0 / total) : 0.0);
}

// With the Gemini card chosen and no Gemini model in the field, the panel
// offers no test of the saved OpenAI model and shows none of its results.
void TestAiPage::testPanelWithoutModel()
{
    // The stored main model is OpenAI's gpt-4.1-mini, so the panel can test it at once.
    QVERIFY(m_standin->setKv(
        u"settings"_s, QString(kSettings).replace(u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s, u"openai:gpt-4.1-mini"_s)));
    KnowledgePage page(m_owner.controller.get(), u"ai.settings"_s);
    QVERIFY(testsupport::showAt(&page, 1060));
    AiSettingsForm *form = openForm(page);
    QVERIFY(form);
    auto *button = form->testPanel()->findChild<QAbstractButton *>(u"aiTestModel"_s);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QVERIFY(testsupport::clickInView(button));
    // The first test runs against the stored model.
    QTRY_VERIFY_WITH_TIMEOUT(!form->testing() && !form->testResultText().isEmpty(), kWaitMs);
    QVERIFY(form->testResultText().startsWith(u"模型可以正常回答（"_s));

    // Choosing Gemini empties the model field and disables the test button.
    QVERIFY(testsupport::clickInView(form->providerCard(u"gemini"_s)));
    QCOMPARE(form->draft().provider, u"gemini"_s);
    QCOMPARE(form->modelField()->text(), QString());
    QVERIFY(form->testPanel()->isVisibleTo(form));
    QVERIFY(!button->isEnabled());
    QCOMPARE(form->testResultText(), QString());
    QVERIFY(labelled(form->testPanel(), u"尚未選擇 Gemini 模型"_s));

    // Back on OpenAI, its saved model and the result are there again.
    QVERIFY(testsupport::clickInView(form->providerCard(u"openai"_s)));
    // Back on OpenAI, the stored model and its result return.
    QVERIFY(button->isEnabled());
    QVERIFY(form->testResultText().startsWith(u"模型可以正常回答（"_s));
    QVERIFY(!labelled(form->testPanel(), u"尚未選擇 Gemini 模型"_s));
}

void TestAiPage::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light wide") << false << 1440;
    QTest::newRow("dark wide") << true << 1440;
    QTest::newRow("light narrow") << false << 800;
    QTest::newRow("dark narrow") << true << 800;
}

void TestAiPage::screenshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Skipped unless a directory for the screenshots is given.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    theme::AppTheme::instance()->setDark(dark, false);
    // The guard returns to the light theme when the case ends.
    auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // Each shot sets the Worker version, makes a page 2600 px tall with its background filled in
    // the canvas colour, applies the edit, lets it settle, finishes the bar's animation and saves
    // name, theme and width into the file name.
    const auto shoot = [&](Member &m, const QString &name, const std::function<void(AiSettingsForm *)> &edit,
                           const QString &version = u"0.13.1"_s) {
        setWorker(m, version);
        KnowledgePage page(m.controller.get(), u"ai.settings"_s);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
        page.setPalette(pal);
        // Without auto-fill the grab would not paint the window colour behind the form.
        page.setAutoFillBackground(true);
        page.resize(width, 2600);
        page.show();
        AiSettingsForm *form = openForm(page);
        QVERIFY(form);
        if (edit)
            edit(form);
        QTest::qWait(300);
        // An optional listing of visible widgets whose minimum width goes past the page width less
        // 140 px.
        if (qEnvironmentVariableIsSet("AIP2_DEBUG"))
            for (QWidget *w : form->findChildren<QWidget *>())
                if (w->isVisible() && w->minimumSizeHint().width() > width - 140)
                    qDebug() << w->metaObject()->className() << w->objectName() << w->minimumSizeHint() << w->minimumWidth()
                             << (qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text().left(30) : QString());
        form->bar()->finishAnimation();
        QDir().mkpath(dir);
        QVERIFY(page.grab().save(dir + u"/ai-settings-"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s)
                                 + u"-"_s + QString::number(width) + u".png"_s));
    };
    shoot(m_owner, u"cloudflare"_s, {});
    // External usage for the next shot, removed again right after it.
    QVERIFY(m_standin->setKv(
        u"usage"_s,
        uR"({"external":{"provider":"openai","model":"gpt-4.1-mini","limit_tokens":300000,"percent":42,"today":{"calls":12,"in_tokens":100000,"out_tokens":26000}}})"_s));
    shoot(m_owner, u"openai-usage"_s, [](AiSettingsForm *f) {
        f->selectProvider(u"gemini"_s);
    });
    QVERIFY(m_standin->removeKv(u"usage"_s));
    shoot(m_owner, u"openai-key-set"_s, [](AiSettingsForm *f) { f->selectProvider(u"openai"_s); });
    shoot(m_owner, u"gemini-key-unset-invalid"_s, [](AiSettingsForm *f) {
        f->selectProvider(u"gemini"_s);
        QTest::keyClicks(f->modelField()->editor(), u"gemini-2.5-flash"_s);
        f->limitField()->editor()->selectAll();
        QTest::keyClicks(f->limitField()->editor(), u"99"_s);
    });
    shoot(m_manager, u"manager-openai"_s, [](AiSettingsForm *f) { f->selectProvider(u"openai"_s); });
    shoot(m_manager, u"manager-gemini-unset"_s, [](AiSettingsForm *f) { f->selectProvider(u"gemini"_s); });
    shoot(m_owner, u"order-error"_s, [](AiSettingsForm *f) {
        f->addChainEntry(u"@cf/meta/llama-3.3-70b-instruct-fp8-fast"_s);
        f->addChainEntry(u"gemini:gemini-2.5-flash"_s);
    });
    shoot(m_owner, u"old-worker"_s, {}, u"0.5.2"_s);
    shoot(m_owner, u"no-version"_s, [](AiSettingsForm *f) { f->selectProvider(u"openai"_s); }, QString());
    shoot(m_owner, u"worker-0.6"_s, [](AiSettingsForm *f) { f->selectProvider(u"openai"_s); }, u"0.6.3"_s);
    shoot(m_owner, u"worker-0.10"_s, {}, u"0.10.2"_s);
    // Both members go back to 0.13.1 for what follows.
    setWorker(m_owner, u"0.13.1"_s);
    setWorker(m_manager, u"0.13.1"_s);

    // Each prompt shot makes the prompt page, waits for the stored text and sets the given text
    // unless it is null.
    const auto prompt = [&](const QString &name, const QString &text) {
        KnowledgePage page(m_owner.controller.get(), u"ai.prompt"_s);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
        page.setPalette(pal);
        page.setAutoFillBackground(true);
        page.resize(width, 900);
        page.show();
        auto *tab = qobject_cast<widgets::AiPromptTab *>(page.view(AiSection::prompt));
        QVERIFY(QTest::qWaitFor([&] { return tab->serverValue().has_value(); }, kWaitMs));
        if (!text.isNull())
            tab->setText(text);
        QTest::qWait(200);
        QVERIFY(page.grab().save(dir + u"/ai-prompt-"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s) + u"-"_s
                                 + QString::number(width) + u".png"_s));
    };
    const QString base = models::AiSettings::defaultSystemPrompt() + u"\n"_s;
    QString near = base;
    // Lines are added until the text reaches 7300 characters, close to the 8000 bound.
    while (near.size() < 7300)
        near += u"- 遇到抱怨、退款、客訴或你不確定的問題，請只輸出 [[HANDOFF]]。\n"_s;
    prompt(u"near-limit"_s, near);
    // 800 more characters take the text past the bound.
    prompt(u"over-limit"_s, near + QString(800, u'字'));
    // A draft kept under the workspace's Worker address, so the next page restores it; the null
    // text leaves it shown.
    widgets::AiPromptTab::keptDrafts().insert(*m_owner.controller->workspace()->workerUrl, base + u"- 多用表情符號"_s);
    prompt(u"restored-draft"_s, QString());
    // Cleared, so no later run finds the draft.
    widgets::AiPromptTab::keptDrafts().clear();
}

QTEST_MAIN(TestAiPage)
#include "tst_ai_page.moc"
