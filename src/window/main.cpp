// The launcher's entry point.

#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "launcher/GameFolderLock.h"
#include "launcher/Settings.h"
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
    // A second launcher in the same game folder touches nothing.
    if (!lockGameFolder(platform::ExecutableFolder(), launcherSettings.runTarget)) {
        platform::MessageBox("The launcher is already running.", platform::ApplicationTitle(), platform::BoxIcon::Info);
        return 0;
    }

    // The window comes with its own front end; until then, and always without a display, the
    // launcher runs in the terminal.
    return terminal::RunUpdate();
}
