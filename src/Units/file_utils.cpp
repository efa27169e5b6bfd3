/*
 * Builds manifest File records from their hash text, orders them by a case-insensitive collation
 * key, and converts path text within fixed buffer limits. from_utf8 hands the work to
 * from_utf8_quiet and only adds the warning through warn_too_long, while to_utf8 measures and cuts
 * the bytes itself. Hash errors throw platform::Exception with a shortened, printable copy of the
 * offending text.
 */
#include "Units/file_utils.h"

#include "platform/core/Collation.h"
#include "platform/core/Exception.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Utf.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::size_t kWideBuffer = 8192;    // UTF-16 code units, terminator included
constexpr std::size_t kNarrowBuffer = 4096;  // bytes, terminator included

[[noreturn]] void invalid_hash(std::string_view text)
{
    // The manifest's text, of any length: shown short and printable.
    throw platform::Exception("Invalid hash: " + platform::PrintableText(text, platform::kServerTextShown));
}

}  // namespace

void warn_too_long(std::string_view text, ProblemReporter& problems)
{
    problems.report_problem("Too long: \"" + std::string(text) + "\"", "Warning", platform::BoxIcon::Warning);
}

File::File(bool isCritical, bool isOnce, std::string entryPath, std::string_view hashText, std::int64_t copySize,
           std::uint64_t timestampBits)
    : critical(isCritical),
      once(isOnce),
      path(std::move(entryPath)),
      size(copySize),
      timestamp(timestampBits)
{
    // The constructor leaves the length check to digest_from_text alone, while parse_hash also
    // requires exactly 32 characters.
    if (!digest_from_text(hashText, hash))
        invalid_hash(hashText);
}

double File::timestamp_value() const
{
    return std::bit_cast<double>(timestamp);
}

std::string file_sort_key(std::string_view path)
{
    return path.empty() ? std::string() : platform::CaseInsensitiveCollationKey(path);
}

void append_file_sort_key(std::string& out, std::string_view path)
{
    if (!path.empty())
        platform::AppendCaseInsensitiveCollationKey(out, path);
}

bool file_less(const File& a, const File& b)
{
    // b is tested first so that two empty paths compare equal (false both ways); an empty a
    // against a non-empty b is less.
    if (b.path.empty())
        return false;
    if (a.path.empty())
        return true;
    return file_sort_key(a.path) < file_sort_key(b.path);
}

void parse_hash(File& file, std::string_view text)
{
    // The length test runs first, so a 33-character text fails before digest_from_text sees it.
    if (text.size() != 32 || !digest_from_text(text, file.hash))
        invalid_hash(text);
}

std::string from_utf8(std::string_view text, ProblemReporter& problems)
{
    bool tooLong = false;
    std::string out = from_utf8_quiet(text, tooLong);
    if (tooLong)
        warn_too_long(text, problems);
    return out;
}

std::string from_utf8_quiet(std::string_view text, bool& tooLong)
{
    tooLong = false;
    if (text.empty())
        return {};
    // Example: 8191 ASCII bytes miss the fast path (size must be below 8191), count 8191 units and
    // set tooLong with no cut; 8192 bytes set cutAt at 8191 and are cut there.
    const std::size_t limit = kWideBuffer - 1;  // code units that fit before the terminator
    // ASCII, the usual path, is one code unit a byte and valid as it is.
    if (text.size() < limit && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(text);
    std::string out = platform::MakeValidUtf8(text);
    std::size_t units = 0;
    std::size_t cutAt = std::string::npos;  // output length once `limit` units are reached
    // Stepping by each decoded sequence's length keeps i on a lead byte, so out[i] below is always
    // a sequence's first byte.
    for (std::size_t i = 0; i < out.size(); i += platform::DecodeUtf8(out, i).length) {
        // After MakeValidUtf8 a lead byte of 0xF0 or more starts a four-byte sequence; three-byte
        // ones such as U+FFFD count as one unit.
        const std::size_t w = static_cast<unsigned char>(out[i]) >= 0xF0 ? 2 : 1;  // a pair above U+FFFF
        // A pair that would straddle the limit sets cutAt at its own start: at 8190 units, 8190 +
        // 2 > 8191, so the pair is dropped whole.
        if (cutAt == std::string::npos && units + w > limit)
            cutAt = i;
        units += w;
    }
    if (units >= limit) {
        tooLong = true;
        if (cutAt != std::string::npos)
            out.resize(cutAt);
    }
    return out;
}

std::string to_utf8(std::string_view text, ProblemReporter& problems)
{
    if (text.empty())
        return {};
    const std::size_t limit = kNarrowBuffer - 1;
    std::string out(text);
    if (out.size() >= limit) {
        warn_too_long(text, problems);
        // At exactly 4095 bytes the warning is shown but nothing is cut.
        if (out.size() > limit) {
            std::size_t cut = limit;
            // Step back to the start of the sequence that would be split.
            while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
                --cut;
            out.resize(cut);
        }
    }
    return out;
}
