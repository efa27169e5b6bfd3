#pragma once
// The texts of one language from the executable's string table.

#include "platform/core/StringList.h"

#include <string>

// Texts `base`, `base` + 1, ... up to the first id without a text; entry n is text n.
platform::TStringList load_language_texts(int base, const std::string& file = "/proc/self/exe");
