// read_manifest: the downloaded files.xml into the ordered entry set and the launcher's own entry.

#include "Units/Manifest.h"

#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "rules/EntryPath.h"

#include <pugixml.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char* const kXmlErrorCaption = "Error in XML file!";

void xml_error(const std::string& text)
{
    platform::MessageBox(text, kXmlErrorCaption, platform::BoxIcon::Error);
}

}  // namespace

void manifest_error(const std::string& text)
{
    xml_error(text);
}

bool read_manifest(platform::TMemoryStream& stream, FileSet& files, File& own)
{
    // A UTF-16 manifest (marked by its byte-order mark) is turned into UTF-8 lines first. UTF-8
    // goes to the parser as it came: the parser skips a UTF-8 mark and normalises line breaks
    // itself, so splitting into lines and joining them again would only cost time.
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.Memory()) + stream.Position();
    const std::size_t size = static_cast<std::size_t>(stream.Size()) - stream.Position();
    std::string converted;
    const char* text = reinterpret_cast<const char*>(bytes);
    std::size_t length = size;
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        platform::TStringList lines;
        lines.LoadFromStream(stream);
        converted = lines.Text("\n");
        text = converted.data();
        length = converted.size();
    }

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        xml_error(parsed.description());
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        xml_error("No document element found");
        return false;
    }
    if (doc.find_node([](pugi::xml_node n) { return std::strcmp(n.name(), "timestamp") == 0; })) {
        xml_error("Invalid XML (contains <timestamp />)!");
        return false;
    }

    // Everything is read into local containers first, so that a refused manifest leaves the
    // caller's set and own entry as they were.
    File self;
    pugi::xml_node child = root.first_child();
    if (child && std::strcmp(child.name(), "self") == 0) {
        self.path = from_utf8(child.attribute("path").value());
        parse_hash(self, child.attribute("hash").value());
        self.size = child.attribute("size").as_llong(-1);
        child = child.next_sibling();
    }

    FileSet entries = make_file_set();
    int index = 0;
    std::int64_t totalSize = 0;
    for (; child; child = child.next_sibling()) {
        ++index;
        const bool critical = std::strcmp(child.name(), "critical") == 0;
        const bool once = static_cast<bool>(child.attribute("once"));
        std::string path = from_utf8(child.attribute("path").value());
        // "/" separates folders as "\" does: one spelling keeps `x/f` and `x\f` one entry and
        // lets the folders be made. The manifest's own spelling is kept for a refusal.
        std::string spelled;
        if (path.find('/') != std::string::npos) {
            spelled = path;
            path = manifest_path(path);
        }
        const std::string hashText = child.attribute("hash").value();
        const std::int64_t copySize = child.attribute("size").as_llong(0);
        std::uint64_t timestamp = 0;
        if (const pugi::xml_attribute t = child.attribute("timestamp")) {
            timestamp = static_cast<std::uint64_t>(platform::StrToInt64(std::string("0x") + t.value()));
            // An infinite time would be saved as the newest and no quick check would fetch
            // anything again; NaN compares with nothing.
            if (!std::isfinite(std::bit_cast<double>(timestamp)))
                throw platform::Exception("Invalid timestamp: " + std::string(t.value()));
        }
        File entry(critical, once, std::move(path), hashText, copySize, timestamp);
        // A path that could write outside the game folder refuses the whole manifest before
        // anything is requested.
        if (!is_safe_relative_path(entry.path)) {
            xml_error("Invalid path in entry " + std::to_string(index) + ": \"" +
                      (spelled.empty() ? entry.path : spelled) + "\"");
            return false;
        }
        // The size drives the check (0 marks the end of its list), the split into single fetches
        // and batches, and the run's totals: a published copy always has one, a bzip2 stream
        // being at least 14 bytes even for an empty file, and the sizes must add up.
        if (entry.size <= 0 || entry.size > std::numeric_limits<std::int64_t>::max() - totalSize) {
            xml_error("Invalid size in entry " + std::to_string(index));
            return false;
        }
        totalSize += entry.size;
        entries.insert(std::move(entry));  // the first of two case-insensitively equal paths wins
    }

    files.swap(entries);
    own = std::move(self);
    return true;
}
