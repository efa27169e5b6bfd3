/*
 * Builds files.xml with pugixml: a declaration, the root, an optional self element, then one
 * critical or normal element per entry in the given order. The timestamp and once attributes
 * appear only when set. The two conversions move timestamps between seconds and the raw bit
 * pattern of a double.
 */
#include "Manifest.h"

#include "rules/ManifestFormat.h"

#include <pugixml.hpp>

#include <bit>
#include <sstream>

namespace publish {

double timestamp_seconds(std::uint64_t bits)
{
    // This reinterprets the bits rather than converting the value, so a round trip is exact. For
    // example, 1.0 seconds is the pattern 0x3FF0000000000000.
    return std::bit_cast<double>(bits);
}

std::uint64_t timestamp_bits(double seconds)
{
    return std::bit_cast<std::uint64_t>(seconds);
}

namespace {

void add_common(pugi::xml_node element, const ManifestEntry& entry)
{
    element.append_attribute(kPathAttribute).set_value(entry.path.c_str());
    // The size is written as a plain decimal, which plain_size in the reader accepts back.
    element.append_attribute(kSizeAttribute).set_value(std::to_string(entry.size).c_str());
    element.append_attribute(kHashAttribute).set_value(entry.hash.c_str());
}

}  // namespace

// pugixml escapes &, <, > and " inside attribute values and closes empty elements with
// " />": the layout every reader of this manifest format knows.
std::string manifest_xml(const Manifest& manifest)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child(kManifestRoot);

    if (manifest.self)
        add_common(root.append_child(kSelfElement), *manifest.self);
    for (const ManifestEntry& entry : manifest.entries) {
        pugi::xml_node element = root.append_child(entry.critical ? kCriticalElement : kNormalElement);
        add_common(element, entry);
        if (entry.timestamp)
            element.append_attribute(kTimestampAttribute).set_value(timestamp_text(*entry.timestamp).c_str());
        if (entry.once)
            element.append_attribute(kOnceAttribute).set_value(kOnceAttribute);
    }

    std::ostringstream out;
    // Elements are indented with tabs, one per line.
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

}  // namespace publish
