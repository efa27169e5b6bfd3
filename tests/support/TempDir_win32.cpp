// The parts of TempDir that differ by system: a fresh folder, and odd files.

#include "support/TempDir.h"

#include <random>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir(const std::string& prefix)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + "." + std::to_string(random() % 1000000000));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a fresh folder under " + base.string());
}

// Windows has no pipes, sockets or failing reads at a path; only the folder is made here.
void MakeOddFile(const std::filesystem::path& path, OddFile kind)
{
    if (kind != OddFile::Folder)
        throw std::runtime_error("this odd file has no Windows form: " + path.string());
    std::filesystem::create_directories(path);
}

bool OddFileCanBeMade(OddFile kind)
{
    return kind == OddFile::Folder;
}

}  // namespace testsupport
