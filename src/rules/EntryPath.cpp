#include "rules/EntryPath.h"

#include "platform/core/Files.h"
#include "platform/core/Utf.h"

namespace {

// The launcher cuts longer paths when it converts them (to 4094 bytes of UTF-8); the copy's
// name carries ".bz2" on top.
constexpr std::size_t kMaxPublishedPathBytes = 4090;

// The update script puts the own path between single quotes for /bin/sh; these characters are
// refused as well, so that no shell (and no other command interpreter) reads them as syntax.
constexpr std::string_view kOwnPathRefused = "\"%&|<>^'";

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// An empty, "." or ".." part would name something other than a file below the folder.
bool has_bad_part(std::string_view rel)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t end = rel.find('/', start);
        const std::string_view part = rel.substr(start, end == std::string_view::npos ? rel.npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

}  // namespace

bool has_dot_dot_part(std::string_view path)
{
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/')
            continue;
        if (path.substr(partStart, i - partStart) == "..")
            return true;
        partStart = i + 1;
    }
    return false;
}

bool is_safe_relative_path(std::string_view path)
{
    if (path.empty() || path.front() == '\\' || path.front() == '/')
        return false;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == ':')
            return false;
    }
    return !has_dot_dot_part(path);
}

std::string own_path_problem(std::string_view path)
{
    if (!is_safe_relative_path(path))
        return "the launcher refuses it as an entry path";
    const std::size_t at = path.find_first_of(kOwnPathRefused);
    if (at != std::string_view::npos)
        return std::string("the launcher refuses to update itself from a name holding ") + path[at];
    return {};
}

std::string to_native_path(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string shown_path(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\' || c == '/')
            c = platform::kFolderSeparator;
    return out;
}

std::string folder_part(std::string_view path)
{
    const auto pos = path.find_last_of("\\/:");
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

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
    if (!platform::IsValidUtf8(rel) || rel.find('\0') != std::string_view::npos)
        return "the name is not valid UTF-8";
    if (rel.size() > kMaxPublishedPathBytes)
        return "the path is longer than " + std::to_string(kMaxPublishedPathBytes) + " bytes";
    for (std::size_t i = 0; i < rel.size();) {
        const platform::Utf8Char ch = platform::DecodeUtf8(rel, i);
        const char32_t c = ch.code;
        i += ch.length;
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
    // Whatever the checks above let through, a launcher must accept it.
    if (!is_safe_relative_path(manifest_path(rel)))
        return "the launcher refuses the path";
    return {};
}

std::string self_path_problem(std::string_view rel)
{
    std::string problem = path_problem(rel);
    if (!problem.empty())
        return problem;
    return own_path_problem(manifest_path(rel));
}

std::optional<std::string> rel_from_manifest(std::string_view manifestPath)
{
    std::string rel = to_native_path(manifestPath);
    if (rel.find('\0') != std::string::npos || has_bad_part(rel))
        return std::nullopt;
    return rel;
}
