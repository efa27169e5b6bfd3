#pragma once
// TLabel: a line of text on a form, drawn with Pango (so Arabic is shaped and laid out right
// to left), aligned inside the label's width and starting at its top. Transparent by default,
// as labels are on a themed desktop: the form shows through around the letters.

#include "platform/controls/Font.h"
#include "platform/controls/GraphicControl.h"

#include <memory>
#include <string>

namespace platform {

enum TBiDiMode { bdLeftToRight, bdRightToLeft };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner = nullptr);
    ~TLabel() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode mode);

    // Family, height and colour of the text; a change repaints the label.
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }

    // Background colour, painted only when the label is not transparent.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    void Paint() override;

private:
    std::string caption_;
    TAlignment alignment_ = taLeftJustify;
    TBiDiMode biDiMode_ = bdLeftToRight;
    std::unique_ptr<TFont> font_;
    TColor color_ = clBtnFace;
    bool transparent_ = true;
};

}  // namespace platform
