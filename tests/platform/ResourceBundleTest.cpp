/*
 * Tests resources appended to a program file as a bundle: the entries' data, then a table of
 * entries, then a 32-byte trailer at the very end giving the bundle's size and where its table
 * starts. FindResource and LoadStr read one resource by type and key, ResourceBundle parses and
 * checks the whole bundle, and ResourceWriter loads a file, edits its entries and saves them back.
 * The damage tests overwrite trailer and table fields in place, so they rely on the layout
 * WriteBundled produces: little-endian 64-bit sizes and offsets, 32-bit entry count and table
 * size. A bundle that does not hold together must read as no resources at all.
 */
#include "support/ResourceFiles.h"
#include "platform/resources/ResourceBundle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace platform;
using restest::FakeProgram;
using restest::WriteBundled;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A numeric id, a name, a String resource, a 300-byte block and an empty one; finding id 7 tells
// an empty resource from a missing one.
const std::vector<Resource> kSample = {
    {ResourceType::RCData, 64832, std::string("settings\0block", 14)},
    {ResourceType::RCData, "TrajanPro", "font bytes"},
    {ResourceType::String, 11, "FILE IN USE!\n\nline"},
    {ResourceType::RCData, 1, std::string(300, 'p')},
    {ResourceType::RCData, 7, ""},
};

// Little-endian: the loop starts from the last byte, so s[at] ends lowest; bytes 20 01 00 00 00 00
// 00 00 give 0x0120.
std::uint64_t Get64(const std::string& s, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void Put64(std::string& s, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes the 32-bit trailer fields, entry count at +16 and table size at +20.
void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(ResourceBundle, FindsEveryResourceByTypeAndKey)
{
    TempDir dir;
    const auto file = dir / "program";
    WriteBundled(file, kSample);

    for (const auto& r : kSample)
        EXPECT_EQ(FindResource(r.type, r.key, file.string()), r.data) << r.key.ToString();
    // Names ignore ASCII letter case; ids and names never meet; the type is part of the key.
    EXPECT_EQ(FindResource(ResourceType::RCData, "TRAJANPRO", file.string()), "font bytes");
    EXPECT_EQ(FindResource(ResourceType::RCData, "trajanpro", file.string()), "font bytes");
    EXPECT_EQ(FindResource(ResourceType::RCData, "TrajanPr", file.string()), std::nullopt);
    // An empty name finds nothing, and "64832" passed as a string is a name, not the id; only
    // ResourceKey::Parse turns digits into an id.
    EXPECT_EQ(FindResource(ResourceType::RCData, "", file.string()), std::nullopt);
    EXPECT_EQ(FindResource(ResourceType::RCData, "64832", file.string()), std::nullopt);
    EXPECT_EQ(FindResource(ResourceType::RCData, ResourceKey::Parse("64832"), file.string()), kSample[0].data);
    EXPECT_EQ(FindResource(ResourceType::RCData, 11, file.string()), std::nullopt);
    EXPECT_EQ(FindResource(ResourceType::String, 64832, file.string()), std::nullopt);
    EXPECT_EQ(LoadStr(11, file.string()), "FILE IN USE!\n\nline");
    // A missing String resource reads as an empty string, not an error.
    EXPECT_EQ(LoadStr(12, file.string()), "");
}

TEST(ResourceBundle, FilesWithoutABundleHaveNoResources)
{
    TempDir dir;
    WriteFile(dir / "plain", FakeProgram());
    WriteFile(dir / "empty", "");
    // A program without a bundle, an empty file, a missing path and a folder all mean no
    // resources, never an exception.
    for (const auto& file :
         {(dir / "plain").string(), (dir / "empty").string(), (dir / "missing").string(), dir.Path().string()}) {
        EXPECT_EQ(FindResource(ResourceType::RCData, 1, file), std::nullopt) << file;
        EXPECT_EQ(LoadStr(0, file), "") << file;
    }
}

TEST(ResourceBundle, WriterReplacesTheBundleAndRestoresTheProgramWhenEmptied)
{
    TempDir dir;
    const auto file = (dir / "program").string();
    WriteBundled(dir / "program", kSample);
    const std::string once = ReadFile(file);

    // Reading a bundle and writing it back changes nothing.
    ResourceWriter(file).Save(file);
    EXPECT_EQ(ReadFile(file), once);

    {
        ResourceWriter writer(file);
        writer.Set(ResourceType::RCData, "trajanPRO", "other font");
        EXPECT_TRUE(writer.Remove(ResourceType::RCData, 1));
        EXPECT_FALSE(writer.Remove(ResourceType::RCData, 1));
        writer.Save(file);
    }
    EXPECT_EQ(FindResource(ResourceType::RCData, "TrajanPro", file), "other font");
    EXPECT_EQ(FindResource(ResourceType::RCData, 1, file), std::nullopt);
    EXPECT_EQ(FindResource(ResourceType::RCData, 64832, file), kSample[0].data);
    ResourceBundle bundle(file);
    // Set with other letter case replaced the TrajanPro entry instead of adding one: five entries
    // less the one removed leave four.
    EXPECT_EQ(bundle.Entries().size(), kSample.size() - 1);
    // The program's own bytes stay put, so the bundle still starts where the program ends.
    EXPECT_EQ(bundle.BundleStart(), FakeProgram().size());

    ResourceWriter emptied(file);
    emptied.RemoveAll(ResourceType::RCData);
    emptied.RemoveAll(ResourceType::String);
    emptied.Save(file);
    // Removing every entry drops data, table and trailer entirely, giving back the bare program
    // bytes.
    EXPECT_EQ(ReadFile(file), FakeProgram());
}

TEST(ResourceBundle, SaveKeepsTheModeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto file = (dir / "program").string();
    WriteFile(file, FakeProgram());
    ASSERT_EQ(chmod(file.c_str(), 0750), 0);
    ResourceWriter writer(file);
    writer.Set(ResourceType::RCData, 1, "x");
    writer.Save(file);

    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // Only the program remains in the folder, so nothing Save writes on the way is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ResourceBundle, WriterErrorsNameTheFile)
{
    TempDir dir;
    const auto missing = (dir / "nowhere").string();
    try {
        ResourceWriter writer(missing);
        FAIL() << "no error";
    } catch (const ResourceError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A folder is refused as well, and an empty name is refused by Set.
    EXPECT_THROW(ResourceWriter{dir.Path().string()}, ResourceError);

    WriteFile(dir / "program", FakeProgram());
    ResourceWriter writer((dir / "program").string());
    EXPECT_THROW(writer.Set(ResourceType::RCData, "", "x"), ResourceError);
}

// Every way a bundle can fail to hold together makes the file have no resources, and the
// writer refuses to guess where its program ends.
TEST(ResourceBundle, DamagedBundlesHaveNoResources)
{
    TempDir dir;
    const auto good = dir / "good";
    WriteBundled(good, kSample);
    const std::string bytes = ReadFile(good);
    // Trailer fields: bundle size at +0, table offset from the bundle's start at +8, entry count
    // at +16, table size at +20; in the first table entry the data offset is at +8 and the size at
    // +16.
    const std::size_t trailer = bytes.size() - 32;
    const std::uint64_t bundleSize = Get64(bytes, trailer);
    const std::uint64_t tableOffset = Get64(bytes, trailer + 8);
    const std::size_t bundleStart = bytes.size() - bundleSize;
    const std::size_t firstEntry = bundleStart + tableOffset;

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Worked values: 31 is one byte short of the trailer itself; a table offset equal to
    // bundleSize points past the trailer; an entry offset of tableOffset + 1 starts beyond the
    // data, which ends where the table begins; 0xFF in bytes 2 and 3 of the first entry make its
    // name run past the table.
    const std::vector<Case> cases = {
        {"bundle larger than the file", [&](std::string& s) { Put64(s, trailer, s.size() + 1); }},
        {"bundle smaller than its trailer", [&](std::string& s) { Put64(s, trailer, 31); }},
        {"bundle size wraps around", [&](std::string& s) { Put64(s, trailer, ~0ull); }},
        {"table past the trailer", [&](std::string& s) { Put64(s, trailer + 8, bundleSize); }},
        {"table offset wraps around", [&](std::string& s) { Put64(s, trailer + 8, ~0ull - 8); }},
        {"table size disagrees", [&](std::string& s) { Put32(s, trailer + 20, 24); }},
        {"more entries than fit", [&](std::string& s) { Put32(s, trailer + 16, 1000); }},
        {"fewer entries than the table holds", [&](std::string& s) { Put32(s, trailer + 16, 2); }},
        {"entry starts past the data", [&](std::string& s) { Put64(s, firstEntry + 8, tableOffset + 1); }},
        {"entry runs into the table", [&](std::string& s) { Put64(s, firstEntry + 16, tableOffset + 1); }},
        {"entry size wraps around", [&](std::string& s) { Put64(s, firstEntry + 16, ~0ull); }},
        {"name runs past the table",
         [&](std::string& s) {
             s[firstEntry + 2] = '\xFF';
             s[firstEntry + 3] = '\xFF';
         }},
    };
    for (const Case& c : cases) {
        std::string damaged = bytes;
        c.damage(damaged);
        const auto file = (dir / "damaged").string();
        WriteFile(file, damaged);
        EXPECT_FALSE(ResourceBundle(file).Valid()) << c.what;
        for (const auto& r : kSample)
            EXPECT_EQ(FindResource(r.type, r.key, file), std::nullopt) << c.what;
        // The writer throws rather than take damaged bytes for part of the program.
        EXPECT_THROW(ResourceWriter{file}, ResourceError) << c.what;
    }
}

TEST(ResourceBundle, TruncatedFilesNeverYieldResources)
{
    TempDir dir;
    WriteBundled(dir / "good", kSample);
    const std::string bytes = ReadFile(dir / "good");
    const auto file = (dir / "cut").string();
    // The trailer is read from a file's last 32 bytes, so every prefix shorter than the whole file
    // must give no valid bundle.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        WriteFile(file, bytes.substr(0, length));
        ResourceBundle bundle(file);
        ASSERT_FALSE(bundle.Valid()) << length;
        ASSERT_EQ(FindResource(ResourceType::RCData, 1, file), std::nullopt) << length;
    }
}

// Any single changed byte in the table or trailer either leaves a bundle that still holds
// together or none at all; nothing read ever comes from outside the file (the sanitizers watch
// the reads).
TEST(ResourceBundle, ChangedTableBytesNeverReadOutsideTheFile)
{
    TempDir dir;
    WriteBundled(dir / "good", kSample);
    const std::string bytes = ReadFile(dir / "good");
    ResourceBundle good((dir / "good").string());
    ASSERT_TRUE(good.Valid());
    std::uint64_t dataEnd = 0;
    for (const auto& e : good.Entries())
        dataEnd = std::max(dataEnd, e.offset + e.size);
    // Data ends at the furthest entry end, so tableStart is where the table begins; only table and
    // trailer bytes get changed.
    const std::size_t tableStart = good.BundleStart() + dataEnd;

    const auto file = (dir / "changed").string();
    for (std::size_t at = tableStart; at < bytes.size(); ++at) {
        // Flips the lowest bit, the highest bit and all eight bits of each byte in turn.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            WriteFile(file, changed);
            ResourceBundle bundle(file);
            // An invalid bundle may list no entries; any entry it does list must lie inside the
            // file and read back.
            for (const auto& entry : bundle.Entries()) {
                ASSERT_LE(bundle.BundleStart() + entry.offset + entry.size, changed.size()) << at;
                ASSERT_TRUE(bundle.Read(entry).has_value()) << at;
            }
        }
    }
}
