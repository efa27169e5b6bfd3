#include "window/LauncherActions.h"

#include "desktop/DesktopShortcut.h"
#include "desktop/GameStart.h"
#include "desktop/WebLink.h"
#include "launcher/Links.h"
#include "launcher/Settings.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "platform/gtk/GtkBackend.h"
#include "rules/RunTarget.h"

void make_desktop_shortcut()
{
    CreateDesktopIcon(platform::ExecutablePath(), launcherSettings.shortcutName, platform::ExecutableFolder(),
                      "Play Vantmoor");
}

void start_game()
{
    const std::string game = game_executable_path(platform::ExecutableFolder(), launcherSettings.runTarget);
    // A second copy of a running game would fight the first over its files and its window.
    if (start_game_detached(game, platform::gtk::VariablesNotPassedOn()) == GameStart::AlreadyRunning)
        platform::MessageBox("The game is already running.", platform::ApplicationTitle(), platform::BoxIcon::Info);
    platform::Terminate();
}

void open_link(const std::string& button)
{
    open_web_address(link_address(button));
}
