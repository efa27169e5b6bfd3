#include "support/ResourceFiles.h"
#include "platform/core/Exception.h"
#include "skin/PngPack.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;
using restest::Le32;
using restest::MakePng;
using restest::PackPayload;
using restest::SealPack;
using testsupport::TempDir;

struct TPngPackTestAccess {
    static const std::vector<TEntry>& Entries(const TPngPack& pack) { return pack.entries; }
};

namespace {

class PngPackTest : public ::testing::Test {
protected:
    // A stand-in executable holding `pack` as RCDATA `key`.
    std::string WithPack(const std::string& pack, const ResourceKey& key = 1)
    {
        const auto file = dir / "launcher";
        restest::WriteBundled(file, {{ResourceType::RCData, key, pack}});
        return file.string();
    }

    static std::string Image(TPngPack& pack, std::int32_t id)
    {
        TMemoryStream out;
        pack.GetImage(id, out);
        EXPECT_EQ(out.Position(), 0u);
        return std::string(out.Memory(), static_cast<std::size_t>(out.Size()));
    }

    // The first PNG of what GetImage hands out: what a decoder reads from there.
    static std::string Picture(TPngPack& pack, std::int32_t id)
    {
        const std::string bytes = Image(pack, id);
        return bytes.substr(0, restest::PngLength(bytes));
    }

    TempDir dir;
    const std::string red = MakePng(255, 0, 0, 3);
    const std::string green = MakePng(0, 255, 0, 5);
    const std::string blue = MakePng(0, 0, 255, 1);
};

}  // namespace

TEST_F(PngPackTest, SingleRecordGivesOneEntryAndHandsOutFromItsOffset)
{
    const std::string payload = PackPayload({{7, red}});
    TPngPack pack(1, WithPack(SealPack(payload)));
    const auto& entries = TPngPackTestAccess::Entries(pack);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (TEntry{7, static_cast<std::uint32_t>(red.size()), 0}));
    // From the picture's first byte to the end of the payload, table included.
    EXPECT_EQ(Image(pack, 7), payload);
    EXPECT_EQ(Picture(pack, 7), red);
}

TEST_F(PngPackTest, TableIsReadBackwardsAndTheLaterDuplicateWins)
{
    TPngPack pack(1, WithPack(SealPack(PackPayload({{5, red}, {-1, green}, {5, blue}}))));
    const auto& entries = TPngPackTestAccess::Entries(pack);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 5);
    EXPECT_EQ(entries[0].offset, red.size() + green.size());
    EXPECT_EQ(entries[1].id, -1);
    EXPECT_EQ(entries[2].offset, 0u);

    EXPECT_EQ(Picture(pack, 5), blue);
    EXPECT_EQ(Picture(pack, -1), green);
}

TEST_F(PngPackTest, AbsentIdRaisesAndLeavesThePackUsable)
{
    TPngPack pack(1, WithPack(SealPack(PackPayload({{-1, red}, {50, green}}))));
    TMemoryStream out;
    out.Write("kept", 4);
    try {
        pack.GetImage(51, out);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No such image!");
    }
    EXPECT_EQ(Picture(pack, 50), green);
    EXPECT_EQ(Picture(pack, -1), red);
}

TEST_F(PngPackTest, LoadingAgainReplacesAndNoNameKeepsTheContent)
{
    const std::string file = WithPack(SealPack(PackPayload({{1, red}, {2, green}})));
    TPngPack pack;
    EXPECT_THROW(Image(pack, 1), Exception);

    pack.Load(1, file);
    const std::vector<TEntry> once = TPngPackTestAccess::Entries(pack);
    pack.Load(1, file);
    EXPECT_EQ(TPngPackTestAccess::Entries(pack), once);

    pack.Load(std::nullopt, file);
    EXPECT_EQ(TPngPackTestAccess::Entries(pack), once);
    EXPECT_EQ(Picture(pack, 2), green);

    // Another pack, by name, regardless of letter case: nothing of the first one is left.
    restest::WriteBundled(dir / "other", {{ResourceType::RCData, "Skin", SealPack(PackPayload({{3, blue}}))}});
    pack.Load("SKIN", (dir / "other").string());
    EXPECT_EQ(TPngPackTestAccess::Entries(pack).size(), 1u);
    EXPECT_EQ(Picture(pack, 3), blue);
    EXPECT_THROW(Image(pack, 1), Exception);
}

// Records that look like the table before the offset-0 record are never read: the table
// starts at the record with offset 0.
TEST_F(PngPackTest, ReadingStopsAtTheRecordWithOffsetZero)
{
    const std::string fakeRecord = Le32(99) + Le32(0) + Le32(4);
    std::string payload = fakeRecord + red;
    payload += Le32(8) + Le32(0) + Le32(0) + Le32(9) + Le32(0) + Le32(static_cast<std::uint32_t>(fakeRecord.size()));
    // The picture at offset 0 is not a PNG here; only the table's shape matters.
    TPngPack pack(1, WithPack(SealPack(payload)));
    ASSERT_EQ(TPngPackTestAccess::Entries(pack).size(), 2u);
    EXPECT_EQ(Picture(pack, 9), red);
    EXPECT_THROW(Image(pack, 99), Exception);
}

// A missing or damaged pack ends the process with exit code 1 and shows nothing. The launcher
// stand-in reads the pack from itself, as the launcher does.
TEST_F(PngPackTest, MissingOrDamagedPackEndsTheProcessWithCode1)
{
    const std::string good = SealPack(PackPayload({{-1, red}, {50, green}}));
    auto changed = [&](std::size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    const std::string noZero = red + Le32(1) + Le32(0) + Le32(3) + Le32(2) + Le32(0) + Le32(7);
    struct Case {
        const char* what;
        std::optional<std::string> pack;  // nothing: no RCDATA 1 at all
    };
    const std::vector<Case> cases = {
        {"no resource", std::nullopt},
        {"changed first byte", changed(0)},
        {"changed byte in the table", changed(good.size() - 25)},
        {"changed byte of the digest", changed(good.size() - 1)},
        {"empty", std::string()},
        {"shorter than the digest", std::string(19, '\x55')},
        {"digest of an empty payload", SealPack("")},
        {"payload shorter than a record", SealPack(std::string(11, '\0'))},
        {"table without an offset-0 record", SealPack(noZero)},
        {"records only, none at offset 0", SealPack(Le32(1) + Le32(0) + Le32(4) + Le32(2) + Le32(0) + Le32(8))},
    };

    const auto launcher = (dir / "launcher").string();
    std::filesystem::copy_file(testsupport::BuiltProgram("resource_probe"), launcher);
    // The good pack first: the stand-in really does read and hand out pictures.
    {
        ResourceWriter writer(launcher);
        writer.Set(ResourceType::RCData, 1, good);
        writer.Save(launcher);
    }
    auto ok = testsupport::RunProgram({launcher, "pack", "50"}, {.cwd = dir.Path()});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out.substr(0, restest::PngLength(ok.out)), green);

    for (const Case& c : cases) {
        ResourceWriter writer(launcher);
        if (c.pack)
            writer.Set(ResourceType::RCData, 1, *c.pack);
        else
            writer.Remove(ResourceType::RCData, 1);
        writer.Save(launcher);
        auto result = testsupport::RunProgram({launcher, "pack", "-1"}, {.cwd = dir.Path()});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
}
