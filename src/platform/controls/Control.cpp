#include "platform/controls/Control.h"

#include <algorithm>

namespace platform {

TControl::TControl(TControl* parent) : parent_(parent)
{
    if (parent_)
        parent_->children_.push_back(this);
}

TControl::~TControl()
{
    for (TControl* child : children_)
        child->parent_ = nullptr;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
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

void TControl::Invalidate()
{
    if (OnInvalidate)
        OnInvalidate(*this);
    else if (parent_)
        parent_->Invalidate();
}

} // namespace platform
