// The rules the launcher and the tools share, one table: each row names a rule, what it is
// given and what it answers.

#include "rules/DataDat.h"
#include "rules/DigestText.h"
#include "rules/EntryPath.h"
#include "rules/RunTarget.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string yes_no(bool b)
{
    return b ? "yes" : "no";
}

// Empty when the rule has no problem with the input, otherwise the problem as the rule words it.
std::string problem(const std::string& text)
{
    return text.empty() ? "ok" : text;
}

struct Row {
    const char* rule;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

std::string Digested(const std::string& text)
{
    Digest d{};
    return digest_from_text(text, d) ? hash_to_text(d) : "not a digest";
}

const auto entry = [](const std::string& p) { return yes_no(is_safe_relative_path(p)); };
const auto own = [](const std::string& p) { return problem(own_path_problem(p)); };
const auto publishable = [](const std::string& p) { return problem(path_problem(p)); };
const auto publishableSelf = [](const std::string& p) { return problem(self_path_problem(p)); };
const auto runTarget = [](const std::string& p) { return problem(run_target_problem(p)); };
const auto dataDat = [](const std::string& t) { return data_dat_path("/games/v/", t); };
const auto readBack = [](const std::string& p) {
    auto r = rel_from_manifest(p);
    return r ? *r : "refused";
};

TEST(Rules, Table)
{
    const std::string holding = "the launcher refuses to update itself from a name holding ";
    const Row rows[] = {
        // Entry paths the launcher writes.
        {"entry", entry, "game.bin", "yes"},
        {"entry", entry, "data\\maps\\a b.map", "yes"},
        {"entry", entry, "a..b\\c", "yes"},
        {"entry", entry, "dir\\.hidden", "yes"},
        {"entry", entry, "", "no"},
        {"entry", entry, "..\\Launcher", "no"},
        {"entry", entry, "a\\..\\..\\x", "no"},
        {"entry", entry, "a/../x", "no"},
        {"entry", entry, "a\\b\\..", "no"},
        {"entry", entry, "\\abs", "no"},
        {"entry", entry, "/abs", "no"},
        {"entry", entry, "C:\\x", "no"},
        {"entry", entry, "file:stream", "no"},
        {"entry", entry, "tab\there", "no"},
        {"entry", entry, "del\x7F", "no"},
        // The launcher's own entry: its update script quotes the path for a shell.
        {"own", own, "Launcher", "ok"},
        {"own", own, "bin\\My Launcher", "ok"},
        {"own", own, "\xD9\x85\xD9\x84\xD9\x81", "ok"},
        {"own", own, "..\\Launcher", "the launcher refuses it as an entry path"},
        {"own", own, "C:\\x", "the launcher refuses it as an entry path"},
        {"own", own, "it's", holding + "'"},
        {"own", own, "a&b", holding + "&"},
        {"own", own, "100%", holding + "%"},
        {"own", own, "a\"b", holding + "\""},
        {"own", own, "a|b", holding + "|"},
        {"own", own, "a<b", holding + "<"},
        {"own", own, "a>b", holding + ">"},
        {"own", own, "a^b", holding + "^"},
        // What the publisher writes: never a path the launcher refuses.
        {"publish", publishable, "Données/é.txt", "ok"},
        {"publish", publishable, "x<y>\"z\"'q'.txt", "ok"},
        {"publish", publishable, "a\\b.txt", "the name holds a backslash"},
        {"publish", publishable, "c:d.txt", "the name holds a colon"},
        {"publish", publishable, "a*b.txt", "the name holds an asterisk"},
        {"publish", publishable, "c1\xc2\x85", "the name holds a control character"},
        {"publish", publishable, "latin1-\xe9.txt", "the name is not valid UTF-8"},
        {"publish", publishable, "a/../b", "the path has an empty, \".\" or \"..\" part"},
        {"publish", publishable, std::string(4091, 'x'), "the path is longer than 4090 bytes"},
        // The publisher's launcher entry: refused exactly where the launcher refuses it.
        {"publish --self", publishableSelf, "bin/My Launcher", "ok"},
        {"publish --self", publishableSelf, "it's", holding + "'"},
        {"publish --self", publishableSelf, "R&D launcher", holding + "&"},
        {"publish --self", publishableSelf, "a\\b", "the name holds a backslash"},
        // Paths read back from an earlier manifest by the publisher.
        {"read back", readBack, "a\\b\\c.txt", "a/b/c.txt"},
        {"read back", readBack, "..\\x", "refused"},
        {"read back", readBack, "\\abs", "refused"},
        {"read back", readBack, "a\\\\b", "refused"},
        // The run target, as the stamper takes it.
        {"run target", runTarget, "game.exe", "ok"},
        {"run target", runTarget, "bin/game", "ok"},
        {"run target", runTarget, "system\\game.exe", "ok"},
        {"run target", runTarget, "", "the run target is empty"},
        {"run target", runTarget, "/usr/bin/game",
         "the run target must be relative to the launcher's folder: /usr/bin/game"},
        {"run target", runTarget, "\\game.exe", "the run target must be relative to the launcher's folder: \\game.exe"},
        {"run target", runTarget, "C:\\game.exe",
         "the run target must be relative to the launcher's folder: C:\\game.exe"},
        {"run target", runTarget, "bin\\", "the run target must name a file, not a folder: bin\\"},
        {"run target", runTarget, "a\tb", "the run target contains control characters: a\tb"},
        {"run target", runTarget, "a\\..\\..\\game.exe",
         "the run target must not contain a \"..\" part: a\\..\\..\\game.exe"},
        {"run target", runTarget, "../game.exe", "the run target must not contain a \"..\" part: ../game.exe"},
        // Where data.dat lies: the run target's folder below the launcher's.
        {"data.dat", dataDat, "system\\game.exe", "/games/v/system/data.dat"},
        {"data.dat", dataDat, "game.exe", "/games/v/data.dat"},
        {"data.dat", dataDat, "bin/game", "/games/v/bin/data.dat"},
        {"data.dat", dataDat, "a\\b/c.exe", "/games/v/a/b/data.dat"},
        // Digest text: 32 hexadecimal digits of either case in, lower case out.
        {"digest", Digested, "00112233445566778899AABBCCDDEEFF", "00112233445566778899aabbccddeeff"},
        {"digest", Digested, "00112233445566778899aabbccddeeff00", "00112233445566778899aabbccddeeff"},
        {"digest", Digested, "0g112233445566778899aabbccddeeff", "not a digest"},
        {"digest", Digested, "00112233445566778899aabbccddeef", "not a digest"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.apply(row.input), row.expected) << row.rule << " '" << row.input << "'";
}

TEST(Rules, DataDatHoldsALittleEndianDouble)
{
    EXPECT_EQ(data_dat_bytes(7.0), std::string("\0\0\0\0\0\0\x1c\x40", 8));
    EXPECT_EQ(data_dat_timestamp(std::string("\0\0\0\0\0\0\x1c\x40", 8)), 7.0);
    // A short file fills the low-order bytes; bytes after the 8th are not looked at.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(data_dat_timestamp("\x01\x02\x03")), 0x030201u);
    EXPECT_EQ(data_dat_timestamp(std::string("\0\0\0\0\0\0\x1c\x40zz", 10)), 7.0);

    TempDir dir;
    const std::string path = (dir / "data.dat").string();
    write_data_dat(path, 2.5);
    EXPECT_EQ(ReadFile(path), data_dat_bytes(2.5));
    EXPECT_EQ(read_data_dat(path), 2.5);
    WriteFile(path, "\x01\x02\x03");
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read_data_dat(path)), 0x030201u);

    const std::string nowhere = (dir / "no" / "data.dat").string();
    EXPECT_THROW(write_data_dat(nowhere, 1.0), std::runtime_error);
    try {
        read_data_dat(nowhere);
        ADD_FAILURE() << "read_data_dat did not raise";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + nowhere + "\". No such file or directory");
    }
}

}  // namespace
