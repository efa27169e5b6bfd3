#pragma once
// The self-update: replacing the running launcher with the published build, which own paths
// may be used, the replacement script and its start.

#include "Units/file_utils.h"
#include "rules/EntryPath.h"  // own_path_allowed: which own paths may be used

#include <string>

class RunState;

enum class SelfUpdateResult { upToDate = 0, restarting = 1, failed = -1 };

// Replaces the running launcher when the published build `own` differs from it: fetches it as
// OWN.new, verified, and starts the replacement script.
SelfUpdateResult self_update(RunState& run, const File& own);

struct UpdateScript {
    int pid = 0;             // the running launcher, asked to end
    std::string executable;  // its full path, deleted once it has ended
    std::string ownPath;     // the new build, relative to `folder` (backslashes)
    bool renameNew = false;  // OWN.new exists and is moved onto OWN
    std::string scriptPath;  // the script's full path; the script deletes itself
    std::string folder;      // the launcher's folder: the script works there
};

// The script's file name in the launcher's folder: update.sh for /bin/sh, update.bat for cmd.
extern const char* const kUpdateScriptName;
// The script's text for the system's command interpreter (UpdateScript_posix.cpp,
// UpdateScript_win32.cpp). It changes to the launcher's folder first, so that the rename and
// the start do not depend on the folder the old launcher was started from.
std::string update_script_text(const UpdateScript& script);
// Writes the script fresh (never through a file or link planted at its name), executable for
// the owner only. Raises platform::Exception when it cannot be written.
void write_update_script(const std::string& path, const std::string& text);
// Starts the script with the command interpreter, hidden and detached from the launcher. The
// outcome is not looked at.
void start_update_script(const std::string& path);
// "it's" -> 'it'\''s': a word for /bin/sh whatever it holds (POSIX).
std::string shell_quote(const std::string& text);
// "50%" -> "50%%" between double quotes: a word for a cmd script (Windows). The text must hold
// no double quote, which no Windows file name does.
std::string batch_quote(const std::string& text);
