#pragma once
// Reading game files: their MD5 digest, and their bzip2 copy written as a stream, so that
// no file is ever held whole in memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace publish {

// A failure the admin has to act on; the text names the file or argument concerned.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Told the number of bytes read after every block.
using ReadProgress = std::function<void(std::uint64_t)>;

// MD5 of the file's content as 32 lower-case hexadecimal digits.
std::string file_md5(const std::filesystem::path& source, const ReadProgress& progress);

struct CopyResult {
    std::string md5;             // of the content that went into the copy
    std::uint64_t copySize = 0;  // bytes of the bzip2 copy
};

// Writes the bzip2 copy (block size 9) of source to target, creating or replacing target
// but not its folders. The digest is taken from the very bytes compressed, so a file that
// changes while it is read still gets a copy that matches its digest.
CopyResult write_bzip2_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                            const ReadProgress& progress);

}  // namespace publish
