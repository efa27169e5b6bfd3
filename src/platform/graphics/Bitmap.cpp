/*
 * Backs the bitmap with a Cairo image surface and a drawing context that is created on first use.
 * Recreate is where surfaces are made and released: it builds a new surface for the size and
 * format, can copy the old pixels into it, and then destroys the old context and surface. Copying,
 * format changes, resizing and the destructor all go through it. Scanline and Pixel read the
 * surface's rows directly.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/core/Exception.h"

#include <cairo.h>

namespace platform {

namespace {

cairo_format_t CairoFormat(TPixelFormat format)
{
    switch (format) {
    case pf8bit:
        return CAIRO_FORMAT_A8;
    case pf32bit:
        return CAIRO_FORMAT_ARGB32;
    case pf24bit:
        break;
    }
    // 24-bit pictures use RGB24, which still takes four bytes per pixel and leaves the top byte
    // unused.
    return CAIRO_FORMAT_RGB24;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) : TGraphic(other)
{
    *this = other;
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this == &other)
        return *this;
    format_ = other.format_;
    // Releasing first means a new surface is built even when the size is unchanged, so it takes
    // the copied format.
    Recreate(0, 0, false);
    Recreate(other.width_, other.height_, false);
    if (surface_) {
        cairo_t* cr = Canvas();
        cairo_save(cr);
        // SOURCE replaces the pixels, alpha included, rather than blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, other.surface_, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return *this;
}

TBitmap::~TBitmap()
{
    Recreate(0, 0, false);
}

void TBitmap::Recreate(int width, int height, bool keep)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    cairo_surface_t* next = nullptr;
    // A zero or negative size leaves no surface, with width and height 0.
    if (width > 0 && height > 0) {
        next = cairo_image_surface_create(CairoFormat(format_), width, height);
        PLATFORM_CHECK(cairo_surface_status(next) == CAIRO_STATUS_SUCCESS);
        if (keep && surface_) {
            cairo_t* cr = cairo_create(next);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, surface_, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
    }
    // The context belongs to the old surface, so it goes with it; Canvas creates a new one on
    // demand.
    if (canvas_)
        cairo_destroy(canvas_);
    canvas_ = nullptr;
    if (surface_)
        cairo_surface_destroy(surface_);
    surface_ = next;
    width_ = next ? width : 0;
    height_ = next ? height : 0;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_)
        return;
    format_ = format;
    const int w = width_, h = height_;
    // Pixels are not kept across a format change; the surface is rebuilt empty.
    Recreate(0, 0, false);
    Recreate(w, h, false);
}

void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    // Resizing keeps the old pixels at the top left; shrinking crops them.
    Recreate(width, height, true);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    return std::make_unique<TBitmap>(*this);
}

cairo_t* TBitmap::Canvas()
{
    if (!surface_)
        return nullptr;
    if (!canvas_)
        canvas_ = cairo_create(surface_);
    return canvas_;
}

std::uint8_t* TBitmap::Scanline(int y)
{
    // Requires a surface and 0 <= y < height. The flush completes pending drawing before the row
    // is used.
    cairo_surface_flush(surface_);
    // Writes through the row reach the picture directly: an image surface keeps no copy of
    // its pixels that could go stale.
    cairo_surface_mark_dirty(surface_);
    return cairo_image_surface_get_data(surface_) + static_cast<std::size_t>(y) * Stride();
}

const std::uint8_t* TBitmap::Scanline(int y) const
{
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_) + static_cast<std::size_t>(y) * Stride();
}

int TBitmap::Stride() const
{
    return surface_ ? cairo_image_surface_get_stride(surface_) : 0;
}

std::uint32_t TBitmap::Pixel(int x, int y) const
{
    const std::uint8_t* row = Scanline(y);
    switch (format_) {
    case pf8bit:
        return row[x];
    case pf32bit:
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    case pf24bit:
        break;
    }
    // For RGB24 the unused top byte is forced to 0xFF, so the value reads as opaque ARGB.
    return reinterpret_cast<const std::uint32_t*>(row)[x] | 0xFF000000u;
}

void TBitmap::SaveToFile(const std::string& path) const
{
    if (!surface_)
        throw Exception("Cannot save an empty picture");
    cairo_surface_flush(surface_);
    if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw Exception("Cannot write picture " + path);
}

}  // namespace platform
