#pragma once
// The compressed file decoder. FileDecoder turns bzip2 copies into files: it decompresses the
// bytes it is given, writes them to a temporary copy beside the target, computes their MD5 on
// the way, and moves the copy into place only once its digest matched, so a failed or corrupt
// transfer never destroys the last good copy. ParallelDecoder runs one FileDecoder per worker
// over the answers of a run's transfers; what became of a copy that did not become its file is
// a CopyFailure, shown by show_copy_failure.

#include "Units/Bzip2Memory.h"
#include "Units/file_utils.h"
#include "platform/core/Files.h"
#include "platform/core/Hash.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class FileDecoder {
public:
    static constexpr std::size_t kBufferSize = 65536;

    FileDecoder();
    ~FileDecoder();
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    // Creates the temporary copy for `target` (a file-system path); returns 0 or the error
    // number. A regular file there that cannot be written is refused before anything is
    // fetched (the "file in use" case); its permissions carry over to the copy.
    int open(const std::string& target, bool executable);
    // Closes the file being written and removes its temporary copy; the target is untouched.
    void discard();
    bool is_open() const { return output_.IsOpen(); }
    const std::string& temp_path() const { return output_.TempPath(); }
    const std::string& target_path() const { return output_.TargetPath(); }

    // Starts a new bzip2 stream and a new digest; input given and not yet used stays the input
    // of the new stream. False when the library cannot start one (out of memory).
    bool start_stream();
    void end_stream();
    bool stream_active() const { return active_; }
    void set_input(char* data, unsigned size);
    unsigned input_left() const { return strm_.avail_in; }
    // The input not yet used (after a stream end: the bytes that follow the stream).
    const char* input_next() const { return strm_.next_in; }
    // Decompresses into the buffer; `produced` receives how many bytes it holds. With no stream
    // active the status is BZ_PARAM_ERROR, as bzip2 says.
    int decompress(std::size_t& produced);

    // Feeds the digest with the first `size` bytes of the buffer and writes them; returns 0 or
    // the error number, `written` how many went out.
    int write(std::size_t size, std::size_t& written);
    // Closes the file and compares its digest with `expected`; on a mismatch the copy is
    // discarded.
    bool close_and_verify(const Digest& expected);
    // Moves the verified copy onto its target; returns 0 or the error number (the copy is then
    // discarded).
    int commit();
    // The memory this decoder's streams reuse; other streams decoded on the same thread may
    // share it (a worker's blocks), so that a thread holds libbz2's tables once.
    Bzip2Memory& stream_memory() { return streamMemory_; }

private:
    platform::OutputFile output_;  // the temporary copy and its target
    Bzip2Memory streamMemory_;     // before the stream, which may hold some of it
    bz_stream strm_{};
    bool active_ = false;
    platform::THasher md5_{platform::HashAlgorithm::Md5};
    std::unique_ptr<char[]> buffer_;
};

class RunState;

// Where `entry` is written: below the launcher's folder, as NAME.new for the running
// executable's own name when `firstOfPass`; `executable` tells whether to mark it runnable.
void decoder_target(const RunState& run, const File& entry, bool firstOfPass, std::string& target, bool& executable);
// The box text for a file that cannot be opened: `inUse` for a program running from it (what
// "FILE IN USE!" describes), otherwise the path and the system's reason.
std::string open_failure_text(const RunState& run, const File& entry, int error, const std::string& inUse);
// The box text for a write that failed after `done` of `asked` bytes.
std::string write_failure_text(std::size_t done, std::size_t asked, const std::string& target, int error);
// The total bar, the amounts and, once a second, the speed (RunState::report_transfer_progress).
void report_speed_and_push(RunState& run);

// A copy that did not become its file, with what its box needs.
struct CopyFailure {
    enum class Kind { digestMismatch, openFailed, writeFailed, commitFailed, bzip2Error };
    Kind kind = Kind::bzip2Error;
    std::string path;          // the entry's manifest path
    std::string target;        // where it was being written
    bool firstOfPass = false;  // a copy that cannot be opened then is most likely in use
    int status = 0;            // bzip2's, of a bzip2Error
    int error = 0;             // the system's, of an open, write or commit
    std::size_t written = 0, asked = 0;
    std::string sample;  // the bytes a bzip2Error's box shows
};
// Shows the box about `failure`: the one place where the decoder's boxes are chosen.
void show_copy_failure(const RunState& run, const CopyFailure& failure);

// How an answer ended for the decoder: the pass decides from it whether to go on, ask again
// from the file it stopped at, or fail.
struct AnswerVerdict {
    enum class Kind {
        done,         // every copy it carried whole was delivered (or failed only its digest)
        serverText,   // a text where a copy should begin: `text`
        bzip2Error,   // bytes that are not the copy due there (after their box): `status`
        copyFailed,   // a copy could not be written (after its box)
        tooMuchData,  // the answers brought far more than the list needs
    };
    Kind kind = Kind::done;
    std::string text;
    int status = 0;
};
// `path` is a file-system path (not a manifest path). A file that cannot be read is reported to
// `problems` on the calling thread.
bool file_md5(const std::string& path, Digest& digest, ProblemReporter& problems = shown_boxes());
// "5 MB of 20 MB (25%)", or in GB above 10^9 bytes.
std::string transfer_progress_text(std::int64_t received, std::int64_t total);
