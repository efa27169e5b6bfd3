#pragma once
// TGraphicControl: a windowless control that draws itself on its form's surface. Derived
// classes override Paint and draw on Canvas, which during painting has its origin at the
// control's top-left corner and is clipped to the control.

#include "platform/controls/Canvas.h"
#include "platform/controls/Control.h"

namespace platform {

class TGraphicControl : public TControl {
public:
    using TControl::TControl;

    void PaintTo(TCanvas& canvas) override;
    virtual void Paint() {}

protected:
    // The context of the paint in progress; null outside painting.
    TCanvas* Canvas() const { return canvas_; }

private:
    TCanvas* canvas_ = nullptr;
};

}  // namespace platform
