/*
 * Turns the definitions from registeredPages() into three views built once: the definitions
 * themselves, the navigation catalog of entries and section names, and the shell's rows, one per
 * page plus one per section that has its own element. The build runs inside a function-local
 * static on first read and stops the program with qFatal on a duplicate id or place, a missing
 * group, entry or factory, or section values out of order. createPage tags each element with the
 * address of its row, and keepsElement compares that address with the row pageRow picks, so an
 * element is reused only when the same row would show the section.
 */
#include "pages/page_registry.h"

#include "features/shared/cloud_guard.h"

#include <QSet>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pages {

// The one list of pages (page_list.cpp).
QList<PageDefinition> registeredPages();

namespace {

// What the definitions give the navigation registry and the shell, made once.
struct Registry {
    QList<PageDefinition> definitions;
    core::NavCatalog catalog;
    QList<PageRow> rows;
};

PageRow rowOf(const PageDefinition &definition, const PageElement &element, const QString &fallbackTitle)
{
    PageRow row;
    row.page = definition.id;
    row.name = definition.id.name();
    // An empty element title takes the fallback: for a page's own row that is its first section's
    // label, for a section element its own label.
    row.title = element.title.isEmpty() ? fallbackTitle : element.title;
    row.guardIcon = element.guardIcon;
    row.guardLines = element.guardLines;
    row.guardTitle = element.guardTitle;
    row.headerIcon = definition.headerIcon;
    row.needsWorker = element.needsWorker;
    row.openRequest = definition.openRequest;
    row.make = element.make;
    return row;
}

core::NavEntry entryOf(const PageDefinition &definition, const PageSection &s)
{
    core::NavEntry e;
    e.id = s.id;
    e.group = s.group;
    e.label = s.label;
    e.icon = s.icon;
    e.page = definition.id;
    e.description = s.description;
    e.keywords = s.keywords;
    e.sectionOverride = s.section;
    e.permissions = s.permissions;
    return e;
}

// A mistake here would show as a page that cannot be reached or opens the
// wrong section, so it stops the program at its first read instead.
Registry build(QList<PageDefinition> definitions)
{
    Registry r;
    // Entries paired with their place, sorted after the loop so the catalog follows place rather
    // than definition order.
    QList<std::pair<int, core::NavEntry>> placed;
    QSet<QString> ids;
    QSet<int> places;
    for (const PageDefinition &definition : definitions) {
        if (definition.sections.isEmpty() || !definition.element.make)
            qFatal("page %s registered without an entry or a factory", qPrintable(definition.id.name().toString()));
        QStringList names;
        r.rows.append(rowOf(definition, definition.element, definition.sections.first().label));
        for (const PageSection &s : definition.sections) {
            const core::NavEntry e = entryOf(definition, s);
            if (ids.contains(e.id) || places.contains(s.place))
                qFatal("entry %s registered twice or at a taken place", qPrintable(e.id));
            if (!core::AppNavRegistry::groupOf(e))
                qFatal("entry %s names no sidebar group", qPrintable(e.id));
            // Section names follow the page's enumeration, value by value.
            if (s.value >= 0) {
                // Example: sections valued 0, 1, 2 append their names in that order; a section
                // valued 2 when only one name is stored (names.size() is 1) is fatal. Sections
                // valued -1 are skipped and add no name.
                if (s.value != names.size())
                    qFatal("sections of page %s out of their enumeration's order", qPrintable(definition.id.name().toString()));
                names.append(e.section());
            }
            if (s.element) {
                PageRow own = rowOf(definition, *s.element, s.label);
                own.ownSection = e.section();
                r.rows.append(own);
            }
            ids.insert(e.id);
            places.insert(s.place);
            placed.append({s.place, e});
        }
        if (!names.isEmpty())
            r.catalog.sections.append({definition.id, names});
    }
    // stable_sort keeps the insertion order of equal places, though a duplicate place has already
    // failed above.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : placed)
        r.catalog.entries.append(p.second);
    r.definitions = std::move(definitions);
    return r;
}

const Registry &registry()
{
    // Function-local static: built on the first call with thread-safe initialization, so every
    // reference handed out stays valid for the program's life.
    static const Registry r = build(registeredPages());
    return r;
}

const core::NavCatalog &navCatalog()
{
    return registry().catalog;
}

// The navigation registry below reads the pages from here. Installing it as
// this library loads sets one pointer in the core library, which the loader
// has set up first; the pages themselves register on the first read.
[[maybe_unused]] const bool kNavSourceInstalled = (core::AppNavRegistry::setSource(&navCatalog), true);

// Property under which createPage stores the address of the row that made an element.
constexpr const char *kElementRow = "ravoskPageRow";

} // namespace

const QList<PageDefinition> &pageDefinitions()
{
    return registry().definitions;
}

const QList<PageRow> &pageRows()
{
    return registry().rows;
}

const PageRow &pageRow(core::NavPage page, const QString &section)
{
    const PageRow *general = nullptr;
    // A row with an ownSection equal to the section wins; otherwise the first row of the page
    // without ownSection. An empty optional never compares equal to a string, so general rows
    // match only through the fallback.
    for (const PageRow &row : pageRows()) {
        if (row.page != page)
            continue;
        if (row.ownSection == section)
            return row;
        if (!row.ownSection && !general)
            general = &row;
    }
    // build adds one row without ownSection for each definition, so every registered page has a
    // general row.
    Q_ASSERT(general);
    return *general;
}

QString pageTitle(core::NavPage page)
{
    return pageRow(page, {}).title;
}

QWidget *createPage(const PageRow &row, const PageContext &context, QWidget *parent)
{
    QWidget *page = row.make(context);
    QWidget *element = page;
    // With needsWorker the guard receives both the page and the parent; otherwise the page itself
    // is reparented. Either way the returned element carries the row tag.
    if (row.needsWorker) {
        element = new widgets::CloudGuard(context.ws, row.guardIcon,
                                          row.guardTitle.isEmpty() ? row.title : row.guardTitle, row.guardLines, page,
                                          parent,
                                          context.openWizard);
    } else {
        page->setParent(parent);
    }
    // The address stays valid because rows live in the static registry and are never changed after
    // build.
    element->setProperty(kElementRow, QVariant::fromValue(quintptr(&row)));
    return element;
}

bool keepsElement(QWidget *element, core::NavPage page, const QString &section)
{
    if (!element)
        return false;
    // An element without the property reads as 0, which matches no row's address.
    return element->property(kElementRow).value<quintptr>() == quintptr(&pageRow(page, section));
}

ShellPage *pageOf(QWidget *element)
{
    if (auto *page = dynamic_cast<ShellPage *>(element))
        return page;
    // A guard is looked through to its child, so the shell reaches the page whichever way
    // createPage wrapped it.
    if (auto *guard = qobject_cast<widgets::CloudGuard *>(element))
        return dynamic_cast<ShellPage *>(guard->child());
    return nullptr;
}

} // namespace pages
