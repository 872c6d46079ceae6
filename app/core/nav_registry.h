#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QLatin1StringView>

#include <functional>
#include <optional>
#include <string_view>

namespace core {

// A page of the home shell, known by its name (its page key is "page." +
// name). Only names live here; what a page is, opens and needs is registered
// by the page itself. A page added later names itself beside its widget:
//   inline constexpr core::NavPage giftCards{"giftCards"};
class NavPage
{
public:
    constexpr NavPage() = default;
    explicit constexpr NavPage(const char *name) : m_name(name) {}

    QLatin1StringView name() const { return QLatin1StringView(m_name); }
    friend constexpr bool operator==(NavPage a, NavPage b) { return std::string_view(a.m_name) == b.m_name; }

    // The nine pages the shell started with.
    static const NavPage dashboard;
    static const NavPage reports;
    static const NavPage inbox;
    static const NavPage customers;
    static const NavPage bookings;
    static const NavPage staff;
    static const NavPage knowledge;
    static const NavPage richMenu;
    static const NavPage settings;

private:
    const char *m_name = "dashboard";
};

inline constexpr NavPage NavPage::dashboard{"dashboard"};
inline constexpr NavPage NavPage::reports{"reports"};
inline constexpr NavPage NavPage::inbox{"inbox"};
inline constexpr NavPage NavPage::customers{"customers"};
inline constexpr NavPage NavPage::bookings{"bookings"};
inline constexpr NavPage NavPage::staff{"staff"};
inline constexpr NavPage NavPage::knowledge{"knowledge"};
inline constexpr NavPage NavPage::richMenu{"richMenu"};
inline constexpr NavPage NavPage::settings{"settings"};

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

// What the pages register: every entry in registry order, and for each page
// that switches among sections their names in the order of its section
// enumeration.
struct NavCatalog {
    struct Sections {
        NavPage page = NavPage::dashboard;
        QStringList names;
    };
    QList<NavEntry> entries;
    QList<Sections> sections;
};

// The entries the pages registered and the 8 groups of the sidebar.
class AppNavRegistry
{
public:
    static const QList<NavEntry> &entries();
    static const QList<NavGroup> &groups();
    static std::optional<NavEntry> byId(QStringView id);
    static std::optional<NavGroup> groupOf(const NavEntry &entry);
    // The section names of a page, in the order of its enumeration; empty for
    // a page without sections.
    static QStringList sectionsOf(NavPage page);

    // The pages register from the layer above, which installs its catalogue
    // here as it loads (a plain pointer, so there is no order of
    // initialisation to get wrong); it is read on first use.
    using Source = const NavCatalog &(*)();
    static void setSource(Source source);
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
