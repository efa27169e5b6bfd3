/*
 * Loads an earlier files.xml with pugixml and turns each root child element that has a path into a
 * PublishedCopy. The hash is normalised to lower case and the size parsed as a plain decimal. A
 * timestamp attribute is checked against the publication-time rule. Alongside, the reader keeps
 * the newest accepted timestamp and lists the paths whose timestamps were rejected.
 */
#include "Manifest.h"

#include "Compressor.h"

#include "rules/DigestText.h"
#include "rules/ManifestFormat.h"
#include "rules/PublicationTime.h"

#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <system_error>

namespace publish {

namespace {

// Only 32 characters that digest_from_text accepts pass. They are re-encoded, so upper-case hex
// comes back lower case, and anything else gives an empty hash, which makes the copy unusable.
std::string lower_hash(const char* text)
{
    const std::string_view hash(text);
    Digest digest{};
    if (hash.size() != 32 || !digest_from_text(hash, digest))
        return {};
    return hash_to_text(digest);
}

// At most 19 digits are allowed, since 9999999999999999999 is still below 2^64, so the loop never
// overflows. Signs, spaces and 20-digit values are all rejected.
std::optional<std::uint64_t> plain_size(const char* text)
{
    std::string digits(text);
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    std::uint64_t size = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        size = size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return size;
}

}  // namespace

PreviousManifest read_previous_manifest(const std::filesystem::path& file)
{
    PreviousManifest previous;
    std::error_code ec;
    // An error while checking is treated like a missing file.
    if (!std::filesystem::exists(file, ec))
        return previous;

    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(file.c_str(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw PublishError("cannot read '" + file.string() + "': " + parsed.description() + " at byte " +
                           std::to_string(parsed.offset));
    pugi::xml_node root = doc.document_element();
    if (!root)
        throw PublishError("cannot read '" + file.string() + "': it has no root element");

    // Comments and other non-element children are skipped.
    for (pugi::xml_node element : root.children()) {
        if (element.type() != pugi::node_element)
            continue;
        std::string path = element.attribute(kPathAttribute).value();
        if (path.empty())
            continue;
        PublishedCopy copy;
        copy.hash = lower_hash(element.attribute(kHashAttribute).value());
        copy.size = plain_size(element.attribute(kSizeAttribute).value());
        if (pugi::xml_attribute stamp = element.attribute(kTimestampAttribute)) {
            copy.timestamp = timestamp_from_text(stamp.value());
            // A timestamp we cannot read, or that no launcher accepts, gives no reason to trust
            // the copy's age: the file is published again with this publish's time.
            if (copy.timestamp && !is_publication_time(timestamp_seconds(*copy.timestamp))) {
                previous.unfitTimestamps.push_back(path);
                copy.timestamp.reset();
            }
            // Only entries that carry a timestamp attribute can lose their hash here. An entry
            // without the attribute keeps its hash.
            if (!copy.timestamp)
                copy.hash.clear();
            else {
                double seconds = timestamp_seconds(*copy.timestamp);
                if (!previous.newest || seconds > *previous.newest)
                    previous.newest = seconds;
            }
        }
        // emplace does not replace an existing key, which is what makes the first entry for a path
        // win.
        previous.copies.emplace(path, std::move(copy));
    }
    return previous;
}

}  // namespace publish
