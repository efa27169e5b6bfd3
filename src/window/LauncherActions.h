#pragma once
// What the game-start and link buttons do, and the desktop shortcut MainForm writes at
// start-up. The window calls these; the desktop folder's code does the work.

#include <string>

// MainForm at start-up, unless the settings say no: the desktop shortcut to the launcher.
void make_desktop_shortcut();
// StartBtn: starts the game and closes the launcher; true when it closes. A game that is not
// there, or that cannot be started, is named in a box and the launcher stays open;
// `notInstalled` is the active language's text for a missing game, the path marked as in a
// status line.
bool start_game(const std::string& notInstalled);
// A link button, by its name ("WebsiteBtn", "ForumBtn", "FbBtn", "CpBtn", "LbBtn", "YTBtn").
void open_link(const std::string& button);
