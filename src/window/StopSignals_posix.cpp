#include "window/StopSignals.h"

#include "Units/StaleTemporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

int wakePipe[2] = {-1, -1};

// Only what is safe in a signal handler: the work is done by the thread below.
void on_stop_signal(int signal)
{
    const unsigned char s = static_cast<unsigned char>(signal);
    (void)!::write(wakePipe[1], &s, 1);
}

}  // namespace

void install_stop_signal_cleanup()
{
    if (::pipe2(wakePipe, O_CLOEXEC) != 0)
        return;
    std::thread([] {
        unsigned char s = 0;
        while (::read(wakePipe[0], &s, 1) != 1) {}
        remove_open_temporary();
        // End the way the signal would have ended the process.
        std::signal(s, SIG_DFL);
        std::raise(s);
    }).detach();
    struct sigaction action {};
    action.sa_handler = &on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
