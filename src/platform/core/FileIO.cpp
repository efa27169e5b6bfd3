/*
 * Reads a whole file in binary mode by copying its stream buffer into a string.
 */
#include "platform/core/FileIO.h"

#include <fstream>
#include <sstream>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // On failure `out` is left as it was.
    if (in.bad())
        return false;
    out = buffer.str();
    return true;
}

}  // namespace platform
