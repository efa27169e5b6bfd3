#pragma once
// The paths a manifest entry may carry: what the launcher accepts, what the publisher writes
// (never anything the launcher would refuse), and the stricter rule for the launcher's own
// entry. Manifest paths separate folders with "\"; the file system gets "/".

#include <optional>
#include <string>
#include <string_view>

// A manifest path the launcher may write: not empty, not absolute, no drive or other ":" part,
// no ".." folder part (with "\" or "/" as separators), no control character.
bool is_safe_relative_path(std::string_view path);
// True when one of the parts between "\" and "/" separators is exactly "..".
bool has_dot_dot_part(std::string_view path);

// Why the launcher refuses to update itself from the manifest path `path`, or an empty text.
// Its update script quotes the path for a shell, so a few more characters are out.
std::string own_path_problem(std::string_view path);
inline bool own_path_allowed(std::string_view path)
{
    return own_path_problem(path).empty();
}

// "a\b\c.txt" -> "a/b/c.txt": manifest paths keep their backslashes until the file system.
std::string to_native_path(std::string_view path);
// Everything up to and including the last "\", "/" or ":"; empty when there is none.
std::string folder_part(std::string_view path);
// A manifest path as a player reads it, in the status line or a box: with the separator of the
// player's system ("a/b/c.txt" on Linux, "a\b\c.txt" on Windows).
std::string shown_path(std::string_view path);

// --- The publisher's side: relative paths with "/", as found in a game folder. ---

// The manifest form of a relative path: every "/" becomes "\".
std::string manifest_path(std::string_view rel);
// Why the relative path cannot be published, or an empty text when it can. Stricter than the
// launcher: a name must be UTF-8 and short enough for the launcher's conversions, and hold no
// "\" (the manifest's separator) or "*" (the batch request's).
std::string path_problem(std::string_view rel);
// The same for the launcher's own entry: also what the launcher refuses to update itself from.
std::string self_path_problem(std::string_view rel);
// The "/" form of a path read back from an earlier manifest, or nothing when following it
// could lead outside the server folder (absolute, "..", empty parts).
std::optional<std::string> rel_from_manifest(std::string_view manifestPath);
