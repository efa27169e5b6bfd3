#include "rules/WebAddress.h"

namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix)
{
    // Only the text is folded to lower case, so the prefix must be given in lower case.
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::size_t scheme_length(std::string_view address)
{
    return starts_with_no_case(address, "http://") ? 7 : starts_with_no_case(address, "https://") ? 8 : 0;
}

}  // namespace

bool has_web_scheme(std::string_view address)
{
    return scheme_length(address) != 0;
}

std::string web_address_problem(std::string_view what, std::string_view address)
{
    std::string name(what);
    const std::string text(address);
    const std::size_t schemeLength = scheme_length(address);
    if (schemeLength == 0)
        return name + " must start with http:// or https://: " + text;
    if (address.size() <= schemeLength || address[schemeLength] == '/')
        return name + " has no host: " + text;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return name.append(" contains blanks or control characters: ").append(text);
    return {};
}
