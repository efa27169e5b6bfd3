#include "platform/core/Collation.h"

#include <glib.h>

#include <clocale>

namespace platform {
namespace {

// The C collations (C, POSIX, C.UTF-8) order by code point, which is the byte order of UTF-8:
// their key is the case-folded text itself.
bool CodePointCollation()
{
    const char* name = std::setlocale(LC_COLLATE, nullptr);
    if (!name)
        return true;
    const std::string_view n(name);
    return n == "C" || n == "POSIX" || n.starts_with("C.");
}

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

std::string CaseInsensitiveCollationKey(std::string_view text)
{
    if (CodePointCollation()) {
        if (IsAscii(text)) {
            std::string key(text);
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return key;
        }
        gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
        std::string key(folded);
        g_free(folded);
        return key;
    }
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    gchar* collated = g_utf8_collate_key(folded, -1);
    // The folded text after the collation key keeps two texts that collate alike but are not
    // the same text (beyond letter case) apart.
    std::string key(collated);
    key.push_back('\0');
    key.append(folded);
    g_free(collated);
    g_free(folded);
    return key;
}

void AppendCaseInsensitiveCollationKey(std::string& out, std::string_view text)
{
    if (!CodePointCollation() || !IsAscii(text)) {
        out += CaseInsensitiveCollationKey(text);
        return;
    }
    const std::size_t at = out.size();
    out += text;
    for (auto c = out.begin() + static_cast<std::ptrdiff_t>(at); c != out.end(); ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
}

}  // namespace platform
