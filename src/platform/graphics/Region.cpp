/*
 * Wraps a cairo region with value semantics. Each TRegion owns one cairo_region_t, and copies
 * duplicate it. Creation, copying and combining are checked through PLATFORM_CHECK.
 */
#include "platform/graphics/Region.h"

#include "platform/core/Exception.h"

#include <cairo.h>

namespace platform {
namespace {

cairo_rectangle_int_t CairoRect(const TRect& r)
{
    // TRect's exclusive right and bottom become cairo's width and height: (10, 20, 30, 25) gives x
    // 10, y 20, width 20 and height 5.
    return {r.Left, r.Top, r.Width(), r.Height()};
}

}  // namespace

TRegion::TRegion() : region_(cairo_region_create())
{
    PLATFORM_CHECK(cairo_region_status(region_) == CAIRO_STATUS_SUCCESS);
}

TRegion TRegion::Whole(int width, int height)
{
    TRegion region;
    region.Or({0, 0, width, height});
    return region;
}

TRegion::TRegion(const TRegion& other) : region_(cairo_region_copy(other.region_))
{
    PLATFORM_CHECK(cairo_region_status(region_) == CAIRO_STATUS_SUCCESS);
}

TRegion& TRegion::operator=(const TRegion& other)
{
    if (this != &other) {
        // The copy is made and checked before the old region is destroyed, so a failed copy never
        // leaves region_ dangling.
        cairo_region_t* copy = cairo_region_copy(other.region_);
        PLATFORM_CHECK(cairo_region_status(copy) == CAIRO_STATUS_SUCCESS);
        cairo_region_destroy(region_);
        region_ = copy;
    }
    return *this;
}

TRegion::~TRegion()
{
    cairo_region_destroy(region_);
}

void TRegion::Or(const TRect& rect)
{
    // An empty or inverted TRect, such as one with Right below Left, would give a non-positive
    // width, so it is ignored.
    if (rect.IsEmpty())
        return;
    const cairo_rectangle_int_t r = CairoRect(rect);
    PLATFORM_CHECK(cairo_region_union_rectangle(region_, &r) == CAIRO_STATUS_SUCCESS);
}

void TRegion::Xor(const TRect& rect)
{
    if (rect.IsEmpty())
        return;
    const cairo_rectangle_int_t r = CairoRect(rect);
    PLATFORM_CHECK(cairo_region_xor_rectangle(region_, &r) == CAIRO_STATUS_SUCCESS);
}

bool TRegion::Contains(int x, int y) const
{
    return cairo_region_contains_point(region_, x, y);
}

bool TRegion::IsEmpty() const
{
    return cairo_region_is_empty(region_);
}

std::vector<TRect> TRegion::Rects() const
{
    std::vector<TRect> out;
    const int n = cairo_region_num_rectangles(region_);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region_, i, &r);
        // Cairo's width and height are turned back into exclusive Right and Bottom, the inverse of
        // CairoRect.
        out.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    return out;
}

bool TRegion::operator==(const TRegion& other) const
{
    return cairo_region_equal(region_, other.region_);
}

}  // namespace platform
