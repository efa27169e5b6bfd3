/*
 * Paints a panel as a background fill, an optional one-pixel bevel and a caption centred both
 * ways. The setters repaint through Invalidate only when the value really changes, and the font's
 * OnChange does the same.
 */
#include "platform/controls/Panel.h"

namespace platform {

TPanel::TPanel(TComponent* owner) : TGraphicControl(owner), font_(std::make_unique<TFont>())
{
    // The default size is 185 by 41 pixels.
    SetBounds(0, 0, 185, 41);
    font_->OnChange = [this](TObject*) { Invalidate(); };
}

TPanel::~TPanel()
{
    // Drops the handler that holds `this`, so a font change during destruction cannot reach a
    // panel that is going away.
    font_->OnChange = nullptr;
}

void TPanel::SetCaption(const std::string& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    Invalidate();
}

void TPanel::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    if (bevelOuter_ == bevel)
        return;
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::Paint()
{
    TCanvas& canvas = *Canvas();
    // The fill comes first; the bevel and the caption draw over it.
    canvas.FillRect({0, 0, Width(), Height()}, color_);
    if (bevelOuter_ != bvNone) {
        // One-pixel edges: light on the top and left of a raised panel, dark on the others.
        const bool raised = bevelOuter_ == bvRaised;
        // A lowered panel swaps the two colours, so its dark edges are on the top and left.
        const TColor light = raised ? clWhite : 0xA0A0A0, dark = raised ? 0xA0A0A0 : clWhite;
        canvas.FillRect({0, 0, 1, Height()}, light);
        canvas.FillRect({0, 0, Width(), 1}, light);
        canvas.FillRect({Width() - 1, 0, Width(), Height()}, dark);
        canvas.FillRect({0, Height() - 1, Width(), Height()}, dark);
    }
    int textWidth = 0, textHeight = 0;
    canvas.MeasureText(caption_, *font_, textWidth, textHeight);
    // Save and Restore undo the Translate, leaving the canvas as it was for whoever paints next.
    canvas.Save();
    // Vertical centring uses integer division: a height of 41 and a text height of 17 give an
    // offset of 12.
    canvas.Translate(0, (Height() - textHeight) / 2);
    canvas.DrawText(caption_, *font_, font_->Color(), taCenter, Width(), textHeight, false);
    canvas.Restore();
}

}  // namespace platform
