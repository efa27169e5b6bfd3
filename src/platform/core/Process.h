#pragma once
// Process-level services: ending the process, its id, the application's title and its
// quit request, the executable's own path.

#include <functional>
#include <string>

namespace platform {

// Ends the process at once with the exit code; nothing is flushed or destroyed.
[[noreturn]] void ExitProcess(int code);

int CurrentProcessId();

// The full path of the running executable (through /proc/self/exe).
std::string ExecutablePath();
// The folder of the running executable, ending with "/".
std::string ExecutableFolder();

std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The application's termination request (TApplication::Terminate): the front end installs
// what quitting means for it; the request may come from any thread.
void Terminate();
void SetTerminateHandler(std::function<void()> handler);
bool TerminateRequested();

} // namespace platform
