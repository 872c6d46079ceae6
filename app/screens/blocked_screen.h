#pragma once

#include "widgets/common/icons.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace core {
class AuthController;
}

namespace kit {
class Button;
class IconView;
class StatusPill;
class Text;
} // namespace kit

namespace screens {

class WorkspacePickerScreen;

// What the notice screen says for the controller's state.
struct NoticeContent {
    kit::Icon icon;
    QString title;
    QString text;
};
NoticeContent noticeContentFor(const core::AuthController &auth);

// The notice screen of the blocked and updateRequired phases: why the account
// cannot enter (or that the app is too old), with the ways out. While the
// user has several workspaces and none is chosen it shows the picker instead.
class BlockedScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    explicit BlockedScreen(core::AuthController *auth, QWidget *parent = nullptr);

    bool showsPicker() const;
    WorkspacePickerScreen *picker() const { return m_picker; }

private:
    void refresh();
    void primaryAction();

    QPointer<core::AuthController> m_auth;
    QStackedLayout *m_stack;
    QWidget *m_notice;
    WorkspacePickerScreen *m_picker = nullptr;

    QWidget *m_iconHost;
    kit::Text *m_title;
    kit::Text *m_text;
    QWidget *m_pillRow;
    kit::StatusPill *m_pill;
    kit::Button *m_primary;
    kit::Button *m_recheck;
    kit::Button *m_switch;
};

} // namespace screens
