#pragma once

#include <QString>

#include <optional>

namespace models::customers {

// The one birthday check of adding and editing a customer. A typed birthday
// ("1990/5/2", " 5-20 ") becomes its stored form ("1990-05-02", "05-20"):
// month 1–12, day 1–31, an optional four-digit year; "" clears it. None for
// anything else.
std::optional<QString> normBirthday(const QString &typed);

// As normBirthday, except that the birthday already stored passes unchanged:
// a record saved by an older console or the Worker can always be saved again.
std::optional<QString> checkBirthday(const QString &typed, const QString &stored);

// Shown under the birthday input when the check fails.
QString birthdayErrorText();

} // namespace models::customers
