// What reaches the terminal: control characters shown as text, never acted on.

#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PrintableText, EscapesControlsReplacesBadBytesAndCuts)
{
    const std::string kEllipsis = "\xE2\x80\xA6";
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxChars;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text and paths", "Downloading data\\maps\\first map.dat", std::string::npos,
         "Downloading data\\maps\\first map.dat"},
        {"letters beyond ASCII",
         "Donn\xC3\xA9"
         "es \xD9\x85\xD9\x84\xD9\x81 \xF0\x9F\x8E\xAE",
         std::string::npos,
         "Donn\xC3\xA9"
         "es \xD9\x85\xD9\x84\xD9\x81 \xF0\x9F\x8E\xAE"},
        {"title change and screen clear", "\x1b]0;owned\x07\x1b[2J", std::string::npos, "\\x1b]0;owned\\x07\\x1b[2J"},
        {"line breaks, tab, carriage return", "a\nb\tc\rd", std::string::npos, "a\\x0ab\\x09c\\x0dd"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), std::string::npos, "a\\x00b\\x7f"},
        {"C1 controls (CSI, NEL)",
         "\xC2\x9B"
         "2J\xC2\x85",
         std::string::npos, "\\x9b2J\\x85"},
        {"bidirectional controls",
         "a\xE2\x80\xAEtxt.exe \xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
         std::string::npos, "a\\u202etxt.exe \\u202a\\u202d\\u2066\\u2069\\u200e\\u200f\\u061c"},
        {"marks beside the bidirectional controls", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         std::string::npos, "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"a bidirectional control is never cut", "ab\xE2\x80\xAE", 7, "ab" + kEllipsis},
        {"the first character after C1", "\xC2\xA0", std::string::npos, "\xC2\xA0"},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b\xC3",
         std::string::npos,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"an encoded surrogate", "\xED\xA0\x80", std::string::npos, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"short enough", "abcde", 5, "abcde"},
        {"cut with an ellipsis", "abcdef", 5, "abcde" + kEllipsis},
        {"cut counts characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9" + kEllipsis},
        {"never inside an escape",
         "abc\x1b"
         "d",
         5, "abc" + kEllipsis},
        {"an escape that fits",
         "a\x1b"
         "bc",
         5, "a\\x1b" + kEllipsis},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintableText(c.text, c.maxChars), c.shown);
    }
}

TEST(PrintableText, BoxLinesShowServerTextAsText)
{
    // The box turns its CR LF into a single \n escape, not the \x0d\x0a PrintableText gives for
    // each, and prints the second field before the first.
    const BoxRecord box{"Missing \x1b]0;owned\x07\r\nnext line", "BZ_Error: \x1b[2J", BoxIcon::None};
    EXPECT_EQ(FormatBoxLine(box), "[none] BZ_Error: \\x1b[2J: Missing \\x1b]0;owned\\x07\\nnext line");
}
