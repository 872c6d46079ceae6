// Every page of the shell, in one list. Each page describes itself in one
// function beside its widget (its PageDefinition); adding a page is its own files,
// the declaration of that function and its place in the list below.
#include "pages/page_registry.h"

namespace pages {

PageDefinition dashboardPageDefinition();
PageDefinition reportsPageDefinition();
PageDefinition inboxPageDefinition();
PageDefinition customersPageDefinition();
PageDefinition bookingsPageDefinition();
PageDefinition staffPageDefinition();
PageDefinition knowledgePageDefinition();
PageDefinition richMenuPageDefinition();
PageDefinition settingsPageDefinition();

QList<PageDefinition> registeredPages()
{
    return {dashboardPageDefinition(), reportsPageDefinition(), inboxPageDefinition(), customersPageDefinition(), bookingsPageDefinition(),
            staffPageDefinition(),     knowledgePageDefinition(), richMenuPageDefinition(), settingsPageDefinition()};
}

} // namespace pages
