#pragma once

#include "theme/metrics.h"

#include <QScreen>
#include <QWidget>

// What the page frame's pieces share among themselves (not for other files).
namespace kit::page_frame_detail {

// Marks the widget a PageBody puts around a page's cards.
inline constexpr const char *kPageBodyProperty = "ravoskPageBody";

inline bool shortScreen(const QWidget *w)
{
    const QScreen *screen = w->screen();
    return screen && screen->availableGeometry().height() < theme::breakpoint::shortScreen;
}

} // namespace kit::page_frame_detail
