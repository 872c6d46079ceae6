/*
 * Builds the sign-in screen: a brand panel beside a scrolling, centred form column that holds the
 * e-mail and password form, and a code form that takes its place while the auth controller reports
 * a pending two-factor challenge. The constructor builds the password form, then sync() runs on
 * every changed signal of the controller to create, refresh or drop the code form. submit() checks
 * the fields, marks the screen busy and hands the credentials to the controller, whose callback
 * clears busy and shows any error through setError(), which rebuilds one callout. applyLayout()
 * switches between the wide and narrow layouts on each resize. A notice queued with
 * noticeNextTime() is shown once, on the first show.
 */
#include "screens/login_screen.h"

#include "app_info.h"
#include "core/auth_controller.h"
#include "screens/login_brand_panel.h"
#include "screens/login_code_form.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/centering_host.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/link_text.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

namespace {

constexpr int kErrorGap = 26;  // between the password error and the buttons

constexpr int kFormInsetX = theme::space::xxl;
constexpr int kFormInsetY = theme::space::xxxl;
constexpr int kNarrowMarkGap = theme::space::xxl;

// A rule with a short text in its middle.
class TextDivider : public QWidget
{
public:
    // Both rules get stretch factor 1, so they split the spare width equally and the label keeps
    // its natural width in the middle.
    TextDivider(const QString &text, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(theme::space::md);
        row->addWidget(new Rule(this), 1);
        row->addWidget(new kit::Text(text, TextStyle::bodySmall, theme::Role::textFaint, this));
        row->addWidget(new Rule(this), 1);
    }

private:
    class Rule : public QWidget
    {
    public:
        explicit Rule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

    protected:
        // The border colour is read from the theme tokens on every paint, so a theme change shows
        // on the next repaint.
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(rect(), theme::AppTheme::tokens().border);
        }
    };
};

} // namespace

namespace {

// A function-local static keeps the pending notice between screen instances; it is empty until
// noticeNextTime() sets it.
QString &nextNotice()
{
    static QString text;
    return text;
}

} // namespace

// Only stores the text. The next LoginScreen takes it in buildEmailField() and empties it, so a
// second call before then replaces the first text.
void LoginScreen::noticeNextTime(const QString &text)
{
    nextNotice() = text;
}

LoginScreen::LoginScreen(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(u"loginScreen"_s);
    // The controller's standing message becomes the first error. buildPasswordForm() ends by
    // passing m_error to setError(), so this assignment has to come before it.
    m_error = auth->message().value_or(QString());

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_panel = new LoginBrandPanel(this);
    outer->addWidget(m_panel);

    m_formScroll = new kit::ScrollArea(this);
    outer->addWidget(m_formScroll, 1);

    m_formColumn = new QWidget;
    // The column is capped at kFormMaxWidth (380) inside the insets; the host, not the column, is
    // what the scroll area shows.
    auto *host = new kit::CenteringHost(m_formColumn, kFormMaxWidth,
                                        QMargins(kFormInsetX, kFormInsetY, kFormInsetX, kFormInsetY));
    m_narrowMark = new kit::BrandMark(kNarrowMarkSize, host);
    host->setHeader(m_narrowMark, kNarrowMarkGap);

    m_formLayout = new QVBoxLayout(m_formColumn);
    m_formLayout->setContentsMargins(0, 0, 0, 0);
    m_passwordForm = buildPasswordForm();
    m_formLayout->addWidget(m_passwordForm);
    m_formScroll->setContent(host);

    // Connected before the first sync() so that every later change reaches it. applyLayout() runs
    // with the current width before any resize event arrives, and sync() runs once so that a
    // challenge already pending at construction shows the code form at once.
    connect(auth, &core::AuthController::changed, this, [this] { sync(); });
    applyLayout(width());
    sync();
}

QWidget *LoginScreen::buildPasswordForm()
{
    auto *form = new QWidget(m_formColumn);
    form->setObjectName(u"loginPasswordForm"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new kit::Text(u"歡迎回來"_s, TextStyle::headlineSmall, theme::Role::onSurface, form));
    column->addSpacing(theme::space::sm);
    auto *lead = new kit::Text(u"以官網會員帳號登入" RAVOSK_PRODUCT_NAME ""_s, TextStyle::bodyMedium,
                               theme::Role::onSurfaceVariant, form);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(theme::space::xxlXxxl);

    // Holds at most one callout, which setError() replaces. Its bottom margin spaces it from the
    // e-mail label, and it is hidden while the error is empty.
    m_errorHost = new QWidget(form);
    auto *errorLayout = new QVBoxLayout(m_errorHost);
    errorLayout->setContentsMargins(0, 0, 0, theme::space::xl);
    column->addWidget(m_errorHost);

    buildEmailField(column, form);
    QWidget *forgot = buildPasswordField(column, form);

    m_submit = new kit::Button(u"登入"_s, kit::Button::Variant::filled, std::nullopt, form);
    m_submit->setObjectName(u"loginSubmit"_s);
    m_submit->setTrailingIcon(kit::Icon::arrowForward);
    m_submit->setFullWidth(true);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addSpacing(theme::space::xxlXxxl);

    column->addWidget(new TextDivider(u"還沒有帳號？"_s, form));
    column->addSpacing(theme::space::xl);

    auto *registerButton = new kit::Button(u"註冊會員"_s, kit::Button::Variant::outlined, kit::Icon::personAdd, form);
    registerButton->setObjectName(u"loginRegister"_s);
    registerButton->setFullWidth(true);
    connect(registerButton, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            kit::openUrl(this, m_auth->api().pageUrl(u"/register.php"_s));
    });
    column->addWidget(registerButton);

    // The tab chain runs e-mail, password, eye, submit, register, then the forgot link. The link
    // is laid out above the password field but comes last in the chain.
    setTabOrder(m_email->editor(), m_password->editor());
    setTabOrder(m_password->editor(), m_eye);
    setTabOrder(m_eye, m_submit);
    setTabOrder(m_submit, registerButton);
    setTabOrder(registerButton, forgot);

    // m_errorHost exists only from here on, so the error taken in the constructor can be shown
    // now.
    setError(m_error);
    return form;
}

void LoginScreen::buildEmailField(QVBoxLayout *column, QWidget *form)
{
    column->addWidget(new kit::Text(u"電子郵件"_s, TextStyle::labelLarge, theme::Role::onSurface, form));
    column->addSpacing(theme::space::sm);
    m_email = new kit::TextField(form);
    m_email->setObjectName(u"loginEmail"_s);
    m_email->setLeadingIcon(kit::Icon::mail);
    m_email->setPlaceholder(u"name@example.com"_s);
    m_email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->editor()->setAccessibleName(u"電子郵件"_s);
    // Takes the pending notice and empties the static, so only this screen shows it. While a
    // notice is there the last address is not filled in, and the field stays empty.
    m_notice = std::exchange(nextNotice(), QString());
    if (m_auth && m_notice.isEmpty())
        m_email->setText(m_auth->lastEmail());
    // Enter in the e-mail field moves on to the password field instead of submitting.
    connect(m_email->editor(), &QLineEdit::returnPressed, this,
            [this] { m_password->editor()->setFocus(Qt::TabFocusReason); });
    column->addWidget(m_email);
    m_emailError = new kit::Text(u"請輸入電子郵件"_s, TextStyle::bodySmall, theme::Role::error, form);
    m_emailError->setObjectName(u"emailError"_s);
    m_emailError->setContentsMargins(theme::space::xs, theme::space::xsSm, 0, 0);
    m_emailError->hide();
    column->addWidget(m_emailError);
    column->addSpacing(theme::space::lgXl);
}

// The password's label row (with the link for a forgotten one), field and
// error line; gives the link for the tab order.
QWidget *LoginScreen::buildPasswordField(QVBoxLayout *column, QWidget *form)
{
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setContentsMargins(0, 0, 0, 0);
    passwordRow->addWidget(new kit::Text(u"密碼"_s, TextStyle::labelLarge, theme::Role::onSurface, form));
    passwordRow->addStretch(1);
    auto *forgot = new kit::LinkText(u"忘記密碼？"_s, TextStyle::labelMedium, 600, form);
    forgot->setObjectName(u"loginForgot"_s);
    connect(forgot, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            kit::openUrl(this, m_auth->api().pageUrl(u"/forgot.php"_s));
    });
    passwordRow->addWidget(forgot);
    column->addLayout(passwordRow);
    column->addSpacing(theme::space::sm);

    m_password = new kit::TextField(form);
    m_password->setObjectName(u"loginPassword"_s);
    m_password->setLeadingIcon(kit::Icon::lock);
    m_password->setPlaceholder(u"輸入密碼"_s);
    m_password->editor()->setEchoMode(QLineEdit::Password);
    m_password->setLatinFirst(true);
    m_password->editor()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_password->editor()->setAccessibleName(u"密碼"_s);
    m_eye = new kit::IconButton(kit::Icon::eye, u"顯示密碼"_s, form);
    m_eye->setObjectName(u"loginShowPassword"_s);
    m_eye->setBoxSize(34);
    // setObscure() flips the echo mode and also swaps the eye's icon, tooltip and accessible name.
    connect(m_eye, &QAbstractButton::clicked, this, [this] { setObscure(!m_obscure); });
    m_password->addTrailingWidget(m_eye);
    connect(m_password->editor(), &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_password);
    m_passwordError = new kit::Text(u"請輸入密碼"_s, TextStyle::bodySmall, theme::Role::error, form);
    m_passwordError->setObjectName(u"passwordError"_s);
    m_passwordError->setContentsMargins(theme::space::xs, theme::space::xsSm, 0, 0);
    m_passwordError->hide();
    column->addWidget(m_passwordError);
    column->addSpacing(kErrorGap);
    return forgot;
}

// Runs on each change of the controller, and also once from the constructor.
void LoginScreen::sync()
{
    if (!m_auth)
        return;
    const auto &pending = m_auth->twoFactor();
    if (pending) {
        // Either no code form exists yet, or the pending challenge differs from the one the
        // current form was built for.
        if (!m_codeForm || m_codeForm->challenge() != pending->challenge) {
            // A new challenge starts a fresh form; the old one may be on the
            // call stack (its buttons), so it goes later.
            if (m_codeForm) {
                m_codeForm->hide();
                m_codeForm->deleteLater();
            }
            // deleteLater() has not run yet, so when an old form is being replaced the QPointer is
            // still non-null and this is skipped. The message is recorded only on entering the
            // code step, not when a new challenge replaces the form.
            if (!m_codeForm)
                m_messageBeforeCode = m_auth->message().value_or(QString());
            m_codeForm = new LoginCodeForm(m_auth, pending->challenge, m_formColumn);
            m_formLayout->addWidget(m_codeForm);
            m_passwordForm->hide();
            m_codeForm->show();
            m_codeForm->focusCode();
        } else {
            m_codeForm->refresh();
        }
        return;
    }
    // Nothing is pending but a code form exists, so the code step has just ended.
    if (m_codeForm) {
        m_codeForm->hide();
        m_codeForm->deleteLater();
        // deleteLater() leaves the QPointer pointing at the form until the deletion runs; clearing
        // it by hand lets the next sync() see no form.
        m_codeForm = nullptr;
        // An expired code step comes back with the server's reason.
        const QString message = m_auth->message().value_or(QString());
        // Example: if the message was "X" before the code step and is still "X", nothing new is
        // shown; if it is now "Y", setError("Y") runs.
        if (!message.isEmpty() && message != m_messageBeforeCode)
            setError(message);
        m_passwordForm->show();
        m_password->editor()->setFocus(Qt::OtherFocusReason);
    }
}

// The e-mail only needs an '@' somewhere: "a@" passes and "name.example.com" fails. Any non-empty
// password passes. Both error lines are set on every call, so a fixed field loses its error.
bool LoginScreen::validate()
{
    const bool emailOk = m_email->text().contains(u'@');
    const bool passwordOk = !m_password->text().isEmpty();
    m_emailError->setVisible(!emailOk);
    m_email->setError(!emailOk);
    m_passwordError->setVisible(!passwordOk);
    m_password->setError(!passwordOk);
    return emailOk && passwordOk;
}

void LoginScreen::submit()
{
    if (m_busy || !m_auth)
        return;
    // Focus goes to the first bad field. isVisibleTo(this) reads the error line's state relative
    // to the screen, independent of whether the screen itself is shown.
    if (!validate()) {
        if (m_emailError->isVisibleTo(this))
            m_email->editor()->setFocus(Qt::OtherFocusReason);
        else
            m_password->editor()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The m_busy check above blocks a second login while one is running. The old error is cleared
    // before the request starts. When the callback gets an empty optional, the error is cleared.
    setBusy(true);
    setError({});
    m_auth->login(m_email->text(), m_password->text(), this, [this](const std::optional<QString> &error) {
        setBusy(false);
        setError(error.value_or(QString()));
    });
}

// Only the two fields are disabled; the submit button only shows its busy state, and submit()
// ignores calls while m_busy is set.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
}

void LoginScreen::setError(const QString &error)
{
    m_error = error;
    // The old callout is deleted at once and a new one is built; deleting a null pointer does
    // nothing, so the first call works too.
    delete m_errorBox;
    m_errorBox = nullptr;
    if (!error.isEmpty()) {
        m_errorBox = new kit::Callout(error, kit::StatusTone::danger, kit::Icon::error, {}, nullptr, m_errorHost);
        m_errorBox->setObjectName(u"loginError"_s);
        m_errorHost->layout()->addWidget(m_errorBox);
    }
    m_errorHost->setVisible(!error.isEmpty());
}

void LoginScreen::setObscure(bool obscure)
{
    m_obscure = obscure;
    m_password->editor()->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(obscure ? kit::Icon::eye : kit::Icon::eyeOff);
    m_eye->setToolTip(obscure ? u"顯示密碼"_s : u"隱藏密碼"_s);
    // The tooltip set just above doubles as the accessible name.
    m_eye->setAccessibleName(m_eye->toolTip());
}

void LoginScreen::applyLayout(int width)
{
    // Examples: at width 1000 the screen is wide and 1000/2 = 500 lies within 400..640, so the
    // panel is 500 − kPanelInset. At width 1600 the half, 800, is clamped to 640. At width 819 the
    // panel is hidden and the brand mark shows above the form.
    m_wide = width >= kWideFrom;
    m_panel->setVisible(m_wide);
    m_narrowMark->setVisible(!m_wide);
    if (m_wide) {
        const int panelWidth = std::clamp(width / 2, kPanelMin, kPanelMax);
        m_panel->setFixedWidth(panelWidth - kPanelInset);
        // The margins are left, top and bottom only, so the form column runs to the right edge.
        layout()->setContentsMargins(kPanelInset, kPanelInset, 0, kPanelInset);
    } else {
        layout()->setContentsMargins(0, 0, 0, 0);
    }
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    // The new width is applied before the base handler runs.
    applyLayout(event->size().width());
    QWidget::resizeEvent(event);
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus and the notice are handled only on the first show, not when the screen is shown again.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    if (!m_notice.isEmpty()) {
        // Deferred to the next event-loop turn so the notice is placed once the show has finished.
        // std::exchange empties m_notice, so it appears once, for kNoticeMs (4000 ms).
        QTimer::singleShot(0, this, [this] {
            kit::NoticeOptions notice;
            notice.durationMs = kNoticeMs;
            kit::showFloatingNotice(this, std::exchange(m_notice, QString()), notice);
        });
    }
    // Right after the first frame: the password when the address is known.
    QTimer::singleShot(0, this, [this] {
        // A pending code step takes the focus before either address field.
        if (m_codeForm) {
            m_codeForm->focusCode();
            return;
        }
        if (m_email->text().isEmpty())
            m_email->editor()->setFocus(Qt::OtherFocusReason);
        else
            m_password->editor()->setFocus(Qt::OtherFocusReason);
    });
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &t = theme::AppTheme::tokens();
    // The dark theme uses the canvas token; a light theme uses the scheme's surface colour.
    p.fillRect(rect(), t.dark ? t.canvas : theme::AppTheme::scheme().surface);
}

} // namespace screens
