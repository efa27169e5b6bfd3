#include "rules/ManifestFormat.h"

#include <charconv>
#include <cstdio>

std::string timestamp_text(std::uint64_t bits)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
    return text;
}

std::optional<std::uint64_t> timestamp_from_text(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Leading zeros add nothing to the value, however many there are.
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 0;
    text.remove_prefix(first);
    if (text.size() > 16)
        return std::nullopt;
    // from_chars takes no prefix, sign or blank in base 16; both letter cases are digits.
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return bits;
}
