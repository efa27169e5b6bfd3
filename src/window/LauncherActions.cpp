#include "window/LauncherActions.h"

// Not there yet: the buttons are live and reach these, which do nothing so far.
void make_desktop_shortcut()
{}
void start_game()
{}
void open_link(const std::string&)
{}
