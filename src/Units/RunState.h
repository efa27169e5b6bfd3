#pragma once
// RunState: what the steps of an update run share: the settings, the view and the notice that
// carries changes to it, the transfers, the decoder, the pass's cursor and its speed meter. The
// steps (manifest, self-update, check, download pass, decoder) work on it and know nothing of
// the worker thread that orders them (TDownloaderThread owns one).

#include "Units/DownloadSettings.h"
#include "Units/RunView.h"
#include "Units/SpeedMeter.h"
#include "Units/Transfer.h"
#include "Units/file_utils.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ParallelDecoder;

constexpr std::int64_t kBigFileThreshold = 9437184;  // 9 MiB: bigger files are fetched alone
constexpr std::int64_t kBatchLimit = 18874368;       // 18 MiB: a batch is sent once it holds more

// Where a pass stands in its list: the decoder writes the current entry next.
struct PassCursor {
    std::vector<File>* list = nullptr;  // the list the decoder walks
    std::size_t current = 0;            // index into *list of the entry written next
    int digestFailures = 0;             // files of this pass whose digest did not match

    const File* current_entry() const;
};

class RunState {
public:
    RunState(const DownloadSettings& settings, double& savedTimestamp);
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Whether the run has been asked to stop (its thread was told to terminate).
    bool stopping() const { return stopRequested.load(std::memory_order_relaxed); }
    std::atomic<bool> stopRequested{false};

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
    // The total bar and the amounts from the speed meter, the speed once a second; the notice
    // goes out a few times a second, what is not pushed stays pending for the next one.
    void report_transfer_progress();
    void push_buttons();
    // Shows or hides the progress on the window's task button, on the main thread.
    void push_taskbar_progress(bool shown);

    // The launcher's folder, ending with "/".
    std::string launcher_folder() const;
    // Where a manifest path (backslashes) lies on disk: below the launcher's folder.
    std::string game_file(std::string_view manifestPath) const;
    // Text n of the active language (empty when the list has none).
    std::string str(int n) const { return settings.strings.Get(n); }
    // Shows a problem to the player through the view, on the calling thread, which waits until
    // the player has seen it.
    void report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon) const;
    // Shows the error box for a failed transfer of the current entry and sets status 3.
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
    // The compressed bytes of the pass (or of the launcher's own build) as they arrive.
    SpeedMeter meter;
    std::int64_t totalToFetch = 0;  // what the pass is to receive
    std::int64_t lastPush = 0;      // when the progress last pushed its notice (0: push the next)
    std::int64_t lastSpeed = 0;     // when the speed text was last set
    PassCursor pass;
    bool buttonsEnabled = true;

    // Decodes the answers of the run's file transfers (the launcher's own build, the download
    // pass) into their files, on every processor.
    ParallelDecoder* decodePool = nullptr;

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
