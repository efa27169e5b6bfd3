/*
 * Builds and times the benchmarks' game data. Generated games are reproducible: the same size and
 * shape always give the same files and bytes, because every generator starts from a seed fixed by
 * its arguments. PublishGame creates a game once, writes it under the work folder, runs the
 * publisher on it and keeps the result in a map for the rest of the process. RunChild times child
 * processes, and Fail, Timings and PrintResult gather what a benchmark program reports. Shared
 * state lives in function-local statics and one file-level flag.
 */
#include "BenchSupport.h"

#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace bench {

namespace {

// Pseudo-words for the text parts, made once from syllables.
const std::vector<std::string>& Vocabulary()
{
    // Built once, on the first call; seed 7 makes the same 600 words in every run, each one of 1
    // to 4 syllables.
    static const std::vector<std::string> words = [] {
        static const char* const syllables[] = {"ka", "vor", "en", "dra", "mel", "th",  "os", "ri",
                                                "an", "gul", "mo", "za",  "fe",  "lin", "ur", "sha"};
        Rng rng(7);
        std::vector<std::string> out;
        for (int i = 0; i < 600; ++i) {
            std::string w;
            const int parts = static_cast<int>(rng.Between(1, 4));
            for (int p = 0; p < parts; ++p)
                w += syllables[rng.Next() % 16];
            out.push_back(w);
        }
        return out;
    }();
    return words;
}

// Whole 64-bit values are copied eight bytes at a time, then the rest one byte per Next(): n = 20
// takes two copies and four single bytes.
void AppendRandom(std::string& out, std::size_t n, Rng& rng)
{
    const std::size_t start = out.size();
    out.resize(start + n);
    char* p = out.data() + start;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng.Next();
        std::memcpy(p + i, &v, 8);
    }
    for (; i < n; ++i)
        p[i] = static_cast<char>(rng.Next());
}

// Writes lines such as `word_1234 = "w w w" 56;` until at least `n` bytes are added, each line
// quoting 2 to 7 words.
void AppendText(std::string& out, std::size_t n, Rng& rng)
{
    const auto& words = Vocabulary();
    const std::size_t end = out.size() + n;
    char number[32];
    while (out.size() < end) {
        out += words[rng.Next() % words.size()];
        out += '_';
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(rng.Next() % 10000));
        out += number;
        out += " = \"";
        const int count = static_cast<int>(rng.Between(2, 7));
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            out += words[rng.Next() % words.size()];
        }
        std::snprintf(number, sizeof number, "\" %u;\n", static_cast<unsigned>(rng.Next() % 1000));
        out += number;
    }
    // Cut back to exactly `n`, so the last line may stop part way.
    out.resize(end);
}

// Vertex-like records: an increasing id and three floats that wander in small steps.
void AppendRecords(std::string& out, std::size_t n, Rng& rng)
{
    // Each record is 16 bytes, the id and then three floats; each float moves by (k - 1000) *
    // 0.001 with k in 0..2000, a step of -1 to 1.
    const std::size_t end = out.size() + n;
    std::uint32_t id = static_cast<std::uint32_t>(rng.Next() % 100000);
    float xyz[3] = {0, 0, 0};
    while (out.size() < end) {
        char record[16];
        std::memcpy(record, &id, 4);
        for (int k = 0; k < 3; ++k) {
            xyz[k] += static_cast<float>(static_cast<int>(rng.Next() % 2001) - 1000) * 0.001f;
            std::memcpy(record + 4 + std::ptrdiff_t{4} * k, &xyz[k], 4);
        }
        out.append(record, sizeof record);
        ++id;
    }
    // The last record may be cut short so that exactly `n` bytes are added.
    out.resize(end);
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // Missing folders are created first; an existing file is truncated, and a failure to write
    // throws.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

fs::path WorkRoot()
{
    // A non-empty VANTMOOR_BENCH_CACHE names a folder that is kept after the run; otherwise one
    // temporary folder serves every call in the process.
    if (const char* cache = std::getenv("VANTMOOR_BENCH_CACHE"); cache && *cache) {
        fs::create_directories(cache);
        return fs::absolute(cache);
    }
    static testsupport::TempDir temp("vantmoor-bench");
    return temp.Path();
}

void Fill(PublishedGame& game)
{
    game.files = FilesBelow(game.source);
    game.plainBytes = 0;
    for (const auto& f : game.files)
        game.plainBytes += fs::file_size(game.source / f);
    game.copies.clear();
    game.copyBytes = 0;
    for (const auto& f : FilesBelow(game.server)) {
        // Only names longer than the extension count, such as "x.dat.bz2"; files.xml and other
        // files are left out.
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".bz2") == 0) {
            game.copies.push_back(f);
            game.copyBytes += fs::file_size(game.server / f);
        }
    }
}

}  // namespace

std::string GameContent(std::size_t size, std::uint64_t seed)
{
    Rng rng(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        // Chunks of 4096 to 65536 bytes, the last cut to what remains; all of them draw on one
        // generator, so the bytes depend only on `size` and `seed`.
        const std::size_t n = std::min<std::size_t>(size - out.size(), rng.Between(4096, 65536));
        // Kinds 0 to 3 (about 40%) are random bytes, 4 to 6 text, and 7 to 9 records.
        const auto kind = rng.Next() % 10;
        if (kind < 4)
            AppendRandom(out, n, rng);
        else if (kind < 7)
            AppendText(out, n, rng);
        else
            AppendRecords(out, n, rng);
    }
    return out;
}

std::vector<GameFile> GameLayout(std::uint64_t totalBytes)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    // Seeded by the total, so the same total always gives the same list of files.
    Rng rng(totalBytes);
    std::vector<GameFile> files;
    std::uint64_t used = 0;
    auto add = [&](std::string path, std::uint64_t size) {
        files.push_back({std::move(path), size});
        used += size;
    };
    add("game.bin", 4096);
    add("bin/anticheat.dll", 200000);  // published as critical
    add("config/settings.ini", 300);   // published as once

    // About 55% in big archives of 10 to 32 MiB, when the total leaves room for at least one.
    if (totalBytes >= 24 * kMiB) {
        // Packs are added while at least 10 MiB of the share remains, and the last one takes the
        // smaller of its draw and what is left: with a share of 55 MiB, draws of 30 and 20 leave 5
        // MiB and stop there.
        const std::uint64_t bigShare = totalBytes * 55 / 100;
        std::uint64_t big = 0;
        for (int i = 0; bigShare - big >= 10 * kMiB; ++i) {
            const std::uint64_t size = std::min(rng.Between(10 * kMiB, 32 * kMiB), bigShare - big);
            char name[64];
            std::snprintf(name, sizeof name, "data/archives/pack%02d.pak", i);
            add(name, size);
            big += size;
        }
    }

    // The rest in small files, sizes spread evenly on a log scale from 512 bytes to 256 KiB.
    static const char* const kinds[] = {"data/maps/zone%03d/tile_%04d.dat", "textures/t%03d/tex_%05d.dds",
                                        "sounds/ambient%03d/a%04d.ogg", "scripts/quests%03d/q%04d.lua"};
    int index = 0;
    while (used < totalBytes) {
        // The exponent is uniform in [9, 18), so sizes run from 512 bytes to just under 256 KiB,
        // and the last file is cut to what remains of the total.
        const double exponent = 9.0 + 9.0 * static_cast<double>(rng.Next() % 1000000) / 1000000.0;
        std::uint64_t size = static_cast<std::uint64_t>(std::exp2(exponent));
        size = std::min(size, totalBytes - used);
        if (size == 0)
            break;
        char name[96];
        // The four kinds take turns and each folder number covers 160 indexes: index 165 gives
        // "textures/t001/tex_00165.dds".
        std::snprintf(name, sizeof name, kinds[index % 4], index / 160, index);
        add(name, size);
        ++index;
    }
    return files;
}

std::vector<GameFile> SmallFilesLayout(std::uint64_t totalBytes)
{
    // Seeded with the total plus one, so its sizes differ from those GameLayout draws for the same
    // total.
    Rng rng(totalBytes + 1);
    std::vector<GameFile> files{{"game.bin", 4096}};
    std::uint64_t used = 4096;
    for (int index = 0; used < totalBytes; ++index) {
        const std::uint64_t size = std::min<std::uint64_t>(rng.Between(1024, 4096), totalBytes - used);
        char name[64];
        std::snprintf(name, sizeof name, "data/small%03d/f%05d.dat", index / 200, index);
        files.push_back({name, size});
        used += size;
    }
    return files;
}

std::vector<GameFile> MediumFilesLayout(std::uint64_t totalBytes)
{
    constexpr std::uint64_t kFileBytes = 4000000;
    std::vector<GameFile> files;
    for (std::uint64_t used = 0, index = 0; used < totalBytes; ++index) {
        // Every file is 4,000,000 bytes except the last, which takes the remainder.
        const std::uint64_t size = std::min(kFileBytes, totalBytes - used);
        char name[64];
        // Even indexes are named "noise", odd ones "text"; MediumContent picks its content by that
        // name.
        std::snprintf(name, sizeof name, "data/medium/%s%03llu.dat", index % 2 == 0 ? "noise" : "text",
                      static_cast<unsigned long long>(index));
        files.push_back({name, size});
        used += size;
    }
    return files;
}

namespace {

// The content of a medium file: random bytes (the copy is as big as the file) or text (the
// copy is a fraction of it), as its name says.
std::string MediumContent(const std::string& path, std::size_t size, std::uint64_t seed)
{
    Rng rng(seed);
    std::string out;
    out.reserve(size);
    if (path.find("/noise") != std::string::npos)
        AppendRandom(out, size, rng);
    else
        AppendText(out, size, rng);
    return out;
}

}  // namespace

const PublishedGame& PublishGame(std::uint64_t megabytes, GameShape shape)
{
    // One game per size and shape for the whole process; unique_ptr keeps each game at a fixed
    // address, so returned references stay valid as the map grows.
    static std::map<std::pair<std::uint64_t, GameShape>, std::unique_ptr<PublishedGame>> games;
    auto& slot = games[{megabytes, shape}];
    if (slot)
        return *slot;

    auto game = std::make_unique<PublishedGame>();
    const char* const kind = shape == GameShape::OneFile       ? "-one-file"
                             : shape == GameShape::SmallFiles  ? "-small"
                             : shape == GameShape::MediumFiles ? "-medium"
                                                               : "";
    const fs::path dir = WorkRoot() / ("game-" + std::to_string(megabytes) + "mb" + kind + "-v1");
    game->source = dir / "source";
    game->server = dir / "server";
    // The "ready" file is written only after publishing succeeds; a folder without it is wiped and
    // built again, so an interrupted run starts over.
    if (!fs::exists(dir / "ready")) {
        const auto started = std::chrono::steady_clock::now();
        fs::remove_all(dir);
        // Megabytes here are 10^6 bytes, so 300 gives 300,000,000 bytes.
        const std::uint64_t bytes = megabytes * 1000000;
        const auto layout = shape == GameShape::OneFile       ? std::vector<GameFile>{{"data/world.pak", bytes}}
                            : shape == GameShape::SmallFiles  ? SmallFilesLayout(bytes)
                            : shape == GameShape::MediumFiles ? MediumFilesLayout(bytes)
                                                              : GameLayout(bytes);
        std::fprintf(stderr, "bench: generating a game of %llu MB (%zu files) in %s\n",
                     static_cast<unsigned long long>(megabytes), layout.size(), dir.c_str());
        std::uint64_t seed = 1;
        // Each file gets the next seed, so no two files share content, and a rebuilt game has the
        // same bytes as before.
        for (const auto& f : layout)
            WriteBytes(game->source / f.path, shape == GameShape::MediumFiles ? MediumContent(f.path, f.size, seed++)
                                                                              : GameContent(f.size, seed++));
        std::fprintf(stderr, "bench: publishing it with %s\n", Program("publish").c_str());
        // The patterns match GameLayout's bin/anticheat.dll and config/settings.ini.
        const auto r =
            RunChild({Program("publish"), game->source.string(), game->server.string(), "--critical", "bin/*.dll",
                      "--once", "config/*"},
                     {.stdoutPath = (dir / "publish.out").string(), .stderrPath = (dir / "publish.err").string()});
        if (r.exitCode != 0)
            throw std::runtime_error("publish failed; see " + (dir / "publish.err").string());
        WriteBytes(dir / "ready", "");
        // Set only when the game was generated now; a reused folder leaves it 0.
        game->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Runs in both cases, so the lists and sizes are always read from the folders on disk.
    Fill(*game);
    slot = std::move(game);
    return *slot;
}

void WarmPageCache(const fs::path& root, const std::vector<std::string>& files)
{
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (const auto& f : files) {
        const int fd = ::open((root / f).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Each file is read to its end in 1 MiB blocks; a file that cannot be opened is skipped.
        while (::read(fd, buffer.get(), 1 << 20) > 0) {}
        ::close(fd);
    }
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options)
{
    ChildResult result;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = testsupport::SpawnProgram(argv, {.cwd = options.cwd, .unsetEnv = options.unsetEnv},
                                                {options.stdinPath, options.stdoutPath, options.stderrPath});
    int status = 0;
    // A wait cut short by a signal is retried; any other failure throws.
    while (::wait4(pid, &status, 0, &result.usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4 failed for " + argv[0]);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A child ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Program(const std::string& name)
{
    return testsupport::BuiltProgram(name);
}

std::vector<std::string> FilesBelow(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.push_back(e.path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values: {1, 3, 5, 7} gives 4.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {
// Set by Fail and never cleared, so one failed benchmark makes ExitCode() 1 for the rest of the
// process.
bool failed = false;
}

void Fail(benchmark::State& state, const std::string& why)
{
    failed = true;
    std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
    state.SkipWithError(why.c_str());
}

int ExitCode()
{
    return failed ? 1 : 0;
}

int RunReportingFailure(int (*run)(int, char**), int argc, char** argv)
{
    // An exception derived from std::exception is printed and becomes exit status 1; the benchmark
    // library then never reaches its own end.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

std::map<std::string, std::vector<double>>& Timings()
{
    // Function-local, so it is built on first use whatever order other statics are initialised in.
    static std::map<std::string, std::vector<double>> timings;
    return timings;
}

void RecordTiming(const std::string& name, double seconds)
{
    Timings()[name].push_back(seconds);
}

void PrintResult(const std::string& metric, const std::string& measured, const std::string& goal, bool met)
{
    std::printf("RESULT|%s|%s|%s|%s\n", metric.c_str(), measured.c_str(), goal.c_str(), met ? "yes" : "NO");
    std::fflush(stdout);
}

std::string MachineNote()
{
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    char text[256];
    int used = std::snprintf(text, sizeof text, "%u processors, load average %.2f %.2f %.2f",
                             std::thread::hardware_concurrency(), load[0], load[1], load[2]);
    // The share of the last minute in which some runnable task waited for a processor: other
    // work on the machine shows here (it lowers every figure, the check's parallel gain most).
    if (std::FILE* f = std::fopen("/proc/pressure/cpu", "r")) {
        double avg10 = 0, avg60 = 0;
        // Pressure is added only when the first line yields both averages; where the file is
        // absent, the note ends at the load average.
        if (std::fscanf(f, "some avg10=%lf avg60=%lf", &avg10, &avg60) == 2)
            std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used),
                          ", processor pressure %.0f%% (10 s) %.0f%% (60 s)", avg10, avg60);
        std::fclose(f);
    }
    return text;
}

std::string SizeSuffix(std::uint64_t megabytes)
{
    // Appended piece by piece: "/" + std::to_string(...) trips a false -Wrestrict of GCC 12.
    std::string out("/");
    out.append(std::to_string(megabytes)).append("MB");
    return out;
}

std::string TakeFlag(int& argc, char** argv, const std::string& name, const std::string& fallback)
{
    const std::string prefix = "--" + name + "=";
    std::string value = fallback;
    int kept = 1;
    // Every matching argument is taken out and the last one wins: {prog, --size=300, --x,
    // --size=500} with name "size" returns "500" and leaves {prog, --x}, argc 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = argv[i] + prefix.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // argv stays terminated by a null pointer after compaction, as at program start.
    argv[argc] = nullptr;
    return value;
}

}  // namespace bench
