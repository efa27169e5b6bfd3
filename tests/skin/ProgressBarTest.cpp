// TALProgressBar painted off-screen: where the bar and the peak land for each direction, with
// 64-bit values, no clamping, and the peak only strictly between Min and Max.

#include "support/SkinFixtures.h"

#include "platform/headless/HeadlessBackend.h"
#include "skin/ALProgressBar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using platform::TPngImage;
using platform::TRect;

namespace {

// All three colours have a full top (alpha) byte and differ from one another, so each pixel of the
// painted bitmap shows whether background, bar or peak landed on it.
constexpr std::uint32_t kBackground = 0xFF203040, kBar = 0xFFE0A040, kPeak = 0xFFFFFFFF;
// 2^32 lifts Min, Max and Position out of 32-bit range, and those cases expect the same pixels as
// small-number cases at the same fraction.
constexpr std::int64_t kTwo32 = std::int64_t{1} << 32;

// Each case gives the control's size, direction, range and position, the peak picture's size and
// offset, and where bar and peak must land. Rectangles read left, top, right, bottom with right =
// left + width, so {0, 0, 247, 23} is 247 pixels wide.
struct BarCase {
    const char* name;
    TProgressDirection direction;
    int width, height;
    std::int64_t min, max, position;
    int peakWidth, peakHeight, peakX, peakY;
    TRect bar;   // empty: nothing of the bar shows
    TRect peak;  // empty: no peak
};

const TRect kNone{};

// Paints the bar alone and compares every pixel with what the case expects.
void ExpectPainted(const BarCase& c)
{
    TALProgressBar bar;
    const TPngImage background = skintest::Solid(c.width, c.height, kBackground);
    const TPngImage fill = skintest::Solid(c.width, c.height, kBar);
    const TPngImage peak = skintest::Solid(c.peakWidth, c.peakHeight, kPeak);
    bar.SetBackground(&background);
    bar.SetBar(&fill);
    bar.SetPeak(&peak);
    bar.SetPeakX(c.peakX);
    bar.SetPeakY(c.peakY);
    bar.SetProgressDirection(c.direction);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    // The getters return the values exactly as set, unclamped, even for a position of -5 or 250 or
    // a Max below Min.
    EXPECT_EQ(bar.Min(), c.min);
    EXPECT_EQ(bar.Max(), c.max);
    EXPECT_EQ(bar.Position(), c.position);

    const TALProgressBar::Geometry g = bar.Layout();
    // A bar rectangle counts only when Layout marks it filled and it is non-empty, so an unfilled
    // or zero-width bar compares equal to kNone whatever rectangle it carries.
    EXPECT_EQ(g.filled && !g.bar.IsEmpty() ? g.bar : kNone, c.bar);
    EXPECT_EQ(g.peak ? g.peakRect : kNone, c.peak);

    const platform::TBitmap painted = platform::headless::PaintToBitmap(bar);
    ASSERT_EQ(painted.Width(), c.width);
    ASSERT_EQ(painted.Height(), c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Peak wins over bar and bar over background. A peak reaching past the control, such
            // as {491, 0, 499, 23} on a 495-wide bar, is checked only where the loop reaches, so
            // its cut part is ignored.
            const std::uint32_t expected = c.peak.Contains(x, y) ? kPeak : (c.bar.Contains(x, y) ? kBar : kBackground);
            const std::uint32_t got = painted.Pixel(x, y);
            // wrong counts every mismatch, but only the first five are reported one by one, which
            // keeps a badly wrong case readable.
            if (got != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(ProgressBar, BarAndPeakLandWhereTheDirectionPutsThem)
{
    // The span from min64 to max64 does not fit in std::int64_t, yet with Position 0 the last case
    // expects the same half-way picture as 50 out of 100.
    const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
    // In the half case, 495 × 50 / 100 = 247.5 gives w = 247. Along the direction a 9-pixel peak
    // spans 4 on each side of its centre: peakX -1 puts the centre at 246, covering 242 to 250.
    // Across the direction it keeps its full size, centred and then shifted by peakY: (23 − 9) / 2
    // + 2 = 9 gives rows 9 to 18. Right to left, the bar starts at 495 − 247 = 248.
    const std::vector<BarCase> cases = {
        // W = 495 at 50 of 100: w = 247; a 9-pixel peak is drawn 8 wide around 247 - 1.
        {"left to right, half", pdLeftToRight, 495, 23, 0, 100, 50, 9, 23, -1, 0, {0, 0, 247, 23}, {242, 0, 250, 23}},
        {"left to right, at Min", pdLeftToRight, 495, 23, 0, 100, 0, 9, 23, -1, 0, kNone, kNone},
        {"left to right, below Min", pdLeftToRight, 495, 23, 0, 100, -5, 9, 23, -1, 0, kNone, kNone},
        {"left to right, at Max: no peak", pdLeftToRight, 495, 23, 0, 100, 100, 9, 23, -1, 0, {0, 0, 495, 23}, kNone},
        {"left to right, beyond Max: full, no peak",
         pdLeftToRight,
         495,
         23,
         0,
         100,
         250,
         9,
         23,
         0,
         0,
         {0, 0, 495, 23},
         kNone},
        {"Max equal to Min", pdLeftToRight, 495, 23, 5, 5, 7, 9, 23, 0, 0, kNone, kNone},
        {"Max below Min", pdLeftToRight, 495, 23, 10, 0, 5, 9, 23, 0, 0, kNone, kNone},
        {"peak shifted and centred across",
         pdLeftToRight,
         100,
         23,
         0,
         100,
         40,
         9,
         9,
         3,
         2,
         {0, 0, 40, 23},
         {39, 9, 47, 18}},
        {"right to left, half", pdRightToLeft, 495, 23, 0, 100, 50, 9, 23, 0, 0, {248, 0, 495, 23}, {244, 0, 252, 23}},
        // w = 0: nothing is copied, yet the peak sits on the right edge (cut by the control).
        {"right to left, w = 0", pdRightToLeft, 495, 23, 0, 1000, 1, 9, 23, 0, 0, kNone, {491, 0, 499, 23}},
        {"right to left, w = W", pdRightToLeft, 495, 23, 0, 1000, 1000, 9, 23, 0, 0, {0, 0, 495, 23}, kNone},
        {"bottom to top", pdBottomToTop, 30, 101, 0, 100, 25, 10, 9, 0, 0, {0, 76, 30, 101}, {10, 72, 20, 80}},
        {"top to bottom", pdTopToBottom, 30, 101, 0, 100, 25, 10, 9, 0, 0, {0, 0, 30, 25}, {10, 21, 20, 29}},
        {"top to bottom, peak shifted",
         pdTopToBottom,
         30,
         101,
         0,
         100,
         25,
         11,
         9,
         -2,
         3,
         {0, 0, 30, 25},
         {7, 24, 18, 32}},
        {"values beyond 2^32",
         pdLeftToRight,
         495,
         23,
         0,
         2 * kTwo32,
         kTwo32,
         9,
         23,
         -1,
         0,
         {0, 0, 247, 23},
         {242, 0, 250, 23}},
        {"values beyond 2^32, offset",
         pdLeftToRight,
         495,
         23,
         3 * kTwo32,
         5 * kTwo32,
         4 * kTwo32 + 1,
         9,
         23,
         0,
         0,
         {0, 0, 247, 23},
         {243, 0, 251, 23}},
        {"negative values", pdLeftToRight, 495, 23, -300, -100, -200, 9, 23, 0, 0, {0, 0, 247, 23}, {243, 0, 251, 23}},
        {"the whole 64-bit range",
         pdRightToLeft,
         495,
         23,
         min64,
         max64,
         0,
         9,
         23,
         0,
         0,
         {248, 0, 495, 23},
         {244, 0, 252, 23}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPainted(c);
    }
}

TEST(ProgressBar, RunTimePicturesLoseTheirTransparencyLayoutPicturesKeepIt)
{
    const TPngImage clear = skintest::Solid(40, 10, 0x00FF0000);  // red, fully transparent
    const TPngImage clearBar = skintest::Solid(40, 10, 0x0000FF00);

    // A new control is 200 × 20; setting the background through the setter resizes it to the
    // picture's 40 × 10.
    TALProgressBar set;
    EXPECT_EQ(set.Width(), 200);
    EXPECT_EQ(set.Height(), 20);
    set.SetBackground(&clear);
    set.SetBar(&clearBar);
    set.SetPosition(50);
    EXPECT_EQ(set.Width(), 40);  // the control takes the background's size
    EXPECT_EQ(set.Height(), 10);
    EXPECT_FALSE(set.Background().HasAlpha());
    platform::TBitmap painted = platform::headless::PaintToBitmap(set);
    // (30, 5) lies beyond the bar at this position and shows the background, while (5, 5) lies in
    // the bar; both come out with alpha 0xFF although their pictures had alpha 0.
    EXPECT_EQ(painted.Pixel(30, 5), 0xFFFF0000u);  // background drawn opaque
    EXPECT_EQ(painted.Pixel(5, 5), 0xFF00FF00u);

    // From the stored layout: straight into the properties, no resizing, transparency kept.
    // The bar is still copied colour for colour, its alpha ignored; under the transparent
    // background lies what the buffer held, black at first.
    TALProgressBar layout;
    layout.SetBounds(0, 0, 40, 10);
    layout.Background() = clear;
    layout.Bar() = clearBar;
    layout.SetPosition(50);
    EXPECT_TRUE(layout.Background().HasAlpha());
    painted = platform::headless::PaintToBitmap(layout);
    EXPECT_EQ(painted.Pixel(30, 5), 0xFF000000u);
    EXPECT_EQ(painted.Pixel(5, 5), 0xFF00FF00u);
}

TEST(ProgressBar, DecorationLiesOverEverythingAtItsOffset)
{
    TALProgressBar bar;
    const TPngImage background = skintest::Solid(50, 10, kBackground);
    const TPngImage fill = skintest::Solid(50, 10, kBar);
    const TPngImage decoration = skintest::Solid(4, 3, 0x80FFFFFF);
    bar.SetBackground(&background);
    bar.SetBar(&fill);
    bar.SetDecoration(&decoration);
    bar.SetDecorX(20);
    bar.SetDecorY(6);
    bar.SetPosition(100);
    // The 4 × 3 decoration at (20, 6) covers x 20 to 23 and y 6 to 8. (19, 7) lies just left of it
    // and (20, 5) just above it, so both keep the bar colour.
    EXPECT_EQ(bar.DecorationOffsetX(), 20);
    EXPECT_EQ(bar.DecorationOffsetY(), 6);
    const platform::TBitmap painted = platform::headless::PaintToBitmap(bar);
    EXPECT_EQ(painted.Pixel(19, 7), kBar);
    EXPECT_EQ(painted.Pixel(20, 5), kBar);
    // half-transparent white over the bar colour
    const std::uint32_t blended = painted.Pixel(21, 7);
    // Alpha 0x80 is about one half, so each channel should land near the mean of bar and white:
    // red (0xE0 + 0xFF) / 2 ≈ 239.5 and blue (0x40 + 0xFF) / 2 ≈ 159.5, within 2 for rounding.
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), (0xE0 + 0xFF) / 2.0, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), (0x40 + 0xFF) / 2.0, 2);
}

TEST(ProgressBar, EverySetterRepaintsAtOnce)
{
    platform::TControl form;
    form.SetBounds(0, 0, 300, 30);
    TALProgressBar bar(&form);
    // The handler is installed after the bar is built, so only the three setter calls below are
    // counted, each as one request naming the bar.
    int requests = 0;
    form.OnInvalidate = [&](platform::TControl& changed) {
        EXPECT_EQ(&changed, &bar);
        ++requests;
    };
    bar.SetPosition(bar.Position());  // the same value still paints
    bar.SetMax(1000);
    bar.SetProgressDirection(pdBottomToTop);
    EXPECT_EQ(requests, 3);
}
