#include "rules/DigestText.h"

namespace {

int hex_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string hash_to_text(const Digest& hash)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (const unsigned char b : hash) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool digest_from_text(std::string_view text, Digest& out)
{
    if (text.size() < 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}
