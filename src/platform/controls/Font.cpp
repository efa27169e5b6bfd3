#include "platform/controls/Font.h"

#include "platform/controls/CairoCanvas.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

// gcc says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VANTMOOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTMOOR_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VANTMOOR_ADDRESS_SANITIZER)
// fontconfig keeps its font caches for the life of the process, behind pointers stored as
// offsets that the leak checker cannot follow, and frees them only in FcFini, which cannot be
// called safely while Pango still holds fonts. Those blocks are not leaks of ours. GTK, once
// opened, keeps its D-Bus connection (for accessibility) and GLib's per-process state until
// the process ends, and frees neither.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n";
}
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace platform {

void TFont::SetName(const std::string& name)
{
    if (name_ == name)
        return;
    name_ = name;
    OnChange(this);
}

void TFont::SetHeight(int height)
{
    if (height_ == height)
        return;
    height_ = height;
    OnChange(this);
}

void TFont::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    OnChange(this);
}

void TFont::SetBold(bool bold)
{
    if (bold_ == bold)
        return;
    bold_ = bold;
    OnChange(this);
}

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

// Same text, same place, whatever the screen: grey antialiasing and unhinted metrics, which
// also suit a surface with alpha (sub-pixel colour fringes would not).
void SetFontOptions(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

LayoutPtr MakeLayout(PangoContext* context, const std::string& text, const TFont& font, bool rightToLeft)
{
    SetFontOptions(context);
    pango_context_set_base_dir(context, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    LayoutPtr layout(pango_layout_new(context));
    // The paragraph direction is the control's reading order, not guessed from the text: an
    // Arabic status in a left-to-right label stays where the layout put the label's text.
    pango_layout_set_auto_dir(layout.get(), FALSE);
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(pango_font_description_new());
    pango_font_description_set_family(description.get(), font.Name().c_str());
    pango_font_description_set_absolute_size(description.get(), font.PixelSize() * PANGO_SCALE);
    pango_font_description_set_weight(description.get(), font.Bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    return layout;
}

}  // namespace

void LinkTextLeakSuppressions()
{}

void DrawText(cairo_t* cr, const std::string& text, const TFont& font, TColor color, TAlignment alignment, int width,
              int height, bool rightToLeft)
{
    if (text.empty())
        return;
    PangoContext* context = pango_cairo_create_context(cr);
    LayoutPtr layout = MakeLayout(context, text, font, rightToLeft);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_layout_get_font_description(layout.get()),
                                                          pango_language_get_default());
    const double ascent = pango_font_metrics_get_ascent(metrics), descent = pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    g_object_unref(context);
    const double baseline = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
    double y = 0;
    if (ascent + descent > height * double(PANGO_SCALE) && ascent + descent > 0)
        y = std::round(height * ascent / (ascent + descent)) - baseline;

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    // Right to left reading mirrors the alignment, as it mirrors the whole control.
    TAlignment effective = alignment;
    if (rightToLeft && alignment != taCenter)
        effective = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    double x = -logical.x;
    if (effective == taRightJustify)
        x += width - logical.width;
    else if (effective == taCenter)
        x += (width - logical.width) / 2.0;
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);

    cairo_save(cr);
    SetSourceColor(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

void MeasureText(const std::string& text, const TFont& font, int& width, int& height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_cairo_create_context(cr);
    LayoutPtr layout = MakeLayout(context, text, font, false);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    width = logical.width;
    height = logical.height;
    layout.reset();
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace platform
