// read_manifest: files.xml into the ordered entry list and the launcher's own entry, read by a
// streaming parser while the text arrives.

#include "Units/Manifest.h"
#include "Units/ManifestEntries.h"

#include "platform/core/MessageBox.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>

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
    ManifestEntries entries;

    ~State()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    void start();
    void parse(const char* data, std::size_t size, bool last);
    void take_child(const char* name, const XML_Char** attributes);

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
    if (s.depth != 1)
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
    ChildKind kind = ChildKind::entry;
    if (children++ == 0 && std::strcmp(name, "self") == 0)
        kind = ChildKind::self;
    else if (std::strcmp(name, "critical") == 0)
        kind = ChildKind::critical;
    // The parser refuses a name given twice.
    ChildAttributes wanted;
    for (; *attributes; attributes += 2) {
        const char* attributeName = attributes[0];
        if (std::strcmp(attributeName, "path") == 0)
            wanted.path = attributes[1];
        else if (std::strcmp(attributeName, "hash") == 0)
            wanted.hash = attributes[1];
        else if (std::strcmp(attributeName, "size") == 0)
            wanted.size = attributes[1];
        else if (std::strcmp(attributeName, "timestamp") == 0)
            wanted.timestamp = attributes[1];
        else if (std::strcmp(attributeName, "once") == 0)
            wanted.once = true;
    }
    entries.add(kind, wanted);
}

ManifestReader::ManifestReader() : state_(std::make_unique<State>())
{}

ManifestReader::~ManifestReader() = default;

void ManifestReader::expect(std::int64_t bytes)
{
    state_->entries.expect(bytes);
}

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
    s.entries.finish();
    if (!s.parseError.empty()) {
        xml_error(s.parseError);
        return false;
    }
    if (s.timestampElement) {
        xml_error("Invalid XML (contains <timestamp />)!");
        return false;
    }
    ManifestEntries& entries = s.entries;
    for (const std::string& path : entries.too_long())
        warn_too_long(path);
    if (entries.raised())
        std::rethrow_exception(entries.raised());
    if (!entries.refusal().empty()) {
        xml_error(entries.refusal());
        return false;
    }
    entries.take_ordered(files);
    own = std::move(entries.self());
    return true;
}

bool read_manifest(platform::TMemoryStream& stream, std::vector<File>& files, File& own)
{
    const auto* text = static_cast<const char*>(stream.Memory()) + stream.Position();
    ManifestReader reader;
    reader.feed(text, static_cast<std::size_t>(stream.Size() - stream.Position()));
    return reader.finish(files, own);
}
