#pragma once

// What the home page's setup checklist knows of a shop: the facts the cloud
// status tells, and what each probe of the Worker says. A reply of another
// shape tells nothing (none), never a wrong fact.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace models::setup {

// Checklist key → done.
using Facts = QMap<QString, bool>;

// The checklist's keys, in its order.
const QStringList &keys();

// The flags of the status's "setup" object, for the checklist's keys; other
// values are skipped.
Facts factsFromStatus(const QJsonObject &status);

// What each probe's reply says; none when the reply has another shape.
std::optional<bool> kbDone(const QJsonObject &reply);
std::optional<bool> listNotEmpty(const QJsonObject &reply);  // services, hours
std::optional<bool> richMenuDone(const QJsonObject &reply);
std::optional<bool> notifyDone(const QJsonObject &reply);

} // namespace models::setup
