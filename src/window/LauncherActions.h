#pragma once
// What the game-start and link buttons do. The window calls these; starting the game, opening
// the server's pages, the desktop shortcut and the news view are filled in here.

#include <string>

// MainForm at start-up, unless the settings say no: the desktop shortcut to the launcher.
void make_desktop_shortcut();
// StartBtn: starts the game and closes the launcher.
void start_game();
// A link button, by its name ("WebsiteBtn", "ForumBtn", "FbBtn", "CpBtn", "LbBtn", "YTBtn").
void open_link(const std::string& button);
