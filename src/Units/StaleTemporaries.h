#pragma once
// Temporary copies: the one being written, for a front end that ends on a signal, and those a
// killed run left behind.

#include "Units/file_utils.h"

#include "platform/core/Files.h"

#include <string>
#include <vector>

class RunState;

// Removes the temporary copies ".NAME.part-XXXXXX" a killed run left beside the list's files and
// the launcher's own build.
void remove_stale_temporaries(const RunState& run, const std::vector<File>& list, const File& own);

// The temporary copies being written (one per decode worker), for a front end that ends on a
// signal: it removes them from its own thread before the process goes.
// Makes `out`'s temporary copy for `target` and lists it in one step, so that no copy exists
// unlisted; returns 0 or the error number, as OutputFile::Create does.
int create_open_temporary(platform::OutputFile& out, const std::string& target, bool executable);
void drop_open_temporary(const std::string& path);
// Removes every listed copy and keeps the list locked for good: no decode worker can make a new
// copy before the process ends.
void remove_open_temporary();
