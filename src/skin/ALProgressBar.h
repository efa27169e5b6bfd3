#pragma once
// TALProgressBar: a progress bar composed of pictures (background, bar, peak, decoration).
// Position, Min and Max are signed 64-bit and not clamped.

#include "platform/controls/Control.h"

#include <cstdint>

class TALProgressBar : public platform::TControl {
public:
    using platform::TControl::TControl;

    std::int64_t Min() const { return min_; }
    std::int64_t Max() const { return max_; }
    std::int64_t Position() const { return position_; }
    void SetMin(std::int64_t value);
    void SetMax(std::int64_t value);
    void SetPosition(std::int64_t value);

private:
    std::int64_t min_ = 0;
    std::int64_t max_ = 100;
    std::int64_t position_ = 0;
};
