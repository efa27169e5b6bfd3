#include "desktop/GameStart.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string_view>

bool executable_running(const std::string& path)
{
    struct stat game {};
    if (::stat(path.c_str(), &game) != 0)
        return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process of another user, or one that has ended, cannot be looked at: not ours.
        struct stat running {};
        if (::stat((entry.path() / "exe").c_str(), &running) == 0 && running.st_dev == game.st_dev &&
            running.st_ino == game.st_ino)
            return true;
    }
    return false;
}

namespace {

// The process's environment without the variables named in `left`.
std::vector<char*> environment_without(const std::vector<std::string>& left)
{
    std::vector<char*> kept;
    for (char** v = environ; *v; ++v) {
        const std::string_view entry(*v);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(left.begin(), left.end(), name) == left.end())
            kept.push_back(*v);
    }
    kept.push_back(nullptr);
    return kept;
}

}  // namespace

GameStart start_game_detached(const std::string& path, const std::vector<std::string>& notPassedOn)
{
    if (executable_running(path))
        return GameStart::AlreadyRunning;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launcher's descriptors (the folder lock above all) must not live on in the game.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The game starts as from the desktop: no blocked signals, none ignored that the launcher
    // ignores for itself (a broken pipe under curl).
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    std::vector<char*> environment = environment_without(notPassedOn);
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environment.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? GameStart::Started : GameStart::Failed;
}
