// The Windows suite's programs of this project are the native build's (VANTMOOR_HOST_TOOLS): it
// reads what they hold, such as the resources appended to them, and never runs them itself.

#include "support/Subprocess.h"
#include "support/Wine.h"

namespace testsupport {

std::string BuiltProgram(const std::string& name)
{
    return WindowsPath(std::string(VANTMOOR_HOST_TOOLS) + "/" + name).string();
}

}  // namespace testsupport
