/*
 * Keeps the owner tree of components and the parent tree of controls, the bounds and state setters
 * that ask for a repaint, hit testing and recursive painting. Both trees are plain pointers kept
 * in step at both ends: a constructor appends to the owner's or parent's list, and a destructor
 * unlinks itself and clears the back pointers of what it holds. Each setter returns early on an
 * unchanged value and otherwise calls Invalidate. PaintControl paints a control, then recurses
 * into its visible children that meet the clip, moving the origin to each one.
 */
#include "platform/controls/Control.h"

#include <algorithm>
#include "platform/controls/Canvas.h"

#include <strings.h>

namespace platform {

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Owned components are not destroyed here; they only lose their owner, so their own
    // destructors later skip the owner's list.
    for (TComponent* component : components_)
        component->owner_ = nullptr;
    if (owner_) {
        auto& siblings = owner_->components_;
        // Leaving the owner's list keeps Components and FindComponent from handing out a pointer
        // to a destroyed component.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    // Searches in creation order, so with duplicate names the earliest match wins.
    for (TComponent* component : components_)
        if (strcasecmp(component->Name.c_str(), name.c_str()) == 0)
            return component;
    return nullptr;
}

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    // An owner that is not a control gives no parent, and the control starts as a root.
    if (auto* parent = dynamic_cast<TControl*>(owner)) {
        parent_ = parent;
        parent_->children_.push_back(this);
    }
}

TControl::~TControl()
{
    // Children outlive this control as roots; they are unlinked, not destroyed.
    for (TControl* child : children_)
        child->parent_ = nullptr;
    // No repaint request from here: the handlers up the tree may already be going away with
    // the form; whoever destroys a control on a living form repaints it.
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TControl::SetParent(TControl* parent)
{
    // Setting the current parent again returns early, so the control does not move to the end of
    // the painting order.
    if (parent == parent_)
        return;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // The old parent repaints the area the control leaves; the Invalidate below then goes
        // through the new parent's chain, or only to this control's own handler when the new
        // parent is null.
        parent_->Invalidate();
    }
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    Invalidate();
}

void TControl::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    Invalidate();
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    Invalidate();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
}

TRect TControl::RectIn(const TControl* ancestor) const
{
    TRect r{0, 0, width_, height_};
    // Adds this control's offset and each ancestor's below `ancestor`, but stops before the root,
    // whose own position is never added. Example: a control at (5,7) in a panel at (10,20) on a
    // form gives (15,27) for the form or null, and (5,7) for the panel.
    for (const TControl* c = this; c && c != ancestor && c->parent_; c = c->parent_) {
        r.Left += c->left_;
        r.Top += c->top_;
    }
    // Right and bottom come from the control's own size after all offsets are summed.
    r.Right = r.Left + width_;
    r.Bottom = r.Top + height_;
    return r;
}

TControl* TControl::Root()
{
    TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    return c;
}

void TControl::PaintTo(TCanvas&)
{}

void TControl::Invalidate()
{
    // The walk stops at the first handler found, which gets the control that changed, not the one
    // holding the handler.
    for (TControl* c = this; c; c = c->parent_) {
        if (c->OnInvalidate) {
            c->OnInvalidate(*this);
            return;
        }
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::MouseEnter()
{
    OnMouseEnter(this);
}
void TControl::MouseLeave()
{
    OnMouseLeave(this);
}

void TControl::Click()
{
    if (enabled_ && visible_)
        OnClick(this);
}

TControl* TControl::ControlAtPos(int x, int y, bool allowDisabled)
{
    // A point outside this control's own rectangle is never passed down, so a child's part beyond
    // its parent cannot be hit; a zero width or height is never hit.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return nullptr;
    // Goes from the last child to the first, so the child painted on top is tried first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        TControl* child = *it;
        if (!child->visible_)
            continue;
        // Translates into the child's coordinates; a null result (outside it, or all disabled)
        // lets the point fall through to earlier siblings.
        if (TControl* hit = child->ControlAtPos(x - child->left_, y - child->top_, allowDisabled))
            return hit;
    }
    // Disabled and no child hit: null, even though the point lies inside.
    return enabled_ || allowDisabled ? this : nullptr;
}

void PaintControl(TControl& control, TCanvas& canvas)
{
    // This outer save keeps the clip in force for the children until the final Restore.
    canvas.Save();
    canvas.ClipRect({0, 0, control.Width(), control.Height()});
    // The inner save undoes whatever state PaintTo leaves behind before the children are painted.
    canvas.Save();
    control.PaintTo(canvas);
    canvas.Restore();
    // Children wholly outside what may still be drawn are skipped: a repaint of one button
    // must not lay out every label's text again.
    const TRect clip = canvas.ClipBounds();
    // A copy: painting must not be disturbed by a control that changes the tree meanwhile.
    for (TControl* child : std::vector<TControl*>(control.Children())) {
        if (!child->Visible())
            continue;
        const TRect r = child->BoundsRect();
        // Child bounds are in this control's coordinates, the same as the canvas here; touching
        // edges do not count. Example: with a clip of (0,0,100,50), a child with Left 100 is
        // skipped.
        if (r.Right <= clip.Left || r.Left >= clip.Right || r.Bottom <= clip.Top || r.Top >= clip.Bottom)
            continue;
        canvas.Save();
        // Moves the origin to the child's top-left corner, so the recursive call clips and paints
        // it in its own coordinates.
        canvas.Translate(child->Left(), child->Top());
        PaintControl(*child, canvas);
        canvas.Restore();
    }
    canvas.Restore();
}

}  // namespace platform
