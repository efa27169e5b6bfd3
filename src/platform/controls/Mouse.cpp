/*
 * Turns root-coordinate pointer events into control events. Move, Down and Up first update the
 * hovered control, then pick a target: the captured control while a press lasts, otherwise the
 * control under the pointer. Coordinates are then made relative to that target's rectangle in the
 * root. The stored hovered_ and captured_ pointers are checked through Alive before each use,
 * because any handler may destroy controls. Down sets the capture and Up with the same button
 * clears it.
 */
#include "platform/controls/Mouse.h"

namespace platform {
namespace {

// Depth-first walk of the whole tree, so each Alive check costs time in proportion to the number
// of controls.
bool InTree(const TControl* node, const TControl* wanted)
{
    if (node == wanted)
        return true;
    for (const TControl* child : node->Children())
        if (InTree(child, wanted))
            return true;
    return false;
}

}  // namespace

TControl* TMouseDispatcher::Alive(TControl* control) const
{
    return control && InTree(&root_, control) ? control : nullptr;
}

void TMouseDispatcher::SetHovered(TControl* control)
{
    // Looked up through Alive so that a control destroyed since the last event gets no MouseLeave.
    TControl* previous = Alive(hovered_);
    if (previous == control)
        return;
    hovered_ = control;
    TControl* captured = Alive(captured_);
    // During a capture only the captured control hears leave and enter, but hovered_ still moves
    // so that Up can catch up later.
    if (previous && (!captured || previous == captured))
        previous->MouseLeave();
    // Checked again because the MouseLeave handler just above may have destroyed `control`.
    if (control && Alive(control) && (!captured || control == captured))
        control->MouseEnter();
}

void TMouseDispatcher::Move(int x, int y, TShiftState shift)
{
    SetHovered(root_.ControlAtPos(x, y, true));
    TControl* target = Alive(captured_);
    if (!target)
        target = root_.ControlAtPos(x, y, false);
    if (target) {
        // For example, a target at (20, 10) in the root with the pointer at (25, 13) receives (5,
        // 3).
        const TRect r = target->RectIn(&root_);
        target->MouseMove(shift, x - r.Left, y - r.Top);
    }
}

void TMouseDispatcher::Down(TMouseButton button, TShiftState shift, int x, int y)
{
    SetHovered(root_.ControlAtPos(x, y, true));
    TControl* target = Alive(captured_);
    if (!target) {
        target = root_.ControlAtPos(x, y, false);
        // The press button is recorded so that only its release ends the capture; a press while
        // captured goes to the captured control and keeps the first button.
        captured_ = target;
        captureButton_ = button;
    }
    if (target) {
        const TRect r = target->RectIn(&root_);
        target->MouseDown(button, shift, x - r.Left, y - r.Top);
    }
}

void TMouseDispatcher::Up(TMouseButton button, TShiftState shift, int x, int y)
{
    TControl* target = Alive(captured_);
    // A different button released during a capture goes to the captured control without ending the
    // capture.
    const bool ends = target && button == captureButton_;
    if (!target)
        target = root_.ControlAtPos(x, y, false);
    // Cleared before any handler runs, so Click and MouseUp already see no capture.
    if (ends)
        captured_ = nullptr;
    if (target) {
        const TRect r = target->RectIn(&root_);
        const int cx = x - r.Left, cy = y - r.Top;
        // Click only when the release point lies inside the target's own rectangle.
        if (ends && button == mbLeft && cx >= 0 && cy >= 0 && cx < r.Width() && cy < r.Height()) {
            target->Click();
            // The Click handler may have destroyed the target; MouseUp is skipped then.
            target = Alive(target);
        }
        if (target)
            target->MouseUp(button, shift, cx, cy);
    }
    // Leaves and enters held back during the capture catch up with where the pointer is.
    if (ends) {
        TControl* now = root_.ControlAtPos(x, y, true);
        if (now != Alive(hovered_))
            SetHovered(now);
    }
}

void TMouseDispatcher::Leave()
{
    // While a press holds the capture, hover stays as it is until Up brings it up to date.
    if (!Alive(captured_))
        SetHovered(nullptr);
}

}  // namespace platform
