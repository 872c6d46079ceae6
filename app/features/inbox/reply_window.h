#pragma once

#include "features/inbox/data/server_clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace core {
class ClockTimer;
}

namespace widgets {

// Drives a countdown to a reply-window expiry: it looks at the time left five
// times a second and tells its owner only when the whole number of seconds
// changes (or the clock adjusts, or a new expiry arrives). Its ticks run on
// the server clock's own clock, so tests move time by hand.
class ReplyCountdown : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 200;

    ReplyCountdown(core::ServerClock *clock, QObject *parent);

    void setExpiry(std::optional<qint64> expiry);
    std::optional<qint64> expiry() const { return m_expiry; }
    void setClock(core::ServerClock *clock);
    double secondsLeft() const;
    bool running() const;
    // Stops ticking (while hidden) and starts again (when shown).
    void pause();
    void restart();

Q_SIGNALS:
    // The content should be built again for this many seconds left.
    void rebuild(double secondsLeft);

private:
    void tick();
    void arm();

    QPointer<core::ServerClock> m_clock;
    std::optional<qint64> m_expiry;
    qint64 m_whole = -1;
    QPointer<core::ClockTimer> m_timer;
};

// A small ring of the seconds left out of 30; it glides between whole
// seconds and repaints only when what it draws changed.
class ReplyRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kFullScale = 30.0;
    static constexpr int kGlideMs = 950;

    ReplyRing(int diameter, double stroke, QWidget *parent = nullptr);

    void setSecondsLeft(double seconds);
    void setColor(const QColor &color);
    double targetFraction() const { return m_target; }
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

    // The ring as drawn: the track at 18 % of the colour, then the arc from
    // the top, clockwise.
    static void paintRing(QPainter &p, const QRectF &square, double fraction, const QColor &color, double stroke);
    static double fractionFor(double secondsLeft);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    double m_stroke;
    QColor m_color;
    double m_fraction = -1;
    double m_target = 0;
    QVariantAnimation *m_glide = nullptr;
};

// The countdown pill of a row and of the thread header; nothing (zero size)
// without a window or once it ran out.
class ReplyWindowBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTipDelayMs = 350;

    ReplyWindowBadge(core::ServerClock *clock, bool labelled, QWidget *parent = nullptr);

    void setExpiry(std::optional<qint64> expiry);
    void setLabelled(bool labelled);
    QString text() const { return m_text; }
    bool showing() const { return !m_text.isEmpty(); }
    core::ReplyTone tone() const { return m_tone; }
    ReplyCountdown *countdown() const { return m_countdown; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build(double secondsLeft);

    ReplyCountdown *m_countdown;
    ReplyRing *m_ring;
    bool m_labelled;
    QString m_text;
    core::ReplyTone m_tone = core::ReplyTone::success;
};

// The strip above the reply composer: free reply running, window just ran
// out (the next message is a push), or plain push.
class ReplyWindowComposerBar : public QWidget
{
    Q_OBJECT
public:
    enum class Look { active, expired, push };

    static constexpr int kFadeMs = 220;
    static constexpr int kTipDelayMs = 300;

    explicit ReplyWindowComposerBar(core::ServerClock *clock, QWidget *parent = nullptr);

    void setExpiry(std::optional<qint64> expiry);
    Look look() const { return m_look; }
    // The look fading out while the new one fades in (none when settled).
    std::optional<Look> fadingFrom() const { return m_fadeFrom; }
    QString text() const;
    bool hadWindow() const { return m_hadWindow; }
    ReplyCountdown *countdown() const { return m_countdown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build(double secondsLeft);
    void paintLook(QPainter &p, Look look, double secondsLeft);

    ReplyCountdown *m_countdown;
    ReplyRing *m_ring;
    bool m_hadWindow = false;
    Look m_look = Look::push;
    double m_secondsLeft = 0;
    std::optional<Look> m_fadeFrom;
    double m_fadeFromSeconds = 0;
    QVariantAnimation *m_fade;
};

} // namespace widgets
