#pragma once
// TFont: the font of a text control. Height follows the component library: negative is the
// character height in pixels (what the stored layouts use), positive the cell height, which
// is taken as the same size. A family that is not installed falls back through fontconfig.

#include "platform/core/Object.h"
#include "platform/graphics/Types.h"

#include <string>

namespace platform {

class TFont : public TObject {
public:
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);

    // Pixel size of the characters (|Height|, at least 1).
    int PixelSize() const { return height_ < 0 ? -height_ : (height_ > 0 ? height_ : 1); }

    TNotifyEvent OnChange;

private:
    std::string name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    bool bold_ = false;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Does nothing; calling it links this unit, which in builds with the address sanitizer tells
// the leak checker about fontconfig's caches. Code that lays out text with Pango itself, not
// through DrawText or MeasureText, calls it once.
void LinkTextLeakSuppressions();

}  // namespace platform
