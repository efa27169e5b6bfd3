#pragma once
// TForm: a top-level window on GTK. The form is the root of its control tree; its GtkWindow
// paints the tree with cairo, repainting only what a control invalidated, and feeds the
// pointer to the controls through TMouseDispatcher, so buttons hover, press and click.
//
// The window asks for an RGBA visual when the screen has one, so what the form paints with
// alpha is composed over the desktop by a compositor. A form can be shaped (the window and its
// input both cut to a region), have a colour that is not shown (TransparentColor), start a move
// of the window when the pointer is pressed on a drag area, and follow its own moves.

#include "platform/controls/Control.h"
#include "platform/controls/Focus.h"
#include "platform/controls/Mouse.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/Region.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace platform {

struct FormSignals;

enum TFormBorderStyle { bsNone, bsSingle };

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // bsNone: no frame, no title bar from the window manager.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);

    // Filled under the controls.
    TColor Color = clBtnFace;
    // Pixels painted exactly in TransparentColorValue are not shown (colour key).
    bool TransparentColor = false;
    TColor TransparentColorValue = clWhite;

    void SetBounds(int left, int top, int width, int height) override;
    void PaintTo(TCanvas& canvas) override;

    // Places the window in the middle of the screen's first monitor.
    void CenterOnScreen();
    // Shows the window at its Left and Top on the screen.
    void Show();
    void Hide();
    bool Showing() const;
    // Iconifies the window (transient windows of it go along) and brings it back.
    void Minimize();
    void Restore();
    // Moves the window's top-left corner on the screen; Left and Top follow.
    void MoveTo(int x, int y);
    // Keeps this window above `owner` and minimised with it, without a task button of its own.
    void SetTransientFor(TForm& owner);
    // Cuts the window and the pointer's reach to `region` (form coordinates).
    void SetShape(const TRegion& region);
    // The window draws its own soft edges: asks compositors for no shadow of their own (and
    // no dimming of the window while another one has the focus), which would darken the
    // whole rectangle, transparent margin included.
    void DrawsOwnShadow();
    // The window's icon, in every size given, for the taskbar and the window switcher.
    void SetIcons(const std::vector<TPngImage>& icons);
    // Whether the window is on the screen: shown, and neither minimised nor hidden along with
    // the window it is transient for.
    bool OnScreen() const;
    // Whether what the window paints with alpha is blended with the desktop: an RGBA visual
    // on a composited screen.
    bool Composited() const;

    // The pointer was pressed at (x, y): true starts a move of the window (it follows the
    // pointer until the button is released) instead of passing the press to the controls. Null: every press goes to the
    // controls.
    std::function<bool(int x, int y)> isDragArea;
    // The window was moved (by the user or the window manager); Left and Top hold the new place.
    TNotifyEvent OnMove;
    // OnScreen changed.
    TNotifyEvent OnScreenChanged;
    // The screen's composition started or stopped.
    TNotifyEvent OnCompositedChanged;
    // Once, from the main loop, after the window's first frame was painted: work that may wait
    // until the player sees the window.
    TNotifyEvent OnFirstPaint;

    // Places a GTK widget of another toolkit part (a web view) over the form at `bounds`,
    // above what the controls paint; the form owns it from then on. Hidden until shown.
    void EmbedWidget(GtkWidget* widget, const TRect& bounds);

    // A key went down while the window has the keyboard (key: vkTab, vkReturn, vkEscape,
    // vkSpace). OnKeyDown sees it first and returns true when it handled it; the focus then
    // takes Tab and Space. KeyDown is what the window calls; another window may pass its keys on.
    std::function<bool(unsigned key, TShiftState shift)> OnKeyDown;
    bool KeyDown(unsigned key, TShiftState shift);

    TMouseDispatcher& Mouse() { return mouse_; }
    TKeyboardFocus& Focus() { return focus_; }
    GtkWindow* Handle() const;

private:
    friend struct FormSignals;
    struct Native;
    std::unique_ptr<Native> native_;
    std::string caption_;
    TFormBorderStyle borderStyle_ = bsSingle;
    TMouseDispatcher mouse_;
    TKeyboardFocus focus_;
};

}  // namespace platform
