/*
 * Holds one decoded pack. Load unscrambles the resource, checks it against its SHA-1 trailer and
 * reads the record table, keeping the whole payload in stream and the records in entries. GetImage
 * then finds a record by id and seeks stream to it. Each GetImage moves the one shared stream, so
 * its position means nothing between calls.
 */
#include "skin/PngPack.h"

#include "platform/core/Exception.h"
#include "platform/core/Process.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr std::size_t kDigestSize = 20;
constexpr std::size_t kRecordSize = 12;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Reads four bytes as a little-endian unsigned value: bytes 01 02 00 00 give 513.
std::uint32_t Get32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

TPngPack::TPngPack(const std::optional<platform::ResourceKey>& name, const std::string& file)
    : stream(std::make_unique<platform::TMemoryStream>())
{
    Load(name, file);
}

TPngPack::~TPngPack() = default;

void TPngPack::Load(const std::optional<platform::ResourceKey>& name, const std::string& file)
{
    if (!name)
        return;
    stream->Clear();
    entries.clear();

    std::optional<std::string> resource = platform::FindResource(platform::ResourceType::RCData, *name, file);
    if (!resource || resource->size() < kDigestSize)
        platform::ExitProcess(1);

    const std::size_t payloadSize = resource->size() - kDigestSize;
    const char* trailer = resource->data() + payloadSize;
    // The payload is copied so that unscrambling it leaves the trailer inside `resource` as it was
    // read. Byte i is XORed with trailer byte i % 20, so byte 25 uses trailer byte 5.
    std::string payload = resource->substr(0, payloadSize);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ trailer[i % kDigestSize]);

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> hasher(EVP_MD_CTX_new());
    PLATFORM_CHECK(hasher != nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    PLATFORM_CHECK(EVP_DigestInit_ex(hasher.get(), EVP_sha1(), nullptr) == 1);
    PLATFORM_CHECK(EVP_DigestUpdate(hasher.get(), payload.data(), payload.size()) == 1);
    PLATFORM_CHECK(EVP_DigestFinal_ex(hasher.get(), digest, &digestSize) == 1);
    // The size check guards the memcmp; any mismatch means the unscrambled payload is not what was
    // digested.
    if (digestSize != kDigestSize || std::memcmp(digest, trailer, kDigestSize) != 0)
        platform::ExitProcess(1);

    // The table is found from its end: records are read backwards until the one with offset 0,
    // which marks the table's first record. A table without it (or a payload too short for a
    // record) is as damaged as a wrong digest.
    std::vector<TEntry> read;
    std::size_t position = payload.size();
    for (;;) {
        if (position < kRecordSize)
            platform::ExitProcess(1);
        position -= kRecordSize;
        const char* record = payload.data() + position;
        // Each record is three little-endian words: id, the unread reserved word, then offset.
        // With a 1000-byte payload the first record read is bytes 988-999 and the next is bytes
        // 976-987.
        TEntry entry{static_cast<std::int32_t>(Get32(record)), Get32(record + 4), Get32(record + 8)};
        read.push_back(entry);
        if (entry.offset == 0)
            break;
    }
    // The table stays in the stream too, so record offsets, which count from the payload's start,
    // are stream positions.
    stream->Write(payload.data(), payload.size());
    stream->Seek(0);
    entries = std::move(read);
}

void TPngPack::SeekImage(std::int32_t id)
{
    for (const TEntry& entry : entries) {
        if (entry.id == id) {
            stream->Seek(entry.offset);
            return;
        }
    }
    // An unknown id leaves the stream where it was.
    throw platform::Exception("No such image!");
}

void TPngPack::GetImage(std::int32_t id, platform::TMemoryStream& out)
{
    SeekImage(id);
    out.Clear();
    const std::size_t from = stream->Position();
    out.Write(stream->Memory() + from, stream->Bytes().size() - from);
    out.Seek(0);
}

void TPngPack::GetImage(std::int32_t id, platform::TPngImage& image)
{
    SeekImage(id);
    image.LoadFromStream(*stream);
}
