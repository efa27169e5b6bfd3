/*
 * Tracks which direct child of a root control has keyboard focus and paints a dotted ring around
 * it. Only a pointer is stored; Focused checks it against the root's current children before each
 * use, so a control that has been removed yields null. Tab cycles through the children that
 * qualify, and Space clicks the focused one.
 */
#include "platform/controls/Focus.h"

#include "platform/controls/Canvas.h"

#include <algorithm>
#include <vector>

namespace platform {

bool TKeyboardFocus::Takes(const TControl* control) const
{
    return control && control->TabStop && control->Visible() && control->Enabled();
}

TControl* TKeyboardFocus::Focused() const
{
    // A control that went away is no longer among the root's children.
    const auto& children = root_.Children();
    // Only direct children of the root are looked at; Move never picks a deeper control.
    if (std::find(children.begin(), children.end(), focused_) == children.end())
        return nullptr;
    return focused_;
}

void TKeyboardFocus::Move(bool forward)
{
    std::vector<TControl*> order;
    for (TControl* child : root_.Children())
        if (Takes(child))
            order.push_back(child);
    if (order.empty())
        return;
    TControl* before = Focused();
    const auto at = std::find(order.begin(), order.end(), before);
    std::size_t next = 0;
    // With no focus, or with a focused control that no longer takes it, forward starts at the
    // first entry and backward at the last.
    if (at == order.end())
        next = forward ? 0 : order.size() - 1;
    else if (forward)
        next = (std::size_t(at - order.begin()) + 1) % order.size();
    else
        next = (std::size_t(at - order.begin()) + order.size() - 1) % order.size();
    focused_ = order[next];
    // Both are repainted, the old one to erase its ring.
    if (before)
        before->Invalidate();
    focused_->Invalidate();
}

bool TKeyboardFocus::KeyDown(unsigned key, TShiftState shift)
{
    if (key == vkTab && !(shift & (ssCtrl | ssAlt))) {
        // The first Tab only reveals the ring when a control already qualifies; otherwise it moves
        // at once, for instance to the first entry.
        const bool shown = keyboardUsed_;
        keyboardUsed_ = true;
        // The first Tab shows where the focus is before it moves it.
        if (!shown && Takes(Focused()))
            Focused()->Invalidate();
        else
            Move(!(shift & ssShift));
        return true;
    }
    // Space counts only with no shift bits at all, mouse buttons included.
    if (key == vkSpace && !shift) {
        TControl* focused = Focused();
        if (!Takes(focused))
            return false;
        focused->Click();
        return true;
    }
    return false;
}

void TKeyboardFocus::PaintRing(TCanvas& canvas) const
{
    TControl* focused = Focused();
    if (!keyboardUsed_ || !Takes(focused))
        return;
    // A dotted line two pixels inside the control's edge, drawn as one-pixel dashes so that
    // every canvas draws it alike.
    const TRect r = focused->RectIn(&root_);
    // Right and Bottom are exclusive, so the last column is Right-1 and two pixels inside is
    // Right-3. Example: 20 wide at 0 gives 2 to 17.
    const int left = r.Left + 2, top = r.Top + 2, right = r.Right - 3, bottom = r.Bottom - 3;
    // Controls too small for a ring get none.
    if (right <= left || bottom <= top)
        return;
    for (int x = left; x <= right; x += 2) {
        canvas.FillRect({x, top, x + 1, top + 1}, RingColor);
        canvas.FillRect({x, bottom, x + 1, bottom + 1}, RingColor);
    }
    for (int y = top; y <= bottom; y += 2) {
        canvas.FillRect({left, y, left + 1, y + 1}, RingColor);
        canvas.FillRect({right, y, right + 1, y + 1}, RingColor);
    }
}

}  // namespace platform
