/*
 * Checks the text conversions' buffer limits and warnings, the safe relative path check, hash
 * parsing, and case-blind ordering of file records and their sort keys. Each conversion runs
 * through Convert, which hands it a RecordedProblems, so a case can check the returned text and
 * every box raised during that one call together.
 */
#include "Units/file_utils.h"
#include "platform/core/MessageBox.h"
#include "support/QuietBoxes.h"

#include <gtest/gtest.h>

namespace {

// A conversion's returned text paired with the boxes it reported while running.
struct Converted {
    std::string text;
    std::vector<platform::BoxRecord> boxes;
};

// Keeps what it is told instead of showing boxes.
struct RecordedProblems : ProblemReporter {
    void report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon) override
    {
        boxes.push_back({text, caption, icon});
    }
    std::vector<platform::BoxRecord> boxes;
};

// A fresh recorder is made for each call, so boxes from one case never count toward the next; text
// and boxes are moved out rather than copied.
template <typename Fn>
Converted Convert(Fn fn, const std::string& in)
{
    RecordedProblems problems;
    std::string text = fn(in, problems);
    return {std::move(text), std::move(problems.boxes)};
}

}  // namespace

TEST(FileUtils, ConversionsKeepTheirBufferLimits)
{
    // from_utf8 counts UTF-16 units (8191 fit), to_utf8 bytes (4095 fit); a longer text warns
    // and is cut, never inside a surrogate pair or a multi-byte sequence.
    const std::string rocket = "\xF0\x9F\x9A\x80";  // one code point, two UTF-16 units, four bytes
    const std::string alef = "\xD8\xA7";            // two bytes
    // Worked limits: 8190 'a' plus the rocket needs 8192 units, over the 8191 that fit, so the
    // whole pair is dropped and 8190 bytes remain. 8189 'a' plus the pair is exactly 8191 units,
    // kept as 8189 + 4 bytes. For to_utf8, 4094 'a' plus the two-byte alef is 4096 bytes, so alef
    // is dropped, leaving 4094.
    struct Case {
        const char* name;
        std::string (*convert)(std::string_view, ProblemReporter&);
        std::string in;
        std::size_t outBytes;
        bool warned;
    };
    const Case cases[] = {
        {"from: 8190 units pass", from_utf8, std::string(8190, 'a'), 8190, false},
        {"from: 8191 units warn, kept whole", from_utf8, std::string(8191, 'a'), 8191, true},
        {"from: 9000 units warn, cut", from_utf8, std::string(9000, 'a'), 8191, true},
        {"from: pair at the limit is left out whole", from_utf8, std::string(8190, 'a') + rocket, 8190, true},
        {"from: pair fits before the limit", from_utf8, std::string(8189, 'a') + rocket, 8189 + 4, true},
        {"from: empty", from_utf8, "", 0, false},
        {"to: 4094 bytes pass", to_utf8, std::string(4094, 'a'), 4094, false},
        {"to: 4095 bytes warn, kept whole", to_utf8, std::string(4095, 'a'), 4095, true},
        {"to: 5000 bytes warn, cut", to_utf8, std::string(5000, 'a'), 4095, true},
        {"to: sequence at the limit is not split", to_utf8, std::string(4094, 'a') + alef, 4094, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = Convert(c.convert, c.in);
        EXPECT_EQ(r.text.size(), c.outBytes);
        // ASSERT rather than EXPECT, so boxes[0] is never read when the count is wrong.
        ASSERT_EQ(r.boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(r.boxes[0].text, "Too long: \"" + c.in + "\"");
            EXPECT_EQ(r.boxes[0].caption, "Warning");
            EXPECT_EQ(r.boxes[0].icon, platform::BoxIcon::Warning);
        }
    }
    // Bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(Convert(from_utf8, "a\xFF"
                                 "b")
                  .text,
              "a\xEF\xBF\xBD"
              "b");
    // A valid two-byte sequence must pass through unchanged, unlike the stray 0xFF above.
    EXPECT_EQ(Convert(from_utf8, "Donn\xC3\xA9"
                                 "es")
                  .text,
              "Donn\xC3\xA9"
              "es");
}

TEST(FileUtils, SafeRelativePaths)
{
    // Dots are refused only as a whole ".." component, so "a..b" is accepted. Leading separators,
    // drive letters, colons and control characters are refused, and so are empty paths.
    const std::pair<const char*, bool> cases[] = {
        {"game.bin", true},
        {"data\\maps\\a b.map", true},
        {"a..b\\c", true},
        {"dir\\.hidden", true},
        {"", false},
        {"..\\Launcher", false},
        {"a\\..\\..\\x", false},
        {"a/../x", false},
        {"a\\b\\..", false},
        {"\\abs", false},
        {"/abs", false},
        {"C:\\x", false},
        {"file:stream", false},
        {"tab\there", false},
        {"del\x7F", false},
    };
    for (const auto& [path, safe] : cases)
        EXPECT_EQ(is_safe_relative_path(path), safe) << path;
}

TEST(FileUtils, ParseHashWantsExactly32Digits)
{
    File f;
    parse_hash(f, "00112233445566778899AABBCCDDEEFF");
    // Upper-case digits are accepted and read back in lower case. A 33rd digit or a non-hex digit
    // throws.
    EXPECT_EQ(hash_to_text(f.hash), "00112233445566778899aabbccddeeff");
    EXPECT_THROW(parse_hash(f, "00112233445566778899aabbccddeeff0"), std::exception);
    EXPECT_THROW(parse_hash(f, "0g112233445566778899aabbccddeeff"), std::exception);
}

TEST(FileUtils, SetOrderIgnoresLetterCase)
{
    FileSet set = make_file_set();
    const std::string h(32, '0');
    // Six paths go in, but "a.TXT" and the second "Été" share keys with earlier entries, so only
    // four stay, each the first inserted.
    for (const char* p : {"b.txt", "A.txt", "\xC3\x89t\xC3\xA9.txt", "a.TXT", "c\\x", "\xC3\xA9T\xC3\x89.txt"})
        set.insert(File(false, false, p, h, 1, 0));
    std::vector<std::string> got;
    for (const auto& f : set)
        got.push_back(f.path);
    // "a.TXT" and the second spelling of "Été" are the same keys as entries already held.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "A.txt");
    EXPECT_EQ(got[1], "b.txt");
    // Records built field by field order like constructed ones.
    File bare;
    bare.path = "B.TXT";
    // Neither is less than the other, so the bare "B.TXT" has the same key as the held "b.txt".
    EXPECT_FALSE(file_less(bare, *std::next(set.begin())));
    EXPECT_FALSE(file_less(*std::next(set.begin()), bare));
    EXPECT_TRUE(file_less(File(), bare));
    // Keys made back to back are the keys made one by one.
    std::string keys;
    std::string expected;
    // The empty path is included so that appending an empty key is checked between non-empty ones.
    for (const char* p : {"b.txt", "", "A.TXT", "\xC3\x89t\xC3\xA9.txt", "x\\Y"}) {
        append_file_sort_key(keys, p);
        expected += file_sort_key(p);
    }
    EXPECT_EQ(keys, expected);
}
