#pragma once

namespace core {

// The program-wide phone-layout flag: true while the home shell shows its
// phone layout. The booking detail and the inbox read it to take their
// phone form; the home shell sets it (never on Windows).
bool phoneLayoutShown();
void setPhoneLayoutShown(bool shown);

} // namespace core
