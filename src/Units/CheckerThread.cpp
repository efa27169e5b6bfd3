// The local file check: decides which listed files must be fetched, on every logical processor.

#include "Units/CheckerThread.h"
#include "Units/Decoder.h"
#include "Units/RunState.h"

#include "platform/core/Clock.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <memory>

namespace {

// How often the bar moves during a check: posting every entry to the window would cost more
// than hashing small files does.
constexpr std::int64_t kBarInterval = 1000000000 / 20;  // performance-counter ticks (ns)

// Entries a worker takes at once at most: one shared counter step per chunk instead of one lock
// per entry, small enough that a chunk of big files hashed at the end keeps no worker waiting long.
constexpr std::size_t kMaxChunk = 128;

std::size_t first_without_size(const std::vector<File>& list)
{
    return static_cast<std::size_t>(std::find_if(list.begin(), list.end(), [](const File& f) { return f.size == 0; }) -
                                    list.begin());
}

}  // namespace

CheckQueue::CheckQueue(std::vector<File>& list, unsigned workerCount)
    : files(list),
      end(first_without_size(list)),
      workers(std::max(1u, workerCount))
{}

bool CheckQueue::take(std::size_t& first, std::size_t& last)
{
    // A quarter of each worker's share of what is left, so the last chunks are single entries.
    const std::size_t seen = next.load(std::memory_order_relaxed);
    const std::size_t left = seen < end ? end - seen : 0;
    const std::size_t chunk = std::clamp<std::size_t>(left / (4 * static_cast<std::size_t>(workers)), 1, kMaxChunk);
    first = next.fetch_add(chunk, std::memory_order_relaxed);
    if (first >= end)
        return false;
    last = std::min(first + chunk, end);
    return true;
}

TCheckerThread::TCheckerThread(RunView& runView, CheckQueue& queue, bool quickMode, double saved,
                               std::string gameFolder)
    : platform::TThread(true),
      queue_(queue),
      quick(quickMode),
      savedTimestamp(saved),
      view_(runView),
      folder_(std::move(gameFolder))
{
    Start();
}

TCheckerThread::~TCheckerThread()
{
    WaitFor();
}

void TCheckerThread::show(std::int64_t position, bool last)
{
    const std::int64_t now = platform::PerformanceCounter();
    std::lock_guard lock(queue_.barMutex);
    if (!last && now - queue_.lastBarUpdate < kBarInterval)
        return;
    queue_.lastBarUpdate = now;
    // Updates are queued in the order they are made here; a worker that took its chunk earlier
    // but comes later must not move the bar back.
    queue_.shown = std::max(queue_.shown, position);
    Queue([&v = view_, at = queue_.shown] { v.set_total_position(at); });
}

void TCheckerThread::Execute()
{
    // The list is in path order, so a worker's entries stay in one folder for long runs: the
    // lookup finds the folder once for each run.
    platform::TPathLookup lookup(folder_);
    std::string path;  // one buffer for every entry's path: a quick check is mostly these lookups
    std::size_t first = 0, last = 0;
    while (queue_.take(first, last)) {
        show(static_cast<std::int64_t>(first), false);
        for (std::size_t i = first; i < last; ++i)
            check(queue_.files[i], lookup, path);
    }
    // Every worker shows the end it stopped at, so the bar ends there.
    show(static_cast<std::int64_t>(queue_.end), true);
}

void TCheckerThread::check(File& entry, platform::TPathLookup& lookup, std::string& path) const
{
    // The entry's path below the folder, as to_native_path spells it.
    path.assign(entry.path);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Missing, or a folder, a pipe or a device, which is no copy of the file (and reading a
    // pipe would wait for ever): fetch, and the decoder's rename puts the file in its place.
    if (lookup.Kind(path) != platform::PathKind::File)
        return;
    if (entry.once) {
        entry.size = 0;
        return;
    }
    if (entry.critical || !quick) {
        Digest digest;
        if (file_md5(folder_ + path, digest, view_) && digest == entry.hash)
            entry.size = 0;
        return;
    }
    // Quick check: trusted when not newer than the last completed update. An unordered
    // comparison (a timestamp that is not a number) fetches.
    if (entry.timestamp_value() <= savedTimestamp)
        entry.size = 0;
}

void check_files(RunState& run, std::vector<File>& list, bool quick, double savedTimestamp)
{
    if (run.stopping())
        return;

    // Critical entries first, in their order.
    std::size_t firstOrdinary = 0;
    while (firstOrdinary < list.size() && list[firstOrdinary].critical)
        ++firstOrdinary;
    for (std::size_t j = firstOrdinary + 1; j < list.size(); ++j) {
        if (list[j].critical) {
            std::swap(list[firstOrdinary], list[j]);
            ++firstOrdinary;
        }
    }

    run.set_status(kStatusChecking);
    run.set_total_max(static_cast<std::int64_t>(list.size()));
    run.set_total_position(0);
    run.push_notice();

    list.emplace_back();  // the end marker stops the workers
    const unsigned count = platform::TThread::CPUCount();
    auto queue = std::make_unique<CheckQueue>(list, count);
    std::vector<std::unique_ptr<TCheckerThread>> workers;
    for (unsigned i = 0; i < count; ++i)
        workers.push_back(
            std::make_unique<TCheckerThread>(run.view, *queue, quick, savedTimestamp, run.launcher_folder()));
    // Each destructor waits for its worker; the last created goes first.
    while (!workers.empty())
        workers.pop_back();

    // What is left, in order, moved up in place: a second list would double the memory of a
    // long one.
    run.totalToFetch = 0;
    std::size_t kept = 0;
    for (File& f : list) {
        if (f.size != 0) {
            run.totalToFetch += f.size;
            if (&list[kept] != &f)
                list[kept] = std::move(f);
            ++kept;
        }
    }
    list.resize(kept);
    if (!list.empty())
        list.emplace_back();

    run.set_status_text("");
    run.push_notice();
}
