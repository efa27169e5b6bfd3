#pragma once
// The labels' font, stored in the launcher's own bundle and registered with fontconfig for this
// process only, so that it need not be installed.

#include <string>

// Registers the font held in RCDATA `name` (letter case ignored). On failure shows the box
// "Failure" with the caption naming the failed step ("FindResource", "LoadResource",
// "AddFontMemResourceEx") and ends the process with exit code 1. `file` is the executable
// whose bundle holds the font.
void loadEmbeddedFont(const std::string& name, const std::string& file = "/proc/self/exe");

// Text 0 of every language (ids 0, 100, 200, ... up to the first without a text) names its
// font resource before a "|"; each is registered.
void register_embedded_fonts(const std::string& file = "/proc/self/exe");
