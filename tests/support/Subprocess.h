#pragma once
// Runs a program to its end, as a player or an admin would from a shell.

#include <sys/types.h>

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
    std::filesystem::path cwd;  // empty: the test's own
    std::vector<std::string> unsetEnv{"DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::string> setEnv;  // "NAME=value"
    std::chrono::seconds deadline{120};
};

ProcessResult RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options = {});

struct StandardStreams {
    std::string in = "/dev/null", out = "/dev/null", err = "/dev/null";  // files (out and err truncated)
};
// Starts a program (looked up in PATH when its name has no "/") with the options' working
// folder and environment and the given standard streams; returns its process id. The caller
// waits for it. Raises std::runtime_error when it cannot be started.
pid_t SpawnProgram(const std::vector<std::string>& argv, const ProcessOptions& options, const StandardStreams& streams);
// A program built by this project (build/bin/NAME).
std::string BuiltProgram(const std::string& name);

// The launcher the end-to-end tests run: this build's own, or, when VANTMOOR_TEST_LAUNCHER names
// one (the Windows build's launcher.exe), that one, run through VANTMOOR_TEST_LAUNCHER_RUNNER
// (Wine) when that is set.
struct LauncherUnderTest {
    static std::string Program();
    // "launcher", or "launcher.exe" for the Windows build.
    static std::string FileName();
    // The command that runs the launcher at `path`.
    static std::vector<std::string> Command(const std::string& path);
    // "update.sh", or "update.bat" for the Windows build.
    static std::string UpdateScript();
    static bool Windows();
};

}  // namespace testsupport
