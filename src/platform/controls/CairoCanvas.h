#pragma once
// The canvas on cairo, text laid out by Pango: what the GTK window and the headless backend
// paint through.

#include "platform/controls/Canvas.h"
#include "platform/controls/Control.h"

namespace platform {

class TCairoCanvas : public TCanvas {
public:
    // Draws on `cr`, which the caller keeps.
    explicit TCairoCanvas(cairo_t* cr) : cr_(cr) {}

    void Save() override;
    void Restore() override;
    void Translate(int dx, int dy) override;
    void ClipRect(const TRect& rect) override;
    TRect ClipBounds() const override;
    void FillRect(const TRect& rect, TColor color) override;
    void DrawGraphic(const TGraphic& graphic, int x, int y) override;
    void StretchGraphic(const TGraphic& graphic, const TRect& rect) override;
    void CopyGraphic(const TGraphic& graphic, int x, int y) override;
    void DrawText(const std::string& text, const TFont& font, TColor color, TAlignment alignment, int width, int height,
                  bool rightToLeft) override;
    void MeasureText(const std::string& text, const TFont& font, int& width, int& height) override;

private:
    cairo_t* cr_;
};

// The Pango text behind TCairoCanvas (Font.cpp).
// Draws one line of text (or several, split at line breaks) with Pango, so Arabic is shaped
// and runs right to left inside the line. `rightToLeft` makes the paragraph's base direction
// right to left. The text is aligned inside `width` and starts at the top of `height`; a font
// whose line is taller than that (Kufi's is, for its marks above and below) has its line
// squeezed into it, the baseline placed where the font's ascent and descent share the height.
void DrawText(cairo_t* cr, const std::string& text, const TFont& font, TColor color, TAlignment alignment, int width,
              int height, bool rightToLeft);
// Width and height in pixels of the text as DrawText lays it out.
void MeasureText(const std::string& text, const TFont& font, int& width, int& height);

// PaintControl on a cairo context.
void PaintControl(TControl& control, cairo_t* cr);

}  // namespace platform
