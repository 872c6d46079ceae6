#pragma once

// A reader the AI records share beside those of ai.h: the lists of the
// Worker's answers. Private to the AI's data.

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

namespace models::ai_read {

// A list that may be missing; present but no list fails.
bool listOrMissing(const QJsonObject &o, QLatin1StringView key, QJsonArray &out, QString *error);

} // namespace models::ai_read
