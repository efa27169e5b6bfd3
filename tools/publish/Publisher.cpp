/*
 * Turns a game folder into a served folder in a fixed order. The steps are: check both folders,
 * lock the server folder and sweep leftover temporaries, resolve the launcher's own file and the
 * batch script, plan one job per file, and read the earlier manifest. From that manifest it picks
 * a publish time and a thread pool runs Worker over every job. Worker either keeps an intact
 * earlier copy whose MD5 still matches, or writes a fresh bzip2 copy under a temporary name. Then
 * the copies are renamed into place, files.xml is written after them and vanished copies are
 * deleted last, so any manifest a launcher reads names only copies that exist. Every refusal
 * surfaces as PublishError.
 */
#include "Publisher.h"

#include "Compressor.h"
#include "GameScan.h"
#include "Manifest.h"
#include "PathRules.h"
#include "Progress.h"
#include "ServerFolder.h"
#include "rules/PublicationTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace publish {

namespace {

// Big files get a line of their own when they are compressed, so a long pause is explained.
constexpr std::uint64_t kBigFile = 64ull << 20;
// Enough of a long list of refused files to act on, without burying the message.
constexpr std::size_t kMaxListed = 50;

std::string in_quotes(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Compares path components, not characters, so "/a/gam" does not count as holding "/a/game" and
// equal paths count as inside. Callers pass both paths in the same resolved form for the answer to
// mean anything.
bool inside(const fs::path& folder, const fs::path& path)
{
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// With 53 items this lists the first 50 on indented lines and ends with "and 3 more".
std::string listing(const std::string& head, const std::vector<std::string>& items)
{
    std::string text = head;
    for (std::size_t i = 0; i < items.size() && i < kMaxListed; ++i)
        text += "\n  " + items[i];
    if (items.size() > kMaxListed)
        text += "\n  and " + std::to_string(items.size() - kMaxListed) + " more";
    return text;
}

// One file to publish: rel is its path below the game folder with "/" separators, source is where
// its bytes are read. A job is run by exactly one thread, which alone fills entry, recompressed
// and error.
struct Job {
    std::string rel;
    fs::path source;
    std::uint64_t sourceSize = 0;
    // Marks the launcher's own build, which goes into manifest.self and never gets a timestamp
    // from Worker.
    bool self = false;
    bool critical = false;
    bool once = false;
    // Filled by the work:
    ManifestEntry entry;
    // Set before a temporary copy is written, so commit_copies knows which temporaries to rename
    // or remove.
    bool recompressed = false;
    // Non-empty marks the job as failed, and then nothing is published.
    std::string error;
};

struct Folders {
    fs::path game;    // canonical
    fs::path server;  // canonical, created
};

// The server folder may not exist yet, so it is resolved with weakly_canonical for the overlap
// checks and made canonical only after it has been created.
Folders resolve_folders(const PublishOptions& options)
{
    std::error_code ec;
    if (!fs::exists(options.gameDir, ec))
        throw PublishError("the game folder " + in_quotes(options.gameDir) + " does not exist");
    if (!fs::is_directory(options.gameDir, ec))
        throw PublishError("the game folder " + in_quotes(options.gameDir) + " is not a folder");
    Folders folders;
    folders.game = fs::canonical(options.gameDir, ec);
    if (ec)
        throw PublishError("cannot resolve the game folder " + in_quotes(options.gameDir) + ": " + ec.message());

    fs::path server = fs::weakly_canonical(fs::absolute(options.serverDir), ec);
    if (ec)
        throw PublishError("cannot resolve the server folder " + in_quotes(options.serverDir) + ": " + ec.message());
    // Either way round, a publish would swallow its own output or serve the game folder's
    // other files.
    if (inside(folders.game, server))
        throw PublishError("the server folder " + in_quotes(options.serverDir) +
                           " is, or lies inside, the game folder " + in_quotes(options.gameDir));
    if (inside(server, folders.game))
        throw PublishError("the game folder " + in_quotes(options.gameDir) + " lies inside the server folder " +
                           in_quotes(options.serverDir));
    // is_directory follows links, so a link to a folder is accepted as the server folder.
    if (fs::exists(server, ec) && !fs::is_directory(server, ec))
        throw PublishError("the server folder " + in_quotes(options.serverDir) + " is not a folder");
    fs::create_directories(server, ec);
    if (ec)
        throw PublishError("cannot create the server folder " + in_quotes(options.serverDir) + ": " + ec.message());
    // This overload throws std::filesystem::filesystem_error rather than PublishError; main's
    // std::exception handler still reports it.
    folders.server = fs::canonical(server);
    return folders;
}

// The launcher's own entry: where it lives in the game folder.
std::optional<Job> resolve_self(const PublishOptions& options, const fs::path& game, bool& insideGame)
{
    // Reset first so the caller reads false whenever no --self was given.
    insideGame = false;
    if (!options.self)
        return std::nullopt;
    const fs::path& file = *options.self;
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw PublishError("--self " + in_quotes(file) + " does not exist");
    if (!fs::is_regular_file(file, ec))
        throw PublishError("--self " + in_quotes(file) + " is not a regular file");

    Job job;
    job.self = true;
    job.source = file;
    job.sourceSize = fs::file_size(file, ec);
    // Only the parent folder is canonicalised, so a --self that is a link keeps its own file name
    // rather than its target's.
    fs::path where = fs::canonical(fs::absolute(file).parent_path(), ec) / file.filename();
    // With game "/srv/game" and --self "/srv/game/bin/launcher", rel becomes "bin/launcher". If
    // canonicalising failed or the file lies outside the game folder, "/tmp/build/launcher"
    // becomes just "launcher".
    if (!ec && inside(game, where)) {
        insideGame = true;
        job.rel = where.lexically_relative(game).generic_string();
    } else {
        job.rel = file.filename().string();
    }
    std::string problem = self_path_problem(job.rel);
    if (!problem.empty())
        throw PublishError("--self " + in_quotes(file) + ": cannot publish it as '" + job.rel + "': " + problem);
    return job;
}

// A --script given on the command line must exist; the default may be missing, which only warns
// and returns nullopt so download.php is left alone.
std::optional<std::string> read_script(const PublishOptions& options, Reporter& reporter)
{
    const fs::path& script = options.script ? *options.script : options.defaultScript;
    std::error_code ec;
    if (!fs::is_regular_file(script, ec)) {
        if (options.script)
            throw PublishError("--script " + in_quotes(script) + " does not exist or is not a regular file");
        reporter.warning("the batch script " + in_quotes(script) +
                         " does not exist; download.php is not copied, and launchers need it for small files");
        return std::nullopt;
    }
    std::ifstream in(script, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() is checked, because reading to the end of the file sets the eof and fail bits on
    // every successful read.
    if (in.bad())
        throw PublishError("cannot read the batch script " + in_quotes(script));
    return bytes;
}

double publish_time(const PreviousManifest& previous)
{
    using namespace std::chrono;
    // Seconds since the Unix epoch as a double, the form launchers compare.
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    // Launchers trust a file whose timestamp is not newer than their last update, so a clock
    // that went back must not give changed files an older time than the last publish.
    if (previous.newest && now <= *previous.newest)
        now = std::nextafter(*previous.newest, INFINITY);
    if (!is_publication_time(now))
        throw PublishError("no time later than the earlier manifest's newest is one launchers accept; "
                           "publish into an empty server folder");
    return now;
}

// One Worker is shared by all threads. It holds only references to the server path, the earlier
// manifest and the reporter, so those must outlive it, and run writes only into the job it is
// given.
class Worker {
public:
    Worker(const fs::path& server, const PreviousManifest& previous, std::uint64_t stamp, Reporter& reporter)
        : server_(server),
          previous_(previous),
          stamp_(stamp),
          reporter_(reporter)
    {}

    void run(Job& job)
    {
        std::string path = manifest_path(job.rel);
        fs::path copy = server_ / (job.rel + ".bz2");
        auto progress = [this](std::uint64_t bytes) { reporter_.advance(bytes); };

        const PublishedCopy* before = nullptr;
        // Only earlier entries whose usable() holds are candidates for reuse; otherwise before
        // stays null and the file is compressed afresh.
        if (auto it = previous_.copies.find(path); it != previous_.copies.end() && it->second.usable())
            before = &it->second;

        job.entry.path = path;
        job.entry.critical = job.critical;
        job.entry.once = job.once;

        bool counted = false;
        // Reuse needs the earlier copy to still be a regular file of the recorded size. Hashing
        // then counts the source's bytes as progress, and counted keeps the later compression from
        // counting them again.
        if (before && copy_intact(copy, *before->size)) {
            std::string md5 = file_md5(job.source, progress);
            counted = true;
            // Unchanged content keeps the earlier hash, size and timestamp with no new copy;
            // recompressed stays false, so nothing is renamed for it.
            if (md5 == before->hash) {
                job.entry.hash = md5;
                job.entry.size = *before->size;
                if (!job.self)
                    job.entry.timestamp = before->timestamp;
                return;
            }
        }

        if (job.sourceSize >= kBigFile)
            reporter_.note("compressing '" + job.rel + "' (" + format_bytes(job.sourceSize) + ")");
        std::error_code ec;
        fs::create_directories(copy.parent_path(), ec);
        // Checked with is_directory rather than ec, so a folder that already existed passes and a
        // path blocked by a file fails.
        if (!fs::is_directory(copy.parent_path()))
            throw PublishError("cannot create the folder " + in_quotes(copy.parent_path()) +
                               (ec ? ": " + ec.message() : std::string()));
        // Set before the write so that a throw from write_bzip2_copy still lets commit_copies
        // remove the partial temporary.
        job.recompressed = true;
        CopyResult result = write_bzip2_copy(job.source, temporary_for(copy), counted ? ReadProgress() : progress);
        job.entry.hash = result.md5;
        job.entry.size = result.copySize;
        if (!job.self) {
            // Content that is still the same keeps its time even when its copy had to be
            // made again: players who have it need not fetch it.
            if (before && before->hash == result.md5)
                job.entry.timestamp = before->timestamp;
            else
                job.entry.timestamp = stamp_;
        }
    }

private:
    // symlink_status makes a link named like the copy count as missing, so it is replaced by a
    // real file.
    static bool copy_intact(const fs::path& copy, std::uint64_t size)
    {
        std::error_code ec;
        return fs::symlink_status(copy, ec).type() == fs::file_type::regular && fs::file_size(copy, ec) == size && !ec;
    }

    const fs::path& server_;
    const PreviousManifest& previous_;
    std::uint64_t stamp_;
    Reporter& reporter_;
};

// Each thread takes the next index from the atomic counter, so every job runs at most once. The
// first failure sets stop: threads finish their current job and take no new ones, and the jobs
// left unrun are never used because commit_copies throws first.
void run_jobs(std::vector<Job>& jobs, Worker& worker, unsigned threads, Reporter& reporter)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto loop = [&] {
        while (!stop) {
            std::size_t i = next++;
            if (i >= jobs.size())
                return;
            try {
                worker.run(jobs[i]);
            } catch (const std::exception& e) {
                jobs[i].error = e.what();
                stop = true;
            }
            // Called for failed jobs too, so the count of finished files keeps moving.
            reporter.file_done();
        }
    };
    std::vector<std::thread> pool;
    // Eight threads for three jobs become three; with no jobs it is one, and the loop returns at
    // once.
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())));
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(loop);
    // The calling thread works as one of the pool.
    loop();
    for (std::thread& thread : pool)
        thread.join();
}

}  // namespace

namespace {

// The files to publish: the game folder's, each with its rules, and the launcher's own build
// `self` (which the scan leaves out when it lies inside the game folder). Raises PublishError,
// naming every problem, when the set cannot be published.
std::vector<Job> plan_jobs(const PublishOptions& options, const Folders& folders, const std::optional<Job>& self,
                           bool selfInsideGame, Reporter& reporter)
{
    // The scan leaves the launcher's own file out by its rel only when it lies inside the game
    // folder.
    ScanRules rules{options.exclude, selfInsideGame ? self->rel : std::string()};
    ScanResult scan = scan_game_folder(folders.game, rules, reporter);

    // Directory order differs between file systems; sorted, the messages come out the same.
    std::sort(scan.files.begin(), scan.files.end(), [](const GameFile& a, const GameFile& b) { return a.rel < b.rel; });
    std::vector<std::string> problems = std::move(scan.problems);
    std::vector<Job> jobs;
    std::vector<std::string> rels;
    for (GameFile& file : scan.files) {
        // A --self outside the game folder whose file name equals a game file's path would give
        // two entries the same path, so it is refused.
        if (self && file.rel == self->rel) {
            problems.push_back("'" + file.rel + "' is in the game folder and is also given as --self " +
                               in_quotes(*options.self) + "; pass the game folder's copy to --self, or exclude it");
            continue;
        }
        Job job;
        job.rel = std::move(file.rel);
        job.source = std::move(file.source);
        job.sourceSize = file.size;
        job.once = matches_any(options.once, job.rel);
        // --once wins over --critical, so a file matching both is published as once only.
        job.critical = !job.once && matches_any(options.critical, job.rel);
        if (job.once && matches_any(options.critical, job.rel))
            reporter.warning("'" + job.rel + "' matches both --critical and --once; it is published as once");
        rels.push_back(job.rel);
        jobs.push_back(std::move(job));
    }
    if (self) {
        rels.push_back(self->rel);
        jobs.push_back(*self);
    }
    // Conflicts are sought over every rel, the launcher's own included.
    for (std::string& conflict : find_conflicts(rels))
        problems.push_back(std::move(conflict));
    // Problems are sorted so the message is the same on every run; nothing has been written to the
    // server folder yet.
    if (!problems.empty()) {
        std::sort(problems.begin(), problems.end());
        throw PublishError(listing("nothing was published; fix or --exclude these:", problems));
    }
    return jobs;
}

// Moves the new copies into place, then the download script; when any job failed, removes the
// new copies instead and raises PublishError: nothing is published.
void commit_copies(const std::vector<Job>& jobs, const Folders& folders, const std::optional<std::string>& script)
{
    std::vector<std::string> failures;
    for (const Job& job : jobs)
        if (!job.error.empty())
            failures.push_back(job.error);
    if (!failures.empty()) {
        // Remove errors are ignored, since a leftover temporary is swept by the next publish.
        for (const Job& job : jobs)
            if (job.recompressed) {
                std::error_code ec;
                fs::remove(temporary_for(folders.server / (job.rel + ".bz2")), ec);
            }
        throw PublishError(listing("nothing was published:", failures));
    }

    // A rename that throws partway leaves earlier renames in place, but files.xml is not
    // rewritten, so launchers keep reading the earlier manifest.
    for (const Job& job : jobs)
        if (job.recompressed)
            commit_temporary(folders.server / (job.rel + ".bz2"));
    if (script) {
        fs::path target = folders.server / "download.php";
        // Rewritten only when its bytes differ, so an unchanged script keeps its file untouched.
        if (!has_content(target, *script))
            write_file_atomically(target, *script);
    }
}

// Writes files.xml from the jobs' entries (unless it already says exactly that) and counts
// them into `summary`. Returns the manifest paths and the folder paths it names.
std::pair<std::set<std::string>, std::set<std::string>> write_manifest(std::vector<Job>& jobs, const Folders& folders,
                                                                       PublishSummary& summary)
{
    Manifest manifest;
    std::set<std::string> published;
    std::set<std::string> publishedRels;
    for (Job& job : jobs) {
        published.insert(job.entry.path);
        publishedRels.insert(job.rel);
        summary.copyBytes += job.entry.size;
        // Counts each job either as recompressed or as unchanged, never both.
        ++(job.recompressed ? summary.recompressed : summary.unchanged);
        if (job.self)
            manifest.self = std::move(job.entry);
        else
            manifest.entries.push_back(std::move(job.entry));
    }
    // Sorting by path makes the same set of entries give byte-identical XML, so has_content can
    // skip a rewrite.
    std::sort(manifest.entries.begin(), manifest.entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    const std::string xml = manifest_xml(manifest);
    const fs::path manifestFile = folders.server / "files.xml";
    if (!has_content(manifestFile, xml)) {
        // The copies are flushed to disk before the manifest that names them is written.
        sync_folder(folders.server);
        write_file_atomically(manifestFile, xml);
    }
    return {std::move(published), std::move(publishedRels)};
}

// Deletes the copies of files the earlier manifest named and the new one does not.
void remove_vanished_copies(const PreviousManifest& previous, const std::set<std::string>& published,
                            const std::set<std::string>& publishedRels, const Folders& folders, PublishSummary& summary,
                            Reporter& reporter)
{
    for (const auto& [path, _] : previous.copies) {
        if (published.count(path))
            continue;
        // Counted as removed even when no file could be deleted for it.
        ++summary.removed;
        std::optional<std::string> rel = rel_from_manifest(path);
        if (!rel) {
            reporter.warning("the earlier manifest named '" + path +
                             "', which does not lead to a file inside the server folder; nothing was deleted for it");
            continue;
        }
        // A copy whose rel is still published is kept: its .bz2 name is the one the new manifest
        // uses, even though the manifest path differs.
        if (!publishedRels.count(*rel))
            remove_copy(folders.server, *rel);
    }
}

}  // namespace

PublishSummary publish(const PublishOptions& options, Reporter& reporter)
{
    auto started = std::chrono::steady_clock::now();

    Folders folders = resolve_folders(options);
    // The lock lives until publish returns or throws, covering every write below.
    FolderLock lock(folders.server);
    // Sweeping only after the lock is taken keeps it from deleting another running publish's
    // temporaries.
    if (std::size_t swept = sweep_temporaries(folders.server))
        reporter.note("removed " + std::to_string(swept) + " leftover temporary file(s) of an interrupted publish");

    bool selfInsideGame = false;
    const std::optional<Job> self = resolve_self(options, folders.game, selfInsideGame);
    const std::optional<std::string> script = read_script(options, reporter);
    std::vector<Job> jobs = plan_jobs(options, folders, self, selfInsideGame, reporter);

    PreviousManifest previous;
    // An unreadable manifest leaves previous empty, so every file is compressed and no old copy
    // counts as vanished.
    try {
        previous = read_previous_manifest(folders.server / "files.xml");
    } catch (const PublishError& e) {
        reporter.warning(std::string(e.what()) +
                         "; every file is compressed afresh, and copies it named are not cleaned up");
    }
    for (const std::string& path : previous.unfitTimestamps)
        reporter.warning("the earlier manifest gives " + in_quotes(path) +
                         " a timestamp no launcher accepts; it gets this publish's time");
    // The time is stored as the bits of its double, the form manifest entries carry.
    std::uint64_t stamp = timestamp_bits(publish_time(previous));

    // Biggest first, so that no thread is left with a huge file at the end.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.sourceSize > b.sourceSize; });
    PublishSummary summary;
    for (const Job& job : jobs)
        summary.sourceBytes += job.sourceSize;
    reporter.note(std::to_string(jobs.size()) + " files, " + format_bytes(summary.sourceBytes) + " in " +
                  in_quotes(folders.game));
    // The reporter learns the totals before any worker advances its progress.
    reporter.begin(jobs.size(), summary.sourceBytes);
    Worker worker(folders.server, previous, stamp, reporter);
    run_jobs(jobs, worker, options.jobs, reporter);

    // Copies first, the manifest last: a launcher reading the new manifest finds every copy.
    commit_copies(jobs, folders, script);
    // Moves the entries out of the jobs, so jobs keep only their rel and size afterwards.
    const auto [published, publishedRels] = write_manifest(jobs, folders, summary);
    // Only now that no manifest names them may the copies of vanished files go.
    remove_vanished_copies(previous, published, publishedRels, folders, summary, reporter);

    // Includes the launcher's own entry, matching the manifest.
    summary.files = jobs.size();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary;
}

}  // namespace publish
