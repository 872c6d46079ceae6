/*
 * Runs the second login step: it takes the emailed six-digit code, then verifies it or asks for a
 * new one through the auth controller, and offers a way back to another account. A one-second
 * timer calls refresh, which rewrites the lead text from the pending two-factor state and counts
 * down the resend button. When no code is pending, every direct child is hidden. Verify and resend
 * share one busy flag: setBusy disables the field and the other actions while a request runs, and
 * the notices are rebuilt from m_error and m_info after each answer.
 */
#include "screens/login_code_form.h"

#include "core/auth_controller.h"
#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

namespace {

constexpr int kCodeFieldHeight = 56;  // room for the large digits
constexpr int kTickMs = 1000;
constexpr double kCodeFontSize = theme::fontSize::loginCode;
constexpr double kCodeLetterSpacing = 10;
} // namespace

// Keeps only ASCII digits, then the first kCodeLength of them; for example, "12-34 56 7" gives
// "123456". Other characters, including non-ASCII digits, are dropped.
QString LoginCodeForm::digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.left(kCodeLength);
}

LoginCodeForm::LoginCodeForm(core::AuthController *auth, const QString &challenge, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_challenge(challenge)
{
    setObjectName(u"loginCodeForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *heading = new kit::Text(u"輸入登入驗證碼"_s, TextStyle::headlineSmall, theme::Role::onSurface, this);
    column->addWidget(heading);
    column->addSpacing(theme::space::sm);

    m_lead = new kit::Text({}, TextStyle::bodyMedium, theme::Role::onSurfaceVariant, this);
    m_lead->setWordWrap(true);
    column->addWidget(m_lead);
    column->addSpacing(theme::space::xxl);

    m_noticeHost = new QWidget(this);
    auto *notices = new QVBoxLayout(m_noticeHost);
    notices->setContentsMargins(0, 0, 0, theme::space::lg);
    notices->setSpacing(theme::space::smMd);
    m_noticeHost->hide();
    column->addWidget(m_noticeHost);

    column->addWidget(new kit::Text(u"驗證碼"_s, TextStyle::labelLarge, theme::Role::onSurface, this));
    column->addSpacing(theme::space::sm);
    m_code = new kit::TextField(this);
    m_code->setObjectName(u"loginCode"_s);
    m_code->setFixedHeight(kCodeFieldHeight);
    QLineEdit *editor = m_code->editor();
    editor->setPlaceholderText(u"000000"_s);
    editor->setAlignment(Qt::AlignCenter);
    editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    editor->setAccessibleName(u"驗證碼"_s);
    m_code->setFontProvider([] {
        QFont f = theme::font(TextStyle::titleLarge, kCodeFontSize, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, kCodeLetterSpacing);
        return f;
    });
    // Typed or pasted text keeps only its digits, six at most; the sixth
    // digit verifies at once.
    connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString &text) {
        const QString digits = digitsOf(text);
        if (digits != text)
            editor->setText(digits);
        if (digits.size() == kCodeLength)
            verify();
    });
    connect(editor, &QLineEdit::returnPressed, this, [this] { verify(); });
    column->addWidget(m_code);
    column->addSpacing(theme::space::xl);

    m_verify = new kit::Button(u"驗證並登入"_s, kit::Button::Variant::filled, std::nullopt, this);
    m_verify->setObjectName(u"codeVerify"_s);
    m_verify->setFullWidth(true);
    connect(m_verify, &QAbstractButton::clicked, this, [this] { verify(); });
    column->addWidget(m_verify);
    column->addSpacing(theme::space::lg);

    auto *resendRow = new QHBoxLayout;
    resendRow->setSpacing(0);
    resendRow->addStretch(1);
    resendRow->addWidget(new kit::Text(u"沒收到信？"_s, TextStyle::bodyMedium, theme::Role::textFaint, this));
    m_resend = new kit::Button(u"重寄驗證碼"_s, kit::Button::Variant::text, std::nullopt, this);
    m_resend->setObjectName(u"codeResend"_s);
    connect(m_resend, &QAbstractButton::clicked, this, [this] { resend(); });
    resendRow->addWidget(m_resend);
    resendRow->addStretch(1);
    column->addLayout(resendRow);
    column->addSpacing(theme::space::xs);

    m_cancel = new kit::Button(u"改用其他帳號登入"_s, kit::Button::Variant::text, std::nullopt, this);
    m_cancel->setObjectName(u"codeCancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->cancelTwoFactor();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    setTabOrder(m_code, m_verify);
    setTabOrder(m_verify, m_resend);
    setTabOrder(m_resend, m_cancel);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
    refresh();
}

// Gives the whole seconds until a resend is allowed, or 0 with no pending code. For example, 2500
// ms left reads as 2. A resend time already past gives zero or less, which refresh treats as no
// wait.
qint64 LoginCodeForm::resendSecondsLeft() const
{
    if (!m_auth || !m_auth->twoFactor())
        return 0;
    const qint64 ms = m_auth->clock().now().msecsTo(m_auth->twoFactor()->resendAt);
    return ms / 1000;  // toward zero: 0.9 s left counts as none
}

void LoginCodeForm::refresh()
{
    // Re-reads the two-factor state on every tick, so the email and the countdown follow the
    // controller without any signal.
    const auto &pending = m_auth ? m_auth->twoFactor() : std::nullopt;
    if (!pending) {
        // Nothing to show while no code is pending.
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->setVisible(false);
        return;
    }
    kit::setRichText(m_lead, u"我們已把 6 位數驗證碼寄到 <b>"_s + pending->email.toHtmlEscaped()
                                 + u"</b>，10 分鐘內有效。驗證後這台裝置會維持登入，直到你登出。"_s);
    const qint64 left = resendSecondsLeft();
    // During the countdown the button stays disabled even when idle; at zero it is enabled unless
    // busy. The cancel link follows the busy flag alone.
    if (left > 0) {
        m_resend->setText(u"重寄驗證碼（"_s + QString::number(left) + u" 秒）"_s);
        m_resend->setEnabled(false);
    } else {
        m_resend->setText(u"重寄驗證碼"_s);
        m_resend->setEnabled(!m_busy);
    }
    // The label's length changes with the count, so the button's new size hint is announced to the
    // layout.
    m_resend->updateGeometry();
    m_cancel->setEnabled(!m_busy);
}

void LoginCodeForm::focusCode()
{
    m_code->editor()->setFocus(Qt::OtherFocusReason);
}

void LoginCodeForm::setBusy(bool busy)
{
    m_busy = busy;
    m_verify->setBusy(busy);
    m_code->setEnabled(!busy);
    refresh();
}

void LoginCodeForm::showNotices()
{
    // The old callouts are deleted and rebuilt from m_error and m_info each time, so at most one
    // of each shows, with the error above the info. The host hides when both are empty.
    delete m_errorBox;
    m_errorBox = nullptr;
    delete m_infoBox;
    m_infoBox = nullptr;
    auto *layout = static_cast<QVBoxLayout *>(m_noticeHost->layout());
    if (!m_error.isEmpty()) {
        m_errorBox = new kit::Callout(m_error, kit::StatusTone::danger, kit::Icon::error, {}, nullptr, m_noticeHost);
        m_errorBox->setObjectName(u"codeError"_s);
        layout->addWidget(m_errorBox);
    }
    if (!m_info.isEmpty()) {
        m_infoBox = new kit::Callout(m_info, kit::StatusTone::success, kit::Icon::mailRead, {}, nullptr, m_noticeHost);
        m_infoBox->setObjectName(u"codeInfo"_s);
        layout->addWidget(m_infoBox);
    }
    m_noticeHost->setVisible(m_errorBox || m_infoBox);
}

void LoginCodeForm::verify()
{
    const QString digits = digitsOf(m_code->text());
    // A busy form or a missing controller ignores the call, so a sixth digit arriving while a
    // request is in flight sends nothing more. A short code shows an error without any request.
    if (m_busy || !m_auth)
        return;
    if (digits.size() != kCodeLength) {
        m_error = u"請輸入 6 位數驗證碼"_s;
        showNotices();
        return;
    }
    m_error.clear();
    m_info.clear();
    showNotices();
    setBusy(true);
    // On failure the field is cleared, the error shown and the field refocused. On success the
    // error is reset but not redrawn; the notices stay as they were cleared before the request.
    m_auth->verifyLoginCode(digits, this, [this](const std::optional<QString> &error) {
        setBusy(false);
        m_error = error.value_or(QString());
        if (error) {
            m_code->setText({});
            showNotices();
            focusCode();
        }
    });
}

void LoginCodeForm::resend()
{
    if (m_busy || !m_auth)
        return;
    m_error.clear();
    m_info.clear();
    showNotices();
    setBusy(true);
    // Success sets the info line and failure sets the error. The new countdown comes from the
    // controller's resend time on the next refresh.
    m_auth->resendLoginCode(this, [this](const std::optional<QString> &error) {
        setBusy(false);
        m_error = error.value_or(QString());
        if (!error)
            m_info = u"已重新寄出驗證碼，請到信箱查看（也看一下垃圾郵件匣）。"_s;
        showNotices();
        // The field was disabled while the request ran and the pressed
        // button now counts down: the next thing to do is type the code.
        focusCode();
    });
}

void LoginCodeForm::keyPressEvent(QKeyEvent *event)
{
    // Escape abandons the code step, but only while idle with a controller present. Every other
    // key goes on to QWidget.
    if (event->key() == Qt::Key_Escape && !m_busy && m_auth) {
        m_auth->cancelTwoFactor();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace screens
