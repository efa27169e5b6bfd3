// The local file check: decides which listed files must be fetched, on every logical processor.

#include "Units/CheckerThread.h"
#include "Units/RunState.h"

#include "platform/core/Clock.h"
#include "platform/core/Files.h"

#include <memory>

namespace {

// How often the bar moves during a check: posting every entry to the window would cost more
// than hashing small files does.
constexpr std::int64_t kBarInterval = 1000000000 / 20;  // performance-counter ticks (ns)

}  // namespace

TCheckerThread::TCheckerThread(RunView& runView, platform::TMutex& m, std::size_t& index, std::vector<File>& list,
                               bool quickMode, double saved, std::int64_t& lastUpdate, std::string gameFolder)
    : platform::TThread(true),
      files(list),
      nextIndex(index),
      mutex(m),
      quick(quickMode),
      savedTimestamp(saved),
      view_(runView),
      lastBarUpdate_(lastUpdate),
      folder_(std::move(gameFolder))
{
    Start();
}

TCheckerThread::~TCheckerThread()
{
    WaitFor();
}

void TCheckerThread::Execute()
{
    for (;;) {
        File* entry;
        {
            std::lock_guard lock(mutex);
            position = static_cast<std::int64_t>(nextIndex);
            entry = &files[nextIndex];
            // The end marker (or an entry without size) is not passed, so every worker stops there.
            if (entry->size != 0)
                ++nextIndex;
            // The last position is always shown; on the way, a few updates a second. The value
            // travels with the update: the worker may be gone when the window runs it.
            const std::int64_t now = platform::PerformanceCounter();
            if (entry->size == 0 || now - lastBarUpdate_ >= kBarInterval) {
                lastBarUpdate_ = now;
                Queue([&v = view_, at = position.load()] { v.set_total_position(at); });
            }
        }
        if (entry->size == 0)
            return;

        const std::string path = folder_ + to_native_path(entry->path);
        // Missing, or a folder, a pipe or a device, which is no copy of the file (and reading a
        // pipe would wait for ever): fetch, and the decoder's rename puts the file in its place.
        if (platform::KindOfPath(path) != platform::PathKind::File)
            continue;
        if (entry->once) {
            entry->size = 0;
            continue;
        }
        if (entry->critical || !quick) {
            Digest digest;
            if (file_md5(path, digest) && digest == entry->hash)
                entry->size = 0;
            continue;
        }
        // Quick check: trusted when not newer than the last completed update. An unordered
        // comparison (a timestamp that is not a number) fetches.
        if (entry->timestamp_value() <= savedTimestamp)
            entry->size = 0;
    }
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

    auto mutex = std::make_unique<platform::TMutex>();
    std::size_t nextIndex = 0;
    std::int64_t lastBarUpdate = 0;
    list.emplace_back();  // the end marker stops the workers

    std::vector<std::unique_ptr<TCheckerThread>> workers;
    const unsigned count = platform::TThread::CPUCount();
    for (unsigned i = 0; i < count; ++i)
        workers.push_back(std::make_unique<TCheckerThread>(run.view, *mutex, nextIndex, list, quick, savedTimestamp,
                                                           lastBarUpdate, run.launcher_folder()));
    // Each destructor waits for its worker; the last created goes first.
    while (!workers.empty())
        workers.pop_back();

    run.totalToFetch = 0;
    std::vector<File> left;
    left.reserve(list.size());
    for (File& f : list) {
        if (f.size != 0) {
            run.totalToFetch += f.size;
            left.push_back(std::move(f));
        }
    }
    list.swap(left);
    if (!list.empty())
        list.emplace_back();

    run.set_status_text("");
    run.push_notice();
}
