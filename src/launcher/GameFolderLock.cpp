/*
 * Turns the platform's process-lifetime file lock on launcher.lock, beside data.dat, into the
 * one-launcher-per-folder rule. lock_game_folder_or_say_why wraps lock_game_folder for start-up,
 * turning each outcome into carrying on or into a message box and an exit code.
 */
#include "launcher/GameFolderLock.h"

#include "launcher/Settings.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "rules/DataDat.h"

#include <filesystem>

GameFolderLock lock_game_folder(const std::string& launcherFolder, const std::string& runTarget, std::string& reason)
{
    const std::filesystem::path dataFile = data_dat_path(launcherFolder, runTarget);
    std::error_code ec;
    // The data.dat folder may not exist yet on a first run; a failure to create it is ignored here
    // and left for the lock attempt below to report.
    std::filesystem::create_directories(dataFile.parent_path(), ec);
    const std::string path = (dataFile.parent_path() / "launcher.lock").string();
    std::string cause;
    switch (platform::LockForProcessLifetime(path, cause)) {
    case platform::FileLock::Taken:
        return GameFolderLock::Taken;
    case platform::FileLock::HeldElsewhere:
        return GameFolderLock::HeldElsewhere;
    case platform::FileLock::Unavailable:
        break;
    }
    // Only the Unavailable case fills `reason`: the lock path in quotes, then the platform's
    // cause.
    reason = "Cannot lock the game folder with \"" + path + "\". " + cause;
    return GameFolderLock::Unavailable;
}

std::optional<int> lock_game_folder_or_say_why()
{
    std::string reason;
    switch (lock_game_folder(platform::ExecutableFolder(), launcherSettings.runTarget, reason)) {
    case GameFolderLock::Taken:
        return std::nullopt;
    case GameFolderLock::HeldElsewhere:
        platform::MessageBox("The launcher is already running.", platform::ApplicationTitle(), platform::BoxIcon::Info);
        return 0;
    case GameFolderLock::Unavailable:
        break;
    }
    platform::MessageBox(reason, platform::ApplicationTitle(), platform::BoxIcon::Error);
    return 1;
}
