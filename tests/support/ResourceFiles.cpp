#include "support/ResourceFiles.h"

#include "support/TempDir.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <stdexcept>
#include <unistd.h>

namespace restest {
namespace {

// Most significant byte first: 0x0102 gives the bytes 00 00 01 02.
std::string Be32(std::uint32_t v)
{
    std::string out;
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The length word counts only the data, while the CRC covers type and data. Example: IEND with no
// data is 4 + 4 + 4 = 12 bytes.
std::string Chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(static_cast<std::uint32_t>(crc));
}

std::string Sha1(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SealPack indexes the digest with i % 20, so anything other than a 20-byte result is refused
    // here.
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha1(), nullptr) != 1 || size != 20)
        throw std::runtime_error("SHA-1 failed");
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

std::string MakePng(std::uint8_t r, std::uint8_t g, std::uint8_t b, int width)
{
    // Width, a height of 1, then five fixed header bytes.
    std::string ihdr = Be32(static_cast<std::uint32_t>(width)) + Be32(1) + std::string("\x08\x02\x00\x00\x00", 5);
    // The one row starts with a zero byte, then holds three bytes per pixel. With width 2 the row
    // is 7 bytes.
    std::string raw(1, '\0');
    for (int i = 0; i < width; ++i)
        raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    // compressBound gives room for the worst case; the buffer is then cut to the size compress
    // reports.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

std::size_t PngLength(const std::string& bytes)
{
    if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return 0;
    std::size_t pos = 8;
    // Each chunk frame needs at least 12 bytes: length, type and CRC. Because the check at the
    // next step runs before pos advances, pos never passes bytes.size(), and the subtractions
    // cannot wrap.
    while (bytes.size() - pos >= 12) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
        // A chunk that claims more data than remains means the PNG is cut, so the result is 0.
        if (bytes.size() - pos - 12 < length)
            return 0;
        // The type is read before pos moves past the chunk. The result then ends right after
        // IEND's CRC, and any bytes after it are ignored. Without an IEND, the loop runs out and
        // the result is 0.
        const bool iend = bytes.compare(pos + 4, 4, "IEND") == 0;
        pos += 12 + length;
        if (iend)
            return pos;
    }
    return 0;
}

// Least significant byte first: 0x0102 gives the bytes 02 01 00 00.
std::string Le32(std::uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string SealPack(const std::string& payload)
{
    const std::string digest = Sha1(payload);
    std::string out = payload;
    // Each byte is XORed with byte i % 20 of the plain payload's digest; XORing again with the
    // trailing digest gives the payload back. An empty payload seals to the digest alone.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ digest[i % 20]);
    return out + digest;
}

std::string PackPayload(const std::vector<std::pair<std::int32_t, std::string>>& pictures)
{
    std::string data, table;
    for (const auto& [id, bytes] : pictures) {
        // The offset is the data length before this picture, counted from the payload's start.
        // Example: pictures of 5 and 3 bytes get offsets 0 and 5, and the table follows the 8 data
        // bytes. Ids are written as given, duplicates included.
        table += Le32(static_cast<std::uint32_t>(id)) + Le32(static_cast<std::uint32_t>(bytes.size())) +
                 Le32(static_cast<std::uint32_t>(data.size()));
        data += bytes;
    }
    return data + table;
}

const std::string& FakeProgram()
{
    // Built once; every call returns a reference to the same string.
    static const std::string bytes = std::string("\x7f"
                                                 "ELF",
                                                 4) +
                                     std::string(60, '\x01') + "stand-in program";
    return bytes;
}

void WriteBundled(const std::filesystem::path& file, const std::vector<platform::Resource>& resources)
{
    // The program bytes are written first. The writer is then given the file and saves back to the
    // same path.
    testsupport::WriteFile(file, FakeProgram());
    platform::ResourceWriter writer(file.string());
    for (const auto& r : resources)
        writer.Set(r.type, r.key, r.data);
    writer.Save(file.string());
}

}  // namespace restest
