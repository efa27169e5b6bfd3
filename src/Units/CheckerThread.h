#pragma once
// TCheckerThread: one worker of the local file check. Workers take entries from the shared
// list a chunk at a time and mark every entry whose local file is good (size 0).

#include "Units/file_utils.h"
#include "Units/RunView.h"
#include "platform/core/Files.h"
#include "platform/core/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RunState;

// Checks the game folder against `list` on one worker per processor; entries whose file is good
// get size 0 and leave the list, which then ends with the end marker when anything is left.
void check_files(RunState& run, std::vector<File>& list, bool quick, double savedTimestamp);

// What the workers of one check share: where the next chunk of entries starts, and the bar.
struct CheckQueue {
    CheckQueue(std::vector<File>& list, unsigned workerCount);

    // The next entries to check, [first, last); empty once every entry before `end` is handed
    // out. Chunks shrink towards the end, so that the workers finish together.
    bool take(std::size_t& first, std::size_t& last);

    std::vector<File>& files;
    // The first entry without size (the end marker, or an entry without size in the middle): no
    // worker takes it or anything behind it.
    const std::size_t end;
    const unsigned workers;
    std::atomic<std::size_t> next{0};

    platform::TMutex barMutex;  // guards the two values below
    // When the bar was last told where the check stands (performance counter), and what it was
    // told: the window gets a few updates a second in all, never a step back.
    std::int64_t lastBarUpdate = 0;
    std::int64_t shown = 0;
};

class TCheckerThread : public platform::TThread {
public:
    TCheckerThread(RunView& view, CheckQueue& queue, bool quick, double savedTimestamp, std::string gameFolder);
    ~TCheckerThread() override;

protected:
    void Execute() override;

private:
    // Marks `entry` good (size 0) when its file is; `path` is room for the file's path.
    void check(File& entry, platform::TPathLookup& lookup, std::string& path) const;
    // Tells the bar that `position` entries are handed out, when it is time to (or `last`).
    void show(std::int64_t position, bool last);

    CheckQueue& queue_;
    bool quick;
    double savedTimestamp;
    RunView& view_;       // where the total bar shows how far the check is
    std::string folder_;  // the launcher's folder, ending with "/": manifest paths are below it
};
