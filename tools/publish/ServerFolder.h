#pragma once
// Writing into the server folder so that a running web server never hands out a
// half-written file: everything goes to a temporary name beside its final one and is
// renamed into place.

#include <filesystem>
#include <string>

namespace publish {

// The temporary name used for a file while it is written. It never ends in ".bz2", so it
// cannot be taken for a copy; leftovers of an interrupted publish are swept on the next one.
std::filesystem::path temporary_for(const std::filesystem::path& file);

// Removes leftover temporaries under the folder; returns how many there were.
std::size_t sweep_temporaries(const std::filesystem::path& serverDir);

// Writes the bytes to file through a temporary, flushed to disk before the rename.
void write_file_atomically(const std::filesystem::path& file, const std::string& bytes);

// Renames the temporary of file onto file.
void commit_temporary(const std::filesystem::path& file);

// True when the file exists and holds exactly these bytes.
bool has_content(const std::filesystem::path& file, const std::string& bytes);

// Flushes everything written so far under the folder to disk.
void sync_folder(const std::filesystem::path& folder);

// Deletes serverDir/rel.bz2 and then every folder above it that became empty, up to
// serverDir. Refuses to act when the copy's folder is not really inside serverDir (a link
// leading out). Returns whether a copy was deleted.
bool remove_copy(const std::filesystem::path& serverDir, const std::string& rel);

// Holds an exclusive lock on the server folder for the publish, so two publishes cannot
// interleave their copies and manifests.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace publish
