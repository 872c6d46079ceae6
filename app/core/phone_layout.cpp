/*
 * Holds the phone-layout flag in one file-local boolean, false at start.
 */
#include "core/phone_layout.h"

namespace core {

namespace {
bool g_shown = false;
}

bool phoneLayoutShown()
{
    return g_shown;
}

void setPhoneLayoutShown(bool shown)
{
    g_shown = shown;
}

} // namespace core
