#pragma once
// Which relative paths a manifest can carry, how they are written there, and how the
// command line's globs pick files. Relative paths inside the publisher always use "/";
// the manifest form with "\" is made only when an entry is written.

#include "rules/EntryPath.h"  // path_problem, self_path_problem, manifest_path, rel_from_manifest

#include <string>
#include <string_view>
#include <vector>

namespace publish {

// fnmatch without FNM_PATHNAME: "*" also crosses "/", so "*.exe" matches at any depth.
bool matches_any(const std::vector<std::string>& globs, std::string_view rel);

// Paths the launcher would take for the same file give the same key: letter case and
// Unicode normalisation are folded. Only valid UTF-8 may be passed.
std::string collision_key(std::string_view rel);

// Problems with a set of relative paths as a whole: two paths that the launcher would
// take for one file, and copies that would need a folder of the same name as a file on
// the server. One text per problem, naming the paths.
std::vector<std::string> find_conflicts(const std::vector<std::string>& rels);

}  // namespace publish
