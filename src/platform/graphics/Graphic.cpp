/*
 * Turns the library's colour values into cairo sources, and draws any TGraphic through the cairo
 * surface its subclass supplies, either at its own size or scaled into a rectangle.
 */
#include "platform/graphics/Graphic.h"

#include <cairo.h>

namespace platform {

TColor ColorToRGB(TColor color)
{
    switch (color) {
    case clBtnFace:
    case clDefault:
        return 0xF0F0F0;
    case clWindowText:
        return clBlack;
    default:
        return color & 0xFFFFFF;
    }
}

void SetSourceColor(cairo_t* cr, TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // TColor keeps red in the low byte, so 0x0000FF sets red to 1.0 and green and blue to 0, while
    // clBtnFace becomes 0xF0F0F0, which is 240/255 in each channel.
    cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

void TGraphic::Draw(cairo_t* cr, int x, int y) const
{
    cairo_surface_t* surface = Surface();
    if (!surface)
        return;
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_rectangle(cr, x, y, Width(), Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void TGraphic::StretchDraw(cairo_t* cr, const TRect& rect) const
{
    cairo_surface_t* surface = Surface();
    if (!surface || rect.IsEmpty())
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_clip(cr);
    cairo_translate(cr, rect.Left, rect.Top);
    cairo_scale(cr, static_cast<double>(rect.Width()) / Width(), static_cast<double>(rect.Height()) / Height());
    cairo_set_source_surface(cr, surface, 0, 0);
    // PAD repeats the edge pixels beyond the source, so the filter does not blend transparency
    // into the borders of the scaled picture.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace platform
