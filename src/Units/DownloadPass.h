#pragma once
// The download pass: big files one by one, the others in batches of one request each, until
// every file is in place or a pass fails.

#include "Units/file_utils.h"

#include <string>
#include <vector>

class RunState;

// Fetches every entry of `list` (ending with the end marker); false when the pass failed.
bool download_files(RunState& run, std::vector<File>& list);
// Creates every folder the list's paths need; false after a box when one cannot be made.
bool create_folders(RunState& run, const std::vector<File>& list);
// bzip2 of the batch's name list (block size 9).
std::string compress_list(const std::string& text);
