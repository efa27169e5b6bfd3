#include "window/LauncherActions.h"

// Not there yet: the buttons are live and reach these, which do nothing so far.
void makeDesktopShortcut() {}
void startGame() {}
void openLink(const std::string&) {}
