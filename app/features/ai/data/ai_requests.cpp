// The JSON forms of what the AI pages send: kept apart from the readers of
// the Worker's answers (ai.cpp and the files beside it).
#include "features/ai/data/ai.h"

using namespace Qt::StringLiterals;

namespace models {

QJsonObject KbDoc::Changes::toJson() const
{
    QJsonObject o;
    if (title)
        o.insert("title"_L1, *title);
    if (content)
        o.insert("content"_L1, *content);
    if (status)
        o.insert("status"_L1, *status);
    return o;
}

QJsonObject AiSettings::changedSettingsJson(const AiSettings &saved) const
{
    const QJsonObject before = saved.toSettingsJson();
    QJsonObject out;
    const QJsonObject all = toSettingsJson();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key() == "enabled"_L1)
            continue;
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace models
