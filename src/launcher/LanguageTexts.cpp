/*
 * Reads a language's texts from consecutive string-table ids, and takes the font resource name
 * from text 0.
 */
#include "launcher/LanguageTexts.h"

#include "platform/resources/ResourceBundle.h"

platform::TStringList load_language_texts(int base, const std::string& file)
{
    platform::TStringList texts;
    for (int n = 0;; ++n) {
        std::string text = platform::LoadStr(static_cast<std::uint32_t>(base + n), file);
        // The first empty text ends the list: with base 100 and texts only at 100 and 101, two
        // entries come back.
        if (text.empty())
            break;
        texts.Add(std::move(text));
    }
    return texts;
}

std::string font_resource_name(const std::string& textZero)
{
    const std::size_t bar = textZero.find('|');
    return bar == std::string::npos ? std::string() : textZero.substr(0, bar);
}
