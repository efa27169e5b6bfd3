/*
 * The Win32 error codes for the same two failures on Windows.
 */
#include "support/SystemErrors.h"

#include <windows.h>

namespace testsupport {

int FolderAsFileError()
{
    return ERROR_ACCESS_DENIED;
}

int FileInTheWayError()
{
    return ERROR_ALREADY_EXISTS;
}

}  // namespace testsupport
