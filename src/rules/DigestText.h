#pragma once
// MD5 digests as the manifest writes them: 32 hexadecimal digits.

#include <array>
#include <string>
#include <string_view>

using Digest = std::array<unsigned char, 16>;

// 32 lower-case hexadecimal digits.
std::string hash_to_text(const Digest& hash);
// Reads the first 32 characters of `text` as hexadecimal digits of either letter case; false on
// a character that is not one or a text shorter than 32 (then `out` may be partly written).
bool digest_from_text(std::string_view text, Digest& out);
