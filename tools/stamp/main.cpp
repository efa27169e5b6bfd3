// stamp: writes a game server's settings into a built launcher, or shows the ones it holds.
// The block goes into the launcher's resource bundle as RCDATA 64832, scrambled with the same
// settings table the launcher reads it with; every other resource stays as it was.

#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/resources/ResourceBundle.h"
#include "rules/RunTarget.h"
#include "launcher/Links.h"
#include "launcher/Settings.h"
#include "rules/WebAddress.h"
#include "ToolOptions.h"

#include <cctype>
#include <cerrno>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: stamp LAUNCHER --address URL --run-target PATH [--shortcut NAME] [--no-shortcut]\n"
    "             [--spare-text TEXT] [--spare-flag] [--link NAME=URL]... [--news URL]\n"
    "       stamp LAUNCHER --show\n"
    "\n"
    "Writes the settings of one game server into a built launcher, in place and without\n"
    "rebuilding it (through a temporary file and a rename; the file keeps its mode).\n"
    "\n"
    "  --address URL       base address of the update server: http:// or https://, ending with \"/\"\n"
    "  --run-target PATH   the game executable, relative to the launcher's folder, without \"..\"\n"
    "                      (\"/\" or \"\\\" separate folders); data.dat is kept in its folder\n"
    "  --shortcut NAME     name of the desktop shortcut (default: Vantmoor)\n"
    "  --no-shortcut       make no desktop shortcut\n"
    "  --spare-text TEXT   a free text carried in the block (the launcher ignores it)\n"
    "  --spare-flag        a free flag carried in the block (the launcher ignores it)\n"
    "  --link NAME=URL     the address a link button opens instead of its default, http:// or\n"
    "                      https://; NAME is website, forum, facebook, register, discord or\n"
    "                      youtube; may be repeated\n"
    "  --news URL          a news page (http:// or https://) the launcher shows in its window\n"
    "  --show              print the settings LAUNCHER holds and change nothing\n"
    "  --help              show this text\n"
    "\n"
    "Every stamp writes all of these: links and the news page not given are removed, so the\n"
    "buttons open their defaults and no news page is shown.\n"
    "\n"
    "Exit status: 0 on success, 1 on any error, 2 on a usage error.\n";

bool has_control_character(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The launcher fetches files.xml and every file below this address by appending to it.
std::string check_address(const std::string& address)
{
    if (std::string problem = web_address_problem("the address", address); !problem.empty())
        return problem;
    if (address.back() != '/')
        return "the address must end with \"/\": " + address;
    return {};
}

std::string check_shortcut(const std::string& name)
{
    if (name.empty())
        return "the shortcut name is empty";
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return "the shortcut name must be a file name without folders: " + name;
    if (has_control_character(name))
        return "the shortcut name contains control characters: " + name;
    return {};
}

// Every built launcher carries its string table in its resource bundle. A file without one is
// not a launcher: a settings block appended to it would only change a file that was never meant
// to hold one.
bool carries_launcher_resources(const platform::ResourceBundle& bundle)
{
    for (const auto& entry : bundle.Entries())
        if (entry.type == platform::ResourceType::String)
            return true;
    return false;
}

// What keeps `launcher` from being read as a file: it cannot be opened, or it is no regular
// file (a pipe, a device, a folder); empty when it can. Opened without waiting, and judged on
// what was opened, so a pipe or something swapped in after a look at the path never blocks.
std::string unreadable_launcher(const std::string& launcher)
{
    const platform::TReadOnlyFile file(launcher);
    const int error = errno;
    if (!file.IsOpen())
        return "cannot open " + launcher + ": " + platform::ErrorText(error);
    if (!file.IsRegular())
        return launcher + " is not a regular file";
    return {};
}

int show_settings(const std::string& launcher)
{
    platform::ResourceBundle bundle(launcher);
    if (!bundle.Opened()) {
        std::cerr << "stamp: cannot open " << launcher << "\n";
        return 1;
    }
    const auto* entry = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
    std::optional<std::string> block = entry ? bundle.Read(*entry) : std::nullopt;
    if (!block) {
        std::cerr << "stamp: " << launcher << " holds no settings block (RCDATA " << kSettingsResourceId << ")\n";
        return 1;
    }
    scramble_settings_block(*block);
    std::optional<Settings> settings = parse_settings_block(*block);
    if (!settings) {
        std::cerr << "stamp: the settings block of " << launcher << " is damaged (it ends inside a field)\n";
        return 1;
    }
    std::cout << "address: " << settings->address << "\n"
              << "run-target: " << settings->runTarget << "\n"
              << "shortcut: " << settings->shortcutName << "\n"
              << "no-shortcut: " << (settings->noShortcut ? "yes" : "no") << "\n"
              << "spare-text: " << settings->spareText << "\n"
              << "spare-flag: " << (settings->spareFlag ? "yes" : "no") << "\n";
    for (const LinkButton& link : kLinkButtons)
        std::cout << "link " << link.name << ": " << link_address(link.button, launcher) << "\n";
    std::cout << "news: " << news_address(launcher) << "\n";
    return 0;
}

// One --link NAME=URL into `links`; what is wrong with it, or an empty text.
std::string add_link(std::map<std::string, std::string>& links, const std::string& value)
{
    const std::size_t equals = value.find('=');
    const LinkButton* button = find_link_button(value.substr(0, equals));
    if (equals == std::string::npos || !button)
        return "--link takes NAME=URL with NAME one of website, forum, facebook, register, discord, youtube: " + value;
    if (links.contains(button->name))
        return "--link " + std::string(button->name) + " given twice";
    links[button->name] = value.substr(equals + 1);
    return {};
}

// What is wrong with the settings, the links and the news address (null: none given); empty
// texts where nothing is.
std::vector<std::string> problems_of(const Settings& settings, const std::map<std::string, std::string>& links,
                                     const std::string* news)
{
    std::vector<std::string> problems{check_address(settings.address), run_target_problem(settings.runTarget),
                                      check_shortcut(settings.shortcutName)};
    for (const auto& [name, address] : links)
        problems.push_back(web_address_problem("the " + name + " link", address));
    if (news)
        problems.push_back(web_address_problem("the news address", *news));
    return problems;
}

// A stamp writes the whole configuration: what it was not given goes back to the default.
void set_or_remove(platform::ResourceWriter& writer, const char* name, const std::string& data)
{
    if (data.empty())
        writer.Remove(platform::ResourceType::RCData, name);
    else
        writer.Set(platform::ResourceType::RCData, name, data);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string launcher;
    Settings settings;
    settings.shortcutName = "Vantmoor";
    bool show = false;
    std::map<std::string, std::string> links;
    std::string news;

    ToolOptions options("stamp", kUsage);
    options.value("--address", settings.address, "--address needs a value");
    options.value("--run-target", settings.runTarget, "--run-target needs a value");
    options.value("--shortcut", settings.shortcutName, "--shortcut needs a value");
    options.value("--spare-text", settings.spareText, "--spare-text needs a value");
    options.values(
        "--link", [&](const std::string& value) { return add_link(links, value); }, "--link needs NAME=URL");
    options.value("--news", news, "--news needs a value");
    options.flag("--no-shortcut", settings.noShortcut);
    options.flag("--spare-flag", settings.spareFlag);
    options.flag("--show", show);
    options.operands([&](const std::string& word) {
        if (!launcher.empty())
            return "more than one launcher given: " + launcher + ", " + word;
        launcher = word;
        return std::string();
    });
    if (const auto status = options.parse(argc, argv))
        return *status;
    const bool anySetting = options.given_other_than("--show");
    const bool haveAddress = options.given("--address"), haveRunTarget = options.given("--run-target");
    if (launcher.empty())
        return options.usage_error("no launcher given");
    if (show && anySetting)
        return options.usage_error("--show changes nothing; give it without settings");
    if (const std::string problem = unreadable_launcher(launcher); !problem.empty()) {
        std::cerr << "stamp: " << problem << "; nothing was written\n";
        return 1;
    }
    if (show)
        return show_settings(launcher);
    if (!haveAddress)
        return options.usage_error("--address is required");
    if (!haveRunTarget)
        return options.usage_error("--run-target is required");
    for (const std::string& problem : problems_of(settings, links, options.given("--news") ? &news : nullptr)) {
        if (!problem.empty()) {
            std::cerr << "stamp: " << problem << "\n";
            return 1;
        }
    }

    {
        const platform::ResourceBundle bundle(launcher);
        // A damaged bundle is left to the writer, which names it as such.
        if (bundle.Opened() && (!bundle.HasTrailer() || (bundle.Valid() && !carries_launcher_resources(bundle)))) {
            std::cerr << "stamp: " << launcher << " is not a launcher: it carries no launcher resource bundle"
                      << " (string table); nothing was written\n";
            return 1;
        }
    }
    try {
        std::string block = encode_settings_block(settings);
        scramble_settings_block(block);
        platform::ResourceWriter writer(launcher);
        writer.Set(platform::ResourceType::RCData, kSettingsResourceId, std::move(block));
        set_or_remove(writer, kLinksResource, links.empty() ? std::string() : encode_links(links));
        set_or_remove(writer, kNewsResource, news);
        writer.Save(launcher);
    } catch (const std::exception& e) {
        std::cerr << "stamp: " << e.what() << "\n";
        return 1;
    }
    std::cout << "stamp: wrote the settings into " << launcher << "\n";
    return 0;
}
