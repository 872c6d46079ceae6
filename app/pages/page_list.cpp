// Every page of the shell, in one list. Each page describes itself in one
// function beside its widget (its PageSpec); adding a page is its own files,
// the declaration of that function and its place in the list below.
#include "pages/page_registry.h"

namespace pages {

PageSpec dashboardPageSpec();
PageSpec reportsPageSpec();
PageSpec inboxPageSpec();
PageSpec customersPageSpec();
PageSpec bookingsPageSpec();
PageSpec staffPageSpec();
PageSpec knowledgePageSpec();
PageSpec richMenuPageSpec();
PageSpec settingsPageSpec();

QList<PageSpec> registeredPages()
{
    return {dashboardPageSpec(), reportsPageSpec(), inboxPageSpec(), customersPageSpec(), bookingsPageSpec(),
            staffPageSpec(),     knowledgePageSpec(), richMenuPageSpec(), settingsPageSpec()};
}

} // namespace pages
