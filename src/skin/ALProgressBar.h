#pragma once
// TALProgressBar: a progress bar composed of pictures. The background is drawn first; the bar
// picture is revealed from one edge as the position grows (a plain pixel copy); a peak marker
// sits on the moving edge; the decoration lies over everything. Min, Max and Position are
// signed 64-bit and never clamped or rejected. Each paint composes the bar in `buffer` and
// puts it on the form in one copy.

#include "platform/controls/GraphicControl.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PngImage.h"

#include <cstdint>
#include <memory>

enum TProgressDirection { pdLeftToRight = 0, pdRightToLeft = 1, pdBottomToTop = 2, pdTopToBottom = 3 };

class TALProgressBar : public platform::TGraphicControl {
public:
    explicit TALProgressBar(platform::TComponent* owner = nullptr);
    ~TALProgressBar() override;

    // Properties in their published order. Pictures that come with a stored layout are
    // loaded straight into Background(), Bar() and the others, keeping their transparency
    // and leaving the size alone; the setters are for pictures assigned at run time.
    TProgressDirection Direction() const { return direction_; }
    void SetProgressDirection(TProgressDirection direction);
    platform::TPngImage& Background() { return *background_; }
    // Copies the picture, drops its transparency so it draws opaque, takes its size, paints.
    void SetBackground(const platform::TPngImage* picture);
    platform::TPngImage& Bar() { return *bar_; }
    // Copies the picture, drops its transparency, paints.
    void SetBar(const platform::TPngImage* picture);
    platform::TPngImage& Decoration() { return *decoration_; }
    void SetDecoration(const platform::TPngImage* picture);
    std::int32_t DecorationOffsetX() const { return decorationOffsetX_; }
    void SetDecorX(std::int32_t value);
    std::int32_t DecorationOffsetY() const { return decorationOffsetY_; }
    void SetDecorY(std::int32_t value);
    std::int64_t Min() const { return min_; }
    void SetMin(std::int64_t value);
    std::int64_t Max() const { return max_; }
    void SetMax(std::int64_t value);
    platform::TPngImage& Peak() { return *peak_; }
    void SetPeak(const platform::TPngImage* picture);
    std::int32_t PeakOffsetX() const { return peakOffsetX_; }
    void SetPeakX(std::int32_t value);
    std::int32_t PeakOffsetY() const { return peakOffsetY_; }
    void SetPeakY(std::int32_t value);
    std::int64_t Position() const { return position_; }
    void SetPosition(std::int64_t value);
    // Visible and Enabled come from the base control.

    // Composes the bar in `buffer` and shows it: during the form's painting it is copied onto
    // the form, otherwise the form is asked to repaint the bar.
    void Paint() override;

    // Where the current values put the fill and the peak (what Paint draws).
    struct Geometry {
        bool filled = false;      // Position > Min and Max > Min
        std::int64_t length = 0;  // w, the filled length along the bar
        platform::TRect bar;      // copied from the bar picture
        bool peak = false;        // Min < Position < Max and a peak picture is set
        platform::TRect peakRect;
    };
    Geometry Layout() const;

private:
    void Compose();

    TProgressDirection direction_ = pdLeftToRight;
    std::unique_ptr<platform::TPngImage> background_, bar_, decoration_, peak_;
    std::int32_t decorationOffsetX_ = 0, decorationOffsetY_ = 0;
    std::int64_t min_ = 0, max_ = 100;
    std::int32_t peakOffsetX_ = 0, peakOffsetY_ = 0;
    std::int64_t position_ = 0;
    std::unique_ptr<platform::TBitmap> buffer;  // 24-bit, no alpha
};
