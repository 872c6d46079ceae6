#pragma once

#include "core/nav_registry.h"
#include "pages/page_registry.h"

#include <QPointer>
#include <QList>

#include <functional>
#include <QWidget>

namespace core {
class WorkspaceController;
}
namespace kit {
class PageBody;
class PageHeader;
} // namespace kit

namespace pages {

class StoreSectionPage;

// A page of the shell that is not built yet: its frame with a short notice.
// Pages with sections take the section the shell hands them.
class PlaceholderPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    // Actions for the page's header, made once the page exists (so that
    // they can find what the page hands down).
    using HeaderActions = std::function<QList<QWidget *>(QWidget *page)>;

    PlaceholderPage(core::NavPage page, core::WorkspaceController *controller, const QString &section,
                    QWidget *parent = nullptr, const HeaderActions &actions = {}, OpenWizard openWizard = {});

    core::NavPage page() const { return m_page; }
    core::NavPage navPage() const override { return m_page; }
    QString section() const override { return m_section; }
    void setSection(const QString &section) override;
    // Adds a part under the notice.
    void addContent(QWidget *content);
    // The store entries of the settings page, once one was opened.
    StoreSectionPage *storeSections() const { return m_store; }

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
    OpenWizard m_openWizard;
    StoreSectionPage *m_store = nullptr;
};

} // namespace pages
