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

// The alpha from which a pixel of the skin belongs to its body: the painted skin's soft shadow
// is at most 0.7 opaque (178), its card and the card's anti-aliased rim are above. Where no
// compositor blends the window with the desktop, a pixel is either shown whole or not at all,
// so the shadow must stay out or it shows as a black halo.
inline constexpr unsigned kBodyAlpha = 192;

// The pixels of the skin whose alpha is at least `minimum`: with 1, every pixel a compositor
// shows at all (where the pointer belongs to the window); with kBodyAlpha, the skin's body,
// MainForm's shape where no compositor blends it.
platform::TRegion alpha_region(const platform::TPngImage& skin, unsigned minimum);

// Every visible child of `form` other than `background` and `panel`, a button less the fully
// transparent pixels of the picture it shows; `panel`'s rectangle only while it shows something
// (`panelShows`: the news page over it). Nothing outside the form.
platform::TRegion controls_region(platform::TControl& form, const platform::TControl& background,
                                  const platform::TControl& panel, bool panelShows);

// pf8bit, the form's size: white (drag) on every visible child with a nonzero Tag that is not
// a button, black (the controls take the pointer) elsewhere.
void build_hit_mask(platform::TControl& form, platform::TBitmap& mask);
