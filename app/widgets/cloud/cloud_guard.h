#pragma once

#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace core {
class WorkspaceController;
}
namespace models {
struct Workspace;
}

namespace widgets {

// Stands in front of a page that needs the shop's Worker: shows the page
// only when the cloud service is deployed and recent enough, otherwise a
// panel that explains what is missing (with the wizard button for the owner).
class CloudGuard : public QWidget
{
    Q_OBJECT
public:
    enum class View { loading, memberSetup, memberUpdate, page, ownerUpdate, ownerSetup };
    // Opens the cloud setup wizard over from's window; upgrade updates a
    // deployed Worker.
    using OpenWizard =
        std::function<void(QWidget *from, core::WorkspaceController *ws, const QString &shop, bool upgrade)>;

    CloudGuard(core::WorkspaceController *controller, kit::Icon icon, const QString &title,
               const QStringList &features, QWidget *child, QWidget *parent = nullptr, OpenWizard openWizard = {});

    static View decide(bool loaded, const std::optional<models::Workspace> &workspace, const QString &role);

    View view() const { return m_view; }
    QWidget *child() const { return m_child; }
    // The frame shown instead of the page; none while the page shows.
    kit::PageBody *frame() const { return m_frame; }

private:
    void refresh();
    QWidget *buildPanel(View view);
    void openWizard(bool upgrade);

    QPointer<core::WorkspaceController> m_controller;
    kit::Icon m_icon;
    QString m_title;
    QStringList m_features;
    QPointer<QWidget> m_child;
    OpenWizard m_openWizard;
    QPointer<kit::PageBody> m_frame;
    View m_view = View::loading;
    bool m_built = false;
};

} // namespace widgets
