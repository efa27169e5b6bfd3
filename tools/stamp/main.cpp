// stamp: writes a game server's settings into a built launcher, or shows the ones it holds.
// The block goes into the launcher's resource bundle as RCDATA 64832, scrambled with the same
// settings table the launcher reads it with; every other resource stays as it was.

#include "platform/core/Exception.h"
#include "platform/resources/ResourceBundle.h"
#include "rules/RunTarget.h"
#include "launcher/Settings.h"
#include "ToolOptions.h"

#include <cctype>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: stamp LAUNCHER --address URL --run-target PATH [--shortcut NAME] [--no-shortcut]\n"
    "             [--spare-text TEXT] [--spare-flag]\n"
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
    "  --show              print the settings LAUNCHER holds and change nothing\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 on success, 1 on any error, 2 on a usage error.\n";

bool starts_with_no_case(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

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
    std::size_t schemeLength = starts_with_no_case(address, "http://")    ? 7
                               : starts_with_no_case(address, "https://") ? 8
                                                                          : 0;
    if (schemeLength == 0)
        return "the address must start with http:// or https://: " + address;
    if (address.size() <= schemeLength || address[schemeLength] == '/')
        return "the address has no host: " + address;
    if (address.back() != '/')
        return "the address must end with \"/\": " + address;
    if (has_control_character(address) || address.find(' ') != std::string::npos)
        return "the address contains blanks or control characters: " + address;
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
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string launcher;
    Settings settings;
    settings.shortcutName = "Vantmoor";
    bool show = false;

    ToolOptions options("stamp", kUsage);
    options.value("--address", settings.address, "--address needs a value");
    options.value("--run-target", settings.runTarget, "--run-target needs a value");
    options.value("--shortcut", settings.shortcutName, "--shortcut needs a value");
    options.value("--spare-text", settings.spareText, "--spare-text needs a value");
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
    if (show) {
        if (anySetting)
            return options.usage_error("--show changes nothing; give it without settings");
        return show_settings(launcher);
    }
    if (!haveAddress)
        return options.usage_error("--address is required");
    if (!haveRunTarget)
        return options.usage_error("--run-target is required");
    for (const std::string& problem : {check_address(settings.address), run_target_problem(settings.runTarget),
                                       check_shortcut(settings.shortcutName)}) {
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
        writer.Save(launcher);
    } catch (const std::exception& e) {
        std::cerr << "stamp: " << e.what() << "\n";
        return 1;
    }
    std::cout << "stamp: wrote the settings into " << launcher << "\n";
    return 0;
}
