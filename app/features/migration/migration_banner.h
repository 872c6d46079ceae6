#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace core {
class WorkspaceController;
}
namespace kit {
class Banner2;
class Button;
} // namespace kit

namespace widgets::migration {

// The notice bar above the shell's page while the shop's move to another
// Cloudflare account is unfinished (owner only): it leads back to the move
// in the setup wizard, or gives the move up. It hides itself otherwise.
class MigrationResumeBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDoneNoticeMs = 4000;
    static constexpr int kFailedNoticeMs = 8000;

    // openWizard opens the setup wizard in update mode for this shop.
    MigrationResumeBanner(core::WorkspaceController *ws, std::function<void()> openWizard, QWidget *parent = nullptr);

    // The owner, and a workspace record that carries switching info.
    static bool shouldShow(const core::WorkspaceController *ws);
    bool cancelling() const { return m_cancelling; }
    QString text() const;
    // Shows the state of this moment.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void followMove(const QString &workspaceId);
    void continueMove();
    void cancelMove();

    QPointer<core::WorkspaceController> m_ws;
    std::function<void()> m_openWizard;
    kit::Banner2 *m_banner = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_continue = nullptr;
    QString m_text;
    bool m_cancelling = false;
    bool m_reloading = false;
};

} // namespace widgets::migration
