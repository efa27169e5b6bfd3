#pragma once
// Pictures and files the skin tests share.

#include "platform/graphics/PngImage.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace skintest {

// A picture of one colour, 0xAARRGGBB (with an alpha channel unless `alpha` is false).
platform::TPngImage Solid(int width, int height, std::uint32_t argb, bool alpha = true);

// A picture the build drew: <build>/skin/<name>.png.
std::string SkinFile(const std::string& name);

// A stand-in executable holding the built image pack as RCDATA 1, as the launcher holds it.
std::filesystem::path BundledPack(const testsupport::TempDir& dir);

}  // namespace skintest
