#pragma once
// The texts of one language from the executable's string table.

#include "platform/core/StringList.h"

#include <string>

// Texts `base`, `base` + 1, ... up to the first id without a text; entry n is text n.
platform::TStringList load_language_texts(int base, const std::string& file = "/proc/self/exe");

// The name of the RCDATA resource that holds a language's font: text 0 up to its first "|".
// Without a "|" the name is empty, and no resource has it.
std::string font_resource_name(const std::string& textZero);
