#include "skin/ALProgressBar.h"

void TALProgressBar::SetMin(std::int64_t value)
{
    if (min_ == value)
        return;
    min_ = value;
    Invalidate();
}

void TALProgressBar::SetMax(std::int64_t value)
{
    if (max_ == value)
        return;
    max_ = value;
    Invalidate();
}

void TALProgressBar::SetPosition(std::int64_t value)
{
    if (position_ == value)
        return;
    position_ = value;
    Invalidate();
}
