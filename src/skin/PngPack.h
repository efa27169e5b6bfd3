#pragma once
// The image pack: the skin's PNG pictures in one RCDATA resource of the launcher (id 1). The
// payload is XORed with its own SHA-1 digest, which follows it as a 20-byte trailer, so one
// value is both the scrambling key and the integrity check. The payload holds the pictures
// back to back, then a table of 12-byte records whose first one has offset 0.

#include "platform/core/StringList.h"
#include "platform/graphics/PngImage.h"
#include "platform/resources/ResourceBundle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TEntry {
    std::int32_t id;
    std::uint32_t reserved;  // the pack builder writes the picture's size; not read here
    std::uint32_t offset;    // from the start of the payload

    bool operator==(const TEntry&) const = default;
};

class TPngPack {
public:
    // An empty pack, then Load(name).
    explicit TPngPack(const std::optional<platform::ResourceKey>& name = std::nullopt,
                      const std::string& file = platform::kSelfExecutable);
    ~TPngPack();
    TPngPack(const TPngPack&) = delete;
    TPngPack& operator=(const TPngPack&) = delete;

    // Reads RCDATA `name` (an id such as 1, or a name) of `file` anew, dropping what the pack
    // held. No name does nothing. A missing resource or a damaged pack ends the process with
    // exit code 1 and no message: the window cannot be drawn without it.
    void Load(const std::optional<platform::ResourceKey>& name, const std::string& file = platform::kSelfExecutable);

    // Hands out the picture `id`: `out` receives the payload from the picture's first byte to
    // the payload's end and is rewound; a PNG decoder reads exactly one picture from there.
    // Raises platform::Exception("No such image!") when no record has the id.
    void GetImage(std::int32_t id, platform::TMemoryStream& out);
    // Loads the picture `id` into `image`, replacing what it held. Raises "No such image!" as
    // above, or the PNG decoder's error when the bytes there are not a whole PNG.
    void GetImage(std::int32_t id, platform::TPngImage& image);

private:
    friend struct TPngPackTestAccess;

    // Positions `stream` at the picture `id` (the record nearer the end of the table wins).
    void SeekImage(std::int32_t id);

    std::unique_ptr<platform::TMemoryStream> stream;
    std::vector<TEntry> entries;  // the table's last record first
};
