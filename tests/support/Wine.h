#pragma once
// What the Windows suite needs of Wine, the layer it runs on here: whether it is there, and its
// mapping between Windows paths and this machine's own.

#include <filesystem>
#include <string>

namespace testsupport {

bool UnderWine();
// For the Windows forms of the test support: this machine's path for a Windows path, and back;
// both throw std::runtime_error when there is none, or no Wine.
std::string MachinePath(const std::filesystem::path& path);
std::filesystem::path WindowsPath(const std::string& machinePath);

}  // namespace testsupport
