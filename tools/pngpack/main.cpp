// pngpack: builds the launcher's image pack from PNG files. The pack goes into the launcher as
// RCDATA 1 (rcbundle --rcdata 1=PACK, or the build's resource step).
//
// Layout: the PNG files back to back, then one 12-byte record per picture (id, size, offset;
// little-endian), the first record describing the picture at offset 0; that payload XORed with
// its own SHA-1 digest (byte i with digest byte i mod 20), then the digest itself.

#include "ToolOptions.h"
#include "platform/core/FileIO.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "Usage: pngpack OUT ID=FILE.png...\n"
                           "\n"
                           "Builds an image pack for the launcher in OUT from PNG files. Each ID is a signed 32-bit\n"
                           "integer (-1 is the window background); the pictures are stored in the order given. An id\n"
                           "given twice is allowed with a warning: the launcher then uses the later file.\n"
                           "\n"
                           "  --help   show this text\n"
                           "\n"
                           "Exit status: 0 on success, 1 on any error, 2 on a usage error.\n";

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t get_big32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The launcher finds a picture's end only through the PNG decoder, so every file must be one
// whole PNG: the signature, chunks that fit the file, and IEND as the very last chunk.
std::string png_problem(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < sizeof kPngSignature || std::memcmp(p, kPngSignature, sizeof kPngSignature) != 0)
        return "is not a PNG file (no PNG signature)";
    std::size_t pos = sizeof kPngSignature;
    while (bytes.size() - pos >= 12) {
        const std::uint32_t length = get_big32(p + pos);
        if (length > 0x7FFFFFFFu || bytes.size() - pos - 12 < length)
            return "is damaged (a chunk runs past the end of the file)";
        const bool iend = std::memcmp(p + pos + 4, "IEND", 4) == 0;
        pos += 12 + length;
        if (iend)
            return pos == bytes.size() ? std::string() : "has bytes after its IEND chunk";
    }
    return "does not end with an IEND chunk (truncated?)";
}

bool parse_id(const std::string& text, std::int32_t& id)
{
    if (text.empty() || text.size() > 11)
        return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    id = static_cast<std::int32_t>(value);
    return true;
}

struct Picture {
    std::int32_t id;
    std::string file;
    std::string bytes;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool sha1(const std::string& data, unsigned char (&digest)[20])
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx(EVP_MD_CTX_new());
    unsigned int size = 0;
    return ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1 &&
           EVP_DigestUpdate(ctx.get(), data.data(), data.size()) == 1 &&
           EVP_DigestFinal_ex(ctx.get(), digest, &size) == 1 && size == 20;
}

// Reads each picture's file and checks it is a PNG; false after saying why not.
bool read_pictures(std::vector<Picture>& pictures)
{
    std::map<std::int32_t, std::string> seen;
    for (Picture& picture : pictures) {
        if (!platform::ReadWholeFile(picture.file, picture.bytes)) {
            std::cerr << "pngpack: cannot read " << picture.file << ": " << std::strerror(errno) << "\n";
            return false;
        }
        if (std::string problem = png_problem(picture.bytes); !problem.empty()) {
            std::cerr << "pngpack: " << picture.file << " " << problem << "\n";
            return false;
        }
        auto [it, added] = seen.emplace(picture.id, picture.file);
        if (!added) {
            std::cerr << "pngpack: warning: id " << picture.id << " is given twice (" << it->second << " and "
                      << picture.file << "); the launcher uses the later one, " << picture.file << "\n";
            it->second = picture.file;
        }
    }

    return true;
}

// The pack's bytes: the pictures, their table, all of it sealed with its SHA-1; nothing after
// saying why not.
std::optional<std::string> sealed_pack(const std::vector<Picture>& pictures)
{
    std::string payload;
    std::string table;
    for (const Picture& picture : pictures) {
        if (payload.size() + picture.bytes.size() > 0xFFFFFFFFu) {
            std::cerr << "pngpack: the pictures add up to more than 4 GiB\n";
            return std::nullopt;
        }
        put32(table, static_cast<std::uint32_t>(picture.id));
        put32(table, static_cast<std::uint32_t>(picture.bytes.size()));
        put32(table, static_cast<std::uint32_t>(payload.size()));
        payload += picture.bytes;
    }
    payload += table;

    unsigned char digest[20];
    if (!sha1(payload, digest)) {
        std::cerr << "pngpack: SHA-1 is not available from OpenSSL\n";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ digest[i % 20]);
    payload.append(reinterpret_cast<const char*>(digest), sizeof digest);

    return payload;
}

// Writes the pack through a temporary beside it, so a reader never finds it half-written.
bool write_pack(const std::string& out, const std::string& payload)
{
    const std::string temp = out + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        file.close();
        if (!file) {
            std::cerr << "pngpack: cannot write " << temp << ": " << std::strerror(errno) << "\n";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::cerr << "pngpack: cannot write " << out << ": " << std::strerror(errno) << "\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::vector<Picture> pictures;
    ToolOptions options("pngpack", kUsage);
    options.operands([&](const std::string& word) {
        if (out.empty()) {
            out = word;
            return std::string();
        }
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos || eq + 1 == word.size())
            return "expected ID=FILE.png, got " + word;
        Picture picture;
        if (!parse_id(word.substr(0, eq), picture.id))
            return "the id of " + word + " is not a signed 32-bit integer";
        picture.file = word.substr(eq + 1);
        pictures.push_back(std::move(picture));
        return std::string();
    });
    if (const auto status = options.parse(argc, argv))
        return *status;
    if (out.empty())
        return options.usage_error("no output file given");
    if (pictures.empty())
        return options.usage_error("no pictures given; a pack needs at least one");

    if (!read_pictures(pictures))
        return 1;
    const std::optional<std::string> payload = sealed_pack(pictures);
    if (!payload || !write_pack(out, *payload))
        return 1;
    return 0;
}
