#pragma once
// Running the publish tool and looking at what it wrote.

#include <filesystem>
#include <string>
#include <vector>

namespace publishtest {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built publish tool with the arguments and waits for it.
ToolResult run_publish(const std::vector<std::string>& args);

// Decompresses one complete bzip2 stream; fails the test on bad data or trailing bytes.
std::string bunzip2(const std::string& compressed);

std::string md5_hex(const std::string& bytes);

} // namespace publishtest
