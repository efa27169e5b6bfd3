// A platform without the launcher's window yet: the launcher runs in the terminal.

#include "window/WindowFrontEnd.h"

namespace window {

bool open(int&, char**&)
{
    return false;
}

int run()
{
    return 1;
}

}  // namespace window
