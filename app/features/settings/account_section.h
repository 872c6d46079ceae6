#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace core {
class AuthController;
class WorkspaceController;
} // namespace core
namespace kit {
class PageBody;
class RedrawnContent;
} // namespace kit
namespace widgets {
class OaShopSettings;
}

namespace settings {


// The settings page's 帳號 section: who is signed in, the shops with the
// way to switch, the LINE Official Accounts and the switching style, this
// computer, the version with the update, and signing out. Empty while
// there is no account record; drawn again when the session or the shop's
// controller changes.
class AccountSection : public QWidget
{
    Q_OBJECT
public:
    AccountSection(core::AuthController *auth, core::WorkspaceController *ws, QWidget *parent = nullptr);

    kit::PageBody *body() const { return m_body; }
    // A part by its object name (tests).
    QWidget *part(const QString &name) const;

Q_SIGNALS:
    // 登出 was pressed: the page asks for the confirmation.
    void logoutRequested();

private:
    void render();
    QString drawnShape() const;
    QWidget *buildHero();
    QWidget *buildShopsBlock(bool owns);
    QWidget *buildDeviceBlock(bool first);
    QWidget *buildAboutBlock();
    QWidget *buildSignOutBlock();

    QPointer<core::AuthController> m_auth;
    QPointer<core::WorkspaceController> m_ws;
    kit::PageBody *m_body;
    kit::RedrawnContent *m_view;
    QPointer<widgets::OaShopSettings> m_shops;
};

} // namespace settings
