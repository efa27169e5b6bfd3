#pragma once
// The run target: the game executable, given relative to the launcher's folder. The launcher
// starts it from there and keeps data.dat in its folder, so it must not lead out of it.

#include <string>
#include <string_view>

// Why `target` cannot be the run target, or an empty text.
std::string run_target_problem(std::string_view target);

// The game executable: `launcherFolder` (ending with "/") followed by `target` with "/" for
// every "\".
std::string game_executable_path(std::string_view launcherFolder, std::string_view target);
