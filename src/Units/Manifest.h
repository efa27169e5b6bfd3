#pragma once
// Reading files.xml: the list of the game's files and the launcher's own entry.

#include "Units/ProblemReporter.h"
#include "Units/file_utils.h"
#include "platform/core/StringList.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Reads files.xml piece by piece as it arrives, so that the whole text is never held: each entry
// goes straight into the list the check walks. Nothing the text holds is shown or raised before
// `finish`, which reports it as a reading of the whole text would, in the same order.
class ManifestReader {
public:
    // `address`: where the text comes from, named in the box of a text that is no manifest.
    // `runTarget`: the launcher's, whose folder holds its own files; an entry naming one of them
    // refuses the manifest.
    explicit ManifestReader(std::string address = {}, std::string runTarget = {});
    ~ManifestReader();
    ManifestReader(const ManifestReader&) = delete;
    ManifestReader& operator=(const ManifestReader&) = delete;

    // The length of the whole text, when known (the server's Content-Length), before the first
    // piece: room for the entries is made once.
    void expect(std::int64_t bytes);
    // The next piece of the text, in any size (one byte of a character or of a byte-order mark
    // included). Never raises and never shows anything.
    void feed(const char* data, std::size_t size);
    // After the last piece: the entries ordered by path with letter case ignored in the user's
    // collation (the first listed of equal paths kept) into `files`, the launcher's own entry into
    // `own`. False after the box of a refused manifest, reported to `problems` as its warnings
    // are; raises "Invalid hash: " and a timestamp's errors. A refused or raising manifest leaves
    // `files` and `own` as they were. A web page (a network's login page, a server's error page)
    // is refused as such, with its beginning, whatever else it breaks.
    bool finish(std::vector<File>& files, File& own, ProblemReporter& problems);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the whole manifest in `stream` (from its position) into `files` and `own`, as
// ManifestReader does.
bool read_manifest(platform::TMemoryStream& stream, std::vector<File>& files, File& own,
                   const std::string& runTarget = {}, ProblemReporter& problems = shown_boxes());
// The caption of the box of a manifest that is refused.
extern const char* const kManifestErrorCaption;
