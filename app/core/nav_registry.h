#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace core {

// The nine pages of the home shell.
enum class NavPage { dashboard, reports, inbox, customers, bookings, staff, knowledge, richMenu, settings };

// A sidebar group. Icons are names that the sidebar maps to its drawings.
struct NavGroup {
    QString id;
    QString label;
    QString icon;
    QString selectedIcon;
};

// A place the console can open, named "area.section".
struct NavEntry {
    QString id;
    QString group;
    QString label;
    QString icon;
    NavPage page = NavPage::dashboard;
    QString description;
    QStringList keywords;
    std::optional<QString> sectionOverride;
    // Any one of them lets a user see the entry; empty: every role.
    QStringList permissions;

    // The section of its page it opens: the override, else the id after the first ".".
    QString section() const;
};

// Whether a page's section enumeration has a value of that name; pages
// without sections take any.
bool pageOffersSection(NavPage page, QStringView section);

// The fixed list of the 33 entries and 8 groups.
class AppNavRegistry
{
public:
    static const QList<NavEntry> &entries();
    static const QList<NavGroup> &groups();
    static std::optional<NavEntry> byId(QStringView id);
    static std::optional<NavGroup> groupOf(const NavEntry &entry);
};

// The entries one user may see, in registry order.
class NavView
{
public:
    using Can = std::function<bool(const QString &permission)>;
    using Offers = std::function<bool(NavPage page, QStringView section)>;

    NavView() = default;
    explicit NavView(QList<NavEntry> entries) : m_entries(std::move(entries)) {}

    // Entries whose permissions the user holds (or that need none) and whose
    // section the page offers.
    static NavView build(const Can &can, const Offers &offers = pageOffersSection);
    // The same for a role of the permission table.
    static NavView forRole(const QString &role);

    const QList<NavEntry> &entries() const { return m_entries; }
    std::optional<NavEntry> byId(QStringView id) const;
    bool contains(QStringView id) const;
    QList<NavEntry> entriesOf(QStringView groupId) const;
    // Groups in group order that have at least one visible entry.
    QList<NavGroup> groups() const;
    // The first visible entry of the group at that position of groups().
    std::optional<QString> firstOf(qsizetype position) const;

private:
    QList<NavEntry> m_entries;
};

// The program-wide way to open an entry by id. The home shell installs its
// handler when it starts; a newer shell may install before an older one is
// gone, so removal only takes away a handler that is still the caller's own.
class AppNav
{
public:
    using Handler = std::function<void(const QString &id)>;

    // Replaces any handler; the returned ticket identifies this installation.
    static quint64 install(Handler handler);
    // Removes the handler only while `ticket` is still the installed one.
    static void remove(quint64 ticket);
    static bool hasHandler();
    // False when no handler is installed or the id is no entry; otherwise the
    // handler gets the id (it checks permissions itself).
    static bool go(const QString &id);
};

} // namespace core
