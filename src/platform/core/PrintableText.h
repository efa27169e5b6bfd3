#pragma once
// Text as it may be written to a terminal. Server answers and manifest paths reach the status
// lines and boxes; a control sequence in them must show as text, never act on the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How much of a text that came from a server is shown: enough to tell what the server said.
constexpr std::size_t kServerTextShown = 200;

// C0 and C1 control characters, ESC and DEL written as "\x1b", the bidirectional marks and
// embeddings (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as "\u202e"; bytes that are not UTF-8 as
// U+FFFD. When the result would be longer than `maxChars` characters it is cut there (never
// inside an escape) and ends with "…".
std::string PrintableText(std::string_view text, std::size_t maxChars = std::string_view::npos);

}  // namespace platform
