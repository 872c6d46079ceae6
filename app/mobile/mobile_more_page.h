#pragma once

// "我的": the chosen shop with the way to switch, the phone's notifications,
// a pointer to the desktop application, and the account rows (e-mail,
// version, sign-out, account deletion). Also the phone shop picker and the
// account-deletion dialog.

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QVBoxLayout;

namespace core {
class AuthController;
class CrossOaWatcher;
class WorkspaceController;
} // namespace core
namespace kit {
class AppDialog;
class Button;
class CountBadge;
class Text;
class TextField;
} // namespace kit

namespace mobile {

class MobileCard;

// "店長", "櫃台", "服務人員", else "店主".
QString roleLabel(const QString &role);

class MobileMorePage : public QWidget
{
    Q_OBJECT
public:
    MobileMorePage(core::AuthController *auth, core::WorkspaceController *ws, core::CrossOaWatcher *cross,
                   QWidget *parent = nullptr);

    MobileCard *shopCard() const { return m_shopCard; }
    QString shopName() const;
    QString shopSubtitle() const;
    // "切換" with its badge shows only with several shops.
    bool offersSwitch() const;
    qint64 switchBadge() const;
    // The value and whether the version row can be tapped.
    QString versionText() const;
    bool versionTappable() const;
    QString emailText() const;
    QAbstractButton *logoutRow() const { return m_logout; }
    QAbstractButton *deleteButton() const { return m_delete; }

private:
    void buildShopCard(QVBoxLayout *column, QWidget *body);
    void buildNotices(QVBoxLayout *column, QWidget *body);
    void buildDesktopNote(QVBoxLayout *column, QWidget *body);
    void buildAccount(QVBoxLayout *column, QWidget *body);
    void refresh();
    QString botPicture() const;

    QPointer<core::AuthController> m_auth;
    QPointer<core::WorkspaceController> m_ws;
    QPointer<core::CrossOaWatcher> m_cross;
    MobileCard *m_shopCard = nullptr;
    QVBoxLayout *m_avatarSlot = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_avatarKey;
    kit::Text *m_shopName = nullptr;
    kit::Text *m_shopSub = nullptr;
    QWidget *m_switch = nullptr;
    kit::CountBadge *m_switchBadge = nullptr;
    QAbstractButton *m_email = nullptr;
    QAbstractButton *m_version = nullptr;
    QAbstractButton *m_logout = nullptr;
    QAbstractButton *m_delete = nullptr;
};

// The bottom sheet "切換店家"; closes by itself on a choice. Returns the
// sheet (it deletes itself when closed), null when nothing can open.
QWidget *showMobileShopPicker(QWidget *from, core::AuthController *auth, core::CrossOaWatcher *cross,
                              core::WorkspaceController *ws);

// "刪除帳號？": nothing is deleted or signed out before the account server
// confirms. The dialog deletes itself when closed.
class DeleteAccountDialog : public QObject
{
    Q_OBJECT
public:
    DeleteAccountDialog(QWidget *from, core::AuthController *auth, bool owner);
    ~DeleteAccountDialog() override;

    kit::AppDialog *dialog() const { return m_dialog; }
    kit::TextField *passwordField() const { return m_field; }
    QString errorText() const;
    bool busy() const { return m_busy; }
    kit::Button *confirmButton() const { return m_confirm; }
    kit::Button *cancelButton() const { return m_cancel; }
    void submit();

Q_SIGNALS:
    // After the server confirmed and the session was signed out.
    void deleted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);
    void setError(const QString &text);

    QPointer<core::AuthController> m_auth;
    QPointer<QWidget> m_from;
    kit::AppDialog *m_dialog = nullptr;
    kit::TextField *m_field = nullptr;
    kit::Text *m_error = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_confirm = nullptr;
    bool m_busy = false;
    bool m_deleted = false;
};

DeleteAccountDialog *showDeleteAccountDialog(QWidget *from, core::AuthController *auth, bool owner);

} // namespace mobile
