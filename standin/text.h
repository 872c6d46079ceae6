// Rules for names that people type, such as a shop's name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace standin::text {

// The code points of valid UTF-8, or none (overlong forms and surrogates included).
std::optional<std::u32string> decode(std::string_view utf8);
std::string encode(std::u32string_view text);

// Without Unicode white space (the full-width blank too) at both ends.
std::u32string trimmed(std::u32string_view text);

// Letters as a reader counts them: a base with its combining marks, an emoji
// joined with U+200D or with a modifier, and a pair of flag letters count once.
// An approximation of grapheme clusters that never counts more than the console does
// for the scripts it knows.
std::size_t letterCount(std::u32string_view text);

// C0 and C1 control characters (and DEL), which no name may hold; free text
// may keep tabs and line breaks.
bool hasControl(std::u32string_view text, bool allowLineBreaks = false);

// One cell of a CSV export, quoted; a cell that a spreadsheet would read as a
// formula (starting with =, +, -, @, a tab or a carriage return) gets an
// apostrophe in front, since names and notes come from customers.
void appendCsvCell(std::string &out, std::string_view cell);

}  // namespace standin::text
