#pragma once

#include "core/nav_registry.h"
#include "widgets/common/icons.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace core {
class NotificationWatcher;
class OpenRequest;
class WorkspaceController;
} // namespace core

namespace pages {

// What the shell asks of the page it shows. Every page widget the registry
// makes implements it.
class ShellPage
{
public:
    virtual ~ShellPage() = default;
    virtual core::NavPage navPage() const = 0;
    virtual QString section() const = 0;
    // Another entry of the same page was opened.
    virtual void setSection(const QString &section) = 0;
};

// Opens the cloud setup wizard over from's window; the shell hands it in.
using OpenWizard = std::function<void(QWidget *from, core::WorkspaceController *ws, const QString &shop, bool upgrade)>;

// What a page is made from.
struct PageContext {
    core::WorkspaceController *ws = nullptr;
    core::NotificationWatcher *notifier = nullptr;
    QString section;
    OpenWizard openWizard;
};

using PageFactory = std::function<QWidget *(const PageContext &)>;

// What the shell shows for a page, or for a section that stands as an
// element of its own.
struct PageElement {
    // Empty: the label of its entry (the page's first).
    QString title;
    // Shown behind the cloud guard: the page needs the shop's Worker.
    bool needsWorker = false;
    // What the guard shows while it stands in front of the page; its title
    // when it is not the element's.
    kit::Icon guardIcon = kit::Icon::dashboard;
    QString guardTitle;
    QStringList guardLines;
    // The page widget; it implements ShellPage.
    PageFactory make;
};

// One entry of a page: a place the sidebar, the palette and links open.
struct PageSection {
    // Its value in the page's section enumeration; -1 for a page without one.
    int value = -1;
    QString id;
    QString group;
    QString label;
    QString icon;
    QString description;
    QStringList keywords;
    // The section it opens when that is not the id's part after the ".".
    std::optional<QString> section;
    // Any one of them shows the entry; empty: every role.
    QStringList permissions;
    // Its place in the registry's order: sidebar rows within a group and the
    // palette's list follow it.
    int place = 0;
    // A section shown by an element of its own rather than by the page.
    std::optional<PageElement> element;
};

// One page of the shell, registered once by its feature (see page_list.cpp):
// the navigation entries, the palette's rows and the shell's rows all come
// from here.
struct PageDefinition {
    // Its page key is "page." + its name.
    core::NavPage id;
    // The header's icon when it is not the group's.
    std::optional<kit::Icon> headerIcon;
    PageElement element;
    // The record request the page takes for its shop (a conversation, a booking).
    core::OpenRequest &(*openRequest)() = nullptr;
    // Its entries; a page with a section enumeration lists them in its order.
    QList<PageSection> sections;
};

// Every registered page, in the order of the one list that registers them.
const QList<PageDefinition> &pageDefinitions();

// One element the shell shows, made from the definitions: a page, or a section of
// a page that stands as an element of its own.
struct PageRow {
    core::NavPage page = core::NavPage::dashboard;
    // The page key is "page." + name.
    QString name;
    QString title;
    kit::Icon guardIcon = kit::Icon::dashboard;
    QStringList guardLines;
    QString guardTitle;
    std::optional<kit::Icon> headerIcon;
    std::optional<QString> ownSection;
    bool needsWorker = false;
    core::OpenRequest &(*openRequest)() = nullptr;
    PageFactory make;
};

const QList<PageRow> &pageRows();
// The row that shows that section of the page.
const PageRow &pageRow(core::NavPage page, const QString &section);
// "page." + the page's name. Inline: the features that name their own page
// with it do not link the registry.
inline QString pageKey(core::NavPage page)
{
    return QStringLiteral("page.") + page.name();
}
QString pageTitle(core::NavPage page);

// The element the shell shows for a row: the page, behind the cloud guard
// when it needs the Worker. Remembers its row for keepsElement.
QWidget *createPage(const PageRow &row, const PageContext &context, QWidget *parent = nullptr);
// Whether an element made by createPage also shows that section of its page
// (the shell then only tells it the section) or must be made anew.
bool keepsElement(QWidget *element, core::NavPage page, const QString &section);
// The page inside an element made by createPage.
ShellPage *pageOf(QWidget *element);

} // namespace pages
