#include "PathRules.h"

#include <fnmatch.h>
#include <glib.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace publish {

namespace {

// The launcher cuts longer paths when it converts them (to 4094 bytes of UTF-8); the
// copy's name carries ".bz2" on top.
constexpr size_t maxPathBytes = 4090;

// Copies live beside these two in the server folder, so no game folder may take their names.
constexpr std::string_view reservedNames[] = {"files.xml", "download.php"};

std::string in_quotes(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

bool is_control(gunichar c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// An empty, "." or ".." part would name something other than a file below the folder.
bool has_bad_part(std::string_view rel)
{
    size_t start = 0;
    while (true) {
        size_t end = rel.find('/', start);
        std::string_view part = rel.substr(start, end == std::string_view::npos ? rel.npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

std::string manifest_path(std::string_view rel)
{
    std::string out(rel);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::string path_problem(std::string_view rel)
{
    if (rel.empty())
        return "the path is empty";
    if (!g_utf8_validate(rel.data(), static_cast<gssize>(rel.size()), nullptr))
        return "the name is not valid UTF-8";
    if (rel.size() > maxPathBytes)
        return "the path is longer than " + std::to_string(maxPathBytes) + " bytes";
    for (const char* p = rel.data(); p < rel.data() + rel.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        // "\" is the manifest's folder separator, "*" separates names in a batch request,
        // ":" would read as a drive on the launcher's side.
        if (c == '\\')
            return "the name holds a backslash";
        if (c == ':')
            return "the name holds a colon";
        if (c == '*')
            return "the name holds an asterisk";
        if (is_control(c))
            return "the name holds a control character";
    }
    if (has_bad_part(rel))
        return "the path has an empty, \".\" or \"..\" part";
    return {};
}

std::string self_path_problem(std::string_view rel)
{
    std::string problem = path_problem(rel);
    if (!problem.empty())
        return problem;
    for (char c : std::string_view("\"%&|<>^"))
        if (rel.find(c) != std::string_view::npos)
            return std::string("the launcher refuses to update itself from a name holding ") + c;
    return {};
}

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
    for (std::string_view reserved : reservedNames)
        copies.emplace(std::string(reserved), std::string());
    std::unordered_set<std::string> reported;
    for (const std::string& rel : rels) {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            std::string folder = rel.substr(0, slash);
            auto it = copies.find(folder);
            if (it == copies.end() || !reported.insert(folder).second)
                continue;
            if (it->second.empty())
                problems.push_back("the folder " + in_quotes(folder) + " (holding " + in_quotes(rel) +
                                   ") would take the name of the server's " + in_quotes(folder));
            else
                problems.push_back("the copy of " + in_quotes(it->second) + " and the folder of " +
                                   in_quotes(rel) + " would both be named " + in_quotes(folder) +
                                   " on the server");
        }
    }
    return problems;
}

std::optional<std::string> rel_from_manifest(std::string_view manifestPath)
{
    std::string rel(manifestPath);
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    if (rel.find('\0') != std::string::npos || has_bad_part(rel))
        return std::nullopt;
    return rel;
}

} // namespace publish
