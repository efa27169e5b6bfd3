/*
 * Draws a progress bar built from pictures. Every setter stores its value and calls Paint, which
 * runs Compose to build the frame in the off-screen buffer. Compose draws the background, then the
 * slice of the bar picture that Layout computes from Min, Max, Position and the direction, then
 * the peak picture stretched into its rectangle, then the decoration. Paint copies the finished
 * buffer to the control's canvas when there is one; otherwise it invalidates the control so it is
 * painted later.
 */
#include "skin/ALProgressBar.h"

#include <algorithm>

using platform::TPngImage;
using platform::TRect;

namespace {
// A 128-bit integer for the fill computation in Layout.
__extension__ typedef __int128 Wide;
}

TALProgressBar::TALProgressBar(platform::TComponent* owner)
    : platform::TGraphicControl(owner),
      background_(std::make_unique<TPngImage>()),
      bar_(std::make_unique<TPngImage>()),
      decoration_(std::make_unique<TPngImage>()),
      peak_(std::make_unique<TPngImage>()),
      buffer(std::make_unique<platform::TBitmap>())
{
    buffer->SetPixelFormat(platform::pf24bit);
    // This is the default size until a background sets its own.
    SetBounds(0, 0, 200, 20);
}

TALProgressBar::~TALProgressBar() = default;

void TALProgressBar::SetProgressDirection(TProgressDirection direction)
{
    direction_ = direction;
    Paint();
}

void TALProgressBar::SetBackground(const TPngImage* picture)
{
    *background_ = picture ? *picture : TPngImage();
    background_->RemoveTransparency();
    // The control takes the background's size, so the bar's extent follows the picture.
    SetBounds(Left(), Top(), background_->Width(), background_->Height());
    Paint();
}

void TALProgressBar::SetBar(const TPngImage* picture)
{
    *bar_ = picture ? *picture : TPngImage();
    bar_->RemoveTransparency();
    Paint();
}

void TALProgressBar::SetDecoration(const TPngImage* picture)
{
    *decoration_ = picture ? *picture : TPngImage();
    Paint();
}

void TALProgressBar::SetPeak(const TPngImage* picture)
{
    *peak_ = picture ? *picture : TPngImage();
    Paint();
}

void TALProgressBar::SetDecorX(std::int32_t value)
{
    decorationOffsetX_ = value;
    Paint();
}

void TALProgressBar::SetDecorY(std::int32_t value)
{
    decorationOffsetY_ = value;
    Paint();
}

void TALProgressBar::SetPeakX(std::int32_t value)
{
    peakOffsetX_ = value;
    Paint();
}

void TALProgressBar::SetPeakY(std::int32_t value)
{
    peakOffsetY_ = value;
    Paint();
}

void TALProgressBar::SetMin(std::int64_t value)
{
    min_ = value;
    Paint();
}

void TALProgressBar::SetMax(std::int64_t value)
{
    max_ = value;
    Paint();
}

void TALProgressBar::SetPosition(std::int64_t value)
{
    position_ = value;
    Paint();
}

TALProgressBar::Geometry TALProgressBar::Layout() const
{
    Geometry g;
    // Nothing is filled when Position is at or below Min, or when Max is not above Min; this also
    // keeps span above zero for the division.
    if (!(position_ > min_ && max_ > min_))
        return g;
    const int width = Width(), height = Height();
    const bool horizontal = direction_ == pdLeftToRight || direction_ == pdRightToLeft;
    const std::int64_t extent = horizontal ? width : height;
    // The product is formed in 128 bits: with values within 64 bits it is the same quotient as
    // 64-bit arithmetic gives wherever that does not overflow, and it never overflows itself.
    const Wide span = static_cast<Wide>(max_) - min_;
    const Wide done = static_cast<Wide>(position_) - min_;
    // With Min 0, Max 100, Position 25 and a width of 200, w is 25 * 200 / 100 = 50; Position 150
    // gives 300, which is clamped to 200.
    Wide w = done * extent / span;
    if (w > extent)
        w = extent;
    g.filled = true;
    g.length = static_cast<std::int64_t>(w);
    const int len = static_cast<int>(g.length);
    const int pw = peak_->Width(), ph = peak_->Height();
    const int peakX = peakOffsetX_, peakY = peakOffsetY_;
    switch (direction_) {
    case pdLeftToRight:
        g.bar = {0, 0, len, height};
        // The peak is centred on the moving edge: with len 50, height 20 and a 10x10 peak it spans
        // 45..55 across and 5..15 down, before the offsets are added.
        g.peakRect = {len - pw / 2 + peakX, (height - ph) / 2 + peakY, len + pw / 2 + peakX, (height + ph) / 2 + peakY};
        break;
    case pdRightToLeft:
        g.bar = {width - len, 0, width, height};
        g.peakRect = {width - len - pw / 2 + peakX, (height - ph) / 2 + peakY, width - len + pw / 2 + peakX,
                      (height + ph) / 2 + peakY};
        break;
    case pdBottomToTop:
        g.bar = {0, height - len, width, height};
        g.peakRect = {(width - pw) / 2 + peakX, height - len - ph / 2 + peakY, (width + pw) / 2 + peakX,
                      height - len + ph / 2 + peakY};
        break;
    case pdTopToBottom:
        g.bar = {0, 0, width, len};
        g.peakRect = {(width - pw) / 2 + peakX, len - ph / 2 + peakY, (width + pw) / 2 + peakX, len + ph / 2 + peakY};
        break;
    }
    // The peak shows only strictly between Min and Max, so neither an empty bar nor a full one has
    // a marker.
    g.peak = !peak_->Empty() && min_ < position_ && position_ < max_;
    return g;
}

void TALProgressBar::Compose()
{
    // The buffer is not cleared: with an unchanged size the previous frame stays under a
    // background that is transparent anywhere.
    buffer->SetSize(Width(), Height());
    const std::unique_ptr<platform::TCanvas> canvas = platform::CanvasOn(*buffer);
    if (!canvas)
        return;
    if (!background_->Empty())
        canvas->DrawGraphic(*background_, 0, 0);

    const Geometry g = Layout();
    if (g.filled && !bar_->Empty()) {
        // Colour values only, no blending: the bar's own alpha (if it kept one) is ignored.
        const TRect r{std::max(g.bar.Left, 0), std::max(g.bar.Top, 0), std::min(g.bar.Right, bar_->Width()),
                      std::min(g.bar.Bottom, bar_->Height())};
        if (!r.IsEmpty()) {
            const TPngImage& bar = *bar_;
            for (int y = r.Top; y < r.Bottom; ++y) {
                const std::uint8_t* from = bar.Scanline(y) + static_cast<std::ptrdiff_t>(r.Left) * 3;
                auto* to = reinterpret_cast<std::uint32_t*>(buffer->Scanline(y)) + r.Left;
                for (int x = 0; x < r.Width(); ++x, from += 3)
                    to[x] = 0xFF000000u | static_cast<std::uint32_t>(from[2]) << 16 |
                            static_cast<std::uint32_t>(from[1]) << 8 | from[0];
            }
        }
    }
    if (g.peak)
        canvas->StretchGraphic(*peak_, g.peakRect);
    if (!decoration_->Empty())
        canvas->DrawGraphic(*decoration_, decorationOffsetX_, decorationOffsetY_);
}

void TALProgressBar::Paint()
{
    Compose();
    if (platform::TCanvas* canvas = Canvas()) {
        if (!buffer->Empty())
            canvas->DrawGraphic(*buffer, 0, 0);
    } else {
        // Without a canvas, the control asks to be repainted later.
        Invalidate();
    }
}
