#include "platform/controls/Label.h"

namespace platform {

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner), font_(std::make_unique<TFont>())
{
    font_->OnChange = [this](TObject*) { Invalidate(); };
}

TLabel::~TLabel()
{
    font_->OnChange = nullptr;
}

void TLabel::SetCaption(const std::string& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    if (alignment_ == alignment)
        return;
    alignment_ = alignment;
    Invalidate();
}

void TLabel::SetBiDiMode(TBiDiMode mode)
{
    if (biDiMode_ == mode)
        return;
    biDiMode_ = mode;
    Invalidate();
}

void TLabel::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    Invalidate();
}

void TLabel::SetTransparent(bool transparent)
{
    if (transparent_ == transparent)
        return;
    transparent_ = transparent;
    Invalidate();
}

void TLabel::Paint()
{
    TCanvas& canvas = *Canvas();
    if (!transparent_)
        canvas.FillRect({0, 0, Width(), Height()}, color_);
    // A disabled label shows its text greyed, as the component library draws it.
    const TColor color = Enabled() ? font_->Color() : 0x808080;
    canvas.DrawText(caption_, *font_, color, alignment_, Width(), Height(), biDiMode_ == bdRightToLeft);
}

}  // namespace platform
