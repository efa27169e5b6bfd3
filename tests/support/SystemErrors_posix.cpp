/*
 * The POSIX errno values the filesystem reports for these two failures.
 */
#include "support/SystemErrors.h"

#include <cerrno>

namespace testsupport {

int FolderAsFileError()
{
    return EISDIR;
}

int FileInTheWayError()
{
    return EEXIST;
}

}  // namespace testsupport
