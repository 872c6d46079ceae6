// UTF-16 to UTF-8 by the host's rules: nothing in, nothing out, and a
// string with an unpaired surrogate gives an empty string instead of a
// replacement character.
#ifndef RAVOSK_HOST_COMMON_UTF16_H
#define RAVOSK_HOST_COMMON_UTF16_H

#include <string>
#include <string_view>

namespace ravosk::host {

std::string utf8FromUtf16(std::u16string_view text);
// text may be null (a missing string); otherwise it ends at its first zero.
std::string utf8FromUtf16(const char16_t *text);

} // namespace ravosk::host

#endif
