// The "AI 客服" switch against the real stand-in: hidden until the flag is
// known, on and off for members who may change it, shown but locked for
// those who may not, cancel sends nothing, and a change shows at once in
// every holder of the same shop; the inbox header carries it and the AI page
// shows the usage cards. Screenshots with RAVOSK_SHOTS_DIR set.
#include "features/ai/data/ai_enabled.h"
#include "core/shared_quota.h"
#include "core/worker_token_cache.h"
#include "core/worker_api.h"
#include "core/workspace_controller.h"
#include "pages/page_registry.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/ai/public/ai_enabled_switch.h"
#include "features/ai/ai_usage_cards.h"
#include "features/ai/ai_usage_panel.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/text.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace core;
using widgets::AiEnabledSwitch;

using testsupport::Member;

namespace {

// Upper bound for every polling wait in these tests; each one waits on replies from the standin
// process started in initTestCase.
constexpr int kWaitMs = 20000;

// A page with a scope and its switch, as a page header would hold it.
struct Holder {
    // Owns the page. The controller is a child of the page, and the switch becomes one once it is
    // added to the row layout, so dropping the Holder deletes all three.
    std::unique_ptr<QWidget> page;
    // Non-owning; parented to the page.
    AiEnabledController *controller = nullptr;
    // Non-owning; the widget the scope hands out as its only header action.
    AiEnabledSwitch *toggle = nullptr;
};

// Builds a shown page with a fresh controller on the given API, installs it as the page's scope
// and puts the scope's single header action in the row. The controller is not loaded here, so the
// switch starts hidden until the caller calls load(). Any count of actions other than one ends the
// whole run through qFatal.
Holder holderOf(WorkerApi *api)
{
    Holder h;
    h.page = std::make_unique<QWidget>();
    h.page->resize(360, 80);
    auto *row = new QHBoxLayout(h.page.get());
    row->setContentsMargins(16, 20, 16, 20);
    h.controller = new AiEnabledController(api, h.page.get());
    // The header actions are looked up through the page's scope, so installing comes first.
    widgets::AiEnabledScope::install(h.page.get(), h.controller);
    const QList<QWidget *> actions = widgets::aiEnabledHeaderActions(h.page.get());
    if (actions.size() != 1)
        qFatal("no switch in a scope");
    h.toggle = qobject_cast<AiEnabledSwitch *>(actions.first());
    row->addStretch(1);
    // Adding to the layout reparents the switch into the page.
    row->addWidget(h.toggle);
    h.page->show();
    return h;
}

// Polls the window that holds `inside` for any AppDialog child until one exists or kWaitMs passes.
// It returns null on timeout so the caller's QVERIFY fails instead of the test hanging. Because
// the search starts at window(), a dialog anywhere in that window counts.
kit::AppDialog *openDialog(QWidget *inside)
{
    kit::AppDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = inside->window()->findChild<kit::AppDialog *>()) != nullptr; },
                         kWaitMs))
        return nullptr;
    return dialog;
}

// Clicks the first kit::Button whose text equals label exactly. If none matches, qFatal stops the
// run instead of recording a failed check.
void press(kit::AppDialog *dialog, const QString &label)
{
    const auto buttons = dialog->findChildren<kit::Button *>();
    for (kit::Button *b : buttons) {
        if (b->text() == label) {
            b->click();
            return;
        }
    }
    qFatal("no button %s", qPrintable(label));
}

} // namespace

// Every test builds its own holders or pages. The standin and the three signed-in members are made
// once in initTestCase and shared by all tests.
class TestAiSwitch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void hiddenUntilKnown();
    void offAndOn();
    void lockedForFrontdesk();
    void inboxHeader();
    void aiPageCards();
    void sharedAllowanceInTheCard();
    void screenshots_data();
    void screenshots();

private:
    Member signIn(const QString &email, const QString &workspaceId);
    // Reads workspace 1's settings row straight from the standin's database. It counts as enabled
    // when the row is missing or its JSON lacks the exact text "enabled":false. For example, no
    // row gives true, {"enabled":true} gives true and {"enabled":false} gives false.
    bool storedEnabled() const;

    // Started in initTestCase and reset last in cleanupTestCase, after the members that talk to it
    // are cleared.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    Member m_owner;
    // The same account as m_owner, signed into the second shop; its switch must not follow changes
    // made in workspace 1.
    Member m_owner2;
    // A member of workspace 1 who may not change the flag; used for the locked case.
    Member m_frontdesk;
};

Member TestAiSwitch::signIn(const QString &email, const QString &workspaceId)
{
    return testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword(), workspaceId);
}

bool TestAiSwitch::storedEnabled() const
{
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'settings'"_s);
    return !json || !json->contains(u"\"enabled\":false"_s);
}

void TestAiSwitch::initTestCase()
{
    qputenv("RAVOSK_THEME", "light");
    // Light by both the environment and the theme object, so token colours and screenshots start
    // from light.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // An empty string means the process started; otherwise the text is the error that QVERIFY2
    // prints.
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Looks up the second shop's id by its name; with no matching row, value_or leaves the id
    // empty.
    const QString second = m_standin->sqlText(u"SELECT id FROM workspaces WHERE shop_name = ?"_s, {u"沐光美甲工作室"_s})
                               .value_or(QString());
    m_owner = signIn(u"owner@example.com"_s, u"1"_s);
    m_owner2 = signIn(u"owner@example.com"_s, second);
    m_frontdesk = signIn(u"frontdesk@example.com"_s, u"1"_s);
}

void TestAiSwitch::cleanupTestCase()
{
    // Members go first so their sessions are gone before the process they talk to is stopped.
    m_owner = {};
    m_owner2 = {};
    m_frontdesk = {};
    m_standin.reset();
}

void TestAiSwitch::init()
{
    // Clears stored settings and the injected failures set by setSwitches before every test.
    // Without this, the 500s set in offAndOn and aiPageCards would leak into later tests, and a
    // flag switched off would stay off.
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name IN ('settings', 'switches')"_s));
    // A screenshot test may have left the theme dark.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestAiSwitch::hiddenUntilKnown()
{
    Holder h = holderOf(m_owner.api.get());
    // The flag is not known before load(), so the switch stays hidden.
    QVERIFY(h.toggle->isHidden());
    h.controller->load();
    QTRY_VERIFY_WITH_TIMEOUT(h.toggle->isVisible(), kWaitMs);
    // The settings row was just deleted, so the owner sees the flag on and may change it.
    QVERIFY(h.toggle->isChecked());
    QVERIFY(h.toggle->isEnabled());
    QCOMPARE(h.toggle->toolTip(), u"AI 會自動回答顧客；關閉後顧客的訊息會留在收件匣等你回覆"_s);
    QCOMPARE(h.toggle->accessibleName(), u"AI 客服"_s);
}

void TestAiSwitch::offAndOn()
{
    // Two holders on the same API stand for two places showing workspace 1, and the third is on
    // the second shop. This checks that a change reaches holders of the same shop only.
    Holder inbox = holderOf(m_owner.api.get());
    Holder phone = holderOf(m_owner.api.get());
    Holder otherShop = holderOf(m_owner2.api.get());
    for (Holder *h : {&inbox, &phone, &otherShop})
        h->controller->load();
    QTRY_VERIFY_WITH_TIMEOUT(inbox.toggle->isVisible() && phone.toggle->isVisible() && otherShop.toggle->isVisible(),
                             kWaitMs);

    // Switching off asks; "取消" sends nothing and leaves it on.
    inbox.toggle->click();
    // The switch is busy from the click on, while the confirmation is open and until it is
    // answered.
    QVERIFY(inbox.toggle->busy());
    kit::AppDialog *dialog = openDialog(inbox.page.get());
    QVERIFY(dialog);
    press(dialog, u"取消"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!inbox.toggle->busy(), kWaitMs);
    QVERIFY(inbox.toggle->isChecked());
    // Reads the database itself, so it proves no save reached the standin.
    QVERIFY(storedEnabled());

    // Confirmed: saved, and every holder of the shop shows it at once.
    inbox.toggle->click();
    dialog = openDialog(inbox.page.get());
    QVERIFY(dialog);
    press(dialog, u"關閉 AI 客服"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!inbox.toggle->busy(), kWaitMs);
    QVERIFY(!inbox.toggle->isChecked());
    // The phone holder never reloaded, yet it follows the inbox holder's change.
    QVERIFY(!phone.toggle->isChecked());
    // The other shop keeps its own flag.
    QVERIFY(otherShop.toggle->isChecked());
    QVERIFY(!storedEnabled());
    QCOMPARE(inbox.toggle->toolTip(), u"目前 AI 不會自動回答，顧客的訊息會留在收件匣"_s);
    QCOMPARE(kit::floatingNoticeText(inbox.page.get()), u"已關閉 AI 客服，顧客的訊息會留在收件匣"_s);

    // Switching on asks nothing.
    phone.toggle->click();
    QTRY_VERIFY_WITH_TIMEOUT(!phone.toggle->busy(), kWaitMs);
    // Turning on opens no confirmation on the page that was clicked.
    QVERIFY(!phone.page->findChild<kit::AppDialog *>());
    QVERIFY(phone.toggle->isChecked());
    // The change made from the phone holder also shows in the inbox holder.
    QVERIFY(inbox.toggle->isChecked());
    QVERIFY(storedEnabled());

    // A failed save keeps the flag and says why.
    QVERIFY(m_standin->setSwitches(R"({"settings":500})"));
    inbox.toggle->click();
    dialog = openDialog(inbox.page.get());
    QVERIFY(dialog);
    press(dialog, u"關閉 AI 客服"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!inbox.toggle->busy(), kWaitMs);
    // After the failed save, the switch shows the flag as it was before.
    QVERIFY(inbox.toggle->isChecked());
    QCOMPARE(kit::floatingNoticeText(inbox.page.get()), u"無法變更：伺服器發生錯誤"_s);
    QVERIFY(kit::floatingNoticeIsError(inbox.page.get()));
}

void TestAiSwitch::lockedForFrontdesk()
{
    Holder h = holderOf(m_frontdesk.api.get());
    h.controller->load();
    QTRY_VERIFY_WITH_TIMEOUT(h.toggle->isVisible(), kWaitMs);
    QVERIFY(h.toggle->isChecked());
    // The frontdesk member sees the real flag but cannot toggle it; the tooltip says who can.
    QVERIFY(!h.toggle->isEnabled());
    QCOMPARE(h.toggle->toolTip(), u"只有可以修改 AI 設定的人（店主、店長）能開關 AI 客服"_s);
    // A click on a disabled widget is not delivered to it; the short wait gives any dialog time to
    // appear before checking that none did.
    QTest::mouseClick(h.toggle, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!h.page->findChild<kit::AppDialog *>());
    QVERIFY(h.toggle->isChecked());
}

void TestAiSwitch::inboxHeader()
{
    // Builds the real inbox page from the registry, the way the app would, on the owner's
    // workspace controller.
    pages::PageContext context;
    context.ws = m_owner.controller.get();
    context.section = u"all"_s;
    std::unique_ptr<QWidget> page(pages::pageRow(core::NavPage::inbox, u"all"_s).make(context));
    page->resize(900, 600);
    page->show();
    AiEnabledSwitch *toggle = nullptr;
    // The assignment inside the predicate keeps the found switch once it is both present and
    // visible.
    QTRY_VERIFY_WITH_TIMEOUT((toggle = page->findChild<AiEnabledSwitch *>()) && toggle->isVisible(), kWaitMs);
    QVERIFY(toggle->isChecked());
    // The switch's controller is the one the page's scope provides, so header and page share one
    // flag.
    QCOMPARE(widgets::AiEnabledScope::maybeOf(toggle), toggle->controller());
}

void TestAiSwitch::aiPageCards()
{
    pages::PageContext context;
    context.ws = m_owner.controller.get();
    context.section = u"settings"_s;
    // The knowledge page's "settings" section is where the AiUsagePanel lives.
    std::unique_ptr<QWidget> page(pages::pageRow(core::NavPage::knowledge, u"settings"_s).make(context));
    page->resize(900, 900);
    page->show();
    widgets::AiUsagePanel *panel = page->findChild<widgets::AiUsagePanel *>();
    // The panel exists as soon as the page is made, so it is looked up without waiting.
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->usageCard()->isVisible(), kWaitMs);
    QVERIFY(panel->errorText().isEmpty());
    // Nothing is hovered before the pointer moves over the chart.
    QCOMPARE(panel->historyCard()->chart()->hovered(), std::nullopt);
    // The salon has an OpenAI key: the external figures show too.
    QVERIFY(panel->externalCard()->isVisible());
    // The relative "約 …" form, which resetTexts shows for usage that carries a reset time.
    QVERIFY(panel->usageCard()->resetShort().startsWith(u"約 "_s));

    // A failing usage route says so under the cards.
    QVERIFY(m_standin->setSwitches(R"({"usage":500})"));
    // Fetches again with the usage route now failing.
    panel->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->errorText().isEmpty(), kWaitMs);
    QCOMPARE(panel->errorText(), u"更新失敗：伺服器發生錯誤"_s);
}

void TestAiSwitch::sharedAllowanceInTheCard()
{
    // The shell's shared-quota controller above the AI page: the card adds
    // the other shop's use of the same Cloudflare account and shows the note.
    core::WorkerTokenCache tokens(&m_owner.session->auth());
    // The second argument is a callable that returns the account id as an optional string; here it
    // always returns the same id.
    core::SharedQuotaController quota(
        &m_owner.session->auth(), [] { return std::optional<QString>(u"9f2c4e71a0b35d86c1e7f4a2b8d06e53"_s); },
        &tokens);
    QWidget shell;
    // The scope sits on shell, which becomes an ancestor of the page once the page is added to the
    // layout, so the panel finds the quota controller above it.
    widgets::SharedQuotaScope::install(&shell, &quota);
    auto *layout = new QVBoxLayout(&shell);
    pages::PageContext context;
    context.ws = m_owner.controller.get();
    context.section = u"settings"_s;
    // A raw pointer: the layout parents the page to shell, and it is deleted explicitly at the
    // end.
    QWidget *page = pages::pageRow(core::NavPage::knowledge, u"settings"_s).make(context);
    layout->addWidget(page);
    shell.resize(960, 1500);
    shell.show();
    widgets::AiUsagePanel *panel = page->findChild<widgets::AiUsagePanel *>();
    // The note appears only once the shared quota has arrived and been merged into the card.
    QTRY_VERIFY_WITH_TIMEOUT(panel->usageCard()->sharedNote() != nullptr, kWaitMs);
    const widgets::AiUsageState &state = panel->usageCard()->state();
    QVERIFY(state.shared);
    // With shared set, used holds the combined figure for the account rather than this shop alone.
    QVERIFY(state.used > 0);
    QVERIFY(panel->usageCard()->sharedNote()->summaryText()->text().startsWith(u"此 Cloudflare 帳號今天共用 "_s));
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        for (const bool dark : {false, true}) {
            theme::AppTheme::instance()->setDark(dark, false);
            // Fills the shell with the theme's canvas colour so each grab has the page background
            // of that theme.
            QPalette pal = shell.palette();
            pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
            shell.setPalette(pal);
            shell.setAutoFillBackground(true);
            QTest::qWait(20);
            QDir().mkpath(dir);
            QVERIFY(panel->usageCard()->grab().save(dir + u"/ai-usage-shared-"_s + (dark ? u"dark"_s : u"light"_s)
                                                    + u".png"_s));
        }
        // Back to light for the tests that follow.
        theme::AppTheme::instance()->setDark(false, false);
    }
    // Deletes the page while shell, quota and tokens still exist.
    delete page;
}

void TestAiSwitch::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAiSwitch::screenshots()
{
    QFETCH(bool, dark);
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Writing files is this test's only purpose, so it is skipped without a directory.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    theme::AppTheme::instance()->setDark(dark, false);
    Holder on = holderOf(m_owner.api.get());
    Holder locked = holderOf(m_frontdesk.api.get());
    on.controller->load();
    locked.controller->load();
    QTRY_VERIFY_WITH_TIMEOUT(on.toggle->isVisible() && locked.toggle->isVisible(), kWaitMs);
    // Fills the widget with the canvas colour and writes <name>-light.png or <name>-dark.png. A
    // failing QVERIFY inside the lambda returns from the lambda only, but the test is still marked
    // failed.
    const auto save = [&](QWidget *w, const QString &name) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, theme::AppTheme::tokens().canvas);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
        QDir().mkpath(dir);
        QVERIFY(w->grab().save(dir + u"/"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    };
    save(on.page.get(), u"ai-switch-on"_s);
    save(locked.page.get(), u"ai-switch-not-allowed"_s);
    // Publishes "off" for workspace "1" directly, with no request; the owner's switch follows at
    // once, as the synchronous check after it shows.
    AiEnabledSync::instance().publish(u"1"_s, false);
    QVERIFY(!on.toggle->isChecked());
    save(on.page.get(), u"ai-switch-off"_s);
    // Turns it back on so the page shot below starts from the enabled state.
    AiEnabledSync::instance().publish(u"1"_s, true);

    pages::PageContext context;
    context.ws = m_owner.controller.get();
    context.section = u"settings"_s;
    std::unique_ptr<QWidget> page(pages::pageRow(core::NavPage::knowledge, u"settings"_s).make(context));
    page->resize(960, 1500);
    page->show();
    widgets::AiUsagePanel *panel = page->findChild<widgets::AiUsagePanel *>();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->loading() && panel->usageCard()->isVisible(), kWaitMs);
    // A short wait so the cards finish painting before the grab.
    QTest::qWait(50);
    save(page.get(), u"ai-page-cards"_s);
}

QTEST_MAIN(TestAiSwitch)
#include "tst_ai_switch.moc"
