// The update run: construction, notices, the run's steps and its end.

#include "Units/DownloaderThread.h"
#include "Units/StatusCaption.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"

#include <bit>

TDownloaderThread::TDownloaderThread(bool createSuspended, const DownloadSettings& s, double& savedTimestamp_)
    : platform::TThread(true), settings(s), view(*s.view), savedTimestamp(savedTimestamp_)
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
    // The decompression stream uses the library's own allocation.
    strm.bzalloc = nullptr;
    strm.bzfree = nullptr;
    strm.opaque = nullptr;
    outBuffer = std::make_unique<char[]>(65536);
    if (!createSuspended)
        Start();
}

TDownloaderThread::~TDownloaderThread()
{
    if (Started() && !Finished())
        Terminate();
    WaitFor();
    discard_output();
    if (strmActive)
        BZ2_bzDecompressEnd(&strm);
    if (transfer)
        curl_easy_cleanup(transfer);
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

void TDownloaderThread::apply_certificate_checks(CURL* handle) const
{
    if (!settings.caBundle.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundle.c_str());
    if (settings.skipPeerCheck)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    if (settings.skipHostCheck)
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
}

std::string TDownloaderThread::with_failure_reason(const std::string& text) const
{
    if (failureReason.empty())
        return text;
    return (text.empty() ? std::string() : text + "\n") + failureReason + "\n" + url;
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

void TDownloaderThread::discard_output()
{
    const bool hadTemporary = !output.TempPath().empty();
    output.Discard();
    if (hadTemporary)
        set_open_temporary({});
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

void TDownloaderThread::run()
{
    transfer = curl_easy_init();
    if (!transfer) {
        report_transfer_failure();
        end_of_run();
        return;
    }
    show_labels(true);
    buttonsEnabled = false;
    push_buttons();

    set_status(kStatusManifest);
    push_notice();

    url = settings.address + "files.xml";
    manifestStream.Clear();
    manifestTooLarge = false;

    prepare_transfer(*this, transfer, &write_manifest_chunk);
    curl_easy_setopt(transfer, CURLOPT_HEADERFUNCTION, &read_length_header);
    curl_easy_setopt(transfer, CURLOPT_HEADERDATA, this);

    set_speed_text("");
    push_notice();

    lastSample = platform::PerformanceCounter();
    const bool fetched = perform_transfer(*this, transfer);
    curl_easy_reset(transfer);
    if (!fetched && !manifestTooLarge) {
        report_transfer_failure();
        end_of_run();
        return;
    }

    set_status_text("");
    set_speed_text("");
    show_labels(false);
    push_notice();

    if (manifestTooLarge) {
        manifestStream.Clear();
        manifest_error("files.xml is larger than " + byte_size_text(settings.manifestLimit) + ": refused.");
        end_of_run();
        return;
    }

    manifestStream.Seek(0);
    FileSet files = make_file_set();
    File own;
    if (!read_manifest(manifestStream, files, own)) {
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
    if (transfer) {
        curl_easy_cleanup(transfer);
        transfer = nullptr;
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
