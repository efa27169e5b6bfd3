#include "platform/core/PrintableText.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace platform {

std::string PrintableText(std::string_view text, std::size_t maxChars)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(std::min(text.size(), maxChars));
    std::size_t shown = 0;  // characters in `out`
    for (std::size_t i = 0; i < text.size();) {
        const char* p = text.data() + i;
        // GLib takes a NUL byte for the end of the text; here it is a control character.
        const gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - i));
        std::size_t length = 1;  // bytes of `text` taken
        std::size_t chars = 1;   // characters shown for them
        char escape[8];
        std::string_view piece;
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            piece = kReplacement;
        } else {
            length = c == 0 ? 1 : static_cast<std::size_t>(g_utf8_next_char(p) - p);
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
                piece = escape;
                chars = piece.size();
            } else {
                piece = std::string_view(p, length);
            }
        }
        if (maxChars != std::string_view::npos && shown + chars > maxChars) {
            out += "\xE2\x80\xA6";  // …
            break;
        }
        out += piece;
        shown += chars;
        i += length;
    }
    return out;
}

} // namespace platform
