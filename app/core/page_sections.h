#pragma once

// The sections of the pages that have them, and the phone layout's tabs. A
// section's name is the section of its navigation id ("bookings.calendar"
// opens BookingSection::calendar); the names are registered with the page,
// in the order of its enumeration, so they are written once.

#include "core/nav_registry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace core {

enum class BookingSection { calendar, list, waitlist, services, addons, resources, hours, rules, form, reminders };
enum class AiSection { kb, misses, prompt, tester, settings };
enum class SettingsSection { shop, replyRules, autoReply, notify, members, webhooks, backup, line, cloud, account };
enum class CustomersSection { list, broadcast };
enum class InboxSection { conversations, canned };
enum class MobileTab { today, inbox, bookings, me };

// The page whose sections an enumeration names. A page added later keeps its
// enumeration and this one specialisation in its own header.
template <typename E>
struct SectionsPage;
template <>
struct SectionsPage<BookingSection> {
    static constexpr NavPage page = NavPage::bookings;
};
template <>
struct SectionsPage<AiSection> {
    static constexpr NavPage page = NavPage::knowledge;
};
template <>
struct SectionsPage<SettingsSection> {
    static constexpr NavPage page = NavPage::settings;
};
template <>
struct SectionsPage<CustomersSection> {
    static constexpr NavPage page = NavPage::customers;
};
template <>
struct SectionsPage<InboxSection> {
    static constexpr NavPage page = NavPage::inbox;
};

// The names of an enumeration's values, in declaration order.
template <typename E>
QStringList sectionNames()
{
    return AppNavRegistry::sectionsOf(SectionsPage<E>::page);
}

// The phone tabs are no page's sections: their names stand beside them.
template <>
inline QStringList sectionNames<MobileTab>()
{
    static const QStringList names{QStringLiteral("today"), QStringLiteral("inbox"), QStringLiteral("bookings"),
                                   QStringLiteral("me")};
    return names;
}

// The value's name, e.g. "replyRules".
template <typename E>
QString sectionName(E value)
{
    return sectionNames<E>().value(static_cast<qsizetype>(value));
}

// The value with that exact name, or none.
template <typename E>
std::optional<E> sectionFromName(QStringView name)
{
    const qsizetype i = sectionNames<E>().indexOf(name);
    if (i < 0)
        return std::nullopt;
    return static_cast<E>(i);
}

// Every value, in declaration order.
template <typename E>
QList<E> sectionValues()
{
    QList<E> out;
    for (qsizetype i = 0; i < sectionNames<E>().size(); ++i)
        out.append(static_cast<E>(i));
    return out;
}

} // namespace core
