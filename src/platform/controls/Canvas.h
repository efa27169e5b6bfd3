#pragma once
// TCanvas: what controls paint on. Pictures, fills, text and clipping, in the coordinates of
// the control being painted; a drawing backend (cairo and Pango here) implements it, so the
// controls and the skin never name the library that draws.

#include "platform/controls/Font.h"
#include "platform/graphics/Types.h"

#include <memory>
#include <string>

namespace platform {

class TGraphic;
class TBitmap;

class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Save and Restore come in pairs; what lies between (origin, clip) is undone by Restore.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void Translate(int dx, int dy) = 0;
    // Narrows drawing to the rectangle, within the clip already set.
    virtual void ClipRect(const TRect& rect) = 0;
    // A rectangle holding everything drawing can still reach, in the current origin; a canvas
    // that cannot tell answers a rectangle holding everything.
    virtual TRect ClipBounds() const { return {-(1 << 28), -(1 << 28), 1 << 28, 1 << 28}; }

    // An opaque colour over the rectangle.
    virtual void FillRect(const TRect& rect, TColor color) = 0;
    // The picture at (x, y), blended by its alpha.
    virtual void DrawGraphic(const TGraphic& graphic, int x, int y) = 0;
    // The picture scaled into `rect`, blended by its alpha; edge pixels are repeated for the
    // filter rather than faded out, so a scaled picture keeps crisp, full edges.
    virtual void StretchGraphic(const TGraphic& graphic, const TRect& rect) = 0;
    // The picture's pixels, alpha included, replace what was under them.
    virtual void CopyGraphic(const TGraphic& graphic, int x, int y) = 0;

    // One line of text (or several, split at line breaks), shaped, so Arabic runs right to
    // left inside the line; `rightToLeft` makes the paragraph's base direction right to left.
    // The text is aligned inside `width` and starts at the top of `height`; a font whose line
    // is taller than that has its line squeezed in, the baseline placed where the font's
    // ascent and descent share the height.
    virtual void DrawText(const std::string& text, const TFont& font, TColor color, TAlignment alignment, int width,
                          int height, bool rightToLeft) = 0;
    // Width and height in pixels of the text as DrawText lays it out.
    virtual void MeasureText(const std::string& text, const TFont& font, int& width, int& height) = 0;
};

// A canvas drawing on an off-screen bitmap (a control composing a picture of its own). The
// bitmap must keep its size and format while the canvas lives; null for an empty bitmap.
std::unique_ptr<TCanvas> CanvasOn(TBitmap& bitmap);

}  // namespace platform
