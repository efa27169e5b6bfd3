/*
 * Paints every picture of the launcher's skin with cairo and Pango and returns each one as a
 * TPngImage. Each picture is drawn on its own Canvas, which owns a transparent ARGB32 surface and
 * its context. Small helpers only add paths or set the current source, so the caller's order of
 * fills, strokes, clips and operator changes decides what the result looks like. The start
 * button's animation frames are stacked by encode_strip, which keeps raw pixels only for frame 0
 * and XOR differences after it, so start_frames first gives every frame frame 0's alpha.
 * all_pictures gathers everything under its picture name, with a pack id only for the background
 * and the two language sets of start and full-check pictures.
 */
#include "tools/skinpaint/SkinPainter.h"

#include "launcher/Links.h"
#include "platform/controls/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

using platform::TPngImage;

namespace skinpaint {
namespace {

// ---- Colours -------------------------------------------------------------------------------

struct Rgb {
    // Channels are fractions from 0 to 1, the range cairo's colour calls take.
    double r, g, b;
};

// Splits 0xRRGGBB into three fractions. For example, hex(0xFF8000) gives (1, 128/255 ≈ 0.502, 0).
constexpr Rgb hex(std::uint32_t v)
{
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// The shared palette. The card gradient and the accent shades are reused by the tiles, the bars
// and the application icon, so changing one of them changes several pictures.
const Rgb kCardTop = hex(0x1B2029);
const Rgb kCardBottom = hex(0x0E1115);
const Rgb kPanel = hex(0x0B0E12);
const Rgb kLine = hex(0x29303B);
const Rgb kText = hex(0xD4D4D4);
const Rgb kMuted = hex(0x7F8794);
const Rgb kAccent = hex(0xF2A33A);
const Rgb kAccentHigh = hex(0xFFC56E);
const Rgb kAccentLow = hex(0xC47A1C);
const Rgb kTileTop = hex(0x202731);
const Rgb kTileBottom = hex(0x171C23);
const Rgb kDisabled = hex(0x4A515C);

// Sets a solid source for the next fill, stroke or text; alpha defaults to opaque.
void set(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void add_stop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// ---- Surfaces ------------------------------------------------------------------------------

// A transparent ARGB32 picture with a context to draw on it.
class Canvas {
public:
    // A cairo image surface starts fully transparent. A failed surface, for example from an
    // invalid size, is reported by throwing.
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr_(cairo_create(surface_))
    {
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("skinpaint: cannot make a picture");
    }
    // The context holds a reference to the surface, so the context is destroyed first.
    ~Canvas()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // Copying is deleted so the two cairo handles are destroyed exactly once.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    // Flushing makes pending drawing reach the pixel data before the surface is converted.
    TPngImage image() const
    {
        cairo_surface_flush(surface_);
        return TPngImage::FromSurface(surface_);
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Only builds the path; callers fill, stroke or clip it. The radius is clamped to half the shorter
// side so the corner arcs never overlap. For w = 19, h = 12 and r = 8, r becomes 6. new_sub_path
// keeps the shape from joining any current point, and the arcs run clockwise from the top-right
// corner.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Three box-blur passes over an A8 mask come close to a Gaussian blur.
void blur_mask(cairo_surface_t* mask, int radius)
{
    // The mask is flushed before its bytes are read and marked dirty after they are written, as
    // cairo requires around direct access. The code assumes A8, one byte per pixel. Each pass
    // blurs the rows and then the columns with a running sum over 2·radius+1 pixels, and edge
    // pixels are repeated past the border. A radius of 7 gives a window of 15.
    cairo_surface_flush(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    std::vector<int> line(std::max(w, h));
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            // The row is copied out first because the loop below overwrites it while the sum still
            // needs the original values.
            for (int x = 0; x < w; ++x)
                line[x] = row[x];
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[std::clamp(k, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = static_cast<unsigned char>(sum / window);
                // Slides the window from [x−r, x+r] to [x−r+1, x+r+1] by adding the pixel that
                // enters and removing the one that leaves, both clamped to the row.
                sum += line[std::min(x + radius + 1, w - 1)] - line[std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = data[y * stride + x];
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[std::clamp(k, 0, h - 1)];
            for (int y = 0; y < h; ++y) {
                data[y * stride + x] = static_cast<unsigned char>(sum / window);
                sum += line[std::min(y + radius + 1, h - 1)] - line[std::max(y - radius, 0)];
            }
        }
    }
    cairo_surface_mark_dirty(mask);
}

// ---- Text ----------------------------------------------------------------------------------

struct TextStyle {
    const char* family;
    // The size in pixels, applied as an absolute size rather than in points.
    double pixels;
    bool bold;
    double spacing = 0;  // extra pixels between letters
};

TextStyle latin_style(double pixels, bool bold = true, double spacing = 0)
{
    return {"Noto Sans", pixels, bold, spacing};
}
TextStyle arabic_style(double pixels, bool bold = true)
{
    return {"Noto Kufi Arabic", pixels, bold, 0};
}

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};

std::unique_ptr<PangoLayout, LayoutDeleter> make_layout(cairo_t* cr, const std::string& text, const TextStyle& style)
{
    platform::LinkTextLeakSuppressions();
    // Grey antialiasing, unhinted metrics so letter advances are not rounded to whole pixels, and
    // slight hinting. Pango keeps its own copy of the options, so they are destroyed right after.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_cairo_create_layout(cr));
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
    // Tells the layout its context changed, so it lays out again with the new font options.
    pango_layout_context_changed(layout.get());
    cairo_font_options_destroy(options);

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.family);
    // Pango sizes are in Pango units, PANGO_SCALE of them per pixel.
    pango_font_description_set_absolute_size(font, style.pixels * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    if (style.spacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        // Letter spacing is also in Pango units, and the attribute list is set only when there is
        // spacing to add. The layout takes its own reference, so the local one is released.
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(style.spacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout.get(), attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    return layout;
}

// Draws the text with the centre of its ink at (cx, cy), in the current source.
void text_centred(cairo_t* cr, const std::string& text, const TextStyle& style, double cx, double cy)
{
    // Positions by the ink rectangle, the painted pixels, rather than the logical one. ink.x and
    // ink.y are offsets from the layout's origin. For ink at x = 1 with width 30, centred on cx =
    // 50, the layout is moved to round(50 − 1 − 15) = 34. Rounding puts the layout on whole
    // pixels.
    auto layout = make_layout(cr, text, style);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout.get(), &ink, &logical);
    const double inkX = ink.x / double(PANGO_SCALE), inkY = ink.y / double(PANGO_SCALE);
    const double inkW = ink.width / double(PANGO_SCALE), inkH = ink.height / double(PANGO_SCALE);
    // Letter spacing adds room after the last letter too; the ink ignores it.
    cairo_move_to(cr, std::round(cx - inkX - inkW / 2), std::round(cy - inkY - inkH / 2));
    pango_cairo_show_layout(cr, layout.get());
}

// Draws the text with its left edge at x and its baseline at y.
void text_at(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double baseline)
{
    auto layout = make_layout(cr, text, style);
    // pango_layout_get_baseline is the distance from the layout's top to its first baseline, so
    // moving up by it puts the baseline on `baseline`.
    const double ascent = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
    cairo_move_to(cr, x, baseline - ascent);
    pango_cairo_show_layout(cr, layout.get());
}

// ---- Icons (24 x 24 box, drawn in the current source) ---------------------------------------

void stroke_icon(cairo_t* cr, double width = 2.0)
{
    // Stroking clears the path, so each icon starts its next part on an empty path. Round caps and
    // joins soften the line ends at these small sizes.
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Drawn in the 24-pixel box: an outer circle, a meridian ellipse and three parallels.
void icon_globe(cairo_t* cr)
{
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    stroke_icon(cr);
    // The meridian's path is built under a horizontal squash, and the matrix is restored before
    // stroking, so its line width is not squashed too.
    cairo_save(cr);
    cairo_translate(cr, 12, 12);
    cairo_scale(cr, 0.42, 1);
    cairo_arc(cr, 0, 0, 9.5, 0, 2 * M_PI);
    cairo_restore(cr);
    stroke_icon(cr, 1.6);
    cairo_move_to(cr, 2.5, 12);
    cairo_line_to(cr, 21.5, 12);
    cairo_move_to(cr, 4.5, 7);
    cairo_line_to(cr, 19.5, 7);
    cairo_move_to(cr, 4.5, 17);
    cairo_line_to(cr, 19.5, 17);
    stroke_icon(cr, 1.4);
}

// Two speech bubbles. The second is an open outline that starts beside the first, so it appears to
// sit behind it.
void icon_forum(cairo_t* cr)
{
    rounded_rect(cr, 2, 3, 14, 10, 3);
    stroke_icon(cr);
    cairo_move_to(cr, 5, 13);
    cairo_line_to(cr, 4, 17);
    cairo_line_to(cr, 9, 13);
    stroke_icon(cr);
    cairo_move_to(cr, 18.5, 8);
    cairo_line_to(cr, 20, 8);
    cairo_arc(cr, 19, 11, 3, -M_PI / 2, 0);
    cairo_line_to(cr, 22, 16);
    cairo_arc(cr, 19, 16, 3, 0, M_PI / 2);
    cairo_line_to(cr, 18, 21);
    cairo_line_to(cr, 15, 19);
    cairo_line_to(cr, 11, 19);
    stroke_icon(cr);
}

// A chat bubble with a game pad's face: the community's chat server.
void icon_chat(cairo_t* cr)
{
    // The bubble and its tail are stroked together in one call; the two dots are filled
    // separately.
    rounded_rect(cr, 2, 4, 20, 13, 4.5);
    cairo_move_to(cr, 7, 17);
    cairo_line_to(cr, 6, 21.5);
    cairo_line_to(cr, 11, 17);
    stroke_icon(cr);
    cairo_arc(cr, 8.5, 10.5, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 15.5, 10.5, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
}

void icon_video(cairo_t* cr)
{
    // A rounded frame with a filled play triangle inside.
    rounded_rect(cr, 1.5, 4.5, 21, 15, 4);
    stroke_icon(cr);
    cairo_move_to(cr, 10, 8.5);
    cairo_line_to(cr, 16, 12);
    cairo_line_to(cr, 10, 15.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The social network's page: its lower-case "f" in a rounded square.
void icon_facebook(cairo_t* cr)
{
    // The square is stroked first. The letter is a hook drawn counter-clockwise from the top of a
    // small circle to its left side, continued into the stem, plus a crossbar at y = 13.
    rounded_rect(cr, 2.5, 2.5, 19, 19, 4.5);
    stroke_icon(cr, 1.8);
    cairo_move_to(cr, 15.5, 7.5);
    cairo_line_to(cr, 14, 7.5);
    cairo_arc_negative(cr, 14, 10.5, 2.5, -M_PI / 2, M_PI);
    cairo_line_to(cr, 11.5, 21.5);
    cairo_move_to(cr, 9, 13);
    cairo_line_to(cr, 15.5, 13);
    stroke_icon(cr, 2.2);
}

// Registration: a person with a plus beside.
void icon_register(cairo_t* cr)
{
    // The head is a full circle. The shoulders are the upper half of a circle centred at y = 22,
    // which spans y from 13.5 to 22, and the plus sits in the top-right corner.
    cairo_arc(cr, 10, 8, 4.5, 0, 2 * M_PI);
    stroke_icon(cr);
    cairo_arc(cr, 10, 22, 8.5, M_PI, 2 * M_PI);
    stroke_icon(cr);
    cairo_move_to(cr, 19.5, 3);
    cairo_line_to(cr, 19.5, 10);
    cairo_move_to(cr, 16, 6.5);
    cairo_line_to(cr, 23, 6.5);
    stroke_icon(cr, 1.8);
}

// Two arrows chasing each other round a tick: check everything again.
void icon_full_check(cairo_t* cr)
{
    // Two arcs of radius 9 leave gaps on the left and right. The head lambda puts an arrowhead at
    // the end of each arc: its tip lies 3.2 ahead along the arc's direction of travel, and its
    // base lies 0.8 behind and 3 to either side along the radius.
    cairo_arc(cr, 12, 12, 9, -M_PI * 0.95, -M_PI * 0.2);
    stroke_icon(cr);
    cairo_arc(cr, 12, 12, 9, M_PI * 0.05, M_PI * 0.8);
    stroke_icon(cr);
    auto head = [cr](double angle, double dir) {
        const double x = 12 + 9 * std::cos(angle), y = 12 + 9 * std::sin(angle);
        const double tx = -std::sin(angle) * dir, ty = std::cos(angle) * dir;  // along the arc
        const double nx = std::cos(angle), ny = std::sin(angle);
        cairo_move_to(cr, x + tx * 3.2, y + ty * 3.2);
        cairo_line_to(cr, x - tx * 0.8 + nx * 3, y - ty * 0.8 + ny * 3);
        cairo_line_to(cr, x - tx * 0.8 - nx * 3, y - ty * 0.8 - ny * 3);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    head(-M_PI * 0.2, 1);
    head(M_PI * 0.8, 1);
    cairo_move_to(cr, 8, 12.5);
    cairo_line_to(cr, 11, 15.5);
    cairo_line_to(cr, 16.5, 9);
    stroke_icon(cr, 2.2);
}

// Centred on the given point rather than placed in the 24-pixel box, because caption_tile passes
// the tile's centre.
void icon_close(cairo_t* cr, double cx, double cy)
{
    cairo_move_to(cr, cx - 4.5, cy - 4.5);
    cairo_line_to(cr, cx + 4.5, cy + 4.5);
    cairo_move_to(cr, cx + 4.5, cy - 4.5);
    cairo_line_to(cr, cx - 4.5, cy + 4.5);
    stroke_icon(cr, 1.8);
}

void icon_minimise(cairo_t* cr, double cx, double cy)
{
    cairo_move_to(cr, cx - 5, cy + 3);
    cairo_line_to(cr, cx + 5, cy + 3);
    stroke_icon(cr, 1.8);
}

// ---- Tiles ---------------------------------------------------------------------------------

struct TileColours {
    // fillAlpha applies to both stops of the tile's gradient; only the disabled look lowers it, to
    // 0.85.
    Rgb top, bottom, border, content;
    double borderAlpha, contentAlpha, fillAlpha;
};

// Look::Up breaks out of the switch to the shared return, so the default colours are the Up
// look's.
TileColours colours_of(Look look)
{
    switch (look) {
    case Look::Over:
        return {hex(0x28303C), hex(0x1D232C), kAccent, kAccent, 0.95, 1.0, 1.0};
    case Look::Down:
        return {hex(0x14181E), hex(0x181D24), kAccentLow, kAccentLow, 0.95, 1.0, 1.0};
    case Look::Dis:
        return {hex(0x181C22), hex(0x14171C), hex(0x232830), kDisabled, 1.0, 1.0, 0.85};
    case Look::Up:
        break;
    }
    return {kTileTop, kTileBottom, hex(0x2E3642), hex(0xC3C9D2), 1.0, 1.0, 1.0};
}

// The rectangle is inset half a pixel so its 1-pixel border covers whole pixels. For w = 38, the
// path runs from 0.5 to 37.5 and the stroke covers columns 0 to 37. fill_preserve keeps the path
// for the border stroke.
void tile(cairo_t* cr, int w, int h, double radius, Look look)
{
    const TileColours c = colours_of(look);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    add_stop(fill, 0, c.top, c.fillAlpha);
    add_stop(fill, 1, c.bottom, c.fillAlpha);
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    set(cr, c.border, c.borderAlpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (look == Look::Up || look == Look::Over) {
        // a faint light along the top edge
        rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, radius - 1);
        cairo_pattern_t* shine = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.07);
        cairo_pattern_add_color_stop_rgba(shine, 0.5, 1, 1, 1, 0.0);
        cairo_set_source(cr, shine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_pattern_destroy(shine);
    }
}

using IconFn = void (*)(cairo_t*);

// A link tile: icon in the upper part, a small caption under it.
TPngImage link_tile(int w, int h, Look look, IconFn icon, const char* caption)
{
    // The icon's 24-pixel box is centred horizontally 10 pixels from the top. Down moves the icon
    // and the caption 1 pixel lower to look pressed. Up uses the general text and muted colours
    // instead of the look's content colour.
    Canvas canvas(w, h);
    cairo_t* cr = canvas.cr();
    tile(cr, w, h, 9, look);
    const TileColours c = colours_of(look);
    const double press = look == Look::Down ? 1 : 0;
    cairo_save(cr);
    cairo_translate(cr, std::round(w / 2.0 - 12), 10 + press);
    set(cr, look == Look::Up ? kText : c.content);
    icon(cr);
    cairo_restore(cr);
    set(cr, look == Look::Dis ? kDisabled : (look == Look::Up ? kMuted : c.content));
    text_centred(cr, caption, latin_style(8, true, 0.6), w / 2.0, 48 + press);
    return canvas.image();
}

TPngImage caption_tile(int w, int h, Look look, void (*glyph)(cairo_t*, double, double))
{
    Canvas canvas(w, h);
    cairo_t* cr = canvas.cr();
    tile(cr, w, h, 6, look);
    const TileColours c = colours_of(look);
    set(cr, look == Look::Up ? hex(0xAEB5C0) : c.content);
    // The glyph is drawn around the tile's centre, and Down moves it 1 pixel lower.
    glyph(cr, w / 2.0, h / 2.0 + (look == Look::Down ? 1 : 0));
    return canvas.image();
}

TPngImage language_tag(int w, int h, Look look, bool arabic)
{
    Canvas canvas(w, h);
    cairo_t* cr = canvas.cr();
    tile(cr, w, h, 3, look);
    const TileColours c = colours_of(look);
    set(cr, look == Look::Up ? kText : c.content);
    // secondlangBtn gets a single Arabic letter; engBtn gets "EN".
    if (arabic)
        text_centred(cr, "ع", arabic_style(9), w / 2.0, h / 2.0);
    else
        text_centred(cr, "EN", latin_style(7, true), w / 2.0, h / 2.0);
    return canvas.image();
}

// ---- Start button --------------------------------------------------------------------------

const char* start_word(Language language)
{
    // Any language other than English gets the Arabic word.
    return language == Language::English ? "START" : "ابدأ اللعب";
}

TextStyle start_style(Language language)
{
    // Only the English word is spaced out; the Arabic style never adds letter spacing.
    return language == Language::English ? latin_style(17, true, 3.2) : arabic_style(17, true);
}

void start_body(cairo_t* cr, Rgb top, Rgb bottom)
{
    // Fills the button's rounded shape without a border. That fill sets every pixel's alpha for
    // the frames drawn over it later.
    const int w = kStartWidth, h = kStartHeight;
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    add_stop(fill, 0, top);
    add_stop(fill, 1, bottom);
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 8);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

// Decoration that changes from frame to frame is drawn with ATOP, which keeps every pixel's
// alpha: all frames of a strip share the alpha of frame 0.
void start_finish(cairo_t* cr, Language language, double rim)
{
    const int w = kStartWidth, h = kStartHeight;
    // ATOP paints only where the body already has coverage, so the rim, the top highlight and the
    // word stay inside the button's shape. Switching back to OVER leaves the context in its usual
    // state.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 7);
    cairo_set_source_rgba(cr, 1, 0.95, 0.85, rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 1.5);
    cairo_line_to(cr, w - 8, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.11, 0.07, 0.02, 1);
    text_centred(cr, start_word(language), start_style(language), w / 2.0, h / 2.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A soft band of light crossing the button; `t` runs from 0 to 1 over the crossing.
void sheen(cairo_t* cr, double t, double strength)
{
    // The band's centre moves from −70 to w + 70 as t goes from 0 to 1, so the band starts and
    // ends fully outside the button. The gradient runs diagonally from (centre − 40, 0) to (centre
    // + 40, 0.6·h), which slants the band. save and restore bring back the operator.
    const int w = kStartWidth, h = kStartHeight;
    const double centre = -70 + t * (w + 140);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_pattern_t* band = cairo_pattern_create_linear(centre - 40, 0, centre + 40, h * 0.6);
    cairo_pattern_add_color_stop_rgba(band, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(band, 0.5, 1, 0.98, 0.9, strength);
    cairo_pattern_add_color_stop_rgba(band, 1, 1, 1, 1, 0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, band);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    cairo_restore(cr);
}

// Takes the frame by value and overwrites its alpha row by row with that of `from`. Both pictures
// must have the same size; every start frame is kStartWidth by kStartHeight.
TPngImage force_alpha(TPngImage frame, const TPngImage& from)
{
    for (int y = 0; y < frame.Height(); ++y)
        std::memcpy(frame.AlphaScanline(y), from.AlphaScanline(y), static_cast<std::size_t>(frame.Width()));
    return frame;
}

// ---- Progress bars -------------------------------------------------------------------------

void groove(cairo_t* cr)
{
    // The dark groove both bar pictures share, with a 1-pixel rim on half-pixel coordinates.
    rounded_rect(cr, 0.5, 0.5, kBarWidth - 1, kBarHeight - 1, 5);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, kBarHeight);
    add_stop(fill, 0, hex(0x05070A));
    add_stop(fill, 1, hex(0x0A0D11));
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    set(cr, kLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void fill_shape(cairo_t* cr)
{
    // Only builds the path: the groove's inside, inset 2 pixels, used as a clip by bar_fill and
    // bar_decoration.
    rounded_rect(cr, 2.5, 2.5, kBarWidth - 5, kBarHeight - 5, 3.5);
}

}  // namespace

// ---- Window background ---------------------------------------------------------------------

namespace {

// The card the window's controls sit on, inside the picture's soft edges.
struct Card {
    // Positions and sizes are in window pixels. The shadow, the clip and the rim all use this one
    // rectangle.
    double x = 24, y = 52, w = 752, h = 496, radius = 16;
};

// Soft edges: a blurred shadow of the card, the only partly transparent part besides the
// card's own anti-aliased rim.
void card_shadow(cairo_t* cr, const Card& card)
{
    // The shadow is drawn into its own A8 mask because blur_mask works on raw bytes. The card
    // shape is filled 6 pixels lower, blurred with a radius of 7, and then painted as black at 70%
    // through the mask. Outside the card, this is all the background shows.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kWindowWidth, kWindowHeight);
    cairo_t* m = cairo_create(mask);
    rounded_rect(m, card.x, card.y + 6, card.w, card.h, card.radius);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_fill(m);
    cairo_destroy(m);
    blur_mask(mask, 7);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
}

// The moor at dusk behind the link buttons: an amber glow low in the sky, a few stars, and
// three ridges fading into the card.
void moor_at_dusk(cairo_t* cr, const Card& card)
{
    const double cx = card.x, cy = card.y, cw = card.w, ch = card.h;
    // A radial amber glow centred at (600, 205), filled over the top 260 pixels of the card.
    cairo_pattern_t* glow = cairo_pattern_create_radial(600, 205, 10, 600, 205, 330);
    add_stop(glow, 0, kAccent, 0.30);
    add_stop(glow, 0.35, kAccent, 0.10);
    add_stop(glow, 1, kAccent, 0.0);
    cairo_set_source(cr, glow);
    cairo_rectangle(cr, cx, cy, cw, 260);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

    // A small linear congruential generator with a fixed seed, so the stars fall in the same
    // places on every run. next() uses the top 24 bits of the seed, giving values in [0, 1).
    std::uint32_t seed = 20240611u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int i = 0; i < 70; ++i) {
        // Each star takes four draws in a fixed order: x, y and radius here, and alpha below.
        // Adding or reordering a draw moves every star after it.
        const double x = cx + 10 + next() * (cw - 20), y = cy + 60 + next() * 150, s = 0.5 + next() * 0.8;
        cairo_arc(cr, x, y, s, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.10 + next() * 0.25);
        cairo_fill(cr);
    }
    // The moon sits inside the glow, at the same x as the glow's centre.
    cairo_arc(cr, 600, 176, 15, 0, 2 * M_PI);
    set(cr, hex(0xFFD9A0), 0.9);
    cairo_fill(cr);

    struct Ridge {
        double base, amplitude, phase;
        Rgb colour;
    };
    // Each entry gives a base height, an amplitude and a phase. The ridges are drawn back to
    // front, so each nearer and darker ridge covers the lower part of the one before it.
    const Ridge ridges[] = {
        {228, 22, 0.3, hex(0x1F2632)}, {258, 18, 2.1, hex(0x181E27)}, {286, 14, 4.0, hex(0x12161D)}};
    for (const Ridge& r : ridges) {
        cairo_move_to(cr, cx, cy + ch);
        // The ridge line is sampled every 4 pixels across the card's width, so t runs from 0 to
        // 2π. The weights 0.6 and 0.4 add up to 1, which keeps the line within base ± amplitude.
        // The polygon is closed along the card's bottom edge.
        for (int x = 0; x <= cw; x += 4) {
            const double t = x / cw * 2 * M_PI;
            const double y =
                r.base - r.amplitude * (0.6 * std::sin(t * 1.3 + r.phase) + 0.4 * std::sin(t * 3.1 + r.phase * 2));
            cairo_line_to(cr, cx + x, y);
        }
        cairo_line_to(cr, cx + cw, cy + ch);
        cairo_close_path(cr);
        set(cr, r.colour);
        cairo_fill(cr);
    }
    // the ground darkens towards the controls
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, 250, 0, 330);
    // Linear gradients extend their end colours by default, so everything below y = 330 becomes
    // solid card colour. The oversized rectangle is cut down by background's clip.
    add_stop(fade, 0, kCardBottom, 0);
    add_stop(fade, 1, kCardBottom, 1);
    cairo_set_source(cr, fade);
    cairo_rectangle(cr, cx, 250, cw, ch);
    cairo_fill(cr);
    cairo_pattern_destroy(fade);
}

// The title, the status panel and the footer.
void title_and_panels(cairo_t* cr, const Card& card)
{
    // Title bar: the name, a thin rule under it.
    set(cr, hex(0xECEDEF));
    // Both lines are placed by their baseline, so changing a size does not move the line the text
    // sits on.
    text_at(cr, "VANTMOOR", latin_style(24, true, 4), 58, 108);
    set(cr, kAccent);
    text_at(cr, "GAME LAUNCHER", latin_style(9, true, 2.6), 60, 126);
    cairo_rectangle(cr, 58, 136, 36, 2);
    cairo_fill(cr);

    // The status panel around the status line, both bars, the amounts and the Full-check
    // button; solid, so both bars sit on the same colour.
    rounded_rect(cr, 148.5, 309.5, 597, 93, 10);
    set(cr, kPanel);
    // kPanel is also the colour bar_background and bar_fill paint under their grooves, so the
    // bars' square corners blend into this panel.
    cairo_fill_preserve(cr);
    set(cr, hex(0x222831));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // a short accent mark before the status line
    cairo_rectangle(cr, 245, 324, 3, 11);
    set(cr, kAccent);
    cairo_fill(cr);

    // Footer: a rule and a quiet line of text.
    cairo_rectangle(cr, card.x + 24, 498, card.w - 48, 1);
    set(cr, hex(0x1E242D));
    cairo_fill(cr);
    set(cr, hex(0x555D69));
    text_at(cr, "Keep this launcher in your game folder and start the game from it.", latin_style(10, false), 50, 526);
}

// The card's rim, lit a little from above.
void card_rim(cairo_t* cr, const Card& card)
{
    // Stroked after background removes its clip, so the full 1-pixel rim shows on the card's edge.
    rounded_rect(cr, card.x + 0.5, card.y + 0.5, card.w - 1, card.h - 1, card.radius);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, card.y, 0, card.y + card.h);
    add_stop(rim, 0, hex(0x3A4250));
    add_stop(rim, 1, hex(0x1A1F26));
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
}

}  // namespace

TPngImage background()
{
    // The shadow is drawn first, under everything. The clip to the card then keeps the gradient,
    // the scene and the text inside the rounded shape. Restoring removes the clip before the rim
    // is drawn.
    const Card card;
    Canvas canvas(kWindowWidth, kWindowHeight);
    cairo_t* cr = canvas.cr();
    card_shadow(cr, card);

    cairo_save(cr);
    rounded_rect(cr, card.x, card.y, card.w, card.h, card.radius);
    cairo_clip(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, card.y, 0, card.y + card.h);
    add_stop(fill, 0, kCardTop);
    add_stop(fill, 1, kCardBottom);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    moor_at_dusk(cr, card);
    title_and_panels(cr, card);
    cairo_restore(cr);

    card_rim(cr, card);
    return canvas.image();
}

// ---- Start button --------------------------------------------------------------------------

TPngImage start_disabled(Language language)
{
    // A single still picture. Unlike the animated frames, its border and grey word are drawn with
    // the usual OVER operator.
    Canvas canvas(kStartWidth, kStartHeight);
    cairo_t* cr = canvas.cr();
    start_body(cr, hex(0x2B3038), hex(0x22262D));
    rounded_rect(cr, 0.5, 0.5, kStartWidth - 1, kStartHeight - 1, 8);
    set(cr, hex(0x363C46));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, hex(0x6A707A));
    text_centred(cr, start_word(language), start_style(language), kStartWidth / 2.0, kStartHeight / 2.0);
    return canvas.image();
}

std::vector<TPngImage> start_frames(Look look, Language language)
{
    const bool hover = look == Look::Over;
    std::vector<TPngImage> frames;
    frames.reserve(kStartFrames);
    for (int i = 0; i < kStartFrames; ++i) {
        Canvas canvas(kStartWidth, kStartHeight);
        cairo_t* cr = canvas.cr();
        if (hover)
            start_body(cr, kAccentHigh, hex(0xE99A30));
        else
            start_body(cr, hex(0xF5AE4B), hex(0xD98922));
        // phase runs from 0 up to just below 1, so the frame after the last would equal frame 0
        // and the loop joins without a repeated frame.
        const double phase = static_cast<double>(i) / kStartFrames;
        if (hover) {
            // a slow breath of light over the whole face, and a quicker sheen
            const double breath = 0.5 - 0.5 * std::cos(2 * M_PI * phase);
            // breath is 0 at phase 0 and 1 at phase 0.5. It raises the face's wash from 6% to 18%
            // and the rim from 0.35 to 0.8. fmod(phase·2, 1) makes the sheen cross twice per loop.
            cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
            cairo_set_source_rgba(cr, 1, 0.97, 0.9, 0.06 + 0.12 * breath);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            sheen(cr, std::fmod(phase * 2, 1.0), 0.35);
            start_finish(cr, language, 0.35 + 0.45 * breath);
        } else {
            // the sheen crosses in the first two thirds of the loop, then the button rests
            const double t = phase / 0.66;
            // At phase 0.33, t is 0.5 and the band is centred on the button. From phase 0.66 on, t
            // is at least 1 and no sheen is drawn.
            if (t < 1)
                sheen(cr, t, 0.42);
            start_finish(cr, language, 0.3);
        }
        frames.push_back(canvas.image());
    }
    // encode_strip stores only frame 0's alpha, so every later frame is given exactly that alpha
    // before encoding.
    for (std::size_t i = 1; i < frames.size(); ++i)
        frames[i] = force_alpha(frames[i], frames[0]);
    return frames;
}

// ---- Full-check button ---------------------------------------------------------------------

TPngImage full_check(Look look, Language language)
{
    // The icon uses the accent colour when Up, the brighter accent when Over, and the look's
    // content colour otherwise. Each language gets its two words on two centred lines.
    Canvas canvas(kCheckWidth, kCheckHeight);
    cairo_t* cr = canvas.cr();
    tile(cr, kCheckWidth, kCheckHeight, 8, look);
    const TileColours c = colours_of(look);
    cairo_save(cr);
    cairo_translate(cr, std::round(kCheckWidth / 2.0 - 12), 9);
    set(cr, look == Look::Up ? kAccent : (look == Look::Over ? kAccentHigh : c.content));
    icon_full_check(cr);
    cairo_restore(cr);
    set(cr, look == Look::Dis ? kDisabled : (look == Look::Over ? kAccentHigh : kText));
    if (language == Language::English) {
        text_centred(cr, "FULL", latin_style(8.5, true, 0.8), kCheckWidth / 2.0, 47);
        text_centred(cr, "CHECK", latin_style(8.5, true, 0.8), kCheckWidth / 2.0, 59);
    } else {
        text_centred(cr, "فحص", arabic_style(10), kCheckWidth / 2.0, 46);
        text_centred(cr, "كامل", arabic_style(10), kCheckWidth / 2.0, 60);
    }
    return canvas.image();
}

// ---- Strips --------------------------------------------------------------------------------

TPngImage encode_strip(const std::vector<TPngImage>& frames)
{
    // Frames are stacked top to bottom at 3 bytes per pixel. Frame 0 is copied as it is, and each
    // later frame stores its bytes XORed with the frame before. For example, 0x40 in frame 0 and
    // 0x50 in frame 1 store 0x10, and 0x10 ^ 0x40 gives 0x50 back, so unchanged pixels become
    // zero. Alpha is written only for frame 0's rows, set opaque when frame 0 has none.
    if (frames.empty())
        throw std::invalid_argument("skinpaint: a strip needs frames");
    const int w = frames[0].Width(), h = frames[0].Height();
    TPngImage strip;
    strip.CreateBlank(true, w, h * static_cast<int>(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The size check runs as each frame is reached, so a mismatch throws after earlier frames
        // were already copied; the partial strip is discarded.
        if (frames[i].Width() != w || frames[i].Height() != h)
            throw std::invalid_argument("skinpaint: the frames of a strip differ in size");
        for (int r = 0; r < h; ++r) {
            std::uint8_t* to = strip.Scanline(static_cast<int>(i) * h + r);
            const std::uint8_t* now = frames[i].Scanline(r);
            if (i == 0) {
                std::memcpy(to, now, static_cast<std::size_t>(w) * 3);
                if (frames[0].HasAlpha())
                    std::memcpy(strip.AlphaScanline(r), frames[0].AlphaScanline(r), static_cast<std::size_t>(w));
                else
                    std::memset(strip.AlphaScanline(r), 255, static_cast<std::size_t>(w));
            } else {
                const std::uint8_t* before = frames[i - 1].Scanline(r);
                for (int k = 0; k < w * 3; ++k)
                    to[k] = now[k] ^ before[k];
            }
        }
    }
    return strip;
}

// ---- Layout buttons ------------------------------------------------------------------------

namespace {

const LinkButton* link_of(const std::string& button)
{
    // A linear search by button name; the pointer refers into kLinkButtons, and nullptr means the
    // button is not a link.
    for (const LinkButton& link : kLinkButtons)
        if (button == link.button)
            return &link;
    return nullptr;
}

// The icon of the page a link goes to, by the name the link goes by.
IconFn link_icon(const std::string& name)
{
    // Any name not listed here falls back to the globe.
    if (name == "forum")
        return icon_forum;
    if (name == "facebook")
        return icon_facebook;
    if (name == "register")
        return icon_register;
    if (name == "discord")
        return icon_chat;
    if (name == "youtube")
        return icon_video;
    return icon_globe;
}

}  // namespace

std::string link_caption(const std::string& button)
{
    const LinkButton* link = link_of(button);
    if (!link)
        return {};
    std::string caption = link->name;
    // Each byte is passed to toupper as unsigned char, as toupper requires. Only bytes the current
    // locale treats as letters change.
    std::transform(caption.begin(), caption.end(), caption.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return caption;
}

const std::vector<LayoutButton>& layout_buttons()
{
    // Built once on first call and returned by reference. Each entry gives a name, a width and a
    // height in pixels, and button_look must know every name or it throws.
    static const std::vector<LayoutButton> buttons = {
        {"CloseBtn", 38, 24}, {"MinBtn", 38, 24}, {"WebsiteBtn", 54, 64},    {"ForumBtn", 47, 64}, {"FbBtn", 66, 64},
        {"CpBtn", 61, 64},    {"engBtn", 19, 12}, {"secondlangBtn", 19, 12}, {"LbBtn", 60, 64},    {"YTBtn", 59, 64},
    };
    return buttons;
}

TPngImage button_look(const LayoutButton& button, Look look)
{
    const std::string name = button.name;
    const int w = button.width, h = button.height;
    // Checked in order: the two caption buttons, the two language tags, then any link button. A
    // name that matches none of them throws.
    if (name == "CloseBtn")
        return caption_tile(w, h, look, icon_close);
    if (name == "MinBtn")
        return caption_tile(w, h, look, icon_minimise);
    if (name == "engBtn" || name == "secondlangBtn")
        return language_tag(w, h, look, name == "secondlangBtn");
    if (const LinkButton* link = link_of(name))
        return link_tile(w, h, look, link_icon(link->name), link_caption(name).c_str());
    throw std::invalid_argument("skinpaint: no pictures for " + name);
}

// ---- Progress bars -------------------------------------------------------------------------

TPngImage bar_background()
{
    Canvas canvas(kBarWidth, kBarHeight);
    cairo_t* cr = canvas.cr();
    // Opaque: the bar's buffer has no alpha, so the corners carry the panel's colour.
    set(cr, kPanel);
    // The panel colour covers the whole picture first, and then the groove is drawn over it.
    cairo_paint(cr);
    groove(cr);
    return canvas.image();
}

TPngImage bar_fill()
{
    Canvas canvas(kBarWidth, kBarHeight);
    cairo_t* cr = canvas.cr();
    set(cr, kPanel);
    cairo_paint(cr);
    groove(cr);
    cairo_save(cr);
    // The fill picture repeats the background's groove and then paints the gradient clipped to the
    // groove's inside.
    fill_shape(cr);
    cairo_clip(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 2, 0, kBarHeight - 2);
    add_stop(fill, 0, kAccentHigh);
    add_stop(fill, 0.55, kAccent);
    add_stop(fill, 1, kAccentLow);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    // slanted stripes, barely there
    for (int x = -20; x < kBarWidth + 20; x += 12) {
        // The stripes are parallelograms 6 pixels wide, repeated every 12 pixels and leaning 12
        // pixels to the right at the top. They start 20 pixels left of the edge so the first
        // stripe slants in from outside. All of them are filled in one call at 7% white.
        cairo_move_to(cr, x, kBarHeight);
        cairo_line_to(cr, x + 6, kBarHeight);
        cairo_line_to(cr, x + 6 + 12, 0);
        cairo_line_to(cr, x + 12, 0);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
    cairo_fill(cr);
    // A 1-pixel highlight on row 3, drawn at 3.5 so it covers exactly one row. restore then
    // removes the clip.
    cairo_move_to(cr, 3, 3.5);
    cairo_line_to(cr, kBarWidth - 3, 3.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    return canvas.image();
}

TPngImage bar_peak()
{
    // A 14-pixel-wide picture that is transparent at both sides. Its glow peaks at the middle at
    // 95%, with a 2-pixel white core over columns 6 to 8, leaving 2 rows clear at the top and the
    // bottom.
    const int w = 14, h = kBarHeight;
    Canvas canvas(w, h);
    cairo_t* cr = canvas.cr();
    cairo_pattern_t* glow = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.85, 0.55, 0);
    cairo_pattern_add_color_stop_rgba(glow, 0.5, 1, 0.97, 0.88, 0.95);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.85, 0.55, 0);
    cairo_rectangle(cr, 0, 2, w, h - 4);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_rectangle(cr, w / 2.0 - 1, 3, 2, h - 6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill(cr);
    return canvas.image();
}

TPngImage bar_decoration()
{
    // Transparent apart from the glass and the rims. The dark inner rim and the groove's rim,
    // stroked again on the same path groove() uses, are drawn over whatever fill sits beneath.
    Canvas canvas(kBarWidth, kBarHeight);
    cairo_t* cr = canvas.cr();
    // glass over the upper half, and the groove's rim over the fill's square end
    cairo_save(cr);
    fill_shape(cr);
    cairo_clip(cr);
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, 2, 0, kBarHeight / 2.0);
    cairo_pattern_add_color_stop_rgba(glass, 0, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(glass, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, glass);
    cairo_paint(cr);
    cairo_pattern_destroy(glass);
    cairo_restore(cr);
    rounded_rect(cr, 1.5, 1.5, kBarWidth - 3, kBarHeight - 3, 4.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    rounded_rect(cr, 0.5, 0.5, kBarWidth - 1, kBarHeight - 1, 5);
    set(cr, kLine);
    cairo_stroke(cr);
    return canvas.image();
}

// ---- Everything ----------------------------------------------------------------------------

std::string look_name(Look look)
{
    // As in colours_of, Up breaks out of the switch to the shared return.
    switch (look) {
    case Look::Over:
        return "OverPict";
    case Look::Down:
        return "DownPict";
    case Look::Dis:
        return "DisPict";
    case Look::Up:
        break;
    }
    return "UpPict";
}

TPngImage app_icon()
{
    // The window's own scene in small: the card's dusk, the moon and one ridge, with the
    // initial in the accent colour, on a rounded tile that reads on light and dark desktops.
    const double size = kIconSize;
    Canvas canvas(kIconSize, kIconSize);
    cairo_t* cr = canvas.cr();
    // The tile is inset 4 pixels with a corner radius of 24. fill_preserve keeps the path so the
    // clip below uses the same shape for the moon and the ridge.
    rounded_rect(cr, 4, 4, size - 8, size - 8, 24);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 4, 0, size - 4);
    add_stop(fill, 0, kCardTop);
    add_stop(fill, 1, kCardBottom);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_arc(cr, size * 0.7, size * 0.34, size * 0.1, 0, 2 * M_PI);
    set(cr, hex(0xFFD9A0), 0.9);
    cairo_fill(cr);
    cairo_move_to(cr, 0, size);
    // The ridge is sampled every 2 pixels, and its height stays between 0.54 and 0.70 of the
    // icon's size.
    for (int x = 0; x <= kIconSize; x += 2)
        cairo_line_to(cr, x, size * 0.62 - size * 0.08 * std::sin(x / size * 2 * M_PI + 0.6));
    cairo_line_to(cr, size, size);
    cairo_close_path(cr);
    set(cr, hex(0x1F2632));
    cairo_fill(cr);
    cairo_restore(cr);
    set(cr, kAccent);
    text_centred(cr, "V", latin_style(size * 0.42, true), size / 2, size * 0.8);
    // The border is inset half a pixel more than the tile, so its 1-pixel stroke covers whole
    // pixels along the tile's edge.
    rounded_rect(cr, 4.5, 4.5, size - 9, size - 9, 24);
    set(cr, hex(0x3A4250));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return canvas.image();
}

std::vector<SkinPicture> all_pictures()
{
    std::vector<SkinPicture> all;
    // Pack pictures are named "pack.<id>" and carry the id. All other pictures have no id.
    auto pack = [&all](std::int32_t id, const TPngImage& image) {
        all.push_back({"pack." + std::to_string(id), id, image});
    };
    pack(-1, background());
    for (Language language : {Language::English, Language::Arabic}) {
        // English pictures get ids 50 to 55 and Arabic ones 150 to 155; the background is −1.
        const std::int32_t base = language == Language::English ? 0 : 100;
        pack(base + 50, full_check(Look::Dis, language));
        pack(base + 51, full_check(Look::Up, language));
        pack(base + 52, full_check(Look::Over, language));
        pack(base + 53, start_disabled(language));
        pack(base + 54, encode_strip(start_frames(Look::Up, language)));
        pack(base + 55, encode_strip(start_frames(Look::Over, language)));
    }
    // Each of the 10 layout buttons gets four looks named "<button>.UpPict", "<button>.OverPict",
    // "<button>.DownPict" and "<button>.DisPict". The whole list therefore holds 58 pictures.
    for (const LayoutButton& button : layout_buttons())
        for (Look look : {Look::Up, Look::Over, Look::Down, Look::Dis})
            all.push_back({std::string(button.name) + "." + look_name(look), std::nullopt, button_look(button, look)});
    all.push_back({"progress.Background", std::nullopt, bar_background()});
    all.push_back({"progress.Bar", std::nullopt, bar_fill()});
    all.push_back({"progress.Peak", std::nullopt, bar_peak()});
    all.push_back({"progress.Decoration", std::nullopt, bar_decoration()});
    all.push_back({"launcher.icon", std::nullopt, app_icon()});
    return all;
}

}  // namespace skinpaint
