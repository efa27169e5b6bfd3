#include "platform/core/Process.h"

#include "platform/core/WideText_win32.h"

#include <cstdio>

namespace platform {

void ExitProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // As _exit: no destructors, no handlers; other threads stop where they are.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    ::ExitProcess(static_cast<UINT>(code));
}

int CurrentProcessId()
{
    return static_cast<int>(::GetCurrentProcessId());
}

std::string ExecutablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string path = win32::Narrow(buffer);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string SelfExecutableFile()
{
    return ExecutablePath();
}

void StartScriptDetached(const std::string& path)
{
    // The system's own cmd.exe, never one found in the working folder or on PATH; /d skips the
    // AutoRun commands of the registry and /v:off keeps "!" in names literal.
    wchar_t system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    const std::wstring cmd = std::wstring(system, n) + L"\\cmd.exe";
    const auto slash = path.find_last_of("/\\");
    const std::wstring folder =
        win32::WidePath(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
    const std::wstring name = win32::Wide(slash == std::string::npos ? path : path.substr(slash + 1));
    // The script is named relative to its folder, which becomes the working folder: no quoting
    // of the folder's path can go wrong on the command line.
    std::wstring commandLine = L"\"" + cmd + L"\" /d /v:off /c \"" + name + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

void PrepareConsoleOutput()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace platform
