#pragma once
// What `bzip2 -dc` makes of a stream: whether it succeeds, and the bytes it writes. The
// reference the decoders are held to.

#include <filesystem>
#include <string>

namespace testsupport {

struct Bzip2Result {
    bool ok;
    std::string bytes;
};

// `scratch` is a folder the call may write its files to.
Bzip2Result Bzip2Dc(const std::filesystem::path& scratch, const std::string& stream);

}  // namespace testsupport
