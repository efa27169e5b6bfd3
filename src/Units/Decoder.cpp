// The compressed file decoder: the write callback of every file transfer. It decompresses the
// answer as it arrives (one or more bzip2 streams back to back), writes each file, computes its
// MD5 on the same bytes, and checks it at the end of the file. A file is written to a temporary
// copy beside its target and moved into place only once its digest matched, so a failed or
// corrupt transfer never destroys the last good copy.

#include "Units/DownloaderThread.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kOutBufferSize = 65536;
constexpr std::int64_t kNoticesPerSecond = 20;

std::string base_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the temporary copy for `entry`; returns 0 or the error number. `firstOfPass` applies
// the rule that the running executable's own name is written as NAME.new.
int open_output(TDownloaderThread& run, const File& entry, bool firstOfPass)
{
    run.discard_output();
    std::string target = run.game_file(entry.path);
    bool executable = to_native_path(run.settings.runTarget) == to_native_path(entry.path);
    if (firstOfPass && entry.path == base_name(platform::ExecutablePath())) {
        target += ".new";
        executable = true;
    }
    if (const int error = run.output.Create(target, executable))
        return error;
    set_open_temporary(run.output.TempPath());
    return 0;
}

// The box text for a file that cannot be opened: `inUse` for a program running from it (what
// "FILE IN USE!" describes), otherwise the path and the system's reason.
std::string open_failure_text(const TDownloaderThread& run, const File& entry, int error, const std::string& inUse)
{
    if (platform::IsFileInUse(error))
        return inUse;
    return run.game_file(entry.path) + "\n" + platform::ErrorText(error);
}

void start_stream(TDownloaderThread& run)
{
    run.md5.Reset();
    // The rest of the chunk stays the input of the new stream.
    char* input = run.strm.next_in;
    const unsigned left = run.strm.avail_in;
    run.strm = bz_stream{};
    PLATFORM_CHECK(BZ2_bzDecompressInit(&run.strm, 0, 0) == BZ_OK);
    run.strm.next_in = input;
    run.strm.avail_in = left;
    run.strmActive = true;
}

void end_stream(TDownloaderThread& run)
{
    if (run.strmActive) {
        BZ2_bzDecompressEnd(&run.strm);
        run.strmActive = false;
    }
}

// Feeds the digest and writes `k` bytes; false after the failure box.
bool write_out(TDownloaderThread& run, std::size_t k)
{
    if (k == 0)
        return true;
    const char* p = run.outBuffer.get();
    run.md5.Update(p, k);
    int error = 0;
    const std::size_t done = run.output.Write(p, k, error);
    if (done == k)
        return true;
    platform::MessageBox("n = " + std::to_string(done) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(k) +
                             "\n" + run.output.TargetPath() + "\n" + platform::ErrorText(error),
                         std::to_string(error), platform::BoxIcon::Error);
    return false;
}

// Closes the finished file, checks its digest and moves it into place. False when it could not
// be moved (after a box); a digest mismatch is reported and the decoding goes on.
bool finish_file(TDownloaderThread& run, const File& entry)
{
    const std::string digest = run.md5.Final();
    run.digestMatched = digest.size() == entry.hash.size() && std::memcmp(digest.data(), entry.hash.data(), digest.size()) == 0;
    if (!run.digestMatched) {
        platform::MessageBox("Hashes mismatch!", entry.path, platform::BoxIcon::Error);
        ++run.digestFailures;
        run.discard_output();
        return true;
    }
    const std::string target = run.output.TargetPath();
    if (const int error = run.output.Commit()) {
        platform::MessageBox(target + "\n" + platform::ErrorText(error), std::to_string(error), platform::BoxIcon::Error);
        run.digestMatched = false;
        run.discard_output();
        return false;
    }
    set_open_temporary({});
    return true;
}

} // namespace

std::string transfer_progress_text(std::int64_t received, std::int64_t total)
{
    char text[128];
    int used;
    if (received > 1000000000)
        used = std::snprintf(text, sizeof text, "%.1lf GB of ", static_cast<double>(received) * 0.000000001);
    else
        used = std::snprintf(text, sizeof text, "%.0lf MB of ", static_cast<double>(received) * 0.000001);
    if (total > 1000000000)
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%.1lf GB",
                              static_cast<double>(total) * 0.000000001);
    else
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%.0lf MB",
                              static_cast<double>(total) * 0.000001);
    // An unknown total (the launcher's own build may come without a size) shows 0%.
    const auto percent = total > 0 ? static_cast<std::uint32_t>(100 * received / total) : 0u;
    std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), " (%u%%)", percent);
    return text;
}

std::size_t decode_chunk(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<TDownloaderThread*>(userdata);
    const std::size_t n = size * count;
    std::vector<File>& list = *run.list;

    if (run.received == 0) {
        const File& entry = list[run.current];
        if (const int error = open_output(run, entry, true)) {
            platform::MessageBox(open_failure_text(run, entry, error, run.str(kTextFileInUse)), std::to_string(error),
                                 platform::BoxIcon::Error);
            return 0;
        }
        end_stream(run);
        start_stream(run);
        run.set_status(kStatusDownloading, entry.path);
        run.show_labels(true);
        run.set_file_position(0);
        run.set_file_max(entry.size);
        run.set_speed_text("");
        run.push_notice();
        run.receivedAtSample = 0;
    }

    run.strm.next_in = data;
    run.strm.avail_in = static_cast<unsigned>(n);
    while (run.strm.avail_in > 0) {
        const unsigned leftBefore = run.strm.avail_in;
        if (!run.strmActive) {
            // Bytes after the last expected copy: the stream has ended, as bzip2 itself says.
            run.lastBzStatus = BZ_PARAM_ERROR;
        } else {
            run.strm.next_out = run.outBuffer.get();
            run.strm.avail_out = kOutBufferSize;
            run.lastBzStatus = BZ2_bzDecompress(&run.strm);
        }
        const std::size_t k = kOutBufferSize - (run.strmActive ? run.strm.avail_out : kOutBufferSize);

        switch (run.lastBzStatus) {
        case BZ_OK:
            if (!write_out(run, k))
                return 0;
            break;

        case BZ_STREAM_END: {
            if (!write_out(run, k))
                return 0;
            const File& done = list[run.current];
            end_stream(run);
            if (!finish_file(run, done))
                return 0;
            // Entries of size 0 get no copy in the answer.
            do
                ++run.current;
            while (run.current < list.size() && list[run.current].size == 0 && !list[run.current].path.empty());
            if (run.current >= list.size() || list[run.current].path.empty())
                break;  // the end marker: nothing more to open
            const File& next = list[run.current];
            if (const int error = open_output(run, next, false)) {
                platform::MessageBox(open_failure_text(run, next, error, next.path), std::to_string(error),
                                     platform::BoxIcon::None);
                return 0;
            }
            start_stream(run);
            run.set_status(kStatusDownloading, next.path);
            run.set_file_position(0);
            run.set_file_max(next.size);
            break;
        }

        case BZ_DATA_ERROR_MAGIC:
            // Not compressed data: a server text such as "Missing NAME". Nothing was written to the
            // current file yet, so the request can be sent again from it.
            end_stream(run);
            run.serverMessage.assign(data, n);
            if (BZ2_bzDecompressInit(&run.strm, 0, 0) != BZ_OK) {
                run.pendingError = "309";
                return 0;
            }
            run.strmActive = true;
            run.received += static_cast<std::int64_t>(n - leftBefore);
            return 0;

        default:
            run.discard_output();
            end_stream(run);
            // The chunk is binary, or a server's text: a short printable beginning tells what it was.
            platform::MessageBox(platform::PrintableText(std::string_view(data, n), platform::kServerTextShown),
                                 "BZ_Error: " + std::to_string(run.lastBzStatus), platform::BoxIcon::None);
            return 0;
        }
    }

    run.received += static_cast<std::int64_t>(n);
    run.set_total_position(run.received);
    run.set_file_position(run.strmActive ? static_cast<std::int64_t>(
                                               (static_cast<std::uint64_t>(run.strm.total_in_hi32) << 32) |
                                               run.strm.total_in_lo32)
                                         : 0);
    run.set_progress_text(transfer_progress_text(run.received, run.totalToFetch));

    run.now = platform::PerformanceCounter();
    bool speedChanged = false;
    if (run.now - run.lastSample > run.frequency) {
        const double rate = static_cast<double>(run.received - run.receivedAtSample) /
                            (static_cast<double>(run.now - run.lastSample) / static_cast<double>(run.frequency));
        run.set_speed_text(format_speed(rate));
        run.lastSample = run.now;
        run.receivedAtSample = run.received;
        speedChanged = true;
    }
    // Each notice stops the transfer until the window has applied it: a few a second are all a
    // player can see. What is not pushed now stays pending and goes with the next notice.
    if (speedChanged || run.lastPush == 0 || run.now - run.lastPush >= run.frequency / kNoticesPerSecond) {
        run.push_notice();
        run.lastPush = run.now;
    }
    return n;
}

bool file_md5(const std::string& path, Digest& digest)
{
    platform::THasher md5(platform::HashAlgorithm::Md5);
    const platform::FileFailure failure =
        platform::ReadFileBlocks(path, kOutBufferSize, [&](const char* data, std::size_t size) { md5.Update(data, size); });
    if (failure) {
        platform::MessageBox(path, std::to_string(failure.error), platform::BoxIcon::None);
        return false;
    }
    const std::string out = md5.Final();
    std::memcpy(digest.data(), out.data(), digest.size());
    return true;
}
