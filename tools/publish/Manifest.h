#pragma once
// The manifest files.xml as the publisher writes it and reads it back on the next publish.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace publish {

struct ManifestEntry {
    std::string path;                        // manifest form, "\" between folders, UTF-8
    std::uint64_t size = 0;                  // bytes of the .bz2 copy
    std::string hash;                        // MD5 of the content, 32 lower-case hex digits
    std::optional<std::uint64_t> timestamp;  // bit pattern of a double
    bool critical = false;
    bool once = false;
};

struct Manifest {
    std::optional<ManifestEntry> self;   // only path, size and hash are written
    std::vector<ManifestEntry> entries;  // written in the order given
};

// Timestamps are seconds since the Unix epoch as a double; the manifest carries the double's
// bits (rules/ManifestFormat.h).
double timestamp_seconds(std::uint64_t bits);
std::uint64_t timestamp_bits(double seconds);

// The complete text of files.xml.
std::string manifest_xml(const Manifest& manifest);

// What an earlier manifest said about one copy.
struct PublishedCopy {
    std::string hash;                   // lower-cased; empty when it was not 32 hex digits
    std::optional<std::uint64_t> size;  // nothing when missing or not a plain number
    std::optional<std::uint64_t> timestamp;
    bool usable() const { return !hash.empty() && size.has_value(); }
};

struct PreviousManifest {
    // Keyed by manifest path; the self entry is among them. The first entry for a path wins,
    // as in the launcher.
    std::map<std::string, PublishedCopy> copies;
    // The newest timestamp found, as seconds; nothing when there was none.
    std::optional<double> newest;
    // Paths whose timestamp no launcher accepts: their copies are not trusted.
    std::vector<std::string> unfitTimestamps;
};

// Reads an earlier files.xml. A missing file gives an empty result; a file that cannot be
// read or parsed throws PublishError with the parser's reason.
PreviousManifest read_previous_manifest(const std::filesystem::path& file);

}  // namespace publish
