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

// One page of the shell: adding a page is its file, its widget folder and
// one row here.
struct PageRow {
    core::NavPage page = core::NavPage::dashboard;
    // The page key is "page." + name.
    QString name;
    QString title;
    // What the cloud guard shows while it stands in front of the page.
    kit::Icon guardIcon = kit::Icon::dashboard;
    QStringList guardLines;
    // The guard's title when it is not the page's.
    QString guardTitle;
    // The header's icon when it is not the group's.
    std::optional<kit::Icon> headerIcon;
    // A section of its page that stands as a page of its own.
    std::optional<QString> ownSection;
    // Shown behind the cloud guard: the page needs the shop's Worker.
    bool needsWorker = false;
    // The record request the page takes for its shop (a conversation, a booking).
    core::OpenRequest &(*openRequest)() = nullptr;
    // The page widget; it implements ShellPage.
    std::function<QWidget *(const PageContext &)> make;
};

const QList<PageRow> &pageRows();
// The row that shows that section of the page.
const PageRow &pageRow(core::NavPage page, const QString &section);
// "page." + the page's name.
QString pageKey(core::NavPage page);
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
