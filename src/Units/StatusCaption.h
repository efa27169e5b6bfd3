#pragma once
// The status line's caption for a text that names a path ("Downloading " + path). A text marks
// where the path goes with "%s" (languages whose word order puts it elsewhere); a text without
// the mark is followed by the path. The window takes the path back out when it switches
// language, so the two functions are exact inverses.

#include <optional>
#include <string>
#include <string_view>

// `text` with `path` in place of its first "%s", or followed by `path` when it has none.
std::string status_caption(std::string_view text, std::string_view path);

// The path that StatusCaption(text, path) put into `caption`; nothing when `caption` is not
// one of the captions `text` makes.
std::optional<std::string> path_from_caption(std::string_view text, std::string_view caption);
