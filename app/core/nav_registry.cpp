/*
 * Builds the navigation. Entries and per-page sections come from a catalog function set with
 * setSource(), and the groups are fixed here. NavView keeps the entries that a permission check
 * and a page's section offer allow, then shows only the groups that kept an entry. AppNav holds
 * one handler at a time. Reading the entries before setSource() aborts the program.
 */
#include "core/nav_registry.h"

#include "models/roles.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

namespace {

AppNavRegistry::Source g_source = nullptr;

const NavCatalog &catalog()
{
    if (!g_source)
        qFatal("the navigation registry was read before the pages registered");
    return g_source();
}

// lastTicket only grows, so each install gets a new ticket and a stale remove() cannot clear a
// newer handler.
struct NavHook {
    AppNav::Handler handler;
    quint64 ticket = 0;
    quint64 lastTicket = 0;
};

NavHook &hook()
{
    static NavHook instance;
    return instance;
}

} // namespace

// A set override wins; else the section is the text after the first dot, so "settings.line" gives
// "line" and an id with no dot gives an empty string.
QString NavEntry::section() const
{
    if (sectionOverride)
        return *sectionOverride;
    const qsizetype dot = id.indexOf(u'.');
    return dot < 0 ? QString() : id.mid(dot + 1);
}

bool pageOffersSection(NavPage page, QStringView section)
{
    const QStringList names = AppNavRegistry::sectionsOf(page);
    // A page that lists no sections offers every section.
    return names.isEmpty() || names.contains(section);
}

void AppNavRegistry::setSource(Source source)
{
    g_source = source;
}

const QList<NavEntry> &AppNavRegistry::entries()
{
    return catalog().entries;
}

QStringList AppNavRegistry::sectionsOf(NavPage page)
{
    for (const NavCatalog::Sections &s : catalog().sections) {
        if (s.page == page)
            return s.names;
    }
    return {};
}

const QList<NavGroup> &AppNavRegistry::groups()
{
    static const QList<NavGroup> list{
        {u"overview"_s, u"總覽"_s, u"space_dashboard_outline"_s, u"space_dashboard"_s},
        {u"service"_s, u"客服"_s, u"forum_outline"_s, u"forum"_s},
        {u"customers"_s, u"顧客"_s, u"people_outline"_s, u"people"_s},
        {u"bookings"_s, u"預約"_s, u"event_outline"_s, u"event"_s},
        {u"staff"_s, u"員工"_s, u"badge_outline"_s, u"badge"_s},
        {u"ai"_s, u"AI 客服"_s, u"auto_awesome_outline"_s, u"auto_awesome"_s},
        {u"line"_s, u"LINE 官方帳號"_s, u"chat_outline"_s, u"chat"_s},
        {u"settings"_s, u"設定"_s, u"settings_outline"_s, u"settings"_s},
    };
    return list;
}

std::optional<NavEntry> AppNavRegistry::byId(QStringView id)
{
    for (const NavEntry &e : entries()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

std::optional<NavGroup> AppNavRegistry::groupOf(const NavEntry &entry)
{
    for (const NavGroup &g : groups()) {
        if (g.id == entry.group)
            return g;
    }
    return std::nullopt;
}

NavView NavView::build(const Can &can, const Offers &offers)
{
    QList<NavEntry> visible;
    for (const NavEntry &e : AppNavRegistry::entries()) {
        // An entry with no permissions is always shown; otherwise one granted permission is
        // enough, and a null can grants none. A null offers skips the section check.
        const bool permitted = e.permissions.isEmpty()
            || std::any_of(e.permissions.begin(), e.permissions.end(),
                           [&](const QString &p) { return can && can(p); });
        if (permitted && (!offers || offers(e.page, e.section())))
            visible.append(e);
    }
    return NavView(std::move(visible));
}

NavView NavView::forRole(const QString &role)
{
    return build([role](const QString &permission) { return models::Roles::can(role, permission); });
}

std::optional<NavEntry> NavView::byId(QStringView id) const
{
    for (const NavEntry &e : m_entries) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

bool NavView::contains(QStringView id) const
{
    return byId(id).has_value();
}

QList<NavEntry> NavView::entriesOf(QStringView groupId) const
{
    QList<NavEntry> out;
    for (const NavEntry &e : m_entries) {
        if (e.group == groupId)
            out.append(e);
    }
    return out;
}

QList<NavGroup> NavView::groups() const
{
    QList<NavGroup> out;
    for (const NavGroup &g : AppNavRegistry::groups()) {
        // Groups keep their fixed order, and those with no visible entry are dropped.
        if (!entriesOf(g.id).isEmpty())
            out.append(g);
    }
    return out;
}

// position counts shown groups only: with staff hidden and every group before it shown, position 4
// is ai. A shown group always has an entry, so first() has something to return.
std::optional<QString> NavView::firstOf(qsizetype position) const
{
    const QList<NavGroup> shown = groups();
    if (position < 0 || position >= shown.size())
        return std::nullopt;
    return entriesOf(shown.at(position).id).first().id;
}

quint64 AppNav::install(Handler handler)
{
    NavHook &h = hook();
    h.handler = std::move(handler);
    // Replaces any earlier handler; remove() needs the returned ticket.
    h.ticket = ++h.lastTicket;
    return h.ticket;
}

void AppNav::remove(quint64 ticket)
{
    NavHook &h = hook();
    // Ticket 0 or a stale ticket does nothing.
    if (ticket == 0 || h.ticket != ticket)
        return;
    h.handler = {};
    h.ticket = 0;
}

bool AppNav::hasHandler()
{
    return static_cast<bool>(hook().handler);
}

bool AppNav::go(const QString &id)
{
    const NavHook &h = hook();
    // The id is checked against the full registry, not against a role's view.
    if (!h.handler || !AppNavRegistry::byId(id))
        return false;
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = h.handler;
    handler(id);
    return true;
}

} // namespace core
