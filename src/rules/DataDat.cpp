#include "rules/DataDat.h"

#include "rules/EntryPath.h"

#include "platform/core/Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kBytes = 8;

[[noreturn]] void fail(const char* what, const std::string& path, int error)
{
    throw platform::Exception("Cannot " + std::string(what) + " file \"" + path + "\". " + std::strerror(error));
}

} // namespace

std::string data_dat_path(std::string_view launcherFolder, std::string_view runTarget)
{
    return std::string(launcherFolder) + to_native_path(folder_part(runTarget)) + "data.dat";
}

std::string data_dat_bytes(double timestamp)
{
    const auto bits = std::bit_cast<std::uint64_t>(timestamp);
    std::string bytes(kBytes, '\0');
    for (std::size_t i = 0; i < kBytes; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i));
    return bytes;
}

double data_dat_timestamp(std::string_view bytes)
{
    std::uint64_t bits = 0;
    for (std::size_t i = std::min(bytes.size(), kBytes); i-- > 0;)
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    return std::bit_cast<double>(bits);
}

double read_data_dat(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open", path, errno);
    char buffer[kBytes];
    std::size_t got = 0;
    while (got < kBytes) {
        const ssize_t n = ::read(fd, buffer + got, kBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail("read", path, error);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data_dat_timestamp(std::string_view(buffer, got));
}

void write_data_dat(const std::string& path, double timestamp)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("create", path, errno);
    const std::string bytes = data_dat_bytes(timestamp);
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(bytes.size()))
        fail("write", path, writeError);
}
