#pragma once

#include "screens/login_code_form.h"
#include "theme/metrics.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace core {
class AuthController;
}

namespace kit {
class BrandMark;
class Button;
class Callout;
class IconButton;
class ScrollArea;
class Text;
class TextField;
} // namespace kit

namespace screens {

class LoginBrandPanel;


// The sign-in form of the loggedOut phase: e-mail and password, then the
// e-mail code when the server asks for one. On windows 820 wide or more a
// brand panel stands beside the form.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 820;
    static constexpr int kPanelMin = 400;
    static constexpr int kPanelMax = 640;
    static constexpr int kPanelInset = theme::space::lg;
    static constexpr int kFormMaxWidth = 380;
    static constexpr int kNarrowMarkSize = theme::size::brandMark;
    static constexpr int kNoticeMs = 4000;

    explicit LoginScreen(core::AuthController *auth, QWidget *parent = nullptr);

    bool wide() const { return m_wide; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool obscured() const { return m_obscure; }
    LoginBrandPanel *brandPanel() const { return m_panel; }
    LoginCodeForm *codeForm() const { return m_codeForm; }
    QWidget *passwordForm() const { return m_passwordForm; }

    // Runs the password form's submit (button and Enter).
    void submit();
    // The next login screen shows this notice once and leaves the address
    // empty (after the account was deleted).
    static void noticeNextTime(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPasswordForm();
    void buildEmailField(QVBoxLayout *column, QWidget *form);
    QWidget *buildPasswordField(QVBoxLayout *column, QWidget *form);
    void sync();
    void setBusy(bool busy);
    void setError(const QString &error);
    void setObscure(bool obscure);
    void applyLayout(int width);
    bool validate();

    QPointer<core::AuthController> m_auth;
    bool m_wide = false;
    bool m_busy = false;
    bool m_obscure = true;
    bool m_focusedOnce = false;
    QString m_error;
    QString m_messageBeforeCode;
    QString m_notice;

    LoginBrandPanel *m_panel = nullptr;
    kit::ScrollArea *m_formScroll = nullptr;
    QWidget *m_formColumn = nullptr;
    QVBoxLayout *m_formLayout = nullptr;
    kit::BrandMark *m_narrowMark = nullptr;
    QWidget *m_passwordForm = nullptr;
    QPointer<LoginCodeForm> m_codeForm;

    kit::Callout *m_errorBox = nullptr;
    QWidget *m_errorHost = nullptr;
    kit::TextField *m_email = nullptr;
    kit::TextField *m_password = nullptr;
    kit::Text *m_emailError = nullptr;
    kit::Text *m_passwordError = nullptr;
    kit::IconButton *m_eye = nullptr;
    kit::Button *m_submit = nullptr;
};

} // namespace screens
