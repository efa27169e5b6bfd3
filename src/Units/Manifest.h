#pragma once
// Reading files.xml: the list of the game's files and the launcher's own entry.

#include "Units/file_utils.h"
#include "platform/core/StringList.h"

#include <string>

// Reads the manifest in `stream` into `files` and `own`; false after the box when it is refused.
bool read_manifest(platform::TMemoryStream& stream, FileSet& files, File& own);
// The box of a manifest that is refused.
void manifest_error(const std::string& text);
