#pragma once
// The component model's controls. A control has a name, an owner, a parent, bounds within
// its parent, a Tag, visibility, an enabled state, mouse events, and paints itself on a canvas.
// A window (form) is a control without a parent; a front end paints it whole with
// PaintControl into the window's surface and routes the pointer through TMouseDispatcher
// (platform/controls/Mouse.h). The headless backend paints the same tree into pictures.
//
// A change that needs a repaint calls Invalidate, which reaches the nearest OnInvalidate
// handler going up from the control (normally the form's, set by the front end), with the
// control that changed as its argument.

#include "platform/core/Object.h"
#include "platform/graphics/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TCanvas;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;

    // The component that made this one. It does not destroy it: lifetimes are held by
    // std::unique_ptr members (a form's controls, a button's timer) or by the stack.
    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }
    // The owned component with that name (ASCII letter case ignored), or null.
    TComponent* FindComponent(const std::string& name) const;

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

class TControl : public TComponent {
public:
    // An owner that is a control is also the parent, the way a stored layout places its
    // controls on the form that owns them.
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    std::int64_t Tag = 0;
    // Whether Tab stops at the control (see TKeyboardFocus).
    bool TabStop = false;

    TControl* Parent() const { return parent_; }
    // Moves the control to `parent` (null: none), as its last child, painted over the others.
    void SetParent(TControl* parent);
    // In painting order: later children lie over earlier ones.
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
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    // (Left, Top, Left + Width, Top + Height) in the parent.
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    // The control's rectangle in the coordinates of `ancestor`, or of the root when the
    // ancestor is null or not above the control.
    TRect RectIn(const TControl* ancestor = nullptr) const;
    // The topmost control above this one (the form), or this control itself.
    TControl* Root();

    // Paints the control alone (not its children) with the canvas's origin at its top-left
    // corner. The caller has clipped the canvas to the control's rectangle.
    virtual void PaintTo(TCanvas& canvas);

    // Asks for a repaint. Goes to `OnInvalidate` when set, otherwise up the parents.
    void Invalidate();
    std::function<void(TControl& changed)> OnInvalidate;

    // Mouse input, in the control's own coordinates. Each fires its event; the dispatcher
    // decides which control receives what (see TMouseDispatcher).
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Fires OnClick when the control is enabled and visible.
    virtual void Click();

    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter, OnMouseLeave, OnClick;

    // The topmost visible control at (x, y) of this control's coordinates: a child at any
    // depth, else this control itself; null when the point is outside. Disabled controls are
    // passed over (the point goes to what lies below) unless `allowDisabled`.
    TControl* ControlAtPos(int x, int y, bool allowDisabled);

private:
    TControl* parent_ = nullptr;
    std::vector<TControl*> children_;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// Paints the control and then, over it, its visible children in child order, everything
// clipped to the control's rectangle, with the canvas's origin at the control's top-left
// corner. The control itself is painted even when hidden, so that one control can be drawn on
// its own.
void PaintControl(TControl& control, TCanvas& canvas);

}  // namespace platform
