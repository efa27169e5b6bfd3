// The status caption of a text that names a path, in both languages of the launcher's string
// table, and the inverse the window uses when it switches language.

#include "Units/StatusCaption.h"
#include "launcher/LanguageTexts.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

namespace {

// The texts as the launcher carries them (the stand-in program has the launcher's resources).
const platform::TStringList& Texts(int base)
{
    static const platform::TStringList english = load_language_texts(0, testsupport::BuiltProgram("resource_probe"));
    static const platform::TStringList arabic = load_language_texts(100, testsupport::BuiltProgram("resource_probe"));
    return base == 0 ? english : arabic;
}

}  // namespace

TEST(StatusCaption, PutsThePathWhereTheTextSaysOrAfterIt)
{
    const std::string path = "data\\maps\\first map.dat";
    struct Row {
        int base, id;
        std::string caption;
    };
    const Row rows[] = {
        {0, 2, "Checking " + path},
        {0, 4, "Downloading " + path},
        {0, 5, "Extracting " + path},
        {100, 2, "\xD8\xAC\xD8\xA7\xD8\xB1\xD9\x8A \xD8\xA7\xD9\x84\xD8\xAA\xD8\xAD\xD9\x82\xD9\x82 " + path},
        {100, 4, "\xD8\xAA\xD8\xAD\xD9\x85\xD9\x8A\xD9\x84 " + path},
        {100, 5, "\xD8\xA5\xD8\xB3\xD8\xAA\xD8\xAE\xD8\xB1\xD8\xA7\xD8\xAC " + path},
    };
    for (const Row& row : rows) {
        const std::string text = Texts(row.base).Get(row.id);
        EXPECT_EQ(status_caption(text, path), row.caption) << "text " << row.base + row.id;
    }
}

TEST(StatusCaption, TakingThePathBackOutGivesExactlyThePath)
{
    const std::string paths[] = {"",
                                 "a",
                                 "data\\maps\\first map.dat",
                                 "data\\%s\\100%s.txt",
                                 "data\\\xD9\x85\xD9\x84\xD9\x81 \xE2\x80\x8F.txt",
                                 " trailing space "};
    for (int base : {0, 100}) {
        for (int id : {2, 4, 5}) {
            const std::string text = Texts(base).Get(id);
            for (const std::string& path : paths)
                EXPECT_EQ(path_from_caption(text, status_caption(text, path)), path) << "text " << base + id;
        }
    }
}

TEST(StatusCaption, ACaptionOfAnotherTextHoldsNoPath)
{
    struct Row {
        std::string text, caption;
    };
    const Row rows[] = {
        {"Downloading ", "Extracting a.txt"},
        {"Downloading ", "Downloading"},  // shorter than the text
        {"\xD8\xAA\xD8\xAD\xD9\x85\xD9\x8A\xD9\x84 %s", "Downloading a.txt"},
        {"x %s y", "x y"},      // the text around the mark overlaps
        {"x %s y", "x a.txt"},  // the end after the mark is missing
    };
    for (const Row& row : rows)
        EXPECT_EQ(path_from_caption(row.text, row.caption), std::nullopt) << row.text << " / " << row.caption;
    // Text without a path: the whole caption is the text.
    EXPECT_EQ(path_from_caption("Checking ", "Checking "), "");
}
