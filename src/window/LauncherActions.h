#pragma once
// What the game-start and link buttons do, and the desktop shortcut MainForm writes at
// start-up. The window calls these; the desktop folder's code does the work.

#include <string>

// MainForm at start-up, unless the settings say no: the desktop shortcut to the launcher.
void make_desktop_shortcut();
// StartBtn: starts the game and closes the launcher, whether or not the game started.
void start_game();
// A link button, by its name ("WebsiteBtn", "ForumBtn", "FbBtn", "CpBtn", "LbBtn", "YTBtn").
void open_link(const std::string& button);
