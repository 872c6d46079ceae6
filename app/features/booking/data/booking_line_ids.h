#pragma once

// Lists of LINE user ids (people to notify, a resource's staff): splitting,
// cleaning, counting and checking them as typed or stored.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace booking {

struct LineUserIds {
    static const QRegularExpression &pattern();
    static bool isSeparator(QChar c);
    // Trimmed ids in order, duplicates kept.
    static QStringList split(const QString &text);
    // The ids in order, each once.
    static QStringList distinct(const QString &text);
    // Distinct ids joined with ","; the stored form.
    static QString normalize(const QString &text);
    static QStringList invalid(const QString &text);
    static int count(const QString &text);
    static std::optional<QString> validate(const QString &text, int maximum);
    // The message for a list longer than maximum.
    static QString tooMany(int maximum, int count);
};

} // namespace booking
