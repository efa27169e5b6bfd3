#pragma once
// TDownloaderThread: the update worker. One run fetches the manifest, reads it, replaces the
// launcher when a new build is published, checks the game folder, fetches what is missing or
// stale, and saves the newest fetched timestamp. It never touches its front end itself: every
// change is written into the pending notice and applied to its view on the main thread
// synchronously.

#include "Units/RunView.h"
#include "Units/file_utils.h"
#include "rules/DataDat.h"
#include "platform/core/Files.h"
#include "platform/core/Hash.h"
#include "platform/core/StringList.h"
#include "platform/core/Thread.h"

#include <bzlib.h>
#include <curl/curl.h>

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
};

enum class SelfUpdateResult { upToDate = 0, restarting = 1, failed = -1 };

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

// Texts of the active language that the engine shows by number outside the status line.
enum TextId : int {
    kTextFileInUse = 11,  // "FILE IN USE!"
    kTextCaseHint = 12,   // "Path is case-sensitive - try to correct it."
};

constexpr std::int64_t kBigFileThreshold = 9437184;  // 9 MiB: bigger files are fetched alone
constexpr std::int64_t kBatchLimit = 18874368;       // 18 MiB: a batch is sent once it holds more

class TDownloaderThread : public platform::TThread {
public:
    TDownloaderThread(bool createSuspended, const DownloadSettings& settings, double& savedTimestamp);
    ~TDownloaderThread() override;

    // Notice setters: each stores a value and raises its flag; push_notice applies the raised ones.
    void set_file_position(std::int64_t v);
    void set_file_max(std::int64_t v);
    void set_total_position(std::int64_t v);
    void set_total_max(std::int64_t v);
    void set_status_text(const std::string& v);
    void set_progress_text(const std::string& v);
    void set_speed_text(const std::string& v);
    // The status line: code n > 0 shows text n, -n text n with `path` in it (StatusCaption).
    void set_status(int code, const std::string& path = {});
    void show_labels(bool visible);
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
    // Sets every certificate option of a transfer handle.
    void apply_certificate_checks(CURL* handle) const;
    // `text` followed by why the last transfer failed and its address, when that is known.
    std::string with_failure_reason(const std::string& text) const;

    // --- The run's state, shared by the engine's units (one run at a time). ---
    DownloadSettings settings;
    RunView& view;
    double& savedTimestamp;

    CURL* transfer = nullptr;                    // the run's shared easy handle
    // The transfer in progress (perform_transfer): its handle, the callback its body goes to,
    // and, once it has ended, why it failed ("HTTP 404", libcurl's text, the server's text;
    // empty when the body's callback stopped it and reported the reason itself).
    CURL* activeHandle = nullptr;
    curl_write_callback bodyWriter = nullptr;
    bool statusChecked = false;
    char transferError[CURL_ERROR_SIZE] = {};
    std::string failureReason;
    bool manifestTooLarge = false;
    platform::TMemoryStream manifestStream;
    std::string url;                             // the address of the transfer in progress
    std::int64_t lastSample = 0, now = 0;        // performance-counter readings
    std::int64_t frequency = 0;
    std::int64_t received = 0;                   // compressed bytes received in this pass
    std::int64_t totalToFetch = 0;
    std::int64_t receivedAtSample = 0;
    std::int64_t lastPush = 0;                   // when the decoder last pushed its notice
    std::vector<File>* list = nullptr;           // the list the decoder walks
    std::size_t current = 0;                     // index into *list of the entry written next
    std::int32_t lastBzStatus = 0;
    bool digestMatched = false;
    int digestFailures = 0;                      // files of this pass whose digest did not match
    bool buttonsEnabled = true;
    std::string serverMessage;                   // the last answer that was not compressed data
    // An error met inside a transfer callback, raised once the transfer has returned (C++
    // exceptions must not cross libcurl's frames).
    std::string pendingError;
    void raise_pending_error();

    // Decoder state: the file being written goes to a temporary file beside its target and is
    // moved into place only once its digest matched.
    platform::OutputFile output;
    bz_stream strm{};
    bool strmActive = false;
    platform::THasher md5{platform::HashAlgorithm::Md5};
    std::unique_ptr<char[]> outBuffer;           // 65536 bytes of decompressed data

    const File* current_entry() const;
    // Closes the file being written and removes its temporary copy; the target is untouched.
    void discard_output();

protected:
    void Execute() override;

private:
    void run();
    void end_of_run();
    void save_timestamp(double newest);
    void apply_notice();

    // A value is pending while it is set; applying it clears it.
    struct Notice {
        std::optional<std::int64_t> filePosition, fileMax, totalPosition, totalMax;
        std::optional<std::string> statusText, progressText, speedText;
        int statusCode = 0;
        bool labelsVisible = true;
    } notice;
};

// --- Units of the engine ---

// Manifest reading (Manifest.cpp).
bool read_manifest(platform::TMemoryStream& stream, FileSet& files, File& own);
// The box of a manifest that is refused.
void manifest_error(const std::string& text);

// Transfers (Transfer.cpp).
// Sets `handle` up for one transfer of `run.url` whose body goes to `writer`: the certificate
// checks, the time limits, libcurl's error text. Every other option is cleared.
void prepare_transfer(TDownloaderThread& run, CURL* handle, curl_write_callback writer);
// Performs a prepared transfer. True when it succeeded with a 2xx status; otherwise
// `run.failureReason` says why (an HTTP status outside 2xx fails it, naming the status).
bool perform_transfer(TDownloaderThread& run, CURL* handle);
std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* run);
std::size_t write_manifest_chunk(char* data, std::size_t size, std::size_t count, void* run);
std::string format_speed(double bytesPerSecond);
// Percent-encodes every byte but ASCII letters, digits and "-._~".
std::string percent_encode(std::string_view bytes);
// base + percent-encoded `path` (backslashes turned into "/") + ".bz2", with "/" kept.
std::string file_url(const std::string& base, std::string_view path);

// Run helpers (DownloaderThread.cpp).
void put_big_files_first(std::vector<File>& list);
std::optional<double> newest_timestamp(const std::vector<File>& list);
// "256 MiB" for whole mebibytes, "1000 bytes" otherwise.
std::string byte_size_text(std::int64_t bytes);

// Steps built by the later units of the engine.
SelfUpdateResult self_update(TDownloaderThread& run, const File& own);
void check_files(TDownloaderThread& run, std::vector<File>& list, bool quick, double savedTimestamp);
bool download_files(TDownloaderThread& run, std::vector<File>& list);
// Creates every folder the list's paths need; false after a box when one cannot be made.
bool create_folders(TDownloaderThread& run, const std::vector<File>& list);
// bzip2 of the batch's name list (block size 9).
std::string compress_list(const std::string& text);

// Removes the temporary copies ".NAME.part-XXXXXX" a killed run left beside the list's files and
// the launcher's own build (StaleTemporaries.cpp).
void remove_stale_temporaries(const TDownloaderThread& run, const std::vector<File>& list, const File& own);

// The temporary copy being written, for a front end that ends on a signal: it removes the copy
// from its own thread before the process goes.
void set_open_temporary(const std::string& path);  // empty: none
void remove_open_temporary();

// Decoder (Decoder.cpp).
std::size_t decode_chunk(char* data, std::size_t size, std::size_t count, void* run);
// `path` is a file-system path (not a manifest path).
bool file_md5(const std::string& path, Digest& digest);
// "5 MB of 20 MB (25%)", or in GB above 10^9 bytes.
std::string transfer_progress_text(std::int64_t received, std::int64_t total);
