// What the built launcher carries in its resource bundle: everything its window loads.

#include "platform/graphics/PngImage.h"
#include "platform/resources/ResourceBundle.h"
#include "skin/PngPack.h"
#include "support/Subprocess.h"
#include "launcher/LanguageTexts.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(LauncherBundle, HoldsTextsFontPackAndLayoutPictures)
{
    const std::string launcher = BuiltProgram("launcher");

    const auto english = load_language_texts(0, launcher);
    const auto arabic = load_language_texts(100, launcher);
    // ASSERT rather than EXPECT, so the test stops here if either set is short, before english[6]
    // and english[0] are read.
    ASSERT_EQ(english.Count(), 14);
    ASSERT_EQ(arabic.Count(), 14);
    EXPECT_EQ(english[6], "You may start the game");
    // Text 0 names the embedded font's resource before the "|".
    const std::string font = english[0].substr(0, english[0].find('|'));
    // The name cut from text 0 must be found as raw data in the launcher's bundle; a text without
    // "|" keeps the whole text as the name, since find gives npos.
    const auto fontBytes = platform::FindResource(platform::ResourceType::RCData, font, launcher);
    ASSERT_TRUE(fontBytes);
    EXPECT_GT(fontBytes->size(), 10000u);

    struct Picture {
        std::int32_t id;
        int width, height;
    };
    TPngPack pack(1, launcher);
    // Each id read from pack 1 must decode to exactly the listed size, e.g. id 154 to 201 by 2400
    // pixels; the id is streamed into any failure.
    for (const Picture p : {Picture{-1, 800, 600}, {53, 201, 40}, {150, 47, 74}, {154, 201, 2400}}) {
        platform::TPngImage image;
        pack.GetImage(p.id, image);
        EXPECT_EQ(image.Width(), p.width) << p.id;
        EXPECT_EQ(image.Height(), p.height) << p.id;
    }
    for (const char* name : {"CloseBtn.UpPict", "YTBtn.DisPict", "progress.Bar", "progress.Peak"})
        EXPECT_TRUE(platform::FindResource(platform::ResourceType::RCData, name, launcher)) << name;
}
