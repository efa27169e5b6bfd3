#include "window/StopSignals.h"

#include "Units/StaleTemporaries.h"

#include <windows.h>

namespace {

// Runs on a thread of its own; the process then ends as the event would have ended it.
BOOL WINAPI on_console_event(DWORD)
{
    remove_open_temporary();
    return FALSE;
}

}  // namespace

void install_stop_signal_cleanup()
{
    ::SetConsoleCtrlHandler(&on_console_event, TRUE);
}
