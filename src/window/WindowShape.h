#pragma once
// How the two windows of the launcher are cut and where they drag: the premultiplied skin of
// MainForm, the region of MainFormFG (its controls, Panel1's rectangle, less the fully
// transparent pixels of the buttons' pictures) and the mask of its drag areas.

#include "platform/controls/Control.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PngImage.h"
#include "platform/graphics/Region.h"

// The skin as pf32bit, blue, green, red, alpha, each colour byte v written as
// (v * a + 127) / 255. A picture without alpha is taken as opaque.
platform::TBitmap premultiply_skin(const platform::TPngImage& skin);

// The pixels of the skin that are not fully transparent: MainForm's shape where no compositor
// blends it with the desktop.
platform::TRegion opaque_region(const platform::TPngImage& skin);

// `panel`'s rectangle, whether shown or not, then every visible child of `form` other than
// `background`, a button less the fully transparent pixels of the picture it shows.
platform::TRegion controls_region(platform::TControl& form, const platform::TControl& background,
                                  const platform::TControl& panel);

// pf8bit, the form's size: white (drag) on every visible child with a nonzero Tag that is not
// a button, black (the controls take the pointer) elsewhere.
void build_hit_mask(platform::TControl& form, platform::TBitmap& mask);
