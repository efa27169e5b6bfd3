// How the launcher's two windows are cut and where they drag, computed from the controls.

#include "window/WindowShape.h"
#include "platform/controls/Label.h"
#include "platform/controls/Panel.h"
#include "skin/ALProgressBar.h"
#include "skin/ImgBtn.h"

#include <gtest/gtest.h>

using platform::TPngImage;

TEST(WindowShape, SkinIsPremultipliedByItsAlpha)
{
    struct Case {
        std::uint32_t argb;      // the skin's pixel
        std::uint32_t expected;  // the layered picture's, 0xAARRGGBB
    };
    const Case cases[] = {
        {0x80C86432, 0x80643219},  // (200, 100, 50) at 128 -> (100, 50, 25)
        {0x00C86432, 0x00000000}, {0xFFC86432, 0xFFC86432},
        {0x01FFFFFF, 0x01010101}, {0xB2000000, 0xB2000000},  // the strongest pixel of the soft shadow
        {0xC0FFFFFF, 0xC0C0C0C0},
    };
    TPngImage skin;
    skin.CreateBlank(true, static_cast<int>(std::size(cases)), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        skin.SetPixel(static_cast<int>(i), 0, cases[i].argb);
    const platform::TBitmap layered = premultiply_skin(skin);
    ASSERT_EQ(layered.PixelFormat(), platform::pf32bit);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(layered.Pixel(static_cast<int>(i), 0), cases[i].expected) << i;

    // The pointer reaches every pixel that is not fully transparent; without a compositor
    // only the body is shown, never the shadow's pixels, however dark.
    EXPECT_EQ(alpha_region(skin, 1).Rects(), (std::vector<platform::TRect>{{0, 0, 1, 1}, {2, 0, 6, 1}}));
    EXPECT_EQ(alpha_region(skin, kBodyAlpha).Rects(), (std::vector<platform::TRect>{{2, 0, 3, 1}, {5, 0, 6, 1}}));
}

TEST(WindowShape, RegionHoldsTheShownControlsAndThePanelLessTransparentButtonPixels)
{
    platform::TControl form;
    form.SetBounds(0, 0, 100, 80);
    platform::TControl background(&form);
    background.SetBounds(0, 0, 100, 80);
    platform::TPanel panel(&form);
    panel.SetBounds(60, 0, 60, 10);
    panel.SetVisible(false);
    platform::TLabel status(&form);
    status.SetBounds(5, 40, 50, 10);
    status.Tag = 1;
    TALProgressBar bar(&form);
    bar.SetBounds(5, 55, 50, 8);
    bar.Tag = 1;
    TImgBtn button(&form), hidden(&form);
    button.SetBounds(70, 40, 10, 10);
    button.Tag = 5;  // a button drags nowhere, whatever its Tag
    hidden.SetBounds(5, 5, 10, 10);
    hidden.SetVisible(false);
    TPngImage look;
    look.CreateBlank(true, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            look.SetPixel(x, y, x == 3 && y == 4 ? 0x00000000 : 0xFF102030);
    button.Picture().Assign(look);

    struct Point {
        int x, y;
        bool inside;
        const char* what;
    } points[] = {
        {10, 45, true, "status line"},
        {10, 58, true, "bar"},
        {71, 41, true, "button"},
        {73, 44, false, "transparent pixel"},
        {7, 7, false, "hidden button"},
        {95, 75, false, "background only"},
        {65, 5, false, "Panel1 showing nothing"},
    };
    const platform::TRegion region = controls_region(form, background, panel, false);
    for (const Point& p : points)
        EXPECT_EQ(region.Contains(p.x, p.y), p.inside) << p.what;
    // Panel1 with the news page over it: its part inside the form, nothing beyond the form.
    const platform::TRegion withNews = controls_region(form, background, panel, true);
    EXPECT_TRUE(withNews.Contains(65, 5));
    EXPECT_TRUE(withNews.Contains(99, 9));
    EXPECT_FALSE(withNews.Contains(100, 5));
    EXPECT_TRUE(withNews.Contains(10, 45));

    platform::TBitmap mask;
    build_hit_mask(form, mask);
    ASSERT_EQ(mask.Width(), 100);
    for (const Point& p : points) {
        const bool drags = std::string(p.what) == "status line" || std::string(p.what) == "bar";
        EXPECT_EQ(mask.Pixel(p.x, p.y) != 0, drags) << p.what;
    }
}
