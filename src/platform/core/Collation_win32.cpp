#include "platform/core/Collation.h"

#include "platform/core/WideText_win32.h"

namespace platform {
namespace {

std::wstring MapString(const std::wstring& text, DWORD flags)
{
    const int n = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.c_str(), static_cast<int>(text.size()), nullptr,
                                  0, nullptr, nullptr, 0);
    if (n <= 0)
        return text;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.c_str(), static_cast<int>(text.size()), out.data(), n,
                    nullptr, nullptr, 0);
    return out;
}

}  // namespace

std::string CaseInsensitiveCollationKey(std::string_view text)
{
    // The sort key of CompareStringEx with NORM_IGNORECASE: bytes, ending with a zero byte.
    const std::wstring wide = win32::Wide(text);
    std::string key;
    const int n = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide.c_str(),
                                  static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    if (n > 0) {
        key.resize(static_cast<std::size_t>(n));
        ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide.c_str(),
                        static_cast<int>(wide.size()), reinterpret_cast<LPWSTR>(key.data()), n, nullptr, nullptr, 0);
        while (!key.empty() && key.back() == '\0')
            key.pop_back();
    }
    // The lower-case text after the key keeps two texts that collate alike but are not the
    // same text (beyond letter case) apart.
    key.push_back('\0');
    key += win32::Narrow(MapString(wide, LCMAP_LOWERCASE));
    return key;
}

void AppendCaseInsensitiveCollationKey(std::string& out, std::string_view text)
{
    out += CaseInsensitiveCollationKey(text);
}

}  // namespace platform
