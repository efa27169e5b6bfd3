#pragma once
// Conversions between the launcher's UTF-8 text and the UTF-16 some stored formats (and the
// Windows system calls) use, and a reader of one UTF-8 character at a time. Plain C++: the same
// rules on every platform.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// UTF-8 to UTF-16 units; nothing when the bytes are not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// A NUL byte inside the text is a valid character.
bool IsValidUtf8(std::string_view text);
// Every byte that starts no valid sequence replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);

// One character of a UTF-8 text. `valid` is false for a byte that starts no valid sequence
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, a value above
// U+10FFFF); `length` is then 1.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
// The character that starts at `text[pos]` (pos < text.size()).
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);
// Appends the UTF-8 form of `code` (a Unicode scalar value).
void AppendUtf8(std::string& out, char32_t code);

}  // namespace platform
