// TPngImage: one PNG read from a stream and no more, every PNG colour type turned into 8-bit
// truecolour (with alpha where the file has any transparency), errors as exceptions.

#include "support/SkinFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/PngImage.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <optional>
#include <vector>

using platform::TMemoryStream;
using platform::TPngImage;

namespace {

// One PNG as it will be written: sides, colour type and bit depth go straight into IHDR, so any
// pairing libpng accepts can be produced, including depths below 8 and 16-bit samples.
struct Encoding {
    int width, height, colorType, bitDepth;
    std::vector<std::vector<png_byte>> rows;  // packed as the file stores them
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    // One transparent grey or RGB value, written as a tRNS chunk; paletteAlpha writes tRNS for
    // palette files instead, one alpha for each palette entry from the first.
    std::optional<png_color_16> transparentColour;
    bool interlaced = false;
};

// libpng's write callback: appends each block of encoded bytes to the std::string that Encode
// registered as the I/O pointer.
void Collect(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

bool WriteRaw(png_structp png, png_infop info, const Encoding* e, png_bytepp rows)
{
    // libpng reports a write error by a longjmp back here, which turns it into a false return;
    // this function holds only pointers, so the jump skips no destructor of its own.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, e->width, e->height, e->bitDepth, e->colorType,
                 e->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!e->palette.empty())
        png_set_PLTE(png, info, e->palette.data(), static_cast<int>(e->palette.size()));
    if (!e->paletteAlpha.empty())
        png_set_tRNS(png, info, e->paletteAlpha.data(), static_cast<int>(e->paletteAlpha.size()), nullptr);
    if (e->transparentColour)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(&*e->transparentColour));
    // Header, rows and closing chunk must go out in this order; png_write_image takes the rows as
    // stored and runs the Adam7 passes itself when interlaced is set.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// Writes a PNG exactly as described, whatever its colour type and depth.
std::string Encode(const Encoding& e)
{
    std::string out;
    std::vector<png_bytep> rows;
    for (const auto& row : e.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Collect, nullptr);
    const bool ok = WriteRaw(png, info, &e, rows.data());
    // Freed before the result is checked, so a failed write leaks nothing and the test goes on
    // with whatever bytes were collected.
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

// Row by row, top row first, the order ConversionCase::pixels is written in.
std::vector<std::uint32_t> PixelsOf(const TPngImage& image)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            pixels.push_back(image.Pixel(x, y));
    return pixels;
}

// Big-endian, as PNG stores integers: 16384 (0x00004000) gives the bytes 00 00 40 00.
std::string Be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    // The CRC covers chunk type and data but not the length, which is why body joins the two
    // before crc32 runs.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(static_cast<std::uint32_t>(crc));
}

// A file of a few dozen bytes whose header announces a picture of width x height RGBA pixels.
std::string HugeHeader(std::uint32_t width, std::uint32_t height)
{
    // Sizes: 8 signature bytes, IHDR 12 + 13, IDAT 12 + 12 and IEND 12 give the 69 bytes one
    // damaged case is named for; only the header announces a large picture.
    const std::string ihdr = Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", std::string(12, '\0')) +
           Chunk("IEND", "");
}

// alpha is what HasAlpha must report; the cases expect it for files with an alpha channel or a
// tRNS chunk and for none other.
struct ConversionCase {
    const char* name;
    Encoding file;
    bool alpha;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
};

}  // namespace

TEST(PngImage, EveryColourTypeBecomesEightBitTruecolour)
{
    const png_color red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // Worked values: the 2-bit palette byte 0x90 splits into indices 2, 1, 0, so blue, green, red;
    // the 1-bit grey byte 0xA0 gives white, black, white; 16-bit samples such as 0xABCD and 0x8080
    // come out as their high byte, 0xAB and 0x80; grey 128 matches the tRNS value and gets alpha
    // 0.
    const std::vector<ConversionCase> cases = {
        {"palette with transparent entries",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}}, {red, green, blue}, {255, 0, 128}},
         true,
         {0xFFFF0000, 0x0000FF00, 0x800000FF}},
        {"2-bit palette without transparency",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0x90}}, {red, green, blue}},
         false,
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
        {"1-bit grey", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}}}, false, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"grey with a transparent grey value",
         {3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}}, {}, {}, png_color_16{0, 0, 0, 0, 128}},
         true,
         {0xFF000000, 0x00808080, 0xFFFFFFFF}},
        {"grey and alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{50, 200}}}, true, {0xC8323232}},
        {"16-bit RGB", {1, 1, PNG_COLOR_TYPE_RGB, 16, {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}}}, false, {0xFFFF0080}},
        {"16-bit RGBA",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00, 0x80, 0x80}}},
         true,
         {0x8012AB00}},
        {"8-bit RGB", {2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 250, 251, 252}}}, false, {0xFF010203, 0xFFFAFBFC}},
        {"interlaced RGBA",
         {3,
          2,
          PNG_COLOR_TYPE_RGB_ALPHA,
          8,
          {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
          {},
          {},
          std::nullopt,
          true},
         true,
         {0x04010203, 0x08050607, 0x0C090A0B, 0x100D0E0F, 0x14111213, 0x18151617}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPngImage image;
        image.LoadFromBytes(Encode(c.file));
        EXPECT_EQ(image.Width(), c.file.width);
        EXPECT_EQ(image.Height(), c.file.height);
        EXPECT_EQ(image.HasAlpha(), c.alpha);
        // HasAlpha and the transparency mode go together: every case expects ptmPartial with alpha
        // and ptmNone without.
        EXPECT_EQ(image.TransparencyMode(), c.alpha ? platform::ptmPartial : platform::ptmNone);
        EXPECT_EQ(PixelsOf(image), c.pixels);
    }
}

TEST(PngImage, ReadsExactlyOnePictureFromAStream)
{
    const std::string first = skintest::Solid(3, 2, 0x80112233).SaveToBytes();
    const std::string second = skintest::Solid(1, 4, 0xFF445566, false).SaveToBytes();
    TMemoryStream stream;
    const std::string all = first + second + "trailing bytes";
    stream.Write(all.data(), all.size());
    stream.Seek(0);

    TPngImage image;
    image.LoadFromStream(stream);
    // The reader stops right after the first picture, leaving the second picture and the trailing
    // bytes unread for the next load.
    EXPECT_EQ(stream.Position(), first.size());
    EXPECT_EQ(image, skintest::Solid(3, 2, 0x80112233));
    image.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), first.size() + second.size());
    EXPECT_EQ(image, skintest::Solid(1, 4, 0xFF445566, false));
}

TEST(PngImage, DamagedDataRaisesAndLeavesThePictureAsItWas)
{
    const TPngImage before = skintest::Solid(2, 2, 0xFF0000FF);
    const std::string whole = skintest::Solid(40, 40, 0xFF123456).SaveToBytes();
    std::string badCrc = whole;
    badCrc[40] = static_cast<char>(badCrc[40] ^ 0x55);  // inside the first chunks
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // a part of the exception's message
    };
    const std::vector<Case> cases = {
        {"empty", "", "Invalid PNG picture: "},
        {"not a PNG", "GIF89a this is something else entirely", "Invalid PNG picture: "},
        {"truncated", whole.substr(0, whole.size() / 2), "Invalid PNG picture: "},
        {"no IEND", whole.substr(0, whole.size() - 12), "Invalid PNG picture: "},
        {"damaged byte", badCrc, "Invalid PNG picture: "},
        // Refused from the header, before the gigabyte its pixels would take is allocated.
        {"69 bytes announcing 16384 x 16384 pixels", HugeHeader(16384, 16384),
         "16384 x 16384 pixels is too large a picture"},
        {"sides within bounds, too many pixels in all", HugeHeader(16384, 1025),
         "16384 x 1025 pixels is too large a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same 2 x 2 picture, so the check after the catch shows a
        // failed load changes nothing, not even the size.
        TPngImage image = before;
        try {
            image.LoadFromBytes(c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        // Runs whether or not an exception came; a missing exception has already been recorded by
        // ADD_FAILURE.
        EXPECT_EQ(image, before);
    }
}

TEST(PngImage, SavedPicturesReadBackUnchanged)
{
    // Alphas of 0x00, 0x01 and 0x7F check that partly transparent pixels come back from a save
    // exactly, with no rounding.
    TPngImage withAlpha = skintest::Solid(5, 3, 0x00000000);
    withAlpha.SetPixel(4, 2, 0x7FFEDCBA);
    withAlpha.SetPixel(0, 0, 0x01FFFFFF);
    TPngImage opaque = skintest::Solid(4, 4, 0xFF0A0B0C, false);
    opaque.SetPixel(1, 3, 0xFFFFFFFF);
    for (const TPngImage* original : {&withAlpha, &opaque}) {
        TPngImage read;
        read.LoadFromBytes(original->SaveToBytes());
        EXPECT_EQ(read, *original);
    }
}

TEST(PngImage, CopiesShareUntilWrittenTo)
{
    TPngImage a = skintest::Solid(2, 1, 0xFF010101);
    TPngImage b = a;
    b.SetPixel(0, 0, 0xFF020202);
    EXPECT_EQ(a.Pixel(0, 0), 0xFF010101u);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF020202u);
    // RemoveTransparency must copy first too: a keeps its alpha, and b's untouched pixel, already
    // fully opaque, reads the same.
    b.RemoveTransparency();
    EXPECT_TRUE(a.HasAlpha());
    EXPECT_FALSE(b.HasAlpha());
    EXPECT_EQ(b.Pixel(1, 0), 0xFF010101u);
}
