#pragma once

#include "widgets/common/icons.h"

#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace kit {

// The floating notice at the bottom of the window that holds context: a
// dark rounded box with white text that goes away by itself. A new notice
// replaces the one showing. It belongs to context: it goes when context is
// hidden or deleted (its page closed, another section chosen). It stands
// above the controls that must stay free, and under the scrim of a dialog
// that is open over the window.
void showFloatingNotice(QWidget *context, const QString &text);

// A widget with this property set to true hosts the notices of the widgets
// inside it, in place of their window.
inline constexpr char kNoticeHostProperty[] = "kitNoticeHost";

// A widget with this property set to true is never covered by a notice (the
// unsaved-changes bar, a dialog's actions): while it shows, notices stand
// above it.
inline constexpr char kNoticeKeepClearProperty[] = "kitNoticeKeepClear";

// A notice with a leading icon, an error look and an action. One with an
// action stays until its action or its close button is pressed, or the next
// notice replaces it; the others go after `durationMs`.
struct NoticeOptions {
    std::optional<Icon> icon;
    bool error = false;
    QString actionLabel;
    std::function<void()> action;
    int durationMs = 4000;
    // The error container with its own text colour in place of the dark box.
    bool errorFill = false;
    // The widest the box gets (0: the kit's own width) and the window width
    // below which it takes the whole width instead (0: never).
    int maxWidth = 0;
    int fullWidthBelow = 0;
};
void showFloatingNotice(QWidget *context, const QString &text, const NoticeOptions &options);
void hideFloatingNotice(QWidget *context);
// The text of the notice showing in context's window; empty when none.
QString floatingNoticeText(const QWidget *context);
// Whether the notice showing wears the error look; its action button, if any.
bool floatingNoticeIsError(const QWidget *context);
QAbstractButton *floatingNoticeAction(const QWidget *context);

} // namespace kit
