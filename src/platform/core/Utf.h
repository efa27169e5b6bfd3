#pragma once
// Conversions between the launcher's UTF-8 text and the UTF-16 some stored formats use.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// UTF-8 to UTF-16 units; nothing when the bytes are not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
bool IsValidUtf8(std::string_view text);
// Every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);

} // namespace platform
