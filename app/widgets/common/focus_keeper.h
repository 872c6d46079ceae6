#pragma once

class QWidget;

namespace kit {

// Qt hands the focus of a control that is disabled while it has it (a
// button that turns busy when pressed) to the next control in the tab
// order: a field then gets it with its text selected and the page scrolls
// to it, so the next key typed overwrites it. Widgets that take part in
// moving the focus call this first from focusNextPrevChild: while the
// focused control is disabled it keeps the focus on the control's nearest
// ancestor that takes no keys of its own, gives it back to the control when
// the control is enabled again (unless the user moved it on meanwhile), and
// returns true; otherwise it does nothing and returns false.
bool keepFocusOfDisabledControl();

} // namespace kit
