// The services section against the stand-in: the cards and the summary from
// the seeded salon, a move that puts only the services whose place changed,
// a switch that marks its card busy while its request runs, a delete the
// Worker refuses while bookings use the service. Screenshots when
// RAVOSK_SHOTS_DIR is set.
#include "core/booking_store.h"
#include "core/workspace_controller.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "widgets/booking/booking_services_tab.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {
constexpr int kWaitMs = 20000;
} // namespace

class TstServicesSection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void cardsAndSummary();
    void moveSendsOnlyChangedPlaces();
    void switchIsBusyWhileSaving();
    void deleteInUseOffersDisable();
    void screenshots();

private:
    std::unique_ptr<booking::BookingServicesTab> openTab(int width = 1400);
    void setSwitches(const QByteArray &json);
    // "name:sort,…" in the stored order.
    QString storedSorts() const;
    bool storedActive(qint64 id) const;

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    std::unique_ptr<core::BookingData> m_store;
    QString m_seeded;
};

void TstServicesSection::initTestCase()
{
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    const QString started = m_standin->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_owner = testsupport::signInMember(m_standin->baseUrl(), u"owner@example.com"_s, m_standin->demoPassword());
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'services'"_s, {});
    QVERIFY(json);
    m_seeded = *json;
}

void TstServicesSection::init()
{
    QVERIFY(m_standin->sql(u"DELETE FROM kv WHERE workspace_id = 1 AND name = 'switches'"_s));
    QString json = m_seeded;
    json.replace(u"'"_s, u"''"_s);
    QVERIFY(m_standin->sql(
        u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'services', '%1', 0)"_s.arg(json)));
    m_store = std::make_unique<core::BookingData>(m_owner.controller.get(), m_owner.api.get());
}

void TstServicesSection::cleanup()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *d = qobject_cast<kit::AppDialog *>(w))
            d->close();
    theme::AppTheme::instance()->setDark(false, false);
    m_store.reset();
}

void TstServicesSection::cleanupTestCase()
{
    m_owner.reset();
    m_standin.reset();
}

void TstServicesSection::setSwitches(const QByteArray &json)
{
    QString text = QString::fromUtf8(json);
    text.replace(u"'"_s, u"''"_s);
    QVERIFY(m_standin->sql(
        u"INSERT OR REPLACE INTO kv(workspace_id, name, json, updated_at) VALUES(1, 'switches', '%1', 0)"_s.arg(text)));
}

QString TstServicesSection::storedSorts() const
{
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'services'"_s, {});
    QStringList out;
    const QJsonArray list = QJsonDocument::fromJson(json.value_or(QString()).toUtf8()).array();
    for (const QJsonValue &v : list)
        out << v[u"name"].toString() + u':' + QString::number(v[u"sort"].toInteger());
    return out.join(u',');
}

bool TstServicesSection::storedActive(qint64 id) const
{
    const auto json = m_standin->sqlText(u"SELECT json FROM kv WHERE workspace_id = 1 AND name = 'services'"_s, {});
    const QJsonArray list = QJsonDocument::fromJson(json.value_or(QString()).toUtf8()).array();
    for (const QJsonValue &v : list)
        if (v[u"id"].toInteger() == id)
            return v[u"active"].toBool(true);
    return false;
}

std::unique_ptr<booking::BookingServicesTab> TstServicesSection::openTab(int width)
{
    auto tab = std::make_unique<booking::BookingServicesTab>(m_store.get());
    tab->resize(width, 1000);
    tab->show();
    if (!QTest::qWaitFor([&] { return m_store->loaded() && tab->model()->rowCount() > 0; }, kWaitMs))
        qWarning("the section did not load");
    return tab;
}

void TstServicesSection::cardsAndSummary()
{
    auto tab = openTab(1400);
    QCOMPARE(tab->model()->rowCount(), 5);
    QCOMPARE(tab->model()->service(0).name, u"女生剪髮"_s);
    QCOMPARE(tab->grid()->columns(), 3);
    QCOMPARE(tab->findChild<kit::Text *>(u"servicesCount"_s)->text(), u"5 項服務"_s);
    // Cards of one row share a height; the second row starts 16 below.
    const QRect a = tab->grid()->cardRect(0);
    const QRect c = tab->grid()->cardRect(2);
    QCOMPARE(a.height(), c.height());
    QCOMPARE(tab->grid()->cardRect(3).top(), a.bottom() + 1 + 16);
    tab->resize(700, 1000);
    QCOMPARE(tab->grid()->columns(), 2);
    tab->resize(500, 1000);
    QCOMPARE(tab->grid()->columns(), 1);
}

void TstServicesSection::moveSendsOnlyChangedPlaces()
{
    auto tab = openTab();
    QCOMPARE(storedSorts(), u"女生剪髮:0,染髮:10,燙髮:20,頭皮養護:30,髮質諮詢:40"_s);
    tab->move(1, -1);
    // The new order shows at once.
    QCOMPARE(tab->model()->service(0).name, u"染髮"_s);
    QVERIFY(QTest::qWaitFor([&] { return storedSorts().startsWith(u"女生剪髮:10,染髮:0"_s); }, kWaitMs));
    QCOMPARE(storedSorts(), u"女生剪髮:10,染髮:0,燙髮:20,頭皮養護:30,髮質諮詢:40"_s);
    // Outside the list nothing happens.
    tab->move(0, -1);
    QCOMPARE(tab->model()->service(0).name, u"染髮"_s);
}

void TstServicesSection::switchIsBusyWhileSaving()
{
    auto tab = openTab();
    setSwitches(R"({"booking_fault":{"mode":"delay","method":"PUT","path":"/v1/services/3","delay_ms":600}})");
    const Service s = tab->model()->service(2);
    QCOMPARE(*s.id, 3);
    tab->setActive(s, false);
    QVERIFY(tab->busyIds().contains(3));
    QVERIFY(QTest::qWaitFor([&] { return tab->busyIds().isEmpty(); }, kWaitMs));
    QVERIFY(!storedActive(3));
    QVERIFY(QTest::qWaitFor([&] { return !tab->model()->service(2).active; }, kWaitMs));
}

void TstServicesSection::deleteInUseOffersDisable()
{
    auto tab = openTab();
    setSwitches(R"({"booking_fault":{"mode":"in_use","method":"DELETE","path":"/v1/services/1"}})");
    tab->remove(tab->model()->service(0));
    QAbstractButton *ok = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ok = tab->window()->findChild<QAbstractButton *>(u"bookingConfirmOk"_s)), kWaitMs);
    ok->click();
    // Refused: the offer to switch it off instead.
    QAbstractButton *disable = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((disable = tab->window()->findChild<QAbstractButton *>(u"bookingInUseDisable"_s)), kWaitMs);
    QVERIFY(storedActive(1));
    disable->click();
    QVERIFY(QTest::qWaitFor([&] { return !storedActive(1); }, kWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return tab->busyIds().isEmpty(); }, kWaitMs));
}

void TstServicesSection::screenshots()
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        for (int width : {1400, 560}) {
            auto tab = openTab(width);
            tab->resize(width, width == 1400 ? 900 : 1800);
            QTest::qWait(300);
            QVERIFY(tab->grab().save(dir + u"/services-%1-%2.png"_s.arg(width).arg(tone)));
        }
    }
}

QTEST_MAIN(TstServicesSection)
#include "tst_services_section.moc"
