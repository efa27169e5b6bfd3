#include "platform/core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

const char kFolderSeparator = '/';
namespace {

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes all of `bytes` to `fd`; the count written, `error` set when it is short.
std::size_t WriteAll(int fd, const char* data, std::size_t size, int& error)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = w < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    return done;
}

}  // namespace

std::string ErrorText(int error)
{
    return std::strerror(error);
}

bool IsFileInUse(int error)
{
    return error == ETXTBSY;
}

std::string FileFailure::Describe(const std::string& path) const
{
    return "Cannot " + std::string(step) + " file \"" + path + "\". " + ErrorText(error);
}

PathKind KindOfPath(const std::string& path, bool followLink)
{
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

TPathLookup::TPathLookup(std::string root) : root_(std::move(root))
{}

TPathLookup::~TPathLookup()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

void TPathLookup::Enter(std::string_view folder)
{
    if (entered_ && folder == folder_)
        return;
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    folder_.assign(folder);
    entered_ = true;
    scratch_.assign(root_).append(folder_);
    // O_PATH: only a place to look up names from, which needs no read permission on it.
    const int fd = ::open(scratch_.empty() ? "." : scratch_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    handle_ = fd;
    // A folder that is missing, or a file where a folder would be, holds nothing. Any other
    // failure (permissions, no descriptors left) leaves each path to be looked up whole.
    folderMissing_ = fd == -1 && (errno == ENOENT || errno == ENOTDIR);
}

PathKind TPathLookup::Kind(std::string_view relative)
{
    const std::size_t slash = relative.rfind('/');
    const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    Enter(relative.substr(0, nameAt));
    if (folderMissing_)
        return PathKind::Missing;
    const std::string_view name = relative.substr(nameAt);
    struct stat st {};
    int result = 0;
    if (handle_ != -1 && !name.empty()) {
        scratch_.assign(name);
        result = ::fstatat(static_cast<int>(handle_), scratch_.c_str(), &st, 0);
    } else {
        scratch_.assign(root_).append(relative);
        result = ::stat(scratch_.c_str(), &st);
    }
    if (result != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool PathExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

int MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::vector<FolderEntry> ListFolder(const std::string& path)
{
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const bool regular = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        entries.push_back({std::string(name), regular});
    }
    ::closedir(dir);
    return entries;
}

FileFailure ReadFileBlocks(const std::string& path, std::size_t blockSize,
                           const std::function<void(const char*, std::size_t)>& sink)
{
    // Opening a pipe for reading would wait for a writer: open without waiting, and read only a
    // regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {"open", errno};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {"open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    }
    std::unique_ptr<char[]> buffer(new char[blockSize]);
    FileFailure failure;
    for (;;) {
        const ssize_t r = ::read(fd, buffer.get(), blockSize);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            failure = {"read", errno};  // part of a file would pass for the whole
        if (r <= 0)
            break;
        sink(buffer.get(), static_cast<std::size_t>(r));
    }
    ::close(fd);
    return failure;
}

FileFailure WriteWholeFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {"create", errno};
    int error = 0;
    WriteAll(fd, bytes.data(), bytes.size(), error);
    ::close(fd);
    return error ? FileFailure{"write", error} : FileFailure{};
}

FileFailure WriteFreshFile(const std::string& path, std::string_view bytes, bool executable)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return {"replace", errno};
    const mode_t mode = executable ? 0700 : 0600;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return {"create", errno};
    int error = 0;
    WriteAll(fd, bytes.data(), bytes.size(), error);
    ::fchmod(fd, mode);  // whatever the umask took away
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error ? FileFailure{"write", error} : FileFailure{};
}

void MakeExecutable(const std::string& path)
{
    ::chmod(path.c_str(), 0755);
}

// ---- TReadOnlyFile ------------------------------------------------------------------------

TReadOnlyFile::TReadOnlyFile(const std::string& path)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer; it only matters for what is no
    // regular file, which is never read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    handle_ = fd;
    struct stat st {};
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

bool TReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(static_cast<int>(handle_), p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---- OutputFile --------------------------------------------------------------------------

int OutputFile::Create(const std::string& target, bool executable)
{
    Discard();
    // A file that is there but cannot be written (a running program, a folder in its place)
    // is the "file in use" case; finding it before the download keeps the old copy untouched.
    mode_t mode = executable ? 0755 : 0644;
    bool replacing = false;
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
            replacing = true;
        }
        // Anything else (a link, say) is replaced by the rename, never written through.
    }

    // Made with its mode, so that a new file costs no further call; the umask applies, as to any
    // file a program makes. A replaced file's own permissions are carried over exactly.
    const std::string prefix = FolderOf(target) + "." + BaseName(target) + ".part-";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix + TemporaryUniquePart();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    if (replacing)
        ::fchmod(fd, mode);
    handle_ = fd;
    tempPath_ = std::move(temp);
    targetPath_ = target;
    return 0;
}

bool OutputFile::IsOpen() const
{
    return handle_ >= 0;
}

std::size_t OutputFile::Write(const char* data, std::size_t size, int& error)
{
    return WriteAll(static_cast<int>(handle_), data, size, error);
}

void OutputFile::Close()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

int OutputFile::Commit()
{
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0)
        return errno;
    if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
        return errno;
    tempPath_.clear();
    targetPath_.clear();
    return 0;
}

void OutputFile::Discard()
{
    Close();
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    targetPath_.clear();
}

// ---- locks -------------------------------------------------------------------------------

FileLock LockForProcessLifetime(const std::string& path, std::string& reason)
{
    // Never closed: the lock lasts until the process ends, however it ends. Not inherited by
    // the update script or the game, so a new build can take it once this process is gone.
    // O_NONBLOCK: a FIFO planted at the path must not hang the start.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        reason = error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? "It is a symbolic link."
                                                                                              : ErrorText(error);
        return FileLock::Unavailable;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        reason = "It is not a regular file.";
        ::close(fd);
        return FileLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return FileLock::Taken;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return FileLock::HeldElsewhere;
    reason = ErrorText(error);
    return FileLock::Unavailable;
}

}  // namespace platform
