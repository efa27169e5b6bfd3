/*
 * Looks up Wine's own path-mapping functions among kernel32's exports at run time and calls them
 * to translate between Windows paths and this machine's paths. UnderWine probes ntdll for
 * wine_get_version. The two path calls throw when their Wine function is absent or returns null;
 * otherwise they copy the result and free Wine's buffer from the process heap.
 */
#include "support/Wine.h"

#include <windows.h>

#include <stdexcept>

namespace testsupport {
namespace {

FARPROC WineCall(const wchar_t* module, const char* name)
{
    return ::GetProcAddress(::GetModuleHandleW(module), name);
}

// One of Wine's own calls; absent on Windows itself.
template <typename Call>
Call RequiredWineCall(const char* name)
{
    const FARPROC call = WineCall(L"kernel32.dll", name);
    if (!call)
        throw std::runtime_error(std::string("this is no Wine: no ") + name);
    // Going through void* turns the FARPROC into the requested function pointer type without a
    // direct cast between unrelated function types.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(call));
}

}  // namespace

bool UnderWine()
{
    return WineCall(L"ntdll.dll", "wine_get_version") != nullptr;
}

std::string MachinePath(const std::filesystem::path& path)
{
    using Call = char*(__cdecl*)(const wchar_t*);
    char* machine = RequiredWineCall<Call>("wine_get_unix_file_name")(path.wstring().c_str());
    if (!machine)
        throw std::runtime_error("no machine path for " + path.string());
    std::string out(machine);
    ::HeapFree(::GetProcessHeap(), 0, machine);
    return out;
}

std::filesystem::path WindowsPath(const std::string& machinePath)
{
    using Call = wchar_t*(__cdecl*)(const char*);
    wchar_t* windows = RequiredWineCall<Call>("wine_get_dos_file_name")(machinePath.c_str());
    if (!windows)
        throw std::runtime_error("no Windows path for " + machinePath);
    std::filesystem::path out(windows);
    ::HeapFree(::GetProcessHeap(), 0, windows);
    return out;
}

}  // namespace testsupport
