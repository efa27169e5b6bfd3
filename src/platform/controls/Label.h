#pragma once
// TLabel: a line of text on a form, drawn with Pango (so Arabic is shaped and laid out right
// to left), aligned inside the label's width and starting at its top. Transparent by default,
// as labels are on a themed desktop: the form shows through around the letters.

#include "platform/controls/Font.h"
#include "platform/controls/GraphicControl.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

enum TBiDiMode { bdLeftToRight, bdRightToLeft };
// What a label does with a caption wider than itself: nothing (the edge cuts it), or shorten
// it in the middle with "…", keeping its last path element (the file name) whole.
enum TEllipsisPosition { epNone, epPathEllipsis };

// `text` shortened in the middle with "…" until `fits` accepts it: the head is cut from its
// end while the last path element (after the last "/" or "\\") stays whole; when even that
// element with "…" before it does not fit, both ends of the text are kept around "…". Cuts fall
// between characters, never inside one. `text` itself when it fits.
std::string PathEllipsis(const std::string& text, const std::function<bool(const std::string&)>& fits);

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
    TEllipsisPosition EllipsisPosition() const { return ellipsisPosition_; }
    void SetEllipsisPosition(TEllipsisPosition position);
    // The text the last paint showed: the caption, or the caption shortened to the width.
    const std::string& ShownText() const { return shown_; }

    void Paint() override;

private:
    std::string caption_;
    TAlignment alignment_ = taLeftJustify;
    TBiDiMode biDiMode_ = bdLeftToRight;
    std::unique_ptr<TFont> font_;
    TColor color_ = clBtnFace;
    bool transparent_ = true;
    TEllipsisPosition ellipsisPosition_ = epNone;
    std::string shown_;
};

}  // namespace platform
