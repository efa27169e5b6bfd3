/*
 * Writes a desktop entry for the launcher into the user's desktop folder. CreateDesktopIcon finds
 * the folder through desktop_folder and installs the bundled icon with install_icon. It builds the
 * text with desktop_entry_text, whose values pass through desktop_exec_argument and
 * desktop_string_value, and writes it with write_file before marking it trusted through GIO. Each
 * failure ends in an empty path rather than an error.
 */
#include "desktop/DesktopShortcut.h"

#include "platform/resources/ResourceBundle.h"
#include "platform/gtk/GtkBackend.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>

namespace {

constexpr const char* kIconResource = "launcher.icon";
// Under the hicolor theme, where every desktop looks for an application's icons.
constexpr const char* kIconFile = "icons/hicolor/128x128/apps/vantmoor-launcher.png";

bool write_file(const std::string& path, const std::string& bytes, int mode)
{
    std::error_code ec;
    // Errors here are ignored: a folder that could not be made shows up as a failed write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Through a temporary file and a rename: a desktop never sees half a file.
    return g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                    G_FILE_SET_CONTENTS_CONSISTENT, mode, nullptr);
}

// The bundled icon under the user's icon folder; its path, or an empty text.
std::string install_icon()
{
    const auto png = platform::FindResource(platform::ResourceType::RCData, kIconResource);
    // Without a bundled icon the entry is still written; desktop_entry_text leaves out Icon for
    // the empty path.
    if (!png)
        return {};
    const std::string path = std::string(g_get_user_data_dir()) + "/" + kIconFile;
    return write_file(path, *png, 0644) ? path : std::string();
}

}  // namespace

std::optional<std::string> desktop_folder()
{
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (!desktop)
        return std::nullopt;
    std::error_code ec;
    const std::filesystem::path folder(desktop);
    // A desktop folder set to the home folder, or a path that does not exist, gives none;
    // equivalent reports false with ec set when a path is missing.
    if (std::filesystem::equivalent(folder, g_get_home_dir(), ec) || !std::filesystem::is_directory(folder, ec))
        return std::nullopt;
    return folder.string();
}

std::string desktop_exec_argument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        // Example: /opt/my$game%1 becomes "/opt/my\$game%%1"; the percent sign is doubled after it
        // is appended.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\"";
}

std::string desktop_string_value(const std::string& text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            // Only a blank at the very start becomes \s, since value is empty only before the
            // first character: "  x" gives "\s x".
            value += value.empty() && c == ' ' ? std::string("\\s") : std::string(1, c);
        }
    }
    return value;
}

std::string desktop_entry_text(const DesktopEntry& entry)
{
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=" +
                       desktop_string_value(entry.name) + "\nComment=" + desktop_string_value(entry.description) +
                       "\nExec=" + desktop_string_value(desktop_exec_argument(entry.target)) +
                       "\nPath=" + desktop_string_value(entry.workingFolder) + "\n";
    if (!entry.icon.empty())
        text += "Icon=" + desktop_string_value(entry.icon) + "\n";
    text += "Terminal=false\nStartupWMClass=" + desktop_string_value(entry.windowClass) + "\n";
    return text;
}

std::string desktop_entry_file(const std::string& name)
{
    return (name.empty() ? std::string(platform::gtk::kApplicationId) : name) + ".desktop";
}

std::string CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& workingFolder,
                              const std::string& description)
{
    // An empty name returns before the icon is installed or anything is written.
    if (name.empty())
        return {};
    const std::optional<std::string> folder = desktop_folder();
    if (!folder)
        return {};
    const DesktopEntry entry{.name = name,
                             .target = target,
                             .workingFolder = workingFolder,
                             .description = description,
                             .icon = install_icon(),
                             .windowClass = platform::gtk::kApplicationId};
    std::string path = *folder + "/" + desktop_entry_file(name);
    if (!write_file(path, desktop_entry_text(entry), 0755))
        return {};
    // Desktops that ask before they start a program from a desktop file do not ask for one
    // marked trusted. Where no such mark is kept the call fails, which changes nothing.
    GFile* file = g_file_new_for_path(path.c_str());
    // Any error is discarded (null GError), and the path is returned whether or not the mark was
    // set.
    g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_object_unref(file);
    return path;
}
