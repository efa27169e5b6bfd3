// The manifest reader on arbitrary bytes (UTF-8 with or without its mark, UTF-16 in either
// order), followed by what a run does with an accepted manifest before it fetches anything:
// the big files first, the newest timestamp, the addresses and the names sent in a batch, the
// launcher's own entry and its replacement script.

#include "FuzzSupport.h"

#include "Units/DownloadPass.h"
#include "Units/DownloaderThread.h"
#include "Units/Manifest.h"
#include "Units/Transfer.h"
#include "Units/SelfUpdate.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "rules/PublicationTime.h"
#include "rules/StateFiles.h"

#include <glib.h>

#include <algorithm>
#include <bit>

using fuzzsupport::Check;

namespace {

// The same name goes to read_manifest and to names_launcher_state_file, so both judge entries
// against one run target.
const std::string kRunTarget = "bin\\game.exe";

// read_manifest is handed this recognisable entry in both the list and the own entry, so a refused
// manifest that touched either is caught.
File Sentinel()
{
    return File(false, false, "sentinel", "0123456789abcdef0123456789abcdef", 1, 1);
}

void UseManifest(const std::vector<File>& files, const File& own)
{
    std::vector<File> planned = files;
    std::string names;
    // A strict file_less between every pair of neighbours proves the list sorted with no path
    // repeated.
    for (std::size_t i = 1; i < planned.size(); ++i)
        Check(file_less(planned[i - 1], planned[i]), "the entries are not in order, or one path is listed twice");
    for (const File& f : planned) {
        Check(is_safe_relative_path(f.path), "an accepted entry has an unsafe path");
        Check(!names_launcher_state_file(f.path, kRunTarget), "an accepted entry names the launcher's own file");
        // The timestamp is kept as the bits of a double; bit_cast reads them back without
        // conversion.
        Check(is_publication_time(std::bit_cast<double>(f.timestamp)), "an accepted timestamp is no publication time");
        Check(g_utf8_validate(f.path.data(), static_cast<gssize>(f.path.size()), nullptr), "a path is not UTF-8");
        const std::string wire = to_utf8(f.path);
        Check(wire.size() <= 4095, "a name for the wire was not cut");
        Check(g_utf8_validate(wire.data(), static_cast<gssize>(wire.size()), nullptr), "a cut name is not UTF-8");
        file_url("https://example.org/game/", f.path);
        data_dat_path("/launcher/", f.path);
        folder_part(f.path);
        to_native_path(f.path);
        File again;
        parse_hash(again, hash_to_text(f.hash));
        Check(again.hash == f.hash, "a digest does not survive its text");
        names += wire;
        // Names are joined as "a.txt.bz2*b.bin.bz2*"; the pop_back below removes the final '*'.
        names += ".bz2*";
    }
    if (!names.empty()) {
        names.pop_back();
        percent_encode(compress_list(names));
    }

    const std::size_t count = planned.size();
    put_big_files_first(planned);
    Check(planned.size() == count, "putting big files first lost entries");
    // After the reorder, every entry above kBigFileThreshold must come before the first one at or
    // below it.
    const auto firstSmall =
        std::find_if(planned.begin(), planned.end(), [](const File& f) { return f.size <= kBigFileThreshold; });
    Check(std::none_of(firstSmall, planned.end(), [](const File& f) { return f.size > kBigFileThreshold; }),
          "a big file comes after a small one");
    newest_timestamp(planned);

    // The replacement script is built only for an own path that own_path_allowed accepts; the
    // size's parity sets renameNew, so inputs reach both forms.
    if (!own.path.empty() && own_path_allowed(own.path)) {
        UpdateScript script;
        script.pid = 1234;
        script.executable = "/launcher/vantmoor";
        script.ownPath = own.path;
        script.renameNew = own.size % 2 == 0;
        script.scriptPath = "/launcher/update.sh";
        update_script_text(script);
        file_url("https://example.org/game/", own.path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetBoxesPrinted(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::TMemoryStream stream;
    stream.Write(data, size);
    // Rewound so read_manifest starts at the first byte written.
    stream.Seek(0);

    std::vector<File> files{Sentinel()};
    File own = Sentinel();
    bool accepted = false;
    try {
        // On an exception accepted stays false, so the unchanged-sentinel checks below also apply
        // to a throw.
        accepted = read_manifest(stream, files, own, kRunTarget);
    } catch (const platform::Exception&) {
        // A digest or timestamp that is not a number: the run shows the exception box.
    }
    if (accepted) {
        UseManifest(files, own);
    } else {
        Check(files.size() == 1 && files.begin()->path == "sentinel", "a refused manifest changed the entries");
        Check(own.path == "sentinel", "a refused manifest changed the own entry");
    }
    // Clears the boxes recorded for this input so they do not pile up across inputs.
    platform::TakeRecordedBoxes();
    return 0;
}
