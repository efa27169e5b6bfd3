#include "window/WindowFrontEnd.h"

#include "platform/core/Exception.h"
#include "platform/gtk/GtkBackend.h"
#include "window/MainWnd.h"

#include <memory>

namespace window {

bool open(int& argc, char**& argv)
{
    return platform::gtk::Open(argc, argv);
}

int run()
{
    int code = 0;
    try {
        auto mainForm = std::make_unique<TMainForm>();
        auto foreground = std::make_unique<TMainForm>();
        platform::gtk::RunLoop();
        // Closed from the desktop or for the game: the end of the last run tells which code.
        code = foreground->exit_code();
        // MainFormFG holds the run, which reports to its controls: it goes first.
        foreground.reset();
        mainForm.reset();
    } catch (const platform::Exception& e) {
        platform::ShowException(e);
    } catch (...) {
        platform::ShowException(platform::Exception(""));
    }
    return code;
}

}  // namespace window
