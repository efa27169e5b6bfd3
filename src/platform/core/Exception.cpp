/*
 * Parses integers and reports failures. StrToInt64 walks the text by hand and throws EConvertError
 * on the first character that does not belong or on overflow. ShowException shows a message box,
 * and AssertionFailed prints a message and ends the process.
 */
#include "platform/core/Exception.h"

#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

long long StrToInt64(const std::string& text)
{
    // The text may be a server's, of any length: shown short and printable.
    auto fail = [&]() -> long long {
        // Returns long long only so that `return fail();` compiles inside the function; it always
        // throws.
        throw EConvertError("'" + PrintableText(text, kServerTextShown) + "' is not a valid integer value");
    };

    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // "0x" needs a character after it to count as a prefix; a lone "0" is read as a decimal digit.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '$') {
        base = 16;
        i += 1;
    }
    // Fails on an empty text, a lone sign or a bare prefix. Blanks after the digits also fail,
    // since only leading blanks are skipped.
    if (i >= text.size())
        return fail();

    // Hexadecimal texts are bit patterns: all 64 bits may be set, as in a double's pattern.
    unsigned long long value = 0;
    // A negative decimal may reach 2^63, so "-9223372036854775808" parses; a positive one stops at
    // 2^63-1.
    const unsigned long long limit = base == 16 ? ~0ULL : (negative ? 9223372036854775808ULL : 9223372036854775807ULL);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return fail();
        // Checks overflow before multiplying. With the positive limit and value
        // 922337203685477580, digit 7 passes ((limit-7)/10 equals value) but digit 8 fails.
        if (value > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            return fail();
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    // Negation in unsigned arithmetic wraps: "$FFFFFFFFFFFFFFFF" and "-1" both give -1.
    return static_cast<long long>(negative ? (0ULL - value) : value);
}

void ShowException(const std::exception& e)
{
    MessageBox(e.what(), ApplicationTitle(), BoxIcon::Error);
}

void AssertionFailed(const char* check, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", check, file, line);
    // Flushed so the message is written out before abort ends the process.
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
