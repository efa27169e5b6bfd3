// Updating an empty game folder from the loopback server (nginx + PHP-FPM) against bzip2 -dc
// and lbzip2 -d of the same .bz2 copies, in the same run, for four games: a mix of many files
// (a few big ones fetched alone, the rest in batches), one huge file, small files of 1 to 4 KiB
// only, where what each file costs shows, and medium files of 4 MB (half random, half text),
// which all travel in batches of a few copies each, so that the decoder's batch boundaries show.
//
//   launcher          one full update with the engine (RunHarness: files.xml, check, big files
//                     one by one, the rest in batches from download.php), into a fresh empty
//                     folder each time, on the same disk as the copies; decoded on every
//                     processor
//   bzip2_per_file    (mix only) a shell loop, one `bzip2 -dc COPY > FILE` per copy, into a
//                     fresh folder tree (the folders are made beforehand, untimed)
//   bzip2_one_process one `bzip2 -dc COPY...` over all the copies into one file: the pure cost of
//                     decompressing and writing the bytes on one processor
//   lbzip2            one `lbzip2 -dc -n N COPY...` over all the copies into one file, N the
//                     number of processors: what a parallel bzip2 decoder does on this machine
//   tar_pipeline      (small files only) `curl URL | bzip2 -dc | tar x` of the whole game as one
//                     .tar.bz2 from the same server: the files made without any per-file
//                     decoder or digest
//
// Throughput is in MB (10^6 bytes) of uncompressed game data per second. Every repetition is a
// single update; run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// to interleave them. The copies are read once beforehand (warm page cache for all).
//
//   update_bench [--mb=300] [--one-file-mb=200] [--small-mb=50] [--medium-mb=160] [benchmark flags]
//                                                                   (0: leave that game out)

#include "BenchSupport.h"

#include "Units/DownloaderThread.h"
#include "Units/ParallelDecoder.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <cmath>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <algorithm>
#include <memory>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

std::uint64_t mixMegabytes = 300;
std::uint64_t oneFileMegabytes = 200;
std::uint64_t smallMegabytes = 50;
std::uint64_t mediumMegabytes = 160;

struct Shared {
    const bench::PublishedGame* game = nullptr;
    std::unique_ptr<testsupport::TestServer> server;
    std::unique_ptr<TempDir> scratch;
    fs::path copyList;  // the copies, one a line, relative to the server folder
};

// The whole game as one tarball in the served folder, for the tar pipeline. Its name does not
// end in ".bz2", so it is not counted among the copies.
constexpr const char* kTarball = "whole-game.tbz";

const char* ShapeName(bench::GameShape shape)
{
    switch (shape) {
    case bench::GameShape::OneFile:
        return "one_file";
    case bench::GameShape::SmallFiles:
        return "small_files";
    case bench::GameShape::MediumFiles:
        return "medium_files";
    case bench::GameShape::Mix:
        break;
    }
    return "mix";
}

std::uint64_t Megabytes(bench::GameShape shape)
{
    switch (shape) {
    case bench::GameShape::OneFile:
        return oneFileMegabytes;
    case bench::GameShape::SmallFiles:
        return smallMegabytes;
    case bench::GameShape::MediumFiles:
        return mediumMegabytes;
    case bench::GameShape::Mix:
        break;
    }
    return mixMegabytes;
}

Shared& Setup(bench::GameShape shape)
{
    static std::map<bench::GameShape, Shared> all;
    Shared& shared = all[shape];
    if (shared.game)
        return shared;
    shared.game = &bench::PublishGame(Megabytes(shape), shape);
    if (shape == bench::GameShape::SmallFiles && !fs::exists(shared.game->server / kTarball)) {
        const auto r = bench::RunChild(
            {"tar", "-cjf", (shared.game->server / kTarball).string(), "-C", shared.game->source.string(), "."});
        if (r.exitCode != 0)
            throw std::runtime_error("tar -cjf failed for the small-files game");
    }
    shared.server = std::make_unique<testsupport::TestServer>(shared.game->server);
    shared.scratch = std::make_unique<TempDir>("vantmoor-bench-lists");
    shared.copyList = shared.scratch->Path() / "copies.txt";
    std::ofstream list(shared.copyList);
    for (const auto& c : shared.game->copies)
        list << c << "\n";
    list.close();
    bench::WarmPageCache(shared.game->server, shared.game->copies);
    std::printf("game %s: %zu files, %.1f MB, copies %.1f MB (ratio %.2f)%s; server %s\n", ShapeName(shape),
                shared.game->files.size(), static_cast<double>(shared.game->plainBytes) / 1e6,
                static_cast<double>(shared.game->copyBytes) / 1e6,
                static_cast<double>(shared.game->copyBytes) / static_cast<double>(shared.game->plainBytes),
                shared.game->seconds > 0
                    ? (", made in " + std::to_string(static_cast<int>(shared.game->seconds)) + " s").c_str()
                    : " (reused)",
                shared.server->HttpUrl().c_str());
    std::fflush(stdout);
    return shared;
}

std::string TimingName(bench::GameShape shape, const char* what)
{
    return std::string(ShapeName(shape)) + "/" + what;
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

void Throughput(benchmark::State& state, const Shared& s, double cpu)
{
    const double mb = static_cast<double>(s.game->plainBytes) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.game->plainBytes));
}

void BM_Launcher(benchmark::State& state, bench::GameShape shape)
{
    Shared& s = Setup(shape);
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
        bench::RecordTiming(TimingName(shape, "launcher"), seconds);
        folder.reset();
        state.ResumeTiming();
    }
    Throughput(state, s, cpu);
}

// A child process and how it is started.
struct ChildRun {
    std::vector<std::string> argv;
    bench::ChildOptions options;
};

// Times one child per repetition, timed as `name`. `make` (untimed) prepares the fresh folder
// the child writes into and gives its command; afterwards every byte of the game must be there.
void TimeChild(benchmark::State& state, bench::GameShape shape, const std::string& name, const char* failure,
               const std::function<ChildRun(const Shared&, const fs::path&)>& make)
{
    Shared& s = Setup(shape);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<TempDir>("vantmoor-bench-" + name);
        const ChildRun child = make(s, out->Path());
        state.ResumeTiming();

        const auto r = bench::RunChild(child.argv, child.options);

        state.PauseTiming();
        cpu += CpuSeconds(r.usage);
        if (r.exitCode != 0 || BytesBelow(out->Path()) != s.game->plainBytes) {
            bench::Fail(state, failure);
            return;
        }
        bench::RecordTiming(TimingName(shape, name.c_str()), r.seconds);
        out.reset();
        state.ResumeTiming();
    }
    Throughput(state, s, cpu);
}

void BM_Bzip2PerFile(benchmark::State& state, bench::GameShape shape)
{
    TimeChild(state, shape, "bzip2_per_file", "bzip2 -dc failed", [](const Shared& s, const fs::path& out) {
        for (const auto& f : s.game->files)
            fs::create_directories((out / f).parent_path());
        return ChildRun{{"/bin/sh", "-c",
                         "while IFS= read -r f; do bzip2 -dc -- \"$f\" > \"$0/${f%.bz2}\" || exit 1; done < \"$1\"",
                         out.string(), s.copyList.string()},
                        {.cwd = s.game->server}};
    });
}

// One process of `command` decoding all the copies into one file.
void DecodeAllInOneProcess(benchmark::State& state, bench::GameShape shape, const std::vector<std::string>& command,
                           const std::string& name, const char* failure)
{
    TimeChild(state, shape, name, failure, [&](const Shared& s, const fs::path& out) {
        ChildRun child{command, {.cwd = s.game->server, .stdoutPath = (out / "all").string()}};
        child.argv.push_back("--");
        child.argv.insert(child.argv.end(), s.game->copies.begin(), s.game->copies.end());
        return child;
    });
}

void BM_TarPipeline(benchmark::State& state, bench::GameShape shape)
{
    TimeChild(
        state, shape, "tar_pipeline", "curl | bzip2 -dc | tar x failed", [](const Shared& s, const fs::path& out) {
            return ChildRun{{"/bin/bash", "-c", "set -o pipefail; curl -sSf \"$0\" | bzip2 -dc | tar -x -C \"$1\"",
                             s.server->HttpUrl() + kTarball, out.string()},
                            {}};
        });
}

void BM_Bzip2OneProcess(benchmark::State& state, bench::GameShape shape)
{
    DecodeAllInOneProcess(state, shape, {"bzip2", "-dc"}, "bzip2_one_process", "bzip2 -dc failed");
}

void BM_Lbzip2(benchmark::State& state, bench::GameShape shape)
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    DecodeAllInOneProcess(state, shape, {"lbzip2", "-dc", "-n", std::to_string(processors)}, "lbzip2",
                          "lbzip2 -d failed (is lbzip2 installed?)");
}

// The summary of one game: each way's median, and the launcher's speed against bzip2 -dc and
// lbzip2 (time of the other / time of the launcher: above 1 means the launcher is faster).
void Summarise(bench::GameShape shape)
{
    const Shared& s = Setup(shape);
    const auto& t = bench::Timings();
    const double mb = static_cast<double>(s.game->plainBytes) / 1e6;
    auto median = [&](const char* name) {
        const auto it = t.find(TimingName(shape, name));
        return it == t.end() ? 0.0 : bench::Median(it->second);
    };
    const double launcher = median("launcher"), perFile = median("bzip2_per_file"), one = median("bzip2_one_process"),
                 lbzip2 = median("lbzip2"), tar = median("tar_pipeline");
    const char* const kind = shape == bench::GameShape::OneFile       ? "one file "
                             : shape == bench::GameShape::SmallFiles  ? "small files "
                             : shape == bench::GameShape::MediumFiles ? "medium files "
                                                                      : "";
    const std::string game = std::string("update ") + kind + std::to_string(std::lround(mb)) + " MB";
    char text[160];
    auto speed = [&](const std::string& what, double seconds) {
        if (seconds <= 0)
            return;
        std::snprintf(text, sizeof text, "%.1f MB/s (%.2f s)", mb / seconds, seconds);
        bench::PrintResult(game + ": " + what, text, "-", true);
    };
    speed("launcher", launcher);
    speed("bzip2 -dc, one process per file", perFile);
    speed("bzip2 -dc, one process for all", one);
    speed("lbzip2 -d -n " + std::to_string(std::max(1u, std::thread::hardware_concurrency())), lbzip2);
    speed("tar pipeline (curl, bzip2 -dc, tar x)", tar);
    if (launcher > 0 && perFile > 0) {
        std::snprintf(text, sizeof text, "%.3f", perFile / launcher);
        bench::PrintResult(game + ": speed launcher / bzip2 per file", text, ">= 0.95", perFile / launcher >= 0.95);
    }
    // The goal is for games of big and middling files; small files are measured against tar.
    const bool goal = shape != bench::GameShape::SmallFiles;
    if (launcher > 0 && one > 0) {
        std::snprintf(text, sizeof text, "%.3f", one / launcher);
        bench::PrintResult(game + ": speed launcher / bzip2 one process", text, goal ? ">= 1.8" : "-",
                           !goal || one / launcher >= 1.8);
    }
    if (launcher > 0 && tar > 0) {
        std::snprintf(text, sizeof text, "%.3f", tar / launcher);
        bench::PrintResult(game + ": speed launcher / tar pipeline", text, "-", true);
    }
    if (launcher > 0 && lbzip2 > 0) {
        std::snprintf(text, sizeof text, "%.3f", lbzip2 / launcher);
        bench::PrintResult(game + ": speed launcher / lbzip2", text, "-", true);
    }
}

}  // namespace

namespace {

int Run(int argc, char** argv)
{
    mixMegabytes = std::stoull(bench::TakeFlag(argc, argv, "mb", "300"));
    oneFileMegabytes = std::stoull(bench::TakeFlag(argc, argv, "one-file-mb", "200"));
    smallMegabytes = std::stoull(bench::TakeFlag(argc, argv, "small-mb", "50"));
    mediumMegabytes = std::stoull(bench::TakeFlag(argc, argv, "medium-mb", "160"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    struct Case {
        const char* name;
        void (*fn)(benchmark::State&, bench::GameShape);
        // The games it runs on: one bit per GameShape.
        unsigned shapes;
    };
    constexpr unsigned kAll = 15, kMix = 1u << static_cast<int>(bench::GameShape::Mix),
                       kSmall = 1u << static_cast<int>(bench::GameShape::SmallFiles);
    std::vector<bench::GameShape> shapes;
    if (mixMegabytes > 0)
        shapes.push_back(bench::GameShape::Mix);
    if (oneFileMegabytes > 0)
        shapes.push_back(bench::GameShape::OneFile);
    if (smallMegabytes > 0)
        shapes.push_back(bench::GameShape::SmallFiles);
    if (mediumMegabytes > 0)
        shapes.push_back(bench::GameShape::MediumFiles);
    for (const bench::GameShape shape : shapes) {
        const std::string prefix =
            shape == bench::GameShape::Mix ? std::string("update/") : "update_" + std::string(ShapeName(shape)) + "/";
        const std::string suffix = bench::SizeSuffix(Megabytes(shape));
        for (const Case& c : {Case{"launcher", BM_Launcher, kAll}, Case{"bzip2_per_file", BM_Bzip2PerFile, kMix},
                              Case{"bzip2_one_process", BM_Bzip2OneProcess, kAll}, Case{"lbzip2", BM_Lbzip2, kAll},
                              Case{"tar_pipeline", BM_TarPipeline, kSmall}}) {
            if ((c.shapes & (1u << static_cast<int>(shape))) == 0)
                continue;
            benchmark::RegisterBenchmark(std::string(prefix).append(c.name).append(suffix).c_str(), c.fn, shape)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kSecond);
        }
    }
    std::printf("%s; %u processors, so %u decode workers\n", bench::MachineNote().c_str(),
                std::max(1u, std::thread::hardware_concurrency()), ParallelDecoder::default_workers());
    for (const bench::GameShape shape : shapes)
        Setup(shape);
    benchmark::RunSpecifiedBenchmarks();

    for (const bench::GameShape shape : shapes)
        Summarise(shape);
    for (const bench::GameShape shape : shapes)
        Setup(shape).server.reset();
    benchmark::Shutdown();
    return bench::ExitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunReportingFailure(&Run, argc, argv);
}
