/*
 * Converts 16-byte digests to and from 32 hexadecimal digits: writing gives lower case, and
 * reading accepts either case through a 256-entry lookup table built at compile time.
 */
#include "rules/DigestText.h"

#include <array>

namespace {

// Each byte's value as a hexadecimal digit, or -1: a manifest holds a million digests to read.
constexpr auto kHexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                              : -1);
    return values;
}();

int hex_value(char c)
{
    // The cast to unsigned char keeps bytes above 127 from giving a negative index.
    return kHexValues[static_cast<unsigned char>(c)];
}

}  // namespace

std::string hash_to_text(const Digest& hash)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    // The high nibble is written first, so the byte 0xA7 becomes "a7".
    for (const unsigned char b : hash) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool digest_from_text(std::string_view text, Digest& out)
{
    // Only the first 32 characters are read; anything after them is ignored.
    if (text.size() < 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // For "3f", hi is 3 and lo is 15, giving 3 * 16 + 15 = 63.
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}
