#pragma once
// One publish: a game folder becomes the folder an update server serves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace publish {

class Reporter;

struct PublishOptions {
    std::filesystem::path gameDir;
    std::filesystem::path serverDir;
    std::vector<std::string> critical;  // globs of relative paths ("/" separators)
    std::vector<std::string> once;
    std::vector<std::string> exclude;
    std::optional<std::filesystem::path> self;    // the launcher build to announce
    std::optional<std::filesystem::path> script;  // given on the command line: must exist
    std::filesystem::path defaultScript;          // otherwise this one, when it exists
    unsigned jobs = 1;                            // compressing threads
};

struct PublishSummary {
    std::size_t files = 0;          // entries in the manifest, the launcher's own included
    std::uint64_t sourceBytes = 0;  // content of those files
    std::uint64_t copyBytes = 0;    // their compressed copies
    std::size_t recompressed = 0;
    std::size_t unchanged = 0;
    std::size_t removed = 0;  // entries of the earlier manifest that are gone
    double seconds = 0;
};

// Throws PublishError when nothing (or, after the copies were renamed into place, not the
// manifest) could be published; the server folder then still serves the earlier publish.
PublishSummary publish(const PublishOptions& options, Reporter& reporter);

}  // namespace publish
