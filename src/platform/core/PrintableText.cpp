#include "platform/core/PrintableText.h"

#include "platform/core/Utf.h"

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

// The marks and embeddings that reorder the text around them: a path holding U+202E would show
// reversed, and a name could pass for another.
bool IsBidirectionalControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t maxChars)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(std::min(text.size(), maxChars));
    std::size_t shown = 0;  // characters in `out`
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8(text, i);
        const std::size_t length = c.length;  // bytes of `text` taken
        std::size_t chars = 1;                // characters shown for them
        char escape[8];
        std::string_view piece;
        if (!c.valid) {
            piece = kReplacement;
        } else if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c.code));
            piece = escape;
            chars = piece.size();
        } else if (IsBidirectionalControl(c.code)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c.code));
            piece = escape;
            chars = piece.size();
        } else {
            piece = text.substr(i, length);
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

}  // namespace platform
