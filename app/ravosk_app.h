#pragma once

#include "core/auth_controller.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace ravosk {
class Messenger;
}

namespace theme {
class SystemColorScheme;
}

// The root of the user interface: shows exactly one full-window screen,
// chosen by the session's phase (splash, login, notice, home), and
// cross-fades when the phase changes.
class RavoskApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;

    // Program start: creates the program's session controller on the
    // engine's messenger, shows the splash and starts the controller.
    explicit RavoskApp(ravosk::Messenger *messenger, QWidget *parent = nullptr);
    // With a controller made elsewhere (tests); not owned, not started.
    explicit RavoskApp(core::AuthController *auth, QWidget *parent = nullptr);
    ~RavoskApp() override;

    ravosk::Messenger *messenger() const;
    core::AuthController *auth() const { return m_auth; }

    // The screen for a phase (a new widget, parented to parent).
    static QWidget *screenFor(core::AuthController *auth, core::AuthPhase phase, QWidget *parent);

    QWidget *currentScreen() const { return m_current; }
    core::AuthPhase shownPhase() const { return m_shownPhase; }
    bool fading() const;
    // Whether an outgoing screen still shows under the incoming one.
    bool outgoingShown() const { return !m_outgoing.isNull(); }
    // Ends a running cross-fade at once (screenshots, tests).
    void finishFade();

Q_SIGNALS:
    // A new screen started fading in; keptOutgoing tells whether the old
    // one lies under it while it does.
    void screenSwitched(core::AuthPhase phase, bool keptOutgoing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void init();
    void onChanged();
    void switchTo(core::AuthPhase phase);
    void setFade(double t);

    QPointer<core::AuthController> m_auth;
    bool m_ownsAuth = false;
    theme::SystemColorScheme *m_system = nullptr;
    QPointer<QWidget> m_current;
    core::AuthPhase m_shownPhase = core::AuthPhase::starting;
    QPixmap m_outgoing;
    double m_fade = 1.0;
    QVariantAnimation *m_animation = nullptr;
};

// Program-wide look and locale that must be in place before the first
// widget is shown: style, font, palette, zh_TW and Qt's own translations.
void applyApplicationDefaults();
