#pragma once
// TPanel: a filled rectangle with a centred caption that can hold other controls. The
// launcher keeps one hidden to mark where the news view goes.

#include "platform/controls/Font.h"
#include "platform/controls/GraphicControl.h"

#include <memory>
#include <string>

namespace platform {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TGraphicControl {
public:
    explicit TPanel(TComponent* owner = nullptr);
    ~TPanel() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TFont& Font() { return *font_; }

    void Paint() override;

private:
    std::string caption_;
    TColor color_ = clBtnFace;
    TBevelCut bevelOuter_ = bvRaised;
    std::unique_ptr<TFont> font_;
};

}  // namespace platform
