// The update run: construction, notices, the run's steps and its end.

#include "Units/DownloaderThread.h"
#include "Units/CheckerThread.h"
#include "Units/DownloadPass.h"
#include "Units/Manifest.h"
#include "Units/SelfUpdate.h"
#include "Units/StaleTemporaries.h"
#include "Units/StatusCaption.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

TDownloaderThread::TDownloaderThread(bool createSuspended, const DownloadSettings& s, double& saved)
    : platform::TThread(true),
      RunState(s, saved)
{
    if (settings.address.empty() || settings.address.back() != '/') {
        platform::MessageBox("Address is not ending with \"/\"! (Did you use Stampel?)", "Error",
                             platform::BoxIcon::Error);
        platform::ExitProcess(1);
    }
    // Resolved once: the game's files are found from here, never from the working folder.
    if (settings.launcherFolder.empty())
        settings.launcherFolder = platform::ExecutableFolder();
    if (settings.launcherFolder.back() != '/')
        settings.launcherFolder += '/';
    PLATFORM_CHECK(curl_global_init(CURL_GLOBAL_DEFAULT) == 0);
    frequency = platform::PerformanceFrequency();
    if (!createSuspended)
        Start();
}

TDownloaderThread::~TDownloaderThread()
{
    if (Started() && !Finished())
        Terminate();
    WaitFor();
    if (handle)
        curl_easy_cleanup(handle);
    curl_global_cleanup();
}

// --- The manifest's transfer ---

std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<RunState*>(userdata);
    const std::size_t n = size * count;
    const std::string_view line(buffer, n);
    // Only this spelling counts: HTTP/2 servers send the name in lower case, and such an answer
    // simply keeps the bars' earlier maximum.
    const auto at = line.find("Content-Length:");
    if (at != std::string_view::npos) {
        const std::string value(line.substr(line.find(':', at) + 1));
        long long length = 0;
        if (std::sscanf(value.c_str(), "%lld", &length) == 1) {
            if (run.manifestReader)
                run.manifestReader->expect(std::min<std::int64_t>(length, run.settings.manifestLimit));
            run.set_file_position(0);
            run.set_file_max(length);
            run.set_total_position(0);
            run.set_total_max(length);
            run.push_notice();
        }
    }
    return n;
}

std::size_t write_manifest_chunk(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<RunState*>(userdata);
    const std::size_t n = size * count;
    if (run.manifestBytes + static_cast<std::int64_t>(n) > run.settings.manifestLimit) {
        run.manifestTooLarge = true;
        return 0;
    }
    if (!run.manifestReader)
        run.manifestReader = std::make_unique<ManifestReader>(run.settings.runTarget);
    run.manifestReader->feed(data, n);
    run.manifestBytes += static_cast<std::int64_t>(n);
    const std::int64_t s = run.manifestBytes;

    char text[96];
    std::snprintf(text, sizeof text, "%.1lf MB of %.1f MB", static_cast<double>(s) * 0.000001,
                  static_cast<double>(run.total_max()) * 0.000001);
    run.set_progress_text(text);
    run.set_file_position(s);
    run.set_total_position(s);

    // The mean rate since the transfer began, recomputed for every chunk.
    run.now = platform::PerformanceCounter();
    const double seconds = static_cast<double>(run.now - run.lastSample) / static_cast<double>(run.frequency);
    const double rate = static_cast<double>(s) / seconds;
    if (std::isfinite(rate))
        run.set_speed_text(format_speed(rate));
    run.push_notice();
    return n;
}

// --- The run ---

void TDownloaderThread::Execute()
{
    try {
        run();
    } catch (const std::exception& e) {
        // The run ends here, without its end: both buttons stay disabled.
        platform::ShowException(e);
    }
}

bool TDownloaderThread::fetch_manifest(std::vector<File>& files, File& own)
{
    handle = curl_easy_init();
    if (!handle) {
        report_transfer_failure();
        return false;
    }
    show_labels(true);
    buttonsEnabled = false;
    push_buttons();

    set_status(kStatusManifest);
    push_notice();

    manifestReader = std::make_unique<ManifestReader>(settings.runTarget);
    manifestBytes = 0;
    manifestTooLarge = false;

    prepare_transfer(handle, settings.address + "files.xml", &write_manifest_chunk);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &read_length_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<RunState*>(this));

    set_speed_text("");
    push_notice();

    lastSample = platform::PerformanceCounter();
    const bool fetched = perform_transfer(handle);
    curl_easy_reset(handle);
    // The reader goes with this call, whatever the outcome: it may hold much of a large list.
    const std::unique_ptr<ManifestReader> reader = std::move(manifestReader);
    if (!fetched && !manifestTooLarge) {
        report_transfer_failure();
        return false;
    }

    set_status_text("");
    set_speed_text("");
    show_labels(false);
    push_notice();

    if (manifestTooLarge) {
        manifest_error("files.xml is larger than " + byte_size_text(settings.manifestLimit) + ": refused.");
        return false;
    }

    return reader->finish(files, own);
}

void TDownloaderThread::run()
{
    // In set order from the reader: the check walks it as it is.
    std::vector<File> planned;
    File own;
    if (!fetch_manifest(planned, own)) {
        end_of_run();
        return;
    }

    if (!own.path.empty()) {
        switch (self_update(*this, own)) {
        case SelfUpdateResult::restarting:
            return;  // the program is closing
        case SelfUpdateResult::failed:
            end_of_run();
            return;
        case SelfUpdateResult::upToDate:
            break;
        }
    }

    remove_stale_temporaries(*this, planned, own);

    // A saved value that is not a number is not equal to 0.0 either, so it allows a quick check.
    const bool quick = !(settings.fullCheck || savedTimestamp == 0.0);
    // The newest of the whole manifest: after a clean pass every file is current, fetched or
    // not, so a lost data.dat is written again without fetching anything.
    const std::optional<double> newest = newest_timestamp(planned);
    check_files(*this, planned, quick, savedTimestamp);
    put_big_files_first(planned);

    if (!download_files(*this, planned)) {
        if (settings.closeProgram)
            settings.closeProgram();
        else
            platform::ExitProcess(0);
        return;
    }
    // A pass in which a file failed its digest saved nothing, so the next start fetches it again.
    if (digestFailures == 0 && newest && *newest > savedTimestamp)
        save_timestamp(*newest);
    end_of_run();
}

void TDownloaderThread::save_timestamp(double newest)
{
    write_data_dat(data_dat_path(launcher_folder(), settings.runTarget), newest);
    savedTimestamp = newest;
}

void TDownloaderThread::end_of_run()
{
    if (handle) {
        curl_easy_cleanup(handle);
        handle = nullptr;
    }
    show_labels(false);
    set_file_max(1);
    set_file_position(1);
    set_total_max(1);
    set_total_position(1);
    set_progress_text("");
    set_speed_text("");
    push_notice();
    push_taskbar_progress(false);
    buttonsEnabled = true;
    push_buttons();
}

// --- Helpers of the run ---

std::string byte_size_text(std::int64_t bytes)
{
    constexpr std::int64_t kMib = 1 << 20;
    if (bytes > 0 && bytes % kMib == 0)
        return std::to_string(bytes / kMib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

void put_big_files_first(std::vector<File>& list)
{
    std::size_t i = 0;
    while (i < list.size() && list[i].size > kBigFileThreshold)
        ++i;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
        if (list[j].size > kBigFileThreshold) {
            if (i != j)
                std::swap(list[i], list[j]);
            ++i;
        }
    }
}

std::optional<double> newest_timestamp(const std::vector<File>& list)
{
    if (list.empty())
        return std::nullopt;
    double newest = list.front().timestamp_value();
    for (const File& f : list)
        if (f.timestamp_value() > newest)
            newest = f.timestamp_value();
    return newest;
}
