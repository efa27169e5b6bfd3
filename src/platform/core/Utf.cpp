/*
 * Decodes UTF-8 one character at a time under strict rules, and builds the UTF-16 conversions, the
 * validity check and the repair on that decoder. An invalid result always has length 1, so a
 * caller that advances by length resumes at the next byte.
 */
#include "platform/core/Utf.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos)
{
    // The caller must keep pos in range, because text[pos] is read unchecked.
    const auto c0 = static_cast<unsigned char>(text[pos]);
    if (c0 < 0x80)
        return {c0, 1, true};
    std::size_t length;
    char32_t code;
    char32_t least;  // the smallest value this length may carry: below it the form is overlong
    if ((c0 & 0xE0) == 0xC0) {
        length = 2, code = c0 & 0x1F, least = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        length = 3, code = c0 & 0x0F, least = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        length = 4, code = c0 & 0x07, least = 0x10000;
    } else {
        // A continuation byte, or a byte of 0xF8 and above, cannot start a sequence.
        return {};
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() - pos < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(c))
            return {};
        code = code << 6 | (c & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below least 0x80, so the overlong form is
    // rejected; ED A0 80 decodes to 0xD800, a surrogate, and is rejected too.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length, true};
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // A high surrogate followed by a low one combine: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        if (!c.valid)
            return std::nullopt;
        if (c.code >= 0x10000) {
            // Above U+FFFF, the value minus 0x10000 splits into its top ten bits for the high unit
            // and its bottom ten bits for the low unit.
            out += static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.code);
        }
        i += c.length;
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        if (!c.valid)
            return false;
        i += c.length;
    }
    return true;
}

std::string MakeValidUtf8(std::string_view text)
{
    // Valid text is returned as a plain copy, without rebuilding it.
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        // Each invalid byte becomes one U+FFFD, because the decoder reports length 1 for it.
        if (c.valid)
            out.append(text.substr(i, c.length));
        else
            AppendUtf8(out, kReplacement);
        i += c.length;
    }
    return out;
}

}  // namespace platform
