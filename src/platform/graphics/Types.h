#pragma once
// Small value types of the component model: rectangles and colours.

#include <cstdint>

// cairo's context and surface, named without pulling cairo's header into every user of a
// control (the update engine sees controls, never cairo).
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// (Left, Top, Right, Bottom), right and bottom exclusive.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TRect&) const = default;
};

// A colour as the component library writes it: 0x00BBGGRR, or a system colour (high byte set).
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clNone = 0x1FFFFFFF;

// The plain 0x00BBGGRR value of a colour; system colours get the fixed values of a light
// desktop theme (button face 0xF0F0F0, window text black).
TColor ColorToRGB(TColor color);
// Sets cairo's source to the colour, opaque.
void SetSourceColor(cairo_t* cr, TColor color);

}  // namespace platform
