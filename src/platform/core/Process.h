#pragma once
// Process-level services: ending the process, its id, the application's title and its
// quit request, the executable's own path.

#include <functional>
#include <string>

namespace platform {

// Ends the process at once with the exit code; nothing is flushed or destroyed.
[[noreturn]] void ExitProcess(int code);

int CurrentProcessId();

// The full path of the running executable (through /proc/self/exe; GetModuleFileNameW on
// Windows, with "/" as the separator).
std::string ExecutablePath();
// A path that opens the running executable's own file: /proc/self/exe on Linux, which still
// names the right file after the file was renamed or replaced; the module's path on Windows,
// where a running executable cannot be renamed.
std::string SelfExecutableFile();
// The folder of the running executable, ending with "/".
std::string ExecutableFolder();

// Starts the script `path` with the system's command interpreter (/bin/sh, or cmd on Windows),
// detached from this process (its own session or process group, no console window, standard
// streams on the null device, no handles inherited). Whether it started is not reported.
void StartScriptDetached(const std::string& path);

std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// Makes a console this process writes to show its UTF-8 text as UTF-8. A terminal already does
// on Linux; a Windows console would otherwise read the bytes in its own code page.
void PrepareConsoleOutput();

// The application's termination request (TApplication::Terminate): the front end installs
// what quitting means for it; the request may come from any thread.
void Terminate();
void SetTerminateHandler(std::function<void()> handler);
bool TerminateRequested();

}  // namespace platform
