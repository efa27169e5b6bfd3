// The launcher's entry point: the window on a desktop, the terminal without a display.

#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "launcher/GameFolderLock.h"
#include "launcher/Settings.h"
#include "window/TerminalFrontEnd.h"
#include "window/WindowFrontEnd.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kUsage = "Usage: launcher [--terminal]\n"
                           "\n"
                           "Updates the game in the launcher's folder and starts it. On a desktop the launcher opens\n"
                           "its window; without a display (or when it cannot be opened) it runs in the terminal,\n"
                           "printing its status lines on standard output and the amounts and speed on standard error.\n"
                           "\n"
                           "  --terminal  run in the terminal even when a display is there\n"
                           "  --help      show this text\n"
                           "\n"
                           "The exit status is 0 when the game is up to date (or was started), 1 when the launcher\n"
                           "cannot start (no settings, or no lock on its game folder), 2 when the update failed.\n";

int run_in_terminal()
{
    platform::PrepareConsoleOutput();
    // Missing settings have shown their box already.
    if (!loadSettings())
        platform::ExitProcess(1);
    // A second launcher in the same game folder touches nothing.
    if (const auto stop = lock_game_folder_or_say_why())
        return *stop;
    return terminal::run_update();
}

}  // namespace

int main(int argc, char** argv)
{
    // Paths are ordered in the player's collation; numbers are always printed the C way.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_COLLATE, "");
    platform::SetApplicationTitle("Vantmoor");

    bool terminalOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--terminal") != 0) {
            std::fprintf(stderr, "launcher: unknown argument '%s'\n(launcher --help shows the usage)\n", argv[i]);
            return 2;
        }
        terminalOnly = true;
    }
    int gtkArgc = 1;
    char** gtkArgv = argv;
    if (!terminalOnly && window::open(gtkArgc, gtkArgv))
        return window::run();
    return run_in_terminal();
}
