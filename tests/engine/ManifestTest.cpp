#include "Units/DownloaderThread.h"
#include "Units/Manifest.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Utf.h"
#include "support/QuietBoxes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using platform::BoxRecord;

namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";

struct ReadResult {
    bool ok = false;
    std::vector<File> files;
    File own;
    std::vector<BoxRecord> boxes;
};

// The run target of the launcher that reads: its data.dat and lock lie in bin.
const std::string kRunTarget = "bin\\game.exe";

ReadResult ReadXml(const std::string& xml)
{
    testsupport::QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    ReadResult r;
    // A recognisable entry and own entry show whether a refused manifest left them alone.
    r.files.push_back(File(false, false, "keep.txt", kHashA, 1, 0));
    r.own.path = "before.exe";
    platform::TMemoryStream stream;
    stream.Write(xml.data(), xml.size());
    stream.Seek(0);
    r.ok = read_manifest(stream, r.files, r.own, kRunTarget);
    r.boxes = platform::TakeRecordedBoxes();
    return r;
}

std::vector<std::string> Paths(const std::vector<File>& set)
{
    std::vector<std::string> out;
    out.reserve(set.size());
    for (const auto& f : set)
        out.push_back(f.path);
    return out;
}

}  // namespace

TEST(Manifest, ReadsEntriesSelfAndMarks)
{
    const ReadResult r = ReadXml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<files>\n"
                                 "  <self path=\"Launcher\" size=\"99\" hash=\"" +
                                 kHashB +
                                 "\" />\n"
                                 "  <normal path=\"b\\Second.txt\" size=\"10\" hash=\"" +
                                 kHashA +
                                 "\" timestamp=\"401C000000000000\" />\n"
                                 "  <critical path=\"a.bin\" size=\"20\" hash=\"" +
                                 kHashB +
                                 "\" once=\"no\" />\n"
                                 "  <Critical path=\"C.txt\" size=\"30\" hash=\"" +
                                 kHashA +
                                 "\" once=\"\" />\n"
                                 "  <self path=\"late self.txt\" size=\"40\" hash=\"" +
                                 kHashA +
                                 "\" />\n"
                                 "  <normal path=\"spaced.txt\" size=\" 7\" hash=\"" +
                                 kHashA +
                                 "\" />\n"
                                 "  <normal path=\"Tom &amp; Jerry.txt\" size=\"5\" hash=\"" +
                                 kHashA +
                                 "\" />\n"
                                 "</files>\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.own.path, "Launcher");
    EXPECT_EQ(r.own.size, 99);
    EXPECT_EQ(hash_to_text(r.own.hash), kHashB);

    // Ordered by path with letter case ignored.
    EXPECT_EQ(Paths(r.files), (std::vector<std::string>{"a.bin", "b\\Second.txt", "C.txt", "late self.txt",
                                                        "spaced.txt", "Tom & Jerry.txt"}));
    auto find = [&](const std::string& p) {
        return *std::find_if(r.files.begin(), r.files.end(), [&](const File& f) { return f.path == p; });
    };
    EXPECT_TRUE(find("a.bin").critical);
    EXPECT_TRUE(find("a.bin").once);
    EXPECT_FALSE(find("C.txt").critical);  // only the exact element name counts
    EXPECT_TRUE(find("C.txt").once);       // an empty value still sets once
    EXPECT_FALSE(find("late self.txt").critical);
    EXPECT_EQ(find("late self.txt").size, 40);
    EXPECT_EQ(find("spaced.txt").size, 7);
    EXPECT_EQ(find("b\\Second.txt").timestamp_value(), 7.0);
    EXPECT_EQ(find("spaced.txt").timestamp, 0u);
}

TEST(Manifest, EdgeShapes)
{
    {
        const ReadResult r = ReadXml("<root/>");
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.files.empty());
        EXPECT_TRUE(r.own.path.empty());
        EXPECT_EQ(r.own.size, 0);
    }
    {
        // Paths that differ only in letter case are one entry: the first listed wins.
        const ReadResult r = ReadXml("<r><normal path=\"Data\\A.txt\" size=\"1\" hash=\"" + kHashA +
                                     "\"/><normal path=\"data\\a.txt\" size=\"2\" hash=\"" + kHashB + "\"/></r>");
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files.begin()->path, "Data\\A.txt");
        EXPECT_EQ(r.files.begin()->size, 1);
    }
    {
        // Upper-case digits give the same bytes; digits past the 32nd are ignored.
        std::string upper = kHashA;
        for (auto& c : upper)
            c = static_cast<char>(toupper(c));
        const ReadResult r = ReadXml("<r><normal path=\"x\" size=\"1\" hash=\"" + upper + "zz\"/></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(hash_to_text(r.files.begin()->hash), kHashA);
    }
    {
        // As deep and as many attributes as allowed; what looks like attributes in values,
        // comments, character data and instructions is none.
        const std::string equals(100, '=');
        std::string deep = "<![CDATA[<y " + equals + ">]]>", attributes;
        for (int i = 0; i < 14; ++i)  // below the root and the entry
            deep.insert(0, "<a>").append("</a>");
        for (int i = 0; i < 61; ++i)
            attributes += " a" + std::to_string(i) + "='=\"='";
        const ReadResult r =
            ReadXml("<?pi " + equals + "?><r><!-- <x " + equals + "> --><normal path=\"x" + equals +
                    "\" size=\"1\" hash=\"" + kHashA + "\"" + attributes + ">" + deep + "</normal></r>");
        ASSERT_TRUE(r.ok) << (r.boxes.empty() ? "" : r.boxes[0].text);
    }
    {
        // A byte-order mark and CR LF line breaks.
        const ReadResult r =
            ReadXml("\xEF\xBB\xBF<r>\r\n<normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"/>\r\n</r>\r\n");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.files.size(), 1u);
    }
    {
        // "/" separates folders as "\\" does: the two spellings are one entry, kept with "\\".
        const ReadResult r = ReadXml("<r><normal path=\"x/f\" size=\"1\" hash=\"" + kHashA +
                                     "\"/><normal path=\"X\\F\" size=\"2\" hash=\"" + kHashB +
                                     "\"/><normal path=\"y/z/only.txt\" size=\"3\" hash=\"" + kHashA + "\"/></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(Paths(r.files), (std::vector<std::string>{"x\\f", "y\\z\\only.txt"}));
        EXPECT_EQ(r.files.begin()->size, 1);
    }
    {
        // Sizes may add up to the largest 64-bit value.
        const ReadResult r = ReadXml("<r><normal path=\"a\" size=\"9223372036854775806\" hash=\"" + kHashA +
                                     "\"/><normal path=\"b\" size=\"1\" hash=\"" + kHashA + "\"/></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.files.size(), 2u);
    }
    {
        // A text far longer than libxml2 looks ahead (10 MB), handed over in one piece.
        std::string xml = "<r><normal path=\"a\" size=\"1\" hash=\"" + kHashA + "\">";
        for (int i = 0; i < 3'000'000; ++i)
            xml += "<x/>";
        const ReadResult r = ReadXml(xml + "</normal></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(Paths(r.files), std::vector<std::string>{"a"});
    }
    {
        // UTF-8 whatever the declaration says.
        for (const char* declared : {"ISO-8859-1", "UTF-16", "EBCDIC-US"}) {
            SCOPED_TRACE(declared);
            const ReadResult r =
                ReadXml(std::string("<?xml version=\"1.0\" encoding=\"") + declared +
                        "\"?><r><normal path=\"Donn\xC3\xA9\x65s\" size=\"1\" hash=\"" + kHashA + "\"/></r>");
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(Paths(r.files), std::vector<std::string>{"Donn\xC3\xA9\x65s"});
        }
    }
    {
        // Names are read as written: a prefix makes another element or attribute.
        const ReadResult r = ReadXml("<r xmlns:p=\"urn:x\"><p:critical path=\"a\" p:size=\"9\" size=\"1\" hash=\"" +
                                     kHashA + "\" p:once=\"\"/></r>");
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_FALSE(r.files.begin()->critical);
        EXPECT_FALSE(r.files.begin()->once);
        EXPECT_EQ(r.files.begin()->size, 1);
    }
    {
        // A self element without a path names no launcher build.
        const ReadResult r = ReadXml("<r><self hash=\"" + kHashA + "\"/></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.own.path.empty());
        EXPECT_EQ(r.own.size, -1);
    }
}

TEST(Manifest, RefusedManifestsShowTheirBoxAndTouchNothing)
{
    // What the text names outside itself is never read: here a DTD that would give every entry a
    // size, and an entry.
    testsupport::TempDir dir("vantmoor-manifest");
    testsupport::WriteFile(dir / "sized.dtd", "<!ATTLIST normal size CDATA \"5\">");
    testsupport::WriteFile(dir / "entry.xml", "<normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"/>");
    const std::string folder =
        (dir.Path().generic_string().front() == '/' ? "file://" : "file:///") + dir.Path().generic_string() + "/";
    const std::string unsized = "<r><normal path=\"a\" hash=\"" + kHashA + "\"/></r>";
    // An entry with `n` attributes of its own after path, size and hash.
    const auto attributed = [](int n) {
        std::string element = "<normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"";
        for (int i = 0; i < n; ++i)
            element += " a" + std::to_string(i) + "=\"\"";
        return element + "/>";
    };
    const auto opened = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "<a>";
        return out;
    };
    const auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (const char c : ascii)
            out += std::string{c, '\0'};
        return out;
    };
    struct Case {
        const char* name;
        std::string xml;
        std::string text;
    };
    const Case cases[] = {
        {"not XML", "<files", "Couldn't find end of Start Tag files at line 1, column 7"},
        {"mismatched tags", "<a><b></a>", "Opening and ending tag mismatch: b line 1 and a at line 1, column 11"},
        {"unclosed root", "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"/>",
         "The document ends inside an element at line 1, column 71"},
        {"empty answer", "", "No document element found"},
        // A web page is said to be one, with its beginning on one line, whatever else it breaks.
        {"nginx error page",
         "<html>\r\n<body>\r\n<center><h1>404 Not "
         "Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
         "files.xml is a web page, not a manifest:\n\"<html> <body> <center><h1>404 Not Found</h1></center> "
         "<hr><center>nginx</center> </body> </html>\""},
        {"well-formed web page", "<HTML><head><title>Hi</title></head><body/></HTML>",
         "files.xml is a web page, not a manifest:\n\"<HTML><head><title>Hi</title></head><body/></HTML>\""},
        {"web page that stops the parser at once", "\xEF\xBB\xBF \n<!doctype html><p class=x>\x1b",
         "files.xml is a web page, not a manifest:\n\"<!doctype html><p class=x>\\x1b\""},
        {"timestamp element", "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"><timestamp/></normal></r>",
         "Invalid XML (contains <timestamp />)!"},
        {"no path", "<r><normal size=\"1\" hash=\"" + kHashA + "\"/></r>", "Invalid path in entry 1: \"\""},
        {"climbing path",
         "<r><normal path=\"ok\" size=\"1\" hash=\"" + kHashA + "\"/><normal path=\"..\\evil\" size=\"1\" hash=\"" +
             kHashA + "\"/></r>",
         "Invalid path in entry 2: \"..\\evil\""},
        {"absolute path with slashes", "<r><normal path=\"/etc/x\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid path in entry 1: \"/etc/x\""},
        {"climbing path with slashes", "<r><normal path=\"a/../../x\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid path in entry 1: \"a/../../x\""},
        // The launcher's own files: a copy written over them would be trusted as its state.
        {"the launcher's data.dat",
         "<r><normal path=\"a\" size=\"1\" hash=\"" + kHashA + "\"/><normal path=\"BIN/Data.dat\" size=\"8\" hash=\"" +
             kHashA + "\"/></r>",
         "Invalid path in entry 2: \"BIN/Data.dat\""},
        {"the launcher's lock", "<r><critical path=\"bin\\launcher.lock\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid path in entry 1: \"bin\\launcher.lock\""},
        {"the update script", "<r><normal path=\"update.sh\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid path in entry 1: \"update.sh\""},
        // An entry without a size would end the check at its place; sizes must add up.
        {"no size",
         "<r><normal path=\"a\" size=\"1\" hash=\"" + kHashA + "\"/><normal path=\"b\" hash=\"" + kHashA + "\"/></r>",
         "Invalid size in entry 2"},
        {"size 0", "<r><normal path=\"a\" size=\"0\" hash=\"" + kHashA + "\"/></r>", "Invalid size in entry 1"},
        {"size not a number", "<r><normal path=\"a\" size=\"big\" hash=\"" + kHashA + "\"/></r>",
         "Invalid size in entry 1"},
        {"negative size", "<r><normal path=\"a\" size=\"-5\" hash=\"" + kHashA + "\"/></r>", "Invalid size in entry 1"},
        // An entry that would raise or refuse waits for the end of the text, which is refused first.
        {"bad digest, then not well-formed", "<r><normal path=\"x\" size=\"1\" hash=\"bad\"/><a></r>",
         "Opening and ending tag mismatch: a line 1 and r at line 1, column 49"},
        {"bad path, then a timestamp element",
         "<r><normal path=\"..\\x\" size=\"1\" hash=\"" + kHashA + "\"/><timestamp/></r>",
         "Invalid XML (contains <timestamp />)!"},
        // UTF-8 whatever the declaration says, and only where a UTF-16 byte-order mark is missing.
        {"UTF-16 without its mark", std::string("<\0r\0/\0>\0", 8),
         "Char 0x0 out of allowed range at line 1, column 2"},
        {"bad UTF-8 in a value", "<r><normal path=\"\xFF\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0x22 0x20 0x73 at line 1, column 18"},
        {"half a character at the end", "<r/>\xC3", "Extra content at the end of the document at line 1, column 5"},
        {"UTF-8 of a surrogate", "<r>\xED\xA0\x80</r>", "Char 0xD800 out of allowed range at line 1, column 4"},
        {"UTF-16 with half a surrogate pair", std::string("\xFF\xFE<\0r\0>\0\0\xD8<\0/\0r\0>\0", 16),
         "Input conversion failed due to input error, bytes 0x00 0xD8 0x3C 0x00 at line 1, column 1"},
        {"UTF-16 ending in half a character", std::string("\xFF\xFE<\0r\0/\0>\0X", 11),
         "The text ends inside a character at line 1, column 5"},
        {"declaration and comment only", "<?xml version=\"1.0\"?>\n<!-- files -->\n", "No document element found"},
        {"text left open", "<r>text", "The document ends inside an element at line 1, column 8"},
        // Entities the document declares are not expanded: a short text could stand for any amount.
        {"entity declared by the document",
         "<!DOCTYPE r [<!ENTITY e \"<normal path='x' size='1' hash='" + kHashA + "'/>\">]><r>&e;</r>",
         "Entity 'e' not defined at line 1, column 103"},
        {"entities that multiply",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>",

         "Entity 'c' not defined at line 1, column 134"},
        {"external DTD", "<!DOCTYPE r SYSTEM \"" + folder + "sized.dtd\">" + unsized, "Invalid size in entry 1"},
        {"external parameter entity", "<!DOCTYPE r [<!ENTITY % d SYSTEM \"" + folder + "sized.dtd\"> %d;]>" + unsized,
         "PEReference: %d; not found at line 1, column " + std::to_string(folder.size() + 50)},
        {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + folder + "entry.xml\">]><r>&e;</r>",
         "Entity 'e' not defined at line 1, column " + std::to_string(folder.size() + 52)},
        // The parser's time and memory stay bounded by the text: no element with more attributes
        // than an entry can have, no nesting deeper than an entry can need.
        {"an element with 65 attributes", "<r>\n" + attributed(62) + "</r>",
         "An element with more than 64 attributes at line 2"},
        {"an element with 200,000 attributes", "<r>" + attributed(200000) + "</r>",
         "An element with more than 64 attributes at line 1"},
        {"many attributes in UTF-16", utf16le("<r>\n\n" + attributed(100) + "</r>"),
         "An element with more than 64 attributes at line 3"},
        {"not well-formed before many attributes", "<r><a></b>" + attributed(100) + "</r>",
         "Opening and ending tag mismatch: a line 1 and b at line 1, column 11"},
        {"nested 17 deep", "<r>" + opened(16) + "</r>", "Elements nested deeper than 16 at line 1, column 51"},
        {"nested a million deep", "<r>" + opened(1000000) + "</r>",
         "Elements nested deeper than 16 at line 1, column 51"},
        {"sizes that overflow",
         "<r><normal path=\"a\" size=\"99999999999999999999\" hash=\"" + kHashA +
             "\"/><normal path=\"b\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid size in entry 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadXml(c.xml);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, c.text);
        EXPECT_EQ(r.boxes[0].caption, "Error in XML file!");
        EXPECT_EQ(r.boxes[0].icon, platform::BoxIcon::Error);
        EXPECT_EQ(Paths(r.files), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(r.own.path, "before.exe");
    }
}

TEST(Manifest, BadDigestsAndTimestampsAreRaised)
{
    struct Case {
        const char* name;
        std::string xml;
        std::string message;
    };
    const std::string h31 = kHashA.substr(0, 31);
    const std::string h33 = kHashA + "0";
    const Case cases[] = {
        {"self digest of 31", "<r><self path=\"L\" hash=\"" + h31 + "\"/></r>", "Invalid hash: " + h31},
        {"self digest of 33", "<r><self path=\"L\" hash=\"" + h33 + "\"/></r>", "Invalid hash: " + h33},
        {"entry digest too short", "<r><normal path=\"x\" size=\"1\" hash=\"" + h31 + "\"/></r>",
         "Invalid hash: " + h31},
        {"entry digest with a bad digit", "<r><normal path=\"x\" size=\"1\" hash=\"g" + h31 + "\"/></r>",
         "Invalid hash: g" + h31},
        // Text among the entries is an entry without attributes; a reference is text even to a blank.
        {"text among the entries", "<r>  text <normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\"/></r>",
         "Invalid hash: "},
        {"character reference among the entries", "<r>&#32;</r>", "Invalid hash: "},
        {"character data section among the entries", "<r><![CDATA[]]></r>", "Invalid hash: "},
        // The timestamp is read before the digest is converted.
        {"bad timestamp and digest", "<r><normal path=\"x\" size=\"1\" hash=\"bad\" timestamp=\"xyz\"/></r>",
         "'0xxyz' is not a valid integer value"},
        // The manifest's text is shown short and printable, however long it is.
        {"long digest", "<r><normal path=\"x\" size=\"1\" hash=\"\xE2\x80\xAE" + std::string(100000, 'a') + "\"/></r>",
         "Invalid hash: \\u202e" + std::string(194, 'a') + "\xE2\x80\xA6"},
        {"long timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"" + std::string(100000, '0') +
             "7FF0000000000000\"/></r>",
         "Invalid timestamp: " + std::string(200, '0') + "\xE2\x80\xA6"},
        {"long timestamp that is no number",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"" + std::string(100000, 'z') +
             "\"/></r>",
         "'0x" + std::string(198, 'z') + "\xE2\x80\xA6' is not a valid integer value"},
        // Timestamps that are not finite numbers.
        {"infinite timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"7FF0000000000000\"/></r>",
         "Invalid timestamp: 7FF0000000000000"},
        {"negative infinite timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"fff0000000000000\"/></r>",
         "Invalid timestamp: fff0000000000000"},
        // Times no publish can make: a quick check would trust every file for ever.
        {"largest double as timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"7FEFFFFFFFFFFFFF\"/></r>",
         "Invalid timestamp: 7FEFFFFFFFFFFFFF"},
        {"timestamp in the year 10000",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"424D7FFA20C00001\"/></r>",
         "Invalid timestamp: 424D7FFA20C00001"},
        {"timestamp before 1970",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"BFF0000000000000\"/></r>",
         "Invalid timestamp: BFF0000000000000"},
        {"NaN timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"7FF8000000000001\"/></r>",
         "Invalid timestamp: 7FF8000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream stream;
        stream.Write(c.xml.data(), c.xml.size());
        stream.Seek(0);
        std::vector<File> files;
        File own;
        try {
            read_manifest(stream, files, own);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

namespace {

// `utf8` (BMP characters only) as UTF-16 with its byte-order mark, in either byte order.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = platform::DecodeUtf8(utf8, i);
        const char high = static_cast<char>(c.code >> 8), low = static_cast<char>(c.code & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
        i += c.length;
    }
    return out;
}

struct Outcome {
    bool ok = false;
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    std::string own;
    std::vector<std::string> boxes;

    bool operator==(const Outcome&) const = default;
};

// The text handed to the reader in the given pieces, as the transfer hands it over.
Outcome ReadInPieces(const std::string& text, const std::vector<std::size_t>& cuts)
{
    testsupport::QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    ManifestReader reader;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        reader.feed(text.data() + at, cut - at);
        at = cut;
    }
    reader.feed(text.data() + at, text.size() - at);
    Outcome o;
    std::vector<File> files;
    File own;
    o.ok = reader.finish(files, own, shown_boxes());
    for (const File& f : files) {
        o.paths.push_back(f.path);
        o.sizes.push_back(f.size);
    }
    o.own = own.path;
    for (const auto& box : platform::TakeRecordedBoxes())
        o.boxes.push_back(box.text);
    return o;
}

}  // namespace

TEST(Manifest, ArrivingInPiecesReadsAsAWhole)
{
    // Cut at every byte: inside the byte-order mark, a multi-byte character, a name, a value, a
    // reference, a line break, the declaration.
    const std::string good = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<files>\r\n"
                             "<self path=\"L\" size=\"9\" hash=\"" +
                             kHashB +
                             "\"/>\r\n"
                             "<normal path=\"Donn\xC3\xA9\x65s/b.txt\" size=\"12\" hash=\"" +
                             kHashA +
                             "\"/>\r\n"
                             "<normal path=\"A &amp; B\" size=\"3\" hash=\"" +
                             kHashA + "\" timestamp=\"401C000000000000\"/>\r\n</files>\r\n";
    const std::string refused = "<r><normal path=\"a\" size=\"1\" hash=\"" + kHashA + "\"/></s>";
    const std::string utf8Good = good.substr(3);
    const std::string texts[] = {good, refused, Utf16(utf8Good, false), Utf16(utf8Good, true)};
    for (const std::string& text : texts) {
        const Outcome whole = ReadInPieces(text, {});
        SCOPED_TRACE(whole.boxes.empty() ? "read" : whole.boxes[0]);
        if (&text != &texts[1]) {
            ASSERT_TRUE(whole.ok);
            EXPECT_EQ(whole.paths, (std::vector<std::string>{"A & B", "Donn\xC3\xA9\x65s\\b.txt"}));
            EXPECT_EQ(whole.own, "L");
        }
        for (std::size_t cut = 0; cut <= text.size(); ++cut)
            ASSERT_EQ(ReadInPieces(text, {cut}), whole) << "cut at byte " << cut;
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < text.size(); ++cut)
            everyByte.push_back(cut);
        EXPECT_EQ(ReadInPieces(text, everyByte), whole);
    }
}

namespace {

// A manifest of `count` entries in no order (or `ordered` as the publisher writes them), every
// path twice with a difference only in letter case or spelling of the separator (the first
// listed is kept), some critical, some once.
std::string LongManifest(std::size_t count, const std::string& entryAt, std::size_t at, bool ordered = false)
{
    std::string xml = "<files><self path=\"L\" size=\"9\" hash=\"" + kHashB + "\"/>";
    for (std::size_t i = 0; i < count; ++i) {
        if (i == at) {
            xml += entryAt;
            continue;
        }
        std::string path;
        if (ordered) {
            char name[32];
            std::snprintf(name, sizeof name, "dir%03zu%sfile%06zu", i / 2000, i % 3 ? "\\" : "/", i / 2);
            path = name;
        } else {
            const std::size_t n = (i * 7919) % count / 2;  // every number twice, out of order
            path = "dir" + std::to_string(n % 97) + (i % 3 ? "\\" : "/") + "File" + std::to_string(n);
        }
        if (i % 5 == 0)
            std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
        xml.append("<").append(i % 50 == 0 ? "critical" : "normal");
        xml.append(" path=\"").append(path).append("\" size=\"").append(std::to_string(i + 1));
        xml.append("\" hash=\"").append(kHashA).append("\"").append(i % 70 == 0 ? " once=\"1\"" : "").append("/>");
    }
    return xml + "</files>";
}

// What the reader must make of it: ordered by sort key, the first listed of equal keys kept.
std::vector<std::pair<std::string, std::int64_t>> Expected(const std::string& xml)
{
    struct Listed {
        std::string key, path;
        std::int64_t size;
    };
    std::vector<Listed> listed;
    for (std::size_t at = xml.find(" path=\"", xml.find("/>")); at != std::string::npos;
         at = xml.find(" path=\"", at + 1)) {
        std::string path = xml.substr(at + 7, xml.find('"', at + 7) - at - 7);
        std::replace(path.begin(), path.end(), '/', '\\');
        const std::size_t sizeAt = xml.find("size=\"", at) + 6;
        listed.push_back({file_sort_key(path), path, std::stoll(xml.substr(sizeAt, xml.find('"', sizeAt) - sizeAt))});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (i == 0 || listed[i].key != listed[i - 1].key)
            entries.emplace_back(listed[i].path, listed[i].size);
    return entries;
}

}  // namespace

TEST(Manifest, LongManifestsReadAsShortOnes)
{
    // Long enough that entries are made on a second thread in many batches, and sorted in two
    // halves; told about its length or not, or told a wrong one.
    for (const bool ordered : {false, true}) {
        const std::string xml = LongManifest(60000, "", std::string::npos, ordered);
        const auto expected = Expected(xml);
        for (const std::int64_t told : {std::int64_t{0}, std::int64_t{8000000}, std::int64_t{1000}}) {
            SCOPED_TRACE(testing::Message() << (ordered ? "in order, " : "") << "told " << told);
            ManifestReader reader;
            reader.expect(told);
            for (std::size_t at = 0; at < xml.size(); at += 16384)
                reader.feed(xml.data() + at, std::min<std::size_t>(16384, xml.size() - at));
            std::vector<File> files;
            File own;
            ASSERT_TRUE(reader.finish(files, own, shown_boxes()));
            EXPECT_EQ(own.path, "L");
            ASSERT_EQ(files.size(), expected.size());
            for (std::size_t i = 0; i < files.size(); ++i) {
                ASSERT_EQ(files[i].path, expected[i].first) << i;
                ASSERT_EQ(files[i].size, expected[i].second) << i;
                ASSERT_EQ(files[i].critical, (files[i].size - 1) % 50 == 0) << i;
                ASSERT_EQ(files[i].once, (files[i].size - 1) % 70 == 0) << i;
            }
        }
    }
}

TEST(Manifest, LongManifestsAreRefusedAsShortOnes)
{
    // The refusing entry lies far into the text, in a later batch than the first.
    const std::string bad = "<normal path=\"..\\evil\" size=\"1\" hash=\"" + kHashA + "\"/>";
    const ReadResult path = ReadXml(LongManifest(20000, bad, 12345));
    EXPECT_FALSE(path.ok);
    ASSERT_EQ(path.boxes.size(), 1u);
    EXPECT_EQ(path.boxes[0].text, "Invalid path in entry 12346: \"..\\evil\"");
    EXPECT_EQ(Paths(path.files), std::vector<std::string>{"keep.txt"});

    // What it refuses with waits for the end of the text, which is refused first, as it would
    // be without that entry.
    const auto unclosed = [](const std::string& xml) { return xml.substr(0, xml.size() - 3); };
    const ReadResult first = ReadXml(unclosed(LongManifest(20000, bad, 12345)));
    std::string good = bad;
    good.replace(good.find(".."), 2, "ok");
    const ReadResult alone = ReadXml(unclosed(LongManifest(20000, good, 12345)));
    ASSERT_EQ(first.boxes.size(), 1u);
    ASSERT_EQ(alone.boxes.size(), 1u);
    EXPECT_EQ(first.boxes[0].text, alone.boxes[0].text);

    try {
        ReadXml(LongManifest(20000, "<normal path=\"x\" size=\"1\" hash=\"bad\"/>", 15000));
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid hash: bad");
    }
}
