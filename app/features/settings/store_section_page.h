#pragma once

#include "pages/page_registry.h"
#include "features/settings/desktop_notify_block.h"
#include "features/settings/store_settings_section.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

namespace core {
class WorkspaceController;
}
namespace kit {
class PageHeader;
}
namespace widgets {
class CloudGuard;
}

namespace pages {

// The settings page's four store entries (店家資料, 回覆規則, 自動回覆訊息,
// 通知): one store editor behind the cloud guard, in a page body with the
// entry's title and subtitle. Moving between the entries keeps the editor
// and changes only its cards.
class StoreSectionPage : public QWidget
{
    Q_OBJECT
public:
    struct Section {
        QString title;
        QString subtitle;
        settings::StoreCard card;
        bool blockAbove = false;
    };
    // The store section a settings entry shows, if it is one.
    static std::optional<Section> sectionFor(const QString &section);

    StoreSectionPage(core::WorkspaceController *ws, const QString &section, OpenWizard openWizard,
                     QWidget *parent = nullptr);

    void setSection(const QString &section);
    QString section() const { return m_section; }
    settings::StoreSettingsSection *editor() const { return m_editor; }
    widgets::CloudGuard *guard() const { return m_guard; }
    kit::PageHeader *header() const { return m_header; }
    // The notification entry's desktop-notification block, once shown.
    settings::DesktopNotifyBlock *notifyBlock() const { return m_notifyBlock; }
    // The service the block reads (tests); set before the entry shows.
    void setNotifyService(settings::DesktopNotifyBlock::Service service) { m_notifyService = std::move(service); }

private:
    void makeGuard(const QString &title);
    void showBlocksAbove(bool shown);

    QPointer<core::WorkspaceController> m_ws;
    OpenWizard m_openWizard;
    QString m_section;
    QWidget *m_inner;
    kit::PageHeader *m_header;
    settings::StoreSettingsSection *m_editor;
    QWidget *m_above = nullptr;
    settings::DesktopNotifyBlock *m_notifyBlock = nullptr;
    settings::DesktopNotifyBlock::Service m_notifyService;
    widgets::CloudGuard *m_guard = nullptr;
};

} // namespace pages
