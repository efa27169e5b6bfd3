#include "platform/gtk/Form.h"

#include "platform/controls/CairoCanvas.h"
#include "platform/core/Exception.h"
#include "platform/core/Process.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace platform {

struct TForm::Native {
    GtkWidget* window = nullptr;
    // What the controls painted, composed here before it goes to the window in one copy, so
    // that the colour key can be applied and the window receives exact alpha.
    cairo_surface_t* buffer = nullptr;
    // Set while Left and Top follow the window: that is no change to repaint.
    bool following = false;
    bool shown = false;
    bool painted = false;
    // Holds embedded widgets at their places; created with the first one. A layout, unlike a
    // fixed container, never asks for more room than the window has: a widget reaching past
    // the form's edge is cut there instead of growing the window.
    GtkWidget* fixed = nullptr;
    // The window draws its own shadow (DrawsOwnShadow); `nudging` while its height is one
    // pixel more than the form's, just after it was mapped.
    bool ownShadow = false;
    bool onScreen = false;
    bool nudging = false;
    // Ends a nudge the window manager never answered.
    guint nudgeTimeout = 0;
    // A move of the window by the pointer: where the pointer and the window were at the press.
    bool dragging = false;
    int dragPointerX = 0, dragPointerY = 0, dragLeft = 0, dragTop = 0;
};

namespace {

TShiftState ShiftOf(guint state)
{
    TShiftState shift = 0;
    if (state & GDK_SHIFT_MASK)
        shift |= ssShift;
    if (state & GDK_CONTROL_MASK)
        shift |= ssCtrl;
    if (state & GDK_MOD1_MASK)
        shift |= ssAlt;
    if (state & GDK_BUTTON1_MASK)
        shift |= ssLeft;
    if (state & GDK_BUTTON2_MASK)
        shift |= ssMiddle;
    if (state & GDK_BUTTON3_MASK)
        shift |= ssRight;
    return shift;
}

bool ButtonOf(guint button, TMouseButton& out)
{
    switch (button) {
    case 1:
        out = mbLeft;
        return true;
    case 2:
        out = mbMiddle;
        return true;
    case 3:
        out = mbRight;
        return true;
    default:
        return false;
    }
}

// Pixels of `rect` painted exactly in `rgb` (0x00BBGGRR) and opaque become fully transparent.
void ApplyColourKey(cairo_surface_t* surface, const TRect& rect, TColor rgb)
{
    cairo_surface_flush(surface);
    const std::uint32_t key = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = rect.Left; x < rect.Right; ++x)
            if (row[x] == key)
                row[x] = 0;
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

// GTK's signal handlers, friends of nothing: they reach the form through its public face and
// the native part passed as user data.
struct FormSignals {
    static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        TForm::Native& n = *form->native_;
        const int w = form->Width(), h = form->Height();
        if (w <= 0 || h <= 0)
            return TRUE;
        // The buffer has the screen's pixels: at a scale of 2 text is laid out at twice the
        // resolution and stays sharp, while pictures are drawn at their size, enlarged.
        const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
        if (!n.buffer || cairo_image_surface_get_width(n.buffer) != w * scale ||
            cairo_image_surface_get_height(n.buffer) != h * scale) {
            if (n.buffer)
                cairo_surface_destroy(n.buffer);
            n.buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
            PLATFORM_CHECK(cairo_surface_status(n.buffer) == CAIRO_STATUS_SUCCESS);
            cairo_surface_set_device_scale(n.buffer, scale, scale);
        }
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        TRect dirty{std::max(0, int(std::floor(x1))), std::max(0, int(std::floor(y1))), std::min(w, int(std::ceil(x2))),
                    std::min(h, int(std::ceil(y2)))};
        if (dirty.IsEmpty())
            return TRUE;

        cairo_t* bcr = cairo_create(n.buffer);
        cairo_rectangle(bcr, dirty.Left, dirty.Top, dirty.Width(), dirty.Height());
        cairo_clip(bcr);
        cairo_set_operator(bcr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(bcr);
        cairo_set_operator(bcr, CAIRO_OPERATOR_OVER);
        try {
            PaintControl(*form, bcr);
            TCairoCanvas canvas(bcr);
            form->focus_.PaintRing(canvas);
        } catch (const std::exception& e) {
            // A control that cannot paint must not take the loop down with it.
            cairo_destroy(bcr);
            ShowException(e);
            return TRUE;
        }
        cairo_destroy(bcr);
        if (form->TransparentColor)
            ApplyColourKey(n.buffer, {dirty.Left * scale, dirty.Top * scale, dirty.Right * scale, dirty.Bottom * scale},
                           ColorToRGB(form->TransparentColorValue));

        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, n.buffer, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        // The handler stops GTK's own drawing, so embedded widgets are drawn here, on top.
        if (n.fixed)
            gtk_container_propagate_draw(GTK_CONTAINER(form->native_->window), n.fixed, cr);
        if (!n.painted) {
            n.painted = true;
            g_idle_add_full(G_PRIORITY_LOW, &FormSignals::FirstPaint, form, nullptr);
        }
        return TRUE;
    }

    static gboolean FirstPaint(gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        form->OnFirstPaint(form);
        return G_SOURCE_REMOVE;
    }

    static gboolean Press(GtkWidget* widget, GdkEventButton* e, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        TMouseButton button;
        if (e->type != GDK_BUTTON_PRESS || !ButtonOf(e->button, button))
            return TRUE;
        const int x = int(e->x), y = int(e->y);
        if (button == mbLeft && form->isDragArea && form->isDragArea(x, y)) {
            // The form moves itself rather than handing the move to the window manager, which
            // reports the new place only once the move is over: each step reaches OnMove at
            // once, so a window that follows this one never lags behind.
            TForm::Native& n = *form->native_;
            n.dragging = true;
            n.dragPointerX = int(e->x_root);
            n.dragPointerY = int(e->y_root);
            n.dragLeft = form->Left();
            n.dragTop = form->Top();
            // The press's own implicit grab already brings every move here until the release;
            // the explicit grab only keeps it when the window manager had the pointer at the
            // press (a click that also focuses the window), so its failure changes nothing.
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
            gdk_seat_grab(seat, gtk_widget_get_window(widget), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                          reinterpret_cast<GdkEvent*>(e), nullptr, nullptr);
            return TRUE;
        }
        form->mouse_.Down(button, ShiftOf(e->state), x, y);
        return TRUE;
    }

    static gboolean Release(GtkWidget* widget, GdkEventButton* e, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        if (form->native_->dragging) {
            if (e->button == 1) {
                form->native_->dragging = false;
                gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
            }
            return TRUE;
        }
        TMouseButton button;
        if (ButtonOf(e->button, button))
            form->mouse_.Up(button, ShiftOf(e->state), int(e->x), int(e->y));
        return TRUE;
    }

    static gboolean Motion(GtkWidget*, GdkEventMotion* e, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        TForm::Native& n = *form->native_;
        if (n.dragging) {
            const int x = n.dragLeft + int(e->x_root) - n.dragPointerX, y = n.dragTop + int(e->y_root) - n.dragPointerY;
            if (x != form->Left() || y != form->Top()) {
                form->MoveTo(x, y);
                form->OnMove(form);
            }
            return TRUE;
        }
        form->mouse_.Move(int(e->x), int(e->y), ShiftOf(e->state));
        return TRUE;
    }

    static gboolean Leave(GtkWidget*, GdkEventCrossing* e, gpointer data)
    {
        // Crossings into a grab or out of it are not the pointer leaving.
        if (e->mode == GDK_CROSSING_NORMAL && !static_cast<TForm*>(data)->native_->dragging)
            static_cast<TForm*>(data)->mouse_.Leave();
        return TRUE;
    }

    static gboolean Map(GtkWidget* widget, GdkEvent*, gpointer data)
    {
        // xcompmgr gives a shadow to every window that the window manager configured before
        // mapping it (it takes such a window for one without alpha) and keeps it until the
        // window's size changes: a change of one pixel and back, once the window is mapped,
        // lets it see the window as it is.
        auto* form = static_cast<TForm*>(data);
        TForm::Native& n = *form->native_;
        if (n.ownShadow && !n.nudging && form->Composited() && form->Width() > 0) {
            n.nudging = true;
            gtk_widget_set_size_request(widget, form->Width(), form->Height() + 1);
            n.nudgeTimeout = g_timeout_add(1000, &FormSignals::EndNudge, form);
        }
        return FALSE;
    }

    static gboolean EndNudge(gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        TForm::Native& n = *form->native_;
        n.nudgeTimeout = 0;
        if (n.nudging) {
            n.nudging = false;
            gtk_widget_set_size_request(n.window, form->Width(), form->Height());
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean Configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        if (form->native_->nudging && e->height == form->Height() + 1) {
            form->native_->nudging = false;
            gtk_widget_set_size_request(widget, form->Width(), form->Height());
            g_source_remove(form->native_->nudgeTimeout);
            form->native_->nudgeTimeout = 0;
        }
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
        if (x == form->Left() && y == form->Top())
            return FALSE;
        form->native_->following = true;
        form->TControl::SetBounds(x, y, form->Width(), form->Height());
        form->native_->following = false;
        form->OnMove(form);
        return FALSE;
    }

    static gboolean Key(GtkWidget*, GdkEventKey* e, gpointer data)
    {
        unsigned key = 0;
        switch (e->keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:
            key = vkTab;
            break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            key = vkReturn;
            break;
        case GDK_KEY_Escape:
            key = vkEscape;
            break;
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            key = vkSpace;
            break;
        default:
            return FALSE;
        }
        // Shift+Tab arrives as ISO_Left_Tab with Shift held.
        return static_cast<TForm*>(data)->KeyDown(key, ShiftOf(e->state)) ? TRUE : FALSE;
    }

    static gboolean WindowState(GtkWidget*, GdkEventWindowState* e, gpointer data)
    {
        // GDK reports a window the window manager unmapped (minimised, or hidden with its
        // owner) as iconified, one the program hid as withdrawn.
        auto* form = static_cast<TForm*>(data);
        const bool onScreen = !(e->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
        if (onScreen != form->native_->onScreen) {
            form->native_->onScreen = onScreen;
            form->OnScreenChanged(form);
        }
        return FALSE;
    }

    static gboolean Delete(GtkWidget*, GdkEvent*, gpointer data)
    {
        (void)data;
        // Closing the window from the desktop quits the application, as closing its main form
        // would; the window itself stays until the form goes.
        Terminate();
        return TRUE;
    }

    static void CompositedChanged(GdkScreen*, gpointer data)
    {
        auto* form = static_cast<TForm*>(data);
        form->OnCompositedChanged(form);
    }
};

TForm::TForm(TComponent* owner) : TControl(owner), native_(std::make_unique<Native>()), mouse_(*this), focus_(*this)
{
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    PLATFORM_CHECK(w != nullptr);
    native_->window = w;
    GdkScreen* screen = gtk_widget_get_screen(w);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(w, rgba);
    gtk_widget_set_app_paintable(w, TRUE);
    gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_STRUCTURE_MASK |
                                 GDK_KEY_PRESS_MASK);
    g_signal_connect(w, "draw", G_CALLBACK(FormSignals::Draw), this);
    g_signal_connect(w, "button-press-event", G_CALLBACK(FormSignals::Press), this);
    g_signal_connect(w, "button-release-event", G_CALLBACK(FormSignals::Release), this);
    g_signal_connect(w, "motion-notify-event", G_CALLBACK(FormSignals::Motion), this);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(FormSignals::Leave), this);
    g_signal_connect(w, "configure-event", G_CALLBACK(FormSignals::Configure), this);
    g_signal_connect(w, "key-press-event", G_CALLBACK(FormSignals::Key), this);
    g_signal_connect(w, "map-event", G_CALLBACK(FormSignals::Map), this);
    g_signal_connect(w, "window-state-event", G_CALLBACK(FormSignals::WindowState), this);
    g_signal_connect(w, "delete-event", G_CALLBACK(FormSignals::Delete), this);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(FormSignals::CompositedChanged), this);

    OnInvalidate = [this](TControl& changed) {
        if (native_->following && &changed == this)
            return;
        const TRect r = &changed == this ? TRect{0, 0, Width(), Height()} : changed.RectIn(this);
        if (native_->window && !r.IsEmpty())
            gtk_widget_queue_draw_area(native_->window, r.Left, r.Top, r.Width(), r.Height());
    };
}

TForm::~TForm()
{
    OnInvalidate = nullptr;
    g_idle_remove_by_data(this);
    if (native_->nudgeTimeout)
        g_source_remove(native_->nudgeTimeout);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(native_->window), this);
    g_signal_handlers_disconnect_by_data(native_->window, this);
    gtk_widget_destroy(native_->window);
    if (native_->buffer)
        cairo_surface_destroy(native_->buffer);
}

bool TForm::KeyDown(unsigned key, TShiftState shift)
{
    if (OnKeyDown && OnKeyDown(key, shift))
        return true;
    return focus_.KeyDown(key, shift);
}

GtkWindow* TForm::Handle() const
{
    return GTK_WINDOW(native_->window);
}

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    gtk_window_set_title(Handle(), caption.c_str());
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    gtk_window_set_decorated(Handle(), style != bsNone);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    const bool resized = width != Width() || height != Height();
    TControl::SetBounds(left, top, width, height);
    if (resized && width > 0 && height > 0) {
        gtk_widget_set_size_request(native_->window, width, height);
        gtk_window_resize(Handle(), width, height);
    }
    gtk_window_move(Handle(), left, top);
}

void TForm::PaintTo(TCanvas& canvas)
{
    canvas.FillRect({0, 0, Width(), Height()}, Color);
}

void TForm::CenterOnScreen()
{
    GdkDisplay* display = gtk_widget_get_display(native_->window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // A window larger than the work area keeps its top-left corner, title and buttons, on it.
    MoveTo(area.x + std::max(0, (area.width - Width()) / 2), area.y + std::max(0, (area.height - Height()) / 2));
}

void TForm::Show()
{
    gtk_window_move(Handle(), Left(), Top());
    gtk_widget_show(native_->window);
    native_->shown = true;
}

void TForm::Hide()
{
    gtk_widget_hide(native_->window);
    native_->shown = false;
}

bool TForm::Showing() const
{
    return native_->shown;
}

void TForm::Minimize()
{
    gtk_window_iconify(Handle());
}

void TForm::Restore()
{
    gtk_window_deiconify(Handle());
    gtk_window_present(Handle());
}

void TForm::MoveTo(int x, int y)
{
    native_->following = true;
    TControl::SetBounds(x, y, Width(), Height());
    native_->following = false;
    gtk_window_move(Handle(), x, y);
}

void TForm::SetTransientFor(TForm& owner)
{
    gtk_window_set_transient_for(Handle(), owner.Handle());
    gtk_window_set_skip_taskbar_hint(Handle(), TRUE);
    gtk_window_set_skip_pager_hint(Handle(), TRUE);
}

void TForm::EmbedWidget(GtkWidget* widget, const TRect& bounds)
{
    if (!native_->fixed) {
        native_->fixed = gtk_layout_new(nullptr, nullptr);
        gtk_widget_set_app_paintable(native_->fixed, TRUE);
        gtk_container_add(GTK_CONTAINER(native_->window), native_->fixed);
        gtk_widget_show(native_->fixed);
    }
    gtk_widget_set_size_request(widget, bounds.Width(), bounds.Height());
    gtk_layout_put(GTK_LAYOUT(native_->fixed), widget, bounds.Left, bounds.Top);
}

void TForm::SetShape(const TRegion& region)
{
    gtk_widget_shape_combine_region(native_->window, region.Handle());
    gtk_widget_input_shape_combine_region(native_->window, region.Handle());
}

void TForm::DrawsOwnShadow()
{
    native_->ownShadow = true;
    gtk_widget_realize(native_->window);
    GdkWindow* window = gtk_widget_get_window(native_->window);
    // Format 32 takes longs, as X does.
    auto cardinals = [&](const char* name, std::vector<long> values) {
        gdk_property_change(window, gdk_atom_intern(name, FALSE), gdk_atom_intern("CARDINAL", FALSE), 32,
                            GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(values.data()),
                            static_cast<int>(values.size()));
    };
    // Client-side frame extents of nothing: the window is all frame and draws its shadow
    // itself, which picom's usual configuration takes as "no shadow". picom and compton also
    // read _COMPTON_SHADOW; the opacity keeps a window that has lost the focus as it is where
    // a compositor dims inactive windows. A compositor that knows none of these shadows only
    // windows without alpha, which this one is not.
    cardinals("_GTK_FRAME_EXTENTS", {0, 0, 0, 0});
    cardinals("_COMPTON_SHADOW", {0});
    cardinals("_NET_WM_WINDOW_OPACITY", {0xFFFFFFFFL});
}

void TForm::SetIcons(const std::vector<TPngImage>& icons)
{
    GList* list = nullptr;
    for (const TPngImage& icon : icons) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.Width(), icon.Height());
        if (!pixbuf)
            continue;
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < icon.Height(); ++y)
            for (int x = 0; x < icon.Width(); ++x) {
                const std::uint32_t argb = icon.Pixel(x, y);
                guchar* p = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                p[0] = (argb >> 16) & 0xFF;
                p[1] = (argb >> 8) & 0xFF;
                p[2] = argb & 0xFF;
                p[3] = argb >> 24;
            }
        list = g_list_append(list, pixbuf);
    }
    gtk_window_set_icon_list(Handle(), list);
    g_list_free_full(list, g_object_unref);
}

bool TForm::OnScreen() const
{
    return native_->onScreen;
}

bool TForm::Composited() const
{
    GdkScreen* screen = gtk_widget_get_screen(native_->window);
    return gdk_screen_is_composited(screen) &&
           gtk_widget_get_visual(native_->window) == gdk_screen_get_rgba_visual(screen);
}

}  // namespace platform
