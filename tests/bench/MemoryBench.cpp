// Peak memory of the launcher program while it updates a large game (1 GB by default) from the
// loopback server (nginx + PHP-FPM). The real program of this build is stamped with the
// server's address and started as a child in an empty folder, without DISPLAY and
// WAYLAND_DISPLAY (the terminal front end), exactly as a player would start it; its peak
// resident set size is the ru_maxrss that wait4 reports for it. The launcher is forked by the
// small rss_probe program, not spawned from this (much larger) process: Linux carries the peak
// RSS of the memory a process had before execve over into ru_maxrss, so a child spawned from
// here would report at least this process's own peak. Each repetition then starts the
// launcher once more in the updated folder (a quick check, nothing to fetch) for the baseline.
//
//   memory_bench [--mb=1024] [benchmark flags]

#include "BenchSupport.h"

#include "support/TempDir.h"
#include "support/TestServer.h"

#include <cmath>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

std::uint64_t gameMegabytes = 1024;
double peakMiB = 0, peakUpToDateMiB = 0;

struct Shared {
    const bench::PublishedGame* game = nullptr;
    std::unique_ptr<testsupport::TestServer> server;
    std::unique_ptr<TempDir> stamped;  // holds the stamped launcher
    fs::path launcher;
};

Shared& Setup()
{
    static Shared shared;
    if (shared.game)
        return shared;
    shared.game = &bench::PublishGame(gameMegabytes);
    shared.server = std::make_unique<testsupport::TestServer>(shared.game->server);
    shared.stamped = std::make_unique<TempDir>("vantmoor-bench-launcher");
    shared.launcher = shared.stamped->Path() / "launcher";
    fs::copy_file(bench::Program("launcher"), shared.launcher);
    const auto r = bench::RunChild({bench::Program("stamp"), shared.launcher.string(), "--address",
                                    shared.server->HttpUrl(), "--run-target", "game.bin", "--no-shortcut"});
    if (r.exitCode != 0)
        throw std::runtime_error("stamp failed");
    bench::WarmPageCache(shared.game->server, shared.game->copies);
    std::printf("game: %zu files, %.1f MB, copies %.1f MB; server %s\n", shared.game->files.size(),
                static_cast<double>(shared.game->plainBytes) / 1e6, static_cast<double>(shared.game->copyBytes) / 1e6,
                shared.server->HttpUrl().c_str());
    std::fflush(stdout);
    return shared;
}

// Runs the launcher under rss_probe; the peak RSS in MiB, or a negative value when the probe
// gave no figure.
bench::ChildResult RunProbed(const fs::path& program, const bench::ChildOptions& options, const fs::path& result,
                             double& rssMiB)
{
    const auto r = bench::RunChild({bench::Program("rss_probe"), result.string(), program.string()}, options);
    long kib = -1;
    int code = -1;
    rssMiB = -1;
    if (std::FILE* f = std::fopen(result.c_str(), "r")) {
        if (std::fscanf(f, "%ld %d", &kib, &code) == 2 && kib >= 0)
            rssMiB = static_cast<double>(kib) / 1024.0;
        std::fclose(f);
    }
    return r;
}

std::string LastLine(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const auto nl = t.find_last_of('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

void BM_LauncherProgram(benchmark::State& state)
{
    Shared& s = Setup();
    double rss = 0, rssUpToDate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TempDir>("vantmoor-bench-game");
        TempDir logs("vantmoor-bench-logs");
        const fs::path program = folder->Path() / "launcher";
        fs::copy_file(s.launcher, program);
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
        const bench::ChildOptions options{
            .cwd = folder->Path(), .stdoutPath = (logs / "out").string(), .stderrPath = (logs / "err").string()};
        state.ResumeTiming();

        double peak = -1;
        const auto r = RunProbed(program, options, logs / "rss", peak);

        state.PauseTiming();
        state.SetIterationTime(r.seconds);
        const std::string out = testsupport::ReadFile(logs / "out");
        if (r.exitCode != 0 || LastLine(out) != "You may start the game" || peak < 0) {
            std::fprintf(stderr, "launcher: exit %d\n%s%s", r.exitCode, out.c_str(),
                         testsupport::ReadFile(logs / "err").c_str());
            bench::Fail(state, "the update did not complete");
            return;
        }
        rss = std::max(rss, peak);
        bench::RecordTiming("launcher_program", r.seconds);

        double peakAgain = -1;
        const auto again = RunProbed(program, options, logs / "rss", peakAgain);
        if (again.exitCode != 0 || LastLine(testsupport::ReadFile(logs / "out")) != "All files are up to date" ||
            peakAgain < 0) {
            bench::Fail(state, "the second start did not find everything up to date");
            return;
        }
        rssUpToDate = std::max(rssUpToDate, peakAgain);
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["max_rss_MiB"] = rss;
    state.counters["max_rss_up_to_date_MiB"] = rssUpToDate;
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(s.game->plainBytes) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    peakMiB = std::max(peakMiB, rss);
    peakUpToDateMiB = std::max(peakUpToDateMiB, rssUpToDate);
}

}  // namespace

namespace {

int Run(int argc, char** argv)
{
    gameMegabytes = std::stoull(bench::TakeFlag(argc, argv, "mb", "1024"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark(("memory/launcher_program" + bench::SizeSuffix(gameMegabytes)).c_str(),
                                 BM_LauncherProgram)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    std::printf("%s\n", bench::MachineNote().c_str());
    Setup();
    benchmark::RunSpecifiedBenchmarks();

    const double mb = static_cast<double>(Setup().game->plainBytes) / 1e6;
    const auto it = bench::Timings().find("launcher_program");
    if (it != bench::Timings().end()) {
        const double seconds = bench::Median(it->second);
        char text[160];
        const std::string size = std::to_string(std::lround(mb)) + " MB";
        std::snprintf(text, sizeof text, "%.1f MiB", peakMiB);
        bench::PrintResult("memory: launcher peak RSS, update of " + size, text, "< 64 MiB", peakMiB < 64);
        std::snprintf(text, sizeof text, "%.1f MiB", peakUpToDateMiB);
        bench::PrintResult("memory: launcher peak RSS, nothing to fetch", text, "-", true);
        std::snprintf(text, sizeof text, "%.1f MB/s (%.1f s)", mb / seconds, seconds);
        bench::PrintResult("memory: launcher program update speed, " + size, text, "-", true);
    }
    // For the record: what a child spawned straight from here would have reported at least.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                std::printf("this benchmark process's own peak RSS (not the launcher's): %s", line + 6);
        std::fclose(f);
    }
    Setup().server.reset();
    benchmark::Shutdown();
    return bench::ExitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunReportingFailure(&Run, argc, argv);
}
