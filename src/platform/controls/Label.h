#pragma once
// TLabel: a line of text on a form.

#include "platform/controls/Control.h"

#include <string>

namespace platform {

class TLabel : public TControl {
public:
    using TControl::TControl;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

private:
    std::string caption_;
};

} // namespace platform
