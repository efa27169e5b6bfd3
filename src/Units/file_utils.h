#pragma once
// The manifest entry record, digest texts, and the text conversions every path goes through.
//
// Text is UTF-8 throughout the launcher. `from_utf8` and `to_utf8` keep the limits of fixed
// conversion buffers (8192 UTF-16 code units, 4096 bytes), the limits launchers of this
// manifest format share: a longer path is reported with a warning box and cut, so servers that
// publish such paths see the same behaviour everywhere.

#include "Units/ProblemReporter.h"
#include "rules/DigestText.h"
#include "rules/EntryPath.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One manifest entry. A default record (empty path, size 0) is the end marker of the check and
// download lists.
struct File {
    bool critical = false;
    bool once = false;
    std::string path;             // relative to the game folder, folders separated by backslashes
    Digest hash{};                // MD5 of the uncompressed content
    std::int64_t size = 0;        // bytes of the compressed copy on the server
    std::uint64_t timestamp = 0;  // bit pattern of a double; larger is newer

    File() = default;
    // Converts `hashText` (its first 32 characters) into `hash`; raises "Invalid hash: ".
    File(bool critical, bool once, std::string path, std::string_view hashText, std::int64_t size,
         std::uint64_t timestamp);

    double timestamp_value() const;
};

// Set order: `path` in the user's collation with letter case ignored; paths that differ only in
// letter case are the same key. An empty path sorts first. Each comparison makes both keys: a
// long list is better sorted once by keys made once (as the manifest reader does).
bool file_less(const File& a, const File& b);
std::string file_sort_key(std::string_view path);
// file_sort_key(path) added to the end of `out`.
void append_file_sort_key(std::string& out, std::string_view path);

using FileSet = std::set<File, bool (*)(const File&, const File&)>;
inline FileSet make_file_set()
{
    return FileSet(&file_less);
}

// Fills `file.hash` from exactly 32 hexadecimal digits; raises "Invalid hash: " + text.
void parse_hash(File& file, std::string_view text);

// Decodes UTF-8 (invalid sequences become U+FFFD). A result of 8191 UTF-16 code units or more
// reports the "Too long: " warning; the result is then cut to 8191 code units.
std::string from_utf8(std::string_view text, ProblemReporter& problems = shown_boxes());
// from_utf8 without the warning: `tooLong` tells whether it is due (warn_too_long shows it).
std::string from_utf8_quiet(std::string_view text, bool& tooLong);
// The "Too long: " warning of the conversions.
void warn_too_long(std::string_view text, ProblemReporter& problems);
// Encodes for the wire. A result of 4095 bytes or more reports the "Too long: " warning; it is
// then cut to 4095 bytes, never inside a multi-byte sequence.
std::string to_utf8(std::string_view text, ProblemReporter& problems = shown_boxes());
