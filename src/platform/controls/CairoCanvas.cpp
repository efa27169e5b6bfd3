/*
 * Implements the canvas interface on a cairo context that it borrows, passing each call to cairo
 * or to the Pango text functions. CanvasOn wraps a bitmap's context, and PaintControl wraps a raw
 * context, so that controls paint through the same interface either way.
 */
#include "platform/controls/CairoCanvas.h"

#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <cmath>

namespace platform {

void TCairoCanvas::Save()
{
    cairo_save(cr_);
}
void TCairoCanvas::Restore()
{
    cairo_restore(cr_);
}
void TCairoCanvas::Translate(int dx, int dy)
{
    cairo_translate(cr_, dx, dy);
}

void TCairoCanvas::ClipRect(const TRect& rect)
{
    cairo_rectangle(cr_, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_clip(cr_);
}

TRect TCairoCanvas::ClipBounds() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // Rounds outward so the integer rectangle covers every pixel that is only partly clipped:
    // extents from 0.5 to 10.2 give 0 to 11.
    return {int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2))};
}

void TCairoCanvas::FillRect(const TRect& rect, TColor color)
{
    // An empty rectangle draws nothing and leaves the cairo state untouched.
    if (rect.IsEmpty())
        return;
    // The save and restore keep this fill's colour and path out of any later drawing.
    cairo_save(cr_);
    SetSourceColor(cr_, color);
    cairo_rectangle(cr_, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void TCairoCanvas::DrawGraphic(const TGraphic& graphic, int x, int y)
{
    graphic.Draw(cr_, x, y);
}

void TCairoCanvas::StretchGraphic(const TGraphic& graphic, const TRect& rect)
{
    graphic.StretchDraw(cr_, rect);
}

void TCairoCanvas::CopyGraphic(const TGraphic& graphic, int x, int y)
{
    cairo_save(cr_);
    // The SOURCE operator makes the graphic's pixels, alpha included, replace the destination
    // instead of blending with it; the restore brings back the previous operator.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    graphic.Draw(cr_, x, y);
    cairo_restore(cr_);
}

void TCairoCanvas::DrawText(const std::string& text, const TFont& font, TColor color, TAlignment alignment, int width,
                            int height, bool rightToLeft)
{
    platform::DrawText(cr_, text, font, color, alignment, width, height, rightToLeft);
}

void TCairoCanvas::MeasureText(const std::string& text, const TFont& font, int& width, int& height)
{
    platform::MeasureText(text, font, width, height);
}

std::unique_ptr<TCanvas> CanvasOn(TBitmap& bitmap)
{
    cairo_t* cr = bitmap.Canvas();
    // A bitmap with no cairo context yields no canvas.
    if (!cr)
        return nullptr;
    return std::make_unique<TCairoCanvas>(cr);
}

void PaintControl(TControl& control, cairo_t* cr)
{
    TCairoCanvas canvas(cr);
    PaintControl(control, canvas);
}

}  // namespace platform
