#pragma once
// Starting the game: a process of its own, detached from the launcher so that closing the
// launcher never ends the game.

#include <string>
#include <vector>

enum class GameStart { Started, AlreadyRunning, Failed };

// Starts the executable at `path` as it stands (no shell, no arguments), in a session of its
// own, with the launcher's current folder as its working folder and no descriptor of the
// launcher's but the standard streams. A program at that path that is running already (as
// this user can see) is not started a second time. The game inherits the launcher's
// environment but for the variables named in `notPassedOn`.
GameStart start_game_detached(const std::string& path, const std::vector<std::string>& notPassedOn = {});

// Whether a process this user can see runs the executable file at `path` (the same file, not
// only the same name). A script's process runs its interpreter, so scripts are never found.
bool executable_running(const std::string& path);
