#include "platform/controls/GraphicControl.h"

namespace platform {

void TGraphicControl::PaintTo(cairo_t* cr)
{
    cairo_t* outer = canvas_;
    canvas_ = cr;
    try {
        Paint();
    } catch (...) {
        canvas_ = outer;
        throw;
    }
    canvas_ = outer;
}

} // namespace platform
