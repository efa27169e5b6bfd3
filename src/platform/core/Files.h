#pragma once
// The file system as the engine uses it: what is at a path, folders, whole small files, files
// read in blocks, and files written beside their target and moved into place once complete.
// Paths are UTF-8 and may use "/" as the separator on every platform. Errors are the system's
// numbers (errno, or GetLastError on Windows); 0 means none.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The separator of folders in the paths the player reads: "/" or "\".
extern const char kFolderSeparator;

// The system's text for an error number.
std::string ErrorText(int error);
// The error of a file that another program holds: a program running from it, or on Windows a
// file opened without the sharing the caller asked for.
bool IsFileInUse(int error);

// Where a file operation failed: the step ("open", "read", "create", "write", "replace") and
// the error. False when nothing failed.
struct FileFailure {
    const char* step = "";
    int error = 0;
    explicit operator bool() const { return error != 0; }
    // "Cannot STEP file "PATH". REASON"
    std::string Describe(const std::string& path) const;
};

enum class PathKind { Missing, File, Folder, Other };
// What is at `path`. `followLink`: a final link counts as what it points to (else as Other).
PathKind KindOfPath(const std::string& path, bool followLink = true);
bool PathExists(const std::string& path);

// What is at many paths below one folder, looked up one after another: a check of a whole game
// walks thousands of files per folder. Each folder is looked up once for a run of paths in it:
// every file of a missing folder is missing without asking the system, and on POSIX each file
// is found relative to its open folder instead of walking the whole path again.
class TPathLookup {
public:
    // `root` ends with a separator, or is empty for the working folder.
    explicit TPathLookup(std::string root);
    ~TPathLookup();
    TPathLookup(const TPathLookup&) = delete;
    TPathLookup& operator=(const TPathLookup&) = delete;

    // KindOfPath(root + relative), following links; `relative` uses "/" and does not start
    // with one.
    PathKind Kind(std::string_view relative);

private:
    // Makes `folder` (relative, empty or ending with "/") the current folder.
    void Enter(std::string_view folder);

    std::string root_;
    std::string folder_;  // the current folder, relative; valid once `entered_`
    bool entered_ = false;
    bool folderMissing_ = false;  // nothing can be below the current folder
    std::intptr_t handle_ = -1;   // the current folder opened for lookups (POSIX), or -1
    std::string scratch_;         // room for whole paths
};
// Creates one folder; 0 or the error.
int MakeFolder(const std::string& path);
// Removes a file (not a folder); 0 or the error.
int RemoveFile(const std::string& path);
// The names in a folder (without "." and ".."), each with whether it is a regular file (a link
// is not); empty when it cannot be read.
struct FolderEntry {
    std::string name;
    bool regularFile = false;
};
std::vector<FolderEntry> ListFolder(const std::string& path);

// Reads a regular file from its start in blocks of at most `blockSize` bytes, handing each to
// `sink`. Anything else at the path (a folder, a pipe, a device) fails at the open step,
// without waiting for a writer.
FileFailure ReadFileBlocks(const std::string& path, std::size_t blockSize,
                           const std::function<void(const char*, std::size_t)>& sink);
// Creates or truncates the file and writes `bytes`.
FileFailure WriteWholeFile(const std::string& path, std::string_view bytes);
// Writes a file that did not exist a moment before: whatever was at the path (a file, or a link
// planted there) is removed first, and the new file is never opened through one. `executable`
// marks it runnable by its owner alone where the file system keeps such marks.
FileFailure WriteFreshFile(const std::string& path, std::string_view bytes, bool executable);
// Marks a file runnable (POSIX mode 0755); nothing on Windows.
void MakeExecutable(const std::string& path);

// A regular file opened for reading at any offset; others may go on reading, writing and
// deleting it.
class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const std::string& path);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // Opened, whether or not it is a regular file.
    bool IsOpen() const { return handle_ != -1; }
    bool IsRegular() const { return regular_; }
    std::uint64_t Size() const { return size_; }
    // Reads exactly `size` bytes at `offset`; false on any error or a short file.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    bool regular_ = false;
    std::uint64_t size_ = 0;
};

// A file written as a temporary copy ".NAME.part-XXXXXX" beside its target NAME and moved onto
// the target only by Commit, so the last good copy survives a failed or cut write.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the temporary copy for `target`; 0 or the error. A target that exists must be
    // writable now: a folder in its place, or a file another program holds (IsFileInUse), fails
    // here, before anything is downloaded. The copy keeps an existing target's permissions,
    // else is made executable when `executable`.
    int Create(const std::string& target, bool executable);
    bool IsOpen() const;
    // Writes all of `data`; returns how many bytes were written, and sets `error` when not all.
    std::size_t Write(const char* data, std::size_t size, int& error);
    // Closes the copy and moves it onto the target, replacing it; 0 or the error (the copy is
    // then still there, for Discard).
    int Commit();
    // Closes and removes the temporary copy; the target is untouched.
    void Discard();

    const std::string& TempPath() const { return tempPath_; }
    const std::string& TargetPath() const { return targetPath_; }

private:
    void Close();

    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    std::string tempPath_;
    std::string targetPath_;
};

// The length of the unique part XXXXXX of a temporary copy's name.
inline constexpr std::size_t kTemporaryUniqueLength = 6;
// Letters and digits of that length, new at each call.
std::string TemporaryUniquePart();

// Takes an exclusive lock on the file (created when missing) for the life of the process. The
// file must be a regular file at `path` itself: a link there is never followed, so nobody can
// point the lock at a file elsewhere. `reason` says why the lock is Unavailable.
enum class FileLock { Taken, HeldElsewhere, Unavailable };
FileLock LockForProcessLifetime(const std::string& path, std::string& reason);

}  // namespace platform
