// The local file check: decides which listed files must be fetched, on every logical processor.

#include "Units/CheckerThread.h"

#include "Units/DownloaderThread.h"

#include <sys/stat.h>

#include <memory>

TCheckerThread::TCheckerThread(TALProgressBar* bar, platform::TMutex& m, std::size_t& index,
                               std::vector<File>& list, bool quickMode, double saved)
    : platform::TThread(true), files(list), nextIndex(index), mutex(m), quick(quickMode), savedTimestamp(saved),
      progressBar(bar)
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
            // The value travels with the update: the worker may be gone when the window runs it.
            Queue([bar = progressBar, at = position.load()] { bar->SetPosition(at); });
        }
        if (entry->size == 0)
            return;

        struct stat st {};
        if (::stat(to_native_path(entry->path).c_str(), &st) != 0)
            continue;  // missing: fetch
        if (entry->once) {
            entry->size = 0;
            continue;
        }
        if (entry->critical || !quick) {
            // The window catches up with the queued updates before the long read begins.
            Synchronize([this] { progressBar->SetPosition(position); });
            Digest digest;
            if (file_md5(entry->path, digest) && digest == entry->hash)
                entry->size = 0;
            continue;
        }
        // Quick check: trusted when not newer than the last completed update. An unordered
        // comparison (a timestamp that is not a number) fetches.
        if (entry->timestampValue() <= savedTimestamp)
            entry->size = 0;
    }
}

void check_files(TDownloaderThread& run, std::vector<File>& list, bool quick, double savedTimestamp)
{
    if (run.Terminated())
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

    run.set_status_code(kStatusChecking);
    run.set_status_text(run.str(1));
    run.set_total_max(static_cast<std::int64_t>(list.size()));
    run.set_total_position(0);
    run.push_notice();

    auto mutex = std::make_unique<platform::TMutex>();
    std::size_t nextIndex = 0;
    list.emplace_back();  // the end marker stops the workers

    std::vector<std::unique_ptr<TCheckerThread>> workers;
    const unsigned count = platform::TThread::CPUCount();
    for (unsigned i = 0; i < count; ++i)
        workers.push_back(std::make_unique<TCheckerThread>(run.settings.totalBar, *mutex, nextIndex, list, quick,
                                                           savedTimestamp));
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
