#pragma once
// What a front end hands to an update run, and the limits it starts from.

#include "platform/core/StringList.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class RunView;

// download.php refuses a batch of more names than this (its MAX_NAMES); the launcher's batches
// stay far below it, so that a game of many tiny files still goes through.
constexpr std::size_t kServerNameLimit = 500000;
constexpr std::size_t kBatchNameLimit = kServerNameLimit / 10;
// The largest manifest a run accepts; a bigger answer is refused as soon as it passes this.
constexpr std::int64_t kManifestLimit = std::int64_t{256} << 20;

// What the window hands to a run; the run keeps its own copy.
struct DownloadSettings {
    std::string address;    // base address of the update server, ending with "/"
    std::string runTarget;  // the game executable, relative to the launcher's folder
    // The launcher's own folder, ending with "/": every game file, data.dat and the update
    // script are placed relative to it, whatever the working folder is. Empty means the folder
    // of the running executable.
    std::string launcherFolder;
    bool fullCheck = false;
    // Where the run shows its status, amounts, bars, buttons, taskbar progress and problems; it
    // must outlive the run.
    RunView* view = nullptr;
    platform::TStringList strings;  // texts of the active language
    bool skipPeerCheck = false;
    bool skipHostCheck = false;
    // Certificate authorities to trust instead of the system's store (a PEM file); empty for
    // the system's store. Lets a server with its own authority be used, and tests their own.
    std::string caBundle;
    // Limits of every transfer: the time to make the connection, and the time an answer may go
    // without delivering a byte. Either fails the transfer like a cut answer.
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60};
    std::int64_t manifestLimit = kManifestLimit;  // bytes
    // What a failed download pass does: end the program as the window's close button does.
    // Defaults to ending the process with exit code 0.
    std::function<void()> closeProgram;
    // Names per batch request at most (tests lower it to see batches split).
    std::size_t batchNameLimit = kBatchNameLimit;
    // Threads that decode the download pass's answers; 0: one per logical processor, up to six.
    unsigned decodeWorkers = 0;
};
