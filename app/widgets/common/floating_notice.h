#pragma once

#include <QString>

class QWidget;

namespace kit {

// The floating notice at the bottom of the window that holds context: a
// dark rounded box with white text that goes away by itself. A new notice
// replaces the one showing.
void showFloatingNotice(QWidget *context, const QString &text);
// The same, staying showMs milliseconds (4000 above).
void showFloatingNotice(QWidget *context, const QString &text, int showMs);
void hideFloatingNotice(QWidget *context);
// The text of the notice showing in context's window; empty when none.
QString floatingNoticeText(const QWidget *context);

} // namespace kit
