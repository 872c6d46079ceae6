// The settings page against the stand-in: which section each entry shows
// per role, the one store editor kept across entries, the sign-out
// confirmation, the account section's blocks and update row, the cloud
// section's states, the desktop-notification block; screenshots on request
// (RAVOSK_SHOTS_DIR).
#include "background_fixture.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "features/members/public/members_page.h"
#include "features/line/public/line_connect_page.h"
#include "features/settings/settings_page.h"
#include "features/settings/store_section_page.h"
#include "features/webhook/public/webhook_forwards_page.h"
#include "screens/home_shell.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "features/shared/cloud_guard.h"
#include "widgets/common/app_card.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/settings/account_section.h"
#include "features/settings/backup_page.h"
#include "features/settings/cloud_section.h"
#include "features/settings/desktop_notify_block.h"
#include "features/settings/store_settings_section.h"
#include "features/shop/public/oa_settings_blocks.h"
#include "features/shared/workspace_tile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::StatusTone;
using pages::SettingsPage;
using testsupport::Member;
using Shown = SettingsPage::Shown;

// Registers the enums so QTest::addColumn and QFETCH can carry them in data rows.
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(kit::StatusTone)

namespace {

// Upper bound in milliseconds for the waits on the standin process and the controllers.
constexpr int kWaitMs = 20000;

// Settings pages take a section name, not a navigation id, so the registry translates between
// them. For example, dispatch passes settings.cloud and gets the section the registry lists for
// it.
QString sectionOf(const QString &id)
{
    return core::AppNavRegistry::byId(id)->section();
}

// The texts of the widget's Text labels, in creation order.
QStringList textsIn(const QWidget *w)
{
    // findChildren also returns Text labels nested in child widgets, so the list covers the whole
    // subtree.
    QStringList out;
    for (const auto *t : w->findChildren<kit::Text *>())
        out << t->text();
    return out;
}

} // namespace

// Each private slot is a QtTest case. The owner stays signed in to workspace 1 for the whole run.
// Other roles sign in per case and are dropped when the case returns. cleanup() puts kv rows, the
// Worker version and the app-update meta rows back, then reloads the owner.
class TestSettingsPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void dispatch_data();
    void dispatch();
    void shellKeepsOnePage();
    void draftSurvivesEntries();
    void signOutConfirmation_data();
    void signOutConfirmation();
    void accountBlocks_data();
    void accountBlocks();
    void accountUpdate_data();
    void accountUpdate();
    void avatarInitial_data();
    void avatarInitial();
    void cloudStateTable_data();
    void cloudStateTable();
    void cloudSection_data();
    void cloudSection();
    void notifyBlock_data();
    void notifyBlock();
    void notifyBlockOnTheService();
    void screenshots();

private:
    Member signIn(const QString &email, const QString &workspace = u"1"_s);
    QString shopId(const QString &name) const;
    bool reload(core::WorkspaceController *ws);
    bool recheck(core::AuthController &auth);

    // Started in initTestCase without test routes and shared by every case.
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    // Owner of workspace 1, reused by every case that does not need another role or shop.
    Member m_owner;
};

// workspace defaults to "1". For a deployed workspace it waits until the cloud state loads. qFatal
// ends the run on timeout, because a function returning a value cannot use QVERIFY.
Member TestSettingsPage::signIn(const QString &email, const QString &workspace)
{
    Member m = testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword(), workspace);
    if (m.controller->workspace() && m.controller->workspace()->deployed()
        && !QTest::qWaitFor([&] { return m.controller->cloud().has_value(); }, kWaitMs))
        qFatal("the cloud state did not load");
    return m;
}

// The shop name is bound as a parameter. The result is an empty string when no workspace has that
// name.
QString TestSettingsPage::shopId(const QString &name) const
{
    return m_standin->sqlText(u"SELECT id FROM workspaces WHERE shop_name = ?"_s, {name}).value_or(QString());
}

// Loads the workspace, then refreshes the cloud state only for a deployed one. done is preset to
// true otherwise, so the second wait returns at once. Returns false if either wait times out.
bool TestSettingsPage::reload(core::WorkspaceController *ws)
{
    bool done = false;
    ws->load(nullptr, [&] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
        return false;
    done = !ws->workspace() || !ws->workspace()->deployed();
    if (!done)
        ws->refreshCloud(nullptr, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

// Waits for the auth check's completion callback; returns false on timeout.
bool TestSettingsPage::recheck(core::AuthController &auth)
{
    bool done = false;
    auth.check(true, nullptr, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

void TestSettingsPage::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = signIn(u"owner@example.com"_s);
}

void TestSettingsPage::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

// Undoes what the cases write. It clears the kv rows of every workspace, sets workspace 1's Worker
// back to 0.13.1 and removes the app-update meta rows. Then it reloads the owner so the next case
// sees that state.
void TestSettingsPage::cleanup()
{
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE name IN ('switches', 'status', 'switching')"_s));
    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '0.13.1' WHERE id = 1"_s));
    QVERIFY(m_standin->sql(
        u"DELETE FROM meta WHERE name IN ('app.latest_version_windows', 'app.download_windows')"_s));
    QVERIFY(reload(m_owner.controller.get()));
}

// --- dispatch ---

void TestSettingsPage::dispatch_data()
{
    // title is only checked for store, cloud and account rows; members rows leave it empty.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QString>("title");

    // A manager and a front-desk member both get the forbidden state for the cloud entry, while a
    // manager can still open reply rules.
    QTest::newRow("members") << u"owner@example.com"_s << u"settings.members"_s << Shown::members << QString();
    QTest::newRow("cloud, manager") << u"manager@example.com"_s << u"settings.cloud"_s << Shown::forbidden
                                    << u"雲端客服"_s;
    QTest::newRow("cloud, front desk") << u"frontdesk@example.com"_s << u"settings.cloud"_s << Shown::forbidden
                                       << u"雲端客服"_s;
    QTest::newRow("shop") << u"owner@example.com"_s << u"settings.shop"_s << Shown::store << u"店家資料"_s;
    QTest::newRow("auto reply") << u"owner@example.com"_s << u"line.autoReply"_s << Shown::store
                                << u"自動回覆訊息"_s;
    QTest::newRow("reply rules") << u"manager@example.com"_s << u"settings.replyRules"_s << Shown::store
                                 << u"回覆規則"_s;
    QTest::newRow("notify") << u"owner@example.com"_s << u"settings.notify"_s << Shown::store << u"通知"_s;
    QTest::newRow("line") << u"owner@example.com"_s << u"line.connect"_s << Shown::line << u"LINE 連接"_s;
    QTest::newRow("webhooks") << u"owner@example.com"_s << u"settings.webhooks"_s << Shown::webhooks
                              << u"Webhook 轉送"_s;
    QTest::newRow("cloud, owner") << u"owner@example.com"_s << u"settings.cloud"_s << Shown::cloud
                                  << u"雲端客服"_s;
    QTest::newRow("account") << u"frontdesk@example.com"_s << u"settings.account"_s << Shown::account
                             << u"帳號"_s;
    QTest::newRow("backup") << u"owner@example.com"_s << u"settings.backup"_s << Shown::backup
                            << u"備份與還原"_s;
}

// A non-owner row signs in a fresh member. It is destroyed when the case returns, and m_owner
// stays untouched.
void TestSettingsPage::dispatch()
{
    QFETCH(QString, email);
    QFETCH(QString, id);
    QFETCH(Shown, shown);
    QFETCH(QString, title);
    Member other;
    if (email != u"owner@example.com"_s)
        other = signIn(email);
    core::WorkspaceController *ws = other.controller ? other.controller.get() : m_owner.controller.get();
    // The page is built for one section; the empty third argument is passed as is.
    SettingsPage page(ws, sectionOf(id), {});
    page.resize(1100, 800);
    page.show();
    QCOMPARE(page.shown(), shown);
    QWidget *current = page.current();
    QVERIFY(current && current->isVisible());
    switch (shown) {
    case Shown::members:
        QVERIFY(qobject_cast<pages::MembersPage *>(current));
        break;
    case Shown::forbidden:
        // The forbidden state is shown, and no CloudSection is created behind it.
        QVERIFY(current->findChild<kit::ForbiddenState *>());
        QVERIFY(textsIn(current->findChild<kit::ForbiddenState *>())
                    .contains(u"雲端客服的部署與更新只有店主可以操作。如果畫面提示需要更新，請通知店主。"_s));
        QVERIFY(!current->findChild<settings::CloudSection *>());
        break;
    // Every store entry shows a StoreSectionPage titled after the entry. Only settings.notify
    // shows the notification block.
    case Shown::store: {
        auto *store = qobject_cast<pages::StoreSectionPage *>(current);
        QVERIFY(store);
        QCOMPARE(store->header()->title(), title);
        const bool notify = id == u"settings.notify"_s;
        QCOMPARE(store->notifyBlock() != nullptr && store->notifyBlock()->isVisible(), notify);
        break;
    }
    case Shown::line:
    case Shown::webhooks:
    // These entries sit behind a CloudGuard. It first checks the cloud, so wait until it shows its
    // page, and then check the kind of child it holds.
    case Shown::backup: {
        auto *guard = qobject_cast<widgets::CloudGuard *>(current);
        QVERIFY(guard);
        QTRY_VERIFY_WITH_TIMEOUT(guard->view() == widgets::CloudGuard::View::page, kWaitMs);
        if (shown == Shown::line)
            QVERIFY(qobject_cast<pages::LineConnectPage *>(guard->child()));
        if (shown == Shown::webhooks)
            QVERIFY(qobject_cast<pages::WebhookForwardsPage *>(guard->child()));
        if (shown == Shown::backup)
            QVERIFY(qobject_cast<settings::BackupPage *>(guard->child()));
        break;
    }
    case Shown::cloud:
        QVERIFY(qobject_cast<settings::CloudSection *>(current));
        QCOMPARE(current->findChild<kit::PageHeader *>()->title(), title);
        break;
    case Shown::account:
        QVERIFY(qobject_cast<settings::AccountSection *>(current));
        QCOMPARE(current->findChild<kit::PageHeader *>()->title(), title);
        break;
    }
}

// Runs the full home shell for one session, then walks through settings entries of different
// kinds. Each move must keep the same page element and change only what it shows.
void TestSettingsPage::shellKeepsOnePage()
{
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    session.select(u"1"_s);
    auto home = std::make_unique<screens::HomeShell>(&session.auth());
    home->resize(1400, 860);
    home->show();
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
    shell->go(u"settings.shop"_s);
    // A QPointer goes null if the shell deletes the page, so a replaced page fails the comparison
    // instead of comparing a dangling pointer.
    QPointer<QWidget> element = shell->pageElement();
    auto *page = qobject_cast<SettingsPage *>(element.data());
    QVERIFY(page);
    const QList<std::pair<QString, Shown>> moves{
        {u"settings.notify"_s, Shown::store},   {u"settings.account"_s, Shown::account},
        {u"settings.cloud"_s, Shown::cloud},
        {u"settings.backup"_s, Shown::backup},  {u"line.autoReply"_s, Shown::store}};
    for (const auto &move : moves) {
        shell->go(move.first);
        QCOMPARE(shell->currentId(), move.first);
        QCOMPARE(shell->pageElement(), element.data());
        QCOMPARE(page->shown(), move.second);
        QVERIFY(page->current()->isVisible());
    }
}

// An unsaved edit in the store editor must survive moving to other settings entries and back. The
// same editor object is kept with its text and dirty state.
void TestSettingsPage::draftSurvivesEntries()
{
    SettingsPage page(m_owner.controller.get(), u"shop"_s, {});
    page.resize(1100, 900);
    page.show();
    // The window must be active for the line edit's focus and the key event to take effect.
    QApplication::setActiveWindow(&page);
    pages::StoreSectionPage *store = page.storeSections();
    QVERIFY(store);
    settings::StoreSettingsSection *editor = store->editor();
    // Wait until the editor has applied the loaded values; an edit made before that could be
    // overwritten.
    QTRY_VERIFY_WITH_TIMEOUT(editor->applied().has_value(), kWaitMs);
    QLineEdit *name = editor->nameField()->editor();
    name->setFocus();
    name->selectAll();
    // A key event with no key code but with text. With everything selected, the line edit replaces
    // the old name with this text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"晨光美學沙龍 大安店"_s);
    QApplication::sendEvent(name, &press);
    QTRY_VERIFY(editor->bar()->shown());
    // Notify is another store entry, so the same StoreSectionPage is reused with its notification
    // block shown.
    page.setSection(u"notify"_s);
    QCOMPARE(page.storeSections(), store);
    QVERIFY(store->notifyBlock() && store->notifyBlock()->isVisible());
    // The account entry is a different kind of section, so the store page is hidden rather than
    // replaced.
    page.setSection(u"account"_s);
    QVERIFY(!store->isVisible());
    page.setSection(u"shop"_s);
    QCOMPARE(store->editor(), editor);
    QVERIFY(!store->notifyBlock()->isVisible());
    QCOMPARE(store->header()->title(), u"店家資料"_s);
    QVERIFY(editor->nameField()->isVisible());
    QCOMPARE(editor->nameField()->text(), u"晨光美學沙龍 大安店"_s);
    QTRY_VERIFY(editor->bar()->shown());
    QVERIFY(editor->dirty());
}

// --- account ---

void TestSettingsPage::signOutConfirmation_data()
{
    // Cancel, Escape and confirm; only confirm may sign out.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("取消") << u"cancel"_s << false;
    QTest::newRow("Escape") << u"escape"_s << false;
    QTest::newRow("登出") << u"confirm"_s << true;
}

void TestSettingsPage::signOutConfirmation()
{
    QFETCH(QString, how);
    QFETCH(bool, signedOut);
    // A fresh front-desk session, so signing out cannot affect m_owner.
    Member m = signIn(u"frontdesk@example.com"_s);
    core::AuthController &auth = m.session->auth();
    SettingsPage page(m.controller.get(), u"account"_s, {});
    page.resize(1100, 900);
    page.show();
    auto *logout = page.current()->findChild<QAbstractButton *>(u"accountLogout"_s);
    QVERIFY(logout);
    QTest::mouseClick(logout, Qt::LeftButton);
    // Held in a QPointer, because the dialog is deleted when it closes and the wait below watches
    // for that.
    QPointer<QDialog> dialog = page.findChild<QDialog *>(u"logoutDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(textsIn(dialog).contains(u"登出後這台裝置需要重新登入。"_s));
    if (how == u"cancel"_s)
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"logoutCancel"_s), Qt::LeftButton);
    else if (how == u"escape"_s)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"logoutConfirm"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    // A short wait gives a sign-out started by the confirm time to clear the token and phase
    // before they are compared.
    QTest::qWait(50);
    QCOMPARE(!auth.token().has_value(), signedOut);
    QCOMPARE(auth.phase() == core::AuthPhase::loggedOut, signedOut);
}

void TestSettingsPage::accountBlocks_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shop");
    // accounts and mode say whether the shop settings show the accounts block and the mode block.
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<bool>("mode");
    QTest::addColumn<QString>("listTitle");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("line");

    // An owner of only the one shop gets both blocks and no shop list. A non-owner with one shop
    // gets neither. An owner invited to several shops gets an invited-shops list. A front-desk
    // member of two shops gets the mode block and a switch list.
    QTest::newRow("owner of all") << u"owner@example.com"_s << u"晨光美學沙龍"_s << true << true << QString()
                                  << QStringList() << u"owner@example.com · 晨光美學沙龍"_s;
    QTest::newRow("one shop, not owner") << u"manager@example.com"_s << u"晨光美學沙龍"_s << false << false
                                         << QString() << QStringList() << u"manager@example.com · 晨光美學沙龍"_s;
    QTest::newRow("owner, invited twice or more")
        << u"chain@example.com"_s << u"晨曦髮藝 台北旗艦店"_s << true << true << u"受邀加入的店家"_s
        << QStringList{u"木子手作甜點"_s, u"綠洲寵物美容"_s, u"小鹿親子攝影"_s}
        << u"chain@example.com · 晨曦髮藝 台北旗艦店"_s;
    QTest::newRow("member of two") << u"frontdesk@example.com"_s << u"晨光美學沙龍"_s << false << true
                                   << u"切換店家"_s << QStringList{u"晨光美學沙龍"_s, u"小森咖啡"_s}
                                   << u"frontdesk@example.com · 晨光美學沙龍"_s;
}

void TestSettingsPage::accountBlocks()
{
    QFETCH(QString, email);
    QFETCH(QString, shop);
    QFETCH(bool, accounts);
    QFETCH(bool, mode);
    QFETCH(QString, listTitle);
    QFETCH(QStringList, listed);
    QFETCH(QString, line);
    // Only the member-of-two row adds the café membership.
    const bool twoShops = qstrcmp(QTest::currentDataTag(), "member of two") == 0;
    const QString cafe = shopId(u"小森咖啡"_s);
    // The undo runs on every exit, including a failed check. In rows that added nothing, it
    // deletes no row.
    const auto undo = qScopeGuard([&] {
        m_standin->sql(u"DELETE FROM members WHERE workspace_id = "_s + cafe
                       + u" AND user_id = (SELECT id FROM users WHERE email = 'frontdesk@example.com')"_s);
    });
    if (twoShops)
        QVERIFY(m_standin->sql(u"INSERT INTO members(workspace_id, user_id, role) SELECT "_s + cafe
                               + u", id, 'frontdesk' FROM users WHERE email = 'frontdesk@example.com'"_s));
    // Signs in to the workspace of the row's shop, looked up by name.
    Member m = signIn(email, shopId(shop));
    settings::AccountSection section(&m.session->auth(), m.controller.get());
    section.resize(1100, 900);
    section.show();
    QVERIFY(section.part(u"accountHero"_s));
    QVERIFY(textsIn(section.part(u"accountHero"_s)).contains(line));
    auto *shops = section.findChild<widgets::OaShopSettings *>();
    QVERIFY(shops);
    QCOMPARE(shops->accountsBlock() != nullptr, accounts);
    QCOMPARE(shops->modeBlock() != nullptr, mode);
    QWidget *list = section.part(u"accountShops"_s);
    QCOMPARE(list != nullptr, !listTitle.isEmpty());
    if (list) {
        QCOMPARE(textsIn(list).value(0), listTitle);
        QStringList names;
        // Tile names are read in order, so the list's order is checked as well as its content.
        for (auto *tile : list->findChildren<kit::WorkspaceTile *>())
            names << tile->workspace().shopName;
        QCOMPARE(names, listed);
    }
    QVERIFY(section.part(u"accountDevice"_s) && section.part(u"accountAbout"_s) && section.part(u"accountSignOut"_s));
    // The role pill shows once the user has a shop.
    QVERIFY(section.part(u"accountRole"_s));
}

void TestSettingsPage::accountUpdate_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<StatusTone>("tone");
    QTest::addColumn<QString>("button");

    // The pill shows 2.20.0 in every row, so that is the installed version. A newer latest gives a
    // warning pill and an update button, but only when a download address is set. A same or older
    // latest gives a success pill and no button.
    QTest::newRow("newer") << u"2.21.0"_s << u"https://velmora.example.com/dl/2.21.0"_s << u"2.20.0 · 可更新"_s
                           << StatusTone::warning << u"更新到 2.21.0"_s;
    QTest::newRow("newer, no download") << u"2.21.0"_s << QString() << u"2.20.0 · 可更新"_s << StatusTone::warning
                                        << QString();
    QTest::newRow("same") << u"2.20.0"_s << u"https://velmora.example.com/dl"_s << u"2.20.0 · 最新"_s
                          << StatusTone::success << QString();
    QTest::newRow("older") << u"2.19.3"_s << u"https://velmora.example.com/dl"_s << u"2.20.0 · 最新"_s
                           << StatusTone::success << QString();
}

void TestSettingsPage::accountUpdate()
{
    QFETCH(QString, latest);
    QFETCH(QString, download);
    QFETCH(QString, pill);
    QFETCH(StatusTone, tone);
    QFETCH(QString, button);
    // INSERT OR REPLACE overwrites earlier values; cleanup() deletes both rows afterwards.
    QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('app.latest_version_windows', '"_s
                           + latest + u"'), ('app.download_windows', '"_s + download + u"')"_s));
    Member m = signIn(u"manager@example.com"_s);
    settings::AccountSection section(&m.session->auth(), m.controller.get());
    section.resize(900, 900);
    section.show();
    auto *shown = qobject_cast<kit::StatusPill *>(section.part(u"accountVersionPill"_s));
    QVERIFY(shown);
    QCOMPARE(shown->label(), pill);
    QCOMPARE(shown->tone(), tone);
    QWidget *row = section.part(u"accountLatestRow"_s);
    QVERIFY(row);
    // The latest-version row shows the configured latest even when it is older than the installed
    // one.
    QVERIFY(textsIn(row).contains(latest));
    // This program never installs by itself: the block says what happens.
    const QStringList about = textsIn(section.part(u"accountAbout"_s));
    QVERIFY(about.contains(u"有新版本時會在畫面上方提示，按「立即更新」會在瀏覽器開啟下載頁，下載後覆蓋舊版即可。"_s));
    // No text in the about block may mention automatic download.
    for (const QString &t : about)
        QVERIFY2(!t.contains(u"自動下載"_s), qPrintable(t));
    auto *update = qobject_cast<kit::Button *>(section.part(u"accountUpdate"_s));
    QCOMPARE(update != nullptr, !button.isEmpty());
    if (update) {
        QCOMPARE(update->text(), button);
        QCOMPARE(update->variant(), kit::Button::Variant::filled);
        QVERIFY(textsIn(section.part(u"accountUpdateFooter"_s)).contains(u"下載後覆蓋舊版即可，資料與登入狀態都會保留。"_s));
    }
}

void TestSettingsPage::avatarInitial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    // Empty or blank names give "?". Leading spaces are skipped and the letter is upper-cased. A
    // base letter with a combining accent, an emoji with a skin-tone modifier and a two-part flag
    // are each returned whole, not cut in the middle.
    QTest::newRow("empty") << QString() << u"?"_s;
    QTest::newRow("spaces only") << u"   "_s << u"?"_s;
    QTest::newRow("Chinese") << u"林美玲"_s << u"林"_s;
    QTest::newRow("leading space, lower case") << u" amy"_s << u"A"_s;
    QTest::newRow("combining mark") << u"e\u0301mile"_s << u"E\u0301"_s;
    QTest::newRow("emoji with skin tone") << u"\U0001F44D\U0001F3FDok"_s << u"\U0001F44D\U0001F3FD"_s;
    QTest::newRow("flag") << u"\U0001F1F9\U0001F1FC店"_s << u"\U0001F1F9\U0001F1FC"_s;
}

void TestSettingsPage::avatarInitial()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(kit::firstLetter(name), initial);
}

// --- cloud ---

void TestSettingsPage::cloudStateTable_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("read");  // 0 none, 1 good, 2 failed
    QTest::addColumn<QString>("label");
    QTest::addColumn<StatusTone>("tone");
    QTest::addColumn<QString>("headline");

    // Not loaded, and a deployed Worker with no read yet, both show checking. A draft shows not
    // deployed. A patch gap (0.9.3 against 0.9.5) still counts as running, while a minor gap
    // (0.8.9 against 0.9.0) needs an update even when the read failed. Only a failed read with a
    // current version shows the danger state.
    QTest::newRow("not loaded") << false << u"deployed"_s << u"0.9.5"_s << u"0.9.5"_s << 1 << u"檢查中"_s
                                << StatusTone::neutral << u"正在檢查雲端客服…"_s;
    QTest::newRow("draft") << true << u"draft"_s << QString() << u"0.9.5"_s << 0 << u"尚未部署"_s
                           << StatusTone::neutral << u"尚未部署雲端客服"_s;
    QTest::newRow("no read yet") << true << u"deployed"_s << u"0.9.5"_s << u"0.9.5"_s << 0 << u"檢查中"_s
                                 << StatusTone::neutral << u"正在檢查雲端客服…"_s;
    QTest::newRow("good") << true << u"deployed"_s << u"0.9.5"_s << u"0.9.5"_s << 1 << u"運作中"_s
                          << StatusTone::success << u"雲端客服運作中"_s;
    QTest::newRow("patch behind") << true << u"deployed"_s << u"0.9.3"_s << u"0.9.5"_s << 1 << u"運作中"_s
                                  << StatusTone::success << u"雲端客服運作中"_s;
    QTest::newRow("minor behind") << true << u"deployed"_s << u"0.8.9"_s << u"0.9.0"_s << 1 << u"需要更新"_s
                                  << StatusTone::warning << u"雲端客服需要更新"_s;
    QTest::newRow("minor behind, failed read") << true << u"deployed"_s << u"0.8.9"_s << u"0.9.0"_s << 2
                                               << u"需要更新"_s << StatusTone::warning << u"雲端客服需要更新"_s;
    QTest::newRow("failed read") << true << u"deployed"_s << u"0.9.5"_s << u"0.9.5"_s << 2 << u"無法連線"_s
                                 << StatusTone::danger << u"無法連線到雲端客服"_s;
}

// Calls the state functions directly on a built Workspace and CloudStatus, without the standin
// process.
void TestSettingsPage::cloudStateTable()
{
    QFETCH(bool, loaded);
    QFETCH(QString, status);
    QFETCH(QString, worker);
    QFETCH(QString, latest);
    QFETCH(int, read);
    QFETCH(QString, label);
    QFETCH(StatusTone, tone);
    QFETCH(QString, headline);
    models::Workspace ws;
    ws.status = status;
    // With an empty worker the version stays unset, and the version text becomes a dash.
    if (!worker.isEmpty())
        ws.workerVersion = worker;
    ws.latestWorkerVersion = latest;
    std::optional<models::CloudStatus> cloud;
    if (read == 1) {
        // A good read reports the same version as the workspace row.
        cloud = models::CloudStatus();
        cloud->version = worker;
    } else if (read == 2) {
        cloud = models::CloudStatus::failure(u"HTTP 502"_s);
    }
    const settings::CloudState state = settings::cloudState(loaded, ws, cloud);
    QCOMPARE(state.label, label);
    QCOMPARE(state.tone, tone);
    QCOMPARE(settings::cloudHeadline(state.label), headline);
    QCOMPARE(settings::cloudVersionText(ws, cloud), worker.isEmpty() ? u"—"_s : worker);
}

void TestSettingsPage::cloudSection_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("version");  // the Worker's, for the deployed shop
    QTest::addColumn<QString>("kv");       // name=json set before the load
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("upgrade");  // the callout's text, empty: none
    QTest::addColumn<StatusTone>("upgradeTone");
    QTest::addColumn<QStringList>("parts");  // shown, in order of the column
    QTest::addColumn<QString>("cron");

    const QStringList deployedParts{u"cloudHero"_s, u"cloudFacts"_s, u"cloudLineBlock"_s, u"cloudDeployBlock"_s,
                                    u"cloudWorkerUrl"_s, u"cloudWebhookUrl"_s, u"cloudMoveBlock"_s};
    // The callout appears only when the Worker is behind. At 0.13.0 it is an offer, and at 0.12.4
    // the label becomes "needs update". A status of 500 adds the error callout. A null cron
    // heartbeat shows the never-run fact. A switching row hides the move block. The café draft
    // shows only the setup callout, the hero and the deploy block.
    QTest::newRow("running") << u"1"_s << u"0.13.1"_s << QString() << u"運作中"_s << QString() << StatusTone::brand
                             << deployedParts << u"最後執行 "_s;
    QTest::newRow("update offered")
        << u"1"_s << u"0.13.0"_s << QString() << u"運作中"_s
        << u"目前 0.13.0，建議更新（修正與改善）；不更新也能照常使用。"_s << StatusTone::brand << deployedParts
        << u"最後執行 "_s;
    QTest::newRow("update required")
        << u"1"_s << u"0.12.4"_s << QString() << u"需要更新"_s
        << u"目前 0.12.4，更新後才能使用收件匣、預約、圖文選單與 AI。資料庫、Queue 與 LINE 設定都會保留，大約 1 分鐘。"_s
        << StatusTone::warning << deployedParts << u"最後執行 "_s;
    QTest::newRow("unreachable") << u"1"_s << u"0.13.1"_s << uR"(switches={"status":500})"_s << u"無法連線"_s
                                 << QString() << StatusTone::brand
                                 << (QStringList(deployedParts) << u"cloudErrorCallout"_s) << u"尚未執行（每 5 分鐘）"_s;
    QTest::newRow("no scheduled run") << u"1"_s << u"0.13.1"_s << uR"(status={"heartbeats":{"cron":null}})"_s << u"運作中"_s
                                      << QString() << StatusTone::brand << deployedParts
                                      << u"尚未執行（每 5 分鐘）"_s;
    QTest::newRow("moving") << u"1"_s << u"0.13.1"_s
                            << uR"(switching={"from_worker_url":"https://old.example.workers.dev","from_account_name":"舊帳號"})"_s
                            << u"運作中"_s << QString() << StatusTone::brand
                            << QStringList{u"cloudHero"_s, u"cloudFacts"_s, u"cloudLineBlock"_s, u"cloudDeployBlock"_s,
                                           u"cloudWorkerUrl"_s, u"cloudWebhookUrl"_s}
                            << u"最後執行 "_s;
    QTest::newRow("draft") << u"小森咖啡"_s << QString() << QString() << u"尚未部署"_s << QString()
                           << StatusTone::brand << QStringList{u"cloudSetupCallout"_s, u"cloudHero"_s, u"cloudDeployBlock"_s}
                           << QString();
}

void TestSettingsPage::cloudSection()
{
    QFETCH(QString, shop);
    QFETCH(QString, version);
    QFETCH(QString, kv);
    QFETCH(QString, label);
    QFETCH(QString, upgrade);
    QFETCH(StatusTone, upgradeTone);
    QFETCH(QStringList, parts);
    QFETCH(QString, cron);
    // Shop "1" is used as an id directly; any other shop is looked up by name.
    const QString id = shop == u"1"_s ? shop : shopId(shop);
    if (!version.isEmpty())
        QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '"_s + version + u"' WHERE id = "_s + id));
    if (!kv.isEmpty()) {
        // Split at the first '='. For example, switches={"status":500} gives the name switches and
        // the document {"status":500}.
        const qsizetype eq = kv.indexOf(u'=');
        QVERIFY(m_standin->setKv(kv.left(eq), kv.mid(eq + 1), id.toInt()));
    }
    Member other;
    core::WorkspaceController *ws = m_owner.controller.get();
    // A shop other than 1 is opened by the same owner account in its own session.
    if (id != u"1"_s) {
        other = signIn(u"owner@example.com"_s, id);
        ws = other.controller.get();
    }
    // Reload after the database writes so the controller sees the new version and kv rows.
    QVERIFY(reload(ws));
    QList<std::pair<QString, bool>> opened;
    // The callback records each request to open the setup flow as a shop name and a flag. The
    // update button must give the shop with true; the draft's setup button must give the café with
    // false.
    settings::CloudSection section(ws, [&](QWidget *, const QString &name, bool up) { opened.append({name, up}); });
    section.resize(1100, 1400);
    section.show();
    // The pill can appear after the section's first paint, so poll for it.
    QTRY_VERIFY(section.part(u"cloudStatePill"_s));
    QCOMPARE(qobject_cast<kit::StatusPill *>(section.part(u"cloudStatePill"_s))->label(), label);
    auto *callout = qobject_cast<kit::Callout *>(section.part(u"cloudUpgradeCallout"_s));
    QCOMPARE(callout != nullptr, !upgrade.isEmpty());
    if (callout) {
        QCOMPARE(callout->message(), upgrade);
        QCOMPARE(callout->tone(), upgradeTone);
        QTest::mouseClick(section.part(u"cloudUpdate"_s), Qt::LeftButton);
        QCOMPARE(opened, (QList<std::pair<QString, bool>>{{u"晨光美學沙龍"_s, true}}));
    }
    const QStringList all{u"cloudSetupCallout"_s, u"cloudHero"_s, u"cloudFacts"_s, u"cloudErrorCallout"_s,
                          u"cloudLineBlock"_s, u"cloudDeployBlock"_s, u"cloudWorkerUrl"_s, u"cloudWebhookUrl"_s,
                          u"cloudMoveBlock"_s, u"cloudLoading"_s};
    // Every known part must exist exactly when the row lists it. cloudLoading is listed in no row,
    // so loading must be over.
    for (const QString &name : all)
        QVERIFY2((section.part(name) != nullptr) == parts.contains(name), qPrintable(name));
    if (!cron.isEmpty()) {
        const QStringList facts = textsIn(section.part(u"cloudCronFact"_s));
        // The cron fact has exactly two texts. The second must start with the expected words,
        // since the time after them varies.
        QVERIFY2(facts.size() == 2 && facts.at(1).startsWith(cron), qPrintable(facts.join(u'|')));
    }
    if (parts.contains(u"cloudErrorCallout"_s))
        QCOMPARE(qobject_cast<kit::Callout *>(section.part(u"cloudErrorCallout"_s))->message(), u"伺服器發生錯誤"_s);
    if (shop != u"1"_s) {
        // A draft: setting up goes on, without upgrade.
        auto *setup = qobject_cast<kit::Button *>(section.part(u"cloudSetup"_s));
        QCOMPARE(setup->text(), u"繼續設定"_s);
        QVERIFY(textsIn(section.part(u"cloudHero"_s))
                    .contains(u"部署完成後，顧客的 LINE 訊息會由你自己的雲端客服 24 小時處理。"_s));
        QTest::mouseClick(setup, Qt::LeftButton);
        QCOMPARE(opened, (QList<std::pair<QString, bool>>{{u"小森咖啡"_s, false}}));
    }
    // The addresses sit in the deployment card with its rows, not under it.
    for (const QString &name : {u"cloudWorkerUrl"_s, u"cloudWebhookUrl"_s}) {
        QWidget *field = section.part(name);
        if (!field)
            continue;
        kit::AppCard *card = nullptr;
        for (QWidget *w = field->parentWidget(); w && !card; w = w->parentWidget())
            card = qobject_cast<kit::AppCard *>(w);
        QVERIFY2(card, qPrintable(name));
        QVERIFY(card->isAncestorOf(section.part(u"cloudVersionRow"_s)));
    }
    if (section.part(u"cloudWebhookUrl"_s)) {
        auto *copy = section.part(u"cloudWebhookUrl"_s)->findChild<QAbstractButton *>();
        QCOMPARE(copy->toolTip(), u"複製 Webhook URL"_s);
    }
}

// --- desktop notifications ---

void TestSettingsPage::notifyBlock_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<StatusTone>("tone");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");  // the label after the button was pressed
    QTest::addColumn<QString>("hint");

    const QString allowed = u"新預約、取消改期與轉真人會以 Windows 通知提醒，點通知直接打開該筆預約或對話。"_s;
    const QString none = u"這個版本還沒有桌面通知；新預約與轉真人仍會在 App 內即時提示。"_s;
    // "after" is the label once the button's effect is read back. Denied stays denied, because
    // opening the system settings changes nothing in the fake. notDetermined turns allowed,
    // because the request sets the answer to authorized. Any unknown status text reads as
    // unsupported.
    QTest::newRow("authorized") << u"authorized"_s << u"已允許"_s << StatusTone::success << QString() << QString()
                                << allowed;
    QTest::newRow("provisional") << u"provisional"_s << u"已允許"_s << StatusTone::success << QString() << QString()
                                 << allowed;
    QTest::newRow("denied") << u"denied"_s << u"已關閉"_s << StatusTone::danger << u"開啟系統設定"_s << u"已關閉"_s
                            << u"你先前在 Windows 關閉了本 App 的通知。請到「設定 › 系統 › 通知」開啟，才不會錯過新預約與轉真人。"_s;
    QTest::newRow("notDetermined") << u"notDetermined"_s << u"尚未允許"_s << StatusTone::warning << u"允許通知"_s
                                   << u"已允許"_s << u"允許後，新預約與轉真人會以 Windows 通知提醒你。"_s;
    QTest::newRow("unsupported") << u"unsupported"_s << u"不支援"_s << StatusTone::neutral << QString() << QString()
                                 << none;
    QTest::newRow("unknown text") << u"weird"_s << u"不支援"_s << StatusTone::neutral << QString() << QString() << none;
}

void TestSettingsPage::notifyBlock()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(StatusTone, tone);
    QFETCH(QString, button);
    QFETCH(QString, after);
    QFETCH(QString, hint);
    // The status the fake service reports. A request changes it, so a later status read returns
    // authorized.
    QString answer = status;
    QList<std::function<void()>> pending;
    int requests = 0;
    int settingsOpened = 0;
    settings::DesktopNotifyBlock::Service service;
    // Answers wait until the test lets them through, as the real service's do.
    service.status = [&](QObject *, std::function<void(const QString &)> done) {
        // answer is captured by reference, so a read queued after a request sees the new value.
        pending.append([&answer, done] { done(answer); });
    };
    service.request = [&](QObject *, std::function<void(bool)> done) {
        ++requests;
        answer = u"authorized"_s;
        pending.append([done] { done(true); });
    };
    service.openSettings = [&] { ++settingsOpened; };
    // Copies and then clears the queue before running it. A callback that queues another read adds
    // to the next flush, and the list is not changed while it is being iterated.
    const auto flush = [&] {
        const auto now = pending;
        pending.clear();
        for (const auto &f : now)
            f();
    };
    settings::DesktopNotifyBlock block(nullptr, service);
    block.resize(900, 300);
    block.show();
    // Nothing is answered yet, so the block shows checking and offers no button.
    QCOMPARE(block.pill()->label(), u"檢查中"_s);
    QVERIFY(!block.action());
    flush();
    QCOMPARE(block.status(), std::optional<QString>(status));
    QCOMPARE(block.pill()->label(), label);
    QCOMPARE(block.pill()->tone(), tone);
    QCOMPARE(block.hint(), hint);
    QCOMPARE(block.action() ? block.action()->text() : QString(), button);
    // Rows without a button end here.
    if (button.isEmpty())
        return;
    QTest::mouseClick(block.action(), Qt::LeftButton);
    flush();  // the request ends
    flush();  // the status read after it
    QCOMPARE(block.pill()->label(), after);
    // Only the allow button sends a request, and only the denied button opens the system settings.
    QCOMPARE(requests, button == u"允許通知"_s ? 1 : 0);
    QCOMPARE(settingsOpened, button == u"開啟系統設定"_s ? 1 : 0);
}

// Uses the service built from the program's notification layer rather than a hand-made fake, so
// the whole chain from block to plug-in is covered.
void TestSettingsPage::notifyBlockOnTheService()
{
    // The program's notification layer over a plug-in that has the permission.
    ravosk::Messenger messenger;
    testsupport::FakeNotificationPlugin plugin(messenger);
    core::NativeNotifications native(&messenger);
    settings::DesktopNotifyBlock block(nullptr, settings::DesktopNotifyBlock::serviceOf(&native));
    block.show();
    // The answers arrive asynchronously, so poll until the pill changes.
    QTRY_COMPARE(block.pill()->label(), u"已允許"_s);
    QVERIFY(!block.action());
    QCOMPARE(block.hint(), u"新預約、取消改期與轉真人會以 Windows 通知提醒，點通知直接打開該筆預約或對話。"_s);
}

// --- pictures ---

void TestSettingsPage::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Restores the light theme and the server state on every exit, including a failed check.
    const auto guard = qScopeGuard([this] {
        theme::AppTheme::instance()->setDark(false, false);
        cleanup();
    });
    // One screenshot: the signed-in role, the shop (id "1" or a shop name), the settings entry, an
    // optional Worker version and an optional switches document.
    struct Shot {
        QString name;
        QString email;
        QString shop;
        QString id;
        QString version;
        QString kv;
    };
    const QList<Shot> shots{
        {u"cloud-running"_s, u"owner@example.com"_s, u"1"_s, u"settings.cloud"_s, u"0.13.1"_s, {}},
        {u"cloud-offered"_s, u"owner@example.com"_s, u"1"_s, u"settings.cloud"_s, u"0.13.0"_s, {}},
        {u"cloud-required"_s, u"owner@example.com"_s, u"1"_s, u"settings.cloud"_s, u"0.12.4"_s, {}},
        {u"cloud-unreachable"_s, u"owner@example.com"_s, u"1"_s, u"settings.cloud"_s, u"0.13.1"_s,
         uR"({"status":500})"_s},
        {u"cloud-draft"_s, u"owner@example.com"_s, u"小森咖啡"_s, u"settings.cloud"_s, {}, {}},
        {u"cloud-forbidden"_s, u"manager@example.com"_s, u"1"_s, u"settings.cloud"_s, u"0.13.1"_s, {}},
        {u"account-owner"_s, u"chain@example.com"_s, u"晨曦髮藝 台北旗艦店"_s, u"settings.account"_s, {}, {}},
        {u"account-staff"_s, u"manager@example.com"_s, u"1"_s, u"settings.account"_s, u"0.13.1"_s, {}},
        {u"notify"_s, u"owner@example.com"_s, u"1"_s, u"settings.notify"_s, u"0.13.1"_s, {}},
    };
    QVERIFY(m_standin->sql(u"INSERT OR REPLACE INTO meta(name, value) VALUES('app.latest_version_windows', '2.21.0')"_s));
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        for (int width : {1280, 560}) {
            for (const Shot &shot : shots) {
                cleanup();
                // cleanup() deletes the latest-version row, so it is written again for each shot;
                // the account shots then show an available update.
                QVERIFY(m_standin->sql(
                    u"INSERT OR REPLACE INTO meta(name, value) VALUES('app.latest_version_windows', '2.21.0')"_s));
                const QString id = shot.shop == u"1"_s ? shot.shop : shopId(shot.shop);
                if (!shot.version.isEmpty())
                    QVERIFY(m_standin->sql(u"UPDATE workspaces SET worker_version = '"_s + shot.version
                                           + u"' WHERE id = "_s + id));
                if (!shot.kv.isEmpty())
                    QVERIFY(m_standin->setSwitches(shot.kv, id.toInt()));
                // Each shot uses its own signed-in session and home shell, both destroyed at the
                // end of the iteration.
                testsupport::Session session(m_standin->baseUrl(), nullptr);
                QCOMPARE(session.signIn(shot.email, m_standin->demoPassword()), QString());
                session.select(id);
                auto home = std::make_unique<screens::HomeShell>(&session.auth());
                home->resize(width, 1700);
                home->show();
                screens::WorkspaceShell *shell = home->shell();
                QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), kWaitMs);
                if (shell->controller()->workspace()->deployed())
                    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->cloud().has_value(), kWaitMs);
                shell->go(shot.id);
                // Ends the page transition so the grab does not catch a fade.
                shell->finishFade();
                // For example, cloud-running in light mode at 1280 wide is saved as
                // settings-cloud-running-light-1280.png.
                const QString file = dir + u"/settings-%1-%2-%3.png"_s.arg(shot.name, dark ? u"dark"_s : u"light"_s)
                                               .arg(width);
                if (shell->currentId() != shot.id) {
                    // The shell does not offer the entry to this role: the page alone.
                    SettingsPage page(shell->controller(), sectionOf(shot.id), {});
                    page.resize(width, 700);
                    page.show();
                    // The standalone page gets a short settling wait, and the full shell a longer
                    // one, before the grab.
                    QTest::qWait(300);
                    QVERIFY(page.grab().save(file));
                    continue;
                }
                QTest::qWait(600);
                QVERIFY(home->grab().save(file));
            }
        }
        // The notification block's states with a button.
        for (const QString &status : {u"notDetermined"_s, u"denied"_s, u"authorized"_s}) {
            settings::DesktopNotifyBlock::Service service;
            service.status = [status](QObject *, std::function<void(const QString &)> done) { done(status); };
            QWidget host;
            auto *layout = new QVBoxLayout(&host);
            layout->addWidget(new settings::DesktopNotifyBlock(&host, service));
            for (int width : {1000, 560}) {
                host.resize(width, 200);
                host.show();
                QTest::qWait(100);
                QVERIFY(host.grab().save(dir + u"/settings-desktop-notify-%1-%2-%3.png"_s
                                                   .arg(status, dark ? u"dark"_s : u"light"_s)
                                                   .arg(width)));
            }
        }
    }
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
