#pragma once
// TRegion: a set of pixels made of rectangles, combined the way window regions are (union,
// exclusive or). A window's shape is handed to the front end as one of these.

#include "platform/graphics/Types.h"

#include <vector>

typedef struct _cairo_region cairo_region_t;

namespace platform {

class TRegion {
public:
    TRegion();
    // The rectangle (0, 0, width, height).
    static TRegion Whole(int width, int height);
    TRegion(const TRegion& other);
    TRegion& operator=(const TRegion& other);
    ~TRegion();

    void Or(const TRect& rect);
    // Pixels of `rect` that were in the region leave it; the others join it.
    void Xor(const TRect& rect);
    bool Contains(int x, int y) const;
    bool IsEmpty() const;
    // The region as disjoint rectangles, in rows from the top.
    std::vector<TRect> Rects() const;
    // The region's storage, for a backend that hands it on; the region keeps it.
    cairo_region_t* Handle() const { return region_; }

    bool operator==(const TRegion& other) const;

private:
    cairo_region_t* region_;
};

}  // namespace platform
