#pragma once

#include "features/ai/data/ai_enabled.h"
#include "widgets/common/icons.h"

#include <QString>

#include <functional>

class QWidget;

namespace kit {
class AppDialog;
}

namespace widgets {

using core::aiErrText;

// The AI screens' floating notice: one at a time, 3 s, 6 s with `error`;
// one with an action stays until used, dismissed or replaced.
struct AiSnackAction {
    QString label;
    std::function<void()> run;
};
void showAiSnack(QWidget *context, const QString &message, const AiSnackAction &action = {}, bool error = false);

// Asks in the standard dialog frame (480 wide at most); `answer` hears true
// only when the confirm button was pressed, false for every other way of
// closing. The dialog is returned open.
kit::AppDialog *showAiConfirm(QWidget *context, const QString &message, const QString &confirmLabel, kit::Icon icon,
                              const QString &title, std::function<void(bool)> answer, bool destructive = false);

} // namespace widgets
