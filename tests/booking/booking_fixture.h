#pragma once

// The stand-in's demo salon for the booking dialogs' tests: started once,
// signed in as the owner and as a member who sees only their own bookings
// (the front desk made staff), with a small catalogue of its
// own (two staff, a cut that takes one of them, a consultation for two
// without resources) open 10:00 to 13:00 every day.
#include "core/api_errors.h"
#include "session_fixture.h"
#include "standin_process.h"

#include <QDateTime>
#include <QString>
#include <QTest>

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

} // namespace bookingtest
