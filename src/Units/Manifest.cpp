// read_manifest: files.xml into the ordered entry list and the launcher's own entry, read by a
// streaming parser while the text arrives.

#include "Units/Manifest.h"

#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "rules/EntryPath.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace {

const char* const kXmlErrorCaption = "Error in XML file!";

void xml_error(const std::string& text)
{
    platform::MessageBox(text, kXmlErrorCaption, platform::BoxIcon::Error);
}

const char* attribute(const XML_Char** attributes, const char* name)
{
    for (; *attributes; attributes += 2)
        if (std::strcmp(attributes[0], name) == 0)
            return attributes[1];
    return nullptr;
}

// An attribute's integer as manifests have always been read: blanks before it, a sign, decimal
// or "0x" hexadecimal digits up to the first other character (none: 0), saturated at the
// limits of 64 bits.
std::int64_t attribute_integer(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    std::uint64_t magnitude = 0;
    const bool overflow =
        std::from_chars(text, text + std::strlen(text), magnitude, base).ec == std::errc::result_out_of_range;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative)
        return overflow || magnitude > kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                                : static_cast<std::int64_t>(0 - magnitude);
    return overflow || magnitude > kMax ? std::numeric_limits<std::int64_t>::max()
                                        : static_cast<std::int64_t>(magnitude);
}

// A timestamp's bit pattern from its hexadecimal text. The usual form (1 to 16 digits) is read
// here without the copy the general conversion needs; anything else goes through that
// conversion, for its value or its error.
std::uint64_t timestamp_bits(const char* text)
{
    const std::size_t length = std::strlen(text);
    std::uint64_t bits = 0;
    if (length >= 1 && length <= 16) {
        const auto [end, error] = std::from_chars(text, text + length, bits, 16);
        if (error == std::errc() && end == text + length)
            return bits;
    }
    return static_cast<std::uint64_t>(platform::StrToInt64(std::string("0x") + text));
}

// Puts the entries in set order: by collation key, the first listed of equal keys kept. The keys
// live only while sorting, side by side in one buffer; the entries are then moved into place.
void order_entries(std::vector<File>& entries)
{
    struct Keyed {
        std::size_t offset;
        std::size_t index;
        std::uint32_t length;
    };
    std::size_t pathBytes = 0;
    for (const File& f : entries)
        pathBytes += f.path.size();
    std::string keys;
    keys.reserve(pathBytes);
    std::vector<Keyed> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string key = file_sort_key(entries[i].path);
        order.push_back({keys.size(), i, static_cast<std::uint32_t>(key.size())});
        keys += key;
    }
    auto keyOf = [&keys](const Keyed& k) { return std::string_view(keys.data() + k.offset, k.length); };
    std::sort(order.begin(), order.end(), [&](const Keyed& a, const Keyed& b) {
        const int c = keyOf(a).compare(keyOf(b));
        return c < 0 || (c == 0 && a.index < b.index);
    });

    // Where each place takes its entry from: the kept entries in order, then the dropped ones.
    std::vector<std::size_t> from;
    from.reserve(entries.size());
    std::vector<std::size_t> dropped;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keyOf(order[i]) == keyOf(order[i - 1]))
            dropped.push_back(order[i].index);
        else
            from.push_back(order[i].index);
    }
    const std::size_t kept = from.size();
    from.insert(from.end(), dropped.begin(), dropped.end());
    std::vector<Keyed>().swap(order);
    std::string().swap(keys);

    // Each cycle of the permutation is walked once; a place that has its entry points to itself.
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start)
            continue;
        File held = std::move(entries[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            entries[at] = std::move(entries[next]);
            from[at] = at;
            at = next;
        }
        entries[at] = std::move(held);
        from[at] = at;
    }
    entries.resize(kept);
}

}  // namespace

void manifest_error(const std::string& text)
{
    xml_error(text);
}

// What the parser's callbacks gather. The first entry that would refuse the manifest ends the
// reading of entries; what it refuses with waits for the end of the text, since a text that is
// not well-formed, or holds a timestamp element anywhere, is refused for that first.
struct ManifestReader::State {
    XML_Parser parser = nullptr;
    std::string head;  // the first two bytes, which tell a UTF-16 text by its byte-order mark
    std::string parseError;
    int depth = 0;
    bool rootSeen = false;
    bool timestampElement = false;

    std::size_t children = 0;  // of the root element, texts included
    int index = 0;             // entries as the refusal texts count them
    std::int64_t totalSize = 0;
    File self;
    std::vector<File> entries;
    std::vector<std::string> tooLong;  // paths whose "Too long" warning is due, in order
    bool refused = false;
    std::string refusal;        // the box of the entry that refused the manifest
    std::exception_ptr raised;  // or what it raised

    ~State()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    void start();
    void parse(const char* data, std::size_t size, bool last);
    void take_child(const char* name, const XML_Char** attributes);
    std::string path_text(const char* raw);
    void read_self(const XML_Char** attributes);
    void read_entry(const char* name, const XML_Char** attributes);

    static void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL on_end(void* user, const XML_Char* name);
    static void XMLCALL on_text(void* user, const XML_Char* text, int length);
    static void XMLCALL on_cdata(void* user);
};

void ManifestReader::State::start()
{
    // UTF-8 whatever the declaration says, as the manifest has always been read; a byte-order
    // mark of UTF-16 in either order makes it UTF-16.
    const bool utf16 =
        head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
    parser = XML_ParserCreate(utf16 ? "UTF-16" : "UTF-8");
    if (!parser)
        throw std::bad_alloc();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &on_start, &on_end);
    XML_SetCharacterDataHandler(parser, &on_text);
    XML_SetStartCdataSectionHandler(parser, &on_cdata);
    std::string first;
    first.swap(head);
    parse(first.data(), first.size(), false);
}

void ManifestReader::State::parse(const char* data, std::size_t size, bool last)
{
    if (!parseError.empty())
        return;
    constexpr std::size_t kMaxPiece = 1 << 30;  // the parser counts in int
    do {
        const std::size_t piece = std::min(size, kMaxPiece);
        const bool final = last && piece == size;
        if (XML_Parse(parser, data, static_cast<int>(piece), final) == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser);
            if (code == XML_ERROR_NO_ELEMENTS && !rootSeen) {
                parseError = "No document element found";
            } else {
                std::string what =
                    code == XML_ERROR_NO_ELEMENTS ? "the document ends inside an element" : XML_ErrorString(code);
                if (!what.empty())
                    what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
                parseError = what + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                             std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
            }
            return;
        }
        data += piece;
        size -= piece;
    } while (size > 0);
}

void XMLCALL ManifestReader::State::on_start(void* user, const XML_Char* name, const XML_Char** attributes)
{
    State& s = *static_cast<State*>(user);
    if (std::strcmp(name, "timestamp") == 0)
        s.timestampElement = true;
    if (s.depth == 1)
        s.take_child(name, attributes);
    s.rootSeen = true;
    ++s.depth;
}

void XMLCALL ManifestReader::State::on_end(void* user, const XML_Char*)
{
    --static_cast<State*>(user)->depth;
}

// Text between the root's children that is not blank is a child too (and no good entry). A
// character reference is text even when it stands for a blank.
void XMLCALL ManifestReader::State::on_text(void* user, const XML_Char* text, int length)
{
    State& s = *static_cast<State*>(user);
    if (s.depth != 1 || s.refused)
        return;
    const std::string_view t(text, static_cast<std::size_t>(length));
    bool blank = t.find_first_not_of(" \t\r\n") == std::string_view::npos;
    int offset = 0, size = 0;
    if (const char* raw = XML_GetInputContext(s.parser, &offset, &size); blank && raw && offset < size)
        blank = raw[offset] != '&' && !(raw[offset] == '\0' && offset + 1 < size && raw[offset + 1] == '&');
    if (!blank) {
        const XML_Char* none[] = {nullptr};
        s.take_child("", none);
    }
}

void XMLCALL ManifestReader::State::on_cdata(void* user)
{
    State& s = *static_cast<State*>(user);
    if (s.depth == 1) {
        const XML_Char* none[] = {nullptr};
        s.take_child("", none);
    }
}

void ManifestReader::State::take_child(const char* name, const XML_Char** attributes)
{
    if (refused)
        return;
    try {
        if (children++ == 0 && std::strcmp(name, "self") == 0)
            read_self(attributes);
        else
            read_entry(name, attributes);
    } catch (...) {
        raised = std::current_exception();
        refused = true;
    }
}

std::string ManifestReader::State::path_text(const char* raw)
{
    bool cut = false;
    std::string path = from_utf8_quiet(raw ? raw : "", cut);
    if (cut)
        tooLong.emplace_back(raw);
    return path;
}

void ManifestReader::State::read_self(const XML_Char** attributes)
{
    self.path = path_text(attribute(attributes, "path"));
    const char* hash = attribute(attributes, "hash");
    parse_hash(self, hash ? hash : "");
    const char* size = attribute(attributes, "size");
    self.size = size ? attribute_integer(size) : -1;
}

void ManifestReader::State::read_entry(const char* name, const XML_Char** attributes)
{
    ++index;
    const bool critical = std::strcmp(name, "critical") == 0;
    const bool once = attribute(attributes, "once") != nullptr;
    std::string path = path_text(attribute(attributes, "path"));
    // "/" separates folders as "\" does: one spelling keeps `x/f` and `x\f` one entry and lets
    // the folders be made. The manifest's own spelling is kept for a refusal.
    std::string spelled;
    if (path.find('/') != std::string::npos) {
        spelled = path;
        path = manifest_path(path);
    }
    const char* hashText = attribute(attributes, "hash");
    const char* sizeText = attribute(attributes, "size");
    const std::int64_t copySize = sizeText ? attribute_integer(sizeText) : 0;
    std::uint64_t timestamp = 0;
    if (const char* t = attribute(attributes, "timestamp")) {
        timestamp = timestamp_bits(t);
        // An infinite time would be saved as the newest and no quick check would fetch
        // anything again; NaN compares with nothing.
        if (!std::isfinite(std::bit_cast<double>(timestamp)))
            throw platform::Exception("Invalid timestamp: " + std::string(t));
    }
    File entry(critical, once, std::move(path), hashText ? hashText : "", copySize, timestamp);
    // A path that could write outside the game folder refuses the whole manifest before
    // anything is requested.
    if (!is_safe_relative_path(entry.path)) {
        refusal =
            "Invalid path in entry " + std::to_string(index) + ": \"" + (spelled.empty() ? entry.path : spelled) + "\"";
        refused = true;
        return;
    }
    // The size drives the check (0 marks the end of its list), the split into single fetches
    // and batches, and the run's totals: a published copy always has one, a bzip2 stream
    // being at least 14 bytes even for an empty file, and the sizes must add up.
    if (entry.size <= 0 || entry.size > std::numeric_limits<std::int64_t>::max() - totalSize) {
        refusal = "Invalid size in entry " + std::to_string(index);
        refused = true;
        return;
    }
    totalSize += entry.size;
    entries.push_back(std::move(entry));
}

ManifestReader::ManifestReader() : state_(std::make_unique<State>())
{}

ManifestReader::~ManifestReader() = default;

void ManifestReader::feed(const char* data, std::size_t size)
{
    State& s = *state_;
    if (!s.parser) {
        const std::size_t take = std::min(size, 2 - s.head.size());
        s.head.append(data, take);
        data += take;
        size -= take;
        if (s.head.size() < 2)
            return;
        s.start();
    }
    s.parse(data, size, false);
}

bool ManifestReader::finish(std::vector<File>& files, File& own)
{
    State& s = *state_;
    if (!s.parser)
        s.start();
    s.parse(nullptr, 0, true);
    if (!s.parseError.empty()) {
        xml_error(s.parseError);
        return false;
    }
    if (s.timestampElement) {
        xml_error("Invalid XML (contains <timestamp />)!");
        return false;
    }
    for (const std::string& path : s.tooLong)
        warn_too_long(path);
    if (s.raised)
        std::rethrow_exception(s.raised);
    if (s.refused) {
        xml_error(s.refusal);
        return false;
    }
    order_entries(s.entries);
    files.swap(s.entries);
    own = std::move(s.self);
    return true;
}

bool read_manifest(platform::TMemoryStream& stream, std::vector<File>& files, File& own)
{
    const auto* text = static_cast<const char*>(stream.Memory()) + stream.Position();
    ManifestReader reader;
    reader.feed(text, static_cast<std::size_t>(stream.Size() - stream.Position()));
    return reader.finish(files, own);
}
