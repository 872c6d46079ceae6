/*
 * Converts UTF-16 to UTF-8. Surrogate pairs are joined into code points, and each code point is
 * written as one to four bytes. Any unpaired surrogate makes the whole result empty.
 */
#include "common/utf16.h"

namespace ravosk::host {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // This branch is only reached for joined pairs, whose values are at most 0x10FFFF and fit
        // in four bytes.
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    // Each UTF-16 unit yields at least one byte, so this size is a lower bound.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (isHighSurrogate(cp)) {
            if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
                return {};
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
            // the ++i consumes the low unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        } else if (isLowSurrogate(cp)) {
            return {};
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf8FromUtf16(const char16_t *text)
{
    if (!text)
        return {};
    return utf8FromUtf16(std::u16string_view(text));
}

} // namespace ravosk::host
