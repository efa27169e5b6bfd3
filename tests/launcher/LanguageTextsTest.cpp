// The texts of a language from a real bundle, and the font resource its text 0 names.

#include "launcher/LanguageTexts.h"
#include "platform/resources/ResourceBundle.h"
#include "support/ResourceFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Row {
    const char* textZero;
    const char* resource;  // the name text 0 gives
    bool found;            // whether the bundle holds a font of that name
};

TEST(LanguageTexts, TextZeroNamesTheFontResourceBeforeItsBar)
{
    testsupport::TempDir dir;
    const std::string file = (dir / "launcher").string();
    const Row rows[] = {
        {"NotoKufiArabic|Noto Kufi Arabic", "NotoKufiArabic", true},
        {"notokufiarabic|Noto Kufi Arabic", "notokufiarabic", true},  // names match in any case
        {"NotoKufiArabic|Noto|Kufi", "NotoKufiArabic", true},         // the first bar ends it
        {"NotoKufiArabic", "", false},  // without a bar, no name: the whole text is the family
        {"|Noto Kufi Arabic", "", false},
        {"Trajan|Noto Kufi Arabic", "Trajan", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.textZero);
        restest::WriteBundled(file, {{ResourceType::String, 0, row.textZero},
                                     {ResourceType::String, 1, "Checking files, please wait..."},
                                     {ResourceType::RCData, "NOTOKUFIARABIC", "font bytes"}});
        const TStringList texts = load_language_texts(0, file);
        ASSERT_EQ(texts.Count(), 2);
        const std::string name = font_resource_name(texts.Get(0));
        EXPECT_EQ(name, row.resource);
        EXPECT_EQ(FindResource(ResourceType::RCData, name, file).has_value(), row.found);
    }
}

}  // namespace
