// The image pack reader behind its digest: the harness seals the fuzzer's bytes as the pack's
// payload (XOR with its SHA-1, the digest appended) and bundles them as RCDATA 1, so the table
// reader and the pictures it hands out are reached rather than the digest check alone. The
// first byte can leave the digest wrong. The reader ends the process on a damaged pack; the
// target is linked so that this raises fuzzsupport::ProcessExit instead.

#include "FuzzSupport.h"

#include "platform/core/Exception.h"
#include "platform/resources/ResourceBundle.h"
#include "skin/PngPack.h"

#include <openssl/evp.h>

using fuzzsupport::Check;

struct TPngPackTestAccess {
    static const std::vector<TEntry>& Entries(const TPngPack& pack) { return pack.entries; }
};

namespace {

std::string Seal(std::string payload, bool spoil)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_Digest(payload.data(), payload.size(), digest, &length, EVP_sha1(), nullptr) == 1 && length == 20,
          "SHA-1 failed");
    if (spoil)
        digest[0] ^= 1;
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ digest[i % 20]);
    return payload + std::string(reinterpret_cast<const char*>(digest), 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::MemoryFile program, launcher;
    if (size == 0)
        return 0;
    const bool spoil = data[0] == 0xFF;
    const std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);

    platform::ResourceWriter writer(program.Path());  // an empty program
    writer.Set(platform::ResourceType::RCData, 1, Seal(payload, spoil));
    launcher.Set(writer.Build());

    try {
        TPngPack pack(1, launcher.Path());
        Check(!spoil, "a pack with a wrong digest was taken");
        for (const TEntry& entry : TPngPackTestAccess::Entries(pack)) {
            platform::TMemoryStream stream;
            pack.GetImage(entry.id, stream);
            Check(stream.Position() == 0, "a picture's stream is not rewound");
            Check(static_cast<std::size_t>(stream.Size()) <= payload.size(), "a picture is larger than the pack");
            platform::TPngImage image;
            try {
                pack.GetImage(entry.id, image);
            } catch (const platform::Exception&) {
                // Not a whole PNG there.
            }
        }
        try {
            platform::TPngImage image;
            pack.GetImage(-12345, image);
        } catch (const platform::Exception&) {}
    } catch (const fuzzsupport::ProcessExit& exit) {
        Check(exit.code == 1, "a damaged pack ends the process with another code");
    }
    return 0;
}
