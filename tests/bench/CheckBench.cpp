// A full check (check_files with quick = false: every file read and its MD5 compared) of a game
// folder whose files all exist and are good, against one `md5sum` process over the same files,
// as a shell user would run it, in the same run.
//
// Each is run once untimed before it is timed, so both read from a warm page cache: this
// measures CPU-bound hashing (and the check's threads), not the disk.
//
//   full_check      check_files, one checker thread per logical processor
//   md5sum          `md5sum FILE...` (one process, all files) with its output thrown away
//   file_md5_serial the engine's file_md5 over every file on one thread, for reference: how
//                   much the checker threads gain over one thread
//   file_md5_threads file_md5 on one plain thread per logical processor (a shared counter, no
//                   notices): what the hardware allows, for reference
//
//   check_bench [--mb=300] [benchmark flags]

#include "BenchSupport.h"

#include "Units/DownloaderThread.h"
#include "Units/CheckerThread.h"
#include "Units/Decoder.h"
#include "Units/Manifest.h"
#include "platform/core/StringList.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <cmath>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::uint64_t gameMegabytes = 300;

struct Shared {
    const bench::PublishedGame* game = nullptr;
    std::vector<File> list;  // the manifest's entries, as the run hands them to the check
};

Shared& Setup()
{
    static Shared shared;
    if (shared.game)
        return shared;
    shared.game = &bench::PublishGame(gameMegabytes);
    platform::TMemoryStream stream;
    const std::string xml = testsupport::ReadFile(shared.game->server / "files.xml");
    stream.Write(xml.data(), xml.size());
    stream.Seek(0);
    File own;
    if (!read_manifest(stream, shared.list, own))
        throw std::runtime_error("files.xml was refused");
    bench::WarmPageCache(shared.game->source, shared.game->files);
    std::printf("game: %zu files, %.1f MB in %s\n", shared.list.size(),
                static_cast<double>(shared.game->plainBytes) / 1e6, shared.game->source.c_str());
    std::fflush(stdout);
    return shared;
}

void Throughput(benchmark::State& state)
{
    const double mb = static_cast<double>(Setup().game->plainBytes) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Setup().game->plainBytes));
}

// One full check; the entries left to fetch (none when all went well).
std::size_t FullCheck(std::vector<File> list, double* seconds)
{
    Shared& s = Setup();
    testsupport::ScopedCwd cwd(s.game->source);
    testsupport::RunHarness h;
    RunState run(h.Settings("http://127.0.0.1:1/", s.game->source), h.savedTimestamp);
    const auto started = std::chrono::steady_clock::now();
    check_files(run, list, false, 0.0);
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return list.size();
}

bench::ChildResult Md5sum()
{
    Shared& s = Setup();
    std::vector<std::string> argv{"md5sum", "--"};
    argv.insert(argv.end(), s.game->files.begin(), s.game->files.end());
    return bench::RunChild(argv, {.cwd = s.game->source});
}

void BM_FullCheck(benchmark::State& state)
{
    Shared& s = Setup();
    static bool warmed = false;
    if (!warmed) {
        FullCheck(s.list, nullptr);
        warmed = true;
    }
    for (auto _ : state) {
        // Manual time: check_files alone, not the copy of the list or the run object.
        double seconds = 0;
        const std::size_t left = FullCheck(s.list, &seconds);
        state.SetIterationTime(seconds);
        if (left != 0) {
            bench::Fail(state, "the check found files to fetch");
            return;
        }
        bench::RecordTiming("full_check", seconds);
    }
    Throughput(state);
}

void BM_Md5sum(benchmark::State& state)
{
    static bool warmed = false;
    if (!warmed) {
        Md5sum();
        warmed = true;
    }
    for (auto _ : state) {
        const auto r = Md5sum();
        state.SetIterationTime(r.seconds);
        if (r.exitCode != 0) {
            bench::Fail(state, "md5sum failed");
            return;
        }
        bench::RecordTiming("md5sum", r.seconds);
    }
    Throughput(state);
}

void BM_FileMd5Serial(benchmark::State& state)
{
    Shared& s = Setup();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        {
            testsupport::ScopedCwd cwd(s.game->source);
            for (const File& f : s.list) {
                Digest d;
                if (!file_md5(to_native_path(f.path), d) || d != f.hash) {
                    bench::Fail(state, "a digest did not match");
                    return;
                }
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        bench::RecordTiming("file_md5_serial", seconds);
    }
    Throughput(state);
}

// The same hashing on one plain thread per logical processor taking files from a shared
// counter, with no notices to a main thread: what the hardware gives, for reference.
void BM_FileMd5Threads(benchmark::State& state)
{
    Shared& s = Setup();
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> bad{false};
        const auto started = std::chrono::steady_clock::now();
        {
            testsupport::ScopedCwd cwd(s.game->source);
            std::vector<std::thread> threads;
            for (unsigned t = 0; t < count; ++t)
                threads.emplace_back([&] {
                    for (std::size_t i; (i = next++) < s.list.size();) {
                        Digest d;
                        if (!file_md5(to_native_path(s.list[i].path), d) || d != s.list[i].hash)
                            bad = true;
                    }
                });
            for (auto& t : threads)
                t.join();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (bad) {
            bench::Fail(state, "a digest did not match");
            return;
        }
        state.SetIterationTime(seconds);
        bench::RecordTiming("file_md5_threads", seconds);
    }
    Throughput(state);
}

}  // namespace

namespace {

int Run(int argc, char** argv)
{
    gameMegabytes = std::stoull(bench::TakeFlag(argc, argv, "mb", "300"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::string suffix = bench::SizeSuffix(gameMegabytes);
    benchmark::RegisterBenchmark(("check/full_check" + suffix).c_str(), BM_FullCheck)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("check/md5sum" + suffix).c_str(), BM_Md5sum)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("check/file_md5_serial" + suffix).c_str(), BM_FileMd5Serial)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("check/file_md5_threads" + suffix).c_str(), BM_FileMd5Threads)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    std::printf("%s\n", bench::MachineNote().c_str());
    Setup();
    benchmark::RunSpecifiedBenchmarks();

    const auto& t = bench::Timings();
    auto median = [&](const char* name) {
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : bench::Median(it->second);
    };
    const double mb = static_cast<double>(Setup().game->plainBytes) / 1e6;
    const double check = median("full_check"), md5 = median("md5sum"), serial = median("file_md5_serial"),
                 threads = median("file_md5_threads");
    char text[160];
    const std::string size = std::to_string(std::lround(mb)) + " MB";
    for (auto [name, value] : {std::pair{"full check (check_files)", check}, std::pair{"md5sum, one process", md5},
                               std::pair{"file_md5 on one thread", serial},
                               std::pair{"file_md5 on one plain thread per processor", threads}}) {
        if (value <= 0)
            continue;
        std::snprintf(text, sizeof text, "%.0f MB/s (%.3f s)", mb / value, value);
        bench::PrintResult("check " + size + ": " + name, text, "-", true);
    }
    if (check > 0 && md5 > 0) {
        std::snprintf(text, sizeof text, "%.2f", md5 / check);
        bench::PrintResult("check: speed full check / md5sum", text, ">= 1.8", md5 / check >= 1.8);
    }
    benchmark::Shutdown();
    return bench::ExitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunReportingFailure(&Run, argc, argv);
}
