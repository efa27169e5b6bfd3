/*
 * Decodes PNG data through libpng into 8-bit blue-green-red rows plus an optional separate alpha
 * plane, encodes them back, and converts them to and from premultiplied cairo image surfaces. The
 * samples live in a shared Pixels block: copies share it, and each writer goes through Own, which
 * detaches a shared block and discards the cached surface. Surface builds that cached surface on
 * first use and keeps it in the block. Reading runs ReadHeader and then ReadRows, each inside its
 * own setjmp; OnError copies libpng's message into IoState before jumping back.
 */
#include "platform/graphics/PngImage.h"

#include "platform/core/Exception.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

// The bgr vector holds width*height*3 bytes row by row. The alpha vector holds either width*height
// bytes or nothing. The surface field caches the cairo picture built from both.
struct TPngImage::Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;    // 3 bytes per pixel
    std::vector<std::uint8_t> alpha;  // 1 byte per pixel; empty without alpha
    // It is mutable so that the const Surface() can fill the cache.
    mutable cairo_surface_t* surface = nullptr;

    Pixels() = default;
    // The copy takes the samples but leaves surface null, so two blocks never destroy the same
    // cairo surface.
    Pixels(const Pixels& o) : width(o.width), height(o.height), bgr(o.bgr), alpha(o.alpha) {}
    Pixels& operator=(const Pixels&) = delete;
    ~Pixels() { Dirty(); }

    // It is called by Own before any write and by the destructor, so the next Surface() rebuilds
    // from the current samples.
    void Dirty()
    {
        if (surface) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
};

namespace {

// Pictures beyond this in either direction, or with more pixels in all, are refused before any
// pixel memory is taken: a header alone could otherwise ask for gigabytes. The skin's largest
// pictures hold about half a million pixels; the limit is 16 Mi pixels (64 MiB decoded).
constexpr png_uint_32 kMaxSide = 16384;
// kMaxSide goes to png_set_user_limits, and kMaxPixels is checked in ReadHeader. A 16384 x 16384
// picture passes the side limit but fails the total, at 268,435,456 pixels.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;

// libpng reports errors by longjmp. The functions that call into it keep only plain data
// between their setjmp and any call that may jump, so no destructor is skipped.
struct IoState {
    // One object serves as both libpng's error pointer and its I/O pointer, so OnError, ReadData
    // and WriteData all reach it.
    TMemoryStream* stream;
    char message[200];
};

void OnError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<IoState*>(png_get_error_ptr(png));
    // A null message becomes "error", and snprintf cuts longer text to 199 characters plus the
    // terminator.
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
    // Control never returns here. It goes back to the setjmp in ReadHeader, ReadRows or WriteRows,
    // which then returns false.
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on.
void OnWarning(png_structp, png_const_charp)
{}

void ReadData(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<IoState*>(png_get_io_ptr(png));
    // A short read, such as a stream that ends mid-chunk, becomes a libpng error and so a jump
    // back to the active setjmp.
    if (state->stream->Read(data, length) != length)
        png_error(png, "unexpected end of data");
}

void WriteData(png_structp png, png_bytep data, size_t length)
{
    // The output collects in SaveToStream's private stream and reaches the caller's stream only
    // after encoding succeeds.
    static_cast<IoState*>(png_get_io_ptr(png))->stream->Write(data, length);
}

void FlushData(png_structp)
{}

struct Header {
    png_uint_32 width, height;
    int channels;  // 3 (blue, green, red) or 4 (with alpha)
};

// Reads up to the pixels and asks libpng for 8-bit samples in blue, green, red (, alpha) order.
bool ReadHeader(png_structp png, png_infop info, Header* header)
{
    // The setjmp sits in this small function, so no object with a destructor lives between it and
    // the libpng calls that may jump.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The product is formed in 64 bits because two 32-bit sides can overflow 32 bits. Refusing
    // here, before LoadFromStream sizes raw, keeps a large header from allocating.
    if (static_cast<std::uint64_t>(width) * height > kMaxPixels) {
        char text[80];
        std::snprintf(text, sizeof text, "%u x %u pixels is too large a picture", width, height);
        png_error(png, text);
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // These transforms reduce every input to 8-bit RGB or RGBA. For example, a 4-bit grey picture
    // is expanded to 8 bits and then copied into three channels, giving 3 channels, or 4 when it
    // has tRNS.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // The rows come out blue first, matching the bgr layout of Pixels.
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // This applies the transforms to info, so the width, height and channel count read next
    // describe the output rows.
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->channels = png_get_channels(png, info);
    // LoadFromStream relies on each row being exactly width * channels bytes.
    if (png_get_bit_depth(png, info) != 8 || (header->channels != 3 && header->channels != 4))
        png_error(png, "unsupported sample layout");
    return true;
}

// Reads the pixels and every chunk up to IEND, so the stream ends just past this PNG.
bool ReadRows(png_structp png, png_infop info, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool WriteRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool alpha, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows hold blue first, and png_set_bgr has libpng swap them into the file's RGB order.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a)
{
    // This is c*a/255 rounded: c = 200 with a = 128 gives (25600 + 127) / 255 = 100.
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a)
{
    // A fully transparent pixel keeps no colour, so it comes back black.
    if (a == 0)
        return 0;
    // This is the rounded inverse: 100 with a = 128 gives (25500 + 64) / 128 = 199, so a round
    // trip can lose one step. The clamp handles values above their alpha.
    const unsigned v = (c * 255u + a / 2u) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

TPngImage::TPngImage() = default;
// The copy shares the Pixels block, and nothing is duplicated until a writer calls Own.
TPngImage::TPngImage(const TPngImage& other) : TGraphic(other), pixels_(other.pixels_)
{}
TPngImage& TPngImage::operator=(const TPngImage& other)
{
    if (this != &other)
        pixels_ = other.pixels_;
    return *this;
}
TPngImage::~TPngImage() = default;

int TPngImage::Width() const
{
    return pixels_ ? pixels_->width : 0;
}
int TPngImage::Height() const
{
    return pixels_ ? pixels_->height : 0;
}
bool TPngImage::HasAlpha() const
{
    return pixels_ && !pixels_->alpha.empty();
}

TPngImage::Pixels& TPngImage::Own()
{
    // With no block, Own creates a zero-sized one. A block held by another copy (use_count above
    // 1) is duplicated. Either way the cached surface is dropped, because the caller is about to
    // change the samples it was built from.
    if (!pixels_)
        pixels_ = std::make_shared<Pixels>();
    else if (pixels_.use_count() > 1)
        pixels_ = std::make_shared<Pixels>(*pixels_);
    pixels_->Dirty();
    return *pixels_;
}

void TPngImage::CreateBlank(bool withAlpha, int width, int height)
{
    // A zero or negative side leaves pixels_ null rather than a zero-sized block.
    if (width <= 0 || height <= 0) {
        pixels_.reset();
        return;
    }
    // A fresh block replaces the old one, so other copies keep their pixels.
    auto p = std::make_shared<Pixels>();
    p->width = width;
    p->height = height;
    p->bgr.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (withAlpha)
        p->alpha.assign(static_cast<std::size_t>(width) * height, 0);
    pixels_ = std::move(p);
}

void TPngImage::LoadFromStream(TMemoryStream& stream)
{
    // The state lives on this frame and must outlive png, which is destroyed below.
    IoState state{&stream, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    PLATFORM_CHECK(png != nullptr);
    png_infop info = png_create_info_struct(png);
    PLATFORM_CHECK(info != nullptr);
    png_set_read_fn(png, &state, ReadData);
    png_set_user_limits(png, kMaxSide, kMaxSide);

    Header header{};
    // These vectors live outside the functions that call setjmp, so a longjmp never skips their
    // destructors.
    std::vector<std::uint8_t> raw;
    std::vector<png_bytep> rows;
    bool ok = ReadHeader(png, info, &header);
    if (ok) {
        // For example, a 100 x 50 RGBA picture gives rowBytes 400 and raw of 20,000 bytes, with
        // rows[y] pointing 400*y bytes in.
        const std::size_t rowBytes = static_cast<std::size_t>(header.width) * header.channels;
        raw.resize(rowBytes * header.height);
        rows.resize(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows[y] = raw.data() + y * rowBytes;
        ok = ReadRows(png, info, rows.data());
    }
    // The libpng structures are freed on both paths before any throw, and pixels_ is untouched
    // until decoding has succeeded.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        throw Exception(std::string("Invalid PNG picture: ") + state.message);

    auto p = std::make_shared<Pixels>();
    p->width = static_cast<int>(header.width);
    p->height = static_cast<int>(header.height);
    const std::size_t count = static_cast<std::size_t>(header.width) * header.height;
    // Three-channel rows already match bgr and are moved in whole. Four-channel rows are split
    // into bgr and the separate alpha plane.
    if (header.channels == 3) {
        p->bgr = std::move(raw);
    } else {
        p->bgr.resize(count * 3);
        p->alpha.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(&p->bgr[i * 3], &raw[i * 4], 3);
            p->alpha[i] = raw[i * 4 + 3];
        }
    }
    pixels_ = std::move(p);
}

void TPngImage::LoadFromBytes(const std::string& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    // The stream is rewound so decoding starts at the first byte written.
    stream.Seek(0);
    LoadFromStream(stream);
}

void TPngImage::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("Cannot open picture " + path);
    // The whole file is read into memory, and decoding errors then come from LoadFromStream.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadFromBytes(bytes);
}

void TPngImage::SaveToStream(TMemoryStream& stream) const
{
    // An empty picture has no block to read from, so it is refused before anything is written.
    if (Empty())
        throw Exception("Cannot save an empty picture");
    const Pixels& p = *pixels_;
    const bool alpha = !p.alpha.empty();
    const int channels = alpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * channels;
    std::vector<std::uint8_t> raw(rowBytes * p.height);
    std::vector<png_bytep> rows(p.height);
    // The separate planes are interleaved back into libpng rows. In an RGBA row, pixel x = 2 puts
    // its colour at bytes 8..10 and its alpha at byte 11.
    for (int y = 0; y < p.height; ++y) {
        rows[y] = raw.data() + y * rowBytes;
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
            std::memcpy(rows[y] + static_cast<std::ptrdiff_t>(x) * channels, &p.bgr[i * 3], 3);
            if (alpha)
                rows[y][x * channels + 3] = p.alpha[i];
        }
    }

    // Encoding goes into a private stream first, so the caller's stream gets nothing when libpng
    // fails.
    TMemoryStream out;
    IoState state{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    PLATFORM_CHECK(png != nullptr);
    png_infop info = png_create_info_struct(png);
    PLATFORM_CHECK(info != nullptr);
    png_set_write_fn(png, &state, WriteData, FlushData);
    const bool ok =
        WriteRows(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), alpha, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw Exception(std::string("Cannot encode PNG picture: ") + state.message);
    stream.Write(out.Memory(), out.Bytes().size());
}

std::string TPngImage::SaveToBytes() const
{
    TMemoryStream stream;
    SaveToStream(stream);
    return std::string(stream.Memory(), stream.Bytes().size());
}

void TPngImage::SaveToFile(const std::string& path) const
{
    // Encoding happens before the file is opened, so a failed encode leaves any existing file
    // alone. Calling close before the check makes errors on the final flush count as well.
    const std::string bytes = SaveToBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw Exception("Cannot write picture " + path);
}

std::unique_ptr<TGraphic> TPngImage::Clone() const
{
    return std::make_unique<TPngImage>(*this);
}

cairo_surface_t* TPngImage::Surface() const
{
    if (Empty())
        return nullptr;
    const Pixels& p = *pixels_;
    // The cached surface is reused until Own or the block's destructor drops it, and the picture
    // keeps ownership of it.
    if (p.surface)
        return p.surface;
    const bool alpha = !p.alpha.empty();
    cairo_surface_t* s =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, p.width, p.height);
    PLATFORM_CHECK(cairo_surface_status(s) == CAIRO_STATUS_SUCCESS);
    // Cairo requires a flush before its data is written directly and mark_dirty afterwards.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        // Rows are stride bytes apart, which can exceed width*4, so each row is addressed
        // separately.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
            std::uint8_t b = p.bgr[i * 3], g = p.bgr[i * 3 + 1], r = p.bgr[i * 3 + 2], a = 255;
            if (alpha) {
                a = p.alpha[i];
                b = Premultiply(b, a);
                g = Premultiply(g, a);
                r = Premultiply(r, a);
            }
            // Each pixel becomes one native 32-bit word with alpha in the top byte. A
            // half-transparent pure red (a = 128) stores 0x80800000, and an opaque picture uses
            // RGB24 with alpha 255.
            row[x] = static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
                     static_cast<std::uint32_t>(g) << 8 | b;
        }
    }
    cairo_surface_mark_dirty(s);
    p.surface = s;
    return s;
}

void TPngImage::RemoveTransparency()
{
    if (!HasAlpha())
        return;
    // Own detaches first, so copies keep their alpha, and the colour samples stay as they are
    // stored.
    Own().alpha.clear();
}

void TPngImage::CreateAlpha()
{
    if (Empty() || HasAlpha())
        return;
    Pixels& p = Own();
    // Every pixel starts at alpha 255, so the picture draws as before.
    p.alpha.assign(static_cast<std::size_t>(p.width) * p.height, 255);
}

std::uint8_t* TPngImage::Scanline(int y)
{
    // Even a pointer taken through this non-const overload detaches shared pixels and drops the
    // cached surface, since the caller may write through it.
    return Own().bgr.data() + static_cast<std::size_t>(y) * pixels_->width * 3;
}

const std::uint8_t* TPngImage::Scanline(int y) const
{
    return pixels_->bgr.data() + static_cast<std::size_t>(y) * pixels_->width * 3;
}

std::uint8_t* TPngImage::AlphaScanline(int y)
{
    if (!HasAlpha())
        return nullptr;
    // It returns null before calling Own, so a picture without alpha is not detached.
    return Own().alpha.data() + static_cast<std::size_t>(y) * pixels_->width;
}

const std::uint8_t* TPngImage::AlphaScanline(int y) const
{
    if (!HasAlpha())
        return nullptr;
    return pixels_->alpha.data() + static_cast<std::size_t>(y) * pixels_->width;
}

std::uint32_t TPngImage::Pixel(int x, int y) const
{
    const Pixels& p = *pixels_;
    const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
    // Without alpha the pixel reads as opaque. The colours are the stored, unpremultiplied values:
    // blue 0x10, green 0x20, red 0x30 with alpha 0x80 gives 0x80302010.
    const std::uint32_t a = p.alpha.empty() ? 255u : p.alpha[i];
    return a << 24 | static_cast<std::uint32_t>(p.bgr[i * 3 + 2]) << 16 |
           static_cast<std::uint32_t>(p.bgr[i * 3 + 1]) << 8 | p.bgr[i * 3];
}

void TPngImage::SetPixel(int x, int y, std::uint32_t argb)
{
    Pixels& p = Own();
    const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
    p.bgr[i * 3] = argb & 0xFF;
    p.bgr[i * 3 + 1] = (argb >> 8) & 0xFF;
    p.bgr[i * 3 + 2] = (argb >> 16) & 0xFF;
    // The alpha byte of argb is ignored when the picture has no alpha channel.
    if (!p.alpha.empty())
        p.alpha[i] = static_cast<std::uint8_t>(argb >> 24);
}

TPngImage TPngImage::FromSurface(cairo_surface_t* surface, bool withAlpha)
{
    TPngImage image;
    // The flush puts pending cairo drawing in memory before the data is read.
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    PLATFORM_CHECK(format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Alpha is kept only when it is asked for and the surface is ARGB32. For RGB24 the top byte is
    // ignored and alpha counts as 255.
    image.CreateBlank(withAlpha && format == CAIRO_FORMAT_ARGB32, width, height);
    if (image.Empty())
        return image;
    Pixels& p = *image.pixels_;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = row[x];
            // At alpha 255, Unpremultiply returns the sample unchanged: (c*255 + 127) / 255 = c.
            const std::uint8_t a = format == CAIRO_FORMAT_ARGB32 ? static_cast<std::uint8_t>(v >> 24) : 255;
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            p.bgr[i * 3] = Unpremultiply(v & 0xFF, a);
            p.bgr[i * 3 + 1] = Unpremultiply((v >> 8) & 0xFF, a);
            p.bgr[i * 3 + 2] = Unpremultiply((v >> 16) & 0xFF, a);
            if (!p.alpha.empty())
                p.alpha[i] = a;
        }
    }
    return image;
}

bool TPngImage::operator==(const TPngImage& other) const
{
    // Copies that share one block are equal without their samples being compared.
    if (pixels_ == other.pixels_)
        return true;
    if (Width() != other.Width() || Height() != other.Height() || HasAlpha() != other.HasAlpha())
        return false;
    // An empty picture may hold a null block or a zero-sized one. Both count as equal here, and
    // the dereference below is skipped.
    if (Empty())
        return true;
    return pixels_->bgr == other.pixels_->bgr && pixels_->alpha == other.pixels_->alpha;
}

}  // namespace platform
