/*
 * Stores and reads the launcher's data.dat timestamp. data_dat_bytes and data_dat_timestamp
 * convert between a double and its 8 little-endian bytes through std::bit_cast. read_data_dat and
 * write_data_dat move those bytes through the platform file helpers, and any FileFailure becomes a
 * platform::Exception. data_dat_path joins the launcher folder with the run target's folder.
 */
#include "rules/DataDat.h"

#include "rules/EntryPath.h"

#include "platform/core/Exception.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kBytes = 8;

[[noreturn]] void fail(const platform::FileFailure& failure, const std::string& path)
{
    throw platform::Exception(failure.Describe(path));
}

}  // namespace

std::string data_dat_path(std::string_view launcherFolder, std::string_view runTarget)
{
    // launcherFolder is used as given, with no separator added between it and the target's folder.
    return std::string(launcherFolder) + to_native_path(folder_part(runTarget)) + "data.dat";
}

std::string data_dat_bytes(double timestamp)
{
    const auto bits = std::bit_cast<std::uint64_t>(timestamp);
    std::string bytes(kBytes, '\0');
    // Byte i holds bits 8i to 8i+7, low-order byte first.
    for (std::size_t i = 0; i < kBytes; ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i));
    return bytes;
}

double data_dat_timestamp(std::string_view bytes)
{
    std::uint64_t bits = 0;
    // Bytes are taken from the last one down, so byte 0 ends up lowest and missing high bytes stay
    // 0. For example, two bytes 0x01 0x02 give the bits 0x0201.
    for (std::size_t i = std::min(bytes.size(), kBytes); i-- > 0;)
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    return std::bit_cast<double>(bits);
}

double read_data_dat(const std::string& path)
{
    std::string bytes;
    const platform::FileFailure failure = platform::ReadFileBlocks(path, 4096, [&](const char* data, std::size_t size) {
        // Only the first 8 bytes are kept; later blocks are still read but ignored.
        if (bytes.size() < kBytes)
            bytes.append(data, std::min(size, kBytes - bytes.size()));
    });
    if (failure)
        fail(failure, path);
    return data_dat_timestamp(bytes);
}

void write_data_dat(const std::string& path, double timestamp)
{
    if (const platform::FileFailure failure = platform::WriteWholeFile(path, data_dat_bytes(timestamp)))
        fail(failure, path);
}
