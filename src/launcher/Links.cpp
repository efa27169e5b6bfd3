/*
 * Holds the six link buttons with their default addresses, and works out what each one opens,
 * preferring an address stamped into the executable's "links" resource. encode_links and
 * parse_links convert between a name-to-address map and "name=address" lines; news_address reads
 * the stamped news page.
 */
#include "launcher/Links.h"

#include <sstream>

// Under the home site, except the social network's page; the forum has none.
const std::array<LinkButton, 6> kLinkButtons = {{
    {"WebsiteBtn", "website", "https://vantmoor.example.org/"},
    {"ForumBtn", "forum", ""},
    {"FbBtn", "facebook", "https://www.facebook.com/vantmoor"},
    {"CpBtn", "register", "https://vantmoor.example.org/?page=register"},
    {"LbBtn", "discord", "https://vantmoor.example.org/discord/"},
    {"YTBtn", "youtube", "https://vantmoor.example.org/youtube/"},
}};

const LinkButton* find_link_button(const std::string& name)
{
    for (const LinkButton& link : kLinkButtons)
        if (name == link.name)
            return &link;
    return nullptr;
}

std::string encode_links(const std::map<std::string, std::string>& links)
{
    std::string text;
    for (const auto& [name, address] : links)
        text.append(name).append("=").append(address).append("\n");
    return text;
}

std::map<std::string, std::string> parse_links(const std::string& text)
{
    std::map<std::string, std::string> links;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        // A line with no "=" or starting with one has no name and is skipped; a later line with
        // the same name overwrites an earlier one, and the address keeps any further "=", so
        // "a=b=c" maps a to "b=c".
        if (equals == std::string::npos || equals == 0)
            continue;
        links[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return links;
}

std::string link_address(const std::string& button, const std::string& file)
{
    for (const LinkButton& link : kLinkButtons) {
        if (button != link.button)
            continue;
        // The resource is read again on every call; when there is no stamp, or the stamp does not
        // name this button, its default is used, which may be empty.
        const auto stamped = platform::FindResource(platform::ResourceType::RCData, kLinksResource, file);
        if (stamped) {
            const auto links = parse_links(*stamped);
            if (const auto it = links.find(link.name); it != links.end())
                return it->second;
        }
        return link.defaultAddress;
    }
    return {};
}

std::string news_address(const std::string& file)
{
    return platform::FindResource(platform::ResourceType::RCData, kNewsResource, file).value_or("");
}
