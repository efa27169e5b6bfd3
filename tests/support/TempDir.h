#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.

#include <filesystem>
#include <string>

namespace testsupport {

// A path from UTF-8 text on every system: Windows takes a plain string in its ANSI code page.
inline std::filesystem::path Utf8Path(const std::string& text)
{
    return std::u8string(text.begin(), text.end());
}

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vantmoor");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / Utf8Path(name); }

private:
    std::filesystem::path path_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Something at a path that is no readable copy of a file. A socket cannot be opened at all, and
// tests run as root, so it stands for a file that cannot be opened; opening a pipe for reading
// waits for a writer; ReadFails is a link to a regular file whose every read fails (EIO).
enum class OddFile { Folder, Pipe, Socket, ReadFails };
void MakeOddFile(const std::filesystem::path& path, OddFile kind);
// Whether this system has that kind of odd file.
bool OddFileCanBeMade(OddFile kind);

}  // namespace testsupport
