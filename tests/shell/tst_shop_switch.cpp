// Shop switching: the switcher model, status labels, the shop menu, the shop
// tabs and their badges, the create dialog against the stand-in, the command
// palette and the shop settings blocks.
#include "core/cross_oa_watcher.h"
#include "core/ui_prefs.h"
#include "core/workspace_controller.h"
#include "models/cloud_status.h"
#include "screens/home_shell.h"
#include "screens/setup_wizard.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/shell/command_palette.h"
#include "widgets/common/button.h"
#include "widgets/common/text_field.h"
#include "features/shop/public/oa_settings_blocks.h"
#include "features/shop/oa_switcher.h"
#include "features/shop/oa_tabs.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidgetAction>

using namespace Qt::StringLiterals;
using widgets::AddOaState;
using widgets::OaSwitcherModel;
using models::WorkspaceRef;

namespace {

// Builds a workspace entry. An empty name becomes "店 " plus the id, so a test that wants an empty
// shopName has to clear it afterwards, as menuRowChoosesShop does.
WorkspaceRef ws(const QString &id, const QString &role, std::optional<int> slot = std::nullopt,
                const QString &name = {}, const QString &owner = {}, const QString &status = {})
{
    WorkspaceRef w;
    w.id = id;
    w.role = role;
    w.slot = slot;
    w.shopName = name.isEmpty() ? u"店 "_s + id : name;
    w.ownerName = owner;
    w.status = status;
    return w;
}

// used, max and canAdd feed the switcher model's add state and its limit text. For example,
// accounts(1, 5, false) with the owner flag set gives the maxed state with limit 5.
models::LineAccounts accounts(int used, int max, bool canAdd)
{
    models::LineAccounts a;
    a.used = used;
    a.max = max;
    a.canAdd = canAdd;
    return a;
}

// Returns ids in list order, so comparisons check order as well as membership.
QStringList idsOf(const QList<WorkspaceRef> &list)
{
    QStringList out;
    for (const WorkspaceRef &w : list)
        out << w.id;
    return out;
}

// Activity of other shops, filled directly.
class FakeWatcher : public core::CrossOaWatcher
{
public:
    using core::CrossOaWatcher::CrossOaWatcher;
    // Writes the protected activity map directly. The baseline is all zero, and the last reading
    // holds the given unread count, with the given pulse. It then emits changed so listeners read
    // the map again.
    void setActivity(const QString &id, qint64 unread, int pulse)
    {
        core::OaActivity a;
        a.baseline = core::OaCounts{0, 0, 0};
        a.last = core::OaCounts{unread, 0, 0};
        a.pulse = pulse;
        m_activity.insert(id, a);
        Q_EMIT changed();
    }
};

// The entries a filled menu shows: headers as "# text", rows as their
// accessible names, the add entry as "+" or "lock", separators as "-".
QStringList menuShape(QMenu *menu)
{
    QStringList out;
    // Separators become "-". Plain actions, such as the account menu's own entries, show their
    // text. Widget actions are told apart by the object name of their widget. The add entry shows
    // "+" when enabled; otherwise it shows "lock " and its accessible name, which carries the
    // limit.
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << u"-"_s;
            continue;
        }
        auto *wa = qobject_cast<QWidgetAction *>(a);
        QWidget *w = wa ? wa->defaultWidget() : nullptr;
        if (!w) {
            out << a->text();
        } else if (w->objectName() == u"oaMenuHeader"_s) {
            out << u"# "_s + w->accessibleName();
        } else if (w->objectName() == u"oaMenuAdd"_s) {
            out << (w->isEnabled() ? u"+"_s : u"lock "_s + w->accessibleName());
        } else {
            out << w->accessibleName();
        }
    }
    return out;
}

// The navigation registry's entries in registry order: id and label.
const QList<QPair<QString, QString>> kRegistry{
    {u"dashboard.home"_s, u"工作台"_s},          {u"dashboard.reports"_s, u"營運報表"_s},
    {u"inbox.all"_s, u"收件匣"_s},               {u"inbox.canned"_s, u"罐頭回覆"_s},
    {u"customers.list"_s, u"顧客名冊"_s},        {u"customers.broadcast"_s, u"群發訊息"_s},
    {u"bookings.calendar"_s, u"預約日曆"_s},     {u"bookings.list"_s, u"預約清單"_s},
    {u"bookings.waitlist"_s, u"候補"_s},         {u"bookings.services"_s, u"服務項目"_s},
    {u"bookings.addons"_s, u"加選項目"_s},       {u"bookings.resources"_s, u"人員與資源"_s},
    {u"bookings.hours"_s, u"營業時間與店休"_s},  {u"bookings.rules"_s, u"預約規則"_s},
    {u"bookings.form"_s, u"預約表單欄位"_s},     {u"bookings.reminders"_s, u"提醒與評價"_s},
    {u"ai.kb"_s, u"知識庫"_s},                   {u"ai.misses"_s, u"待補充問題"_s},
    {u"ai.prompt"_s, u"系統風格指令"_s},         {u"ai.tester"_s, u"測試 AI"_s},
    {u"ai.settings"_s, u"模型與用量"_s},         {u"line.richmenu"_s, u"圖文選單"_s},
    {u"line.autoReply"_s, u"自動回覆訊息"_s},    {u"line.connect"_s, u"LINE 連接"_s},
    {u"settings.shop"_s, u"店家資料"_s},         {u"settings.replyRules"_s, u"回覆規則"_s},
    {u"settings.notify"_s, u"通知"_s},           {u"staff.list"_s, u"員工名單"_s},
    {u"settings.members"_s, u"App 帳號與權限"_s}, {u"settings.webhooks"_s, u"Webhook 轉送"_s},
    {u"settings.backup"_s, u"備份與還原"_s},     {u"settings.cloud"_s, u"雲端客服"_s},
    {u"settings.account"_s, u"帳號"_s},
};

// Returns registry ids in registry order, minus any listed in except. Owner rows expect all of
// them; manager rows expect all but settings.cloud.
QStringList registryIds(const QStringList &except = {})
{
    QStringList ids;
    for (const auto &row : kRegistry)
        if (!except.contains(row.first))
            ids << row.first;
    return ids;
}

// Returns the label of an id in kRegistry, or an empty string for an id not listed.
QString registryLabel(const QString &id)
{
    for (const auto &row : kRegistry)
        if (row.first == id)
            return row.second;
    return {};
}

} // namespace

// Model and widget tests come first. The later ones open a full home shell against the server
// process through the shared session member.
class TestShopSwitch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Theme and switch mode are process-wide singletons. Light theme and dropdown mode give every
    // test the same starting layout.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void modelOrder();
    void subtitles_data();
    void subtitles();
    void addState_data();
    void addState();
    void nextSlot_data();
    void nextSlot();
    void statusLabels_data();
    void statusLabels();
    void nameValidation_data();
    void nameValidation();

    void menuEntries();
    void menuRowChoosesShop();
    void badgePulse();
    void tabsBar();
    void tabsScroll();
    void tabsStayOnBadgeChange();

    void paletteRowsPerRole_data();
    void paletteRowsPerRole();
    void paletteFilter();
    void paletteKeys();

    void demoAccountShops();
    void shellTabsFollowPreference();
    void shellPaletteAndMenus();
    void createDialogValidatesAndCreates();
    void settingsBlocks();
    void screenshots();

private:
    std::unique_ptr<screens::HomeShell> openShell(const QString &email, const QString &shop = {});
    QString chainShop(const QString &name) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
};

void TestShopSwitch::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
}

void TestShopSwitch::init()
{
    // What a test that failed half-way may have left switched.
    theme::AppTheme::instance()->setDark(false, false);
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown);
}

void TestShopSwitch::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
}

// Delegates to the shared fixture with this test's session pointer and server process.
std::unique_ptr<screens::HomeShell> TestShopSwitch::openShell(const QString &email, const QString &shop)
{
    return testsupport::openHomeShell(m_session, *m_standin, email, shop);
}

// Finds a shop's id by its exact name among the signed-in account's workspaces. Returns an empty
// string when no shop has that name.
QString TestShopSwitch::chainShop(const QString &name) const
{
    for (const WorkspaceRef &w : m_session->auth().workspaces())
        if (w.shopName == name)
            return w.id;
    return {};
}

// --- model ---

void TestShopSwitch::modelOrder()
{
    // Owned by slot (none counts as 99), ties in the session's order; invited after, as listed.
    const QList<WorkspaceRef> list = {ws(u"a"_s, u"owner"_s, 3), ws(u"i1"_s, u"manager"_s),
                                      ws(u"b"_s, u"owner"_s), ws(u"c"_s, u"owner"_s, 1),
                                      ws(u"i2"_s, u"staff"_s, 1), ws(u"d"_s, u"owner"_s, 3)};
    // Arguments: the list, the current id, the account limits, the owner flag (see addState) and
    // an empty last option. Tracing the order: c (slot 1) comes first, then a and d (both slot 3,
    // with a first as listed), then b with no slot (99). Invited i1 and i2 keep list order; i2's
    // slot 1 does not count.
    const OaSwitcherModel model(list, u"c"_s, accounts(4, 20, true), true, std::nullopt);
    QCOMPARE(idsOf(model.owned()), (QStringList{u"c"_s, u"a"_s, u"d"_s, u"b"_s}));
    QCOMPARE(idsOf(model.invited()), (QStringList{u"i1"_s, u"i2"_s}));
    QCOMPARE(idsOf(model.entries()), (QStringList{u"c"_s, u"a"_s, u"d"_s, u"b"_s, u"i1"_s, u"i2"_s}));
    QVERIFY(model.hasList());
    // An empty list with no current id has no list. menuEntries shows such a model falling back to
    // one row for the current shop.
    QVERIFY(!OaSwitcherModel({}, std::nullopt, {}, true, std::nullopt).hasList());
}

void TestShopSwitch::subtitles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("slot");  // 0: none
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("subtitle");
    // Owners read by slot number, or a fixed line when they have none. Other roles read "role ·
    // owner name", or "受邀加入" when no owner name is given. A non-owner's slot is ignored (the front
    // desk row has slot 1), and an unknown role is labelled 店主.
    QTest::newRow("owner with slot") << u"owner"_s << 2 << QString() << u"第 2 個官方帳號"_s;
    QTest::newRow("owner without slot") << u"owner"_s << 0 << QString() << u"你的店家"_s;
    QTest::newRow("manager, no owner name") << u"manager"_s << 0 << QString() << u"店長 · 受邀加入"_s;
    QTest::newRow("manager, owner name") << u"manager"_s << 0 << u"林美玲"_s << u"店長 · 林美玲"_s;
    QTest::newRow("frontdesk") << u"frontdesk"_s << 1 << u"蔡宗翰"_s << u"櫃台 · 蔡宗翰"_s;
    QTest::newRow("staff") << u"staff"_s << 0 << QString() << u"服務人員 · 受邀加入"_s;
    QTest::newRow("unknown role") << u"viewer"_s << 0 << QString() << u"店主 · 受邀加入"_s;
}

void TestShopSwitch::subtitles()
{
    QFETCH(QString, role);
    QFETCH(int, slot);
    QFETCH(QString, owner);
    QFETCH(QString, subtitle);
    // Slot 0 from the data becomes no slot. The id "x" plays no part in the subtitle.
    QCOMPARE(OaSwitcherModel::subtitleOf(ws(u"x"_s, role, slot ? std::optional<int>(slot) : std::nullopt, {}, owner)),
             subtitle);
}

void TestShopSwitch::addState_data()
{
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("subtitle");
    // canAdd gives available whatever the owner flag. When the account is full, an owner sees the
    // lock with the limit from accounts (5 here), and a non-owner sees no add entry at all.
    QTest::newRow("can add, owner") << true << true << int(AddOaState::available) << QString();
    QTest::newRow("can add, manager") << true << false << int(AddOaState::available) << QString();
    QTest::newRow("maxed, owner") << false << true << int(AddOaState::maxed) << u"已達上限 5 個"_s;
    // Even a user who owns other shops sees nothing while working as a manager.
    QTest::newRow("maxed, manager") << false << false << int(AddOaState::hidden) << QString();
}

void TestShopSwitch::addState()
{
    QFETCH(bool, canAdd);
    QFETCH(bool, owner);
    QFETCH(int, state);
    QFETCH(QString, subtitle);
    // The current shop is the managed "b" in every row, so only the owner flag decides between
    // maxed and hidden.
    const OaSwitcherModel model({ws(u"a"_s, u"owner"_s, 1), ws(u"b"_s, u"manager"_s)}, u"b"_s,
                                accounts(1, 5, canAdd), owner, std::nullopt);
    QCOMPARE(int(model.addState()), state);
    QCOMPARE(model.addSubtitle(), subtitle);
}

void TestShopSwitch::nextSlot_data()
{
    QTest::addColumn<QList<int>>("slots");  // 0: owned without a slot
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("next");
    // When owned shops carry slots, the expected result is the lowest slot not taken: {2,3} gives
    // 1 and {1,2,4} gives 3. This holds even past the maximum: {1,2} at max 2 gives 3. When no
    // owned shop carries a slot, the result is used + 1: used 2 gives 3, and one unslotted shop
    // with used 1 gives 2.
    QTest::newRow("none owned") << QList<int>{} << 2 << 20 << 3;
    QTest::newRow("gap") << QList<int>{1, 2, 4} << 3 << 20 << 3;
    QTest::newRow("one without slot") << QList<int>{0} << 1 << 20 << 2;
    QTest::newRow("all taken") << QList<int>{1, 2} << 2 << 2 << 3;
    QTest::newRow("first free") << QList<int>{2, 3} << 2 << 20 << 1;
}

void TestShopSwitch::nextSlot()
{
    QFETCH(QList<int>, slots);
    QFETCH(int, used);
    QFETCH(int, max);
    QFETCH(int, next);
    // An invited shop with slot 7 is in every row's list, so the slots of invited shops must not
    // count.
    QList<WorkspaceRef> list{ws(u"invited"_s, u"manager"_s, 7)};
    for (int i = 0; i < slots.size(); ++i)
        list << ws(QString::number(i), u"owner"_s, slots[i] ? std::optional<int>(slots[i]) : std::nullopt);
    const OaSwitcherModel model(list, std::nullopt, accounts(used, max, true), true, std::nullopt);
    QCOMPARE(model.nextSlot(), next);
}

void TestShopSwitch::statusLabels_data()
{
    using T = kit::StatusTone;
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("cloud");  // 0 none, 1 ok, 2 failed
    QTest::addColumn<QString>("label");  // empty: no pill
    QTest::addColumn<int>("tone");
    // Only "deployed" depends on the cloud reading: no reading gives the plain label, a reachable
    // one the running label, and a failed one a danger pill. Other statuses ignore the reading
    // (draft with ok, suspended with failed). Matching is case-sensitive, so "Deployed" is shown
    // as given with a neutral tone. An empty status gives no pill.
    QTest::newRow("deployed") << u"deployed"_s << 0 << u"已部署"_s << int(T::success);
    QTest::newRow("deployed, reachable") << u"deployed"_s << 1 << u"雲端運作中"_s << int(T::success);
    QTest::newRow("deployed, unreachable") << u"deployed"_s << 2 << u"無法連線"_s << int(T::danger);
    QTest::newRow("draft") << u"draft"_s << 1 << u"尚未部署"_s << int(T::neutral);
    QTest::newRow("created") << u"created"_s << 0 << u"尚未部署"_s << int(T::neutral);
    QTest::newRow("empty") << QString() << 1 << QString() << 0;
    QTest::newRow("deploying") << u"deploying"_s << 0 << u"部署中"_s << int(T::info);
    QTest::newRow("failed") << u"failed"_s << 0 << u"部署失敗"_s << int(T::danger);
    QTest::newRow("disabled") << u"disabled"_s << 0 << u"已停用"_s << int(T::danger);
    QTest::newRow("suspended") << u"suspended"_s << 2 << u"已停用"_s << int(T::danger);
    QTest::newRow("readonly") << u"readonly"_s << 0 << u"唯讀"_s << int(T::warning);
    QTest::newRow("other") << u"Deployed"_s << 0 << u"Deployed"_s << int(T::neutral);
}

void TestShopSwitch::statusLabels()
{
    QFETCH(QString, status);
    QFETCH(int, cloud);
    QFETCH(QString, label);
    QFETCH(int, tone);
    // A default CloudStatus counts as reachable, and failure("x") as unreachable. Cloud 0 passes a
    // null pointer, meaning no reading at all.
    models::CloudStatus c = cloud == 2 ? models::CloudStatus::failure(u"x"_s) : models::CloudStatus{};
    const auto pill = widgets::oaStatusOf(status, cloud ? &c : nullptr);
    QCOMPARE(pill.has_value(), !label.isEmpty());
    if (pill) {
        QCOMPARE(pill->label, label);
        QCOMPARE(int(pill->tone), tone);
    }
}

void TestShopSwitch::nameValidation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    const QString thumbs = u"👍🏽"_s;  // thumbs up with a skin tone: one letter, four UTF-16 units
    const QString family = u"👨\u200D👩\u200D👧"_s;  // one letter made of five code points
    // The limit is 40 user-visible characters, counted after trimming. Blanks alone count as
    // empty, and blanks around the name are not counted. A skin-toned emoji counts once although
    // it is four UTF-16 units, so 40 of them (160 units) pass. A joined family counts once, so 39
    // letters plus it pass and 40 letters plus it fail.
    QTest::newRow("empty") << QString() << u"請輸入店名"_s;
    QTest::newRow("blanks") << u"   \t "_s << u"請輸入店名"_s;
    QTest::newRow("40 letters") << QString(40, u'店') << QString();
    QTest::newRow("41 letters") << QString(41, u'店') << u"店名最多 40 個字"_s;
    QTest::newRow("40 with blanks around") << u"  "_s + QString(40, u'a') + u"  "_s << QString();
    QTest::newRow("40 emoji with skin tone") << thumbs.repeated(40) << QString();
    QTest::newRow("41 emoji with skin tone") << thumbs.repeated(41) << u"店名最多 40 個字"_s;
    QTest::newRow("39 letters and a family") << QString(39, u'店') + family << QString();
    QTest::newRow("40 letters and a family") << QString(40, u'店') + family << u"店名最多 40 個字"_s;
}

void TestShopSwitch::nameValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // validateName returns an error text or nothing. value_or maps nothing to the empty string the
    // valid rows expect.
    const auto result = widgets::CreateOaDialog::validateName(name);
    QCOMPARE(result.value_or(QString()), error);
}

// --- menu, badge, tabs ---

void TestShopSwitch::menuEntries()
{
    // Shop "3" (slot 1) is current and sorts first although it is listed last. Shop "2" is managed
    // and lands under the invited header.
    const QList<WorkspaceRef> both = {ws(u"1"_s, u"owner"_s, 2, u"甲店"_s), ws(u"2"_s, u"manager"_s, {}, u"乙店"_s, u"王"_s),
                                      ws(u"3"_s, u"owner"_s, 1, u"丙店"_s)};
    // Returns 4 for "1" and 2 for "3". Since "3" is current, only the row of "1" carries the badge
    // text.
    const auto badge = [](const QString &id) -> qint64 { return id == u"1"_s ? 4 : (id == u"3"_s ? 2 : 0); };
    const auto pulse = [](const QString &) { return 1; };
    {
        QMenu menu;
        // Arguments in order: the menu, the badge function, the model, the choose callback, the
        // pulse function and optional options. Rows read "name，subtitle", with "，目前" on the
        // current row and the badge text on the others.
        widgets::oaSwitcherMenu(&menu, badge, OaSwitcherModel(both, u"3"_s, accounts(2, 20, true), true, {}), {},
                                pulse);
        // The current shop shows no badge even when the function gives one.
        QCOMPARE(menuShape(&menu), (QStringList{u"# 我的店家"_s, u"丙店，第 1 個官方帳號，目前"_s,
                                                u"甲店，第 2 個官方帳號，有 4 則新訊息與待確認預約"_s,
                                                u"# 受邀加入的店家"_s, u"乙店，店長 · 王"_s, u"-"_s, u"+"_s}));
    }
    {
        // Only owned shops: the title is the single header; maxed shows the lock and the limit.
        QMenu menu;
        // accounts(1, 1, false) with the owner flag set gives the maxed add entry with limit 1.
        widgets::oaSwitcherMenu(&menu, {}, OaSwitcherModel({both[0]}, u"1"_s, accounts(1, 1, false), true, {}), {},
                                {});
        QCOMPARE(menuShape(&menu), (QStringList{u"# LINE 官方帳號"_s, u"甲店，第 2 個官方帳號，目前"_s, u"-"_s,
                                                u"lock 新增 LINE 官方帳號，已達上限 1 個"_s}));
    }
    {
        // Only invited, as the account menu embeds it: its title, no add entry.
        QMenu menu;
        widgets::OaMenuOptions options;
        options.includeAdd = false;
        options.title = u"切換店家"_s;
        // includeAdd false drops the add entry even though canAdd is true. The title replaces the
        // default header.
        widgets::oaSwitcherMenu(&menu, {}, OaSwitcherModel({both[1]}, u"2"_s, accounts(0, 20, true), false, {}), {},
                                {}, options);
        QCOMPARE(menuShape(&menu), (QStringList{u"# 切換店家"_s, u"乙店，店長 · 王，目前"_s}));
    }
    {
        // No workspace list: one row for the current shop; hidden add state adds nothing.
        QMenu menu;
        // canAdd false together with the owner flag false gives the hidden state.
        widgets::oaSwitcherMenu(&menu, {}, OaSwitcherModel({}, std::nullopt, accounts(1, 1, false), false, {}), {},
                                {});
        QCOMPARE(menuShape(&menu), (QStringList{u"# LINE 官方帳號"_s, u"目前的店家，目前的店家，目前"_s}));
    }
}

void TestShopSwitch::menuRowChoosesShop()
{
    // Both shops are owned, with slots 1 and 2; "1" is current.
    const QList<WorkspaceRef> list = {ws(u"1"_s, u"owner"_s, 1, {}), ws(u"2"_s, u"owner"_s, 2, QString())};
    QStringList chosen;
    int added = 0;
    QMenu menu;
    widgets::OaMenuOptions options;
    options.onAdd = [&] { ++added; };
    QList<WorkspaceRef> unnamed = list;
    // ws fills in a default name, so the second name is cleared here to check the placeholder row
    // text.
    unnamed[1].shopName.clear();
    // The choose callback records ids; onAdd counts presses of the add entry.
    widgets::oaSwitcherMenu(&menu, {}, OaSwitcherModel(unnamed, u"1"_s, accounts(2, 20, true), true, {}),
                            [&](const QString &id) { chosen << id; }, {}, options);
    QVERIFY(menuShape(&menu).contains(u"（未命名店家），第 2 個官方帳號"_s));
    // The menu must be shown and exposed before its row widgets can take focus and keys.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QWidget *second = nullptr;
    QWidget *add = nullptr;
    // The second shop's row is found by the id stored in its action's data, and the add entry by
    // its widget's object name.
    for (QAction *a : menu.actions())
        if (auto *wa = qobject_cast<QWidgetAction *>(a)) {
            if (wa->data().toString() == u"2"_s)
                second = wa->defaultWidget();
            if (wa->defaultWidget() && wa->defaultWidget()->objectName() == u"oaMenuAdd"_s)
                add = wa->defaultWidget();
        }
    QVERIFY(second && add);
    // The arrow keys walk the rows; headers are skipped.
    QStringList walked;
    // Three Down presses land on the current row, the other shop's row and the add entry; the
    // header is skipped. The current row carries its own object name.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&menu, Qt::Key_Down);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, (QStringList{u"oaMenuCurrent"_s, u"oaMenuShop"_s, u"oaMenuAdd"_s}));
    // Closed and shown again so the geometry checks run against a freshly opened menu.
    menu.close();
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Every entry takes room in the open menu, headers and the add entry too.
    for (QAction *a : menu.actions())
        QVERIFY2(a->isSeparator() || !menu.actionGeometry(a).isEmpty(), qPrintable(a->text()));
    second->setFocus();
    // Return on a row reports that row's id and closes the menu.
    QTest::keyClick(second, Qt::Key_Return);
    QCOMPARE(chosen, QStringList{u"2"_s});
    QVERIFY(!menu.isVisible());
    // The menu closed on choosing, so it is shown again before the add entry can take a key. Space
    // on it runs onAdd once.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    QCOMPARE(added, 1);
}

void TestShopSwitch::badgePulse()
{
    // The constructor takes the count, then the pulse. The first value a badge sees never pulses.
    widgets::OaBadge badge(3, 1);
    // Shown for the first time: no pulse.
    QVERIFY(!badge.pulsing());
    // With the same count and a new pulse, the animation starts and stops on its own within 3
    // seconds.
    badge.set(3, 2);
    QVERIFY(badge.pulsing());
    QTRY_VERIFY_WITH_TIMEOUT(!badge.pulsing(), 3000);
    // A changed pulse while the count is 0 shows nothing and does not animate.
    badge.set(0, 3);
    // With count 0 the size hint is zero, so the badge takes no room, and there is no animation
    // even though the pulse changed.
    QVERIFY(!badge.pulsing());
    QCOMPARE(badge.sizeHint(), QSize(0, 0));
    // Three pulses in one run: scale 1 at each pulse's start and end, 1.22 in its middle.
    QCOMPARE(widgets::OaBadge::scaleAt(0), 1.0);
    // scaleAt takes the run's time from 0 to 1. Each of the three pulses takes a third and peaks
    // in its middle, so 1/6, 1/2 and 5/6 give 1.22, while 0 and 1 give 1.
    QVERIFY(qFuzzyCompare(widgets::OaBadge::scaleAt(1.0 / 6), 1.22));
    QVERIFY(qFuzzyCompare(widgets::OaBadge::scaleAt(0.5), 1.22));
    QVERIFY(qFuzzyCompare(widgets::OaBadge::scaleAt(5.0 / 6), 1.22));
    QCOMPARE(widgets::OaBadge::scaleAt(1), 1.0);
}

void TestShopSwitch::tabsBar()
{
    QStringList chosen;
    int added = 0;
    // Fields in order: id, name, subtitle, an empty fourth value, the current flag, the badge
    // count and the pulse. Tab "2" has badge 3 and pulse 1.
    QList<widgets::OaTabEntry> entries = {{u"1"_s, u"晨光美學沙龍"_s, u"第 1 個官方帳號"_s, {}, true, 0, 0},
                                          {u"2"_s, u"小森咖啡"_s, u"你的店家"_s, {}, false, 3, 1}};
    // Arguments: the entries, the choose callback, the add state, the limit text and the add
    // callback.
    widgets::OaTabsBar bar(entries, [&](const QString &id) { chosen << id; }, AddOaState::available, {},
                           [&] { ++added; });
    bar.resize(900, widgets::OaTabsBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    widgets::OaTabShell *current = bar.tab(u"1"_s);
    widgets::OaTabShell *other = bar.tab(u"2"_s);
    QVERIFY(current && other && bar.addTab());
    // The current tab is named oaTabs.current; each other tab is named "tab:" plus its id.
    QCOMPARE(current->objectName(), u"oaTabs.current"_s);
    QCOMPARE(other->objectName(), u"tab:2"_s);
    // The current tab can be neither clicked nor focused and carries no badge.
    QCOMPARE(current->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(current, Qt::LeftButton);
    QVERIFY(chosen.isEmpty());
    // The tooltip stacks name, subtitle and badge text on three lines. The accessible name joins
    // the name and the badge text with a comma, or the name and "目前" for the current tab.
    QCOMPARE(other->toolTip(), u"小森咖啡\n你的店家\n有 3 則新訊息與待確認預約"_s);
    QCOMPARE(other->accessibleName(), u"小森咖啡，有 3 則新訊息與待確認預約"_s);
    QCOMPARE(current->accessibleName(), u"晨光美學沙龍，目前"_s);
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(chosen, QStringList{u"2"_s});
    other->setFocus();
    // Space on a focused tab chooses it too, so chosen now holds "2" twice.
    QTest::keyClick(other, Qt::Key_Space);
    QCOMPARE(chosen.size(), 2);
    QTest::mouseClick(bar.addTab(), Qt::LeftButton);
    QCOMPARE(added, 1);
    // Tabs that all fit show no arrows; the first tab starts the side space from the edge.
    QVERIFY(!bar.canScrollLeft() && !bar.canScrollRight());
    // The first tab starts after 32 px of side space.
    QCOMPARE(current->mapTo(&bar, QPoint(0, 0)).x(), 32);
    // Every name gets its whole width inside its tab, with or without a badge.
    for (widgets::OaTabShell *tab : {current, other}) {
        // The name label reaches its minimum width once layout settles, hence QTRY. Its right edge
        // then stays at least 10 px inside the tab.
        auto *name = tab->findChild<QWidget *>(u"oaTabName"_s);
        QVERIFY(name);
        QTRY_COMPARE(name->width(), name->minimumWidth());
        QVERIFY(name->mapTo(tab, QPoint(name->width(), 0)).x() <= tab->width() - 10);
    }

    // Only the badges changed: updated in place, and the pulse runs.
    auto *badge = other->findChild<widgets::OaBadge *>();
    QVERIFY(badge);
    // The ids stay the same and only badge and pulse change, so the same tab widget is kept. Its
    // badge takes the new count and pulses, because the pulse went from 1 to 2.
    entries[1].badge = 5;
    entries[1].pulse = 2;
    bar.setEntries(entries, AddOaState::available, {});
    QCOMPARE(bar.tab(u"2"_s), other);
    QCOMPARE(badge->count(), 5);
    QVERIFY(badge->pulsing());

    // Maxed: a lock, the limit in the tooltip, and a click does nothing.
    bar.setEntries(entries, AddOaState::maxed, u"已達上限 20 個"_s);
    // When maxed, the limit text joins the add tab's tooltip and accessible name, and a click
    // leaves added at 1.
    QCOMPARE(bar.addTab()->toolTip(), u"新增 LINE 官方帳號\n已達上限 20 個"_s);
    QCOMPARE(bar.addTab()->accessibleName(), u"新增 LINE 官方帳號，已達上限 20 個"_s);
    QTest::mouseClick(bar.addTab(), Qt::LeftButton);
    QCOMPARE(added, 1);
    bar.setEntries(entries, AddOaState::hidden, {});
    // When hidden, there is no add tab at all.
    QVERIFY(!bar.addTab());
}

void TestShopSwitch::tabsScroll()
{
    QList<widgets::OaTabEntry> entries;
    // 14 tabs with tab 10 current, in a 700 px bar, so the strip overflows.
    for (int i = 0; i < 14; ++i)
        entries.append({QString::number(i), u"晨曦髮藝 第 %1 分店"_s.arg(i), {}, {}, i == 10, 0, 0});
    widgets::OaTabsBar bar(entries, {}, AddOaState::hidden, {}, {});
    bar.resize(700, widgets::OaTabsBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The current tab is scrolled to the middle when the strip is first shown.
    QTRY_VERIFY(bar.offset() > 0);
    // Centring happens after showing, hence QTRY. Both arrows show, and tab 10's centre ends
    // within 40 px of the bar's middle.
    QTRY_VERIFY(bar.canScrollLeft() && bar.canScrollRight());
    QVERIFY(bar.leftArrow()->isVisible() && bar.rightArrow()->isVisible());
    const QRect tabBox(bar.tab(u"10"_s)->mapTo(&bar, QPoint(0, 0)), bar.tab(u"10"_s)->size());
    QVERIFY(std::abs(tabBox.center().x() - bar.width() / 2) < 40);
    // A plain vertical wheel turn moves the strip sideways at once.
    const int before = bar.offset();
    QWidget *viewport = bar.findChild<QScrollArea *>()->viewport();
    // One notch down (a vertical angle delta of -120) moves the strip 60 px to the right at once,
    // with no animation.
    QWheelEvent wheel(QPointF(50, 20), viewport->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(bar.offset(), before + 60);
    // The arrows animate by 240; at the right end only the left arrow shows.
    bar.jumpTo(bar.maxOffset());
    // jumpTo moves without animation. The arrow click animates by 240, so its result is awaited.
    QTRY_VERIFY(!bar.canScrollRight());
    QVERIFY(bar.canScrollLeft());
    QTest::mouseClick(bar.leftArrow(), Qt::LeftButton);
    QTRY_COMPARE(bar.offset(), bar.maxOffset() - 240);
    // Tabs that all fit leave the wheel to others.
    widgets::OaTabsBar fits(entries.mid(0, 2), {}, AddOaState::hidden, {}, {});
    // Two tabs fit in 900 px. The wheel leaves the offset at 0, and no arrow shows.
    fits.resize(900, widgets::OaTabsBar::kHeight);
    fits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fits));
    QWidget *fitsViewport = fits.findChild<QScrollArea *>()->viewport();
    QWheelEvent again(QPointF(50, 20), fitsViewport->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    again.setAccepted(false);
    QApplication::sendEvent(fitsViewport, &again);
    QCOMPARE(fits.offset(), 0);
    QVERIFY(!fits.canScrollLeft() && !fits.canScrollRight());
}

// Badges that come, change and go never move the strip: the offset and the
// current tab stay where they are. Only a new strip centres its current tab.
void TestShopSwitch::tabsStayOnBadgeChange()
{
    QList<widgets::OaTabEntry> entries;
    for (int i = 0; i < 14; ++i)
        entries.append({QString::number(i), u"晨曦髮藝 第 %1 分店"_s.arg(i), {}, {}, i == 10, 0, 0});
    widgets::OaTabsBar bar(entries, {}, AddOaState::available, {}, {});
    bar.resize(700, widgets::OaTabsBar::kHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_VERIFY(bar.offset() > 0 && bar.canScrollLeft() && bar.canScrollRight());
    const int offset = bar.offset();
    // Tab 10's x in bar coordinates, compared before and after each change.
    const auto currentX = [&] { return bar.tab(u"10"_s)->mapTo(&bar, QPoint(0, 0)).x(); };
    const int x = currentX();
    // Each change sets one tab's badge and pulse and applies the whole list. The offset is checked
    // at once and again after 50 ms, so a deferred scroll would be caught too.
    const auto change = [&](int tab, qint64 badge, int pulse) {
        entries[tab].badge = badge;
        entries[tab].pulse = pulse;
        bar.setEntries(entries, AddOaState::available, {});
        QCOMPARE(bar.offset(), offset);
        QTest::qWait(50);
        QCOMPARE(bar.offset(), offset);
    };
    change(12, 3, 1);  // appears right of the current tab
    QCOMPARE(currentX(), x);
    QVERIFY(bar.tab(u"12"_s)->findChild<widgets::OaBadge *>()->isVisible());
    change(12, 120, 2);  // grows to "99+"
    QCOMPARE(currentX(), x);
    change(12, 0, 3);  // goes
    QCOMPARE(currentX(), x);
    QVERIFY(!bar.tab(u"12"_s)->findChild<widgets::OaBadge *>()->isVisible());
    change(2, 5, 1);  // appears on a tab scrolled out of sight on the left
    // Tab 2 lies left of the visible part; both arrows stay available after its badge appears.
    QVERIFY(bar.canScrollLeft() && bar.canScrollRight());
}

// --- palette ---

void TestShopSwitch::paletteRowsPerRole_data()
{
    // Gives the expected visible ids and the key hints as "id=Ctrl+N". Hints number the visible
    // groups in order, not fixed groups: settings.account is Ctrl+6 for the front desk and Ctrl+3
    // for staff. Managers lose only settings.cloud, so settings.shop still opens their settings
    // group.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("visible");  // entry ids in registry order
    QTest::addColumn<QStringList>("hints");    // first entry of each visible group
    const QStringList allGroups{u"dashboard.home=Ctrl+1"_s,    u"inbox.all=Ctrl+2"_s,
                                u"customers.list=Ctrl+3"_s,    u"bookings.calendar=Ctrl+4"_s,
                                u"staff.list=Ctrl+5"_s,        u"ai.kb=Ctrl+6"_s,
                                u"line.richmenu=Ctrl+7"_s,     u"settings.shop=Ctrl+8"_s};
    QTest::newRow("owner") << u"owner"_s << registryIds() << allGroups;
    QTest::newRow("manager") << u"manager"_s << registryIds({u"settings.cloud"_s}) << allGroups;
    QTest::newRow("frontdesk") << u"frontdesk"_s
                               << QStringList{u"dashboard.home"_s, u"inbox.all"_s, u"inbox.canned"_s,
                                              u"customers.list"_s, u"bookings.calendar"_s, u"bookings.list"_s,
                                              u"bookings.waitlist"_s, u"staff.list"_s, u"settings.account"_s}
                               << QStringList{u"dashboard.home=Ctrl+1"_s, u"inbox.all=Ctrl+2"_s,
                                              u"customers.list=Ctrl+3"_s, u"bookings.calendar=Ctrl+4"_s,
                                              u"staff.list=Ctrl+5"_s, u"settings.account=Ctrl+6"_s};
    QTest::newRow("staff") << u"staff"_s
                           << QStringList{u"dashboard.home"_s, u"bookings.calendar"_s, u"bookings.list"_s,
                                          u"settings.account"_s}
                           << QStringList{u"dashboard.home=Ctrl+1"_s, u"bookings.calendar=Ctrl+2"_s,
                                          u"settings.account=Ctrl+3"_s};
}

void TestShopSwitch::paletteRowsPerRole()
{
    QFETCH(QString, role);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hints);
    const core::NavView view = core::NavView::forRole(role);
    const QList<widgets::PaletteAction> actions = {{u"重新整理"_s, kit::Icon::refresh, {}, {u"refresh"_s}},
                                                   {u"登出"_s, kit::Icon::logout, {}, {u"logout"_s}}};
    // Arguments: the actions, per-entry badge counts (150 on inbox.all), the role's view and an
    // empty last value.
    widgets::PaletteIndex index(actions, {{u"inbox.all"_s, 150}}, view, {});
    // An empty search lists every visible page in registry order, then the actions.
    const QList<int> all = index.match(u"  "_s);
    // A query of blanks acts as an empty one. It lists all visible pages, then the two actions, so
    // there are visible.size() + 2 rows.
    QCOMPARE(all.size(), visible.size() + 2);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        QCOMPARE(index.item(all[i]).title, registryLabel(visible[i]));
        // tintKey carries each page row's entry id; action rows carry their own subtitle.
        QCOMPARE(*index.item(all[i]).tintKey, visible[i]);
    }
    QCOMPARE(index.item(all[all.size() - 2]).title, u"重新整理"_s);
    QCOMPARE(index.item(all.last()).subtitle, u"動作"_s);
    // Key hints: the first entry of each visible group, Ctrl+1 onwards.
    QStringList hinted;
    // Only rows with a key hint are collected. Both lists are then sorted, so only the set of
    // hints is compared; the owner row also checks that set explicitly.
    for (int i : all)
        if (index.item(i).keyHint)
            hinted << *index.item(i).tintKey + u"="_s + *index.item(i).keyHint;
    hinted.sort();
    hints.sort();
    QCOMPARE(hinted, hints);
    if (role == u"owner"_s)
        QCOMPARE(hinted, (QStringList{u"ai.kb=Ctrl+6"_s, u"bookings.calendar=Ctrl+4"_s, u"customers.list=Ctrl+3"_s,
                                      u"dashboard.home=Ctrl+1"_s, u"inbox.all=Ctrl+2"_s, u"line.richmenu=Ctrl+7"_s,
                                      u"settings.shop=Ctrl+8"_s, u"staff.list=Ctrl+5"_s}));
    // Nothing outside the role's view can be found.
    for (const core::NavEntry &e : core::AppNavRegistry::entries()) {
        // Every registry entry is searched by its own id. A row with that id must appear exactly
        // when the role sees the entry.
        const QList<int> rows = index.match(e.id);
        bool found = false;
        for (int i : rows)
            found = found || index.item(i).tintKey == e.id;
        QCOMPARE(found, visible.contains(e.id));
    }
}

void TestShopSwitch::paletteFilter()
{
    const core::NavView view = core::NavView::forRole(u"owner"_s);
    QList<widgets::PaletteAction> actions = {
        {u"新增 LINE 官方帳號"_s, kit::Icon::addBusiness, {}, {u"官方帳號"_s, u"分店"_s, u"workspace"_s, u"新增"_s}},
        {u"切換店家"_s, kit::Icon::swap, {}, {u"店家"_s, u"workspace"_s, u"切換"_s}}};
    // Two actions with keywords, and a badge count of 150 on inbox.all.
    widgets::PaletteIndex index(actions, {{u"inbox.all"_s, 150}}, view, {});
    const auto titles = [&](const QString &q) {
        QStringList out;
        for (int i : index.match(q))
            out << index.item(i).title;
        return out;
    };
    // Capitals and blanks around the text do not matter; keywords count
    // (only the booking list has the keyword "csv").
    const QStringList csvTitles{u"預約清單"_s};
    // "CSV" in capitals, with or without blanks around it, matches the lowercase keyword "csv",
    // and only the booking list has it.
    QCOMPARE(titles(u"CSV"_s), csvTitles);
    QCOMPARE(titles(u"  CSV  "_s), csvTitles);
    // Both actions carry the keyword "workspace" and come in their given order.
    QCOMPARE(titles(u"workspace"_s), (QStringList{u"新增 LINE 官方帳號"_s, u"切換店家"_s}));
    QVERIFY(titles(u"zzz-nothing"_s).isEmpty());
    // Ids and group labels are searched too.
    QVERIFY(titles(u"bookings.hours"_s).contains(u"營業時間與店休"_s));
    QVERIFY(titles(u"總覽"_s).contains(u"營運報表"_s));  // only its group's label says so
    // The badge count rides on its page's row only.
    int inboxRows = 0;
    // An empty query lists every row. The count is 150 on the single inbox.all row and 0 on all
    // others.
    for (int i : index.match(QString())) {
        const bool inbox = index.item(i).tintKey == u"inbox.all"_s;
        inboxRows += inbox;
        QCOMPARE(index.item(i).count, inbox ? 150 : 0);
    }
    QCOMPARE(inboxRows, 1);
}

void TestShopSwitch::paletteKeys()
{
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList opened;
    int refreshed = 0;
    // The refresh action counts its runs; opened records the page ids chosen.
    const QList<widgets::PaletteAction> actions = {{u"重新整理"_s, kit::Icon::refresh, [&] { ++refreshed; }, {}}};
    const core::NavView view = core::NavView::forRole(u"staff"_s);
    // showCommandPalette takes the parent window, the actions, badge counts, the view and a page
    // callback, and returns the palette.
    auto *palette = widgets::showCommandPalette(&window, actions, {}, view, [&](const QString &id) { opened << id; });
    QVERIFY(palette);
    QPointer<widgets::CommandPalette> guard(palette);
    // Checks the palette's model for consistency for as long as the tester lives, through every
    // filter change below.
    QAbstractItemModelTester tester(palette->model());
    QTRY_VERIFY(palette->searchField()->hasFocus());
    QCOMPARE(palette->list()->uniformItemSizes(), true);
    // A second request while open gives the same palette.
    QCOMPARE(widgets::showCommandPalette(&window, actions, {}, view, {}), palette);
    // The rows are the staff view's entries plus the one action.
    const int rows = palette->rowCount();
    QCOMPARE(rows, view.entries().size() + 1);
    // Selection wraps: Up from row 0 goes to the last row, and Down from the last row goes back to
    // 0.
    QTest::keyClick(palette->searchField(), Qt::Key_Up);
    QCOMPARE(palette->selected(), rows - 1);
    QTest::keyClick(palette->searchField(), Qt::Key_Down);
    QCOMPARE(palette->selected(), 0);
    QTest::keyClick(palette->searchField(), Qt::Key_Down);
    QCOMPARE(palette->selected(), 1);
    // Typing selects the first row again.
    QTest::keyClicks(palette->searchField(), u"zz"_s);
    // Typed text filters at once. No row matches "zz", and the empty text quotes the query.
    QCOMPARE(palette->rowCount(), 0);
    QCOMPARE(palette->emptyText(), u"找不到「zz」"_s);
    QTest::keyClick(palette->searchField(), Qt::Key_Down);
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    QVERIFY(guard);  // Enter with no rows does nothing.
    // Blanks around the query are ignored, so only the refresh action matches. Return runs it and
    // destroys the palette, which the QPointer sees as null.
    palette->searchField()->setText(u" 重新 "_s);
    QCOMPARE(palette->rowCount(), 1);
    QCOMPARE(palette->emptyText(), QString());
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    QCOMPARE(refreshed, 1);
    QTRY_VERIFY(guard.isNull());

    // A click on the scrim keeps it open; Esc closes without running anything.
    palette = widgets::showCommandPalette(&window, actions, {}, view, [&](const QString &id) { opened << id; });
    // guard now watches the new palette, so isNull shows when Esc has destroyed it.
    guard = palette;
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(guard && palette->isVisible());
    QTest::keyClick(palette->searchField(), Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(opened.isEmpty());

    // A click on a page row closes the palette, then opens the page.
    palette = widgets::showCommandPalette(&window, actions, {}, view, [&](const QString &id) { opened << id; });
    guard = palette;
    QTRY_VERIFY(palette->list()->isVisible());
    // A click at the first row's centre in the list viewport opens the view's first page and
    // closes the palette.
    const QRect first = palette->list()->visualRect(palette->model()->index(0));
    QTest::mouseClick(palette->list()->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(opened, QStringList{view.entries().first().id});
    QTRY_VERIFY(guard.isNull());
}

// --- against the stand-in ---

void TestShopSwitch::demoAccountShops()
{
    // The chain account has several shops, so no shop is selected and the session waits for a
    // choice.
    auto home = openShell(u"chain@example.com"_s);
    const core::AuthController &auth = m_session->auth();
    QVERIFY(auth.needsWorkspaceChoice());
    // There is no current shop, and the owner flag is set.
    const OaSwitcherModel model = OaSwitcherModel::of(auth, std::nullopt, true);
    QStringList owned;
    // The status comes from the workspace status alone, with no cloud reading. value_or gives an
    // empty label when there is no pill.
    for (const WorkspaceRef &w : model.owned())
        owned << w.shopName + u"|"_s + OaSwitcherModel::subtitleOf(w) + u"|"_s
                     + widgets::oaStatusOf(w.status).value_or(widgets::OaStatus{}).label;
    // Slots 1 to 5 come in order, and the unslotted shop comes last with the owner's fixed
    // subtitle.
    QCOMPARE(owned, (QStringList{u"晨曦髮藝 台北旗艦店|第 1 個官方帳號|已部署"_s, u"晨曦髮藝 台中店|第 2 個官方帳號|已部署"_s,
                                 u"晨曦髮藝 高雄店|第 3 個官方帳號|部署中"_s, u"晨曦髮藝 桃園店|第 4 個官方帳號|唯讀"_s,
                                 u"晨曦髮藝 新竹店|第 5 個官方帳號|部署失敗"_s, u"晨曦髮藝 板橋店|你的店家|尚未部署"_s}));
    QStringList invited;
    for (const WorkspaceRef &w : model.invited())
        invited << w.shopName + u"|"_s + OaSwitcherModel::subtitleOf(w);
    QCOMPARE(invited, (QStringList{u"木子手作甜點|店長 · 蔡宗翰"_s, u"綠洲寵物美容|櫃台 · 蔡宗翰"_s,
                                   u"小鹿親子攝影|服務人員 · 蔡宗翰"_s}));
    QCOMPARE(auth.lineAccounts().used, 6);
    QCOMPARE(auth.lineAccounts().max, 8);
    QVERIFY(auth.lineAccounts().canAdd);
    // Slots 1 to 5 are taken and one shop has no slot, so the lowest free slot is 6.
    QCOMPARE(model.nextSlot(), 6);
}

void TestShopSwitch::shellTabsFollowPreference()
{
    // Dropdown mode comes first, so the shell starts without tabs.
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown);
    auto home = openShell(u"chain@example.com"_s);
    const QString taipei = chainShop(u"晨曦髮藝 台北旗艦店"_s);
    const QString taichung = chainShop(u"晨曦髮藝 台中店"_s);
    QCOMPARE(m_session->select(taipei), QString());
    QTRY_VERIFY(home->shell());
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(!shell->tabsBar());
    // Switching the preference adds the bar at once, without QTRY. It has nine entries, six owned
    // and three invited, with the current shop first since it has slot 1.
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::tabs);
    QVERIFY(shell->tabsBar());
    QCOMPARE(shell->tabsBar()->entries().size(), 9);
    QCOMPARE(shell->tabsBar()->entries().first().id, taipei);
    QVERIFY(shell->tabsBar()->entries().first().current);
    QCOMPARE(shell->tabsBar()->addState(), AddOaState::available);
    // Another shop's activity shows as a badge on its tab.
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    // The shell's controller must have loaded before the watcher is stopped and fed by hand.
    core::CrossOaWatcher *watcher = home->crossWatcher();
    watcher->stop();  // only the readings below
    // Waits until no poll is running, so no reading from the server overwrites the ones applied
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->polling(), 20000);
    // Two readings arrive for one shop, and the badge follows the second one.
    watcher->applyStatus(taichung, {{u"ok"_s, true}, {u"inbox"_s, QJsonObject{{u"unread"_s, 5}}}});
    watcher->applyStatus(taichung, {{u"ok"_s, true}, {u"inbox"_s, QJsonObject{{u"unread"_s, 6}}},
                                    {u"bookings_pending"_s, 1}});
    const auto badgeOn = [&](const QString &id) {
        for (const widgets::OaTabEntry &e : shell->tabsBar()->entries())
            if (e.id == id)
                return e.badge;
        // -1 marks a shop that has no tab.
        return qint64(-1);
    };
    QTRY_COMPARE(badgeOn(taichung), qint64(7));  // 6 unread + 1 pending
    QCOMPARE(badgeOn(taipei), qint64(0));
    const auto shownBadge = [&]() -> widgets::OaBadge * {
        auto *badge = shell->tabsBar()->tab(taichung)->findChild<widgets::OaBadge *>();
        return badge && badge->isVisible() ? badge : nullptr;
    };
    // The tab's badge becomes visible only after the bar refreshes, hence QTRY.
    QTRY_VERIFY(shownBadge());
    QCOMPARE(shownBadge()->count(), qint64(7));
    // Clicking another shop's tab replaces the shell. shellKey names the new shell "ws:" plus the
    // shop id, and the new shell's bar marks that tab as selected.
    QTest::mouseClick(shell->tabsBar()->tab(taichung), Qt::LeftButton);
    QTRY_COMPARE(home->shellKey(), u"ws:"_s + taichung);
    QTRY_VERIFY(home->shell() && home->shell()->tabsBar());
    QVERIFY(home->shell()->tabsBar()->tab(taichung)->selected());
    // Back in dropdown mode, the bar goes at once.
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown);
    QVERIFY(!home->shell()->tabsBar());
}

void TestShopSwitch::shellPaletteAndMenus()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(shell);
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    // Actions: both shop actions apply to an owner of two shops who may add more.
    QStringList labels;
    // Collects the shell's palette actions in the order it gives them.
    for (const widgets::PaletteAction &a : shell->paletteActions())
        labels << a.label;
    QCOMPARE(labels, (QStringList{u"重新整理"_s, u"檢查更新"_s, u"登出"_s, u"新增 LINE 官方帳號"_s, u"切換店家"_s}));
    // Ctrl+K opens the palette in the wide layout.
    shell->setFocus();
    // The shortcut needs keyboard focus in the shell.
    QTest::keyClick(shell, Qt::Key_K, Qt::ControlModifier);
    auto *palette = widgets::CommandPalette::of(home.get());
    QVERIFY(palette);
    QPointer<widgets::CommandPalette> guard(palette);
    palette->searchField()->setText(u"切換店家"_s);
    // Page rows come first, the action last.
    const int last = palette->rowCount() - 1;
    // The query can match page rows as well; the action sorts after all of them.
    QCOMPARE(palette->model()->itemAt(last).title, u"切換店家"_s);
    QCOMPARE(palette->model()->itemAt(last).subtitle, u"動作"_s);
    // Up from the first row wraps to the last, the switch action. Return runs it, the palette
    // closes and the home screen shows the shop picker.
    QTest::keyClick(palette->searchField(), Qt::Key_Up);
    QCOMPARE(palette->selected(), last);
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    QTRY_VERIFY(guard.isNull());
    QTRY_VERIFY(home->showsPicker());

    // The account menu embeds the shops under "切換店家", then 帳號 and 登出.
    home = openShell(u"owner@example.com"_s, u"1"_s);
    // A fresh owner shell is opened, since the switch action left the picker on screen.
    QMenu menu;
    home->shell()->sidebar()->inputs().accountMenu(&menu);
    QCOMPARE(menuShape(&menu), (QStringList{u"# 切換店家"_s, u"晨光美學沙龍，第 1 個官方帳號，目前"_s,
                                            u"小森咖啡，第 2 個官方帳號"_s, u"沐光美甲工作室，第 3 個官方帳號"_s, u"-"_s,
                                            u"帳號"_s, u"登出"_s}));
    // The sidebar's shop menu has the add entry; a single-shop user's account menu has no shops.
    QMenu shops;
    // The sidebar's shop menu ends with the enabled add entry.
    home->shell()->sidebar()->inputs().shopMenu(&shops);
    QCOMPARE(menuShape(&shops).last(), u"+"_s);
    // The manager account has a single shop, so its account menu lists only the two plain actions.
    home = openShell(u"manager@example.com"_s);
    QMenu single;
    home->shell()->sidebar()->inputs().accountMenu(&single);
    QCOMPARE(menuShape(&single), (QStringList{u"帳號"_s, u"登出"_s}));
}

void TestShopSwitch::createDialogValidatesAndCreates()
{
    // The chain's six shops and its limit of 8 stay as the other tests expect them.
    const auto undo = [this] {
        // Restores the account limit to 8 and deletes the created shop's rows. The members and kv
        // rows go first because their subqueries find the shop by name in the workspaces table,
        // which must still hold it then.
        return m_standin->sql(u"UPDATE users SET max_line_accounts = 8 WHERE email = 'chain@example.com';"
                              "DELETE FROM members WHERE workspace_id IN "
                              "(SELECT id FROM workspaces WHERE shop_name = '晨曦髮藝 👩🏻‍🦰 新店');"
                              "DELETE FROM kv WHERE workspace_id IN "
                              "(SELECT id FROM workspaces WHERE shop_name = '晨曦髮藝 👩🏻‍🦰 新店');"
                              "DELETE FROM workspaces WHERE shop_name = '晨曦髮藝 👩🏻‍🦰 新店';"_s);
    };
    // Runs the undo if a failed check returns early. It is dismissed at the end so the undo runs
    // once, with its result checked.
    auto restore = qScopeGuard([&] { undo(); });
    auto home = openShell(u"chain@example.com"_s);
    QCOMPARE(m_session->select(chainShop(u"晨曦髮藝 台北旗艦店"_s)), QString());
    QTRY_VERIFY(home->shell());
    QTRY_VERIFY_WITH_TIMEOUT(home->shell()->controller()->loaded(), 20000);
    const qsizetype before = m_session->auth().workspaces().size();
    // Opens the create dialog as a child of the home screen.
    home->shell()->addLineAccount();
    auto *dialog = home->findChild<widgets::CreateOaDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle() == u"新增 LINE 官方帳號"_s);
    QTRY_VERIFY(dialog->nameField()->editor()->hasFocus());
    // Too long: refused before anything is sent; typing clears the error.
    dialog->nameField()->editor()->setText(QString(41, u'店'));
    // 41 characters fail the 40-character limit locally: the error is shown, the dialog is not
    // busy and the workspace count is unchanged.
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Return);
    QCOMPARE(dialog->errorText(), u"店名最多 40 個字"_s);
    QVERIFY(!dialog->busy());
    QCOMPARE(m_session->auth().workspaces().size(), before);
    // Any edit clears the error.
    QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Backspace);
    QCOMPARE(dialog->errorText(), QString());
    // A valid name: busy, then created, selected, and the setup wizard opens once.
    dialog->nameField()->editor()->setText(u"晨曦髮藝 👩🏻‍🦰 新店"_s);
    // The click sends the request. The dialog turns busy, cancel is disabled and the submit button
    // shows a progress label.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QVERIFY(dialog->busy());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QCOMPARE(dialog->submitButton()->text(), u"建立中…"_s);
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty())
        QVERIFY(dialog->grab().save(dir + u"/create-oa-busy.png"_s));
    // The new shop appears in the session's list and becomes the shown shell. The setup wizard
    // opens exactly once, and the pending setup id is cleared.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->auth().workspaces().size() == before + 1, 20000);
    QString created;
    for (const WorkspaceRef &w : m_session->auth().workspaces())
        if (w.shopName == u"晨曦髮藝 👩🏻‍🦰 新店"_s)
            created = w.id;
    QVERIFY(!created.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(home->shellKey(), u"ws:"_s + created, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(home->window()->findChild<screens::SetupWizard *>(), 20000);
    QVERIFY(!m_session->auth().pendingSetupWorkspaceId());
    QCOMPARE(home->window()->findChildren<screens::SetupWizard *>().size(), 1);
    home->window()->findChild<screens::SetupWizard *>()->closeWizard();
    // The server's refusal stays in the dialog: the account is at its maximum (8).
    const OaSwitcherModel now = home->shell()->switcherModel();
    // Now seven shops are owned. The new one takes slot 6 at index 5, and the unslotted shop stays
    // last.
    QCOMPARE(now.owned().size(), 7);
    QCOMPARE(now.owned()[5].shopName, u"晨曦髮藝 👩🏻‍🦰 新店"_s);
    QCOMPARE(OaSwitcherModel::subtitleOf(now.owned()[5]), u"第 6 個官方帳號"_s);
    // A second dialog that deletes itself on close.
    auto *second = new widgets::CreateOaDialog(&m_session->auth(), 8, home.get());
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->open();
    // The limit is lowered to 7 after the dialog opened, with 7 shops already owned, so the server
    // refuses the request.
    QVERIFY(m_standin->sql(u"UPDATE users SET max_line_accounts = 7 WHERE email = 'chain@example.com'"_s));
    second->nameField()->editor()->setText(u"太多了"_s);
    second->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!second->busy(), 20000);
    // The refusal is shown in the dialog, which leaves the busy state and enables the name field
    // again.
    QVERIFY(second->errorText().contains(u"上限"_s));
    QVERIFY(second->nameField()->isEnabled());
    second->reject();
    restore.dismiss();
    QVERIFY(undo());
}

void TestShopSwitch::settingsBlocks()
{
    auto home = openShell(u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
    // Going to the account section shows the shop settings blocks on the settings page.
    shell->go(u"settings.account"_s);
    auto *blocks = shell->findChild<widgets::OaShopSettings *>();
    QVERIFY(blocks && blocks->isVisible());
    QVERIFY(blocks->accountsBlock() && blocks->modeBlock());
    // The accounts block fills after loading, hence QTRY. For this owner of three shops it holds
    // one current row, two other rows and the add entry.
    QTRY_VERIFY(blocks->accountsBlock()->findChild<QWidget *>(u"oaAccountCurrent"_s));
    QCOMPARE(blocks->accountsBlock()->findChildren<QWidget *>(u"oaAccountRow"_s).size(), 2);
    QVERIFY(blocks->accountsBlock()->findChild<QWidget *>(u"oaAccountsAdd"_s));
    // The mode block switches the shell's tabs at once.
    widgets::OaSwitchModeBlock *mode = blocks->modeBlock();
    // One click stores the tabs mode and adds the shell's bar at once. The shown explanation
    // follows the chosen segment.
    QTest::mouseClick(mode->segment(core::OaSwitchMode::tabs), Qt::LeftButton);
    QCOMPARE(core::UiPrefs::instance().oaSwitchMode(), core::OaSwitchMode::tabs);
    QVERIFY(mode->segment(core::OaSwitchMode::tabs)->isChecked());
    QVERIFY(shell->tabsBar());
    QCOMPARE(mode->shownExplanation(), u"主畫面最上方會有一排分頁，每個官方帳號一個；最後的「＋」可以新增官方帳號。"_s);
    QTest::mouseClick(mode->segment(core::OaSwitchMode::dropdown), Qt::LeftButton);
    QVERIFY(!shell->tabsBar());
    QCOMPARE(mode->shownExplanation(), u"點左上角的店名打開選單切換官方帳號（預設）。"_s);
    // With one account, the tabs explanation gains a second sentence saying the bar appears only
    // with two or more accounts.
    QCOMPARE(widgets::OaSwitchModeBlock::explanation(core::OaSwitchMode::tabs, 1),
             u"主畫面最上方會有一排分頁，每個官方帳號一個；最後的「＋」可以新增官方帳號。"
             "目前只有一個官方帳號，有兩個以上時才會出現分頁列。"_s);
    // Another section of the settings page shows its own content again.
    shell->go(u"settings.shop"_s);
    QVERIFY(!blocks->isVisible());

    // A manager of a single shop: no accounts block, no mode block.
    home = openShell(u"manager@example.com"_s);
    QTRY_VERIFY_WITH_TIMEOUT(home->shell()->controller()->loaded(), 20000);
    // Built directly for the single-shop manager. Neither block is created, and visibleFor agrees.
    widgets::OaShopSettings managerBlocks(&m_session->auth(), home->shell()->controller());
    QVERIFY(!managerBlocks.accountsBlock() && !managerBlocks.modeBlock());
    QVERIFY(!widgets::OaAccountsBlock::visibleFor(m_session->auth(), *home->shell()->controller()));
}

void TestShopSwitch::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Screenshots are written only when the directory variable is set; otherwise the test is
    // skipped.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    // Each pass sets the theme and tabs mode and opens the chain account on one of its shops. It
    // saves shots of the tabs, the menu, the palette, the create dialog and the settings.
    for (bool dark : {false, true}) {
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        theme::AppTheme::instance()->setDark(dark, false);
        core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::tabs);
        auto home = openShell(u"chain@example.com"_s);
        QCOMPARE(m_session->select(chainShop(u"晨曦髮藝 台北旗艦店"_s)), QString());
        QTRY_VERIFY(home->shell());
        screens::WorkspaceShell *shell = home->shell();
        QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 20000);
        auto *fake = new FakeWatcher(&m_session->auth(), home.get());
        Q_UNUSED(fake);
        QTest::qWait(400);
        // The tabs with badges come from the real watcher's accessors; fill a look-alike strip.
        QList<widgets::OaTabEntry> entries = shell->tabEntries();
        // Takes the shell's own entries and gives two shops fixed badges from the length of their
        // names. A name of 8 characters gives 8 % 7 + 2 = 3, and one of 6 gives 8.
        for (widgets::OaTabEntry &e : entries)
            if (e.name == u"晨曦髮藝 台中店"_s || e.name == u"木子手作甜點"_s)
                e.badge = e.name.size() % 7 + 2;
        shell->tabsBar()->setEntries(entries, AddOaState::available, {});
        home->resize(1280, 760);
        QTest::qWait(300);
        QVERIFY(home->grab().save(dir + u"/shop-tabs-"_s + suffix + u".png"_s));

        // The switcher menu as the sidebar opens it.
        QMenu menu;
        menu.setMinimumWidth(288);
        // A separate watcher with activity filled by hand supplies the badge and pulse functions
        // for the menu shot.
        FakeWatcher watcher(&m_session->auth());
        watcher.setActivity(chainShop(u"晨曦髮藝 台中店"_s), 4, 1);
        watcher.setActivity(chainShop(u"木子手作甜點"_s), 12, 1);
        widgets::OaMenuOptions options;
        options.onAdd = [] {};
        widgets::oaSwitcherMenu(
            &menu, [&](const QString &id) { return watcher.badgeOf(id); }, shell->switcherModel(), {},
            [&](const QString &id) { return watcher.pulseOf(id); }, options);
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(100);
        QVERIFY(menu.grab().save(dir + u"/shop-menu-"_s + suffix + u".png"_s));
        menu.close();

        shell->openPalette();
        auto *palette = widgets::CommandPalette::of(home.get());
        QVERIFY(palette);
        QTest::qWait(300);
        QVERIFY(home->grab().save(dir + u"/palette-"_s + suffix + u".png"_s));
        palette->searchField()->setText(u"營業"_s);
        QTest::qWait(50);
        QVERIFY(home->grab().save(dir + u"/palette-filtered-"_s + suffix + u".png"_s));
        palette->close();

        shell->addLineAccount();
        auto *dialog = home->findChild<widgets::CreateOaDialog *>();
        QVERIFY(dialog);
        QTest::qWait(200);
        QVERIFY(dialog->grab().save(dir + u"/create-oa-"_s + suffix + u".png"_s));
        // 41 characters and a direct submit bring up the length error for the error shot.
        dialog->nameField()->editor()->setText(QString(41, u'店'));
        dialog->submit();
        QTest::qWait(50);
        QVERIFY(dialog->grab().save(dir + u"/create-oa-error-"_s + suffix + u".png"_s));
        dialog->reject();

        shell->go(u"settings.account"_s);
        // finishFade ends the page transition, so the grab shows the settings page in full.
        shell->finishFade();
        QTest::qWait(300);
        QVERIFY(home->grab().save(dir + u"/shop-settings-"_s + suffix + u".png"_s));
        auto *blocks = shell->findChild<widgets::OaShopSettings *>();
        QVERIFY(blocks && blocks->modeBlock());
        QVERIFY(blocks->modeBlock()->grab().save(dir + u"/shop-mode-"_s + suffix + u".png"_s));
    }
    // Resets the singletons, so later test functions start in dropdown mode with the light theme.
    core::UiPrefs::instance().setOaSwitchMode(core::OaSwitchMode::dropdown);
    theme::AppTheme::instance()->setDark(false, false);
}

// QTEST_MAIN creates a full QApplication, which the widgets here need.
QTEST_MAIN(TestShopSwitch)
#include "tst_shop_switch.moc"
