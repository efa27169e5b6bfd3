#include "launcher/GameFolderLock.h"

#include "platform/core/Files.h"
#include "rules/DataDat.h"

#include <filesystem>

bool lock_game_folder(const std::string& launcherFolder, const std::string& runTarget)
{
    const std::filesystem::path dataFile = data_dat_path(launcherFolder, runTarget);
    std::error_code ec;
    std::filesystem::create_directories(dataFile.parent_path(), ec);
    const std::string path = (dataFile.parent_path() / "launcher.lock").string();
    return platform::LockForProcessLifetime(path) != platform::FileLock::HeldElsewhere;
}
