// read_manifest: files.xml into the ordered entry list and the launcher's own entry, read by a
// streaming parser while the text arrives.

#include "Units/Manifest.h"
#include "Units/ManifestEntries.h"
#include "Units/ManifestMarkup.h"

#include "platform/core/PrintableText.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <optional>

const char* const kManifestErrorCaption = "Error in XML file!";

namespace {

// What of the text is kept to show when it is no manifest: the box shows its first 200
// characters, blanks folded.
constexpr std::size_t kReceivedKept = 4096;

// A manifest's entries are the root's children; what lies deeper is skipped. Each level costs the
// parser memory, and a short text can open millions.
constexpr int kMaxDepth = 16;

bool starts_with_lower(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerPrefix[i])
            return false;
    return true;
}

// The text as one line: every run of blanks and line breaks one space.
std::string folded(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

// What the parser's callbacks gather. The first entry that would refuse the manifest ends the
// reading of entries; what it refuses with waits for the end of the text, since a text that is
// not well-formed, or holds a timestamp element anywhere, is refused for that first.
struct ManifestReader::State {
    xmlParserCtxtPtr parser = nullptr;
    std::string head;     // the first bytes, which tell the encoding by a byte-order mark
    bool ending = false;  // the parser is told the text is complete
    bool parseFailed = false;
    // UTF-16's converter drops half a character at the end of the text without a word: the
    // reader keeps what tells one.
    xmlCharEncoding encoding = XML_CHAR_ENCODING_UTF8;
    std::uint64_t textBytes = 0;
    std::array<unsigned char, 2> lastBytes{};
    std::string parseError;
    int depth = 0;
    std::optional<ManifestMarkup> markup;
    bool rootSeen = false;
    bool timestampElement = false;

    std::size_t children = 0;  // of the root element, texts included
    ManifestEntries entries;

    std::string address;
    std::string received;  // the text's first bytes, for the box of a text that is no manifest
    std::string rootName;
    bool web_page() const;
    std::string not_a_manifest_text() const;

    ~State()
    {
        if (!parser)
            return;
        xmlFreeDoc(parser->myDoc);  // where a DOCTYPE's declarations were kept
        xmlFreeParserCtxt(parser);
    }

    // What a callback raised (memory running out): it must not cross the parser's C frames, so
    // the parse stops and `finish` raises it.
    std::exception_ptr raised;
    template <typename Work>
    void guarded(Work&& work)
    {
        try {
            work();
        } catch (...) {
            if (!raised)
                raised = std::current_exception();
            xmlStopParser(parser);
        }
    }

    void start();
    void parse(const char* data, std::size_t size, bool last);
    void take_child(const xmlChar* localName, const xmlChar* prefix, int count, const xmlChar** attributes);
    void note_error(const xmlError& error);
    void keep_end(const char* data, std::size_t size);
    bool ends_inside_character() const;

    static void on_start(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                         int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                         const xmlChar** attributes);
    static void on_end(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri);
    static void on_text(void* user, const xmlChar* text, int length);
    static void on_cdata(void* user, const xmlChar* text, int length);
    static void on_error(void* user, xmlErrorPtr error);
};

namespace {

void ignore_generic_error(void*, const char*, ...)
{}

// Every diagnostic of a parse, the encoding converter's included (it reports to the thread's
// handlers, not the parser's), goes to the reader rather than to the standard error stream.
class ParserErrorsTo {
public:
    ParserErrorsTo(void* context, xmlStructuredErrorFunc handler)
        : structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext),
          generic_(xmlGenericError),
          genericContext_(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(context, handler);
        xmlSetGenericErrorFunc(nullptr, &ignore_generic_error);
    }
    ~ParserErrorsTo()
    {
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
    }
    ParserErrorsTo(const ParserErrorsTo&) = delete;
    ParserErrorsTo& operator=(const ParserErrorsTo&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
};

}  // namespace

void ManifestReader::State::start()
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &on_start;
    sax.endElementNs = &on_end;
    sax.characters = &on_text;
    sax.cdataBlock = &on_cdata;
    sax.serror = &on_error;
    // No entity handlers: a reference to an entity the document declares is refused as undefined,
    // since expanding them while reading (no tree is built) has no limit on how much text a
    // short document can stand for.
    parser = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (!parser)
        throw std::bad_alloc();
    // Nothing is ever fetched for the text: no network, and no DTD or entity is loaded, since no
    // handler asks for one. Substituting entities only makes "&amp;" in a value come as "&"
    // rather than "&#38;": the predefined entities are the only ones found. libxml2's size limits
    // stay (no XML_PARSE_HUGE).
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOENT);
    // UTF-8 whatever the declaration says, as the publisher writes it; a byte-order
    // mark of UTF-16 in either order makes it UTF-16. The mark itself is not text.
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    std::size_t mark = 0;
    if (head.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = XML_CHAR_ENCODING_UTF16LE;
        mark = 2;
    } else if (head.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = XML_CHAR_ENCODING_UTF16BE;
        mark = 2;
    } else if (head.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        mark = 3;
    }
    markup.emplace(encoding == XML_CHAR_ENCODING_UTF16LE   ? ManifestMarkup::Units::utf16le
                   : encoding == XML_CHAR_ENCODING_UTF16BE ? ManifestMarkup::Units::utf16be
                                                           : ManifestMarkup::Units::utf8);
    {
        ParserErrorsTo errors(this, &on_error);
        if (xmlSwitchEncoding(parser, encoding) != 0) {
            parseFailed = true;
            parseError = "Unsupported encoding";
        }
    }
    std::string first;
    first.swap(head);
    parse(first.data() + mark, first.size() - mark, false);
}

void ManifestReader::State::parse(const char* data, std::size_t size, bool last)
{
    if (parseFailed)
        return;
    ending = last;
    keep_end(data, size);
    if (last && ends_inside_character()) {
        parseFailed = true;
        parseError = "The text ends inside a character at line " + std::to_string(xmlSAX2GetLineNumber(parser)) +
                     ", column " + std::to_string(xmlSAX2GetColumnNumber(parser));
        return;
    }
    ParserErrorsTo errors(this, &on_error);
    // libxml2 refuses to hold more than 10 MB of text it has not read, or has read without
    // letting go of (its lookup limit): a long text goes to it a bounded piece at a time.
    constexpr std::size_t kMaxPiece = 1 << 20;
    do {
        // The text up to an element with too many attributes goes to the parser, so that what
        // is wrong before it is still what is shown; the element itself never does.
        const std::size_t piece = markup->scan(data, std::min(size, kMaxPiece));
        const bool final = last && piece == size;
        // A parser that stops without reporting why (its input converter failing) answers
        // non-zero too.
        if (xmlParseChunk(parser, data, static_cast<int>(piece), final ? 1 : 0) != 0 || !parseError.empty() ||
            markup->refused()) {
            parseFailed = true;
            if (parseError.empty() && markup->refused()) {
                parseError = "An element with more than " + std::to_string(ManifestMarkup::kMaxAttributes) +
                             " attributes at line " + std::to_string(markup->line());
            } else if (parseError.empty()) {
                parseError = "The text cannot be read at line " + std::to_string(xmlSAX2GetLineNumber(parser)) +
                             ", column " + std::to_string(xmlSAX2GetColumnNumber(parser));
            }
            return;
        }
        data += piece;
        size -= piece;
    } while (size > 0);
}

void ManifestReader::State::keep_end(const char* data, std::size_t size)
{
    textBytes += size;
    if (size >= 2)
        lastBytes = {static_cast<unsigned char>(data[size - 2]), static_cast<unsigned char>(data[size - 1])};
    else if (size == 1)
        lastBytes = {lastBytes[1], static_cast<unsigned char>(data[0])};
}

// An odd number of bytes, or a last unit that is the first half of a surrogate pair.
bool ManifestReader::State::ends_inside_character() const
{
    if (encoding != XML_CHAR_ENCODING_UTF16LE && encoding != XML_CHAR_ENCODING_UTF16BE)
        return false;
    if (textBytes % 2 != 0)
        return true;
    const unsigned high = encoding == XML_CHAR_ENCODING_UTF16LE ? lastBytes[1] : lastBytes[0];
    return textBytes > 0 && high >= 0xD8 && high <= 0xDB;
}

// The first fatal error is the one shown; warnings, and a namespace prefix nobody declared (the
// manifest never uses namespaces), refuse nothing.
void ManifestReader::State::note_error(const xmlError& error)
{
    if (error.level != XML_ERR_FATAL || !parseError.empty())
        return;
    int line = error.line, column = error.int2;
    if (line == 0 && parser) {
        line = xmlSAX2GetLineNumber(parser);
        column = xmlSAX2GetColumnNumber(parser);
    }
    const bool atEnd = ending && (error.code == XML_ERR_DOCUMENT_END || error.code == XML_ERR_DOCUMENT_EMPTY);
    if (atEnd && !rootSeen) {
        parseError = "No document element found";
        return;
    }
    std::string what;
    if (atEnd && depth > 0) {
        what = "the document ends inside an element";
    } else {
        // libxml2's messages end in a line break, some in punctuation, and a few run over two lines.
        what = error.message ? error.message : "not well-formed";
        std::replace(what.begin(), what.end(), '\n', ' ');
        while (!what.empty() && std::strchr(" .!:", what.back()))
            what.pop_back();
    }
    if (!what.empty())
        what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    parseError = what + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

void ManifestReader::State::on_error(void* user, xmlErrorPtr error)
{
    if (error)
        static_cast<State*>(user)->note_error(*error);
}

void ManifestReader::State::on_start(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                                     const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
    State& s = *static_cast<State*>(user);
    if (s.depth == 0 && !s.rootSeen)
        s.rootName = reinterpret_cast<const char*>(localName);
    const bool unprefixed = prefix == nullptr;
    if (unprefixed && std::strcmp(reinterpret_cast<const char*>(localName), "timestamp") == 0)
        s.timestampElement = true;
    if (s.depth == 1)
        s.guarded([&] { s.take_child(localName, prefix, attributeCount, attributes); });
    s.rootSeen = true;
    if (++s.depth > kMaxDepth && s.parseError.empty()) {
        s.parseError = "Elements nested deeper than " + std::to_string(kMaxDepth) + " at line " +
                       std::to_string(xmlSAX2GetLineNumber(s.parser)) + ", column " +
                       std::to_string(xmlSAX2GetColumnNumber(s.parser));
        xmlStopParser(s.parser);
    }
}

void ManifestReader::State::on_end(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    --static_cast<State*>(user)->depth;
}

// Text between the root's children that is not blank is a child too (and no good entry). A
// character reference is text even when it stands for a blank: the parser reports one on its
// own, once it has read the reference's closing ';', which blank text never ends with.
void ManifestReader::State::on_text(void* user, const xmlChar* text, int length)
{
    State& s = *static_cast<State*>(user);
    if (s.depth != 1)
        return;
    const std::string_view t(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    bool blank = t.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (const xmlParserInputPtr in = s.parser->input; blank && in && in->cur > in->base)
        blank = in->cur[-1] != ';';
    if (!blank)
        s.guarded([&] { s.take_child(nullptr, nullptr, 0, nullptr); });
}

void ManifestReader::State::on_cdata(void* user, const xmlChar*, int)
{
    State& s = *static_cast<State*>(user);
    if (s.depth == 1)
        s.guarded([&] { s.take_child(nullptr, nullptr, 0, nullptr); });
}

// Hands a child of the root over: an element with its attributes, or text (no name). A prefix
// makes another name: `p:critical` is an ordinary entry and `p:size` no size.
void ManifestReader::State::take_child(const xmlChar* localName, const xmlChar* prefix, int count,
                                       const xmlChar** attributes)
{
    const char* name = localName && !prefix ? reinterpret_cast<const char*>(localName) : "";
    ChildKind kind = ChildKind::entry;
    if (children++ == 0 && std::strcmp(name, "self") == 0)
        kind = ChildKind::self;
    else if (std::strcmp(name, "critical") == 0)
        kind = ChildKind::critical;
    // Each attribute: local name, prefix, namespace, start and end of its value in the parser's
    // input. The parser refuses a name given twice.
    ChildAttributes wanted;
    for (int i = 0; i < count; ++i) {
        const xmlChar* const* a = attributes + 5 * static_cast<std::ptrdiff_t>(i);
        if (a[1])
            continue;
        const auto* attributeName = reinterpret_cast<const char*>(a[0]);
        const std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
        if (std::strcmp(attributeName, "path") == 0)
            wanted.path = value;
        else if (std::strcmp(attributeName, "hash") == 0)
            wanted.hash = value;
        else if (std::strcmp(attributeName, "size") == 0)
            wanted.size = value;
        else if (std::strcmp(attributeName, "timestamp") == 0)
            wanted.timestamp = value;
        else if (std::strcmp(attributeName, "once") == 0)
            wanted.once = true;
    }
    entries.add(kind, wanted);
}

// An HTML document: its root element is "html", or its text starts as one does (even where the
// parser gave up before the root).
bool ManifestReader::State::web_page() const
{
    if (starts_with_lower(rootName, "html") && rootName.size() == 4)
        return true;
    std::string_view text(received);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    text.remove_prefix(first);
    return starts_with_lower(text, "<!doctype html") || starts_with_lower(text, "<html");
}

std::string ManifestReader::State::not_a_manifest_text() const
{
    std::string_view page(received);
    if (page.starts_with("\xEF\xBB\xBF"))
        page.remove_prefix(3);
    std::string text = "files.xml is a web page, not a manifest:\n\"" +
                       platform::PrintableText(folded(page), platform::kServerTextShown) + "\"";
    if (!address.empty())
        text += "\n" + address;
    return text;
}

ManifestReader::ManifestReader(std::string address, std::string runTarget) : state_(std::make_unique<State>())
{
    state_->address = std::move(address);
    state_->entries.set_run_target(std::move(runTarget));
}

ManifestReader::~ManifestReader() = default;

void ManifestReader::expect(std::int64_t bytes)
{
    state_->entries.expect(bytes);
}

void ManifestReader::feed(const char* data, std::size_t size)
{
    State& s = *state_;
    if (s.received.size() < kReceivedKept)
        s.received.append(data, std::min(size, kReceivedKept - s.received.size()));
    if (!s.parser) {
        const std::size_t take = std::min(size, 3 - s.head.size());
        s.head.append(data, take);
        data += take;
        size -= take;
        if (s.head.size() < 3)
            return;
        s.start();
    }
    s.parse(data, size, false);
}

bool ManifestReader::finish(std::vector<File>& files, File& own, ProblemReporter& problems)
{
    const auto refuse = [&](const std::string& text) {
        problems.report_problem(text, kManifestErrorCaption, platform::BoxIcon::Error);
    };
    State& s = *state_;
    if (!s.parser)
        s.start();
    s.parse(nullptr, 0, true);
    s.entries.finish();
    // Whatever a web page breaks (its elements are no entries, its text is seldom XML), what the
    // player must learn is that the address gives no manifest.
    if (s.web_page()) {
        problems.report_problem(s.not_a_manifest_text(), kManifestErrorCaption, platform::BoxIcon::Error);
        return false;
    }
    if (s.raised)
        std::rethrow_exception(s.raised);
    if (!s.parseError.empty()) {
        refuse(s.parseError);
        return false;
    }
    if (s.timestampElement) {
        refuse("Invalid XML (contains <timestamp />)!");
        return false;
    }
    ManifestEntries& entries = s.entries;
    for (const std::string& path : entries.too_long())
        warn_too_long(path, problems);
    if (entries.raised())
        std::rethrow_exception(entries.raised());
    if (!entries.refusal().empty()) {
        refuse(entries.refusal());
        return false;
    }
    entries.take_ordered(files);
    own = std::move(entries.self());
    return true;
}

bool read_manifest(platform::TMemoryStream& stream, std::vector<File>& files, File& own, const std::string& runTarget,
                   ProblemReporter& problems)
{
    const auto* text = static_cast<const char*>(stream.Memory()) + stream.Position();
    ManifestReader reader({}, runTarget);
    reader.feed(text, static_cast<std::size_t>(stream.Size() - stream.Position()));
    return reader.finish(files, own, problems);
}
