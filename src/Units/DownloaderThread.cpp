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
#include "platform/core/Process.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

TDownloaderThread::TDownloaderThread(bool createSuspended, const DownloadSettings& s, double& saved)
    : platform::TThread(true),
      state_(s, saved)
{
    DownloadSettings& settings = state_.settings;
    if (settings.address.empty() || settings.address.back() != '/') {
        state_.report_problem("Address is not ending with \"/\"! (Did you use Stampel?)", "Error",
                              platform::BoxIcon::Error);
        platform::ExitProcess(1);
    }
    // Resolved once: the game's files are found from here, never from the working folder.
    if (settings.launcherFolder.empty())
        settings.launcherFolder = platform::ExecutableFolder();
    if (settings.launcherFolder.back() != '/')
        settings.launcherFolder += '/';
    PLATFORM_CHECK(curl_global_init(CURL_GLOBAL_DEFAULT) == 0);
    if (!createSuspended)
        Start();
}

TDownloaderThread::~TDownloaderThread()
{
    if (Started() && !Finished())
        stop();
    WaitFor();
    if (state_.handle)
        curl_easy_cleanup(state_.handle);
    curl_global_cleanup();
}

void TDownloaderThread::stop()
{
    state_.stopRequested = true;
    Terminate();
}

// --- The manifest's transfer ---

std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* userdata)
{
    auto& fetch = *static_cast<ManifestFetch*>(userdata);
    RunState& run = fetch.run;
    const std::size_t n = size * count;
    const std::string_view line(buffer, n);
    // Only this spelling counts: HTTP/2 servers send the name in lower case, and such an answer
    // simply keeps the bars' earlier maximum.
    const auto at = line.find("Content-Length:");
    if (at != std::string_view::npos) {
        const std::string value(line.substr(line.find(':', at) + 1));
        long long length = 0;
        if (std::sscanf(value.c_str(), "%lld", &length) == 1) {
            fetch.reader->expect(std::min<std::int64_t>(length, run.settings.manifestLimit));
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
    auto& fetch = *static_cast<ManifestFetch*>(userdata);
    RunState& run = fetch.run;
    const std::size_t n = size * count;
    if (fetch.bytes + static_cast<std::int64_t>(n) > run.settings.manifestLimit) {
        fetch.tooLarge = true;
        return 0;
    }
    fetch.reader->feed(data, n);
    fetch.bytes += static_cast<std::int64_t>(n);
    const std::int64_t s = fetch.bytes;
    const std::int64_t now = platform::PerformanceCounter();
    fetch.meter.add(static_cast<std::int64_t>(n), now);

    char text[96];
    std::snprintf(text, sizeof text, "%.1lf MB of %.1f MB", static_cast<double>(s) * 0.000001,
                  static_cast<double>(run.total_max()) * 0.000001);
    run.set_progress_text(text);
    run.set_file_position(s);
    run.set_total_position(s);
    if (const std::optional<double> rate = fetch.meter.rate(now))
        run.set_speed_text(format_speed(*rate));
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
        state_.report_problem(e.what(), platform::ApplicationTitle(), platform::BoxIcon::Error);
    }
}

bool TDownloaderThread::fetch_manifest(std::vector<File>& files, File& own)
{
    RunState& run = state_;
    run.handle = curl_easy_init();
    if (!run.handle) {
        run.report_transfer_failure();
        return false;
    }
    run.show_labels(true);
    run.buttonsEnabled = false;
    run.push_buttons();

    run.set_status(kStatusManifest);
    run.push_notice();

    // The fetch's state goes with this call, whatever the outcome: its reader may hold much of a
    // large list.
    const std::string address = run.settings.address + "files.xml";
    ManifestFetch fetch(run, address, run.settings.runTarget);
    run.transfer.prepare(run.handle, address, &write_manifest_chunk, &fetch);
    curl_easy_setopt(run.handle, CURLOPT_HEADERFUNCTION, &read_length_header);
    curl_easy_setopt(run.handle, CURLOPT_HEADERDATA, &fetch);

    run.set_speed_text("");
    run.push_notice();

    fetch.meter.start(platform::PerformanceCounter());
    const bool fetched = run.perform_transfer(run.handle);
    curl_easy_reset(run.handle);
    if (!fetched && !fetch.tooLarge) {
        run.report_transfer_failure();
        return false;
    }

    run.set_status_text("");
    run.set_speed_text("");
    run.show_labels(false);
    run.push_notice();

    if (fetch.tooLarge) {
        run.report_problem("files.xml is larger than " + byte_size_text(run.settings.manifestLimit) + ": refused.",
                           kManifestErrorCaption, platform::BoxIcon::Error);
        return false;
    }

    return fetch.reader->finish(files, own, run.view);
}

void TDownloaderThread::run()
{
    RunState& run = state_;
    // In set order from the reader: the check walks it as it is.
    std::vector<File> planned;
    File own;
    if (!fetch_manifest(planned, own)) {
        end_of_run();
        return;
    }

    if (!own.path.empty()) {
        switch (self_update(run, own)) {
        case SelfUpdateResult::restarting:
            return;  // the program is closing
        case SelfUpdateResult::failed:
            end_of_run();
            return;
        case SelfUpdateResult::upToDate:
            break;
        }
    }

    remove_stale_temporaries(run, planned, own);

    // A saved value that is not a number is not equal to 0.0 either, so it allows a quick check.
    const bool quick = !(run.settings.fullCheck || run.savedTimestamp == 0.0);
    // The newest of the whole manifest: after a clean pass every file is current, fetched or
    // not, so a lost data.dat is written again without fetching anything.
    const std::optional<double> newest = newest_timestamp(planned);
    check_files(run, planned, quick, run.savedTimestamp);
    put_big_files_first(planned);

    if (!download_files(run, planned)) {
        if (run.settings.closeProgram)
            run.settings.closeProgram();
        else
            platform::ExitProcess(0);
        return;
    }
    // A pass in which a file failed its digest saved nothing, so the next start fetches it again.
    if (run.pass.digestFailures == 0 && newest && *newest > run.savedTimestamp)
        save_timestamp(*newest);
    end_of_run();
}

void TDownloaderThread::save_timestamp(double newest)
{
    write_data_dat(data_dat_path(state_.launcher_folder(), state_.settings.runTarget), newest);
    state_.savedTimestamp = newest;
}

void TDownloaderThread::end_of_run()
{
    RunState& run = state_;
    if (run.handle) {
        curl_easy_cleanup(run.handle);
        run.handle = nullptr;
    }
    run.show_labels(false);
    run.set_file_max(1);
    run.set_file_position(1);
    run.set_total_max(1);
    run.set_total_position(1);
    run.set_progress_text("");
    run.set_speed_text("");
    run.push_notice();
    run.push_taskbar_progress(false);
    run.buttonsEnabled = true;
    run.push_buttons();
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
