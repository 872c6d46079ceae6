// The Workers AI allowance shared by shops of one Cloudflare account: the
// siblings, the sum and its text, the fetch on demand over HTTP against the
// stand-in, and the note that shows it.
#include "background_fixture.h"
#include "core/clock.h"
#include "core/cross_oa_watcher.h"
#include "core/shared_quota.h"
#include "core/worker_token_cache.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/common/text.h"
#include "features/shared/shared_quota_note.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using core::SharedQuota;
using core::SharedQuotaPart;

namespace {

// Builds a workspace entry whose shop name is "店" plus the id. An empty account leaves cfAccountId
// unset, so rows can model a shop with no account. deployed stays a tri-state and may be absent.
models::WorkspaceRef ref(const QString &id, const QString &role, const QString &account,
                         std::optional<bool> deployed, const QString &status = u"deployed"_s)
{
    models::WorkspaceRef w;
    w.id = id;
    w.shopName = u"店"_s + id;
    w.role = role;
    w.status = status;
    if (!account.isEmpty())
        w.cfAccountId = account;
    w.deployed = deployed;
    return w;
}

} // namespace

class TestSharedQuota : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sumAndText();
    void emptyLimit();
    void siblings_data();
    void siblings();
    void usedFrom_data();
    void usedFrom();
    void fetchOnDemand();
    void note_data();
    void note();
    void noteNamesTheLimit_data();
    void noteNamesTheLimit();

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
};

void TestSharedQuota::initTestCase()
{
    // The theme is fixed to light before anything else, so the note tests start from a known
    // scheme.
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
}

void TestSharedQuota::cleanupTestCase()
{
    m_standin.reset();
}

void TestSharedQuota::sumAndText()
{
    // Worked sum: 1200.4 + 800.6 = 2001 from others, plus own 3000 gives 5001. That leaves 4999 of
    // 10000 and a share of 50.01 %. The summary rounds each figure and adds thousands separators.
    const SharedQuota q{3000, 10000, {{u"5"_s, u"沐光"_s, 1200.4}, {u"6"_s, u"森林"_s, 800.6}}};
    QCOMPARE(q.othersUsed(), 2001.0);
    QCOMPARE(q.total(), 5001.0);
    QCOMPARE(q.remaining(), 4999.0);
    QCOMPARE(q.percent(), 50.01);
    QVERIFY(!q.partial());
    QCOMPARE(q.summary(),
             u"此 Cloudflare 帳號今天共用 5,001／10,000 Neurons（本官方帳號 3,000、其他 2 個官方帳號 2,001）"_s);

    // A part that could not be read counts 0 and makes the figures partial.
    const SharedQuota p{1234.5, 10000, {{u"5"_s, u"沐光"_s, std::nullopt}}};
    QVERIFY(p.partial());
    QCOMPARE(p.total(), 1234.5);
    // A part with no reading adds 0. 1234.5 is shown as 1,235 in both the total and the own
    // figure.
    QCOMPARE(p.summary(), u"此 Cloudflare 帳號今天共用 1,235／10,000 Neurons（本官方帳號 1,235、其他 1 個官方帳號 0）"_s);
    // Halves round away from zero, including for negatives.
    QCOMPARE(SharedQuota::_fmt(-2.5), u"-3"_s);
    // Over the allowance: nothing remains, the share stops at 100.
    const SharedQuota over{9000, 10000, {{u"5"_s, u"沐光"_s, 4000}}};
    // Here the total is 13000 against 10000, so remaining clamps at 0 and the share at 100.
    QCOMPARE(over.remaining(), 0.0);
    QCOMPARE(over.percent(), 100.0);
}

void TestSharedQuota::emptyLimit()
{
    // A zero limit yields 0 for both the share and the remaining amount.
    const SharedQuota q{300, 0, {{u"5"_s, u"沐光"_s, 100}}};
    QCOMPARE(q.percent(), 0.0);
    QCOMPARE(q.remaining(), 0.0);
}

void TestSharedQuota::siblings_data()
{
    // Shop "1" is the shown shop, passed to siblingsOf in siblings(), and it never lists itself.
    // Only owned, deployed shops on the same account count.
    QTest::addColumn<QList<models::WorkspaceRef>>("list");
    QTest::addColumn<QString>("account");  // empty: none given
    QTest::addColumn<QStringList>("ids");
    const QString acc = u"cf-1"_s;
    const auto shown = ref(u"1"_s, u"owner"_s, acc, true);
    QTest::newRow("same account, owned, deployed")
        << QList{shown, ref(u"2"_s, u"owner"_s, acc, true), ref(u"3"_s, u"owner"_s, u"cf-2"_s, true)} << acc
        << QStringList{u"2"_s};
    QTest::newRow("account taken from the shown entry")
        << QList{shown, ref(u"2"_s, u"owner"_s, acc, true)} << QString() << QStringList{u"2"_s};
    QTest::newRow("manager of a shop in the account")
        << QList{shown, ref(u"2"_s, u"manager"_s, acc, true)} << acc << QStringList{};
    // With no deployed flag, status "deployed" includes shop 2 and an empty status excludes shop
    // 3. An explicit false excludes shop 4 whatever its status.
    QTest::newRow("deployed flag missing: the status decides")
        << QList{shown, ref(u"2"_s, u"owner"_s, acc, std::nullopt), ref(u"3"_s, u"owner"_s, acc, std::nullopt, u""_s),
                 ref(u"4"_s, u"owner"_s, acc, false)}
        << acc << QStringList{u"2"_s};
    // With no account on the shown entry and none given, nothing matches, even a shop that has an
    // account.
    QTest::newRow("no account") << QList{ref(u"1"_s, u"owner"_s, QString(), true), ref(u"2"_s, u"owner"_s, acc, true)}
                                << QString() << QStringList{};
}

void TestSharedQuota::siblings()
{
    QFETCH(QList<models::WorkspaceRef>, list);
    QFETCH(QString, account);
    QFETCH(QStringList, ids);
    QStringList got;
    // An empty column becomes nullopt, so siblingsOf takes the account from the entry with id "1".
    for (const auto &w : SharedQuota::siblingsOf(list, account.isEmpty() ? std::nullopt : std::optional(account),
                                                 u"1"_s))
        got.append(w.id);
    QCOMPARE(got, ids);
}

void TestSharedQuota::usedFrom_data()
{
    QTest::addColumn<QByteArray>("json");
    // -1 stands for no value; text is trimmed before parsing, and ok:false rejects even a number.
    QTest::addColumn<double>("used");  // -1: none
    QTest::newRow("number") << QByteArray(R"({"ok":true,"used_neurons_est":812.5})") << 812.5;
    QTest::newRow("text") << QByteArray(R"({"used_neurons_est":" 40.25 "})") << 40.25;
    QTest::newRow("bad text") << QByteArray(R"({"used_neurons_est":"很多"})") << -1.0;
    QTest::newRow("not ok") << QByteArray(R"({"ok":false,"used_neurons_est":5})") << -1.0;
    QTest::newRow("missing") << QByteArray(R"({"ok":true})") << -1.0;
}

void TestSharedQuota::usedFrom()
{
    QFETCH(QByteArray, json);
    QFETCH(double, used);
    const auto got = SharedQuota::usedFrom(QJsonDocument::fromJson(json).object());
    QCOMPARE(got.value_or(-1.0), used);
}

void TestSharedQuota::fetchOnDemand()
{
    testsupport::Session session(m_standin->baseUrl(), nullptr);
    QCOMPARE(session.signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(session.select(u"1"_s), QString());
    core::TestClock clock;
    core::WorkerTokenCache tokens(&session.auth(), &clock);
    const QString account = u"9f2c4e71a0b35d86c1e7f4a2b8d06e53"_s;
    std::optional<QString> accountId = account;
    // The account lambda is read on each call, so changing accountId below changes what combine
    // does.
    core::SharedQuotaController quota(&session.auth(), [&] { return accountId; }, &tokens);
    quota.setClock(&clock);
    QCOMPARE(quota.siblings().size(), 1);
    QCOMPARE(quota.siblings().first().id, u"5"_s);

    // The first call starts a fetch outside the caller and gives none.
    QSignalSpy changed(&quota, &core::SharedQuotaController::changed);
    // combine gives nothing at first, and fetches is still 0 right after the call, so the fetch
    // runs later.
    QVERIFY(!quota.combine(1000, 10000));
    QCOMPARE(quota.fetches(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 20000);
    auto q = quota.combine(1000, 10000);
    QVERIFY(q);
    QCOMPARE(q->parts.size(), 1);
    QCOMPARE(q->parts.first().shopName, u"沐光美甲工作室"_s);
    QVERIFY(q->parts.first().used);
    const double used = *q->parts.first().used;
    // The total is own use plus the sibling's fetched use.
    QCOMPARE(q->total(), 1000 + used);
    QVERIFY(!q->partial());

    // Within a minute nothing is asked again.
    clock.advance(60);
    QVERIFY(quota.combine(1000, 10000));
    QTest::qWait(50);
    QCOMPARE(quota.fetches(), 1);

    // The sibling's Worker fails: listed without use, the figures partial.
    const auto credential = tokens.cached(u"5"_s);
    QVERIFY(credential);
    QCOMPARE(testsupport::bearerPost(credential->workerUrl + u"/v1/test/switches"_s, credential->token,
                                     {{u"usage"_s, 500}}),
             200);
    // 60 s plus 1 s makes the figures stale. combine returns the old ones while a new fetch runs.
    clock.advance(1);
    QVERIFY(quota.combine(1000, 10000));  // the old figures meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 20000);
    QCOMPARE(quota.fetches(), 2);
    q = quota.combine(1000, 10000);
    QVERIFY(q && q->partial());
    // The failed part counts 0, leaving only own use.
    QCOMPARE(q->total(), 1000.0);
    QCOMPARE(testsupport::bearerPost(credential->workerUrl + u"/v1/test/switches"_s, credential->token,
                                     {{u"usage"_s, QJsonValue::Null}}),
             200);

    // Shops of another account have no shared allowance: nothing is fetched.
    accountId = u"other-account"_s;
    // With another account no siblings match, so combine gives nothing and no fetch starts.
    QVERIFY(!quota.combine(1000, 10000));
    QTest::qWait(50);
    QCOMPARE(quota.fetches(), 2);

    // Disposed: a fetch that ends later changes nothing.
    accountId = account;
    // Advancing 120 s makes the figures stale so a fetch starts. Disposing before it ends must
    // keep changed at 2.
    clock.advance(120);
    QVERIFY(quota.combine(1000, 10000));
    quota.dispose();
    QTest::qWait(300);
    QCOMPARE(changed.count(), 2);
}

void TestSharedQuota::note_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestSharedQuota::note()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    // 1234.4 rounds to 1,234 in the tooltip, which names each sibling with its use.
    const SharedQuota all{3000, 10000, {{u"5"_s, u"沐光"_s, 1234.4}, {u"6"_s, u"森林"_s, 10}}};
    widgets::SharedQuotaNote full(all);
    QVERIFY(!full.showsPartial());
    QCOMPARE(full.summaryText()->text(), all.summary());
    QCOMPARE(full.summaryText()->toolTip(), u"其他官方帳號：沐光 1,234、森林 10"_s);

    const SharedQuota some{3000, 10000, {{u"5"_s, u"沐光"_s, 1234.4}, {u"6"_s, u"森林"_s, std::nullopt}}};
    widgets::SharedQuotaNote partial(some);
    QVERIFY(partial.showsPartial());
    // An unread part is listed as unavailable in the tooltip instead of as 0.
    QCOMPARE(partial.summaryText()->toolTip(), u"其他官方帳號：沐光 1,234、森林（無法取得）"_s);

    // Screenshots are saved only when the directory variable is set.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette pal = frame.palette();
        pal.setColor(QPalette::Window, theme::AppTheme::scheme().surface);
        frame.setPalette(pal);
        auto *layout = new QVBoxLayout(&frame);
        layout->addWidget(new widgets::SharedQuotaNote(all));
        layout->addWidget(new widgets::SharedQuotaNote(some));
        frame.resize(640, 260);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QDir().mkpath(dir);
        QVERIFY(frame.grab().save(dir + (dark ? u"/shared_quota_note_dark.png"_s : u"/shared_quota_note_light.png"_s)));
    }
    // The theme is reset to light so the next row or test starts the same way.
    theme::AppTheme::instance()->setDark(false, false);
}

void TestSharedQuota::noteNamesTheLimit_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("sentence");
    // At 10000, the free allowance, the sentence gives no limit clause. Any other limit is named
    // with its formatted number.
    const QString free = u"同一個 Cloudflare 帳號的官方帳號共用每天 10,000 Neurons 免費額度；"_s;
    QTest::newRow("the free allowance") << 10000.0 << free + u"用完時 AI 會依『AI 使用順序』改用下一個模型。"_s;
    QTest::newRow("a higher limit")
        << 20000.0 << free + u"本官方帳號的每日上限是 20,000 Neurons，用到上限時 AI 會依『AI 使用順序』改用下一個模型。"_s;
    QTest::newRow("a lower limit")
        << 5000.0 << free + u"本官方帳號的每日上限是 5,000 Neurons，用到上限時 AI 會依『AI 使用順序』改用下一個模型。"_s;
}

// The summary counts against the shop's own limit; the sentence under it
// says which limit that is whenever it is not the free allowance.
void TestSharedQuota::noteNamesTheLimit()
{
    QFETCH(double, limit);
    QFETCH(QString, sentence);
    const SharedQuota quota{3000, limit, {{u"5"_s, u"沐光"_s, 1200}}};
    widgets::SharedQuotaNote note(quota);
    // Collects every text but the summary. There must be exactly one, and it must be the limit
    // sentence.
    QStringList texts;
    for (auto *t : note.findChildren<kit::Text *>())
        if (t != note.summaryText())
            texts << t->text();
    QCOMPARE(texts, QStringList{sentence});
    // The summary counts against this shop's own limit, formatted the same way.
    QVERIFY(note.summaryText()->text().contains(u"／"_s + SharedQuota::_fmt(limit) + u" Neurons"_s));
}

QTEST_MAIN(TestSharedQuota)
#include "tst_shared_quota.moc"
