#include "window/LauncherActions.h"

#include "desktop/DesktopShortcut.h"
#include "desktop/GameStart.h"
#include "desktop/WebLink.h"
#include "launcher/Links.h"
#include "launcher/Settings.h"
#include "Units/StatusCaption.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"
#include "platform/gtk/GtkBackend.h"
#include "rules/RunTarget.h"

#include <filesystem>

void make_desktop_shortcut()
{
    CreateDesktopIcon(platform::ExecutablePath(), launcherSettings.shortcutName, platform::ExecutableFolder(),
                      "Play Vantmoor");
}

bool start_game(const std::string& notInstalled)
{
    const std::string game = game_executable_path(platform::ExecutableFolder(), launcherSettings.runTarget);
    // Closing on a game that is not there would leave the player with nothing on the screen
    // and no hint why; the launcher stays, so a full check can still fetch it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(game, ec)) {
        platform::MessageBox(status_caption(notInstalled, platform::PrintableText(game)), platform::ApplicationTitle(),
                             platform::BoxIcon::Warning);
        return false;
    }
    switch (start_game_detached(game, platform::gtk::VariablesNotPassedOn())) {
    case GameStart::Started:
        break;
    case GameStart::AlreadyRunning:
        // A second copy of a running game would fight the first over its files and its window.
        platform::MessageBox("The game is already running.", platform::ApplicationTitle(), platform::BoxIcon::Info);
        break;
    case GameStart::Failed:
        platform::MessageBox("The game could not be started: " + platform::PrintableText(game),
                             platform::ApplicationTitle(), platform::BoxIcon::Error);
        return false;
    }
    platform::Terminate();
    return true;
}

void open_link(const std::string& button)
{
    open_web_address(link_address(button));
}
