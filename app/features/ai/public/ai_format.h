#pragma once

#include "core/clock.h"

#include <QString>

#include <optional>

// The AI screens' formatters (also used for the times of webhook deliveries
// and on the dashboard).
namespace widgets {

// "yyyy/MM/dd HH:mm" in local time; "—" for none, 0 or less.
QString fmtUnix(std::optional<qint64> unixSeconds);
// "剛剛", "n 分鐘前", "n 小時前", "n 天前", else the local date "yyyy/MM/dd";
// "—" for none, 0 or less.
QString fmtAgo(std::optional<qint64> unixSeconds, const core::Clock &clock = *core::Clock::system());
// Grouped by thousands: whole from 100 up and for whole amounts, else at
// most one decimal ("12.5", "1,235").
QString fmtNeurons(double neurons);
// "US$ 0", four decimals below 0.01, three below 1, else "#,##0.00".
QString fmtUsd(double usd);
// A share in per cent without the sign: one decimal below 10, none from 10 up.
QString fmtPercent(double percent);

// The next reset of the Workers AI allowance in Taipei time, short (a row of
// the usage card) and long (its tooltip); without a time the daily 08:00.
QString resetShortText(std::optional<qint64> resetAt, const core::Clock &clock = *core::Clock::system());
QString resetText(std::optional<qint64> resetAt, const core::Clock &clock = *core::Clock::system());

} // namespace widgets
