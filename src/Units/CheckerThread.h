#pragma once
// TCheckerThread: one worker of the local file check. Workers take entries from the shared
// list one at a time and mark every entry whose local file is good (size 0).

#include "Units/file_utils.h"
#include "Units/RunView.h"
#include "platform/core/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class RunState;

// Checks the game folder against `list` on one worker per processor; entries whose file is good
// get size 0 and leave the list, which then ends with the end marker when anything is left.
void check_files(RunState& run, std::vector<File>& list, bool quick, double savedTimestamp);

class TCheckerThread : public platform::TThread {
public:
    TCheckerThread(RunView& view, platform::TMutex& mutex, std::size_t& nextIndex, std::vector<File>& files, bool quick,
                   double savedTimestamp, std::int64_t& lastBarUpdate, std::string gameFolder);
    ~TCheckerThread() override;

protected:
    void Execute() override;

private:
    std::vector<File>& files;
    std::size_t& nextIndex;
    platform::TMutex& mutex;
    bool quick;
    double savedTimestamp;
    RunView& view_;  // where the total bar shows how far the check is
    // When the bar was last told where the check stands (performance counter, guarded by the
    // mutex); shared by the workers so that the window gets a few updates a second in all.
    std::int64_t& lastBarUpdate_;
    std::string folder_;  // the launcher's folder, ending with "/": manifest paths are below it
    // Index of the entry taken last.
    std::atomic<std::int64_t> position{0};
};
