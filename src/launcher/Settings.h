#pragma once
// What differs from one game server to the next: the settings block that the stamper writes
// into the launcher (RCDATA 64832, XORed with the settings table), plus the timestamp of the
// last completed update, kept in data.dat below the launcher's folder.

#include "platform/resources/ResourceBundle.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::uint32_t kSettingsResourceId = 64832;

struct Settings {
    std::string spareText;     // carried for the stamper; the launcher does not act on it
    std::string address;       // base address of the update server, ends with "/"
    std::string shortcutName;  // desktop shortcut's name
    std::string runTarget;     // game executable, relative to the launcher's folder
    bool noShortcut = false;
    bool spareFlag = false;  // carried like spareText
    double savedTimestamp = 0.0;

    Settings() = default;
    // Reads and unscrambles RCDATA `resourceId` of `file` (the running launcher by default).
    // A missing resource, or a block that is empty or ends inside a field, shows the box
    // "No settings. Please use Stampel.exe" and raises platform::Exception("No resource!").
    Settings(std::uint32_t resourceId, double savedTimestamp, const std::string& file = platform::kSelfExecutable);
};

// The launcher's settings, filled once at start-up by loadSettings.
extern Settings launcherSettings;

// Fills launcherSettings from the running launcher's block and its data.dat. False when
// anything on the way failed (the missing-settings box has then been shown where it applies).
bool loadSettings();
// The same for the launcher executable `executable`: its bundle, and data.dat relative to its
// folder.
bool loadSettings(const std::string& executable);

// XORs a block with the settings table, byte i with table byte i mod 512. Scrambling and
// unscrambling are the same operation.
void scramble_settings_block(std::string& block);
// The plain block for a record: six length-prefixed UTF-16LE fields, fields 4 and 5 as "1" for
// true and "0" for false. Raises platform::Exception when a text is not UTF-8 or too long.
std::string encode_settings_block(const Settings& settings);
// Parses a plain block (savedTimestamp stays 0.0); nothing when it is empty or ends inside a
// field. Bytes after the sixth field are ignored.
std::optional<Settings> parse_settings_block(const std::string& plain);
