// Big copies decoded block by block on several workers: whatever the stream holds, the file gets
// exactly the bytes `bzip2 -dc` gives, or the copy fails as `bzip2 -dc` fails and no file is
// left that would not match its digest.

#include "Units/Bzip2Blocks.h"
#include "Units/ParallelDecoder.h"
#include "Units/RunState.h"
#include "platform/core/Clock.h"
#include "platform/core/MessageBox.h"
#include "support/Bytes.h"
#include "support/Bzip2Dc.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string Compress(const std::string& plain, int level)
{
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 50 + 1000);
    std::string out(length, '\0');
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(plain.data()),
                                       static_cast<unsigned int>(plain.size()), level, 0, 0),
              BZ_OK);
    out.resize(length);
    return out;
}

// Bytes drawn from `alphabet` only.
std::string Drawn(std::size_t size, const std::string& alphabet, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = alphabet[gen() % alphabet.size()];
    return out;
}

// The bytes whose use pattern in the block header's symbol map spells the block magic: a block
// of data drawn from them carries 0x314159265359 inside its own bits, a start that is false.
std::string MagicSpellingAlphabet()
{
    // Ranges 1, 2 and 3 used (map 0x7000), then one 16-bit word of used bytes per range.
    const unsigned words[3] = {0x3141, 0x5926, 0x5359};
    std::string alphabet;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned j = 0; j < 16; ++j)
            if (words[r] & (0x8000u >> j))
                alphabet += static_cast<char>(16 * (r + 1) + j);
    return alphabet;
}

// Bit positions where the blocks the splitter cuts begin.
std::vector<std::uint64_t> BlockStarts(const std::string& stream)
{
    Bzip2BlockSplitter splitter;
    std::vector<Bzip2Block> blocks;
    splitter.feed(stream.data(), stream.size(), blocks);
    splitter.finish(blocks);
    std::vector<std::uint64_t> starts;
    std::uint64_t at = 32;
    for (const auto& b : blocks) {
        starts.push_back(at);
        at += b.bits;
    }
    return starts;
}

class BlockDecoder : public ::testing::Test {
protected:
    testsupport::QuietBoxes quiet;

    void SetUp() override { platform::TakeRecordedBoxes(); }

    // Decodes `stream` as the one copy of an answer, fed in chunks, on `workers` workers; the
    // list's digest is that of `plain`. True when the copy was delivered.
    bool Decode(const std::string& stream, const std::string& plain, unsigned workers)
    {
        run = std::make_unique<RunState>(h.Settings("http://127.0.0.1:1/", game.Path()), h.savedTimestamp);
        list = {File(false, false, "big.pak", Md5Hex(plain), static_cast<std::int64_t>(stream.size()), 0), File()};
        run->pass.list = &list;
        run->pass.current = 0;
        run->totalToFetch = list[0].size;
        ParallelDecoder pool(workers, 1);  // every copy cut into blocks
        run->decodePool = &pool;
        std::string bytes = stream;
        bool fed = true;
        for (std::size_t at = 0; at < bytes.size() && fed; at += 70001) {
            const std::size_t n = std::min<std::size_t>(70001, bytes.size() - at);
            fed = ParallelDecoder::write_callback(bytes.data() + at, 1, n, run.get()) == n;
        }
        const bool decoded = pool.end_answer(*run, fed).kind == AnswerVerdict::Kind::done;
        run->decodePool = nullptr;
        return fed && decoded && run->pass.current == 1 && run->pass.digestFailures == 0;
    }

    TempDir game{"vantmoor-blocks"};
    TempDir scratch{"vantmoor-blocks-bzip2"};
    RunHarness h;
    std::vector<File> list;
    std::unique_ptr<RunState> run;
};

}  // namespace

TEST_F(BlockDecoder, GivesBzip2sBytesOrItsFailure)
{
    const std::string noise = NoiseBytes(1000000, 31);
    const std::string manyBlocks = Compress(noise, 1);  // blocks of 100 kB
    const std::string falsePlain = Drawn(1000000, MagicSpellingAlphabet(), 32);
    const std::string falseStarts = Compress(falsePlain, 1);
    const std::string mixed = Compress(Drawn(500000, "ab", 33) + noise.substr(0, 500000), 2);

    // The middle block's CRC, 48 bits after its start, with one bit changed.
    auto corruptMiddleCrc = [](std::string s) {
        const auto starts = BlockStarts(s);
        const std::uint64_t bit = starts[starts.size() / 2] + 48 + 5;
        s[bit / 8] = static_cast<char>(s[bit / 8] ^ (0x80 >> (bit % 8)));
        return s;
    };
    struct Row {
        const char* name;
        std::string stream;
    };
    const Row rows[] = {
        {"many blocks", manyBlocks},
        {"a false start in every block", falseStarts},
        {"runs and noise", mixed},
        {"last block cut short", manyBlocks.substr(0, manyBlocks.size() - 40000)},
        {"no blocks at all", Compress("", 9)},
        {"middle block's CRC damaged", corruptMiddleCrc(manyBlocks)},
        {"data damaged in a block",
         [&] {
             std::string s = manyBlocks;
             for (std::size_t i = s.size() / 3; i < s.size() / 3 + 64; ++i)
                 s[i] = static_cast<char>(s[i] ^ 0x5A);
             return s;
         }()},
        {"trailing bytes after the stream", manyBlocks + "trailing"},
        // Block magics over and over before the first true block: each cut piece fails, and the
        // copy fails in time proportional to its bytes.
        {"block magics over and over",
         [&] {
             std::string magics;
             for (int i = 0; i < 50000; ++i)
                 magics += "\x31\x41\x59\x26\x53\x59";
             return manyBlocks.substr(0, 4) + magics + manyBlocks.substr(4);
         }()},
    };

    // The streams put their blocks at every bit offset, and the false starts are really there.
    std::set<std::uint64_t> offsets;
    for (const auto s : BlockStarts(manyBlocks))
        offsets.insert(s % 8);
    EXPECT_EQ(offsets.size(), 8u);
    EXPECT_EQ(BlockStarts(falseStarts).size(), 2 * BlockStarts(Compress(Drawn(falsePlain.size(), "ab", 32), 1)).size());

    for (const Row& row : rows) {
        const Bzip2Result expected = Bzip2Dc(scratch.Path(), row.stream);
        const std::string plain = expected.ok ? expected.bytes : noise;
        for (const unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(row.name) + ", workers " + std::to_string(workers));
            fs::remove_all(game.Path() / "big.pak");
            const bool delivered = Decode(row.stream, plain, workers);
            const auto boxes = platform::TakeRecordedBoxes();
            // Trailing bytes after a copy's stream are bytes after the last copy of the answer:
            // the copy is installed, where bzip2 only warns, and the answer fails on them.
            const bool trailing = std::string(row.name).find("trailing") != std::string::npos;
            // A stream that the answer's end cuts short is not delivered; the pass says why.
            const bool cutShort = std::string(row.name).find("cut short") != std::string::npos;
            const bool installed = expected.ok;
            EXPECT_EQ(delivered, installed && !trailing);
            if (installed)
                EXPECT_EQ(Md5Hex(ReadFile(game.Path() / "big.pak")), Md5Hex(expected.bytes));
            else
                EXPECT_FALSE(fs::exists(game.Path() / "big.pak"));
            EXPECT_EQ(boxes.empty(), !trailing && (installed || cutShort));
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(game.Path()))
                ++files;
            EXPECT_EQ(files, installed ? 1u : 0u) << "a temporary copy was left";
        }
    }
}

TEST_F(BlockDecoder, ACopyWhoseDigestDiffersReplacesNothing)
{
    // Every block decodes and every CRC holds, but the file is not the list's: the copy is
    // dropped after its last block and the file in place stays.
    const std::string stream = Compress(NoiseBytes(1000000, 34), 1);
    for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        WriteFile(game.Path() / "big.pak", "the good old copy");
        EXPECT_FALSE(Decode(stream, "the list's own file", workers));
        EXPECT_EQ(run->pass.digestFailures, 1);
        const auto boxes = platform::TakeRecordedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Hashes mismatch!");
        EXPECT_EQ(boxes[0].caption, "big.pak");
        EXPECT_EQ(ReadFile(game.Path() / "big.pak"), "the good old copy");
        EXPECT_EQ(std::distance(fs::directory_iterator(game.Path()), fs::directory_iterator()), 1);
    }
}
