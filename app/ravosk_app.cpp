#include "ravosk_app.h"

#include "app_info.h"
#include "core/freed_memory.h"
#include "screens/blocked_screen.h"
#include "screens/home_shell.h"
#include "screens/login_screen.h"
#include "screens/splash_screen.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "theme/system_color_scheme.h"
#include "widgets/common/focus_keeper.h"
#include "widgets/shell/picture_source.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QTranslator>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

void applyApplicationDefaults()
{
    QApplication::setApplicationName(QStringLiteral(RAVOSK_PRODUCT_NAME));
    QApplication::setApplicationDisplayName(QStringLiteral(RAVOSK_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(RAVOSK_APP_VERSION));
    QLocale::setDefault(QLocale(u"zh_TW"_s));

    static bool once = false;
    if (once)
        return;
    once = true;
    QApplication::setStyle(new theme::AppStyle);
    QApplication::setFont(theme::font(theme::TextStyle::bodyMedium));
    // Qt's own texts (context menus, dialogs) in Traditional Chinese where
    // the translations are installed.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(u"zh_TW"_s), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

RavoskApp::RavoskApp(ravosk::Messenger *messenger, QWidget *parent)
    : QWidget(parent), m_auth(new core::AuthController(messenger)), m_ownsAuth(true)
{
    init();
    m_auth->start();
}

RavoskApp::RavoskApp(core::AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    init();
}

RavoskApp::~RavoskApp()
{
    // Screens go before the controller that they read.
    delete m_current.data();
    if (m_ownsAuth && m_auth) {
        m_auth->dispose();
        delete m_auth.data();
    }
}

void RavoskApp::init()
{
    setObjectName(u"RavoskApp"_s);
    setWindowTitle(QStringLiteral(RAVOSK_PRODUCT_NAME));
    widgets::installPictureSource();

    m_system = new theme::SystemColorScheme(this);
    m_system->start();
    theme::AppTheme::instance()->follow(m_system);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kFadeMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFade(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setFade(1.0); });

    m_shownPhase = m_auth->phase();
    m_current = screenFor(m_auth, m_shownPhase, this);
    m_current->setGeometry(rect());
    connect(m_auth, &core::AuthController::changed, this, [this] { onChanged(); });
}

ravosk::Messenger *RavoskApp::messenger() const
{
    return m_auth ? m_auth->messenger() : nullptr;
}

QWidget *RavoskApp::screenFor(core::AuthController *auth, core::AuthPhase phase, QWidget *parent)
{
    switch (phase) {
    case core::AuthPhase::starting: return new screens::SplashScreen(parent);
    case core::AuthPhase::loggedOut: return new screens::LoginScreen(auth, parent);
    case core::AuthPhase::blocked:
    case core::AuthPhase::updateRequired: return new screens::BlockedScreen(auth, parent);
    case core::AuthPhase::ready: return new screens::HomeShell(auth, parent);
    }
    return new screens::SplashScreen(parent);
}

void RavoskApp::onChanged()
{
    // Other notifications refresh the current screen in place (each screen
    // listens itself); only a new phase changes the screen.
    if (m_auth && m_auth->phase() != m_shownPhase)
        switchTo(m_auth->phase());
}

bool RavoskApp::fading() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RavoskApp::switchTo(core::AuthPhase phase)
{
    const bool dropOutgoing = phase == core::AuthPhase::loggedOut;
    // What shows now (including a fade in progress) becomes the outgoing
    // picture; after a sign-out nothing stays behind the login screen.
    QPixmap outgoing;
    if (!dropOutgoing && m_current && isVisible())
        outgoing = grab();
    m_animation->stop();
    if (m_current) {
        m_current->setGraphicsEffect(nullptr);
        m_current->hide();
        // The screen may be on the call stack (a button that signed out).
        m_current->deleteLater();
        // As after a page switch: what the screen left behind (the sign-in
        // form and its pictures) goes back to the system once things settle.
        core::returnFreedMemorySoon();
    }
    m_outgoing = outgoing;
    m_shownPhase = phase;
    m_current = screenFor(m_auth, phase, this);
    m_current->setGeometry(rect());
    auto *effect = new QGraphicsOpacityEffect(m_current);
    effect->setOpacity(0.0);
    m_current->setGraphicsEffect(effect);
    m_current->show();
    m_fade = 0.0;
    m_animation->start();
    update();
    Q_EMIT screenSwitched(phase, !m_outgoing.isNull());
}

void RavoskApp::setFade(double t)
{
    m_fade = t;
    if (t >= 1.0) {
        m_outgoing = QPixmap();
        if (m_current)
            m_current->setGraphicsEffect(nullptr);
    } else if (m_current) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_current->graphicsEffect()))
            effect->setOpacity(t);
    }
    update();
}

void RavoskApp::finishFade()
{
    m_animation->stop();
    setFade(1.0);
}

void RavoskApp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::tokens().canvas);
    if (!m_outgoing.isNull() && m_fade < 1.0) {
        p.setOpacity(1.0 - m_fade);
        const QSizeF size = m_outgoing.deviceIndependentSize();
        // Outgoing screens stay centred under the incoming one.
        p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_outgoing);
    }
}

void RavoskApp::resizeEvent(QResizeEvent *event)
{
    if (m_current)
        m_current->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void RavoskApp::showEvent(QShowEvent *event)
{
    if (window() != this && window()->windowTitle().isEmpty())
        window()->setWindowTitle(QStringLiteral(RAVOSK_PRODUCT_NAME));
    QWidget::showEvent(event);
}

bool RavoskApp::focusNextPrevChild(bool next)
{
    // Any control disabled while it has the focus keeps it, on every screen.
    return kit::keepFocusOfDisabledControl() || QWidget::focusNextPrevChild(next);
}
