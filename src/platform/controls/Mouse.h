#pragma once
// TMouseDispatcher: turns a window's raw pointer events into the controls' mouse events, the
// way the component library does for windowless controls:
//  - the pointer's control is the topmost visible one under it, disabled ones included;
//    moving onto another sends MouseLeave to the old and MouseEnter to the new one;
//  - a press goes to the topmost visible enabled control and captures the pointer: until the
//    release, moves and the release go to that control, and only it hears leave and enter;
//  - releasing the left button over the control that took the press clicks it (Click, then
//    MouseUp); releasing elsewhere does not.
// Coordinates are the root's; every control receives its own.

#include "platform/controls/Control.h"

namespace platform {

class TMouseDispatcher {
public:
    explicit TMouseDispatcher(TControl& root) : root_(root) {}

    void Move(int x, int y, TShiftState shift = 0);
    void Down(TMouseButton button, TShiftState shift, int x, int y);
    void Up(TMouseButton button, TShiftState shift, int x, int y);
    // The pointer left the window.
    void Leave();

    // Null when the control is gone or the pointer is elsewhere.
    TControl* Hovered() const { return Alive(hovered_); }
    TControl* Captured() const { return Alive(captured_); }

private:
    // The control if it is still in the root's tree (a handler may have destroyed it).
    TControl* Alive(TControl* control) const;
    void SetHovered(TControl* control);

    TControl& root_;
    TControl* hovered_ = nullptr;
    TControl* captured_ = nullptr;
    TMouseButton captureButton_ = mbLeft;
};

}  // namespace platform
