// The parts of TempDir that differ by system: a fresh folder, and odd files.

#include "support/TempDir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir(const std::string& prefix)
{
    // The six trailing X characters are the template mkdtemp needs; it overwrites them in place
    // through pattern.data(), so pattern names the created folder only once the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

void MakeOddFile(const std::filesystem::path& path, OddFile kind)
{
    // Parent folders are made first so a test can ask for an odd file deep inside a fresh folder;
    // create_directories does nothing for parents that already exist.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case OddFile::Folder:
        std::filesystem::create_directory(path);
        return;
    case OddFile::ReadFails:
        // Reading a process's memory at offset 0, where nothing is mapped, fails.
        std::filesystem::create_symlink("/proc/self/mem", path);
        return;
    case OddFile::Pipe:
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::runtime_error("cannot make a pipe at " + path.string());
        return;
    case OddFile::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string name = path.string();
        // sun_path must hold the name and its terminating zero, so a name exactly sizeof sun_path
        // bytes long is already refused; the memcpy below copies that zero too.
        if (name.size() >= sizeof addr.sun_path)
            throw std::runtime_error("socket path too long: " + name);
        std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding an AF_UNIX socket to a path is what creates the socket file at that path; the
        // descriptor itself is not needed afterwards.
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd);  // the socket's file stays
        if (!bound)
            throw std::runtime_error("cannot bind a socket at " + name);
        return;
    }
    }
}

// Reports every kind as makeable here, whatever the argument.
bool OddFileCanBeMade(OddFile)
{
    return true;
}

}  // namespace testsupport
