/*
 * Declares a tinted message box whose tone is fixed at construction and whose message can be
 * replaced later.
 */
#pragma once

#include "theme/metrics.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QWidget>

#include <optional>

namespace kit {

class Text;

// A tinted message box: icon, optional title, message, optional action.
class Callout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = theme::radius::control;

    Callout(const QString &message, StatusTone tone, std::optional<Icon> icon = std::nullopt,
            const QString &title = {}, QWidget *action = nullptr, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);
    StatusTone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatusTone m_tone;
    // Stays null when no title was given.
    Text *m_title = nullptr;
    Text *m_message = nullptr;
};

} // namespace kit
