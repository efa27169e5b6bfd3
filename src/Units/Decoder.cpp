// The compressed file decoder: FileDecoder, and decode_chunk, the write callback of every file
// transfer. It decompresses the answer as it arrives (one or more bzip2 streams back to back),
// writes each file, computes its MD5 on the same bytes, and checks it at the end of the file.

#include "Units/Decoder.h"

#include "Units/RunState.h"
#include "Units/StaleTemporaries.h"
#include "Units/Transfer.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string base_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- FileDecoder ---

FileDecoder::FileDecoder() : buffer_(std::make_unique<char[]>(kBufferSize))
{}

FileDecoder::~FileDecoder()
{
    discard();
    end_stream();
}

int FileDecoder::open(const std::string& target, bool executable)
{
    discard();
    if (const int error = output_.Create(target, executable))
        return error;
    add_open_temporary(output_.TempPath());
    return 0;
}

void FileDecoder::discard()
{
    const std::string temporary = output_.TempPath();
    output_.Discard();
    if (!temporary.empty())
        drop_open_temporary(temporary);
}

bool FileDecoder::start_stream()
{
    md5_.Reset();
    char* input = strm_.next_in;
    const unsigned left = strm_.avail_in;
    end_stream();
    strm_ = bz_stream{};
    streamMemory_.attach(strm_);
    if (BZ2_bzDecompressInit(&strm_, 0, 0) != BZ_OK)
        return false;
    strm_.next_in = input;
    strm_.avail_in = left;
    active_ = true;
    return true;
}

void FileDecoder::end_stream()
{
    if (active_) {
        BZ2_bzDecompressEnd(&strm_);
        active_ = false;
    }
}

void FileDecoder::set_input(char* data, unsigned size)
{
    strm_.next_in = data;
    strm_.avail_in = size;
}

std::int64_t FileDecoder::stream_bytes_in() const
{
    if (!active_)
        return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(strm_.total_in_hi32) << 32) | strm_.total_in_lo32);
}

int FileDecoder::decompress(std::size_t& produced)
{
    produced = 0;
    if (!active_)
        return lastStatus_ = BZ_PARAM_ERROR;
    strm_.next_out = buffer_.get();
    strm_.avail_out = kBufferSize;
    lastStatus_ = BZ2_bzDecompress(&strm_);
    produced = kBufferSize - strm_.avail_out;
    return lastStatus_;
}

int FileDecoder::write(std::size_t size, std::size_t& written)
{
    written = 0;
    if (size == 0)
        return 0;
    md5_.Update(buffer_.get(), size);
    int error = 0;
    written = output_.Write(buffer_.get(), size, error);
    if (written == size)
        return 0;
    // A short write is a failure even when the system gave no reason (a full disk, as write()
    // returning 0 means).
    return error != 0 ? error : ENOSPC;
}

bool FileDecoder::close_and_verify(const Digest& expected)
{
    const std::string digest = md5_.Final();
    digestMatched_ =
        digest.size() == expected.size() && std::memcmp(digest.data(), expected.data(), digest.size()) == 0;
    if (!digestMatched_)
        discard();
    return digestMatched_;
}

int FileDecoder::commit()
{
    const std::string temporary = output_.TempPath();
    if (const int error = output_.Commit()) {
        digestMatched_ = false;
        discard();
        return error;
    }
    drop_open_temporary(temporary);
    return 0;
}

// --- decode_chunk ---

void decoder_target(const RunState& run, const File& entry, bool firstOfPass, std::string& target, bool& executable)
{
    target = run.game_file(entry.path);
    executable = to_native_path(run.settings.runTarget) == to_native_path(entry.path);
    if (firstOfPass && entry.path == base_name(platform::ExecutablePath())) {
        target += ".new";
        executable = true;
    }
}

std::string open_failure_text(const RunState& run, const File& entry, int error, const std::string& inUse)
{
    if (platform::IsFileInUse(error))
        return inUse;
    return run.game_file(entry.path) + "\n" + platform::ErrorText(error);
}

std::string write_failure_text(std::size_t done, std::size_t asked, const std::string& target, int error)
{
    return "n = " + std::to_string(done) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(asked) + "\n" +
           target + "\n" + platform::ErrorText(error);
}

namespace {

// Creates the temporary copy for `entry`; returns 0 or the error number.
int open_output(RunState& run, const File& entry, bool firstOfPass)
{
    std::string target;
    bool executable = false;
    decoder_target(run, entry, firstOfPass, target, executable);
    return run.decoder.open(target, executable);
}

// Writes `k` decoded bytes; false after the failure box.
bool write_out(RunState& run, std::size_t k)
{
    std::size_t done = 0;
    const int error = run.decoder.write(k, done);
    if (error == 0)
        return true;
    run.report_problem(write_failure_text(done, k, run.decoder.target_path(), error), std::to_string(error),
                       platform::BoxIcon::Error);
    return false;
}

// Closes the finished file, checks its digest and moves it into place. False when it could not
// be moved (after a box); a digest mismatch is reported and the decoding goes on.
bool finish_file(RunState& run, const File& entry)
{
    if (!run.decoder.close_and_verify(entry.hash)) {
        run.report_problem("Hashes mismatch!", shown_path(entry.path), platform::BoxIcon::Error);
        ++run.pass.digestFailures;
        return true;
    }
    const std::string target = run.decoder.target_path();
    if (const int error = run.decoder.commit()) {
        run.report_problem(target + "\n" + platform::ErrorText(error), std::to_string(error), platform::BoxIcon::Error);
        return false;
    }
    return true;
}

}  // namespace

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

namespace {

// The first bytes of a pass: the temporary copy of the first file, a fresh stream, the status
// line and the file bar. False after the failure box.
bool begin_pass(RunState& run, const File& entry)
{
    if (const int error = open_output(run, entry, true)) {
        run.report_problem(open_failure_text(run, entry, error, run.str(kTextFileInUse)), std::to_string(error),
                           platform::BoxIcon::Error);
        return false;
    }
    PLATFORM_CHECK(run.decoder.start_stream());
    run.show_pass_started(entry);
    return true;
}

// A copy has ended: its file is verified and moved into place, and the next file with a copy
// in the answer is opened. False after a box when the answer cannot go on.
bool next_file(RunState& run, std::vector<File>& list)
{
    run.decoder.end_stream();
    if (!finish_file(run, list[run.pass.current]))
        return false;
    // Entries of size 0 get no copy in the answer.
    do
        ++run.pass.current;
    while (run.pass.current < list.size() && list[run.pass.current].size == 0 && !list[run.pass.current].path.empty());
    if (run.pass.current >= list.size() || list[run.pass.current].path.empty())
        return true;  // the end marker: nothing more to open
    const File& next = list[run.pass.current];
    if (const int error = open_output(run, next, false)) {
        run.report_problem(open_failure_text(run, next, error, shown_path(next.path)), std::to_string(error),
                           platform::BoxIcon::None);
        return false;
    }
    PLATFORM_CHECK(run.decoder.start_stream());
    run.set_status(kStatusDownloading, next.path);
    run.set_file_position(0);
    run.set_file_max(next.size);
    return true;
}

// Decodes one chunk of the answer, across as many copies as it holds. False when the transfer
// must stop (after a box, or keeping the server's text).
bool decode_input(RunState& run, std::vector<File>& list, char* data, std::size_t n)
{
    FileDecoder& decoder = run.decoder;
    decoder.set_input(data, static_cast<unsigned>(n));
    while (decoder.input_left() > 0) {
        std::size_t k = 0;
        const int status = decoder.decompress(k);
        switch (status) {
        case BZ_OK:
            if (!write_out(run, k))
                return false;
            break;

        case BZ_STREAM_END:
            if (!write_out(run, k) || !next_file(run, list))
                return false;
            break;

        case BZ_DATA_ERROR_MAGIC:
            // Not compressed data: a server text such as "Missing NAME". Nothing was written to the
            // current file yet, so the request can be sent again from it.
            decoder.end_stream();
            run.serverMessage.assign(data, n);
            if (!decoder.start_stream()) {
                run.pendingError = "309";
                return false;
            }
            return false;

        default:
            // Also bytes after the last expected copy, where no stream is left (BZ_PARAM_ERROR).
            run.decoder.discard();
            decoder.end_stream();
            // The chunk is binary, or a server's text: a short printable beginning tells what it was.
            run.report_problem(platform::PrintableText(std::string_view(data, n), platform::kServerTextShown),
                               "BZ_Error: " + std::to_string(status), platform::BoxIcon::None);
            return false;
        }
    }
    return true;
}

}  // namespace

void report_speed_and_push(RunState& run)
{
    run.report_transfer_progress();
}

namespace {

// The bars, the amounts and, once a second, the speed; the notice goes out a few times a second.
void report_progress(RunState& run)
{
    run.set_file_position(run.decoder.stream_bytes_in());
    report_speed_and_push(run);
}

}  // namespace

std::size_t decode_chunk(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<RunState*>(userdata);
    const std::size_t n = size * count;
    std::vector<File>& list = *run.pass.list;

    const bool first = run.meter.amount() == 0;
    run.meter.add(static_cast<std::int64_t>(n), platform::PerformanceCounter());
    if (first && !begin_pass(run, list[run.pass.current]))
        return 0;
    if (!decode_input(run, list, data, n))
        return 0;
    report_progress(run);
    return n;
}

bool file_md5(const std::string& path, Digest& digest, ProblemReporter& problems)
{
    platform::THasher md5(platform::HashAlgorithm::Md5);
    // Anything but a regular file (a folder, a pipe) fails at the open, without waiting; a read
    // error fails the whole digest, which would otherwise pass for the whole file.
    const platform::FileFailure failure = platform::ReadFileBlocks(
        path, FileDecoder::kBufferSize, [&](const char* data, std::size_t size) { md5.Update(data, size); });
    if (failure) {
        problems.report_problem(path, std::to_string(failure.error), platform::BoxIcon::None);
        return false;
    }
    const std::string out = md5.Final();
    std::memcpy(digest.data(), out.data(), digest.size());
    return true;
}
