/*
 * Turns the launcher's skin and its forms into the shapes a window needs: a skin with each colour
 * scaled by its alpha, a region of the skin's pixels at or above an alpha threshold, a region
 * covering a form's controls, and an 8-bit mask of where the pointer drags the window. Each
 * function reads only the image or form it is given and keeps no state, so they can be called in
 * any order and again whenever a form's controls change.
 */
#include "window/WindowShape.h"

#include "skin/ImgBtn.h"

#include <algorithm>

using platform::TBitmap;
using platform::TPngImage;
using platform::TRect;
using platform::TRegion;

namespace {

// The intersection of two rectangles: the larger left and top, the smaller right and bottom; for a
// rectangle wholly outside `to` this gives Left >= Right or Top >= Bottom.
TRect clipped(const TRect& r, const TRect& to)
{
    return {std::max(r.Left, to.Left), std::max(r.Top, to.Top), std::min(r.Right, to.Right),
            std::min(r.Bottom, to.Bottom)};
}

}  // namespace

TBitmap premultiply_skin(const TPngImage& skin)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(platform::pf32bit);
    bitmap.SetSize(skin.Width(), skin.Height());
    for (int y = 0; y < skin.Height(); ++y) {
        const std::uint8_t* colour = skin.Scanline(y);
        const std::uint8_t* alpha = skin.AlphaScanline(y);
        std::uint8_t* out = bitmap.Scanline(y);
        for (int x = 0; x < skin.Width(); ++x) {
            // A row without an alpha scanline counts as opaque, which leaves its colour bytes
            // unchanged: (v * 255 + 127) / 255 is v.
            const unsigned a = alpha ? alpha[x] : 255;
            for (int c = 0; c < 3; ++c)
                out[4 * x + c] = static_cast<std::uint8_t>((colour[3 * x + c] * a + 127) / 255);
            out[4 * x + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return bitmap;
}

TRegion alpha_region(const TPngImage& skin, unsigned minimum)
{
    TRegion region;
    for (int y = 0; y < skin.Height(); ++y) {
        const std::uint8_t* alpha = skin.AlphaScanline(y);
        // A row without alpha counts as opaque, so the whole row joins the region.
        if (!alpha) {
            region.Or({0, y, skin.Width(), y + 1});
            continue;
        }
        // Each run of pixels at or above `minimum` becomes one rectangle one pixel high: with
        // minimum 192 and a row 200 200 200 100 200 200, it adds {0, y, 3, y+1} and {4, y, 6,
        // y+1}.
        for (int x = 0; x < skin.Width();) {
            if (alpha[x] < minimum) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < skin.Width() && alpha[x] >= minimum)
                ++x;
            region.Or({start, y, x, y + 1});
        }
    }
    return region;
}

TRegion controls_region(platform::TControl& form, const platform::TControl& background, const platform::TControl& panel,
                        bool panelShows)
{
    const TRect inside{0, 0, form.Width(), form.Height()};
    TRegion region;
    // Panel1 is added on its own because the loop below skips `panel`.
    if (panelShows)
        region.Or(clipped(panel.BoundsRect(), inside));
    for (platform::TControl* child : form.Children()) {
        if (!child->Visible() || child == &background || child == &panel)
            continue;
        region.Or(clipped(child->BoundsRect(), inside));
        auto* button = dynamic_cast<TImgBtn*>(child);
        const TPngImage* png = button ? button->Picture().Png() : nullptr;
        // Only pictures with partial transparency are walked pixel by pixel; any other button
        // keeps its whole rectangle.
        if (!png || png->TransparencyMode() != platform::ptmPartial)
            continue;
        // The picture is read from the button's top-left corner, and each pixel with alpha 0 is
        // toggled out of the region the button's rectangle has just put in.
        for (int r = 0; r < png->Height(); ++r) {
            const std::uint8_t* alpha = png->AlphaScanline(r);
            for (int i = 0; i < png->Width(); ++i)
                if (alpha[i] == 0)
                    region.Xor({child->Left() + i, child->Top() + r, child->Left() + i + 1, child->Top() + r + 1});
        }
    }
    return region;
}

void build_hit_mask(platform::TControl& form, TBitmap& mask)
{
    mask.SetPixelFormat(platform::pf8bit);
    mask.SetSize(form.Width(), form.Height());
    // Every byte starts at 0, so only pixels that a dragging child covers end up 0xFF.
    for (int y = 0; y < mask.Height(); ++y)
        std::fill_n(mask.Scanline(y), mask.Width(), std::uint8_t{0});
    for (platform::TControl* child : form.Children()) {
        if (!child->Visible() || child->Tag == 0 || dynamic_cast<TImgBtn*>(child))
            continue;
        const TRect r = child->BoundsRect();
        // The loops are clamped to the mask, so a child lying partly outside the form marks only
        // the pixels inside it.
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, mask.Height()); ++y) {
            std::uint8_t* row = mask.Scanline(y);
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, mask.Width()); ++x)
                row[x] = 0xFF;
        }
    }
}
