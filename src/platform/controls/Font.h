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

// Draws one line of text (or several, split at line breaks) with Pango, so Arabic is shaped
// and runs right to left inside the line. `rightToLeft` makes the paragraph's base direction
// right to left. The text is aligned inside `width` and starts at the top of `height`; a font
// whose line is taller than that (Kufi's is, for its marks above and below) has its line
// squeezed into it, the baseline placed where the font's ascent and descent share the height.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
void DrawText(cairo_t* cr, const std::string& text, const TFont& font, TColor color, TAlignment alignment,
              int width, int height, bool rightToLeft);
// Width and height in pixels of the text as DrawText lays it out.
void MeasureText(const std::string& text, const TFont& font, int& width, int& height);

// Does nothing; calling it links this unit, which in builds with the address sanitizer tells
// the leak checker about fontconfig's caches. Code that lays out text with Pango itself, not
// through DrawText or MeasureText, calls it once.
void LinkTextLeakSuppressions();

} // namespace platform
