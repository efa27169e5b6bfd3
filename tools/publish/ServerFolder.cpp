/*
 * Implements the server folder's writes: every file is first written under a name from
 * temporary_for and then renamed onto its final name, so readers see the old file or the new one.
 * sweep_temporaries clears what an interrupted run left. remove_copy deletes a copy and the
 * emptied folders above it. FolderLock holds a flock on the folder for the whole publish.
 */
#include "ServerFolder.h"

#include "Compressor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace publish {

namespace {

constexpr std::string_view kTemporarySuffix = ".publish-tmp";

std::string in_quotes(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Compares path components, so "/srv/out" does not count as holding "/srv/outer".
bool inside(const fs::path& folder, const fs::path& path)
{
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

}  // namespace

fs::path temporary_for(const fs::path& file)
{
    fs::path temporary = file;
    temporary += kTemporarySuffix;
    return temporary;
}

std::size_t sweep_temporaries(const fs::path& serverDir)
{
    std::size_t removed = 0;
    std::error_code ec;
    // Any error while listing ends the sweep quietly; the count covers only what was removed so
    // far.
    for (fs::recursive_directory_iterator it(serverDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        // A file named exactly ".publish-tmp" is not swept, and a link with the suffix is left,
        // since only regular files qualify.
        if (name.size() > kTemporarySuffix.size() && name.ends_with(kTemporarySuffix) &&
            it->symlink_status(ec).type() == fs::file_type::regular) {
            std::error_code removeError;
            if (fs::remove(path, removeError))
                ++removed;
        }
    }
    return removed;
}

void write_file_atomically(const fs::path& file, const std::string& bytes)
{
    fs::path temporary = temporary_for(file);
    // O_TRUNC reuses a leftover temporary of the same name from scratch.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw PublishError("cannot create " + in_quotes(temporary) + ": " + std::strerror(errno));
    const char* data = bytes.data();
    size_t left = bytes.size();
    int error = 0;
    while (left > 0 && error == 0) {
        ssize_t n = ::write(fd, data, left);
        // A write interrupted by a signal is retried; a partial write advances data and left, and
        // the loop continues.
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    // fsync runs before the rename so the name never points at data that is not yet on disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // A close error counts only when no earlier error was recorded, so the first cause is
    // reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw PublishError("cannot write " + in_quotes(temporary) + ": " + std::strerror(error));
    }
    commit_temporary(file);
}

void commit_temporary(const fs::path& file)
{
    fs::path temporary = temporary_for(file);
    // rename replaces an existing file in one step, so readers never see the name missing.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw PublishError("cannot rename " + in_quotes(temporary) + " to " + in_quotes(file) + ": " +
                           std::strerror(error));
    }
}

bool has_content(const fs::path& file, const std::string& bytes)
{
    std::error_code ec;
    // A differing size returns false without reading the file.
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return content == bytes;
}

void sync_folder(const fs::path& folder)
{
    // A folder that cannot be opened is silently not synced.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

bool remove_copy(const fs::path& serverDir, const std::string& rel)
{
    fs::path copy = serverDir / (rel + ".bz2");
    std::error_code ec;
    // The parent is canonicalised so a link leading out of serverDir is caught before anything is
    // deleted.
    fs::path folder = fs::canonical(copy.parent_path(), ec);
    if (ec || !inside(serverDir, folder))
        return false;
    if (!fs::remove(folder / copy.filename(), ec) || ec)
        return false;
    // For rel "maps/a/x" this deletes maps/a/x.bz2, then maps/a if empty, then maps if empty. It
    // stops below serverDir, at the first folder that is not empty, or at any error.
    for (fs::path up = copy.parent_path(); up != serverDir && inside(serverDir, up); up = up.parent_path()) {
        if (!fs::is_empty(up, ec) || ec || !fs::remove(up, ec))
            break;
    }
    return true;
}

// LOCK_NB makes a second publish fail at once instead of waiting.
FolderLock::FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0)
        throw PublishError("cannot open the server folder " + in_quotes(folder) + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd_);
        if (error == EWOULDBLOCK)
            throw PublishError("another publish is writing into " + in_quotes(folder));
        throw PublishError("cannot lock " + in_quotes(folder) + ": " + std::strerror(error));
    }
}

// Closing the descriptor releases the flock.
FolderLock::~FolderLock()
{
    ::close(fd_);
}

}  // namespace publish
