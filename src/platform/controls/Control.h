#pragma once
// The component model's base control: name, owner-parent link, bounds, Tag, visibility,
// enabled state. Painting and mouse input grow on this class; a change that needs a repaint
// calls `Invalidate`, which the hosting form (or a front end watching the control) receives.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TControl {
public:
    explicit TControl(TControl* parent = nullptr);
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    std::string Name;
    std::int64_t Tag = 0;

    TControl* Parent() const { return parent_; }
    const std::vector<TControl*>& Children() const { return children_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);

    // Asks for a repaint. Goes to `OnInvalidate` when set, otherwise to the parent.
    void Invalidate();
    std::function<void(TControl&)> OnInvalidate;

private:
    TControl* parent_;
    std::vector<TControl*> children_;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

} // namespace platform
