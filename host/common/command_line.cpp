/*
 * Splits a Windows-style UTF-16 command line into its elements. The program path follows its own
 * rule, and each later argument follows the quote and backslash rules. One Splitter walks the line
 * once with a cursor. splitCommandLine calls programPath first, then alternates skipBlanks and
 * argument until the line ends, so the calls must come in that order. startArguments drops the
 * path and converts the remaining elements to UTF-8.
 */
#include "common/command_line.h"

#include "common/utf16.h"

namespace ravosk::host {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

class Splitter
{
public:
    explicit Splitter(std::u16string_view line) : m_line(line) {}

    // The program path knows no escapes: quoted it runs to the next quote,
    // otherwise to the first blank.
    std::u16string programPath()
    {
        std::u16string path;
        // For example, with "C:\a b\x.exe" in quotes followed by -v, the path is C:\a b\x.exe and
        // the cursor stops just past the closing quote.
        if (peek() == u'"') {
            ++m_pos;
            while (!atEnd() && peek() != u'"')
                path += m_line[m_pos++];
            // With no closing quote, the path runs to the end of the line.
            if (!atEnd())
                ++m_pos;
        } else {
            while (!atEnd() && !isBlank(peek()))
                path += m_line[m_pos++];
        }
        return path;
    }

    // Returns whether an argument follows, so trailing blanks add no empty element.
    bool skipBlanks()
    {
        while (!atEnd() && isBlank(peek()))
            ++m_pos;
        return !atEnd();
    }

    std::u16string argument()
    {
        std::u16string arg;
        bool quoted = false;
        // Blanks end an argument only outside quotes; a quote still open at the end of the line
        // just ends the argument.
        while (!atEnd() && (quoted || !isBlank(peek()))) {
            const char16_t c = peek();
            if (c == u'\\') {
                // For example, three backslashes before a quote give one backslash and a literal
                // quote; four give two backslashes, and the quote then opens or closes quoting.
                std::size_t slashes = 0;
                while (!atEnd() && peek() == u'\\') {
                    ++slashes;
                    ++m_pos;
                }
                if (atEnd() || peek() != u'"') {
                    arg.append(slashes, u'\\'); // literal unless before a quote
                } else {
                    // With an even count the quote is not consumed here; the next pass of the loop
                    // handles it as a quote.
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2 == 1) { // the quote is escaped
                        arg += u'"';
                        ++m_pos;
                    }
                }
            } else if (c == u'"') {
                ++m_pos;
                if (!quoted) {
                    quoted = true;
                } else if (peek() == u'"') {
                    // A doubled quote inside quotes gives one quote and
                    // ends the quoted part.
                    arg += u'"';
                    ++m_pos;
                    quoted = false;
                } else {
                    quoted = false;
                }
            } else {
                arg += c;
                ++m_pos;
            }
        }
        return arg;
    }

private:
    bool atEnd() const { return m_pos >= m_line.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : m_line[m_pos]; }

    std::u16string_view m_line;
    std::size_t m_pos = 0;
};

} // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine)
{
    Splitter splitter(commandLine);
    // The path element is always present, even for an empty line.
    std::vector<std::u16string> elements{splitter.programPath()};
    while (splitter.skipBlanks())
        elements.push_back(splitter.argument());
    return elements;
}

std::vector<std::string> startArguments(std::u16string_view commandLine)
{
    const std::vector<std::u16string> elements = splitCommandLine(commandLine);
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < elements.size(); ++i)
        arguments.push_back(utf8FromUtf16(elements[i]));
    return arguments;
}

} // namespace ravosk::host
