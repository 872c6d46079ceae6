#pragma once

// The three small booking dialogs (confirm an action, ask for a reason,
// explain an item still in use) and the booking notice.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kit {
class AppDialog;
}

namespace booking {

// Gives true only for the confirm button; 取消, the close button, Esc and a
// tap outside give false. The dialog is returned open (it deletes itself
// when closed).
kit::AppDialog *confirmBookingAction(QWidget *context, const QString &message, const QString &confirmLabel,
                                     const QString &title, bool destructive, std::function<void(bool)> done);

// Gives the reason trimmed (maybe empty) on confirm, none when the user went
// back or closed the dialog. At most 200 letters.
kit::AppDialog *askBookingReason(QWidget *context, const QString &message, const QString &confirmLabel,
                                 const QStringList &presets, const QString &title,
                                 std::function<void(std::optional<QString>)> done);

// Offers to disable an item whose delete the Worker refused while bookings
// use it; true only for 改為停用.
kit::AppDialog *showInUseDialog(QWidget *context, const QString &message, const QString &title,
                                std::function<void(bool)> done);

// The kit's floating notice in the booking look: 3 s, 6 s for an error; one
// with an action stays until it is used, dismissed or replaced. Nothing
// shows when the screen is gone.
void showBookingSnack(QWidget *context, const QString &message, const QString &actionLabel = {},
                      std::function<void()> action = {}, bool error = false);

constexpr int kReasonMaxLetters = 200;

} // namespace booking
