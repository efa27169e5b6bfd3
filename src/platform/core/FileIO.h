#pragma once
// Whole-file reading for the tools.

#include <string>

namespace platform {

// Reads the file's bytes into `out`; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace platform
