#include "platform/controls/Panel.h"

#include <cairo.h>

namespace platform {

TPanel::TPanel(TComponent* owner) : TGraphicControl(owner), font_(std::make_unique<TFont>())
{
    SetBounds(0, 0, 185, 41);
    font_->OnChange = [this](TObject*) { Invalidate(); };
}

TPanel::~TPanel() { font_->OnChange = nullptr; }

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
    cairo_t* cr = Canvas();
    SetSourceColor(cr, color_);
    cairo_paint(cr);
    if (bevelOuter_ != bvNone) {
        const bool raised = bevelOuter_ == bvRaised;
        cairo_set_line_width(cr, 1);
        SetSourceColor(cr, raised ? clWhite : 0xA0A0A0);
        cairo_move_to(cr, 0.5, Height());
        cairo_line_to(cr, 0.5, 0.5);
        cairo_line_to(cr, Width(), 0.5);
        cairo_stroke(cr);
        SetSourceColor(cr, raised ? 0xA0A0A0 : clWhite);
        cairo_move_to(cr, Width() - 0.5, 0);
        cairo_line_to(cr, Width() - 0.5, Height() - 0.5);
        cairo_line_to(cr, 0, Height() - 0.5);
        cairo_stroke(cr);
    }
    int textWidth = 0, textHeight = 0;
    MeasureText(caption_, *font_, textWidth, textHeight);
    cairo_save(cr);
    cairo_translate(cr, 0, (Height() - textHeight) / 2);
    DrawText(cr, caption_, *font_, font_->Color(), taCenter, Width(), textHeight, false);
    cairo_restore(cr);
}

} // namespace platform
