/*
 * Matches relative paths against the exclude globs with fnmatch and checks them against each
 * other. collision_key folds each path with GLib's Unicode normalisation and case folding.
 * find_conflicts uses those keys to report paths the launcher would merge, then checks each folder
 * prefix against the names of copies and the reserved server files.
 */
#include "PathRules.h"

#include <fnmatch.h>
#include <glib.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace publish {

namespace {

// Copies live beside these two in the server folder, so no game folder may take their names.
constexpr std::string_view kReservedNames[] = {"files.xml", "download.php"};

std::string in_quotes(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

}  // namespace

bool matches_any(const std::vector<std::string>& globs, std::string_view rel)
{
    std::string path(rel);
    for (const std::string& glob : globs)
        if (fnmatch(glob.c_str(), path.c_str(), 0) == 0)
            return true;
    return false;
}

std::string collision_key(std::string_view rel)
{
    auto gfree = [](gchar* p) { g_free(p); };
    std::unique_ptr<gchar, decltype(gfree)> normal(
        g_utf8_normalize(rel.data(), static_cast<gssize>(rel.size()), G_NORMALIZE_ALL), gfree);
    if (!normal)
        return std::string(rel);
    std::unique_ptr<gchar, decltype(gfree)> folded(g_utf8_casefold(normal.get(), -1), gfree);
    return folded ? std::string(folded.get()) : std::string(normal.get());
}

std::vector<std::string> find_conflicts(const std::vector<std::string>& rels)
{
    std::vector<std::string> problems;

    std::unordered_map<std::string, std::string> byKey;
    for (const std::string& rel : rels) {
        // The first path for a key stays in the map, and each later one is reported against it.
        // For example, "Data/A.txt" and "data/a.TXT" give one problem.
        auto [it, inserted] = byKey.emplace(collision_key(rel), rel);
        if (!inserted)
            problems.push_back(in_quotes(it->second) + " and " + in_quotes(rel) +
                               " differ only in letter case or Unicode form; the launcher "
                               "takes them for one file");
    }

    // Every copy is "<path>.bz2"; a folder on the server must not carry the name of a copy
    // or of the manifest and the script beside them.
    std::unordered_map<std::string, std::string> copies;
    for (const std::string& rel : rels)
        copies.emplace(rel + ".bz2", rel);
    for (std::string_view reserved : kReservedNames)
        copies.emplace(std::string(reserved), std::string());
    std::unordered_set<std::string> reported;
    for (const std::string& rel : rels) {
        // Each prefix ending at a slash is checked, so "a/b/c" checks "a" and "a/b". Files "data"
        // and "data.bz2/f" clash at "data.bz2".
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            std::string folder = rel.substr(0, slash);
            auto it = copies.find(folder);
            // Each folder is reported once, however many paths lie under it.
            if (it == copies.end() || !reported.insert(folder).second)
                continue;
            if (it->second.empty())
                problems.push_back("the folder " + in_quotes(folder) + " (holding " + in_quotes(rel) +
                                   ") would take the name of the server's " + in_quotes(folder));
            else
                problems.push_back("the copy of " + in_quotes(it->second) + " and the folder of " + in_quotes(rel) +
                                   " would both be named " + in_quotes(folder) + " on the server");
        }
    }
    return problems;
}

}  // namespace publish
