/*
 * Tests the pure path rules of the publish tool. They decide which relative paths may be published
 * and which names the launcher can be published under, how paths are written in a manifest, and
 * how globs match. They also cover which sets of paths collide on the server, and which paths read
 * back from an earlier manifest stay inside the server folder.
 */
#include "PathRules.h"

#include <gtest/gtest.h>

using namespace publish;

namespace {

struct PathCase {
    std::string rel;
    bool accepted;
};

TEST(PathRules, WhichRelativePathsCanBePublished)
{
    // Non-ASCII UTF-8, blanks and XML special characters are allowed. The limit is 4090 bytes, so
    // one more is refused.
    const PathCase cases[] = {
        {"game.exe", true},
        {"Données/é.txt", true},
        {"بيانات/ملف.txt", true},
        {"My Docs/read me.txt", true},
        {"a & b.txt", true},
        {"x<y>\"z\"'q'.txt", true},
        {".hidden/.rc", true},
        {"a\\b.txt", false},  // the manifest's own separator
        {"c:d.txt", false},
        {"a*b.txt", false},  // the separator of batch requests
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {"c1\xc2\x85", false},       // U+0085, a control character in UTF-8
        {"latin1-\xe9.txt", false},  // not UTF-8
        {"", false},
        {"/absolute", false},
        {"a//b", false},
        {"./a", false},
        {"a/../b", false},
        {"trailing/", false},
        {std::string(4090, 'x'), true},
        {std::string(4091, 'x'), false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(path_problem(c.rel).empty(), c.accepted) << "'" << c.rel << "': " << path_problem(c.rel);
}

TEST(PathRules, LauncherPathAlsoAvoidsWhatItsUpdateScriptCannotQuote)
{
    EXPECT_EQ(self_path_problem("Launcher"), "");
    EXPECT_EQ(self_path_problem("bin/My Launcher"), "");
    // The launcher's own path is refused for characters beyond those path_problem refuses, such as
    // "&", "%", "|", "^" and the apostrophe.
    for (std::string rel : {"a&b", "50%", "a|b", "a<b", "a>b", "a^b", "say\"hi\"", "a\\b", "it's"})
        EXPECT_NE(self_path_problem(rel), "") << rel;
}

TEST(PathRules, ManifestPathsUseBackslashes)
{
    EXPECT_EQ(manifest_path("a/b/c.txt"), "a\\b\\c.txt");
    // A path without folders is unchanged.
    EXPECT_EQ(manifest_path("top.txt"), "top.txt");
}

struct GlobCase {
    std::string glob;
    std::string rel;
    bool matches;
};

TEST(PathRules, GlobsMatchWholeRelativePathsAcrossFolders)
{
    // A glob must match the whole relative path from its start, and "*" may span several folders.
    const GlobCase cases[] = {
        {"*.exe", "game.exe", true},
        {"*.exe", "bin/x64/game.exe", true},  // "*" crosses "/"
        {"*.exe", "game.exe.bak", false},
        {"*.EXE", "game.exe", false},  // case-sensitive
        {"config/*.ini", "config/user.ini", true},
        {"config/*.ini", "config/sub/user.ini", true},
        {"config/*.ini", "old/config/user.ini", false},
        {"bin/?ame.exe", "bin/game.exe", true},
        {"data/[ab].pak", "data/b.pak", true},
        {"data/[ab].pak", "data/c.pak", false},
        {".*", ".hidden", true},  // no special rule for leading dots
    };
    for (const GlobCase& c : cases)
        EXPECT_EQ(matches_any({c.glob}, c.rel), c.matches) << c.glob << " on " << c.rel;
    // An empty glob list matches nothing, and a path matches if any one glob does.
    EXPECT_FALSE(matches_any({}, "anything"));
    EXPECT_TRUE(matches_any({"*.dll", "*.exe"}, "bin/game.exe"));
}

struct ConflictCase {
    std::vector<std::string> rels;
    std::size_t problems;
};

TEST(PathRules, ConflictsBetweenPaths)
{
    // Paths conflict when they are equal under full case folding and Unicode normalization, or
    // when a file's ".bz2" copy name equals a folder. Folders named like the server's own files
    // also conflict.
    const ConflictCase cases[] = {
        {{"Data/A.txt", "data/a.txt"}, 1},         // one file for the launcher
        {{"Straße.txt", "STRASSE.txt"}, 1},        // full case folding
        {{"\xc3\xa9.txt", "e\xcc\x81.txt"}, 1},    // é composed and decomposed
        {{"a", "a.bz2/b"}, 1},                     // copy "a.bz2" against folder "a.bz2"
        {{"a", "a.bz2/b", "a.bz2/c"}, 1},          // reported once per folder
        {{"files.xml/x", "download.php/y/z"}, 2},  // the server's own names
        {{"a", "b/a", "a.bz2"}, 0},
        {{"files.xml", "download.php"}, 0},  // their copies carry ".bz2"
        {{}, 0},
    };
    for (const ConflictCase& c : cases) {
        // find_conflicts returns one message per problem, so the count tells how many problems
        // were found.
        std::vector<std::string> found = find_conflicts(c.rels);
        EXPECT_EQ(found.size(), c.problems)
            << ::testing::PrintToString(c.rels) << ": " << ::testing::PrintToString(found);
    }
}

TEST(PathRules, PathsOfAnEarlierManifestStayInsideTheServerFolder)
{
    EXPECT_EQ(rel_from_manifest("a\\b.txt"), "a/b.txt");
    EXPECT_EQ(rel_from_manifest("a/b.txt"), "a/b.txt");
    // Rejects empty paths, leading "..", inner "..", absolute paths with either separator, empty
    // or "." components, and embedded NUL bytes.
    for (const std::string& bad : std::vector<std::string>{"", "..\\victim", "a\\..\\..\\victim", "\\abs", "/abs",
                                                           "a\\\\b", ".\\a", std::string("a\0b", 3)})
        EXPECT_EQ(rel_from_manifest(bad), std::nullopt) << bad;
}

}  // namespace
