// Included first in every file of the Windows build (cmake/Windows.cmake). windows.h, which
// libcurl's headers bring along, turns names such as MessageBox and FindResource into macros
// for their A/W variants; taken in once here and undone, they can no longer rename the
// launcher's own functions of those names, whichever header comes first.
#pragma once

#include <winsock2.h>
#include <windows.h>

#undef MessageBox
#undef FindResource
#undef LoadImage
#undef DrawText
#undef CreateFont
#undef GetObject
