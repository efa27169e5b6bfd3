#pragma once
// The skin painter: draws every picture the launcher shows, so that no artwork comes from
// anywhere else. A dark look with one accent colour (amber); the words on the Start and
// Full-check buttons in English and in Arabic.
//
// Pictures of the image pack (pack ids):
//   -1             window background, 800 x 600, soft partly transparent edges
//   base + 50..52  Full-check button (47 x 74): disabled, up, hover
//   base + 53..55  Start button (201 x 40): disabled; up and hover as 60-frame strips
//   base = 0 for English, 100 for Arabic
// Pictures stored with the window layout: the four looks of every other button at its layout
// size, and the background, bar, peak and decoration of the progress bars (495 x 23).
// Besides the window: the launcher's icon (launcher.icon), which it installs for its shortcut.

#include "platform/graphics/PngImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skinpaint {

enum class Language { English, Arabic };
enum class Look { Up, Over, Down, Dis };

inline constexpr int kWindowWidth = 800, kWindowHeight = 600;
inline constexpr int kStartWidth = 201, kStartHeight = 40, kStartFrames = 60;
inline constexpr int kCheckWidth = 47, kCheckHeight = 74;
inline constexpr int kBarWidth = 495, kBarHeight = 23;
inline constexpr int kBarLeft = 166, kFileBarTop = 334, kTotalBarTop = 359;

platform::TPngImage background();

platform::TPngImage start_disabled(Language language);
// The up or hover look of the Start button, frame by frame (kStartFrames frames of
// kStartWidth x kStartHeight). Every frame has the alpha of frame 0.
std::vector<platform::TPngImage> start_frames(Look look, Language language);
// Dis, Up or Over.
platform::TPngImage full_check(Look look, Language language);

// Frames as one vertical strip: frame 0 whole, then each frame's colour samples XORed with
// the frame before; the alpha of the later bands is left 0. 8-bit truecolour with alpha.
platform::TPngImage encode_strip(const std::vector<platform::TPngImage>& frames);

// The buttons whose pictures come with the window layout, at their layout size.
struct LayoutButton {
    const char* name;
    int width, height;
};
const std::vector<LayoutButton>& layout_buttons();
platform::TPngImage button_look(const LayoutButton& button, Look look);
// The word on a link button's tile ("DISCORD" on LbBtn): the name of the page it opens, so the
// tile says where it goes whatever its control is called. Empty for a button that is no link.
std::string link_caption(const std::string& button);

platform::TPngImage bar_background();
platform::TPngImage bar_fill();
platform::TPngImage bar_peak();
platform::TPngImage bar_decoration();

// The launcher's icon on the desktop (its shortcut and the task button), kIconSize square.
inline constexpr int kIconSize = 128;
platform::TPngImage app_icon();

// Every picture the build writes: its file and resource name (without ".png") and, for the
// image pack, its id.
struct SkinPicture {
    std::string name;
    std::optional<std::int32_t> packId;
    platform::TPngImage image;
};
std::vector<SkinPicture> all_pictures();

// Resource names of the layout pictures: "<button>.<UpPict|OverPict|DownPict|DisPict>" and
// "progress.<Background|Bar|Peak|Decoration>"; pack pictures are named "pack.<id>".
std::string look_name(Look look);

}  // namespace skinpaint
