#pragma once
// The addresses behind the link buttons and the news view. Each button has a default under
// the home site; an admin may stamp other addresses for some of them (RCDATA "links", lines
// "name=address") and a news page (RCDATA "news"), kept out of the settings block so that its
// fixed format and size stay as they are.

#include "platform/resources/ResourceBundle.h"

#include <array>
#include <map>
#include <string>

struct LinkButton {
    const char* button;          // the control: "WebsiteBtn"
    const char* name;            // what an admin stamps it by: "website"
    const char* defaultAddress;  // empty: the button opens nothing
};

// The six link buttons, in the order of the window layout.
extern const std::array<LinkButton, 6> kLinkButtons;

inline constexpr const char* kLinksResource = "links";
inline constexpr const char* kNewsResource = "news";

// The button named `name` ("website"), or null.
const LinkButton* find_link_button(const std::string& name);

// Stamped addresses by name, one "name=address" line each, and back. Lines that are not of
// that form are skipped.
std::string encode_links(const std::map<std::string, std::string>& links);
std::map<std::string, std::string> parse_links(const std::string& text);

// The address button `button` ("WebsiteBtn") opens: the stamped one, or its default. Empty
// when it opens nothing.
std::string link_address(const std::string& button, const std::string& file = platform::kSelfExecutable);
// The stamped news page; empty when none is stamped.
std::string news_address(const std::string& file = platform::kSelfExecutable);
