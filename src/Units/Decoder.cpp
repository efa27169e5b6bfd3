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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

    // A file that is there but cannot be written (a running program, a folder in its place)
    // is the "file in use" case; finding it before the download keeps the old copy untouched.
    mode_t mode = executable ? 0755 : 0644;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (S_ISREG(st.st_mode)) {
            const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (probe < 0)
                return errno;
            ::close(probe);
            mode = st.st_mode & 07777;
        }
        // Anything else (a link, say) is replaced by the rename, never written through.
    }

    const auto slash = target.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                       base_name(target) + ".part-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::fchmod(fd, mode);
    run.output.fd = fd;
    set_open_temporary(temp);
    run.output.tempPath = std::move(temp);
    run.output.finalPath = std::move(target);
    return 0;
}

// The box text for a file that cannot be opened: `inUse` for a program running from it (what
// "FILE IN USE!" describes), otherwise the path and the system's reason.
std::string open_failure_text(const TDownloaderThread& run, const File& entry, int error, const std::string& inUse)
{
    if (error == ETXTBSY)
        return inUse;
    return run.game_file(entry.path) + "\n" + std::strerror(error);
}

void start_stream(TDownloaderThread& run)
{
    PLATFORM_CHECK(EVP_DigestInit_ex(run.md5, EVP_md5(), nullptr) == 1);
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
    PLATFORM_CHECK(EVP_DigestUpdate(run.md5, p, k) == 1);
    std::size_t done = 0;
    int error = 0;
    while (done < k) {
        const ssize_t w = ::write(run.output.fd, p + done, k - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = w < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    if (done == k)
        return true;
    platform::MessageBox("n = " + std::to_string(done) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(k) +
                             "\n" + run.output.finalPath + "\n" + std::strerror(error),
                         std::to_string(error), platform::BoxIcon::Error);
    return false;
}

// Closes the finished file, checks its digest and moves it into place. False when it could not
// be moved (after a box); a digest mismatch is reported and the decoding goes on.
bool finish_file(TDownloaderThread& run, const File& entry)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    PLATFORM_CHECK(EVP_DigestFinal_ex(run.md5, digest, &length) == 1);
    const int fd = run.output.fd;
    run.output.fd = -1;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;

    run.digestMatched = length == entry.hash.size() && std::memcmp(digest, entry.hash.data(), length) == 0;
    if (!run.digestMatched) {
        platform::MessageBox("Hashes mismatch!", entry.path, platform::BoxIcon::Error);
        ++run.digestFailures;
        run.discard_output();
        return true;
    }
    if (!closed || ::rename(run.output.tempPath.c_str(), run.output.finalPath.c_str()) != 0) {
        const int error = closed ? errno : closeError;
        platform::MessageBox(run.output.finalPath + "\n" + std::strerror(error), std::to_string(error),
                             platform::BoxIcon::Error);
        run.digestMatched = false;
        run.discard_output();
        return false;
    }
    set_open_temporary({});
    run.output.tempPath.clear();
    run.output.finalPath.clear();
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
    auto fail = [&](int error) {
        platform::MessageBox(path, std::to_string(error), platform::BoxIcon::None);
        return false;
    };
    // Opening a pipe for reading would wait for a writer: open without waiting, and digest
    // only a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    std::unique_ptr<char[]> buffer(new char[kOutBufferSize]);
    int readError = 0;
    while (ok) {
        const ssize_t r = ::read(fd, buffer.get(), kOutBufferSize);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            readError = errno;  // a digest of part of the file would pass for the whole
        if (r <= 0)
            break;
        ok = EVP_DigestUpdate(ctx, buffer.get(), static_cast<std::size_t>(r)) == 1;
    }
    ::close(fd);
    if (readError) {
        EVP_MD_CTX_free(ctx);
        return fail(readError);
    }
    unsigned int length = 0;
    unsigned char out[EVP_MAX_MD_SIZE];
    ok = ok && EVP_DigestFinal_ex(ctx, out, &length) == 1 && length == digest.size();
    if (ok)
        std::memcpy(digest.data(), out, digest.size());
    EVP_MD_CTX_free(ctx);
    return ok;
}
