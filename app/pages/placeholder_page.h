#pragma once

#include "core/nav_registry.h"

#include <QPointer>
#include <QWidget>

namespace core {
class WorkspaceController;
}
namespace kit {
class PageBody;
class PageHeader;
} // namespace kit

namespace pages {

// A page of the shell that is not built yet: its frame with a short notice.
// Pages with sections take the section the shell hands them.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                    QWidget *parent = nullptr);

    core::NavPage page() const { return m_page; }
    const QString &section() const { return m_section; }
    void setSection(const QString &section);

protected:
    bool event(QEvent *event) override;

private:
    void updateTitle();

    core::NavPage m_page;
    QString m_section;
    kit::PageHeader *m_header;
    kit::PageBody *m_body;
    QWidget *m_notice;
    QPointer<core::WorkspaceController> m_controller;
    // Until the settings page lands, its account section shows the shop blocks.
    QPointer<QWidget> m_shopBlocks;
};

// The page element for an entry: the page, wrapped in the cloud guard where
// the page needs the shop's Worker.
QWidget *createPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                    QWidget *parent = nullptr);
// Whether an element made by createPage also shows that section of its page
// (the shell then only tells it the section) or must be made anew.
bool keepsElement(QWidget *element, core::NavPage page, const QString &section);
// The page inside an element made by createPage.
PlaceholderPage *pageOf(QWidget *element);
// "page." + the page's name.
QString pageKey(core::NavPage page);
QString pageTitle(core::NavPage page);

} // namespace pages
