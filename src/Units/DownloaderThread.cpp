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

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>

TDownloaderThread::TDownloaderThread(bool createSuspended, const DownloadSettings& s, double& savedTimestamp_)
    : platform::TThread(true), settings(s), view(*s.view), savedTimestamp(savedTimestamp_),
      transfer(TransferOptions{.caBundle = s.caBundle,
                               .skipPeerCheck = s.skipPeerCheck,
                               .skipHostCheck = s.skipHostCheck,
                               .connectTimeout = s.connectTimeout,
                               .stallTimeout = s.stallTimeout})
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

// --- Notices ---

void TDownloaderThread::set_file_position(std::int64_t v) { notice.filePosition = v; }
void TDownloaderThread::set_file_max(std::int64_t v) { notice.fileMax = v; }
void TDownloaderThread::set_total_position(std::int64_t v) { notice.totalPosition = v; }
void TDownloaderThread::set_total_max(std::int64_t v) { notice.totalMax = v; }
void TDownloaderThread::set_status_text(const std::string& v) { notice.statusText = v; }
void TDownloaderThread::set_progress_text(const std::string& v) { notice.progressText = v; }
void TDownloaderThread::set_speed_text(const std::string& v) { notice.speedText = v; }
void TDownloaderThread::set_status(int code, const std::string& path)
{
    notice.statusCode = code;
    set_status_text(code < 0 ? StatusCaption(str(-code), path) : str(code));
}
void TDownloaderThread::show_labels(bool visible) { notice.labelsVisible = visible; }

void TDownloaderThread::push_notice()
{
    Synchronize([this] { apply_notice(); });
}

namespace {

// Applies a pending value of the notice once, then clears it.
template <typename T, typename Apply>
void apply_pending(std::optional<T>& value, Apply apply)
{
    if (value) {
        apply(*value);
        value.reset();
    }
}

} // namespace

void TDownloaderThread::apply_notice()
{
    view.set_status_code(notice.statusCode);
    view.show_amounts(notice.labelsVisible);
    apply_pending(notice.filePosition, [&](std::int64_t v) { view.set_file_position(v); });
    apply_pending(notice.fileMax, [&](std::int64_t v) { view.set_file_max(v); });
    apply_pending(notice.totalPosition, [&](std::int64_t v) {
        view.set_total_position(v);
        view.set_taskbar_progress(static_cast<std::uint64_t>(view.total_position()),
                                  static_cast<std::uint64_t>(view.total_max()));
    });
    apply_pending(notice.totalMax, [&](std::int64_t v) { view.set_total_max(v); });
    apply_pending(notice.statusText, [&](const std::string& v) { view.set_status_text(v); });
    apply_pending(notice.progressText, [&](const std::string& v) { view.set_progress_text(v); });
    apply_pending(notice.speedText, [&](const std::string& v) { view.set_speed_text(v); });
}

void TDownloaderThread::push_buttons()
{
    Synchronize([this] { view.enable_buttons(buttonsEnabled); });
}

void TDownloaderThread::push_taskbar_progress(bool shown)
{
    Synchronize([this, shown] { view.show_taskbar_progress(shown); });
}

void TDownloaderThread::report_transfer_failure()
{
    const File* entry = current_entry();
    platform::MessageBox(with_failure_reason(entry ? entry->path : std::string()), "Unable to download...",
                         platform::BoxIcon::Error);
    set_status(kStatusFailed);
    push_notice();
}

void TDownloaderThread::prepare_transfer(CURL* h, std::string url, curl_write_callback writer)
{
    transfer.prepare(h, std::move(url), writer, this);
}

bool TDownloaderThread::perform_transfer(CURL* h)
{
    // What the decoder keeps of an answer belongs to this answer only.
    decoder.set_last_status(BZ_OK);
    serverMessage.clear();
    switch (transfer.perform(h)) {
    case Transfer::Result::ok:
        return true;
    case Transfer::Result::stoppedByBody:
        // The body's callback has shown why, or kept the server's text.
        if (decoder.last_status() == BZ_DATA_ERROR_MAGIC)
            transfer.failureReason = serverMessage;
        return false;
    case Transfer::Result::failed:
        break;
    }
    return false;
}

std::string TDownloaderThread::with_failure_reason(const std::string& text) const
{
    if (transfer.failureReason.empty())
        return text;
    return (text.empty() ? std::string() : text + "\n") + transfer.failureReason + "\n" + transfer.url();
}

std::string TDownloaderThread::launcher_folder() const
{
    return settings.launcherFolder;
}

std::string TDownloaderThread::game_file(std::string_view manifestPath) const
{
    return settings.launcherFolder + to_native_path(manifestPath);
}

void TDownloaderThread::raise_pending_error()
{
    if (!pendingError.empty()) {
        std::string message;
        message.swap(pendingError);
        throw platform::Exception(message);
    }
}

const File* TDownloaderThread::current_entry() const
{
    if (!list || current >= list->size())
        return nullptr;
    return &(*list)[current];
}

// --- The manifest's transfer ---

std::size_t read_length_header(char* buffer, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    const std::size_t n = size * count;
    const std::string_view line(buffer, n);
    // Only this spelling counts: HTTP/2 servers send the name in lower case, and such an answer
    // simply keeps the bars' earlier maximum.
    const auto at = line.find("Content-Length:");
    if (at != std::string_view::npos) {
        const std::string value(line.substr(line.find(':', at) + 1));
        long long length = 0;
        if (std::sscanf(value.c_str(), "%lld", &length) == 1) {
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
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    const std::size_t n = size * count;
    if (run.manifestStream.Size() + static_cast<std::int64_t>(n) > run.settings.manifestLimit) {
        run.manifestTooLarge = true;
        return 0;
    }
    run.manifestStream.Write(data, n);
    const std::int64_t s = run.manifestStream.Size();

    char text[96];
    std::snprintf(text, sizeof text, "%.1lf MB of %.1f MB", static_cast<double>(s) * 0.000001,
                  static_cast<double>(run.view.total_max()) * 0.000001);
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

bool TDownloaderThread::fetch_manifest(FileSet& files, File& own)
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

    manifestStream.Clear();
    manifestTooLarge = false;

    prepare_transfer(handle, settings.address + "files.xml", &write_manifest_chunk);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &read_length_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);

    set_speed_text("");
    push_notice();

    lastSample = platform::PerformanceCounter();
    const bool fetched = perform_transfer(handle);
    curl_easy_reset(handle);
    if (!fetched && !manifestTooLarge) {
        report_transfer_failure();
        return false;
    }

    set_status_text("");
    set_speed_text("");
    show_labels(false);
    push_notice();

    if (manifestTooLarge) {
        manifestStream.Clear();
        manifest_error("files.xml is larger than " + byte_size_text(settings.manifestLimit) + ": refused.");
        return false;
    }

    manifestStream.Seek(0);
    return read_manifest(manifestStream, files, own);
}

void TDownloaderThread::run()
{
    FileSet files = make_file_set();
    File own;
    if (!fetch_manifest(files, own)) {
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

    std::vector<File> planned(files.begin(), files.end());
    files.clear();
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
    constexpr std::int64_t mib = 1 << 20;
    if (bytes > 0 && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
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
    double newest = list.front().timestampValue();
    for (const File& f : list)
        if (f.timestampValue() > newest)
            newest = f.timestampValue();
    return newest;
}
