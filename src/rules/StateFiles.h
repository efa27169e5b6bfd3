#pragma once
// The files a launcher keeps in the game folder for itself: data.dat and launcher.lock in the run
// target's folder, the update script in its own folder while it replaces itself, and the
// temporary copies ".NAME.part-XXXXXX" of a run. A manifest entry naming one of them would have
// the launcher write the server's copy over its own state, so the launcher refuses such a
// manifest and the publisher never lists them.

#include <string>
#include <string_view>

// The launcher's side: whether the manifest path `path` ("\" or "/" between folders) is the
// data.dat or launcher.lock of a launcher whose run target is `runTarget`, or its update script
// (update.sh, update.bat). Compared as Windows opens files: ASCII letter case, "." and empty
// parts, and dots and blanks at the end of a name make no difference.
bool names_launcher_state_file(std::string_view path, std::string_view runTarget);

// The publisher's side, which does not know the run target: what a launcher's file the relative
// path `rel` ("/" between folders) may be, or an empty text. data.dat and launcher.lock count in
// every folder, the update scripts at the top, temporary copies everywhere: a superset of what
// any launcher refuses.
std::string launcher_file_kind(std::string_view rel);
