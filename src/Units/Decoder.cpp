// The compressed file decoder: FileDecoder turns one bzip2 copy into its file, computing its MD5
// on the same bytes and checking it at the end of the copy; the boxes about copies that failed.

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

// Keeps what follows the last '/', or the whole path when there is none: "bin/game.exe" gives
// "game.exe".
std::string base_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- FileDecoder ---

FileDecoder::FileDecoder() : buffer_(std::make_unique<char[]>(kBufferSize))
{}

// Removes any temporary output not yet committed before the libbz2 stream is released.
FileDecoder::~FileDecoder()
{
    discard();
    end_stream();
}

// A copy left unfinished by an earlier open is discarded first, so at most one temporary is held;
// the result is create_open_temporary's.
int FileDecoder::open(const std::string& target, bool executable)
{
    discard();
    return create_open_temporary(output_, target, executable);
}

void FileDecoder::discard()
{
    const std::string temporary = output_.TempPath();
    output_.Discard();
    // An empty path means no temporary was open, so none is dropped from the list of open ones.
    if (!temporary.empty())
        drop_open_temporary(temporary);
}

bool FileDecoder::start_stream()
{
    // The digest covers one stream, so it restarts with each.
    md5_.Reset();
    // The input not yet consumed is saved across the reset of strm_, so a stream that follows the
    // last one in the same input continues where that one stopped.
    char* input = strm_.next_in;
    const unsigned left = strm_.avail_in;
    end_stream();
    strm_ = bz_stream{};
    streamMemory_.attach(strm_);
    // On failure active_ stays false, and decompress then answers BZ_PARAM_ERROR.
    if (BZ2_bzDecompressInit(&strm_, 0, 0) != BZ_OK)
        return false;
    strm_.next_in = input;
    strm_.avail_in = left;
    active_ = true;
    return true;
}

void FileDecoder::end_stream()
{
    // The flag keeps a stream that was never initialised, or already ended, from being ended
    // again; the destructor and start_stream both call this.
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

int FileDecoder::decompress(std::size_t& produced)
{
    produced = 0;
    if (!active_)
        return BZ_PARAM_ERROR;
    // Each call refills the buffer from its start, so what the last call produced must be written
    // before the next one.
    strm_.next_out = buffer_.get();
    strm_.avail_out = kBufferSize;
    const int status = BZ2_bzDecompress(&strm_);
    // If avail_out ends at 1000, produced is kBufferSize minus 1000.
    produced = kBufferSize - strm_.avail_out;
    return status;
}

int FileDecoder::write(std::size_t size, std::size_t& written)
{
    written = 0;
    if (size == 0)
        return 0;
    // The digest takes every decoded byte, whether or not the write succeeds.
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
    // A digest of the wrong length counts as a mismatch without comparing bytes.
    const bool matched =
        digest.size() == expected.size() && std::memcmp(digest.data(), expected.data(), digest.size()) == 0;
    if (!matched)
        discard();
    return matched;
}

int FileDecoder::commit()
{
    const std::string temporary = output_.TempPath();
    if (const int error = output_.Commit()) {
        discard();
        return error;
    }
    // Once committed, the temporary is no longer one to clean up, so it leaves the list of open
    // temporaries.
    drop_open_temporary(temporary);
    return 0;
}

// --- Targets and boxes ---

void decoder_target(const RunState& run, const File& entry, bool firstOfPass, std::string& target, bool& executable)
{
    target = run.game_file(entry.path);
    // The two paths are compared in their to_native_path form, so their separators need not match.
    executable = to_native_path(run.settings.runTarget) == to_native_path(entry.path);
    // Only an entry at the top level can match, because the base name has no folder: the
    // launcher's own file, when it is the first of a pass, goes to "<target>.new".
    if (firstOfPass && entry.path == base_name(platform::ExecutablePath())) {
        target += ".new";
        executable = true;
    }
}

std::string open_failure_text(const RunState& run, const File& entry, int error, const std::string& inUse)
{
    // Errors meaning the file is in use get the caller's text; other errors show the target path
    // and the system's text.
    if (platform::IsFileInUse(error))
        return inUse;
    return run.game_file(entry.path) + "\n" + platform::ErrorText(error);
}

std::string write_failure_text(std::size_t done, std::size_t asked, const std::string& target, int error)
{
    return "n = " + std::to_string(done) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(asked) + "\n" +
           target + "\n" + platform::ErrorText(error);
}

void show_copy_failure(const RunState& run, const CopyFailure& failure)
{
    const std::string errorNumber = std::to_string(failure.error);
    // A File holding only the path, so that open_failure_text can build the target from it.
    File entry;
    entry.path = failure.path;
    switch (failure.kind) {
    case CopyFailure::Kind::digestMismatch:
        run.report_problem("Hashes mismatch!", shown_path(failure.path), platform::BoxIcon::Error);
        break;
    case CopyFailure::Kind::openFailed:
        // The first file of a pass is the one a running game holds.
        if (failure.firstOfPass)
            run.report_problem(open_failure_text(run, entry, failure.error, run.str(kTextFileInUse)), errorNumber,
                               platform::BoxIcon::Error);
        else
            run.report_problem(open_failure_text(run, entry, failure.error, shown_path(failure.path)), errorNumber,
                               platform::BoxIcon::None);
        break;
    case CopyFailure::Kind::writeFailed:
        run.report_problem(write_failure_text(failure.written, failure.asked, failure.target, failure.error),
                           errorNumber, platform::BoxIcon::Error);
        break;
    case CopyFailure::Kind::commitFailed:
        run.report_problem(failure.target + "\n" + platform::ErrorText(failure.error), errorNumber,
                           platform::BoxIcon::Error);
        break;
    case CopyFailure::Kind::bzip2Error:
        // The copy is binary, or a server's text: a short printable beginning tells what it was.
        run.report_problem(platform::PrintableText(failure.sample, platform::kServerTextShown),
                           "BZ_Error: " + std::to_string(failure.status), platform::BoxIcon::None);
        break;
    }
}

std::string transfer_progress_text(std::int64_t received, std::int64_t total)
{
    char text[128];
    int used;
    // Above 10^9 bytes, GB with one decimal; otherwise whole MB. Received 250 000 000 of 800 000
    // 000 gives "250 MB of 800 MB (31%)", since 100·250/800 is 31.25, cut to 31.
    if (received > 1000000000)
        used = std::snprintf(text, sizeof text, "%.1lf GB of ", static_cast<double>(received) * 0.000000001);
    else
        used = std::snprintf(text, sizeof text, "%.0lf MB of ", static_cast<double>(received) * 0.000001);
    // Each later print appends at text + used, in what room is left.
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

void report_speed_and_push(RunState& run)
{
    // Only forwards to the run state.
    run.report_transfer_progress();
}

bool file_md5(const std::string& path, Digest& digest, ProblemReporter& problems)
{
    platform::THasher md5(platform::HashAlgorithm::Md5);
    // Anything but a regular file (a folder, a pipe) fails at the open, without waiting; a read
    // error fails the whole digest, which would otherwise pass for the whole file.
    const platform::FileFailure failure = platform::ReadFileBlocks(
        path, FileDecoder::kBufferSize, [&](const char* data, std::size_t size) { md5.Update(data, size); });
    if (failure) {
        // The failure is reported without an icon, and the digest is left unchanged.
        problems.report_problem(path, std::to_string(failure.error), platform::BoxIcon::None);
        return false;
    }
    const std::string out = md5.Final();
    // The digest takes the first digest.size() bytes of the MD5 result.
    std::memcpy(digest.data(), out.data(), digest.size());
    return true;
}
