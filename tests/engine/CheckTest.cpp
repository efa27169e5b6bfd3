// The local file check over real files.

#include "Units/DownloaderThread.h"
#include "Units/CheckerThread.h"
#include "platform/core/MessageBox.h"
#include "support/Bytes.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <thread>

using namespace testsupport;

namespace {

struct Entry {
    const char* path;
    bool critical, once;
    double timestamp;
    const char* onDisk;     // nullptr: missing, unless `notAFile` puts something else there
    const char* published;  // content the manifest's digest describes
    std::optional<OddFile> notAFile;
};

struct Checked {
    std::vector<std::string> toFetch;  // paths, end marker left out
    bool endMarker;
    std::int64_t total;
    std::int64_t barPosition, barMax;
};

Checked Check(const std::vector<Entry>& entries, bool quick, double saved)
{
    TempDir dir;
    ScopedCwd cwd(dir.Path());
    RunHarness h;
    RunState run(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
    std::vector<File> list;
    std::int64_t size = 100;
    for (const auto& e : entries) {
        if (e.onDisk)
            WriteFile(dir / e.path, e.onDisk);
        else if (e.notAFile)
            MakeOddFile(dir / e.path, *e.notAFile);
        list.emplace_back(e.critical, e.once, e.path, Md5Hex(e.published), size++,
                          std::bit_cast<std::uint64_t>(e.timestamp));
    }
    // The run's thread serves as the caller; the check's own workers need this thread to
    // serve their notices, as the window's would.
    check_files(run, list, quick, saved);
    Checked c{{},
              !list.empty() && list.back().path.empty(),
              run.totalToFetch,
              h.total_progress.Position(),
              h.total_progress.Max()};
    for (const auto& f : list)
        if (!f.path.empty())
            c.toFetch.push_back(f.path);
    std::sort(c.toFetch.begin(), c.toFetch.end());
    return c;
}

}  // namespace

TEST(Check, DecisionTable)
{
    const double saved = 10.0;
    const std::vector<Entry> entries{
        {"missing", false, false, 1.0, nullptr, "x"},
        {"missing-once", false, true, 1.0, nullptr, "x"},
        {"once-wrong", false, true, 99.0, "old", "new"},
        {"critical-good", true, false, 99.0, "same", "same"},
        {"critical-bad", true, false, 1.0, "old", "new"},
        {"quick-older-wrong", false, false, 5.0, "old", "new"},     // trusted by its timestamp
        {"quick-equal", false, false, 10.0, "old", "new"},          // not newer: trusted
        {"quick-newer-right", false, false, 11.0, "same", "same"},  // newer: fetched unread
        {"quick-no-timestamp", false, false, 0.0, "old", "new"},
        {"quick-nan", false, false, std::bit_cast<double>(0x7FF8000000000000ULL), "same", "same"},
    };
    const Checked quick = Check(entries, true, saved);
    EXPECT_EQ(quick.toFetch,
              (std::vector<std::string>{"critical-bad", "missing", "missing-once", "quick-nan", "quick-newer-right"}));
    EXPECT_TRUE(quick.endMarker);

    const Checked full = Check(entries, false, saved);
    EXPECT_EQ(full.toFetch, (std::vector<std::string>{"critical-bad", "missing", "missing-once", "quick-equal",
                                                      "quick-no-timestamp", "quick-older-wrong"}));
}

TEST(Check, ShapesTotalsAndTheBar)
{
    {
        const Checked c = Check({}, false, 0);
        EXPECT_TRUE(c.toFetch.empty());
        EXPECT_FALSE(c.endMarker);
        EXPECT_EQ(c.total, 0);
    }
    {
        const Checked c = Check({{"a", false, false, 0, "a", "a"}, {"b", false, false, 0, "b", "b"}}, false, 0);
        EXPECT_TRUE(c.toFetch.empty());
        EXPECT_FALSE(c.endMarker);
        EXPECT_EQ(c.barMax, 2);
        EXPECT_EQ(c.barPosition, 2);  // the last worker to stop shows the end
    }
    {
        const Checked c = Check({{"a", false, false, 0, nullptr, "a"}, {"b", true, false, 0, nullptr, "b"}}, false, 0);
        EXPECT_EQ(c.toFetch, (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(c.endMarker);
        EXPECT_EQ(c.total, 100 + 101);
    }
}

TEST(Check, EntryWithoutSizeStopsTheWorkers)
{
    TempDir dir;
    ScopedCwd cwd(dir.Path());
    RunHarness h;
    RunState run(h.Settings("http://127.0.0.1:1/", dir.Path()), h.savedTimestamp);
    WriteFile(dir / "c", "c");
    std::vector<File> list{File(false, false, "a", Md5Hex("a"), 5, 0), File(false, false, "b", Md5Hex("b"), 0, 0),
                           File(false, false, "c", Md5Hex("c"), 7, 0)};
    check_files(run, list, false, 0);
    // "c" is good on disk but was never looked at; "b" (no size) is dropped.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, "a");
    EXPECT_EQ(list[1].path, "c");
    EXPECT_TRUE(list[2].path.empty());
    EXPECT_EQ(run.totalToFetch, 12);
}

TEST(Check, UnreadableFileIsFetched)
{
    testsupport::QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    // Paths that exist but hold no readable file, published as the empty file (which an
    // unreadable path digests as when a read error counts as the end) or as some content.
    // Every mode that would read or trust them must fetch them; a pipe must not stop the check.
    std::vector<Entry> entries{
        {"socket", true, false, 0, nullptr, "x", OddFile::Socket},
        {"socket-empty", true, false, 0, nullptr, "", OddFile::Socket},
        {"folder", true, false, 0, nullptr, "x", OddFile::Folder},
        {"folder-empty", true, false, 0, nullptr, "", OddFile::Folder},
        {"pipe", true, false, 0, nullptr, "", OddFile::Pipe},
        {"read-fails", true, false, 0, nullptr, "", OddFile::ReadFails},
        {"quick-socket", false, false, 0, nullptr, "", OddFile::Socket},
        {"quick-pipe", false, false, 0, nullptr, "", OddFile::Pipe},
        {"once-folder", false, true, 0, nullptr, "", OddFile::Folder},
    };
    // Where the system has no such thing (Windows has no pipes or sockets at a path), its rows go.
    std::erase_if(entries, [](const Entry& e) { return !OddFileCanBeMade(*e.notAFile); });
    std::vector<std::string> all;
    all.reserve(entries.size());
    for (const Entry& e : entries)
        all.push_back(e.path);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Check(entries, true, 1.0).toFetch, all);
    EXPECT_EQ(Check(entries, false, 1.0).toFetch, all);
    platform::TakeRecordedBoxes();
}

TEST(Check, ChunksHandOutEveryEntryOnce)
{
    // Workers taking chunks at the same time: every entry before the first without size is
    // taken exactly once, none from there on.
    struct Row {
        std::size_t entries, withoutSize;  // withoutSize == entries: only the end marker
        unsigned workers;
    };
    const Row rows[] = {{0, 0, 4}, {1, 1, 16}, {20000, 20000, 16}, {20000, 7321, 7}, {300, 300, 1}, {3, 1, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.entries) + " entries, " + std::to_string(row.workers) + " workers");
        std::vector<File> list(row.entries + 1);
        for (std::size_t i = 0; i < row.entries; ++i)
            list[i].size = i == row.withoutSize ? 0 : 1;
        CheckQueue queue(list, row.workers);
        EXPECT_EQ(queue.end, row.withoutSize);
        std::vector<std::atomic<int>> taken(list.size());
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < row.workers; ++w)
            workers.emplace_back([&] {
                std::size_t first = 0, last = 0;
                while (queue.take(first, last))
                    for (std::size_t i = first; i < last; ++i)
                        ++taken[i];
            });
        for (auto& w : workers)
            w.join();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < taken.size(); ++i)
            wrong += taken[i] != (i < row.withoutSize ? 1 : 0);
        EXPECT_EQ(wrong, 0u);
    }
}
