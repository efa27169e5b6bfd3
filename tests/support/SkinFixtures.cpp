/*
 * Builds the inputs the skin tests share: a picture of one colour filled pixel by pixel, the path
 * of a picture the build drew, and a placeholder file that carries the built image pack as
 * resource RCDATA 1.
 */
#include "support/SkinFixtures.h"

#include "platform/resources/ResourceBundle.h"

namespace skintest {

platform::TPngImage Solid(int width, int height, std::uint32_t argb, bool alpha)
{
    platform::TPngImage image;
    image.CreateBlank(alpha, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, argb);
    return image;
}

std::string SkinFile(const std::string& name)
{
    return std::string(VANTMOOR_SKIN_DIR) + "/" + name + ".png";
}

std::filesystem::path BundledPack(const testsupport::TempDir& dir)
{
    std::filesystem::path file = dir / "launcher";
    testsupport::WriteFile(file, "not really a program\n");
    // The writer opens and saves to the same path, so the placeholder gains the pack in place.
    platform::ResourceWriter writer(file.string());
    writer.Set(platform::ResourceType::RCData, 1, testsupport::ReadFile(VANTMOOR_SKIN_PACK));
    writer.Save(file.string());
    return file;
}

}  // namespace skintest
