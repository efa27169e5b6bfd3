// Updating an empty game folder from the loopback server (nginx + PHP-FPM) against bzip2 -dc
// of the same .bz2 copies, in the same run.
//
//   launcher          one full update with the engine (RunHarness: files.xml, check, big files
//                     one by one, the rest in batches from download.php), into a fresh empty
//                     folder each time, on the same disk as the copies
//   bzip2_per_file    a shell loop, one `bzip2 -dc COPY > FILE` per copy, into a fresh folder
//                     tree (the folders are made beforehand, untimed)
//   bzip2_one_process one `bzip2 -dc COPY...` over all the copies into one file: the pure cost of
//                     decompressing and writing the bytes, without a process per file
//
// Throughput is in MB (10^6 bytes) of uncompressed game data per second. Every repetition is a
// single update; run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// to interleave the three. The copies are read once beforehand (warm page cache for all).
//
//   update_bench [--mb=300] [benchmark flags]

#include "BenchSupport.h"

#include "Units/DownloaderThread.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

std::uint64_t gameMegabytes = 300;

struct Shared {
    const bench::PublishedGame* game = nullptr;
    std::unique_ptr<testsupport::TestServer> server;
    std::unique_ptr<TempDir> scratch;
    fs::path copyList;  // the copies, one a line, relative to the server folder
};

Shared& Setup()
{
    static Shared shared;
    if (shared.game)
        return shared;
    shared.game = &bench::PublishGame(gameMegabytes);
    shared.server = std::make_unique<testsupport::TestServer>(shared.game->server);
    shared.scratch = std::make_unique<TempDir>("vantmoor-bench-lists");
    shared.copyList = shared.scratch->Path() / "copies.txt";
    std::ofstream list(shared.copyList);
    for (const auto& c : shared.game->copies)
        list << c << "\n";
    list.close();
    bench::WarmPageCache(shared.game->server, shared.game->copies);
    std::printf("game: %zu files, %.1f MB, copies %.1f MB (ratio %.2f)%s; server %s\n", shared.game->files.size(),
                static_cast<double>(shared.game->plainBytes) / 1e6, static_cast<double>(shared.game->copyBytes) / 1e6,
                static_cast<double>(shared.game->copyBytes) / static_cast<double>(shared.game->plainBytes),
                shared.game->seconds > 0
                    ? (", made in " + std::to_string(static_cast<int>(shared.game->seconds)) + " s").c_str()
                    : " (reused)",
                shared.server->HttpUrl().c_str());
    std::fflush(stdout);
    return shared;
}

double CpuSeconds(const struct rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::uint64_t BytesBelow(const fs::path& root)
{
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

void Throughput(benchmark::State& state, double cpu)
{
    const double mb = static_cast<double>(Setup().game->plainBytes) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Setup().game->plainBytes));
}

void BM_Launcher(benchmark::State& state)
{
    Shared& s = Setup();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TempDir>("vantmoor-bench-game");
        testsupport::RunHarness h;
        const DownloadSettings settings = h.Settings(s.server->HttpUrl(), folder->Path());
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        {
            testsupport::ScopedCwd cwd(folder->Path());
            h.Run(settings);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        cpu += CpuSeconds(after) - CpuSeconds(before);
        const std::uint64_t written = BytesBelow(folder->Path());  // the game files and data.dat
        if (h.lblStatus.Tag != kStatusReady || h.closeRequested || written != s.game->plainBytes + 8) {
            bench::Fail(state, "the update did not complete");
            return;
        }
        bench::RecordTiming("launcher", seconds);
        folder.reset();
        state.ResumeTiming();
    }
    Throughput(state, cpu);
}

void BM_Bzip2PerFile(benchmark::State& state)
{
    Shared& s = Setup();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<TempDir>("vantmoor-bench-bzip2");
        for (const auto& f : s.game->files)
            fs::create_directories((out->Path() / f).parent_path());
        state.ResumeTiming();

        const auto r =
            bench::RunChild({"/bin/sh", "-c",
                             "while IFS= read -r f; do bzip2 -dc -- \"$f\" > \"$0/${f%.bz2}\" || exit 1; done < \"$1\"",
                             out->Path().string(), s.copyList.string()},
                            {.cwd = s.game->server});

        state.PauseTiming();
        cpu += CpuSeconds(r.usage);
        if (r.exitCode != 0 || BytesBelow(out->Path()) != s.game->plainBytes) {
            bench::Fail(state, "bzip2 -dc failed");
            return;
        }
        bench::RecordTiming("bzip2_per_file", r.seconds);
        out.reset();
        state.ResumeTiming();
    }
    Throughput(state, cpu);
}

void BM_Bzip2OneProcess(benchmark::State& state)
{
    Shared& s = Setup();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<TempDir>("vantmoor-bench-bzip2");
        std::vector<std::string> argv{"bzip2", "-dc", "--"};
        argv.insert(argv.end(), s.game->copies.begin(), s.game->copies.end());
        state.ResumeTiming();

        const auto r = bench::RunChild(argv, {.cwd = s.game->server, .stdoutPath = (out->Path() / "all").string()});

        state.PauseTiming();
        cpu += CpuSeconds(r.usage);
        if (r.exitCode != 0 || fs::file_size(out->Path() / "all") != s.game->plainBytes) {
            bench::Fail(state, "bzip2 -dc failed");
            return;
        }
        bench::RecordTiming("bzip2_one_process", r.seconds);
        out.reset();
        state.ResumeTiming();
    }
    Throughput(state, cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    gameMegabytes = std::stoull(bench::TakeFlag(argc, argv, "mb", "300"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    struct Case {
        const char* name;
        void (*fn)(benchmark::State&);
    };
    const std::string suffix = bench::SizeSuffix(gameMegabytes);
    for (const Case& c : {Case{"launcher", BM_Launcher}, Case{"bzip2_per_file", BM_Bzip2PerFile},
                          Case{"bzip2_one_process", BM_Bzip2OneProcess}}) {
        benchmark::RegisterBenchmark(("update/" + std::string(c.name) + suffix).c_str(), c.fn)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kSecond);
    }
    std::printf("%s\n", bench::MachineNote().c_str());
    Setup();
    benchmark::RunSpecifiedBenchmarks();

    const auto& t = bench::Timings();
    const double mb = static_cast<double>(Setup().game->plainBytes) / 1e6;
    auto median = [&](const char* name) {
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : bench::Median(it->second);
    };
    const double launcher = median("launcher"), perFile = median("bzip2_per_file"), one = median("bzip2_one_process");
    char text[160];
    const std::string size = std::to_string(static_cast<int>(mb + 0.5)) + " MB";
    if (launcher > 0) {
        std::snprintf(text, sizeof text, "%.1f MB/s (%.2f s)", mb / launcher, launcher);
        bench::PrintResult("update " + size + ": launcher", text, "-", true);
    }
    if (perFile > 0) {
        std::snprintf(text, sizeof text, "%.1f MB/s (%.2f s)", mb / perFile, perFile);
        bench::PrintResult("update " + size + ": bzip2 -dc, one process per file", text, "-", true);
    }
    if (one > 0) {
        std::snprintf(text, sizeof text, "%.1f MB/s (%.2f s)", mb / one, one);
        bench::PrintResult("update " + size + ": bzip2 -dc, one process for all", text, "-", true);
    }
    if (launcher > 0 && perFile > 0) {
        std::snprintf(text, sizeof text, "%.3f", perFile / launcher);
        bench::PrintResult("update: speed launcher / bzip2 per file", text, ">= 0.95", perFile / launcher >= 0.95);
    }
    if (launcher > 0 && one > 0) {
        std::snprintf(text, sizeof text, "%.3f", one / launcher);
        bench::PrintResult("update: speed launcher / bzip2 one process (stricter)", text, "(>= 0.95)",
                           one / launcher >= 0.95);
    }
    Setup().server.reset();
    benchmark::Shutdown();
    return bench::ExitCode();
}
