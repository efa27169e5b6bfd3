#include "platform/controls/Label.h"

namespace platform {

void TLabel::SetCaption(const std::string& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    Invalidate();
}

} // namespace platform
