// read_manifest on a large files.xml (100,000 entries by default), generated in memory once, in
// the C locale and in a UTF-8 locale (entries are ordered by a collation key, which depends on
// LC_COLLATE and LC_CTYPE). The parts of the read are timed on their own too, to show where
// the time goes: rejoining the lines (UTF-16 only), the XML parser alone, making the collation
// keys, making the records.
//
//   manifest_bench [--entries=N] [--order=publisher] [benchmark flags]
//   manifest_bench [--entries=N] --write-manifest=FILE        writes the generated files.xml
//   manifest_bench [--entries=N] --cold-read=LOCALE --manifest=FILE
//                                     one read in this fresh process; prints its seconds
//                                     (what read_manifest_first_in_process runs; handy under perf)
//   manifest_bench [--entries=N] --cold-check=LOCALE --manifest=FILE --folder=DIR
//                                     the manifest read from FILE in 16 KiB pieces, then a quick
//                                     check against DIR, in this fresh process; prints its seconds
//                                     (what quick_check_first_in_process runs)

#include "BenchSupport.h"

#include "Units/CheckerThread.h"
#include "Units/DownloaderThread.h"
#include "Units/Manifest.h"
#include "platform/core/StringList.h"
#include "support/RunHarness.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

std::size_t entryCount = 100000;
// The entries in the order the publisher writes them (by path) instead of shuffled: the reader
// then has nothing to sort.
bool publisherOrder = false;

// A files.xml as the publisher writes it: a self entry, then entries with realistic paths,
// 32-hex digests, copy sizes and timestamps; about 1 in 500 critical, 1 in 1000 once. The
// entries are shuffled, the reader's worst case, unless `publisherOrder` sorts them by path.
const std::string& ManifestText()
{
    static const std::string text = [] {
        bench::Rng rng(42);
        std::vector<std::pair<std::string, std::string>> lines;  // path, line
        static const char* const kinds[] = {"data\\maps\\zone%03u\\tile_%04u.dat", "textures\\t%03u\\tex_%05u.dds",
                                            "sounds\\ambient%03u\\a%04u.ogg", "scripts\\quests%03u\\q%04u.lua",
                                            "data\\models\\m%03u\\mesh_%04u.mdl"};
        char line[512];
        for (std::size_t i = 0; i < entryCount; ++i) {
            char path[128];
            std::snprintf(path, sizeof path, kinds[i % 5], static_cast<unsigned>(rng.Next() % 400),
                          static_cast<unsigned>(i));
            char hash[33];
            for (int k = 0; k < 32; ++k)
                hash[k] = "0123456789abcdef"[rng.Next() % 16];
            hash[32] = '\0';
            const double seconds = 1700000000.0 + static_cast<double>(rng.Next() % 50000000);
            const bool critical = i % 500 == 7;
            const bool once = !critical && i % 1000 == 13;
            std::snprintf(line, sizeof line, "  <%s path=\"%s\" size=\"%llu\" hash=\"%s\" timestamp=\"%016llX\"%s />\n",
                          critical ? "critical" : "normal", path,
                          static_cast<unsigned long long>(rng.Between(200, 3000000)), hash,
                          static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(seconds)),
                          once ? " once=\"once\"" : "");
            lines.emplace_back(path, line);
        }
        if (publisherOrder)
            std::sort(lines.begin(), lines.end());
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<files>\n";
        xml += "  <self path=\"launcher\" hash=\"0123456789abcdef0123456789abcdef\" size=\"2400000\" />\n";
        for (const auto& l : lines)
            xml += l.second;
        return xml + "</files>\n";
    }();
    return text;
}

// Sets LC_COLLATE and LC_CTYPE for the life of the object; `ok` is false when the system
// has no such locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
        : collate_(std::setlocale(LC_COLLATE, nullptr)),
          ctype_(std::setlocale(LC_CTYPE, nullptr))
    {
        ok = std::setlocale(LC_COLLATE, name) && std::setlocale(LC_CTYPE, name);
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_COLLATE, collate_.c_str());
        std::setlocale(LC_CTYPE, ctype_.c_str());
    }
    bool ok = false;

private:
    std::string collate_, ctype_;
};

// The first of the given locales the system has (each a name `setlocale` accepts).
std::optional<std::string> UsableLocale(const std::vector<std::string>& names)
{
    for (const auto& n : names) {
        ScopedLocale l(n.c_str());
        if (l.ok)
            return n;
    }
    return std::nullopt;
}

void BM_ReadManifest(benchmark::State& state, const std::string& locale)
{
    ScopedLocale scoped(locale.c_str());
    if (!scoped.ok) {
        bench::Fail(state, "no locale " + locale);
        return;
    }
    platform::TMemoryStream stream;
    stream.Write(ManifestText().data(), ManifestText().size());
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        stream.Seek(0);
        std::vector<File> files;
        File own;
        if (!read_manifest(stream, files, own)) {
            bench::Fail(state, "the manifest was refused");
            return;
        }
        entries = files.size();
        bench::RecordTiming("read_manifest " + locale,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        state.PauseTiming();  // the list's destruction is not part of the read
        {
            std::vector<File> gone = std::move(files);
        }
        state.ResumeTiming();
    }
    if (entries != entryCount)
        bench::Fail(state, "entries were lost");
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["entries_per_s"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ManifestText().size()));
}

// --- The first read in a fresh process ---
//
// The launcher reads its manifest once per start, in a process whose heap has not yet grown.
// The child mode below (--cold-read=LOCALE --manifest=FILE) does what the launcher does: the
// file arrives in 16 KiB pieces written into the memory stream (as libcurl hands them over),
// then one read_manifest is timed; the seconds are printed on standard output.

int ColdRead(const std::string& locale, const std::string& file)
{
    ScopedLocale scoped(locale.c_str());
    if (!scoped.ok)
        return 3;
    const std::string text = testsupport::ReadFile(file);
    platform::TMemoryStream stream;
    for (std::size_t at = 0; at < text.size(); at += 16384)
        stream.Write(text.data() + at, std::min<std::size_t>(16384, text.size() - at));
    stream.Seek(0);
    std::vector<File> files;
    File own;
    struct rusage before {
    }, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto started = std::chrono::steady_clock::now();
    const bool ok = read_manifest(stream, files, own);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::getrusage(RUSAGE_SELF, &after);
    if (!ok || files.size() != entryCount)
        return 4;
    auto diff = [](const timeval& a, const timeval& b) {
        return static_cast<double>(a.tv_sec - b.tv_sec) + static_cast<double>(a.tv_usec - b.tv_usec) / 1e6;
    };
    // Seconds, then what the read cost the kernel: minor page faults (memory touched for the
    // first time) and system seconds.
    std::printf("%.6f %ld %.6f\n", seconds, after.ru_minflt - before.ru_minflt, diff(after.ru_stime, before.ru_stime));
    return 0;
}

void BM_ReadManifestCold(benchmark::State& state, const std::string& locale)
{
    static testsupport::TempDir dir("vantmoor-bench-manifest");
    const auto file = dir / "files.xml";
    if (!std::filesystem::exists(file))
        testsupport::WriteFile(file, ManifestText());
    const auto out = dir / ("cold-" + locale + ".out");
    double faults = 0, system = 0;
    for (auto _ : state) {
        const auto r = bench::RunChild({"/proc/self/exe", "--cold-read=" + locale, "--manifest=" + file.string(),
                                        "--entries=" + std::to_string(entryCount)},
                                       {.stdoutPath = out.string()});
        if (r.exitCode != 0) {
            bench::Fail(state, "the child could not read the manifest");
            return;
        }
        double seconds = 0, sys = 0;
        long minflt = 0;
        if (std::sscanf(testsupport::ReadFile(out).c_str(), "%lf %ld %lf", &seconds, &minflt, &sys) != 3) {
            bench::Fail(state, "the child printed no timing");
            return;
        }
        faults += static_cast<double>(minflt);
        system += sys;
        state.SetIterationTime(seconds);
        bench::RecordTiming("read_manifest cold " + locale, seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["page_faults"] = faults / n;
    state.counters["kernel_ms"] = system / n * 1000;
}

// --- A whole quick check in a fresh process ---
//
// What a start of the launcher does with a big manifest: files.xml arrives in 16 KiB pieces (read
// here from a file, as libcurl would hand them over), is read, and the quick check runs against
// a game folder. The folder is empty, so every entry costs the check one look at the disk and
// stays to fetch: what is measured is the manifest's way through the engine, not the disk. The
// child prints its seconds and its peak memory.

// The entries of the manifest in FILE, read as the run reads them while the manifest arrives.
bool ReadArriving(const std::string& file, std::vector<File>& list, File& own)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(16384);
    ManifestReader reader;
    reader.expect(static_cast<std::int64_t>(std::filesystem::file_size(file)));  // as Content-Length tells it
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        reader.feed(piece.data(), static_cast<std::size_t>(in.gcount()));
    return reader.finish(list, own, shown_boxes());
}

int ColdCheck(const std::string& locale, const std::string& file, const std::string& folder)
{
    ScopedLocale scoped(locale.c_str());
    if (!scoped.ok)
        return 3;
    testsupport::ScopedCwd cwd(folder);
    testsupport::RunHarness h;
    RunState run(h.Settings("http://127.0.0.1:1/", folder), h.savedTimestamp);
    const auto started = std::chrono::steady_clock::now();
    std::vector<File> list;
    File own;
    if (!ReadArriving(file, list, own) || list.size() != entryCount)
        return 4;
    check_files(run, list, true, 1.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Every file is missing: all entries and the end marker are left.
    if (list.size() != entryCount + 1)
        return 5;
    // The peak of this program since it started (exec began a new one): the resource usage the
    // parent gets would count the benchmark process it was forked from.
    long peakKib = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            peakKib = std::atol(line.c_str() + 6);
    std::printf("%.6f %ld\n", seconds, peakKib);
    return 0;
}

void BM_QuickCheckCold(benchmark::State& state, const std::string& locale)
{
    static testsupport::TempDir dir("vantmoor-bench-manifest");
    const auto file = dir / ("files-" + std::to_string(entryCount) + (publisherOrder ? "-sorted" : "") + ".xml");
    if (!std::filesystem::exists(file))
        testsupport::WriteFile(file, ManifestText());
    const auto game = dir / "game";
    std::filesystem::create_directories(game);
    const auto out = dir / ("check-" + locale + ".out");
    double peak = 0;
    for (auto _ : state) {
        const auto r = bench::RunChild({"/proc/self/exe", "--cold-check=" + locale, "--manifest=" + file.string(),
                                        "--folder=" + game.string(), "--entries=" + std::to_string(entryCount)},
                                       {.stdoutPath = out.string()});
        double seconds = 0, kib = 0;
        if (r.exitCode != 0 || std::sscanf(testsupport::ReadFile(out).c_str(), "%lf %lf", &seconds, &kib) != 2) {
            bench::Fail(state, "the child could not read the manifest or check");
            return;
        }
        peak = std::max(peak, kib / 1024.0);
        state.SetIterationTime(seconds);
        bench::RecordTiming("quick check cold " + locale, seconds);
        bench::Timings()["quick check peak " + locale].push_back(kib / 1024.0);
    }
    state.counters["peak_MiB"] = peak;
}

// --- The parts, each on its own ---

void BM_Part_LinesRejoin(benchmark::State& state)
{
    platform::TMemoryStream stream;
    stream.Write(ManifestText().data(), ManifestText().size());
    for (auto _ : state) {
        stream.Seek(0);
        platform::TStringList lines;
        lines.LoadFromStream(stream);
        std::string text = lines.Text("\n");
        benchmark::DoNotOptimize(text.data());
    }
}

// The streaming parser on its own, fed in 16 KiB pieces as the transfer hands them over: every
// element and attribute seen, nothing kept.
void BM_Part_XmlParse(benchmark::State& state)
{
    const std::string& text = ManifestText();
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                            const xmlChar** attributes) { benchmark::DoNotOptimize(attributes); };
    for (auto _ : state) {
        xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
        for (std::size_t at = 0; at < text.size(); at += 16384)
            xmlParseChunk(parser, text.data() + at, static_cast<int>(std::min<std::size_t>(16384, text.size() - at)),
                          0);
        const int status = xmlParseChunk(parser, nullptr, 0, 1);
        if (status != 0)
            bench::Fail(state, "the parser refused the manifest");
        benchmark::DoNotOptimize(status);
        xmlFreeParserCtxt(parser);
    }
}

std::vector<std::string> ManifestPaths()
{
    platform::TMemoryStream stream;
    stream.Write(ManifestText().data(), ManifestText().size());
    stream.Seek(0);
    std::vector<File> files;
    File own;
    read_manifest(stream, files, own);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const File& f : files)
        paths.push_back(f.path);
    return paths;
}

void BM_Part_SortKeys(benchmark::State& state, const std::string& locale)
{
    ScopedLocale scoped(locale.c_str());
    if (!scoped.ok) {
        bench::Fail(state, "no locale " + locale);
        return;
    }
    const auto paths = ManifestPaths();
    for (auto _ : state)
        for (const auto& p : paths) {
            std::string key = file_sort_key(p);
            benchmark::DoNotOptimize(key.data());
        }
}

// File records (digest parsing included).
void BM_Part_Records(benchmark::State& state)
{
    const auto paths = ManifestPaths();
    for (auto _ : state) {
        std::vector<File> records;
        records.reserve(paths.size());
        for (const auto& p : paths)
            records.emplace_back(false, false, p, "0123456789abcdef0123456789abcdef", 100, 0);
        benchmark::DoNotOptimize(records.data());
    }
}

// Registers every measurement, in each of `locales`.
void RegisterAll(const std::vector<std::string>& locales, bool minTimeGiven)
{
    for (const auto& l : locales) {
        auto* b = benchmark::RegisterBenchmark(("read_manifest/" + l).c_str(), BM_ReadManifest, l)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (!minTimeGiven)
            b->MinTime(2.0);
        benchmark::RegisterBenchmark(("read_manifest_first_in_process/" + l).c_str(), BM_ReadManifestCold, l)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("quick_check_first_in_process/" + l).c_str(), BM_QuickCheckCold, l)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("part/lines_rejoin", BM_Part_LinesRejoin)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("part/xml_parse", BM_Part_XmlParse)->Unit(benchmark::kMillisecond);
    for (const auto& l : locales) {
        benchmark::RegisterBenchmark(("part/sort_keys/" + l).c_str(), BM_Part_SortKeys, l)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("part/records", BM_Part_Records)->Unit(benchmark::kMillisecond);
}

// Prints each figure against its goal.
void PrintResults(const std::vector<std::string>& locales)
{
    for (const auto& l : locales) {
        for (const std::string kind : {"", "cold "}) {
            const auto it = bench::Timings().find(std::string("read_manifest ").append(kind).append(l));
            if (it == bench::Timings().end())
                continue;
            // The warm figure drops the first read of the process (made while the heap grows).
            std::vector<double> times = it->second;
            if (kind.empty() && times.size() > 1)
                times.erase(times.begin());
            const double s = bench::Median(times);
            char measured[64];
            std::snprintf(measured, sizeof measured, "%.3f s (median of %zu)", s, times.size());
            bench::PrintResult("read_manifest, " + std::to_string(entryCount) + " entries, " +
                                   (kind.empty() ? "repeated in one process" : "first read of a fresh process") +
                                   ", locale " + l,
                               measured, "< 0.5 s", s < 0.5);
        }
    }
    // The whole quick check: up to 100,000 entries it must not be slower or bigger than before the
    // manifest was read while it arrives (0.30 s, 81 MiB); a million entries under 1.5 s and 250 MiB.
    const bool huge = entryCount > 100000;
    for (const auto& l : locales) {
        const auto it = bench::Timings().find("quick check cold " + l);
        if (it == bench::Timings().end())
            continue;
        const double s = bench::Median(it->second);
        const double mib = bench::Median(bench::Timings()["quick check peak " + l]);
        const std::string what = "quick check, " + std::to_string(entryCount) + " entries" +
                                 (publisherOrder ? " in the publisher's order" : "") + ", fresh process, locale " + l;
        char measured[64];
        std::snprintf(measured, sizeof measured, "%.3f s (median of %zu)", s, it->second.size());
        bench::PrintResult(what + ": time", measured, huge ? "< 1.5 s" : "<= 0.30 s", s < (huge ? 1.5 : 0.305));
        std::snprintf(measured, sizeof measured, "%.0f MiB", mib);
        bench::PrintResult(what + ": peak memory", measured, huge ? "< 250 MiB" : "<= 81 MiB",
                           mib < (huge ? 250 : 81.5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    entryCount = std::stoul(bench::TakeFlag(argc, argv, "entries", "100000"));
    publisherOrder = bench::TakeFlag(argc, argv, "order", "shuffled") == "publisher";
    const std::string coldLocale = bench::TakeFlag(argc, argv, "cold-read", "");
    const std::string manifestFile = bench::TakeFlag(argc, argv, "manifest", "");
    if (!coldLocale.empty())
        return ColdRead(coldLocale, manifestFile);
    if (const std::string l = bench::TakeFlag(argc, argv, "cold-check", ""); !l.empty())
        return ColdCheck(l, manifestFile, bench::TakeFlag(argc, argv, "folder", ""));
    if (const std::string out = bench::TakeFlag(argc, argv, "write-manifest", ""); !out.empty()) {
        testsupport::WriteFile(out, ManifestText());
        return 0;
    }
    // Each read takes a good part of a second: unless told otherwise, time them for 2 s each.
    bool minTimeGiven = false;
    for (int i = 1; i < argc; ++i)
        minTimeGiven = minTimeGiven || std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::vector<std::string> locales{"C"};
    if (auto utf8 = UsableLocale({"C.UTF-8", "C.utf8", "en_US.UTF-8"}))
        locales.push_back(*utf8);
    RegisterAll(locales, minTimeGiven);
    std::printf("manifest of %zu entries, %.1f MB; %s\n", entryCount, static_cast<double>(ManifestText().size()) / 1e6,
                bench::MachineNote().c_str());
    benchmark::RunSpecifiedBenchmarks();

    PrintResults(locales);
    benchmark::Shutdown();
    return bench::ExitCode();
}
