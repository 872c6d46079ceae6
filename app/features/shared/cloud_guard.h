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
// Once the Worker refuses one of the page's reads, the no-permission state
// stands in its place until the account's role changes.
class CloudGuard : public QWidget
{
    Q_OBJECT
public:
    enum class View { loading, memberSetup, memberUpdate, page, ownerUpdate, ownerSetup, refused };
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

protected:
    bool event(QEvent *event) override;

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
    // The role whose reads the Worker refused.
    std::optional<QString> m_refusedRole;
};

} // namespace widgets
