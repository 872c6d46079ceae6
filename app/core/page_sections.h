#pragma once

// The sections of the pages that have them, and the phone layout's tabs. The
// value names are the sections of the navigation ids ("bookings.calendar"
// opens BookingSection::calendar), so the names below are that contract.

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace core {

enum class BookingSection { calendar, list, waitlist, services, addons, resources, hours, rules, form, reminders };
enum class AiSection { kb, misses, prompt, tester, settings };
enum class SettingsSection { shop, replyRules, autoReply, notify, members, webhooks, backup, line, cloud, account };
enum class CustomersSection { list, broadcast };
enum class InboxSection { conversations, canned };
enum class MobileTab { today, inbox, bookings, me };

template <typename E>
struct SectionNames;

template <>
struct SectionNames<BookingSection> {
    static constexpr std::array<const char *, 10> names{
        "calendar", "list", "waitlist", "services", "addons", "resources", "hours", "rules", "form", "reminders"};
};
template <>
struct SectionNames<AiSection> {
    static constexpr std::array<const char *, 5> names{"kb", "misses", "prompt", "tester", "settings"};
};
template <>
struct SectionNames<SettingsSection> {
    static constexpr std::array<const char *, 10> names{
        "shop", "replyRules", "autoReply", "notify", "members", "webhooks", "backup", "line", "cloud", "account"};
};
template <>
struct SectionNames<CustomersSection> {
    static constexpr std::array<const char *, 2> names{"list", "broadcast"};
};
template <>
struct SectionNames<InboxSection> {
    static constexpr std::array<const char *, 2> names{"conversations", "canned"};
};
template <>
struct SectionNames<MobileTab> {
    static constexpr std::array<const char *, 4> names{"today", "inbox", "bookings", "me"};
};

// The value's name, e.g. "replyRules".
template <typename E>
QString sectionName(E value)
{
    return QLatin1StringView(SectionNames<E>::names.at(static_cast<std::size_t>(value)));
}

// The value with that exact name, or none.
template <typename E>
std::optional<E> sectionFromName(QStringView name)
{
    const auto &names = SectionNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1StringView(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every value, in declaration order.
template <typename E>
QList<E> sectionValues()
{
    QList<E> out;
    for (std::size_t i = 0; i < SectionNames<E>::names.size(); ++i)
        out.append(static_cast<E>(i));
    return out;
}

} // namespace core
