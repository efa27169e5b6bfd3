/*
 * Implements the platform file layer on Windows. Every path goes through WidePath before a wide
 * Win32 call, and failures come back as Win32 error codes held in an int, with 0 for success;
 * ErrorText turns a code into text. File objects keep their HANDLE in an intptr_t member, where -1
 * means no handle. OutputFile writes into a hidden sibling temporary file; Commit closes it and
 * moves it over the target, and Discard deletes it. TPathLookup remembers the last folder it
 * checked, so names in a folder found missing cost no further system call.
 */
#include "platform/core/Files.h"

#include "platform/core/WideText_win32.h"

#include <algorithm>
#include <memory>

namespace platform {

const char kFolderSeparator = '\\';
namespace {

using win32::Narrow;
using win32::WidePath;

// Takes the text after the last '/' or '\', or the whole path when neither appears: "a\b.txt"
// gives "b.txt".
std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing separator so a name can be appended directly: "a/b.txt" gives "a/". A path
// with no separator gives "".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Casts the DWORD from GetLastError to the int error type used throughout this file.
int LastError()
{
    return static_cast<int>(::GetLastError());
}

// Writes all of `data`; the count written, `error` set when it is short.
std::size_t WriteAll(HANDLE file, const char* data, std::size_t size, int& error)
{
    std::size_t done = 0;
    while (done < size) {
        // WriteFile takes a DWORD length, so each call writes at most 1 GiB; a 3 GiB buffer takes
        // at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) {
            // A call that reports success but writes nothing leaves no error code, so it is
            // reported as ERROR_DISK_FULL; a short write then never leaves `error` at 0, and the
            // loop cannot spin.
            error = written == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : LastError();
            break;
        }
        done += written;
    }
    return done;
}

// The HANDLE a file object keeps in its member shared with the POSIX form, where that member
// holds a descriptor: a handle is a pointer that went into an integer and comes back out.
HANDLE AsHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer through
// the address passed as the buffer, hence the cast and the LocalFree. With no message for the
// code, the text is "Error " and the number. Trailing CR, LF and spaces are stripped so the text
// can end a sentence.
std::string ErrorText(int error)
{
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n ? Narrow(std::wstring_view(buffer, n)) : "Error " + std::to_string(error);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool IsFileInUse(int error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// With step "open" and path x, this gives: Cannot open file "x". followed by the system message.
std::string FileFailure::Describe(const std::string& path) const
{
    return "Cannot " + std::string(step) + " file \"" + path + "\". " + ErrorText(error);
}

// Uses one attribute query, so any failure, access denied included, counts as Missing. A reparse
// point is Other unless followLink is set; then its own folder and device flags decide.
PathKind KindOfPath(const std::string& path, bool followLink)
{
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !followLink)
        return PathKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Other;
    return PathKind::File;
}

// root_ is joined to each relative path by plain concatenation, so it must end with its own
// separator.
TPathLookup::TPathLookup(std::string root) : root_(std::move(root))
{}

TPathLookup::~TPathLookup() = default;

// `folder` is a '/'-terminated prefix produced by Kind. Asking again for the same folder returns
// at once, so a run of names in one folder queries that folder only once. The empty folder is the
// root itself and is never marked missing.
void TPathLookup::Enter(std::string_view folder)
{
    if (entered_ && folder == folder_)
        return;
    folder_.assign(folder);
    entered_ = true;
    if (folder_.empty()) {
        folderMissing_ = false;
        return;
    }
    scratch_.assign(root_).append(folder_);
    scratch_.pop_back();  // the folder itself, not the names in it
    const DWORD attributes = ::GetFileAttributesW(WidePath(scratch_).c_str());
    // A folder that is missing, or a file where a folder would be, holds nothing; any other
    // failure leaves each path to be looked up whole.
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS;
    folderMissing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                     (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Splits "a/b/c.txt" into folder "a/b/" and checks that first; a name with no '/' uses the empty
// folder. When the folder is known missing, the name itself is never queried.
PathKind TPathLookup::Kind(std::string_view relative)
{
    const std::size_t slash = relative.rfind('/');
    Enter(relative.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    if (folderMissing_)
        return PathKind::Missing;
    scratch_.assign(root_).append(relative);
    return KindOfPath(scratch_);
}

bool PathExists(const std::string& path)
{
    return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int MakeFolder(const std::string& path)
{
    return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : LastError();
}

int RemoveFile(const std::string& path)
{
    return ::DeleteFileW(WidePath(path).c_str()) ? 0 : LastError();
}

// Searches with the pattern path\*; an empty path gives just "*". When the search cannot start,
// for example because the folder does not exist, the result is an empty list. "." and ".." are
// skipped. `regular` is false for folders, reparse points and devices.
std::vector<FolderEntry> ListFolder(const std::string& path)
{
    std::vector<FolderEntry> entries;
    std::wstring pattern = WidePath(path);
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..")
            continue;
        const bool regular = !(data.dwFileAttributes &
                               (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
        entries.push_back({name, regular});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}

FileFailure ReadFileBlocks(const std::string& path, std::size_t blockSize,
                           const std::function<void(const char*, std::size_t)>& sink)
{
    // Others may go on reading, writing and deleting it meanwhile, as the player's tools expect.
    const HANDLE file =
        ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {"open", LastError()};
    // Pipes, consoles and other non-disk handles are refused as an "open" failure with
    // ERROR_INVALID_FUNCTION.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return {"open", ERROR_INVALID_FUNCTION};
    }
    // One buffer of blockSize is reused, so `sink` must copy whatever it keeps before the next
    // block overwrites it. Blocks arrive in file order, and a read of 0 bytes ends the loop.
    std::unique_ptr<char[]> buffer(new char[blockSize]);
    // A default FileFailure means success, and it is returned unchanged when the whole file was
    // read.
    FileFailure failure;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.get(), static_cast<DWORD>(blockSize), &got, nullptr)) {
            failure = {"read", LastError()};  // part of a file would pass for the whole
            break;
        }
        if (got == 0)
            break;
        sink(buffer.get(), got);
    }
    ::CloseHandle(file);
    return failure;
}

// CREATE_ALWAYS creates the file or truncates an existing one. While it is being written, others
// may only read it.
FileFailure WriteWholeFile(const std::string& path, std::string_view bytes)
{
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {"create", LastError()};
    int error = 0;
    WriteAll(file, bytes.data(), bytes.size(), error);
    ::CloseHandle(file);
    return error ? FileFailure{"write", error} : FileFailure{};
}

// Deleting first clears the name, and a file that was never there is fine. Any other delete
// failure is reported as "replace".
FileFailure WriteFreshFile(const std::string& path, std::string_view bytes, bool)
{
    const std::wstring wide = WidePath(path);
    if (!::DeleteFileW(wide.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return {"replace", LastError()};
    // CREATE_NEW fails on anything at the name, a link planted there included.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {"create", LastError()};
    int error = 0;
    WriteAll(file, bytes.data(), bytes.size(), error);
    // A failed close is reported as a write error unless an earlier write error is already set.
    if (!::CloseHandle(file) && error == 0)
        error = LastError();
    return error ? FileFailure{"write", error} : FileFailure{};
}

void MakeExecutable(const std::string&)
{
    // Windows runs any .exe it may read.
}

// ---- TReadOnlyFile ------------------------------------------------------------------------

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    // When the open fails, the object keeps its unopened state. regular_ is set only for a disk
    // file whose size could be read; otherwise size_ is 0.
    const HANDLE file =
        ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER size{};
    regular_ = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size);
    size_ = regular_ ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (handle_ != -1)
        ::CloseHandle(AsHandle(handle_));
}

// Each read names its own offset in an OVERLAPPED, split into 32-bit halves: offset 0x100000010
// gives Offset 0x10 and OffsetHigh 1. The loop handles short reads and 1 GiB chunks. A read of 0
// bytes before `size` is filled, as at end of file, returns false.
bool TReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::ReadFile(AsHandle(handle_), p, chunk, &got, &at) || got == 0)
            return false;
        p += got;
        offset += got;
        size -= got;
    }
    return true;
}

// ---- OutputFile --------------------------------------------------------------------------

int OutputFile::Create(const std::string& target, bool)
{
    // Any earlier temporary file from this object is deleted first.
    Discard();
    const std::wstring wideTarget = WidePath(target);
    // A file that is there but cannot be written (a running program, a file opened without write
    // sharing, a folder in its place) is the "file in use" case; finding it before the download
    // keeps the old copy untouched.
    const DWORD attributes = ::GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return ERROR_ACCESS_DENIED;
        // The probe asks for write access to the existing file and is closed at once; only whether
        // it opened matters. Reparse points skip the probe.
        const HANDLE probe = ::CreateFileW(wideTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return LastError();
        ::CloseHandle(probe);
    }

    // For target "C:\g\data.bin" the temporary name is "C:\g\.data.bin.part-" plus a unique part.
    // It sits in the target's own folder, so Commit's move is a rename within that folder.
    const std::string prefix = FolderOf(target) + "." + BaseName(target) + ".part-";
    // A name that already exists is retried with a new unique part, up to 100 times; any other
    // error is returned at once. If every attempt collides, the result is ERROR_FILE_EXISTS.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = prefix + TemporaryUniquePart();
        // Others may read and write it, as the target itself allows.
        const HANDLE file = ::CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return LastError();
        }
        // The members change only on success, so a failed Create leaves the object unopened.
        handle_ = reinterpret_cast<std::intptr_t>(file);
        tempPath_ = std::move(temp);
        targetPath_ = target;
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

bool OutputFile::IsOpen() const
{
    return handle_ != -1;
}

// Needs a handle from a successful Create.
std::size_t OutputFile::Write(const char* data, std::size_t size, int& error)
{
    return WriteAll(AsHandle(handle_), data, size, error);
}

// tempPath_ is kept, so a later Discard can still delete the temporary file.
void OutputFile::Close()
{
    if (handle_ != -1) {
        ::CloseHandle(AsHandle(handle_));
        handle_ = -1;
    }
}

int OutputFile::Commit()
{
    const HANDLE file = AsHandle(handle_);
    // The handle is cleared before closing, so Close or Discard never closes it a second time even
    // if CloseHandle fails.
    handle_ = -1;
    if (!::CloseHandle(file))
        return LastError();
    // MOVEFILE_REPLACE_EXISTING lets the move replace the old target. When the move fails,
    // tempPath_ stays set, so Discard can still remove the temporary file.
    if (!::MoveFileExW(WidePath(tempPath_).c_str(), WidePath(targetPath_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    tempPath_.clear();
    targetPath_.clear();
    return 0;
}

void OutputFile::Discard()
{
    Close();
    if (!tempPath_.empty()) {
        ::DeleteFileW(WidePath(tempPath_).c_str());
        tempPath_.clear();
    }
    targetPath_.clear();
}

// ---- locks -------------------------------------------------------------------------------

FileLock LockForProcessLifetime(const std::string& path, std::string& reason)
{
    // Never closed: the lock lasts until the process ends, however it ends. The handle is not
    // inheritable, so the update script and the game never hold it. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link or junction itself instead of what it names, so the check below sees it.
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // The error is saved before the attribute query overwrites it. The query only picks the reason
    // text; every reparse point is described as a symbolic link.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            reason = "It is a symbolic link.";
        else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            reason = "It is not a regular file.";
        else
            reason = ErrorText(static_cast<int>(error));
        return FileLock::Unavailable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // When GetFileInformationByHandle fails, `info` stays zeroed, so the reason given is "It is
    // not a regular file.".
    if (!::GetFileInformationByHandle(file, &info) || ::GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        reason = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "It is a symbolic link."
                                                                        : "It is not a regular file.";
        ::CloseHandle(file);
        return FileLock::Unavailable;
    }
    OVERLAPPED at{};
    // Takes an exclusive lock on byte 0 and fails at once instead of waiting. On success the
    // handle is deliberately left open. ERROR_LOCK_VIOLATION means another holder has the lock.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return FileLock::Taken;
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION)
        return FileLock::HeldElsewhere;
    reason = ErrorText(static_cast<int>(error));
    return FileLock::Unavailable;
}

}  // namespace platform
