#pragma once

#include "features/ai/data/ai_enabled.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace kit {
class Spinner;
}

namespace widgets {

// Hands a page's AI on/off controller to the elements inside the page.
class AiEnabledScope
{
public:
    static void install(QWidget *host, core::AiEnabledController *controller);
    // The controller of the nearest scope above `widget`, or null.
    static core::AiEnabledController *maybeOf(const QWidget *widget);
};

// Saves the wanted flag and reports the failure, if any.
using AiEnabledSave =
    std::function<void(bool wanted, std::function<void(const std::optional<core::ApiError> &failure)> done)>;
AiEnabledSave saveThrough(core::AiEnabledController *controller);

// The one change flow of every AI switch: asks before switching off, saves,
// and tells how it went in a notice. `done` hears whether it was saved.
void setAiEnabled(QWidget *context, bool wanted, AiEnabledSave save, std::function<void(bool saved)> done = {});

// The compact "AI 客服" switch of a page header: hidden until the flag is
// known, shown disabled to members who may not change it.
class AiEnabledSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AiEnabledSwitch(core::AiEnabledController *controller, QWidget *parent = nullptr);

    static constexpr int kHeight = 40;

    bool busy() const { return m_busy; }
    core::AiEnabledController *controller() const { return m_controller; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    bool event(QEvent *event) override;

private:
    void sync();
    void toggleTo(bool wanted);

    QPointer<core::AiEnabledController> m_controller;
    kit::Spinner *m_spinner;
    bool m_busy = false;
    bool m_hover = false;
};

// The header actions for a page: the switch of the nearest scope's
// controller, or none outside a scope.
QList<QWidget *> aiEnabledHeaderActions(QWidget *context);

} // namespace widgets
