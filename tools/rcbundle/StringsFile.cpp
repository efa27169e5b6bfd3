/*
 * Parses the string table source into texts by id. parse_strings_file walks the content one line
 * at a time: it skips a leading UTF-8 byte-order mark, blank lines and # comments, reads the
 * decimal id itself, and passes the quoted part to quoted_text, which resolves escapes. Both
 * functions report problems through the same fail callback. That callback throws StringsFileError
 * carrying the file name and the 1-based line number, so parsing stops at the first bad line and
 * no partial map is returned.
 */
#include "StringsFile.h"

#include "platform/core/Utf.h"

#include <string_view>

namespace rcbundle {

namespace {

// The text in double quotes that starts at `quote`, its escapes (\n, \t, \", \\) read;
// `after` receives the index just past the closing quote. `fail` raises for a malformed text.
template <typename Fail>
std::string quoted_text(const std::string& line, std::size_t quote, std::size_t& after, const Fail& fail)
{
    std::string text;
    // Scanning starts just past the opening quote. For an escape, the loop also moves `i` past the
    // escape's second character.
    for (std::size_t i = quote + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            after = i + 1;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // This consumes the character after the backslash. A backslash that is the line's last
        // character has nothing to escape and is reported.
        if (++i == line.size())
            fail("a backslash ends the line");
        switch (line[i]) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case '"':
            text += '"';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            fail(std::string("unknown escape \\") + line[i] + " (use \\n, \\t, \\\" or \\\\)");
        }
    }
    // Reached only when the line ends while still inside the quotes.
    fail("the text has no closing double quote");
    return text;
}

}  // namespace

std::map<std::uint32_t, std::string> parse_strings_file(const std::string& content, const std::string& fileName)
{
    std::map<std::uint32_t, std::string> texts;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    std::string_view rest(content);
    // A UTF-8 byte-order mark is skipped only at the very start of the content, never before later
    // lines.
    if (rest.starts_with("\xEF\xBB\xBF"))
        start = 3;
    // A last line without a newline still ends at npos → size. A trailing newline sets start to
    // the size, so no empty extra line is counted.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Dropping one trailing CR lets files with CRLF line ends parse the same as LF files.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The lambda captures lineNumber by reference, so every message names the line being
        // parsed when fail is called.
        auto fail = [&](const std::string& reason) {
            throw StringsFileError(
                std::string(fileName).append(":").append(std::to_string(lineNumber)).append(": ").append(reason));
        };

        std::size_t i = line.find_first_not_of(" \t");
        // Blank and comment lines are skipped before the UTF-8 check, so their bytes are never
        // validated. Only a # that is the first non-blank character starts a comment.
        if (i == std::string::npos || line[i] == '#')
            continue;
        if (!platform::IsValidUtf8(line))
            fail("not UTF-8");

        std::uint64_t id = 0;
        const std::size_t digitsFrom = i;
        // The limit is checked after each digit, so a long number fails as soon as it passes 65535
        // and the later cast to 32 bits always fits. Leading zeros are accepted: "007" is id 7.
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            id = id * 10 + static_cast<unsigned>(line[i] - '0');
            if (id > 0xFFFF)
                fail("id above 65535");
            ++i;
        }
        if (i == digitsFrom)
            fail("expected an id (decimal digits) at the start of the line");
        const std::size_t quote = line.find_first_not_of(" \t", i);
        // quote == i means the quote follows the digits directly, so 12"x" is rejected; npos means
        // the line holds only an id.
        if (quote == i || quote == std::string::npos || line[quote] != '"')
            fail("expected blanks and then a text in double quotes after the id");

        std::size_t after = 0;
        std::string text = quoted_text(line, quote, after, fail);
        i = after;
        // Only blanks may follow the closing quote, so 7 "a" # note fails; trailing comments are
        // not allowed.
        if (line.find_first_not_of(" \t", i) != std::string::npos)
            fail("unexpected characters after the closing double quote");
        if (text.empty())
            fail("an empty text reads the same as a missing one; leave the id out");
        // emplace never overwrites, so a repeated id keeps its first text and is reported instead.
        if (!texts.emplace(static_cast<std::uint32_t>(id), text).second)
            fail("id " + std::to_string(id) + " appears twice");
    }
    return texts;
}

}  // namespace rcbundle
