#pragma once
// One launcher per game folder: two runs in the same folder would race on its files.

#include <string>

// Takes the advisory lock on "launcher.lock" beside data.dat and keeps it for the life of the
// process. False only when another process holds it; a folder where no lock file can be made
// does not stop the launcher.
bool lock_game_folder(const std::string& launcherFolder, const std::string& runTarget);
