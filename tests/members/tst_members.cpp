// The shop's members: the records read from the account server, the bodies
// the client sends, the member dialog and the invite-link dialog, and the
// members page driven against the stand-in (its demo members, invitations
// with and without mail, changes, roles, overlapping loads). Screenshots on
// request (RAVOSK_SHOTS_DIR).
#include "features/members/data/members_api.h"
#include "core/workspace_controller.h"
#include "ink.h"
#include "late_answer.h"
#include "features/members/data/members.h"
#include "features/members/public/members_page.h"
#include "pages/page_registry.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "theme/color_scheme.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/members/member_dialogs.h"
#include "features/members/member_roles.h"
#include "features/members/member_rows.h"
#include "user_input.h"
#include "waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using pages::MembersPage;
using widgets::MemberDialog;

namespace {

constexpr int kWaitMs = 20000;

// Unlike a checked parse, this one returns an empty object for text that is not a JSON object, so
// every row and expected body must be well-formed JSON.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Replaces the field's text as typing would (one key press carrying it all).
void type(kit::TextField *field, const QString &text)
{
    // Focus and select all first, so that the single key event replaces whatever the field held;
    // the event carries the whole text, so the field's own limits and checks see it as one input.
    field->editor()->setFocus();
    field->editor()->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field->editor(), &press);
}

// Builds a member with fixed id 7, e-mail and name; an undefined role leaves the key out entirely,
// which the reader takes as the owner (see the "missing role" row).
models::Member memberWithRole(const QJsonValue &role)
{
    QJsonObject o{{u"id"_s, 7}, {u"email"_s, u"amy@example.com"_s}, {u"name"_s, u"Amy"_s}};
    if (!role.isUndefined())
        o.insert(u"role"_s, role);
    // The reader's optional is dereferenced directly; these fixed fields are ones
    // memberReader_data shows are read.
    return *models::Member::fromJson(o);
}

} // namespace

class TestMembers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Records and bodies.
    void memberReader_data();
    void memberReader();
    void listReader_data();
    void listReader();
    void inviteAnswer_data();
    void inviteAnswer();
    void bodies();
    void rowTexts();

    // Dialogs.
    void emailCheck_data();
    void emailCheck();
    void firstRole_data();
    void firstRole();
    void dialogForms();
    void linkDialog();

    // The page against the stand-in.
    void demoMembers();
    void byRole_data();
    void byRole();
    void inviteOverHttp();
    void notMailed_data();
    void notMailed();
    void changeDisableRemove();
    void newerLoadWins();
    void pullReloadsOnce();
    void countersFollowTheTheme();
    void busyRingTurns();
    void removeRowInErrorColour_data();
    void removeRowInErrorColour();
    void registryRow();
    void screenshots();

private:
    testsupport::Member signIn(const QString &email);
    // Opens a members page at the given width and returns only once it has settled (see the
    // definition).
    std::unique_ptr<MembersPage> openPage(core::WorkspaceController *ws, int width = 1100);
    QString userId(const QString &email) const;
    // Finds a non-owner row by e-mail; the pointer refers into the model's current entries, so
    // tests look it up again after any reload.
    const widgets::MemberEntry *entryOf(MembersPage *page, const QString &email) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    testsupport::Member m_manager;
    testsupport::Member m_frontdesk;
};

testsupport::Member TestMembers::signIn(const QString &email)
{
    return testsupport::signInMember(m_standin->baseUrl(), email, m_standin->demoPassword());
}

void TestMembers::initTestCase()
{
    // Starts in the light theme so the colour and screenshot tests begin from a known scheme.
    theme::AppTheme::instance()->setDark(false, false);
    // The test routes let race tests hold a route's answer back and release it later.
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    // The test routes: race tests hold answers back.
    const QString started = m_standin->start({u"--demo-catalogue"_s, u"--test-routes"_s});
    // start returns an error text, empty on success, which becomes the failure message.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    // Copies workspace 1's members once, so init can put them back after tests that invite,
    // disable or remove.
    QVERIFY(m_standin->sql(u"CREATE TABLE members_seed AS SELECT * FROM members WHERE workspace_id = 1"_s));
    // The three roles sign in once and are shared by all page tests.
    m_owner = signIn(u"owner@example.com"_s);
    m_manager = signIn(u"manager@example.com"_s);
    m_frontdesk = signIn(u"frontdesk@example.com"_s);
}

void TestMembers::cleanupTestCase()
{
    m_owner.reset();
    m_manager.reset();
    m_frontdesk.reset();
    m_standin.reset();
}

void TestMembers::init()
{
    // The salon's members as seeded.
    QVERIFY(m_standin->sql(u"DELETE FROM members WHERE workspace_id = 1; "
                           "INSERT INTO members SELECT * FROM members_seed; "
                           "DELETE FROM kv WHERE workspace_id = 1 AND name IN ('switches', 'migrate_faults')"_s));
}

void TestMembers::cleanup()
{
    // Repeating the reset after each test also leaves the database seeded when the last test ends.
    init();
    kit::hideFloatingNotice(nullptr);
}

QString TestMembers::userId(const QString &email) const
{
    // Returns the user id as text, or an empty text when no user has that e-mail.
    return m_standin->sqlText(u"SELECT id FROM users WHERE email = ?"_s, {email}).value_or(QString());
}

const widgets::MemberEntry *TestMembers::entryOf(MembersPage *page, const QString &email) const
{
    // The owner row is skipped, so an owner's own e-mail is never found here.
    for (const widgets::MemberEntry &e : page->model()->entries())
        if (!e.owner && e.member.email == email)
            return &e;
    return nullptr;
}

std::unique_ptr<MembersPage> TestMembers::openPage(core::WorkspaceController *ws, int width)
{
    // A fresh page per call; the caller owns it and it goes when the unique_ptr does.
    auto page = std::make_unique<MembersPage>(ws);
    page->resize(width, 1200);
    page->show();
    // Settled means either a list or a load error has arrived and no load is still running; a
    // forbidden page ends with an error, not a list.
    testsupport::waitOrFail([&] { return (page->list() || page->loadError()) && !page->loading(); },
                            kWaitMs, "the members page did not load");
    // Only an allowed page on a deployed workspace loads resources, so only then is there
    // something more to wait for; the staff chips in the dialogs need them.
    if (page->allowed() && ws->workspace() && ws->workspace()->deployed())
        testsupport::waitOrFail([&] { return page->resources().has_value(); }, kWaitMs, "the resources did not load");
    // A short wait lets layout and painting catch up before the test looks at widgets.
    QTest::qWait(20);
    return page;
}

// ---- records

void TestMembers::memberReader_data()
{
    // Each row gives one member object, whether it reads at all, and the values read from it.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<qint64>>("resources");
    QTest::addColumn<bool>("canManage");
    QTest::addColumn<QString>("displayName");

    using L = QList<qint64>;
    // displayName trims the name, so " 阿明 " shows as "阿明"; status is kept as sent.
    QTest::newRow("plain") << R"({"id":3,"email":"a@x.tw","name":" 阿明 ","role":"staff","status":"invited"})"_ba << true
                           << qint64(3) << u"staff"_s << u"invited"_s << L{} << true << u"阿明"_s;
    // Roles are trimmed and lower-cased; a role outside the known set reads as staff, a missing
    // one as owner, and a missing status as active.
    QTest::newRow("role in capitals with blanks") << R"({"id":3,"email":"a@x.tw","role":" MANAGER "})"_ba << true
                                                  << qint64(3) << u"manager"_s << u"active"_s << L{} << true
                                                  << u"a@x.tw"_s;
    QTest::newRow("unknown role") << R"({"id":3,"email":"a@x.tw","role":"admin"})"_ba << true << qint64(3) << u"staff"_s
                                  << u"active"_s << L{} << true << u"a@x.tw"_s;
    QTest::newRow("missing role, no status") << R"({"id":3,"email":"a@x.tw"})"_ba << true << qint64(3) << u"owner"_s
                                             << u"active"_s << L{} << true << u"a@x.tw"_s;
    // Only a literal false turns can_manage off; the number 0 leaves it on.
    QTest::newRow("can_manage 0 still manages") << R"({"id":1,"can_manage":0,"role":"staff"})"_ba << true << qint64(1)
                                                << u"staff"_s << u"active"_s << L{} << true << QString();
    QTest::newRow("can_manage false") << R"({"id":1,"can_manage":false,"role":"staff"})"_ba << true << qint64(1)
                                      << u"staff"_s << u"active"_s << L{} << false << QString();
    // resource_ids may be a comma list in text or a JSON list; entries that are not numbers are
    // dropped ("3, 5,x" gives 3 and 5), numeric text counts ("4") and fractions are cut (6.7 gives
    // 6).
    QTest::newRow("ids as text") << R"({"id":1,"resource_ids":"3, 5,x","role":"staff"})"_ba << true << qint64(1)
                                 << u"staff"_s << u"active"_s << L{3, 5} << true << QString();
    QTest::newRow("ids as list") << R"({"id":1,"resource_ids":[2,"4","a",6.7],"role":"staff"})"_ba << true << qint64(1)
                                 << u"staff"_s << u"active"_s << L{2, 4, 6} << true << QString();
    // A whole number written as 12.0 is accepted as id 12, and a missing id reads as 0.
    QTest::newRow("id 12.0") << R"({"id":12.0,"role":"staff"})"_ba << true << qint64(12) << u"staff"_s << u"active"_s
                             << L{} << true << QString();
    QTest::newRow("no id") << R"({"role":"staff"})"_ba << true << qint64(0) << u"staff"_s << u"active"_s << L{} << true
                           << QString();
    QTest::newRow("user name of blanks") << R"({"id":1,"email":" b@x.tw","name":"","user_name":"  "})"_ba << true
                                         << qint64(1) << u"owner"_s << u"active"_s << L{} << true << u" b@x.tw"_s;
    QTest::newRow("user name") << R"({"id":1,"email":"b@x.tw","user_name":" 王小明 "})"_ba << true << qint64(1)
                               << u"owner"_s << u"active"_s << L{} << true << u"王小明"_s;
    // Wrong JSON types for id, email, status or user_name reject the member outright rather than
    // reading a default.
    QTest::newRow("id as text fails") << R"({"id":"12"})"_ba << false << qint64(0) << QString() << QString() << L{}
                                      << true << QString();
    QTest::newRow("email as number fails") << R"({"id":1,"email":5})"_ba << false << qint64(0) << QString() << QString()
                                           << L{} << true << QString();
    QTest::newRow("status as flag fails") << R"({"id":1,"status":true})"_ba << false << qint64(0) << QString()
                                          << QString() << L{} << true << QString();
    QTest::newRow("user_name as list fails") << R"({"id":1,"user_name":[]})"_ba << false << qint64(0) << QString()
                                             << QString() << L{} << true << QString();
}

// For a failing row the same member is also put in a list after a good one, and the whole list
// must fail.
void TestMembers::memberReader()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    const auto m = models::Member::fromJson(parse(json));
    QCOMPARE(m.has_value(), reads);
    if (!reads) {
        // One bad member fails the whole list.
        const QJsonObject list{{u"members"_s, QJsonArray{parse(R"({"id":1})"), parse(json)}}};
        QVERIFY(!models::MemberList::fromJson(list));
        return;
    }
    // QTEST compares against the current row's column of that name.
    QTEST(m->id, "id");
    QTEST(m->role, "role");
    QTEST(m->status, "status");
    QTEST(m->resourceIds, "resources");
    QTEST(m->canManage, "canManage");
    QTEST(m->displayName(), "displayName");
}

// Each row gives a list reply, whether it reads, the assignable roles, the owner as name|email and
// the member count.
void TestMembers::listReader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("members");

    // Without assignable_roles all three assignable roles are given; an entry in members that is
    // not an object ("x") is skipped, so two members remain.
    QTest::newRow("no assignable roles: all three")
        << R"({"owner":{"name":"林美玲","email":"o@x.tw"},"members":[{"id":1},"x",{"id":2}]})"_ba << true
        << QStringList{u"manager"_s, u"frontdesk"_s, u"staff"_s} << u"林美玲|o@x.tw"_s << 2;
    // Non-text roles are dropped and the rest kept exactly as sent, so "Staff" keeps its capital;
    // members null reads as no members.
    QTest::newRow("only texts count, kept as sent")
        << R"({"assignable_roles":["frontdesk",3,"Staff"],"members":null})"_ba << true
        << QStringList{u"frontdesk"_s, u"Staff"_s} << u"|"_s << 0;
    // A null or non-object owner leaves both owner texts empty; an empty assignable_roles list
    // stays empty and is not replaced by the defaults.
    QTest::newRow("owner null") << R"({"owner":null,"assignable_roles":[]})"_ba << true << QStringList{} << u"|"_s << 0;
    QTest::newRow("owner a text") << R"({"owner":"林美玲"})"_ba << true
                                  << QStringList{u"manager"_s, u"frontdesk"_s, u"staff"_s} << u"|"_s << 0;
    // A members or assignable_roles value of the wrong container type fails the whole list.
    QTest::newRow("members not a list") << R"({"members":{}})"_ba << false << QStringList{} << QString() << 0;
    QTest::newRow("roles not a list") << R"({"assignable_roles":"staff"})"_ba << false << QStringList{} << QString()
                                      << 0;
}

void TestMembers::listReader()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    const auto list = models::MemberList::fromJson(parse(json));
    QCOMPARE(list.has_value(), reads);
    if (!reads)
        return;
    QTEST(list->assignableRoles, "roles");
    // Joins name and e-mail with "|" so both are checked in one column.
    QTEST(QString(list->ownerName + u"|"_s + list->ownerEmail), "owner");
    QTEST(int(list->members.size()), "members");
}

// Each row gives an invite reply, whether mail counts as sent, the invite link and whether the
// link dialog should show.
void TestMembers::inviteAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("mailSent");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("showsLink");

    // mail_sent defaults to sent, and only the boolean false means not sent, so 0 still counts as
    // sent.
    QTest::newRow("nothing said: sent") << "{}"_ba << true << QString() << false;
    QTest::newRow("not sent, link") << R"({"mail_sent":false,"invite_url":"https://x.tw/i"})"_ba << false
                                    << u"https://x.tw/i"_s << true;
    // The link dialog needs both mail not sent and a non-empty link.
    QTest::newRow("not sent, empty link") << R"({"mail_sent":false,"invite_url":""})"_ba << false << QString() << false;
    QTest::newRow("0 is not false") << R"({"mail_sent":0})"_ba << true << QString() << false;
}

void TestMembers::inviteAnswer()
{
    QFETCH(QByteArray, json);
    const auto r = models::InviteResult::fromJson(parse(json));
    QTEST(r.mailSent, "mailSent");
    QTEST(r.inviteUrl.value_or(QString()), "url");
    QTEST(r.showsLink(), "showsLink");
}

// inviteBody always sends name and role; resource ids go only with the staff role, so the
// frontdesk invite sends an empty list even though 1 and 2 were given.
void TestMembers::bodies()
{
    using core::MembersApi;
    // Only staff carry their resources.
    QCOMPARE(MembersApi::inviteBody(u"a@x.tw"_s, u"阿明"_s, {1, 2}, u"frontdesk"_s),
             parse(R"({"email":"a@x.tw","name":"阿明","role":"frontdesk","resource_ids":[]})"));
    // An empty name is still written, as "".
    QCOMPARE(MembersApi::inviteBody(u"a@x.tw"_s, QString(), {1, 2}, u"staff"_s),
             parse(R"({"email":"a@x.tw","name":"","role":"staff","resource_ids":[1,2]})"));
    MembersApi::Changes changes;
    // updateBody writes only the fields set in Changes, always with the id.
    QCOMPARE(MembersApi::updateBody(4, changes), parse(R"({"id":4})"));
    changes.status = u"disabled"_s;
    QCOMPARE(MembersApi::updateBody(4, changes), parse(R"({"id":4,"status":"disabled"})"));
    changes = {};
    // A field set to an empty value (name "" or an empty id list) is still written, unlike an
    // unset one.
    changes.name = QString();
    changes.role = u"frontdesk"_s;
    changes.resourceIds = QList<qint64>();
    QCOMPARE(MembersApi::updateBody(4, changes), parse(R"({"id":4,"name":"","role":"frontdesk","resource_ids":[]})"));

    // responsibilityText names resources it has loaded, shows unknown ids as "#id" (9 becomes
    // "#9"), joins them with "、", uses "#id" for all when nothing is loaded, and a fixed text when
    // no ids are bound.
    const QList<models::AssignableResource> loaded{{3, u"林小安"_s, true}};
    QCOMPARE(widgets::responsibilityText({3, 9}, loaded), u"負責：林小安、#9"_s);
    QCOMPARE(widgets::responsibilityText({3}, std::nullopt), u"負責：#3"_s);
    QCOMPARE(widgets::responsibilityText({}, loaded), u"負責：尚未綁定人員／資源"_s);
    // listFrom gives a missing name as "#id" and a missing active flag as true, and skips entries
    // that are not objects (the 5).
    const auto resources = models::AssignableResource::listFrom(
        QJsonArray{parse(R"({"id":7})"), parse(R"({"id":8,"name":"包廂","active":false})"), 5});
    QVERIFY(resources);
    QCOMPARE(*resources, (QList<models::AssignableResource>{{7, u"#7"_s, true}, {8, u"包廂"_s, false}}));
    // A wrongly typed id or name fails the whole list.
    QVERIFY(!models::AssignableResource::listFrom(QJsonArray{parse(R"({"id":"7"})")}));
    QVERIFY(!models::AssignableResource::listFrom(QJsonArray{parse(R"({"id":7,"name":3})")}));
}

void TestMembers::rowTexts()
{
    // Fixed time so the expected date text is stable.
    const QDateTime expires = QDateTime(QDate(2026, 3, 9), QTime(10, 0));
    models::Member invited = memberWithRole(u"staff"_s);
    invited.name.clear();
    invited.status = u"invited"_s;
    invited.inviteExpiresAt = expires;
    // An invited member without a name shows the invitation's expiry date as its detail line.
    QCOMPARE(widgets::memberDetailLine(invited), u"邀請到 2026/03/09 前有效"_s);
    widgets::MemberEntry entry;
    entry.member = invited;
    QCOMPARE(widgets::memberStatusLabel(entry), u"邀請中"_s);
    // Once the invitation has expired both the status label and the detail line change, and the
    // menu offers re-sending.
    entry.member.inviteExpired = true;
    QCOMPARE(widgets::memberStatusLabel(entry), u"邀請已過期"_s);
    QCOMPARE(widgets::memberDetailLine(entry.member), u"請重新寄送邀請"_s);
    QCOMPARE(MembersPage::menuItems(entry.member),
             (QStringList{u"更改角色與負責項目"_s, u"重新寄送邀請"_s, u"停用"_s, u"取消邀請並移除"_s}));
    models::Member active = memberWithRole(u"frontdesk"_s);
    active.joined = true;
    active.lastLoginAt = QDateTime(QDate(2026, 1, 2), QTime(9, 5));
    QCOMPARE(widgets::memberDetailLine(active), u"amy@example.com · 最後登入 2026/01/02 09:05"_s);
    active.status = u"disabled"_s;
    // A disabled member's menu offers re-enabling and plain removal instead.
    QCOMPARE(MembersPage::menuItems(active), (QStringList{u"更改角色與負責項目"_s, u"重新啟用"_s, u"移除"_s}));
    // firstLetter upper-cases the first letter and gives "?" for an empty text.
    QCOMPARE(kit::firstLetter(u"amy"_s), u"A"_s);
    QCOMPARE(kit::firstLetter(QString()), u"?"_s);
    // A role outside the known set gets this label.
    QCOMPARE(widgets::roleLabel(u"admin"_s), u"店主"_s);
}

// ---- dialogs

void TestMembers::emailCheck_data()
{
    // Each row gives an e-mail as typed and the error text expected for it, empty when it is
    // accepted.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Blanks alone count as an empty address.
    QTest::newRow("empty") << u"   "_s << u"請輸入電子郵件"_s;
    QTest::newRow("no dot after @") << u"amy@example"_s << u"電子郵件格式不正確"_s;
    QTest::newRow("two @") << u"a@b@c.tw"_s << u"電子郵件格式不正確"_s;
    QTest::newRow("blank inside") << u"a my@x.tw"_s << u"電子郵件格式不正確"_s;
    // Surrounding blanks and capitals do not make an address wrong.
    QTest::newRow("capitals and blanks around") << u"  Amy@Example.COM "_s << QString();
}

void TestMembers::emailCheck()
{
    QFETCH(QString, text);
    QTEST(MemberDialog::emailError(text), "error");
}

void TestMembers::firstRole_data()
{
    // Both an invite and a change to a member with no role leave this column undefined; the row
    // tag's "change" prefix tells them apart.
    QTest::addColumn<QJsonValue>("role");  // undefined: inviting
    QTest::addColumn<QStringList>("assignable");
    QTest::addColumn<QString>("first");    // empty: none chosen

    const QStringList all{u"manager"_s, u"frontdesk"_s, u"staff"_s};
    // Inviting starts on frontdesk when it may be given, otherwise on staff; with none of the
    // offered roles assignable nothing is chosen.
    QTest::newRow("invite, before any list") << QJsonValue(QJsonValue::Undefined)
                                             << QStringList{u"frontdesk"_s, u"staff"_s} << u"frontdesk"_s;
    QTest::newRow("invite, owner's roles") << QJsonValue(QJsonValue::Undefined) << all << u"frontdesk"_s;
    QTest::newRow("invite, only staff") << QJsonValue(QJsonValue::Undefined) << QStringList{u"staff"_s} << u"staff"_s;
    QTest::newRow("invite, none assignable") << QJsonValue(QJsonValue::Undefined) << QStringList{} << QString();
    QTest::newRow("invite, only unknown roles") << QJsonValue(QJsonValue::Undefined)
                                                << QStringList{u"owner"_s, u"admin"_s} << QString();
    // Changing starts on the member's own role when it may be given; a missing role reads owner,
    // which is never offered, and a manager seen by someone who cannot give manager starts with
    // nothing.
    QTest::newRow("change, own role offered") << QJsonValue(u"staff"_s) << all << u"staff"_s;
    QTest::newRow("change, missing role reads owner") << QJsonValue(QJsonValue::Undefined) << all << QString();
    QTest::newRow("change, manager for a manager") << QJsonValue(u"manager"_s)
                                                   << QStringList{u"frontdesk"_s, u"staff"_s} << QString();
}

void TestMembers::firstRole()
{
    QFETCH(QJsonValue, role);
    QFETCH(QStringList, assignable);
    QFETCH(QString, first);
    // Whether this row changes a member comes from its tag, since role alone cannot tell.
    const bool changing = QByteArray(QTest::currentDataTag()).startsWith("change");
    const std::optional<models::Member> member = changing ? std::optional(memberWithRole(role)) : std::nullopt;
    // The static initialRole and a constructed dialog must agree on the first role.
    QCOMPARE(MemberDialog::initialRole(member, assignable).value_or(QString()), first);

    MemberDialog::Inputs inputs;
    inputs.member = member;
    inputs.assignableRoles = assignable;
    // An empty resource list rather than none, so the staff block has a settled state instead of
    // loading.
    inputs.resources = QList<models::AssignableResource>{};
    MemberDialog dialog(inputs);
    QCOMPARE(dialog.role().value_or(QString()), first);
    // The owner is never offered; a role not given to this user stays off.
    QVERIFY(!dialog.roleOption(u"owner"_s));
    for (const QString &offered : MemberDialog::offeredRoles()) {
        QCOMPARE(dialog.roleOption(offered)->isChecked(), offered == first);
        // Every offered role that may not be given carries the owner-only suffix on its title.
        QCOMPARE(dialog.roleOption(offered)->title().endsWith(u"（只有店主可以指派）"_s), !assignable.contains(offered));
    }
    // An invite needs a valid e-mail, or submit would fail on the address rather than on the role.
    if (!changing)
        type(dialog.emailField(), u"amy@example.com"_s);
    dialog.submit();
    // True when at least one assignable role is one the dialog offers.
    const bool anyOffered = std::any_of(assignable.cbegin(), assignable.cend(),
                                        [](const QString &r) { return MemberDialog::offeredRoles().contains(r); });
    if (first.isEmpty()) {
        // Nothing can be sent until a role is chosen; with none to give at all, the dialog says so.
        QVERIFY(!dialog.form());
        // Submit stays enabled while there is some role to pick; the no-roles notice shows only
        // when there is none.
        QCOMPARE(dialog.submitButton()->isEnabled(), anyOffered);
        QCOMPARE(dialog.findChild<QWidget *>(u"memberNoRoles"_s) != nullptr, !anyOffered);
        QCOMPARE(dialog.roleErrorText(), anyOffered ? u"請選擇角色"_s : QString());
        // Manager comes first and frontdesk, when it may be given, second: the last allowed choice
        // is what is sent, and a role that may not be given yields no form.
        dialog.choose(u"manager"_s);
        if (assignable.contains(u"frontdesk"_s))
            dialog.choose(u"frontdesk"_s);
        dialog.submit();
        QCOMPARE(dialog.form().has_value(), assignable.contains(u"frontdesk"_s));
        if (dialog.form())
            QCOMPARE(dialog.form()->role, u"frontdesk"_s);
        return;
    }
    // A preselected role submits at once with that role.
    QVERIFY(dialog.form());
    QCOMPARE(dialog.form()->role, first);
}

void TestMembers::dialogForms()
{
    // Resource 4 is inactive, which gives its chip a suffix.
    const QList<models::AssignableResource> resources{{1, u"林小安"_s, true}, {4, u"包廂 A"_s, false}};
    // Inviting: the e-mail is checked after the first attempt, then on every change.
    MemberDialog::Inputs inputs;
    inputs.assignableRoles = {u"frontdesk"_s, u"staff"_s};
    inputs.resources = resources;
    // No member in the inputs means the dialog invites and shows an e-mail field.
    MemberDialog invite(inputs);
    type(invite.emailField(), u"amy@example"_s);
    // No error shows while typing before the first submit.
    QCOMPARE(invite.emailErrorText(), QString());
    invite.submit();
    QVERIFY(!invite.form());
    // The first failed submit shows the address error; after that it follows each change, clearing
    // once the text is valid.
    QCOMPARE(invite.emailErrorText(), u"電子郵件格式不正確"_s);
    type(invite.emailField(), u"  Amy@Example.COM "_s);
    QCOMPARE(invite.emailErrorText(), QString());
    // The name stops at 40 letters.
    type(invite.nameField(), QString(40, u'名'));
    // The cursor goes to the end with no selection, so the next key appends to the 40 letters
    // instead of replacing them, and the 41st is refused.
    invite.nameField()->editor()->end(false);
    QKeyEvent more(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"多"_s);
    QApplication::sendEvent(invite.nameField()->editor(), &more);
    QCOMPARE(invite.nameField()->text(), QString(40, u'名'));
    type(invite.nameField(), u"  阿美 "_s);
    invite.choose(u"staff"_s);
    // Choosing staff reveals the resource block, and the inactive resource's chip is marked as
    // disabled.
    QVERIFY(invite.findChild<QWidget *>(u"memberStaffBlock"_s)->isVisibleTo(&invite));
    QCOMPARE(invite.resourceChips()->chip(u"4"_s)->text(), u"包廂 A（停用）"_s);
    invite.submit();
    // A staff member may go without resources; the dialog only warns.
    QVERIFY(invite.form());
    // The form lower-cases and trims the e-mail, trims the name, and allows staff with no
    // resources.
    QCOMPARE(invite.form()->email, u"amy@example.com"_s);
    QCOMPARE(invite.form()->name, u"阿美"_s);
    QCOMPARE(invite.form()->role, u"staff"_s);
    QCOMPARE(invite.form()->resourceIds, QList<qint64>{});

    // Changing: the member's own name, role and resources, sorted when sent.
    models::Member staff = memberWithRole(u"staff"_s);
    // Stored unsorted as 4, 1 to show the form sorts ids before sending.
    staff.resourceIds = {4, 1};
    inputs.member = staff;
    MemberDialog change(inputs);
    // A change shows no e-mail field; the form takes the address from the member.
    QVERIFY(!change.emailField());
    QCOMPARE(change.nameField()->text(), u"Amy"_s);
    QCOMPARE(change.resourceChips()->selected().size(), 2);
    // Two clicks turn chip 4 off and on again, so the selection ends where it began.
    QTest::mouseClick(change.resourceChips()->chip(u"4"_s), Qt::LeftButton);
    QTest::mouseClick(change.resourceChips()->chip(u"4"_s), Qt::LeftButton);
    change.submit();
    QVERIFY(change.form());
    QCOMPARE(change.form()->resourceIds, (QList<qint64>{1, 4}));
    QCOMPARE(change.form()->email, u"amy@example.com"_s);

    // The staff block's states when the resources are not there.
    inputs.member.reset();
    // No resources and a resource error: the staff block shows that error.
    inputs.resources.reset();
    inputs.resourceError = u"雲端客服尚未部署，暫時無法綁定人員／資源"_s;
    MemberDialog draft(inputs);
    draft.choose(u"staff"_s);
    QCOMPARE(draft.resourceStateText(), u"雲端客服尚未部署，暫時無法綁定人員／資源"_s);
    // No resources and no error means they are still loading.
    inputs.resourceError.reset();
    MemberDialog loading(inputs);
    QCOMPARE(loading.resourceStateText(), u"載入中…"_s);
    // A loaded but empty list gives a hint on where to add resources.
    inputs.resources = QList<models::AssignableResource>{};
    MemberDialog none(inputs);
    QCOMPARE(none.resourceStateText(), u"還沒有人員或資源，請先到「預約 › 人員與資源」新增。"_s);
    inputs.resources = resources;
    MemberDialog warned(inputs);
    type(warned.emailField(), u"a@x.tw"_s);
    warned.choose(u"staff"_s);
    // The staff warning shows only after a submit with no resource picked, and the form is still
    // produced.
    QCOMPARE(warned.staffWarningText(), QString());
    warned.submit();
    QCOMPARE(warned.staffWarningText(), u"沒有綁定時，這位服務人員看不到任何預約。"_s);
    QVERIFY(warned.form());
}

void TestMembers::linkDialog()
{
    // A shown host gives the dialog and the floating notice a visible parent.
    QWidget host;
    host.resize(800, 600);
    host.show();
    bool closed = false;
    const QString link = u"http://127.0.0.1/invite.php?token=9f2c7a1e4b8d03f6a5c2e9d17b4f8a0c3e6d2b9f71a4c8e05d3b6f2a9c7e1d4"_s;
    // The callback runs when the dialog closes, by either button.
    QPointer<kit::AppDialog> dialog = widgets::showInviteLinkDialog(&host, link, [&] { closed = true; });
    QVERIFY(dialog);
    auto *shown = dialog->findChild<QTextEdit *>(u"inviteLinkText"_s);
    QVERIFY(shown);
    QCOMPARE(shown->toPlainText(), link);
    // The token has nowhere to break: it wraps, every letter in the box.
    QTRY_VERIFY(testsupport::inView(shown));
    // One pixel of slack; the long unbroken token must wrap so the whole link fits the box without
    // scrolling.
    QTRY_VERIFY(shown->document()->size().width() <= shown->viewport()->width() + 1
                && shown->document()->size().height() <= shown->viewport()->height() + 1);
    // The lifetime is the server's to say; its answer does not, so neither
    // does the dialog.
    QVERIFY(testsupport::byText(dialog, u"請把下面的連結用 LINE 或其他方式傳給對方。"_s));
    // Cleared first, so the text read after the click proves the copy button wrote it.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"inviteLinkCopy"_s), Qt::LeftButton);
    // Copying also closes the dialog, runs the callback and shows a notice on the host.
    QTRY_VERIFY(closed);
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QCOMPARE(kit::floatingNoticeText(&host), u"已複製邀請連結"_s);

    closed = false;
    dialog = widgets::showInviteLinkDialog(&host, link, [&] { closed = true; });
    // The close button must leave the cleared clipboard empty.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"inviteLinkClose"_s), Qt::LeftButton);
    QTRY_VERIFY(closed);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

// ---- the page

void TestMembers::demoMembers()
{
    // Opened as the owner, who may manage members and gets all three assignable roles.
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->list());
    QCOMPARE(page->list()->assignableRoles, (QStringList{u"manager"_s, u"frontdesk"_s, u"staff"_s}));
    QStringList names;
    for (const widgets::MemberEntry &e : page->model()->entries())
        names << e.member.displayName() + u":"_s + widgets::memberStatusLabel(e);
    // Rows come owner first, then in the order the page gives them, each paired with its status
    // label.
    QCOMPARE(names, (QStringList{u"林美玲:擁有者"_s, u"陳志豪:使用中"_s, u"王小雯:使用中"_s, u"許庭瑜:使用中"_s,
                                 u"李佳穎:邀請中"_s, u"parttime@example.com:邀請已過期"_s, u"阿傑:已停用"_s}));
    QCOMPARE(entryOf(page.get(), u"staff@example.com"_s)->responsibility, u"負責：林小安、陳阿凱"_s);
    // The counters leave out the owner row: three active, two invited (one of them expired) and
    // one disabled.
    QCOMPARE(page->findChild<kit::StatTile *>(u"membersActive"_s)->value(), u"3"_s);
    QCOMPARE(page->findChild<kit::StatTile *>(u"membersInvited"_s)->value(), u"2"_s);
    QCOMPARE(page->findChild<kit::StatTile *>(u"membersDisabled"_s)->value(), u"1"_s);
    QVERIFY(!page->findChild<QWidget *>(u"membersEmpty"_s)->isVisible());
    QVERIFY(page->findChild<QWidget *>(u"membersTable"_s)->isVisible());
    // The owner row has no menu.
    QVERIFY(page->model()->entries().first().owner);
    // The owner row is never manageable, so it gets no menu.
    QVERIFY(!page->model()->entries().first().canManage);
    QVERIFY(!page->resources()->isEmpty());
    // The narrow table drops the head row.
    page->resize(600, 1200);
    // At 600 wide the table's head row hides.
    QTRY_VERIFY(!page->findChild<widgets::MemberTableHead *>()->isVisible());

    // No members: the empty state under the owner row.
    QVERIFY(m_standin->sql(u"DELETE FROM members WHERE workspace_id = 1 AND role <> 'owner'"_s));
    // With only the owner left the reload shows the empty state and the model holds just the owner
    // row.
    page->load();
    QTRY_VERIFY_WITH_TIMEOUT(page->list() && page->list()->members.isEmpty() && !page->loading(), kWaitMs);
    QVERIFY(page->findChild<QWidget *>(u"membersEmpty"_s)->isVisible());
    QCOMPARE(page->model()->rowCount(), 1);
}

void TestMembers::byRole_data()
{
    // Each row gives who signs in, whether the page is allowed, the roles they may give and the
    // e-mails whose rows have a menu.
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("managed");  // e-mails with a menu

    const QStringList all{u"frontdesk@example.com"_s, u"staff@example.com"_s, u"newhire@example.com"_s,
                          u"parttime@example.com"_s, u"former@example.com"_s};
    // The owner manages every member including the manager; the manager manages all but the
    // manager row, which is their own; the front desk may not open the page.
    QTest::newRow("owner") << u"owner"_s << true << QStringList{u"manager"_s, u"frontdesk"_s, u"staff"_s}
                           << (QStringList{u"manager@example.com"_s} + all);
    QTest::newRow("manager") << u"manager"_s << true << QStringList{u"frontdesk"_s, u"staff"_s} << all;
    QTest::newRow("front desk") << u"frontdesk"_s << false << QStringList{} << QStringList{};
}

void TestMembers::byRole()
{
    QFETCH(QString, who);
    QFETCH(bool, allowed);
    // Picks the shared signed-in member named by the row.
    testsupport::Member &m = who == "owner"_L1 ? m_owner : who == "manager"_L1 ? m_manager : m_frontdesk;
    auto page = openPage(m.controller.get());
    QCOMPARE(page->allowed(), allowed);
    // A forbidden page shows its notice in place of the list and hides the invite button.
    QCOMPARE(page->findChild<QWidget *>(u"membersForbidden"_s)->isVisible(), !allowed);
    QCOMPARE(page->inviteButton()->isVisible(), allowed);
    if (!allowed) {
        // The load still ran, and the server refused it.
        QCOMPARE(page->loadError().value_or(QString()), u"你的帳號沒有這個權限"_s);
        return;
    }
    QTEST(page->list()->assignableRoles, "roles");
    QStringList managed;
    for (const widgets::MemberEntry &e : page->model()->entries())
        if (e.canManage)
            managed << e.member.email;
    QTEST(managed, "managed");
}

void TestMembers::inviteOverHttp()
{
    auto page = openPage(m_owner.controller.get());
    // Outbox rows are not reset by init, so mails are counted as a difference from this starting
    // number.
    const int mailsBefore = m_standin->sqlText(u"SELECT COUNT(*) FROM outbox WHERE email = 'amy@example.com'"_s)
                                ->toInt();
    page->invite();
    QPointer<MemberDialog> dialog = page->memberDialog();
    QVERIFY(dialog);
    // An owner's invite dialog starts on frontdesk.
    QCOMPARE(dialog->role(), std::optional<QString>(u"frontdesk"_s));
    type(dialog->emailField(), u" Amy@Example.com "_s);
    type(dialog->nameField(), u"阿美"_s);
    dialog->choose(u"staff"_s);
    // Chips clicked as 2 then 1; the stored list is [1,2], sorted.
    QTest::mouseClick(dialog->resourceChips()->chip(u"2"_s), Qt::LeftButton);
    QTest::mouseClick(dialog->resourceChips()->chip(u"1"_s), Qt::LeftButton);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Straight after submit, before any answer, the invite is marked busy and the invite button is
    // disabled.
    QVERIFY(page->busy().contains(MembersPage::kInviteBusy));
    QVERIFY(!page->inviteButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已寄出邀請給 amy@example.com"_s);
    QVERIFY(page->inviteButton()->isEnabled());
    // The new user's id, used to read the member row directly.
    const QString id = userId(u"amy@example.com"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT name || '|' || role || '|' || status || '|' || resource_ids FROM members "
                                "WHERE workspace_id = 1 AND user_id = ?"_s,
                                {id}),
             u"阿美|staff|invited|[1,2]"_s);
    // One invitation adds exactly one mail to the outbox.
    QCOMPARE(m_standin->sqlText(u"SELECT COUNT(*) FROM outbox WHERE email = 'amy@example.com'"_s)->toInt(),
             mailsBefore + 1);
    // The list was loaded again and shows the invitation.
    const widgets::MemberEntry *amy = entryOf(page.get(), u"amy@example.com"_s);
    // The page reloaded after the invite, so she now has a row.
    QVERIFY(amy);
    QCOMPARE(widgets::memberStatusLabel(*amy), u"邀請中"_s);
    QVERIFY(widgets::memberDetailLine(amy->member).contains(u"前有效"_s));

    // Changing her to the front desk sends no resources; re-sending mails again.
    page->edit(amy->member);
    // Editing an invited staff member opens the dialog on her current role.
    dialog = page->memberDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->role(), std::optional<QString>(u"staff"_s));
    dialog->choose(u"frontdesk"_s);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty() && !page->loading(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已更新 阿美"_s);
    // Moving from staff to frontdesk clears her stored resources.
    QCOMPARE(m_standin->sqlText(u"SELECT role || '|' || resource_ids FROM members WHERE workspace_id = 1 AND user_id = ?"_s,
                                {id}),
             u"frontdesk|[]"_s);
    // Looked up again because the reload after the change replaced the entries.
    page->resend(entryOf(page.get(), u"amy@example.com"_s)->member);
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty() && !page->loading(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已重新寄出邀請給 amy@example.com"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT COUNT(*) FROM outbox WHERE email = 'amy@example.com'"_s)->toInt(),
             mailsBefore + 2);

    // A refusal is shown as the server's text and nothing reloads.
    page->invite();
    // Inviting someone who is already a member: the server's own refusal text is shown and no
    // reload starts.
    dialog = page->memberDialog();
    type(dialog->emailField(), u"staff@example.com"_s);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"這個 Email 已經是這個店家的成員"_s);
    QVERIFY(!page->loading());
}

void TestMembers::notMailed_data()
{
    QTest::addColumn<bool>("resend");
    QTest::addColumn<bool>("withLink");
    QTest::newRow("invite, link") << false << true;
    QTest::newRow("invite, no link") << false << false;
    QTest::newRow("re-send, link") << true << true;
    QTest::newRow("re-send, no link") << true << false;
}

// An invitation that was not e-mailed never says it was: with a link the
// link dialog shows (the list reloads once it closes), without one the page
// says the invitation exists but went out by no mail.
void TestMembers::notMailed()
{
    QFETCH(bool, resend);
    QFETCH(bool, withLink);
    const QString email = u"lost@nowhere.invalid"_s;
    if (!withLink)
        QVERIFY(m_standin->setSwitches(R"({"member_invite_link":false})"));
    auto page = openPage(m_owner.controller.get());
    if (resend) {
        // An invitation that exists already.
        QVERIFY(m_standin->sql(u"INSERT OR IGNORE INTO users(email, name, password_hash, state, created_at) "
                               "VALUES('lost@nowhere.invalid', '', '', 'invited', 0); "
                               "INSERT INTO members(workspace_id, user_id, role, status, invite_expires_at) "
                               "SELECT 1, id, 'frontdesk', 'invited', 1 FROM users WHERE email = 'lost@nowhere.invalid'"_s));
        page->load();
        // The new invitation must be in the list before it can be re-sent.
        QTRY_VERIFY_WITH_TIMEOUT(entryOf(page.get(), email) && !page->loading(), kWaitMs);
        page->resend(entryOf(page.get(), email)->member);
    } else {
        page->invite();
        QVERIFY(page->memberDialog());
        type(page->memberDialog()->emailField(), email);
        QTest::mouseClick(page->memberDialog()->submitButton(), Qt::LeftButton);
    }
    // Created after the action started, so it counts only loads that follow it.
    QSignalSpy loads(page.get(), &MembersPage::loadFinished);
    if (withLink) {
        QTRY_VERIFY_WITH_TIMEOUT(page->linkDialog(), kWaitMs);
        // Some time passes with the link dialog open, showing that no reload runs, the action
        // stays busy and no notice appears.
        QTest::qWait(100);
        QCOMPARE(loads.size(), 0);
        QVERIFY(!page->busy().isEmpty());
        QCOMPARE(kit::floatingNoticeText(page.get()), QString());
        QVERIFY(page->linkDialog()->findChild<QTextEdit *>(u"inviteLinkText"_s)->toPlainText().contains(u"/invite.php?token="_s));
        QTest::mouseClick(page->linkDialog()->findChild<QAbstractButton *>(u"inviteLinkClose"_s), Qt::LeftButton);
        // Closing the dialog ends the busy state and triggers exactly one reload, still with no
        // notice.
        QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty(), kWaitMs);
        QCOMPARE(loads.size(), 1);
        QCOMPARE(kit::floatingNoticeText(page.get()), QString());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty(), kWaitMs);
        QVERIFY(!page->linkDialog());
        const QString notice = kit::floatingNoticeText(page.get());
        // Without a link the notice says the mail was not sent and points to re-sending, and never
        // opens with a "sent" wording.
        QVERIFY2(notice.contains(u"Email 沒有寄出"_s) && notice.contains(u"重新寄送邀請"_s), qPrintable(notice));
        QVERIFY(!notice.startsWith(u"已寄出"_s) && !notice.startsWith(u"已重新寄出"_s));
    }
    // In every row the invitation exists in the list afterwards.
    QVERIFY(entryOf(page.get(), email));
}

void TestMembers::changeDisableRemove()
{
    auto page = openPage(m_owner.controller.get());
    const widgets::MemberEntry *former = entryOf(page.get(), u"former@example.com"_s);
    QVERIFY(former);
    // Re-enabling asks nothing.
    page->enable(former->member);
    // Re-enabling starts at once, with no confirmation.
    QVERIFY(!page->confirmDialog());
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty() && !page->loading(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已重新啟用 阿傑"_s);
    QCOMPARE(widgets::memberStatusLabel(*entryOf(page.get(), u"former@example.com"_s)), u"使用中"_s);

    // Disabling asks first; "取消" changes nothing.
    const models::Member staff = entryOf(page.get(), u"staff@example.com"_s)->member;
    page->disable(staff);
    QVERIFY(page->confirmDialog());
    QTest::mouseClick(page->confirmDialog()->findChild<QAbstractButton *>(u"memberConfirmCancel"_s), Qt::LeftButton);
    // After cancelling, a short wait shows no action was started.
    QTest::qWait(50);
    QVERIFY(page->busy().isEmpty());
    page->disable(staff);
    QTest::mouseClick(page->confirmDialog()->findChild<QAbstractButton *>(u"memberConfirmYes"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty() && !page->loading(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已停用 許庭瑜"_s);
    QCOMPARE(m_standin->sqlText(u"SELECT status FROM members WHERE workspace_id = 1 AND user_id = ?"_s,
                                {userId(u"staff@example.com"_s)}),
             u"disabled"_s);
    // A disabled member loses the shop: no Worker token for it.
    {
        // A separate session for the disabled member: sign-in itself still succeeds (an empty
        // error), but loading the workspace leaves none.
        testsupport::Session session(m_standin->baseUrl(), nullptr);
        QCOMPARE(session.signIn(u"staff@example.com"_s, m_standin->demoPassword()), QString());
        core::WorkspaceController ws(&session.auth());
        bool loaded = false;
        ws.load(nullptr, [&] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, kWaitMs);
        QVERIFY(!ws.workspace());
    }

    // Removing an invited member: the confirmation follows the status.
    const models::Member newhire = entryOf(page.get(), u"newhire@example.com"_s)->member;
    page->remove(newhire);
    QVERIFY(page->confirmDialog());
    const auto texts = page->confirmDialog()->findChildren<kit::Text *>();
    // For an invited member the confirmation text speaks of the invitation becoming void.
    QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const kit::Text *t) { return t->text().startsWith(u"邀請會失效"_s); }));
    QTest::mouseClick(page->confirmDialog()->findChild<QAbstractButton *>(u"memberConfirmYes"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty() && !page->loading(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(page.get()), u"已移除 李佳穎"_s);
    // The removed member is gone from the reloaded list.
    QVERIFY(!entryOf(page.get(), u"newhire@example.com"_s));

    // A manager may not change another manager: the server refuses and the text shows.
    auto managerPage = openPage(m_manager.controller.get());
    const widgets::MemberEntry *frontdesk = entryOf(managerPage.get(), u"frontdesk@example.com"_s);
    // The manager may manage the front desk's row, so the page allows the action.
    QVERIFY(frontdesk && frontdesk->canManage);
    models::Member self = frontdesk->member;
    // The request is aimed at the manager's own user id; the server refuses, and the page shows
    // the server's text.
    self.id = userId(u"manager@example.com"_s).toLongLong();
    managerPage->enable(self);
    QTRY_VERIFY_WITH_TIMEOUT(managerPage->busy().isEmpty(), kWaitMs);
    QCOMPARE(kit::floatingNoticeText(managerPage.get()), u"你的帳號沒有這個權限"_s);
}

// Loads are numbered: an answer that comes back after a newer one is dropped.
void TestMembers::newerLoadWins()
{
    // The first load's answer is held; a newer load started after a database change must win, and
    // the held answer, released last, must change nothing.
    const QString route = u"members"_s;
    auto page = openPage(m_owner.controller.get());
    QCOMPARE(widgets::memberStatusLabel(*entryOf(page.get(), u"former@example.com"_s)), u"已停用"_s);
    QVERIFY(m_standin->holdNext(route));
    QSignalSpy loads(page.get(), &MembersPage::loadFinished);
    page->load();  // answered late, with the list as it is now
    QVERIFY(testsupport::answerHeld(*m_standin, route));
    QVERIFY(m_standin->sql(u"UPDATE members SET status = 'active', joined_at = 1 WHERE user_id = "_s
                           + userId(u"former@example.com"_s)));
    page->load();
    // Only the newer load finishes while the first is held.
    QTRY_VERIFY_WITH_TIMEOUT(loads.size() == 1, kWaitMs);
    QCOMPARE(widgets::memberStatusLabel(*entryOf(page.get(), u"former@example.com"_s)), u"使用中"_s);
    QVERIFY(!page->loading());
    // The older answer arrives now and changes nothing.
    QVERIFY(testsupport::releaseLateAnswer(*m_standin, route));
    // The older answer, released now, leaves both the row and the disabled counter as the newer
    // load set them.
    QCOMPARE(widgets::memberStatusLabel(*entryOf(page.get(), u"former@example.com"_s)), u"使用中"_s);
    QCOMPARE(page->findChild<kit::StatTile *>(u"membersDisabled"_s)->value(), u"0"_s);
}

// A pull at the top runs one load; pulls while it runs do nothing, and the
// indicator goes when the list is in.
void TestMembers::pullReloadsOnce()
{
    // Pulling down at the top starts one load; a second pull while it runs starts none, and the
    // indicator hides once the list is in.
    auto page = openPage(m_owner.controller.get());
    QVERIFY(page->list());
    kit::PageBody *body = page->body();
    QVERIFY(body->canRefresh());
    const qsizetype before = page->list()->members.size();
    const quint64 loads = page->loads();
    // Someone was invited meanwhile; the answer is held back until both pulls are done.
    QVERIFY(m_standin->sql(u"INSERT OR IGNORE INTO users(email, name, password_hash, state, created_at) "
                           "VALUES('newcomer@example.com', '', '', 'invited', 0); "
                           "INSERT INTO members(workspace_id, user_id, role, status, invite_expires_at) "
                           "SELECT 1, id, 'frontdesk', 'invited', 4102444800 FROM users WHERE email = 'newcomer@example.com'"_s));
    // The reload's answer is held until both pulls are done, so the second pull happens while the
    // first load runs.
    QVERIFY(m_standin->holdNext(u"members"_s));
    QSignalSpy finished(page.get(), &MembersPage::loadFinished);
    // Pulled three times the threshold, well past what starts a refresh.
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    // loads() counts started loads, so exactly one more means the second pull was ignored.
    QCOMPARE(page->loads(), loads + 1);
    QVERIFY(page->loading());
    QVERIFY(body->refreshing());
    testsupport::pullDown(body->scrollArea(), testsupport::Pull::drag, 3 * kit::PageBody::kPullThreshold);
    QCOMPARE(page->loads(), loads + 1);
    QVERIFY(m_standin->release(u"members"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QVERIFY(!body->refreshing());
    // The member inserted above arrives with the one load.
    QCOMPARE(page->list()->members.size(), before + 1);
    QVERIFY(entryOf(page.get(), u"newcomer@example.com"_s));
    QTRY_VERIFY(!body->refreshIndicator()->isVisible());
    QCOMPARE(page->loads(), loads + 1);
}

// A page switched to dark paints its counters as one opened in dark.
void TestMembers::countersFollowTheTheme()
{
    // Restores the light theme even if a check fails, so later tests start light.
    const auto restore = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    // Opened light and then switched, to compare with a page opened already dark.
    auto switched = openPage(m_owner.controller.get());
    theme::AppTheme::instance()->setDark(true, false);
    auto opened = openPage(m_owner.controller.get());
    QTest::qWait(50);
    for (const QString &name : {u"membersActive"_s, u"membersInvited"_s, u"membersDisabled"_s}) {
        auto *a = switched->findChild<kit::StatTile *>(name);
        auto *b = opened->findChild<kit::StatTile *>(name);
        QVERIFY(a && b);
        QCOMPARE(a->accent(), b->accent());
        const QImage shotA = a->grab().toImage();
        const QImage shotB = b->grab().toImage();
        QCOMPARE(shotA.size(), shotB.size());
        // The two tiles must match pixel for pixel, not just in accent colour.
        QVERIFY2(shotA == shotB, qPrintable(name));
    }
    // The active counter's accent is the theme's success colour.
    QCOMPARE(switched->findChild<kit::StatTile *>(u"membersActive"_s)->accent(),
             theme::AppTheme::tokens().success);
}

// While an action runs, its row's ring turns; the timer stops after.
void TestMembers::busyRingTurns()
{
    // While an action runs, its row's ring animates; once it ends the timer stops.
    auto page = openPage(m_owner.controller.get());
    const models::Member former = entryOf(page.get(), u"former@example.com"_s)->member;
    QVERIFY(!page->spinning());
    // The reload after the change is held back, so the row stays busy.
    QVERIFY(m_standin->holdNext(u"members"_s));
    // The reload after enabling is held, so the row stays busy long enough to watch the ring.
    page->enable(former);
    QVERIFY(page->busy().contains(former.id));
    QVERIFY(page->spinning());
    int row = -1;
    for (int i = 0; i < page->model()->rowCount(); ++i)
        if (page->model()->entryAt(i)->id == former.id)
            row = i;
    QVERIFY(row >= 0);
    // The ring is drawn in the row's menu box.
    const QRect ring =
        widgets::MemberRowDelegate::menuBox(page->listView()->visualRect(page->model()->index(row)));
    const QImage first = page->listView()->viewport()->grab(ring).toImage();
    // A different grab later shows the ring is moving.
    QTRY_VERIFY(page->listView()->viewport()->grab(ring).toImage() != first);
    QVERIFY(m_standin->release(u"members"_s));
    QTRY_VERIFY_WITH_TIMEOUT(page->busy().isEmpty(), kWaitMs);
    QTRY_VERIFY(!page->spinning());
}

void TestMembers::removeRowInErrorColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The row menu's "移除" is drawn in the error colour, its text as well as its
// icon, in either theme; "停用" is not.
void TestMembers::removeRowInErrorColour()
{
    // Runs once in each theme; the guard puts back the light theme.
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    const auto light = qScopeGuard([] { theme::AppTheme::instance()->setDark(false, false); });
    auto page = openPage(m_owner.controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(entryOf(page.get(), u"staff@example.com"_s), kWaitMs);
    const qint64 id = entryOf(page.get(), u"staff@example.com"_s)->id;
    int row = -1;
    for (int i = 0; i < page->model()->rowCount(); ++i)
        if (page->model()->entryAt(i)->id == id)
            row = i;
    QVERIFY(row >= 0);
    QListView *list = page->listView();
    const QRect box = widgets::MemberRowDelegate::menuBox(list->visualRect(page->model()->index(row)));
    // Scrolling moves the row, so its menu box is worked out again before the click.
    testsupport::scrollIntoView(list->viewport(), box);
    testsupport::click(list->viewport(),
                       widgets::MemberRowDelegate::menuBox(list->visualRect(page->model()->index(row))).center());
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    // Closes the menu through a guarded pointer even if a check fails, so no popup lingers into
    // the next test.
    const auto closeMenu = qScopeGuard([menu = QPointer<QMenu>(menu)] {
        if (menu)
            menu->close();
    });
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    QAction *remove = testsupport::menuRow(menu, u"移除"_s);
    QVERIFY(remove);
    // Counts pixels in the error colour against pixels in the plain text colour for that menu row.
    const testsupport::InkCount ink = testsupport::menuRowInk(menu, remove, scheme.error, scheme.onSurface);
    // Removal must show more than 40 error pixels and fewer than a tenth as many text pixels;
    // disabling must show the reverse.
    QVERIFY2(ink.first > 40 && ink.second * 10 < ink.first,
             qPrintable(u"%1 red, %2 text"_s.arg(ink.first).arg(ink.second)));
    const testsupport::InkCount other =
        testsupport::menuRowInk(menu, testsupport::menuRow(menu, u"停用"_s), scheme.error, scheme.onSurface);
    QVERIFY(other.first * 10 < other.second);
}

void TestMembers::registryRow()
{
    // The page's entry in the settings registry has this title and does not need a Worker.
    const pages::PageRow &row = pages::pageRow(core::NavPage::settings, u"members"_s);
    QCOMPARE(row.title, u"App 帳號與權限"_s);
    QVERIFY(!row.needsWorker);
    // A draft shop shows the page, and says why no resource can be bound.
    testsupport::Member cafe = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s,
                                                         m_standin->demoPassword(), u"2"_s);
    pages::PageContext context;
    context.ws = cafe.controller.get();
    // Created through the registry, as the app does, rather than directly.
    std::unique_ptr<QWidget> element(pages::createPage(row, context));
    auto *page = qobject_cast<MembersPage *>(element.get());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->list() && !page->loading(), kWaitMs);
    // A draft shop still lists its members but says why no resource can be bound.
    QCOMPARE(page->resourceError().value_or(QString()), u"雲端客服尚未部署，暫時無法綁定人員／資源"_s);
}

void TestMembers::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    // Screenshots are written only when RAVOSK_SHOTS_DIR is set.
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const auto shoot = [&](QWidget *page, const QString &name) {
        kit::hideFloatingNotice(page);
        QTest::qWait(50);
        auto *members = qobject_cast<MembersPage *>(page);
        if (members) {
            // A member page is first made tall enough for all its content, then sized to the
            // content's bottom plus 40, and never below 700.
            page->resize(page->width(), 3000);
            QCoreApplication::processEvents();
            const int height = members->content()->mapTo(page, QPoint(0, members->content()->height())).y() + 40;
            page->resize(page->width(), std::max(700, height));
        }
        QCoreApplication::processEvents();
        QTest::qWait(80);
        QVERIFY(page->grab().save(dir + u"/members-"_s + name + u".png"_s));
    };
    // Each theme at both widths; the dialog shots are taken only at 1080.
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString mode = dark ? u"dark"_s : u"light"_s;
        for (int width : {1080, 600}) {
            auto page = openPage(m_owner.controller.get(), width);
            shoot(page.get(), QString::number(width) + u"-"_s + mode);
            if (width != 1080)
                continue;
            page->invite();
            page->memberDialog()->choose(u"staff"_s);
            QTest::qWait(100);
            shoot(page->memberDialog(), u"invite-"_s + mode);
            page->memberDialog()->reject();
            QTest::qWait(50);
            page->edit(entryOf(page.get(), u"staff@example.com"_s)->member);
            QTest::qWait(100);
            shoot(page->memberDialog(), u"change-"_s + mode);
            page->memberDialog()->reject();
            page->disable(entryOf(page.get(), u"staff@example.com"_s)->member);
            QTest::qWait(100);
            shoot(page->confirmDialog(), u"disable-"_s + mode);
            page->confirmDialog()->reject();
            bool closed = false;
            auto *link = widgets::showInviteLinkDialog(page.get(), m_standin->baseUrl() + u"/invite.php?token=3f9c2a7e"_s,
                                                       [&] { closed = true; });
            QTest::qWait(100);
            shoot(link, u"link-"_s + mode);
            link->reject();
            QTRY_VERIFY(closed);
        }
        auto forbidden = openPage(m_frontdesk.controller.get(), 1080);
        shoot(forbidden.get(), u"forbidden-"_s + mode);
    }
    // Back to the light theme for anything that runs after.
    theme::AppTheme::instance()->setDark(false, false);
}

// Creates the full widget application these page and dialog tests need.
QTEST_MAIN(TestMembers)
#include "tst_members.moc"
