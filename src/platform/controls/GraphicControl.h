#pragma once
// TGraphicControl: a windowless control that draws itself on its form's surface. Derived
// classes override Paint and draw on Canvas, which during painting is a cairo context with
// its origin at the control's top-left corner, clipped to the control.

#include "platform/controls/Control.h"

namespace platform {

class TGraphicControl : public TControl {
public:
    using TControl::TControl;

    void PaintTo(cairo_t* cr) override;
    virtual void Paint() {}

protected:
    // The context of the paint in progress; null outside painting.
    cairo_t* Canvas() const { return canvas_; }

private:
    cairo_t* canvas_ = nullptr;
};

} // namespace platform
