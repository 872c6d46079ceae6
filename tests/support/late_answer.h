#pragma once

// Race tests: an answer held at the server (StandinProcess::holdNext, or a
// CannedHttpServer response with `held`) is let go once the newer one has
// applied; these wait until it has been written out and the console has
// dealt with it, so the check after them sees what the late answer did.
#include "core/net/open_exchanges.h"
#include "canned_http_server.h"
#include "standin_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>
#include <QThreadPool>

namespace testsupport {

inline constexpr int kLateAnswerWaitMs = 20000;

// Every exchange of the console's clients ended and every answer read off
// the UI thread came back to it: each answer, late ones too, handed to its
// caller or dropped.
inline bool consoleAnswersHandled(int timeoutMs = kLateAnswerWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!QTest::qWaitFor([] { return core::net::openExchanges() == 0; }, int(deadline.remainingTime())))
            return false;
        // Answers parsed in the background come back as events.
        if (!QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime())))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (core::net::openExchanges() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0)
            return true;
    }
    return false;
}

// Waits until the held answer of `route` is being held.
inline bool answerHeld(const StandinProcess &standin, const QString &route, int timeoutMs = kLateAnswerWaitMs)
{
    return QTest::qWaitFor([&] { return standin.holding(route); }, timeoutMs);
}

// Lets the held answer of `route` go, waits until it has been written out
// and then until the console has dealt with it. Two answers of one request
// path can be held at once under "GET /v1/x" and "/v1/x"; the stand-in
// counts both under the longer one, named as `countedAs`.
inline bool releaseLateAnswer(const StandinProcess &standin, const QString &route,
                              const QString &countedAs = {}, int timeoutMs = kLateAnswerWaitMs)
{
    const QString counted = countedAs.isEmpty() ? route : countedAs;
    const int before = standin.answersSent(counted);
    if (!standin.release(route))
        return false;
    return QTest::qWaitFor([&] { return standin.answersSent(counted) > before; }, timeoutMs)
        && consoleAnswersHandled(timeoutMs);
}

// The same for the answers a CannedHttpServer holds back: all of them go,
// oldest first.
inline bool releaseHeldAnswers(CannedHttpServer &server, int timeoutMs = kLateAnswerWaitMs)
{
    const int held = server.heldCount();
    const int before = server.answersSent();
    server.releaseHeld();
    return held > 0 && QTest::qWaitFor([&] { return server.answersSent() >= before + held; }, timeoutMs)
        && consoleAnswersHandled(timeoutMs);
}

} // namespace testsupport
