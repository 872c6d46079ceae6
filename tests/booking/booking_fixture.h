#pragma once

// The stand-in's demo salon for the booking dialogs' tests: started once,
// signed in as the owner and as a member who sees only their own bookings
// (the front desk made staff), with a small catalogue of its
// own (two staff, a cut that takes one of them, a consultation for two
// without resources) open 10:00 to 13:00 every day.
#include "core/api_errors.h"
#include "features/booking/data/booking_store.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace bookingtest {

constexpr int kWaitMs = 20000;

class Shop
{
public:
    // Empty on success, else what went wrong.
    QString start();
    void stop();
    // Back to the small catalogue with no bookings and no switches.
    bool reset();

    bool sql(const QString &statement) const;
    bool putKv(const QString &name, const QByteArray &json) const;
    // A booking on the day `days` after Taipei today at "HH:mm"; its id, or 0.
    qint64 addBooking(int days, const QString &time, int minutes, const QString &status, qint64 serviceId,
                      std::optional<qint64> resourceId, int quantity = 1, const QString &extra = {}) const;
    std::optional<QString> bookingColumn(qint64 id, const QString &column) const;

    testsupport::StandinProcess &standin() { return *m_standin; }
    testsupport::Member owner;
    testsupport::Member staff;

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
};

// The store's answer of one call, or none when it did not come in time.
template <typename T>
std::optional<core::ApiResult<T>> wait(const std::function<void(std::function<void(const core::ApiResult<T> &)>)> &start,
                                       int limitMs = kWaitMs)
{
    std::optional<core::ApiResult<T>> out;
    start([&](const core::ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, limitMs))
        return std::nullopt;
    return out;
}

// "yyyy-MM-dd" of the day `days` after Taipei today.
QString dayText(int days);

// Loads the store's catalogue; false when it did not load in time.
bool loadMeta(core::BookingData &store);

// The base of the booking section tests: one stand-in with the demo salon as
// seeded and its owner signed in. The seeded rows a test changes are kept at
// the start and put back before each case, with no switches left on.
class SectionTest : public QObject
{
protected:
    // Call from initTestCase: starts the stand-in and keeps the seeded rows
    // named; signs in the front desk too when asked.
    void startSalon(const QStringList &kept, bool frontDesk = false);
    // The members' shop status read again (after the stored one changed).
    void refreshCloud();
    // The Worker version the shop's status reports and the one the account
    // server recorded ("-": none).
    void setVersions(const QString &status, const QString &recorded) const;
    // The owner signed in anew into m, the shop's status read; false when
    // the status did not come.
    bool signInOwner(testsupport::Member &m) const;
    // Call from init: no switches (nor the rows named), the kept rows as seeded.
    void restoreSeeded(const QStringList &alsoCleared = {});
    void clearRows(const QStringList &alsoCleared) const;
    // Call from cleanup: closes the kit dialogs left open, goes back to the
    // light theme, drops the store and turns the switches (and the rows named)
    // off.
    void closeAll(const QStringList &alsoCleared = {});
    // Call from cleanupTestCase.
    void stopSalon();

    void newStore();
    // A store of the owner's with the catalogue loaded (a warning when it did not).
    std::unique_ptr<core::BookingData> loadedStore() const;
    void putKv(const QString &name, const QString &json) const;
    void setSwitches(const QByteArray &json) const;
    void putSettings(const QByteArray &json) const { putKv(QStringLiteral("settings"), QString::fromUtf8(json)); }
    // Call from init: a shown window of that size whose column takes the
    // sections placed in it; closeAll drops it.
    void openWindow(int width, int height);
    void place(QWidget *section) const;
    // The stored row's text, or empty when there is none.
    QString storedJson(const QString &name) const;
    QJsonArray storedList(const QString &name) const;
    QJsonObject storedObject(const QString &name) const;
    // "name:sort,…" of the stored list in its order.
    QString storedSorts(const QString &name) const;
    QString seeded(const QString &name) const { return m_seeded.value(name); }

    std::unique_ptr<testsupport::StandinProcess> m_standin;
    testsupport::Member m_owner;
    testsupport::Member m_frontdesk;
    std::unique_ptr<core::BookingData> m_store;
    std::unique_ptr<QWidget> m_window;

private:
    QHash<QString, QString> m_seeded;
};

} // namespace bookingtest
