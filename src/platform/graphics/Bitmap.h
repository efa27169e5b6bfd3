#pragma once
// TBitmap: an off-screen picture in memory that can be drawn on with cairo (Canvas) and read
// or written row by row (Scanline). Its storage is a cairo image surface:
//   pf32bit  4 bytes per pixel, blue, green, red, alpha, colours premultiplied by alpha
//   pf24bit  4 bytes per pixel, blue, green, red and an unused byte (no alpha)
//   pf8bit   1 byte per pixel
// Rows are Stride() bytes apart.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum TPixelFormat { pf8bit, pf24bit, pf32bit };

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap() override;

    TPixelFormat PixelFormat() const { return format_; }
    // Changing the format starts the picture over, all zero.
    void SetPixelFormat(TPixelFormat format);
    // Keeps what fits of the present content at the top left; new pixels are zero.
    void SetSize(int width, int height);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::unique_ptr<TGraphic> Clone() const override;
    cairo_surface_t* Surface() const override { return surface_; }

    // A cairo context drawing on the bitmap; the bitmap keeps it until its size or format
    // changes. Null while the bitmap is empty.
    cairo_t* Canvas();
    // Row y, after everything drawn so far has landed in memory.
    std::uint8_t* Scanline(int y);
    const std::uint8_t* Scanline(int y) const;
    int Stride() const;

    // pf32bit: the stored 0xAARRGGBB (premultiplied); pf24bit: 0xFFRRGGBB; pf8bit: the byte.
    std::uint32_t Pixel(int x, int y) const;
    // Writes a PNG of the picture. Raises platform::Exception when that fails.
    void SaveToFile(const std::string& path) const;

private:
    void Recreate(int width, int height, bool keep);

    TPixelFormat format_ = pf24bit;
    int width_ = 0, height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* canvas_ = nullptr;
};

}  // namespace platform
