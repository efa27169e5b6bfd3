// The launcher's entry point.

#include "platform/core/Process.h"
#include "window/Settings.h"
#include "window/TerminalFrontEnd.h"

#include <clocale>
#include <cstdlib>

int main()
{
    // Paths are ordered in the player's collation; numbers are always printed the C way.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_COLLATE, "");
    platform::SetApplicationTitle("Vantmoor");

    // Missing settings have shown their box already.
    if (!loadSettings())
        platform::ExitProcess(1);

    // The window comes with its own front end; until then, and always without a display, the
    // launcher runs in the terminal.
    return terminal::RunUpdate();
}
