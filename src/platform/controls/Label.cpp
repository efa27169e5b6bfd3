#include "platform/controls/Label.h"

#include <vector>

namespace platform {
namespace {

constexpr const char* kEllipsis = "\u2026";

// Byte offsets at which a UTF-8 character starts, and the text's end.
std::vector<std::size_t> CharacterStarts(const std::string& text, std::size_t from, std::size_t to)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(to);
    return starts;
}

// The largest n in [0, count] for which `fits(n)` holds, given that it holds for every smaller
// n when it holds for n; -1 when it holds for none.
int Largest(int count, const std::function<bool(int)>& fits)
{
    int low = -1, high = count;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

}  // namespace

std::string PathEllipsis(const std::string& text, const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    // The last path element with the separator before it stays; the head gives way.
    const std::size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos && separator > 0) {
        const std::vector<std::size_t> head = CharacterStarts(text, 0, separator);
        const std::string tail = kEllipsis + text.substr(separator);
        const int kept = Largest(static_cast<int>(head.size()) - 1,
                                 [&](int n) { return fits(text.substr(0, head[std::size_t(n)]) + tail); });
        if (kept >= 0)
            return text.substr(0, head[std::size_t(kept)]) + tail;
    }
    // No path, or a file name too long on its own: both ends around the ellipsis.
    const std::vector<std::size_t> all = CharacterStarts(text, 0, text.size());
    const int characters = static_cast<int>(all.size()) - 1;
    auto around = [&](int n) {
        const int back = n / 2, front = n - back;
        return text.substr(0, all[std::size_t(front)]) + kEllipsis + text.substr(all[std::size_t(characters - back)]);
    };
    const int kept = Largest(characters - 1, [&](int n) { return fits(around(n)); });
    return kept >= 0 ? around(kept) : std::string();
}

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

void TLabel::SetEllipsisPosition(TEllipsisPosition position)
{
    if (ellipsisPosition_ == position)
        return;
    ellipsisPosition_ = position;
    Invalidate();
}

void TLabel::Paint()
{
    TCanvas& canvas = *Canvas();
    if (!transparent_)
        canvas.FillRect({0, 0, Width(), Height()}, color_);
    // The control measures and shortens rather than the canvas, so every canvas shows the
    // same text.
    shown_ = caption_;
    if (ellipsisPosition_ == epPathEllipsis && !caption_.empty())
        shown_ = PathEllipsis(caption_, [&](const std::string& text) {
            int width = 0, height = 0;
            canvas.MeasureText(text, *font_, width, height);
            return width <= Width();
        });
    // A disabled label shows its text greyed, as the component library draws it.
    const TColor color = Enabled() ? font_->Color() : 0x808080;
    canvas.DrawText(shown_, *font_, color, alignment_, Width(), Height(), biDiMode_ == bdRightToLeft);
}

}  // namespace platform
