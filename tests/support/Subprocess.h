#pragma once
// Runs a program to its end, as a player or an admin would from a shell.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally (signal, or killed at the deadline)
    int signal = 0;     // the signal that ended it, if one did
    std::string out, err;
};

struct ProcessOptions {
    std::filesystem::path cwd;                    // empty: the test's own
    std::vector<std::string> unsetEnv{"DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::string> setEnv;              // "NAME=value"
    std::chrono::seconds deadline{120};
};

ProcessResult RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options = {});
// A program built by this project (build/bin/NAME).
std::string BuiltProgram(const std::string& name);

} // namespace testsupport
