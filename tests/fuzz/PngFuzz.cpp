// The PNG reader. The harness makes every chunk's CRC right before reading (without that, libpng
// turns away nearly every mutation at the first chunk); a picture that reads is written and read
// back, and must come back the same.

#include "FuzzSupport.h"

#include "platform/core/Exception.h"
#include "platform/graphics/PngImage.h"

#include <zlib.h>

using fuzzsupport::Check;

namespace {

std::uint32_t Be32(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Rewrites the CRC of every whole chunk after the 8-byte signature.
void FixCrcs(std::string& png)
{
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = Be32(png, at);
        if (length > png.size() - at - 12)
            break;
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        const std::size_t crcAt = at + 8 + length;
        for (int i = 0; i < 4; ++i)
            png[crcAt + i] = static_cast<char>(crc >> (24 - 8 * i));
        at = crcAt + 4;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string png(reinterpret_cast<const char*>(data), size);
    FixCrcs(png);
    platform::TPngImage image;
    try {
        image.LoadFromBytes(png);
    } catch (const platform::Exception&) {
        Check(image.Empty(), "a refused picture changed the image");
        return 0;
    }
    if (image.Empty())
        return 0;
    image.Surface();
    platform::TPngImage again;
    again.LoadFromBytes(image.SaveToBytes());
    Check(again == image, "a picture does not read back as it was written");
    return 0;
}
