#pragma once
// Lays out an update server's folder by hand: files.xml and one .bz2 copy per entry, with
// control over what each entry claims (for tests of bad servers).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct Published {
    std::string path;     // manifest path, backslashes
    std::string content;  // what the game file holds
    bool critical = false;
    bool once = false;
    double timestamp = 1.0;
    std::string claimedMd5;      // empty: the content's digest
    bool copy = true;            // write the .bz2 copy
    std::int64_t sizeError = 0;  // added to the copy's size in files.xml (a wrong size)
};

// Writes the copies and files.xml into `root`; `self` (when not empty) is the launcher's entry.
void PublishFolder(const std::filesystem::path& root, const std::vector<Published>& files,
                   const std::string& selfXml = {});
std::string ManifestXml(const std::vector<Published>& files, const std::string& selfXml = {});
// The .bz2 copies of `files`, in order (compressed once per content for the whole test run).
std::vector<std::string> Copies(const std::vector<Published>& files);
std::string CopyPath(const std::string& manifestPath);  // "a\\b.txt" -> "a/b.txt.bz2"

}  // namespace testsupport
