#pragma once
// What the fuzz targets share: reading structured choices from the fuzzer's bytes, files in
// memory that the readers can open by name, and the trap that stands in for ending the process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport {

// Takes values off the front of the input; an input that runs out gives zeros and empty texts,
// so every input, however short, is a valid sequence of choices.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte();
    // Little-endian, `bytes` of them (at most 4).
    std::uint32_t Number(int bytes);
    // Up to `size` bytes (fewer when the input ends first).
    std::string Bytes(std::size_t size);
    // Everything not taken yet.
    std::string Rest();
    bool Empty() const { return position_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A file that lives in memory (memfd), reachable by the path /proc/self/fd/N, so a reader that
// opens files by name reads the fuzzer's bytes without touching the disk.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content.
    void Set(std::string_view bytes);
    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Raised in place of ending the process. A target that links with -Wl,--wrap for
// platform::ExitProcess (see tests/fuzz/CMakeLists.txt) gets it from every reader that would
// have ended the process on bad input, so the fuzzer can go on with the next input.
struct ProcessExit {
    int code;
};

// Stops with a report (the fuzzer keeps the input) when `holds` is false.
void Check(bool holds, const char* what);

// Number of descriptors the process holds on files below `folder`. Only those: libraries open
// and close descriptors of their own at times of their choosing (seen once in a few thousand
// inputs), and the decoder opens nothing outside the game folder.
int OpenDescriptorsUnder(const std::string& folder);

}  // namespace fuzzsupport
