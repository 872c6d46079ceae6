#pragma once

// Waiting in tests: for a call's answer, and for a fixture's state where the
// fixture cannot return early (it hands back what it made).

#include "core/api_errors.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <optional>

namespace testsupport {

inline constexpr int kAnswerWaitMs = 20000;

// Makes a call that answers through a callback bound to a context object
// and waits for the answer; none when it does not come within ms.
template <typename T>
std::optional<core::ApiResult<T>> waitFor(
    const std::function<void(QObject *, std::function<void(const core::ApiResult<T> &)>)> &call,
    int ms = kAnswerWaitMs)
{
    std::optional<core::ApiResult<T>> out;
    QObject context;
    call(&context, [&out](const core::ApiResult<T> &r) { out = r; });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, ms))
        return std::nullopt;
    return out;
}

// Waits for done(); when it does not hold within ms the running test fails
// with `what` (at the caller's line), and false comes back.
template <typename F>
bool waitOrFail(F done, int ms, const char *what, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (QTest::qWaitFor(done, ms))
        return true;
    QTest::qFail(what, file, line);
    return false;
}

} // namespace testsupport
