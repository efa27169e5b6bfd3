/*
 * Implements the fuzz helpers: a reader that turns the fuzzer's bytes into choices and pads a
 * short input with zeros, an in-memory file that readers open by its /proc/self/fd path, a check
 * that aborts with a message so the fuzzer keeps the input, a count of descriptors whose targets
 * lie below a folder, and a replacement for platform::ExitProcess that throws ProcessExit. A
 * MemoryFile starts empty, so Set must run before a reader opens its path.
 */
#include "FuzzSupport.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzzsupport {

std::uint8_t ByteReader::Byte()
{
    // Past the end it returns 0 without advancing, so Byte alone never moves position_ beyond
    // size_.
    return position_ < size_ ? data_[position_++] : 0;
}

std::uint32_t ByteReader::Number(int bytes)
{
    std::uint32_t value = 0;
    // Byte i lands at bits 8*i, so the input 0x34 0x12 read with bytes=2 gives 0x1234.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return value;
}

std::string ByteReader::Bytes(std::size_t size)
{
    // The inner min keeps size_ - position_ from wrapping; n is the smaller of the request and
    // what remains.
    const std::size_t n = std::min(size, size_ - std::min(position_, size_));
    if (n == 0)
        return {};
    std::string out(reinterpret_cast<const char*>(data_) + position_, n);
    position_ += n;
    return out;
}

std::string ByteReader::Rest()
{
    // Asking for size_ bytes always covers the remainder, because Bytes caps the request at what
    // is left.
    return Bytes(size_);
}

MemoryFile::MemoryFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC))
{
    Check(fd_ >= 0, "memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}

void MemoryFile::Set(std::string_view bytes)
{
    // Emptying first drops the tail of a longer earlier content; pwrite takes explicit offsets, so
    // the descriptor's file offset plays no part.
    Check(::ftruncate(fd_, 0) == 0, "cannot empty the memory file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // Short writes are resumed by the loop; a zero or negative result aborts instead of
        // looping forever.
        Check(w > 0, "cannot write the memory file");
        done += static_cast<std::size_t>(w);
    }
}

void Check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

int OpenDescriptorsUnder(const std::string& folder)
{
    DIR* dir = ::opendir("/proc/self/fd");
    Check(dir != nullptr, "cannot list /proc/self/fd");
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink does not add a terminator, so the view uses n; the comparison is a plain text
        // prefix test on the link target.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).starts_with(folder))
            ++count;
    }
    ::closedir(dir);
    return count;
}

}  // namespace fuzzsupport

// platform::ExitProcess, as the targets linked with --wrap see it.
extern "C" [[noreturn]] void __wrap__ZN8platform11ExitProcessEi(int code)
{
    // Throwing instead of ending lets a harness catch ProcessExit and go on to the next input.
    throw fuzzsupport::ProcessExit{code};
}
