#pragma once
// One launcher per game folder: two runs in the same folder would race on its files.

#include <optional>
#include <string>

enum class GameFolderLock { Taken, HeldElsewhere, Unavailable };

// Takes the advisory lock on "launcher.lock" beside data.dat and keeps it for the life of the
// process. HeldElsewhere: another launcher runs in the folder. Unavailable: no lock can be
// taken there (a folder or a link at launcher.lock, an unwritable folder...); a launcher that
// went on without it could not tell whether it is alone, so the caller stops and shows
// `reason`, which names the lock file and the cause.
GameFolderLock lock_game_folder(const std::string& launcherFolder, const std::string& runTarget, std::string& reason);

// The launcher's start: takes the lock for the launcher's own settings, or shows the box that
// says why it cannot and gives the exit code to end with (0: another launcher runs there, which
// is no failure; 1: no lock can be taken). Nothing is touched when it stops.
std::optional<int> lock_game_folder_or_say_why();
