#pragma once
// Temporary copies: the one being written, for a front end that ends on a signal, and those a
// killed run left behind.

#include "Units/file_utils.h"

#include <string>
#include <vector>

class RunState;

// Removes the temporary copies ".NAME.part-XXXXXX" a killed run left beside the list's files and
// the launcher's own build.
void remove_stale_temporaries(const RunState& run, const std::vector<File>& list, const File& own);

// The temporary copies being written (one per decode worker), for a front end that ends on a
// signal: it removes them from its own thread before the process goes.
void add_open_temporary(const std::string& path);
void drop_open_temporary(const std::string& path);
void remove_open_temporary();
