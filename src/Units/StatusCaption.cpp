/*
 * Puts a path into a status text at its "%s" mark, or after a text without one, and takes the path
 * back out of such a caption by matching the text's parts before and after the mark.
 */
#include "Units/StatusCaption.h"

namespace {

constexpr std::string_view kPathMark = "%s";

}  // namespace

std::string status_caption(std::string_view text, std::string_view path)
{
    const std::size_t mark = text.find(kPathMark);
    std::string caption;
    caption.reserve(text.size() + path.size());
    if (mark == std::string_view::npos) {
        caption.append(text).append(path);
    } else {
        caption.append(text.substr(0, mark)).append(path).append(text.substr(mark + kPathMark.size()));
    }
    return caption;
}

std::optional<std::string> path_from_caption(std::string_view text, std::string_view caption)
{
    const std::size_t mark = text.find(kPathMark);
    const std::string_view before = mark == std::string_view::npos ? text : text.substr(0, mark);
    const std::string_view after =
        mark == std::string_view::npos ? std::string_view() : text.substr(mark + kPathMark.size());
    // The size check keeps the length subtraction below from underflowing when a short caption
    // lets the two parts overlap.
    if (caption.size() < before.size() + after.size() || !caption.starts_with(before) || !caption.ends_with(after))
        return std::nullopt;
    return std::string(caption.substr(before.size(), caption.size() - before.size() - after.size()));
}
