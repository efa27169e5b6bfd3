/*
 * Removes the temporary folder, and reads and writes whole files in binary mode.
 */
#include "support/TempDir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails; whatever
    // cannot be removed stays on disk.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport
