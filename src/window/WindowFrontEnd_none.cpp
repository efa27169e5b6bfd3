// A platform without the launcher's window yet: the launcher runs in the terminal.

#include "window/WindowFrontEnd.h"

namespace window {

bool Open(int&, char**&)
{
    return false;
}

int Run()
{
    return 1;
}

}  // namespace window
