#include "Units/DownloaderThread.h"
#include "Units/Manifest.h"
#include "platform/core/Exception.h"
#include "platform/core/MessageBox.h"
#include "support/QuietBoxes.h"

#include <gtest/gtest.h>

using platform::BoxRecord;

namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";

struct ReadResult {
    bool ok = false;
    FileSet files = make_file_set();
    File own;
    std::vector<BoxRecord> boxes;
};

ReadResult ReadXml(const std::string& xml)
{
    testsupport::QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    ReadResult r;
    // A recognisable entry and own entry show whether a refused manifest left them alone.
    r.files.insert(File(false, false, "keep.txt", kHashA, 1, 0));
    r.own.path = "before.exe";
    platform::TMemoryStream stream;
    stream.Write(xml.data(), xml.size());
    stream.Seek(0);
    r.ok = read_manifest(stream, r.files, r.own);
    r.boxes = platform::TakeRecordedBoxes();
    return r;
}

std::vector<std::string> Paths(const FileSet& set)
{
    std::vector<std::string> out;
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
    auto find = [&](const std::string& p) { return *r.files.find(File(false, false, p, kHashA, 0, 0)); };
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
        // A self element without a path names no launcher build.
        const ReadResult r = ReadXml("<r><self hash=\"" + kHashA + "\"/></r>");
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.own.path.empty());
        EXPECT_EQ(r.own.size, -1);
    }
}

TEST(Manifest, RefusedManifestsShowTheirBoxAndTouchNothing)
{
    struct Case {
        const char* name;
        std::string xml;
        std::string text;
    };
    const Case cases[] = {
        {"not XML", "<files", "Error parsing start element tag"},
        {"mismatched tags", "<a><b></a>", "Start-end tags mismatch"},
        {"empty answer", "", "No document element found"},
        {"nginx error page",
         "<html>\r\n<body>\r\n<center><h1>404 Not "
         "Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
         "Start-end tags mismatch"},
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
        // An entry without a size would end the check at its place; sizes must add up.
        {"no size",
         "<r><normal path=\"a\" size=\"1\" hash=\"" + kHashA + "\"/><normal path=\"b\" hash=\"" + kHashA + "\"/></r>",
         "Invalid size in entry 2"},
        {"size 0", "<r><normal path=\"a\" size=\"0\" hash=\"" + kHashA + "\"/></r>", "Invalid size in entry 1"},
        {"size not a number", "<r><normal path=\"a\" size=\"big\" hash=\"" + kHashA + "\"/></r>",
         "Invalid size in entry 1"},
        {"negative size", "<r><normal path=\"a\" size=\"-5\" hash=\"" + kHashA + "\"/></r>", "Invalid size in entry 1"},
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
        // The timestamp is read before the digest is converted.
        {"bad timestamp and digest", "<r><normal path=\"x\" size=\"1\" hash=\"bad\" timestamp=\"xyz\"/></r>",
         "'0xxyz' is not a valid integer value"},
        // Timestamps that are not finite numbers.
        {"infinite timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"7FF0000000000000\"/></r>",
         "Invalid timestamp: 7FF0000000000000"},
        {"negative infinite timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"fff0000000000000\"/></r>",
         "Invalid timestamp: fff0000000000000"},
        {"NaN timestamp",
         "<r><normal path=\"x\" size=\"1\" hash=\"" + kHashA + "\" timestamp=\"7FF8000000000001\"/></r>",
         "Invalid timestamp: 7FF8000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream stream;
        stream.Write(c.xml.data(), c.xml.size());
        stream.Seek(0);
        FileSet files = make_file_set();
        File own;
        try {
            read_manifest(stream, files, own);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}
