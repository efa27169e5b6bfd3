#pragma once
// TImgBtn: a button drawn from four pictures (disabled, up, hover, down), animated from
// frame strips.

#include "platform/controls/Control.h"

#include <functional>

class TImgBtn : public platform::TControl {
public:
    using platform::TControl::TControl;

    std::function<void()> OnClick;
    void Click();
};
