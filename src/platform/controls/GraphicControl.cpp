/*
 * Lends the canvas to Paint for the paint's duration and restores the previous pointer even if
 * Paint throws, so nested paints unwind correctly.
 */
#include "platform/controls/GraphicControl.h"

namespace platform {

void TGraphicControl::PaintTo(TCanvas& canvas)
{
    TCanvas* outer = canvas_;
    canvas_ = &canvas;
    try {
        Paint();
    } catch (...) {
        canvas_ = outer;
        throw;
    }
    canvas_ = outer;
}

}  // namespace platform
