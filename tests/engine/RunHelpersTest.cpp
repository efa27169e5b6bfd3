/*
 * Tests the update run's helpers directly, with no server: the order of big files, the newest
 * timestamp, speed text, file addresses and the data.dat path, the header and manifest callbacks,
 * the speed meter, and the exit on an address without a final slash. Two local helpers turn tables
 * of sizes into File lists and back, so whole orders compare as one vector. The callback tests
 * build a RunHarness, a RunState and a ManifestFetch, then read their effects from the harness's
 * bars and captions.
 */
#include "Units/DownloaderThread.h"
#include "Units/Transfer.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kMiB = 1048576;

// Builds an entry with a fixed 32-character fourth field; the double timestamp is stored as its
// bit pattern through std::bit_cast, so it reads back exactly.
File Sized(const std::string& path, std::int64_t size, double timestamp = 0)
{
    return File(false, false, path, std::string(32, '0'), size, std::bit_cast<std::uint64_t>(timestamp));
}

// Keeps the list's order, so one vector comparison checks the whole order; the expected tables
// show the end marker as size 0.
std::vector<std::int64_t> Sizes(const std::vector<File>& list)
{
    std::vector<std::int64_t> out;
    out.reserve(list.size());
    for (const auto& f : list)
        out.push_back(f.size);
    return out;
}

}  // namespace

TEST(RunHelpers, BigFilesFirst)
{
    // The rule fixes the first `big` entries (the big ones, in their earlier order) and the end
    // marker last; the small entries between may change places, so they are compared sorted.
    struct Case {
        std::vector<std::int64_t> in, out;
        std::size_t big;
    };
    // First row: 20 and 12 MiB are over 9 MiB, so they lead in their earlier order, 1 and 3 MiB
    // stay between, and the marker stays last.
    const Case cases[] = {
        {{20 * kMiB, 1 * kMiB, 12 * kMiB, 3 * kMiB, 0}, {20 * kMiB, 12 * kMiB, 1 * kMiB, 3 * kMiB, 0}, 2},
        {{1 * kMiB, 20 * kMiB, 3 * kMiB, 12 * kMiB, 0}, {20 * kMiB, 12 * kMiB, 1 * kMiB, 3 * kMiB, 0}, 2},
        // Exactly 9 MiB is not big.
        {{9 * kMiB, 9 * kMiB + 1, 0}, {9 * kMiB + 1, 9 * kMiB, 0}, 1},
        {{}, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<File> list;
        for (std::size_t i = 0; i < c.in.size(); ++i)
            list.push_back(c.in[i] ? Sized("f" + std::to_string(i), c.in[i]) : File());
        put_big_files_first(list);
        std::vector<std::int64_t> got = Sizes(list);
        // Only the small entries between the big ones and the marker are sorted; the guard keeps
        // that range from starting past the marker or, for the empty case, keeps end() - 1 from
        // going before begin().
        if (got.size() > c.big + 1)
            std::sort(got.begin() + static_cast<std::ptrdiff_t>(c.big), got.end() - 1);
        EXPECT_EQ(got, c.out);
    }
}

TEST(RunHelpers, NewestTimestamp)
{
    std::vector<File> list{Sized("a", 1, 5.0), Sized("b", 1, 7.0), Sized("c", 1, 7.0), File()};
    // Two entries share 7.0, and the duplicate still gives 7.0.
    EXPECT_EQ(newest_timestamp(list), 7.0);
    EXPECT_EQ(newest_timestamp({}), std::nullopt);
    // The end marker takes part: a list of entries without timestamps gives 0.
    EXPECT_EQ(newest_timestamp({Sized("a", 1), File()}), 0.0);
}

TEST(RunHelpers, FormatSpeedBoundaries)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0 B/s"},          {999.4, "999 B/s"},    {1000, "1 KB/s"},
        {999999, "1000 KB/s"}, {1000000, "1.0 MB/s"}, {12345678, "12.3 MB/s"},
    };
    for (const auto& [rate, text] : cases)
        EXPECT_EQ(format_speed(rate), text) << rate;
}

TEST(RunHelpers, AddressesAndDataDat)
{
    // Backslashes become '/', spaces and '+' are percent-encoded, and ".bz2" is appended to the
    // path.
    EXPECT_EQ(file_url("http://h/g/", "My Folder\\a b+c.bin"), "http://h/g/My%20Folder/a%20b%2Bc.bin.bz2");
    // The literal is split because a hex escape would otherwise swallow the following 'e'; each
    // UTF-8 byte is encoded on its own.
    EXPECT_EQ(file_url("http://h/", "Donn\xC3\xA9"
                                    "es\\x"),
              "http://h/Donn%C3%A9es/x.bz2");
    // '/' and '*' are encoded, while '~', '-', '.' and '_' pass through unchanged.
    EXPECT_EQ(percent_encode("a/b~-._*"), "a%2Fb~-._%2A");
    // data.dat lands in the folder of the executable's relative path, with either separator, or in
    // the root when it has no folder.
    EXPECT_EQ(data_dat_path("/games/v/", "system\\game.exe"), "/games/v/system/data.dat");
    EXPECT_EQ(data_dat_path("/games/v/", "game.exe"), "/games/v/data.dat");
    EXPECT_EQ(data_dat_path("/games/v/", "bin/game"), "/games/v/bin/data.dat");
}

TEST(RunHelpers, LengthReaderRecognisesOnlyTheCanonicalSpelling)
{
    testsupport::TempDir dir;
    testsupport::RunHarness h;
    h.total_progress.SetMax(777);
    RunState run(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
    ManifestFetch fetch(run);

    // A lower-case header name and a non-numeric value both leave the maximum at 777.
    std::string lower = "content-length: 1048576\r\n";
    read_length_header(lower.data(), 1, lower.size(), &fetch);
    EXPECT_EQ(h.total_progress.Max(), 777);

    std::string none = "Content-Length: abc\r\n";
    read_length_header(none.data(), 1, none.size(), &fetch);
    EXPECT_EQ(h.total_progress.Max(), 777);

    // Position 5 shows that a recognised length also resets both positions to 0, and the callback
    // reports the whole header as taken.
    h.file_progress.SetPosition(5);
    std::string upper = "Content-Length: 1048576\r\n";
    EXPECT_EQ(read_length_header(upper.data(), 1, upper.size(), &fetch), upper.size());
    EXPECT_EQ(h.total_progress.Max(), 1048576);
    EXPECT_EQ(h.file_progress.Max(), 1048576);
    EXPECT_EQ(h.file_progress.Position(), 0);
    EXPECT_EQ(h.total_progress.Position(), 0);
}

TEST(RunHelpers, ManifestWriterShowsAmounts)
{
    testsupport::TempDir dir;
    testsupport::RunHarness h;
    // The bar's maximum as the run starts: the run reads its own copy, never the bar's.
    h.total_progress.SetMax(2500000);
    RunState run(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
    ManifestFetch fetch(run);
    fetch.meter.start(0);  // long before: the rate is measurable
    std::string chunk(2500000, 'x');
    // 2500000 bytes read as "2.5 MB", so the text uses units of 1000000 bytes.
    write_manifest_chunk(chunk.data(), 1, chunk.size(), &fetch);
    EXPECT_EQ(h.downloadStatus.Caption(), "2.5 MB of 2.5 MB");
    EXPECT_EQ(h.total_progress.Position(), 2500000);
    EXPECT_FALSE(h.speedStatus.Caption().empty());
}

TEST(RunHelpersDeathTest, AddressWithoutFinalSlashEndsTheProcess)
{
    // The threadsafe style runs the statement in a fresh copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    // Both a path without a final slash and an empty address must exit with code 1 and print this
    // message.
    for (const char* address : {"http://127.0.0.1/files", ""}) {
        EXPECT_EXIT(
            {
                testsupport::RunHarness h;
                TDownloaderThread run(true, h.Settings(address, dir.Path()), h.savedTimestamp);
            },
            ::testing::ExitedWithCode(1),
            "\\[error\\] Error: Address is not ending with \"/\"! \\(Did you use Stampel\\?\\)");
    }
}

TEST(RunHelpers, SpeedMeterFollowsTheLastSeconds)
{
    // Arrivals as (seconds since the start, bytes); the rate asked for at `at` seconds.
    constexpr std::int64_t kSecond = 1000000000;
    struct Row {
        const char* name;
        std::vector<std::pair<double, std::int64_t>> arrivals;
        double at;
        std::optional<double> rate;
    };
    std::vector<std::pair<double, std::int64_t>> steady, bursts;
    for (int i = 1; i <= 100; ++i)
        steady.emplace_back(i * 0.1, 10000);  // 100000 bytes a second
    for (int i = 1; i <= 6; ++i)
        bursts.emplace_back(i * 1.0, 100000);  // a second's worth at a time
    // Worked values: 1000 bytes in 0.02 s is 50000; at 6.9 the bursts at 4, 5 and 6 s give 300000
    // bytes over 3.9 s from the burst at 3 s; at 14 s the last arrival is four seconds old.
    const Row rows[] = {
        {"nothing measured yet", {}, 0.0, std::nullopt},
        {"first bytes at once: measured from the start", {{0.0, 500}, {0.01, 500}}, 0.02, 50000.0},
        {"steady", steady, 10.0, 100000.0},
        {"bursts: the mean of the last three seconds", bursts, 6.0, 100000.0},
        {"between bursts: never 0", bursts, 6.9, 300000.0 / 3.9},
        {"a stall longer than the window: 0", steady, 14.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SpeedMeter meter;
        meter.start(0);
        std::int64_t sum = 0;
        for (const auto& [seconds, bytes] : r.arrivals) {
            // Seconds become nanoseconds, the unit start, add and rate take.
            meter.add(bytes, static_cast<std::int64_t>(seconds * kSecond));
            sum += bytes;
        }
        EXPECT_EQ(meter.amount(), sum);
        const std::optional<double> rate = meter.rate(static_cast<std::int64_t>(r.at * kSecond));
        ASSERT_EQ(rate.has_value(), r.rate.has_value());
        if (rate) {
            // The extra 1 lets an expected rate of 0 pass with a tiny error.
            EXPECT_NEAR(*rate, *r.rate, *r.rate * 0.05 + 1);
        }
    }
    // An answer sent again corrects the amount; the speed keeps every byte that came.
    SpeedMeter meter;
    meter.start(0);
    meter.add(1000, kSecond);
    // The amount falls to 400 while the rate stays at 1000 bytes over one second.
    meter.set_amount(400);
    EXPECT_EQ(meter.amount(), 400);
    EXPECT_NEAR(*meter.rate(kSecond), 1000.0, 1);
}
