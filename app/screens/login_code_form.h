#pragma once

#include "models/account.h"

#include <QPointer>
#include <QWidget>

class QTimer;

namespace core {
class AuthController;
}

namespace kit {
class Button;
class Callout;
class Text;
class TextField;
} // namespace kit

namespace screens {

// The e-mail-code step of a sign-in. One form per challenge: a new challenge
// gets a new form with fresh state; a new resend time keeps it.
class LoginCodeForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCodeLength = 6;

    LoginCodeForm(core::AuthController *auth, const QString &challenge, QWidget *parent = nullptr);

    QString challenge() const { return m_challenge; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString info() const { return m_info; }
    // Whole seconds until a new code may be asked for (fraction dropped).
    qint64 resendSecondsLeft() const;

    // Redraws from the controller (the countdown calls it once a second).
    void refresh();
    void focusCode();

    // Keeps only digits, at most six.
    static QString digitsOf(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void verify();
    void resend();
    void setBusy(bool busy);
    void showNotices();

    QPointer<core::AuthController> m_auth;
    QString m_challenge;
    bool m_busy = false;
    QString m_error;
    QString m_info;

    kit::Text *m_lead;
    kit::Callout *m_errorBox = nullptr;
    kit::Callout *m_infoBox = nullptr;
    QWidget *m_noticeHost;
    kit::TextField *m_code;
    kit::Button *m_verify;
    kit::Button *m_resend;
    kit::Button *m_cancel;
    QTimer *m_timer;
};

} // namespace screens
