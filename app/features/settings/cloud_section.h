#pragma once

#include "models/cloud_status.h"
#include "models/workspace.h"
#include "widgets/common/status_tone.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace core {
class WorkspaceController;
}
namespace kit {
class PageBody;
class RedrawnContent;
} // namespace kit

namespace settings {

// The state of the shop's Worker as the cloud section names it.
struct CloudState {
    QString label;
    kit::StatusTone tone = kit::StatusTone::neutral;
};
CloudState cloudState(bool loaded, const std::optional<models::Workspace> &workspace,
                      const std::optional<models::CloudStatus> &status);
// The hero's headline for a state label.
QString cloudHeadline(const QString &label);
// The Worker's version as shown: the status's, else the record's, else "—".
QString cloudVersionText(const std::optional<models::Workspace> &workspace,
                         const std::optional<models::CloudStatus> &status);

// The settings page's 雲端客服 section: the Worker's state, version and
// update, the way into the setup wizard for setting up, updating or moving,
// and the addresses to copy. Drawn again when the controller changes.
class CloudSection : public QWidget
{
    Q_OBJECT
public:
    // Opens the setup wizard over `from` with the shop name and the upgrade flag.
    using OpenWizard = std::function<void(QWidget *from, const QString &shop, bool upgrade)>;

    CloudSection(core::WorkspaceController *ws, OpenWizard openWizard, QWidget *parent = nullptr);

    kit::PageBody *body() const { return m_body; }
    // A part of the section by its object name (tests).
    QWidget *part(const QString &name) const;

private:
    void render();
    QString drawnShape() const;
    std::function<void()> wizardOpener(bool upgrade);
    void addOffers(QVBoxLayout *column);
    QWidget *buildHero(const CloudState &state, const QString &version);
    QWidget *buildLineBlock();
    QWidget *buildDeployBlock(const QString &version);
    QWidget *buildMoveBlock();
    QString shopName() const;

    QPointer<core::WorkspaceController> m_ws;
    OpenWizard m_openWizard;
    kit::PageBody *m_body;
    kit::RedrawnContent *m_view;
};

} // namespace settings
