#pragma once
// Finding the files of a game folder that go on the server.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

class Reporter;

struct GameFile {
    std::string rel;               // relative path with "/" between folders
    std::filesystem::path source;  // where to read it (a link's own path for a followed link)
    std::uint64_t size = 0;        // bytes of the content, for progress only
};

struct ScanRules {
    std::vector<std::string> exclude;  // globs of relative paths left out
    std::string skip;                  // one relative path left out (the launcher's own build)
};

struct ScanResult {
    std::vector<GameFile> files;        // in no particular order
    std::vector<std::string> problems;  // files that cannot be published, one text each
};

// Walks the folder (given in canonical form). Regular files are taken; a link is followed
// when it leads to a regular file inside the folder, any other link, and anything that is
// neither file nor folder, is skipped with a warning. A folder that cannot be listed throws
// PublishError, since publishing part of a game would break every player's copy.
ScanResult scan_game_folder(const std::filesystem::path& gameDir, const ScanRules& rules, Reporter& reporter);

}  // namespace publish
