#pragma once
// The names files.xml is written and read with, and the text form of its timestamps: the
// publisher writes what the launcher reads, so both take them from here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The root as the publisher names it; the launcher takes a root of any name.
inline constexpr char kManifestRoot[] = "files";
// The launcher's own build, when it is the root's first child (anywhere else: an entry).
inline constexpr char kSelfElement[] = "self";
// An entry checked by its digest on every start.
inline constexpr char kCriticalElement[] = "critical";
// Any other entry; the launcher reads an element of any other name the same way.
inline constexpr char kNormalElement[] = "normal";

inline constexpr char kPathAttribute[] = "path";
inline constexpr char kHashAttribute[] = "hash";
inline constexpr char kSizeAttribute[] = "size";
inline constexpr char kTimestampAttribute[] = "timestamp";
// Only its presence counts; the publisher writes once="once".
inline constexpr char kOnceAttribute[] = "once";
// A node of this name anywhere refuses the manifest: the time travels in the attribute.
inline constexpr char kTimestampNode[] = "timestamp";

// A timestamp is the bit pattern of a double, seconds since the Unix epoch, written as 16
// upper-case hexadecimal digits.
std::string timestamp_text(std::uint64_t bits);
// The bits of a timestamp's text: hexadecimal digits of either letter case, no prefix, sign or
// blank, whose value fits in 64 bits (leading zeros may make more than 16 digits). Nothing for
// any other text; the launcher refuses the manifest for it.
std::optional<std::uint64_t> timestamp_from_text(std::string_view text);
