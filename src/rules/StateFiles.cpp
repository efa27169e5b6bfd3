/*
 * Recognises the files a launcher keeps for itself by their names. Paths are first folded the way
 * Windows compares them: ASCII case, trailing dots and blanks, and "." and empty parts make no
 * difference. They are then compared with data.dat, launcher.lock and the update scripts. The
 * launcher's check looks for data.dat and the lock in the run target's folder and for the scripts
 * at the top. The publisher's check has no run target, so it tests only the base name and also
 * spots temporary copies.
 */
#include "rules/StateFiles.h"

#include "platform/core/Files.h"
#include "rules/EntryPath.h"

#include <array>

namespace {

constexpr std::string_view kDataDat = "data.dat";
constexpr std::string_view kLock = "launcher.lock";
constexpr std::array<std::string_view, 2> kUpdateScripts = {"update.sh", "update.bat"};
constexpr std::string_view kTemporaryMark = ".part-";

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One name as Windows compares it: ASCII case folded, trailing dots and blanks dropped.
std::string folded_name(std::string_view name)
{
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    std::string out;
    out.reserve(name.size());
    for (const char c : name)
        out += lower_ascii(c);
    return out;
}

// The path's names, folded, joined with "\"; "." and empty parts left out.
std::string folded_path(std::string_view path)
{
    std::string out;
    std::size_t start = 0;
    // The loop runs once past a trailing separator so the last part is handled; "Game\./DATA.DAT.
    // " becomes "game\data.dat".
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty())
                out += '\\';
            out += folded_name(part);
        }
        start = end + 1;
    }
    return out;
}

std::string_view base_name_of(std::string_view rel)
{
    const std::size_t slash = rel.find_last_of('/');
    return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

bool is_letter_or_digit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".NAME.part-XXXXXX", the form of a run's temporary copy of NAME.
bool is_temporary_copy(std::string_view name)
{
    const std::size_t mark = name.rfind(kTemporaryMark);
    // A mark at position 2 or later leaves at least one character of NAME between the leading dot
    // and ".part-".
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2)
        return false;
    const std::string_view unique = name.substr(mark + kTemporaryMark.size());
    if (unique.size() != platform::kTemporaryUniqueLength)
        return false;
    for (const char c : unique)
        if (!is_letter_or_digit(c))
            return false;
    return true;
}

}  // namespace

bool names_launcher_state_file(std::string_view path, std::string_view runTarget)
{
    const std::string entry = folded_path(path);
    // With run target "Bin\game.exe" the folder is "bin\", so the entry must fold to
    // "bin\data.dat" or "bin\launcher.lock".
    std::string folder = folded_path(folder_part(runTarget));
    if (!folder.empty())
        folder += '\\';
    if (entry == folder + std::string(kDataDat) || entry == folder + std::string(kLock))
        return true;
    // Update scripts count only at the top level, whatever the run target.
    for (const std::string_view script : kUpdateScripts)
        if (entry == script)
            return true;
    return false;
}

std::string launcher_file_kind(std::string_view rel)
{
    const std::string_view name = base_name_of(rel);
    const std::string folded = folded_name(name);
    if (folded == kDataDat)
        return "a launcher's data.dat";
    if (folded == kLock)
        return "a launcher's lock";
    // A base name as long as the whole path means there was no "/", so the entry is at the top.
    if (name.size() == rel.size())
        for (const std::string_view script : kUpdateScripts)
            if (folded == script)
                return "a launcher's update script";
    // The unfolded name is tested, so the ".part-" mark and its suffix are matched as written.
    if (is_temporary_copy(name))
        return "a launcher's temporary copy";
    return {};
}
