/*
 * Converts between UTF-8 and code points and applies the name rules to code points: trimming
 * Unicode blanks, counting letters as a reader sees them, finding control characters, and quoting
 * CSV cells. decode gives all code points or none, so the other functions can assume valid input.
 * letterCount combines a table of extending ranges with two bits of state for zero-width joiners
 * and flag pairs.
 */
#include "text.h"

namespace standin::text {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Code points that never start a letter of their own.
bool extendsPrevious(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    // Checked one range after another; any hit returns true, so the order of rows does not matter.
    static constexpr Range kRanges[] = {
        {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05C7},
        {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06ED},
        {0x0900, 0x0903},   {0x093A, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963},
        {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1160, 0x11FF},
        {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200C, 0x200D},   {0x20D0, 0x20FF},
        {0x302A, 0x302F},   {0x3099, 0x309A},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
        {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
    };
    for (const Range &r : kRanges)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

}  // namespace

std::optional<std::u32string> decode(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    // The lead byte sets how many continuation bytes follow and which payload bits it carries; min
    // rejects overlong forms. For example, C0 80 builds c = 0, which is below 0x80, so it fails.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
            min = 0x10000;
        } else {
            // A stray continuation byte (0x80–0xBF) or a lead of 0xF8 or above ends decoding.
            return std::nullopt;
        }
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off at the end of the input fails instead of reading past it.
            if (i + std::size_t(k) >= utf8.size())
                return std::nullopt;
            const auto next = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Four-byte leads can build values above 0x10FFFF, and three-byte ones can build UTF-16
        // surrogates; both are refused.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

std::string encode(std::u32string_view text)
{
    std::string out;
    // Three bytes per code point is an estimate; four-byte characters simply grow the string.
    out.reserve(text.size() * 3);
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string trimmed(std::u32string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // Both loops stop where they meet, so an all-blank input gives an empty string.
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return std::u32string(text.substr(first, last - first));
}

std::size_t letterCount(std::u32string_view text)
{
    std::size_t count = 0;
    bool joinNext = false;  // after U+200D the next code point belongs to the same letter
    bool openFlag = false;  // a first flag letter waiting for its pair
    for (const char32_t c : text) {
        const bool flag = isRegionalIndicator(c);
        // The first code point always counts, even a lone combining mark. For four flag letters A
        // B C D, A counts, B joins it, C counts and D joins it, giving 2.
        const bool extends = count > 0 && (joinNext || extendsPrevious(c) || (flag && openFlag));
        if (!extends)
            ++count;
        // A second flag letter closes the pair, so a third one starts a new letter.
        openFlag = flag && !(extends && openFlag);
        // U+200D lies in the extending ranges, so it joins the letter before it, and this flag
        // joins the letter after it as well.
        joinNext = c == kZeroWidthJoiner;
    }
    return count;
}

bool hasControl(std::u32string_view text, bool allowLineBreaks)
{
    for (const char32_t c : text) {
        if (allowLineBreaks && (c == U'\t' || c == U'\n' || c == U'\r'))
            continue;
        // The range 0x7F–0x9F covers DEL and the C1 controls.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

void appendCsvCell(std::string &out, std::string_view cell)
{
    out += '"';
    // The apostrophe goes inside the quotes, and each quote is doubled: =1+1 becomes "'=1+1" and
    // a"b becomes "a""b".
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos)
        out += '\'';
    for (const char c : cell) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

}  // namespace standin::text
