#include "launcher/GameFolderLock.h"

#include "rules/DataDat.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

bool lockGameFolder(const std::string& launcherFolder, const std::string& runTarget)
{
    const std::filesystem::path dataFile = data_dat_path(launcherFolder, runTarget);
    std::error_code ec;
    std::filesystem::create_directories(dataFile.parent_path(), ec);
    const std::string path = (dataFile.parent_path() / "launcher.lock").string();
    // Never closed: the lock lasts until the process ends, however it ends. Not inherited by the
    // update script or the game, so a new build can take it once this process is gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    ::close(fd);
    return error != EWOULDBLOCK;
}
