#pragma once
// The launcher's shortcut on the desktop: a freedesktop desktop entry, NAME.desktop in the
// user's desktop folder, that starts the launcher from its own folder, with the launcher's
// icon (installed under the user's icon folder) and the window class of its windows, so the
// desktop puts the running window under the shortcut's icon.

#include <optional>
#include <string>

// The user's desktop folder as the desktop knows it (XDG user dirs). None when none is
// configured (the desktop then stands for the home folder itself) or it does not exist: the
// launcher does not litter the home folder or make folders of its own.
std::optional<std::string> desktop_folder();

// `argument` as one argument of an Exec key: in double quotes, with the characters that are
// special inside them escaped, and "%" doubled.
std::string desktop_exec_argument(const std::string& argument);
// `text` as a desktop entry string value: backslash, newline, tab and carriage return
// escaped, and a leading blank too.
std::string desktop_string_value(const std::string& text);

struct DesktopEntry {
    std::string name;           // Name, and the file's name before ".desktop"
    std::string target;         // the program it starts, full path
    std::string workingFolder;  // Path
    std::string description;    // Comment
    std::string icon;           // Icon: a full path; empty: none
    std::string windowClass;    // StartupWMClass
};
// The entry's text.
std::string desktop_entry_text(const DesktopEntry& entry);

// The file name of the shortcut called `name`: NAME.desktop; without a name, the program's own
// entry (vantmoor-launcher.desktop), which is what the window's class names.
std::string desktop_entry_file(const std::string& name);

// Writes the launcher's shortcut: NAME.desktop in the desktop folder, replacing one of that
// name, executable, and trusted where the desktop keeps such a mark. Nothing for an empty
// name or without a desktop folder. A shortcut that cannot be written is not reported: the
// launcher works without it. Returns the file written, or an empty text.
std::string CreateDesktopIcon(const std::string& target, const std::string& name, const std::string& workingFolder,
                              const std::string& description);
