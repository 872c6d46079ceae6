#pragma once

namespace core {

// The C library keeps memory the program freed for its own reuse; after a
// page with its pictures and widgets is gone that is often tens of
// megabytes the next page never asks for again. This hands it back to the
// system once things have been quiet for a moment (switching quickly
// through pages trims once). Cheap: nothing is rebuilt, the next
// allocations simply ask the system again.
void returnFreedMemorySoon();

// The same at once. Pages of font files that font rendering mapped go back
// too (see freed_memory.cpp).
void returnFreedMemory();

} // namespace core
