#pragma once
// TGraphic: a picture that can be drawn, a PNG image or a bitmap.

#include "platform/core/Object.h"
#include "platform/graphics/Types.h"

#include <memory>

namespace platform {

class TGraphic : public TObject {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // A cairo image surface showing the picture (premultiplied where it has alpha), kept by the
    // graphic and valid until it changes; null for an empty graphic.
    virtual cairo_surface_t* Surface() const = 0;

    // Draws the picture at (x, y) at its own size, blended by its alpha.
    void Draw(cairo_t* cr, int x, int y) const;
    // Draws the picture scaled into `rect`, blended by its alpha. Edge pixels are repeated for
    // the filter rather than faded out, so a scaled picture keeps crisp, full edges.
    void StretchDraw(cairo_t* cr, const TRect& rect) const;
};

}  // namespace platform
