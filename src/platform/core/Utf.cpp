#include "platform/core/Utf.h"

#include <glib.h>

namespace platform {

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    char buf[6];
    for (std::size_t i = 0; i < units.size(); ++i) {
        gunichar cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        out.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(cp, buf)));
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text)
{
    if (!IsValidUtf8(text))
        return std::nullopt;
    glong length = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &length, nullptr);
    if (!units)
        return std::nullopt;
    std::u16string out(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length));
    g_free(units);
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    // GLib stops at a NUL byte; inside a text it is a valid character.
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

std::string MakeValidUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

} // namespace platform
