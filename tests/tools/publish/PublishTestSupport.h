#pragma once
// Looking at what the publish tool wrote.

#include <filesystem>
#include <string>
#include <vector>

namespace publishtest {

// Decompresses one complete bzip2 stream; fails the test on bad data or trailing bytes.
std::string Bunzip2(const std::string& compressed);

}  // namespace publishtest
