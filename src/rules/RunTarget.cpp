/*
 * Checks that a run target stays inside the launcher's folder, then joins it to that folder with
 * "/" separators.
 */
#include "rules/RunTarget.h"

#include "rules/EntryPath.h"

namespace {

bool has_control_character(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string run_target_problem(std::string_view target)
{
    const std::string text(target);
    if (target.empty())
        return "the run target is empty";
    // A leading separator, or a drive such as "C:", makes the target absolute.
    if (target[0] == '/' || target[0] == '\\' || (target.size() >= 2 && target[1] == ':' && is_ascii_letter(target[0])))
        return "the run target must be relative to the launcher's folder: " + text;
    // A trailing separator names a folder, not a file.
    if (target.back() == '/' || target.back() == '\\')
        return "the run target must name a file, not a folder: " + text;
    if (has_control_character(target))
        return "the run target contains control characters: " + text;
    if (has_dot_dot_part(target))
        return "the run target must not contain a \"..\" part: " + text;
    return {};
}

std::string game_executable_path(std::string_view launcherFolder, std::string_view target)
{
    std::string path(launcherFolder);
    // With folder "/opt/game/" and target "bin\run" the result is "/opt/game/bin/run".
    for (const char c : target)
        path += c == '\\' ? '/' : c;
    return path;
}
