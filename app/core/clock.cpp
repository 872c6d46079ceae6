#include "core/clock.h"

namespace core {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

Clock *Clock::system()
{
    static SystemClock clock;
    return &clock;
}

} // namespace core
