#pragma once
// Shared parts of the benchmarks: a generated game folder published with the publisher, child
// processes timed with their resource usage, and the summary lines scripts/bench.sh collects.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Deterministic, fast pseudo-random numbers (splitmix64).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Next() % (hi - lo + 1); }

private:
    std::uint64_t state_;
};

// Content that compresses about as well as game data does: a mix of incompressible stretches
// (packed textures and sounds), text (scripts, tables) and structured binary records (meshes).
std::string GameContent(std::size_t size, std::uint64_t seed);

struct GameFile {
    std::string path;  // relative, "/" between folders
    std::uint64_t size = 0;
};

// A game folder of about `totalBytes`: a few files over 9 MiB (fetched one by one) when the
// total allows, and many small files in nested folders (fetched in batches).
std::vector<GameFile> GameLayout(std::uint64_t totalBytes);

struct PublishedGame {
    std::filesystem::path source;     // the game folder (every file good)
    std::filesystem::path server;     // the published folder: files.xml and the .bz2 copies
    std::uint64_t plainBytes = 0;     // total size of the game files
    std::uint64_t copyBytes = 0;      // total size of their .bz2 copies
    std::vector<std::string> files;   // relative paths of the game files
    std::vector<std::string> copies;  // relative paths of the copies ("x.dat.bz2")
    double seconds = 0;               // time spent generating and publishing (0 when reused)
};

// A game folder of about `totalBytes` in files of 1 to 4 KiB only, 200 to a folder: what costs
// per file, rather than per byte, shows there.
std::vector<GameFile> SmallFilesLayout(std::uint64_t totalBytes);

// A game of files of 4 MB (10^6 bytes) each, every other one random bytes and the rest text:
// all of them travel in batches, and each is a few bzip2 blocks.
std::vector<GameFile> MediumFilesLayout(std::uint64_t totalBytes);

// The layout of a generated game: many files as GameLayout makes them, one huge file, small
// files only (SmallFilesLayout), or medium files only (MediumFilesLayout).
enum class GameShape { Mix, OneFile, SmallFiles, MediumFiles };
// Generates a game of `megabytes` MB (10^6 bytes) and publishes it with the publisher of this
// build. With VANTMOOR_BENCH_CACHE set, the folders are kept there and reused by later runs;
// otherwise they live in a temporary folder removed when the program ends.
const PublishedGame& PublishGame(std::uint64_t megabytes, GameShape shape = GameShape::Mix);

// Reads every file once so that later timings start from a warm page cache.
void WarmPageCache(const std::filesystem::path& root, const std::vector<std::string>& files);

struct ChildResult {
    int exitCode = -1;       // -1 when it did not exit normally
    double seconds = 0;      // wall time from spawn to exit
    struct rusage usage {};  // the child's resource usage (ru_maxrss in KiB)
};

struct ChildOptions {
    std::filesystem::path cwd;
    std::string stdoutPath = "/dev/null";
    std::string stderrPath = "/dev/null";
    std::string stdinPath = "/dev/null";
    std::vector<std::string> unsetEnv{"DISPLAY", "WAYLAND_DISPLAY"};
};

// Runs a program to its end and waits for it with wait4 (no polling delay).
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A program of this build (BUILD/bin/NAME).
std::string Program(const std::string& name);

// Every regular file below `root`, relative paths, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& root);

double Median(std::vector<double> values);

// Reports a benchmark as failed (SkipWithError) and remembers it: ExitCode() is then 1, so that
// the smoke runs of the test suite notice a benchmark that no longer works.
void Fail(benchmark::State& state, const std::string& why);
int ExitCode();
// A benchmark program's main: `run` with the arguments; a benchmark that cannot go on (no server,
// no game) says why and exits 1 rather than abort.
int RunReportingFailure(int (*run)(int, char**), int argc, char** argv);

// Wall times (seconds) of each benchmark's iterations, by name, for the summary.
std::map<std::string, std::vector<double>>& Timings();
void RecordTiming(const std::string& name, double seconds);

// One line for scripts/bench.sh: "RESULT|metric|measured|goal|met".
void PrintResult(const std::string& metric, const std::string& measured, const std::string& goal, bool met);
// The machine's state while measuring: processors and load average.
std::string MachineNote();

// "/300MB": the size part of a benchmark's name.
std::string SizeSuffix(std::uint64_t megabytes);

// Takes "--NAME=VALUE" out of argv (before the benchmark library sees it); `fallback` when absent.
std::string TakeFlag(int& argc, char** argv, const std::string& name, const std::string& fallback);

}  // namespace bench
