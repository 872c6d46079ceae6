#pragma once

#include <QString>
#include <QStringList>

namespace models {

// Which permissions each of the four roles holds.
struct Roles {
    // The owner holds every permission, named in the table or not; a role
    // without a row holds none.
    static bool can(const QString &role, const QString &permission);
    // The permissions of a role's row (empty for the owner, who needs none).
    static QStringList permissionsOf(const QString &role);
    // The names pages and the navigation registry ask about.
    static QStringList allPermissions();
};

} // namespace models
