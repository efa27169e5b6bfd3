#pragma once
// TKeyboardFocus: which control of a form the keyboard works on, for windowless controls that
// have no focus of their own. Tab and Shift+Tab move it through the form's controls whose
// TabStop is set (visible and enabled ones, in child order), Space clicks the focused one. The
// ring marking it is painted only once the keyboard was used, as desktops do, so that a player
// who only uses the pointer sees the window unchanged.

#include "platform/controls/Control.h"

namespace platform {

// Key codes, the desktop's virtual-key numbers.
inline constexpr unsigned vkTab = 0x09, vkReturn = 0x0D, vkEscape = 0x1B, vkSpace = 0x20;

class TKeyboardFocus {
public:
    explicit TKeyboardFocus(TControl& root) : root_(root) {}

    // The focused control, or null.
    TControl* Focused() const;
    // Handles Tab, Shift+Tab and Space; false for every other key (and Space with no control).
    bool KeyDown(unsigned key, TShiftState shift);
    // Paints the ring inside the focused control's rectangle, on the root's canvas.
    void PaintRing(TCanvas& canvas) const;
    TColor RingColor = clBlack;

private:
    bool Takes(const TControl* control) const;
    void Move(bool forward);

    TControl& root_;
    TControl* focused_ = nullptr;
    bool keyboardUsed_ = false;
};

}  // namespace platform
