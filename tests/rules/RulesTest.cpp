// The rules the launcher and the tools share, one table: each row names a rule, what it is
// given and what it answers.

#include "rules/DataDat.h"
#include "rules/DigestText.h"
#include "rules/EntryPath.h"
#include "platform/core/Exception.h"
#include "rules/ManifestFormat.h"
#include "rules/PublicationTime.h"
#include "rules/RunTarget.h"
#include "rules/StateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string YesNo(bool b)
{
    return b ? "yes" : "no";
}

// Empty when the rule has no problem with the input, otherwise the problem as the rule words it.
std::string Problem(const std::string& text)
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

// A timestamp's text read, then written as the publisher writes it.
std::string Timestamp(const std::string& text)
{
    const std::optional<std::uint64_t> bits = timestamp_from_text(text);
    return bits ? timestamp_text(*bits) : "refused";
}

const auto kEntry = [](const std::string& p) { return YesNo(is_safe_relative_path(p)); };
const auto kOwn = [](const std::string& p) { return Problem(own_path_problem(p)); };
const auto kPublishable = [](const std::string& p) { return Problem(path_problem(p)); };
const auto kPublishableSelf = [](const std::string& p) { return Problem(self_path_problem(p)); };
const auto kRunTarget = [](const std::string& p) { return Problem(run_target_problem(p)); };
const auto kDataDat = [](const std::string& t) { return data_dat_path("/games/v/", t); };
// The launcher's own files, for a launcher whose run target is "bin\game.exe".
const auto kStateFile = [](const std::string& p) { return YesNo(names_launcher_state_file(p, "bin\\game.exe")); };
const auto kLauncherFile = [](const std::string& p) { return Problem(launcher_file_kind(p)); };
// Timestamps by their bits, as the manifest carries them.
const auto kPublicationTime = [](const std::string& bits) {
    return YesNo(
        is_publication_time(std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(bits, nullptr, 16)))));
};
const auto kReadBack = [](const std::string& p) {
    auto r = rel_from_manifest(p);
    return r ? *r : "refused";
};

TEST(Rules, Table)
{
    const std::string holding = "the launcher refuses to update itself from a name holding ";
    const Row rows[] = {
        // Entry paths the launcher writes.
        {"entry", kEntry, "game.bin", "yes"},
        {"entry", kEntry, "data\\maps\\a b.map", "yes"},
        {"entry", kEntry, "a..b\\c", "yes"},
        {"entry", kEntry, "dir\\.hidden", "yes"},
        {"entry", kEntry, "", "no"},
        {"entry", kEntry, "..\\Launcher", "no"},
        {"entry", kEntry, "a\\..\\..\\x", "no"},
        {"entry", kEntry, "a/../x", "no"},
        {"entry", kEntry, "a\\b\\..", "no"},
        {"entry", kEntry, "\\abs", "no"},
        {"entry", kEntry, "/abs", "no"},
        {"entry", kEntry, "C:\\x", "no"},
        {"entry", kEntry, "file:stream", "no"},
        {"entry", kEntry, "tab\there", "no"},
        {"entry", kEntry, "del\x7F", "no"},
        // The launcher's own entry: its update script quotes the path for a shell.
        {"own", kOwn, "Launcher", "ok"},
        {"own", kOwn, "bin\\My Launcher", "ok"},
        {"own", kOwn, "\xD9\x85\xD9\x84\xD9\x81", "ok"},
        {"own", kOwn, "..\\Launcher", "the launcher refuses it as an entry path"},
        {"own", kOwn, "C:\\x", "the launcher refuses it as an entry path"},
        {"own", kOwn, "it's", holding + "'"},
        {"own", kOwn, "a&b", holding + "&"},
        {"own", kOwn, "100%", holding + "%"},
        {"own", kOwn, "a\"b", holding + "\""},
        {"own", kOwn, "a|b", holding + "|"},
        {"own", kOwn, "a<b", holding + "<"},
        {"own", kOwn, "a>b", holding + ">"},
        {"own", kOwn, "a^b", holding + "^"},
        // What the publisher writes: never a path the launcher refuses.
        {"publish", kPublishable, "Données/é.txt", "ok"},
        {"publish", kPublishable, "x<y>\"z\"'q'.txt", "ok"},
        {"publish", kPublishable, "a\\b.txt", "the name holds a backslash"},
        {"publish", kPublishable, "c:d.txt", "the name holds a colon"},
        {"publish", kPublishable, "a*b.txt", "the name holds an asterisk"},
        {"publish", kPublishable, "c1\xc2\x85", "the name holds a control character"},
        {"publish", kPublishable, "latin1-\xe9.txt", "the name is not valid UTF-8"},
        {"publish", kPublishable, "a/../b", "the path has an empty, \".\" or \"..\" part"},
        {"publish", kPublishable, std::string(4091, 'x'), "the path is longer than 4090 bytes"},
        // The publisher's launcher entry: refused exactly where the launcher refuses it.
        {"publish --self", kPublishableSelf, "bin/My Launcher", "ok"},
        {"publish --self", kPublishableSelf, "it's", holding + "'"},
        {"publish --self", kPublishableSelf, "R&D launcher", holding + "&"},
        {"publish --self", kPublishableSelf, "a\\b", "the name holds a backslash"},
        // Paths read back from an earlier manifest by the publisher.
        {"read back", kReadBack, "a\\b\\c.txt", "a/b/c.txt"},
        {"read back", kReadBack, "..\\x", "refused"},
        {"read back", kReadBack, "\\abs", "refused"},
        {"read back", kReadBack, "a\\\\b", "refused"},
        // The run target, as the stamper takes it.
        {"run target", kRunTarget, "game.exe", "ok"},
        {"run target", kRunTarget, "bin/game", "ok"},
        {"run target", kRunTarget, "system\\game.exe", "ok"},
        {"run target", kRunTarget, "", "the run target is empty"},
        {"run target", kRunTarget, "/usr/bin/game",
         "the run target must be relative to the launcher's folder: /usr/bin/game"},
        {"run target", kRunTarget, "\\game.exe",
         "the run target must be relative to the launcher's folder: \\game.exe"},
        {"run target", kRunTarget, "C:\\game.exe",
         "the run target must be relative to the launcher's folder: C:\\game.exe"},
        {"run target", kRunTarget, "bin\\", "the run target must name a file, not a folder: bin\\"},
        {"run target", kRunTarget, "a\tb", "the run target contains control characters: a\tb"},
        {"run target", kRunTarget, "a\\..\\..\\game.exe",
         "the run target must not contain a \"..\" part: a\\..\\..\\game.exe"},
        {"run target", kRunTarget, "../game.exe", "the run target must not contain a \"..\" part: ../game.exe"},
        // Where data.dat lies: the run target's folder below the launcher's.
        {"data.dat", kDataDat, "system\\game.exe", "/games/v/system/data.dat"},
        {"data.dat", kDataDat, "game.exe", "/games/v/data.dat"},
        {"data.dat", kDataDat, "bin/game", "/games/v/bin/data.dat"},
        {"data.dat", kDataDat, "a\\b/c.exe", "/games/v/a/b/data.dat"},
        // The launcher's own files: an entry naming one refuses the manifest.
        {"state file", kStateFile, "bin\\data.dat", "yes"},
        {"state file", kStateFile, "bin/launcher.lock", "yes"},
        {"state file", kStateFile, "BIN\\Data.DAT", "yes"},
        {"state file", kStateFile, ".\\bin\\\\data.dat. ", "yes"},
        {"state file", kStateFile, "update.sh", "yes"},
        {"state file", kStateFile, "Update.BAT", "yes"},
        {"state file", kStateFile, "data.dat", "no"},
        {"state file", kStateFile, "bin\\update.sh", "no"},
        {"state file", kStateFile, "bin\\maps\\data.dat", "no"},
        {"state file", kStateFile, "bin\\data.dat2", "no"},
        // What the publisher leaves out, wherever the launcher's run target is.
        {"launcher file", kLauncherFile, "data.dat", "a launcher's data.dat"},
        {"launcher file", kLauncherFile, "bin/Data.dat", "a launcher's data.dat"},
        {"launcher file", kLauncherFile, "bin/launcher.lock", "a launcher's lock"},
        {"launcher file", kLauncherFile, "update.sh", "a launcher's update script"},
        {"launcher file", kLauncherFile, "update.bat", "a launcher's update script"},
        {"launcher file", kLauncherFile, "bin/update.sh", "ok"},
        {"launcher file", kLauncherFile, "maps/.first map.dat.part-a1B2c3", "a launcher's temporary copy"},
        {"launcher file", kLauncherFile, ".x.part-a1B2c", "ok"},
        {"launcher file", kLauncherFile, "x.part-a1B2c3", "ok"},
        {"launcher file", kLauncherFile, "data.dat.bak", "ok"},
        // Publication times: from the epoch to the start of the year 10000.
        {"publication time", kPublicationTime, "0000000000000000", "yes"},
        {"publication time", kPublicationTime, "41D9000000000000", "yes"},  // 2^30 s, 2004
        {"publication time", kPublicationTime, "424D7FFA20C00000", "yes"},  // the year 10000 begins
        {"publication time", kPublicationTime, "424D7FFA20C00001", "no"},
        {"publication time", kPublicationTime, "8000000000000001", "no"},  // the least negative
        {"publication time", kPublicationTime, "7FEFFFFFFFFFFFFF", "no"},
        {"publication time", kPublicationTime, "7FF0000000000000", "no"},
        {"publication time", kPublicationTime, "7FF8000000000000", "no"},
        // Digest text: 32 hexadecimal digits of either case in, lower case out.
        {"digest", Digested, "00112233445566778899AABBCCDDEEFF", "00112233445566778899aabbccddeeff"},
        {"digest", Digested, "00112233445566778899aabbccddeeff00", "00112233445566778899aabbccddeeff"},
        {"digest", Digested, "0g112233445566778899aabbccddeeff", "not a digest"},
        {"digest", Digested, "00112233445566778899aabbccddeef", "not a digest"},
        // Timestamps: the bits of a double in hexadecimal, without prefix, sign or blank.
        {"timestamp", Timestamp, "3FF8000000000000", "3FF8000000000000"},
        {"timestamp", Timestamp, "3ff8000000000000", "3FF8000000000000"},
        {"timestamp", Timestamp, "1F", "000000000000001F"},
        {"timestamp", Timestamp, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
        {"timestamp", Timestamp, "00000000000000000001F", "000000000000001F"},
        {"timestamp", Timestamp, "00000000000000000000", "0000000000000000"},
        {"timestamp", Timestamp, "1FFFFFFFFFFFFFFFF", "refused"},
        {"timestamp", Timestamp, "", "refused"},
        {"timestamp", Timestamp, "0x1F", "refused"},
        {"timestamp", Timestamp, "$1F", "refused"},
        {"timestamp", Timestamp, "-1", "refused"},
        {"timestamp", Timestamp, "+1", "refused"},
        {"timestamp", Timestamp, " 1F", "refused"},
        {"timestamp", Timestamp, "1F ", "refused"},
        {"timestamp", Timestamp, "1G", "refused"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.apply(row.input), row.expected) << row.rule << " '" << row.input << "'";
}

// The launcher hands a timestamp it cannot read to the platform's integer conversion, with "0x"
// in front, for that conversion's error: the two must take the same texts to the same bits.
TEST(Rules, TimestampTextsAreWhatThePlatformConversionTakesWithAPrefix)
{
    for (const std::string text : {"3FF8000000000000", "3ff8", "0", "FFFFFFFFFFFFFFFF", "000000000000000000000001",
                                   "10000000000000000", "", "0x1", "$1", "-1", "+1", " 1", "1 ", "G", "1\t"}) {
        const std::optional<std::uint64_t> bits = timestamp_from_text(text);
        std::optional<std::uint64_t> converted;
        try {
            converted = static_cast<std::uint64_t>(platform::StrToInt64("0x" + text));
        } catch (const platform::EConvertError&) {}
        EXPECT_EQ(bits, converted) << "'" << text << "'";
    }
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
