#pragma once
// UTF-8 inside, UTF-16 at the Windows system boundary. Included by the _win32 files only.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

inline std::wstring Wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// A path for the wide file calls: "/" separators become "\".
inline std::wstring WidePath(std::string_view path)
{
    std::wstring out = Wide(path);
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

inline std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace platform::win32
