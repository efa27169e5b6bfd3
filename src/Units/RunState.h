#pragma once
// RunState: what the steps of an update run share: the settings, the view and the notice that
// carries changes to it, the transfer and the decoder, the list being fetched and the pass's
// counters. The steps (manifest, self-update, check, download pass, decoder) work on it and
// know nothing of the worker thread that orders them (TDownloaderThread).

#include "Units/Manifest.h"
#include "Units/RunView.h"
#include "Units/Transfer.h"
#include "Units/file_utils.h"
#include "platform/core/StringList.h"

#include <curl/curl.h>

class ParallelDecoder;

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // Where the run shows its status, amounts, bars, buttons and taskbar progress; it must
    // outlive the run.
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

// Status codes the run reports with its status line (the window keeps them in lblStatus.Tag):
// n > 0 shows text n, -n text n followed by a path.
enum StatusCode : int {
    kStatusChecking = 1,
    kStatusFailed = 3,
    kStatusDownloading = -4,
    kStatusReady = 6,
    kStatusUpToDate = 7,
    kStatusManifest = 8,
};

// The launcher's exit code after a run that left the game not ready, in the window as in the
// terminal (0 when it is ready, 1 when the launcher could not start).
inline constexpr int kExitUpdateFailed = 2;

// Texts of the active language shown by number outside the status line.
enum TextId : int {
    kTextFileInUse = 11,     // "FILE IN USE!"
    kTextCaseHint = 12,      // "Path is case-sensitive - try to correct it."
    kTextNotInstalled = 13,  // "The game is not installed yet: " and the game's path (the window's Start)
};

constexpr std::int64_t kBigFileThreshold = 9437184;  // 9 MiB: bigger files are fetched alone
constexpr std::int64_t kBatchLimit = 18874368;       // 18 MiB: a batch is sent once it holds more

class RunState {
public:
    RunState(const DownloadSettings& settings, double& savedTimestamp);
    virtual ~RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Whether the run has been asked to stop (its thread was told to terminate).
    virtual bool stopping() const { return false; }

    // Notice setters: each stores a value and raises its flag; push_notice applies the raised ones.
    void set_file_position(std::int64_t v);
    void set_file_max(std::int64_t v);
    void set_total_position(std::int64_t v);
    void set_total_max(std::int64_t v);
    // The total bar's maximum as this run last set it (the view's own before that): the bar
    // itself belongs to the main thread.
    std::int64_t total_max() const { return totalMax_; }
    void set_status_text(const std::string& v);
    void set_progress_text(const std::string& v);
    void set_speed_text(const std::string& v);
    // The status line: code n > 0 shows text n, -n text n with `path` in it (StatusCaption).
    void set_status(int code, const std::string& path = {});
    void show_labels(bool visible);
    // The first bytes of a download pass: the status line names `entry`, the amounts show, the
    // file bar starts empty for its copy and the speed is measured afresh. Pushed at once.
    void show_pass_started(const File& entry);
    void push_notice();
    void push_buttons();
    // Shows or hides the progress on the window's task button, on the main thread.
    void push_taskbar_progress(bool shown);

    // The launcher's folder, ending with "/".
    std::string launcher_folder() const;
    // Where a manifest path (backslashes) lies on disk: below the launcher's folder.
    std::string game_file(std::string_view manifestPath) const;
    // Text n of the active language (empty when the list has none).
    std::string str(int n) const { return settings.strings.Get(n); }
    // Shows the error box for a failed transfer of `current` and sets status 3.
    void report_transfer_failure();
    // Sets `handle` up for a transfer of `url` whose body goes to `writer` (with this run as
    // its data); performs it. True when the whole body arrived with a 2xx status; otherwise
    // transfer.failureReason says why (empty when the body's callback stopped it).
    void prepare_transfer(CURL* handle, std::string url, curl_write_callback writer);
    bool perform_transfer(CURL* handle);
    // `text` followed by why the last transfer failed and its address, when that is known.
    std::string with_failure_reason(const std::string& text) const;

    // --- The run's state, shared by the engine's units (one run at a time). ---
    DownloadSettings settings;
    RunView& view;
    double& savedTimestamp;

    // The run's transfers: how each is set up and why the last one failed.
    Transfer transfer;
    CURL* handle = nullptr;  // the run's shared easy handle
    bool manifestTooLarge = false;
    // The manifest is read as it arrives: only its reader and the bytes so far are kept.
    std::unique_ptr<ManifestReader> manifestReader;
    std::int64_t manifestBytes = 0;
    std::int64_t lastSample = 0, now = 0;  // performance-counter readings
    std::int64_t frequency = 0;
    std::int64_t received = 0;  // compressed bytes received in this pass
    std::int64_t totalToFetch = 0;
    std::int64_t receivedAtSample = 0;
    std::int64_t lastPush = 0;          // when the decoder last pushed its notice
    std::vector<File>* list = nullptr;  // the list the decoder walks
    std::size_t current = 0;            // index into *list of the entry written next
    int digestFailures = 0;             // files of this pass whose digest did not match
    bool buttonsEnabled = true;
    // An error met inside a transfer callback, raised once the transfer has returned (C++
    // exceptions must not cross libcurl's frames).
    std::string pendingError;
    void raise_pending_error();

    // Decodes the answers of the run's file transfers (the launcher's own build, the download
    // pass) into their files, on every processor.
    ParallelDecoder* decodePool = nullptr;

    const File* current_entry() const;

private:
    void apply_notice();

    // A value is pending while it is set; applying it clears it.
    struct Notice {
        std::optional<std::int64_t> filePosition, fileMax, totalPosition, totalMax;
        std::optional<std::string> statusText, progressText, speedText;
        int statusCode = 0;
        bool labelsVisible = true;
    } notice;
    std::int64_t totalMax_;
};
