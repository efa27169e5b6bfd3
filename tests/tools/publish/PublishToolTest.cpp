// The publish tool run as admins run it, on real folders.

#include "PublishTestSupport.h"

#include "support/Bytes.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using publishtest::Bunzip2;
using testsupport::BuiltProgram;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

namespace {

// One child of the manifest's root. Its attributes are kept as an ordered list so tests can
// compare the full list, order included.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order

    // Returns the value of the first attribute with this name, or an empty string when it is
    // absent, so an absent attribute and an empty one look alike.
    std::string operator[](const std::string& key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return {};
    }
};

std::vector<Element> ReadManifest(const fs::path& file)
{
    pugi::xml_document doc;
    // A load failure is recorded as a failed check, but reading goes on with the empty document
    // and yields an empty list.
    EXPECT_TRUE(doc.load_file(file.c_str())) << file;
    std::vector<Element> elements;
    for (pugi::xml_node node : doc.document_element().children()) {
        Element element{node.name(), {}};
        for (pugi::xml_attribute attribute : node.attributes())
            element.attributes.emplace_back(attribute.name(), attribute.value());
        elements.push_back(element);
    }
    return elements;
}

std::map<std::string, Element> ByPath(const std::vector<Element>& elements)
{
    std::map<std::string, Element> map;
    // Elements without a path share the key "", and a later element with a repeated path replaces
    // the earlier one.
    for (const Element& element : elements)
        map[element["path"]] = element;
    return map;
}

double SecondsOf(const std::string& hex)
{
    // Reads the 16 hex digits of a manifest timestamp and reinterprets those bits as the double
    // they are. stoull throws on text that is not hex.
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(hex, nullptr, 16)));
}

double NowSeconds()
{
    // Wall-clock time in seconds since the epoch, on the same scale as SecondsOf, so the two can
    // be compared.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Identity of a file on disk: a rewrite through temporary + rename changes the inode.
struct Stamp {
    ino_t inode = 0;
    // Seconds and nanoseconds are combined, so a rewrite within the same second still changes the
    // stamp.
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

// Files only: a folder's time moves whenever something inside it is renamed.
std::map<std::string, Stamp> StampsUnder(const fs::path& folder)
{
    std::map<std::string, Stamp> stamps;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory())
            continue;
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // The key is the path relative to the folder, which is how the tests name copies such as
        // "data/big.pak.bz2".
        stamps[entry.path().lexically_relative(folder).string()] =
            Stamp{st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return stamps;
}

// Content that bzip2 cannot shrink much, large enough to cross the tool's read blocks.
std::string Noise(std::size_t size)
{
    std::string bytes(size, '\0');
    // Fixed seed, so every run produces the same bytes.
    std::uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245 + 12345;
        // Takes the top byte of each step, because the low bits of this kind of generator repeat
        // with short periods.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

class PublishTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the game folder is made. The server folder is left for the tool to create.
        fs::create_directories(game);
        WriteFile(script, "<?php // batch script\n");
    }

    ProcessResult Publish(std::vector<std::string> extra = {})
    {
        // Game and server folders are positional, and the script file goes before any extra
        // options.
        std::vector<std::string> args{BuiltProgram("publish"), game.string(), server.string(), "--script",
                                      script.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(args);
    }

    // Declared first because game, server and script are built from it, and members are
    // initialised in declaration order.
    testsupport::TempDir dir{"publish-tool"};
    fs::path game = dir / "game";
    fs::path server = dir / "server";
    fs::path script = dir / "download.php";
};

// A game with the names that tend to break things, flags for every kind of entry and the
// launcher's own build inside the game folder.
class SampleGame : public PublishTool {
protected:
    void SetUp() override
    {
        PublishTool::SetUp();
        for (const auto& [rel, content] : files)
            WriteFile(game / rel, content);
    }

    ProcessResult PublishSample()
    {
        return Publish(
            {"--critical", "*.exe", "--once", "config/*", "--self", (game / "bin/vantmoor-launcher").string()});
    }

    // Ten files, the launcher build among them, which is the "published 10 files" expected.
    // big.pak is 1.5 MiB of noise.
    std::map<std::string, std::string> files{
        {"bin/game.exe", "abc"},
        {"bin/vantmoor-launcher", "launcher build 1"},
        {"empty.dat", ""},
        {"Données/é.txt", "bonjour\n"},
        {"بيانات/ملف.txt", "مرحبا\n"},
        {"My Docs/read me.txt", "spaces\n"},
        {"sound & music/x<y>\"z\".ogg", "ogg"},
        {"config/user.ini", "volume=5\n"},
        {"config/setup.exe", "setup"},
        {"data/big.pak", Noise(std::size_t{1536} * 1024)},
    };
};

TEST_F(SampleGame, FirstPublishWritesManifestAndCopies)
{
    // The clock readings around the run bracket the single timestamp the tool gives every new
    // entry.
    double before = NowSeconds();
    ProcessResult result = PublishSample();
    double after = NowSeconds();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The overlap is only a warning. The expected manifest shows setup.exe as normal with once, so
    // --once wins over --critical.
    EXPECT_NE(result.err.find("'config/setup.exe' matches both --critical and --once"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("published 10 files"), std::string::npos) << result.err;

    // Every copy is one bzip2 stream of the original bytes.
    for (const auto& [rel, content] : files) {
        std::string copy = ReadFile(server / (rel + ".bz2"));
        ASSERT_FALSE(copy.empty()) << rel;
        EXPECT_EQ(Bunzip2(copy), content) << rel;
    }
    EXPECT_EQ(ReadFile(server / "download.php"), ReadFile(script));
    // Two more than the files: the manifest and the script copy. So no temporary or other stray
    // file may remain.
    EXPECT_EQ(StampsUnder(server).size(), files.size() + 2 /* files.xml, download.php */);

    std::string xml = ReadFile(server / "files.xml");
    std::string stampKey = "timestamp=\"";
    // The self element carries no timestamp, so this finds the first file entry's, which every new
    // entry shares.
    size_t at = xml.find(stampKey);
    ASSERT_NE(at, std::string::npos);
    std::string stamp = xml.substr(at + stampKey.size(), 16);
    EXPECT_GE(SecondsOf(stamp), before);
    EXPECT_LE(SecondsOf(stamp), after);

    // The size attribute is the size of the compressed copy, not of the original.
    auto size = [&](const std::string& rel) { return std::to_string(fs::file_size(server / (rel + ".bz2"))); };
    auto entry = [&](const std::string& element, const std::string& rel, const std::string& path,
                     const std::string& tail) {
        return "\t<" + element + " path=\"" + path + "\" size=\"" + size(rel) + "\" hash=\"" +
               testsupport::Md5Hex(files[rel]) + "\" timestamp=\"" + stamp + "\"" + tail + " />\n";
    };
    // Self comes first, then the entries in byte order of their paths. Paths use backslashes, and
    // "&", "<" and '"' are escaped while ">" is not.
    std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n"
        "\t<self path=\"bin\\vantmoor-launcher\" size=\"" +
        size("bin/vantmoor-launcher") + "\" hash=\"" + testsupport::Md5Hex("launcher build 1") + "\" />\n" +
        entry("normal", "Données/é.txt", "Données\\é.txt", "") +
        entry("normal", "My Docs/read me.txt", "My Docs\\read me.txt", "") +
        entry("critical", "bin/game.exe", "bin\\game.exe", "") +
        entry("normal", "config/setup.exe", "config\\setup.exe", " once=\"once\"") +
        entry("normal", "config/user.ini", "config\\user.ini", " once=\"once\"") +
        entry("normal", "data/big.pak", "data\\big.pak", "") + entry("normal", "empty.dat", "empty.dat", "") +
        entry("normal", "sound & music/x<y>\"z\".ogg", "sound &amp; music\\x&lt;y>&quot;z&quot;.ogg", "") +
        entry("normal", "بيانات/ملف.txt", "بيانات\\ملف.txt", "") + "</files>\n";
    EXPECT_EQ(xml, expected);
    // Digests checked against values known from elsewhere, not only against our own MD5.
    EXPECT_NE(xml.find("path=\"bin\\game.exe\" size=\"" + size("bin/game.exe") +
                       "\" hash=\"900150983cd24fb0d6963f7d28e17f72\""),
              std::string::npos);
    EXPECT_NE(xml.find("hash=\"d41d8cd98f00b204e9800998ecf8427e\""), std::string::npos);
}

TEST_F(SampleGame, PublishingAgainChangesNothing)
{
    ASSERT_EQ(PublishSample().exitCode, 0);
    std::string xml = ReadFile(server / "files.xml");
    auto stamps = StampsUnder(server);

    ProcessResult again = PublishSample();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Nothing changed, so nothing is compressed.
    EXPECT_NE(again.err.find("0 compressed, 10 unchanged, 0 removed"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(server / "files.xml"), xml);
    // Inode and modification time must both match, so no file was rewritten, not even with equal
    // bytes.
    EXPECT_EQ(StampsUnder(server), stamps);
}

TEST_F(SampleGame, ChangedFileGetsNewDigestSizeAndLaterTimeAndOnlyItsCopyIsWritten)
{
    ASSERT_EQ(PublishSample().exitCode, 0);
    auto old = ByPath(ReadManifest(server / "files.xml"));
    auto stamps = StampsUnder(server);

    std::string content = "bonjour, tout le monde, et encore une fois bonjour\n";
    WriteFile(game / "Données/é.txt", content);
    ProcessResult result = PublishSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Only the changed file is compressed again.
    EXPECT_NE(result.err.find("1 compressed, 9 unchanged"), std::string::npos) << result.err;

    auto now = ByPath(ReadManifest(server / "files.xml"));
    ASSERT_EQ(now.size(), old.size());
    for (const auto& [path, element] : now) {
        const Element& was = old.at(path);
        if (path != "Données\\é.txt") {
            // Every other entry keeps all its attributes, timestamps included.
            EXPECT_EQ(element.attributes, was.attributes) << path;
            continue;
        }
        EXPECT_EQ(element["hash"], testsupport::Md5Hex(content));
        EXPECT_EQ(element["size"], std::to_string(fs::file_size(server / "Données/é.txt.bz2")));
        EXPECT_NE(element["size"], was["size"]);
        // The new content is longer, so its size differs, and it gets a later timestamp than
        // before.
        EXPECT_GT(SecondsOf(element["timestamp"]), SecondsOf(was["timestamp"]));
    }
    EXPECT_EQ(Bunzip2(ReadFile(server / "Données/é.txt.bz2")), content);

    auto after = StampsUnder(server);
    for (const auto& [rel, stamp] : after) {
        bool rewritten = rel == "Données/é.txt.bz2" || rel == "files.xml";
        // Only the changed copy and files.xml may have a new inode or time.
        EXPECT_EQ(stamp == stamps.at(rel), !rewritten) << rel;
    }
}

TEST_F(SampleGame, DeletedFileLeavesManifestWithItsCopyAndEmptyFolder)
{
    ASSERT_EQ(PublishSample().exitCode, 0);
    auto stamps = StampsUnder(server);

    // Removes a folder whose only file is published.
    fs::remove_all(game / "My Docs");
    ProcessResult result = PublishSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("0 compressed, 9 unchanged, 1 removed"), std::string::npos) << result.err;

    auto now = ByPath(ReadManifest(server / "files.xml"));
    EXPECT_EQ(now.size(), 9u);
    EXPECT_FALSE(now.count("My Docs\\read me.txt"));
    // The copy's folder on the server goes too once it is empty.
    EXPECT_FALSE(fs::exists(server / "My Docs"));
    auto after = StampsUnder(server);
    for (const auto& [rel, stamp] : after) {
        if (rel != "files.xml") {
            // No file other than files.xml may be touched.
            EXPECT_EQ(stamp, stamps.at(rel)) << rel;
        }
    }
}

TEST_F(SampleGame, LostCopyIsMadeAgainWithoutNewTime)
{
    ASSERT_EQ(PublishSample().exitCode, 0);
    std::string xml = ReadFile(server / "files.xml");
    // One copy is missing and another holds wrong bytes; both must be made again, hence "2
    // compressed".
    fs::remove(server / "bin/game.exe.bz2");
    WriteFile(server / "data/big.pak.bz2", "truncated");

    ProcessResult result = PublishSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("2 compressed, 8 unchanged"), std::string::npos) << result.err;
    // The content did not change, so players who have it need not fetch it again.
    EXPECT_EQ(ReadFile(server / "files.xml"), xml);
    EXPECT_EQ(Bunzip2(ReadFile(server / "bin/game.exe.bz2")), "abc");
    EXPECT_EQ(Bunzip2(ReadFile(server / "data/big.pak.bz2")), files["data/big.pak"]);
}

TEST_F(PublishTool, ChangedFileIsNewerThanEveryEarlierTimestampEvenWithTheClockBehind)
{
    WriteFile(game / "a.txt", "a");
    WriteFile(game / "b.txt", "b");
    ASSERT_EQ(Publish().exitCode, 0);
    // As if an earlier publish had run on a machine whose clock was far ahead.
    std::string xml = ReadFile(server / "files.xml");
    std::string future = "4220000000000000";  // 2^35 seconds, past the year 3000
    // Finds the timestamp after a.txt's path. Adding 11 skips `timestamp="` and 16 covers exactly
    // the hex digits.
    size_t at = xml.find("timestamp=\"", xml.find("a.txt")) + 11;
    xml.replace(at, 16, future);
    WriteFile(server / "files.xml", xml);

    WriteFile(game / "b.txt", "b changed");
    ASSERT_EQ(Publish().exitCode, 0);
    auto now = ByPath(ReadManifest(server / "files.xml"));
    // The unchanged file keeps its far-future timestamp.
    EXPECT_EQ(now["a.txt"]["timestamp"], future);
    // The changed file must be later than every earlier timestamp, even though the clock is far
    // behind that one.
    EXPECT_GT(SecondsOf(now["b.txt"]["timestamp"]), SecondsOf(future));
}

TEST_F(PublishTool, EarlierTimestampsNoLauncherAcceptsAreReplacedWithAWord)
{
    struct Row {
        const char* file;
        const char* bits;
    };
    const Row rows[] = {
        {"largest.txt", "7FEFFFFFFFFFFFFF"},      // the largest double
        {"infinite.txt", "7FF0000000000000"},     //
        {"nan.txt", "7FF8000000000001"},          //
        {"before-1970.txt", "BFF0000000000000"},  // -1 s
        {"year-280000.txt", "42A0000000000000"},  // 2^43 s
    };
    WriteFile(game / "kept.txt", "kept");
    for (const Row& row : rows)
        WriteFile(game / row.file, row.file);
    ASSERT_EQ(Publish().exitCode, 0);
    std::string xml = ReadFile(server / "files.xml");
    const std::string kept = ByPath(ReadManifest(server / "files.xml"))["kept.txt"]["timestamp"];
    for (const Row& row : rows)
        xml.replace(xml.find("timestamp=\"", xml.find(row.file)) + 11, 16, row.bits);
    WriteFile(server / "files.xml", xml);

    const double before = NowSeconds();
    const ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const double after = NowSeconds();
    auto now = ByPath(ReadManifest(server / "files.xml"));
    // A valid timestamp is kept as it was.
    EXPECT_EQ(now["kept.txt"]["timestamp"], kept);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_GE(SecondsOf(now[row.file]["timestamp"]), before);
        // Each replaced timestamp becomes the time of this run, so it lies between the clock
        // readings.
        EXPECT_LE(SecondsOf(now[row.file]["timestamp"]), after);
        EXPECT_NE(result.err.find("'" + std::string(row.file) + "' a timestamp no launcher accepts"), std::string::npos)
            << result.err;
    }
}

TEST_F(PublishTool, LauncherOutsideTheGameFolderIsPublishedUnderItsFileName)
{
    WriteFile(game / "game.exe", "game");
    WriteFile(dir / "build/Vantmoor Launcher", "launcher");
    // The launcher build lies outside the game folder.
    ProcessResult result = Publish({"--self", (dir / "build/Vantmoor Launcher").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    auto elements = ReadManifest(server / "files.xml");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].name, "self");
    // self carries exactly path, size and hash, with no timestamp, and its path is the bare file
    // name.
    EXPECT_EQ(elements[0].attributes, (std::vector<std::pair<std::string, std::string>>{
                                          {"path", "Vantmoor Launcher"},
                                          {"size", std::to_string(fs::file_size(server / "Vantmoor Launcher.bz2"))},
                                          {"hash", testsupport::Md5Hex("launcher")}}));
    EXPECT_EQ(Bunzip2(ReadFile(server / "Vantmoor Launcher.bz2")), "launcher");
    // The self element comes first and the game file follows it.
    EXPECT_EQ(elements[1]["path"], "game.exe");
}

TEST_F(PublishTool, LinksAreFollowedOnlyToRegularFilesInsideTheGameFolder)
{
    WriteFile(game / "real.txt", "real");
    WriteFile(game / "sub/f.txt", "f");
    WriteFile(dir / "outside.txt", "secret");
    // A relative link inside the game folder, which is published with its target's content.
    fs::create_symlink("real.txt", game / "link.txt");
    // An absolute link leading out of the game folder, which is skipped.
    fs::create_symlink(dir / "outside.txt", game / "out.txt");
    fs::create_directory_symlink("sub", game / "dirlink");
    fs::create_symlink("nothing", game / "dangling");
    // A FIFO, which is neither a regular file nor a link.
    ASSERT_EQ(::mkfifo((game / "pipe").c_str(), 0644), 0);

    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto now = ByPath(ReadManifest(server / "files.xml"));
    // Three entries: real.txt, sub/f.txt and link.txt.
    EXPECT_EQ(now.size(), 3u);
    EXPECT_TRUE(now.count("real.txt") && now.count("sub\\f.txt"));
    EXPECT_EQ(now["link.txt"]["hash"], testsupport::Md5Hex("real"));
    EXPECT_EQ(Bunzip2(ReadFile(server / "link.txt.bz2")), "real");
    for (std::string skipped : {"'out.txt'", "'dirlink'", "'dangling'", "'pipe'"})
        EXPECT_NE(result.err.find("warning: skipping " + std::string(skipped == "'pipe'" ? "" : "the link ") + skipped),
                  std::string::npos)
            << skipped << "\n"
            << result.err;
    EXPECT_FALSE(fs::exists(server / "out.txt.bz2"));
}

TEST_F(PublishTool, LaunchersOwnFilesAreLeftOutWithAWord)
{
    // A folder the admin also plays from.
    for (const char* kept : {"game.exe", "bin/update.sh", "data.dat.bak", "maps/x.part-Ab12Cd"})
        WriteFile(game / kept, kept);
    // data.dat and launcher.lock are left out in any folder and in any letter case. update.sh and
    // update.bat are left out only at the top, since bin/update.sh is kept. A ".NAME.part-XXXX"
    // file is left out, while the same pattern without the leading dot is kept.
    const std::vector<std::string> launchers = {
        "data.dat",          "launcher.lock",          "update.sh", "update.bat", "bin/Data.dat",
        "bin/launcher.lock", "maps/.a.map.part-Ab12Cd"};
    for (const std::string& own : launchers)
        WriteFile(game / own, "the admin's own");

    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto now = ByPath(ReadManifest(server / "files.xml"));
    EXPECT_EQ(now.size(), 4u);
    EXPECT_TRUE(now.count("game.exe") && now.count("bin\\update.sh") && now.count("data.dat.bak") &&
                now.count("maps\\x.part-Ab12Cd"));
    for (const std::string& own : launchers) {
        EXPECT_NE(result.err.find("warning: leaving out '" + own + "': it is a launcher's "), std::string::npos)
            << own << "\n"
            << result.err;
        EXPECT_FALSE(fs::exists(server / (own + ".bz2"))) << own;
    }
}

TEST_F(PublishTool, ExcludedFilesAreLeftOutEvenWithNamesThatCouldNotBePublished)
{
    WriteFile(game / "game.exe", "game");
    WriteFile(game / "logs/today.log", "log");
    WriteFile(game / "tmp/odd\\name:*", "odd");
    // Excluded files are dropped before names are checked, so "tmp/odd\name:*" does not make the
    // publish fail.
    ProcessResult result = Publish({"--exclude", "*.log", "--exclude", "tmp/*"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto now = ByPath(ReadManifest(server / "files.xml"));
    EXPECT_EQ(now.size(), 1u);
    EXPECT_TRUE(now.count("game.exe"));
    // No server folder is made for a folder whose files were all excluded.
    EXPECT_FALSE(fs::exists(server / "logs"));
}

TEST_F(PublishTool, DamagedEarlierManifestIsReplacedAndLeftoversAreSwept)
{
    WriteFile(game / "a.txt", "a");
    // An earlier manifest cut off mid-element draws a warning, not a refusal, and the publish
    // starts afresh.
    WriteFile(server / "files.xml", "<files><normal path=\"a.txt\"");
    // A leftover ".publish-tmp" file in a subfolder is removed.
    WriteFile(server / "deep/x.bz2.publish-tmp", "half-written");
    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("warning: cannot read '" + (server / "files.xml").string()), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadManifest(server / "files.xml").size(), 1u);
    EXPECT_FALSE(fs::exists(server / "deep/x.bz2.publish-tmp"));
}

TEST_F(PublishTool, EarlierManifestCannotMakeItDeleteOutsideTheServerFolder)
{
    WriteFile(game / "a.txt", "a");
    WriteFile(dir / "victim.bz2", "keep me");
    WriteFile(dir / "other/victim.bz2", "keep me");
    fs::create_directories(server);
    fs::create_directory_symlink(dir / "other", server / "escape");
    // Three entries point outside the server folder: through "..", through an absolute path, and
    // through a link to another folder. Removing them as stale copies would delete the victim
    // files.
    WriteFile(server / "files.xml",
              "<files>"
              "<normal path=\"..\\victim\" size=\"7\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" />"
              "<normal path=\"" +
                  (dir / "victim").string() +
                  "\" size=\"7\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" />"
                  "<normal path=\"escape\\victim\" size=\"7\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" />"
                  "</files>");
    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "victim.bz2"), "keep me");
    EXPECT_EQ(ReadFile(dir / "other/victim.bz2"), "keep me");
    // Only the game's own a.txt remains listed.
    EXPECT_EQ(ReadManifest(server / "files.xml").size(), 1u);
}

TEST_F(PublishTool, FailureHalfwayLeavesTheEarlierPublishAsItWas)
{
    struct Case {
        const char* name;
        std::function<void()> change;  // changes the game and puts an obstacle in the server folder
        std::string obstacle;          // relative to the server folder
        std::string error;
    };
    // Each case makes the second publish fail partway through. files.xml and every earlier copy
    // must then be left exactly as they were.
    const std::vector<Case> cases = {
        {"a file where the copies' folder must go",
         [&] {
             WriteFile(game / "a.txt", "second");
             WriteFile(game / "sub/b.txt", "b");
             WriteFile(server / "sub", "a stray file where the copies' folder must go");
         },
         "sub", "cannot create the folder '" + (server / "sub").string() + "'"},
        // The copy is made, but renaming it into place is refused: the commit step itself fails.
        {"a folder where a new copy must be renamed to",
         [&] {
             WriteFile(game / "c.txt", "c");
             fs::create_directories(server / "c.txt.bz2");
         },
         "c.txt.bz2",
         "cannot rename '" + (server / "c.txt.bz2.publish-tmp").string() + "' to '" + (server / "c.txt.bz2").string() +
             "': Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share the fixture's folders, so each case starts from empty ones.
        fs::remove_all(game);
        fs::remove_all(server);
        WriteFile(game / "a.txt", "first");
        ASSERT_EQ(Publish().exitCode, 0);
        std::string xml = ReadFile(server / "files.xml");
        auto stamps = StampsUnder(server);

        c.change();
        ProcessResult result = Publish({"--jobs", "1"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(server / "files.xml"), xml);
        // The obstacle was made after the first stamps were taken, so it is removed from both
        // maps; erasing an absent key does nothing.
        stamps.erase(c.obstacle);
        auto after = StampsUnder(server);
        after.erase(c.obstacle);
        EXPECT_EQ(after, stamps) << "copies were replaced or temporaries left behind";
        // The earlier copy of a.txt still holds the first content, even though a.txt changed.
        EXPECT_EQ(Bunzip2(ReadFile(server / "a.txt.bz2")), "first");
    }
}

TEST_F(PublishTool, SecondPublishIntoTheSameFolderIsRefusedWhileOneRuns)
{
    WriteFile(game / "a.txt", "a");
    fs::create_directories(server);
    int fd = ::open(server.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Holds an exclusive flock on the server folder itself, which the tool must take as another
    // publish at work.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The tool must give up rather than wait, because the lock is released only after this call
    // returns.
    ProcessResult result = Publish();
    ::close(fd);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("another publish is writing into"), std::string::npos) << result.err;
    // The refused run wrote no manifest.
    EXPECT_FALSE(fs::exists(server / "files.xml"));
}

TEST_F(PublishTool, ProgressStaysShortForManyFiles)
{
    // 300 files spread over six folders of 50 each.
    for (int i = 0; i < 300; ++i)
        WriteFile(game / ("f" + std::to_string(i / 50)) / (std::to_string(i) + ".txt"), std::to_string(i));
    ProcessResult result = Publish({"--jobs", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    size_t lines = std::count(result.err.begin(), result.err.end(), '\n');
    // At most 105 lines of stderr, so progress is not printed once per file.
    EXPECT_LE(lines, 105u) << result.err;
    EXPECT_NE(result.err.find("100% (300 of 300 files"), std::string::npos) << result.err;
    EXPECT_EQ(ReadManifest(server / "files.xml").size(), 300u);
}

TEST(PublishCommandLine, HelpExplainsUsageAndTimestamps)
{
    ProcessResult result = RunProgram({BuiltProgram("publish"), "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Usage: publish GAME_DIR SERVER_DIR"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("seconds since the Unix epoch"), std::string::npos) << result.out;
    // Help goes to stdout only.
    EXPECT_EQ(result.err, "");
}

// Everything but folders: a refused publish may leave an empty server folder, nothing more.
std::set<std::string> FilesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(entry.path().lexically_relative(folder).string());
    return files;
}

struct Refusal {
    std::string what;
    std::function<void(const fs::path& dir)> setup;
    // Also holds the expected exit code and every message stderr must contain.
    std::vector<std::string> args;  // "@" stands for the test's folder
    int exitCode;
    std::vector<std::string> messages;
};

TEST(PublishCommandLine, RefusalsNameTheProblemAndPublishNothing)
{
    // Returns a setup that writes one file under the test folder, with "x" as the default content.
    auto file = [](const std::string& rel, const std::string& content = "x") {
        return [rel, content](const fs::path& dir) { WriteFile(dir / rel, content); };
    };
    auto none = [](const fs::path&) {};
    // Usage errors exit with 2, and problems with the folders or files exit with 1.
    const Refusal refusals[] = {
        {"no arguments", none, {}, 2, {"GAME_DIR and SERVER_DIR are required"}},
        {"unknown option", none, {"@/game", "@/srv", "--frobnicate"}, 2, {"unknown option '--frobnicate'"}},
        {"option without value", none, {"@/game", "@/srv", "--critical"}, 2, {"--critical needs a value"}},
        {"empty glob", none, {"@/game", "@/srv", "--once="}, 2, {"--once needs a non-empty value"}},
        {"bad thread count", none, {"@/game", "@/srv", "--jobs", "0"}, 2, {"--jobs takes a number"}},
        {"third folder", none, {"@/game", "@/srv", "@/more"}, 2, {"too many arguments"}},
        {"game folder missing", none, {"@/nope", "@/srv"}, 1, {"game folder '", "/nope' does not exist"}},
        {"server inside game", file("game/a"), {"@/game", "@/game/srv"}, 1, {"lies inside, the game folder"}},
        {"server is game", file("game/a"), {"@/game", "@/game/."}, 1, {"is, or lies inside, the game folder"}},
        {"game inside server", file("srv/game/a"), {"@/srv/game", "@/srv"}, 1, {"lies inside the server folder"}},
        {"launcher build missing",
         file("game/a"),
         {"@/game", "@/srv", "--self", "@/nope"},
         1,
         {"--self '", "/nope' does not exist"}},
        {"script missing", file("game/a"), {"@/game", "@/srv", "--script", "@/none.php"}, 1, {"--script '"}},
        {"names that cannot be published",
         [](const fs::path& dir) {
             // ok.txt is publishable, but the run is still refused. Each bad name is reported in
             // the same run.
             for (std::string name : {"bad\\name.txt", "sub/c:d", "st*r", "ctl\x01", "ok.txt"})
                 WriteFile(dir / "game" / name, "x");
         },
         {"@/game", "@/srv"},
         1,
         {"'bad\\name.txt': the name holds a backslash", "'sub/c:d': the name holds a colon",
          "'st*r': the name holds an asterisk", "the name holds a control character"}},
        {"paths differing in letter case",
         [](const fs::path& dir) {
             WriteFile(dir / "game/Data/A.txt", "1");
             WriteFile(dir / "game/data/a.txt", "2");
         },
         {"@/game", "@/srv"},
         1,
         {"'Data/A.txt' and 'data/a.txt' differ only in letter case"}},
        {"copy named like a folder",
         [](const fs::path& dir) {
             WriteFile(dir / "game/a", "1");
             WriteFile(dir / "game/a.bz2/b", "2");
         },
         {"@/game", "@/srv"},
         1,
         {"would both be named 'a.bz2'"}},
        {"launcher name its update script cannot quote",
         [](const fs::path& dir) {
             WriteFile(dir / "game/a", "1");
             WriteFile(dir / "R&D launcher", "2");
         },
         {"@/game", "@/srv", "--self", "@/R&D launcher"},
         1,
         {"launcher refuses to update itself"}},
        {"launcher name with an apostrophe, which the launcher refuses",
         [](const fs::path& dir) {
             WriteFile(dir / "game/a", "1");
             WriteFile(dir / "it's", "2");
         },
         {"@/game", "@/srv", "--self", "@/it's"},
         1,
         {"cannot publish it as 'it's': the launcher refuses to update itself from a name holding '"}},
        {"launcher build also in the game folder",
         [](const fs::path& dir) {
             WriteFile(dir / "game/Launcher", "old");
             WriteFile(dir / "Launcher", "new");
         },
         {"@/game", "@/srv", "--self", "@/Launcher"},
         1,
         {"'Launcher' is in the game folder and is also given as --self"}},
    };

    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        testsupport::TempDir dir("publish-refusal");
        refusal.setup(dir.Path());
        std::vector<std::string> args{BuiltProgram("publish")};
        for (std::string arg : refusal.args) {
            // Only a leading "@" is replaced, so "@/game" becomes the test folder followed by
            // "/game".
            if (arg.starts_with("@"))
                arg = dir.Path().string() + arg.substr(1);
            args.push_back(arg);
        }
        // Folders are left out of the snapshot, so a refused run may leave an empty server folder
        // but no file.
        std::set<std::string> before = FilesUnder(dir.Path());
        ProcessResult result = RunProgram(args);
        EXPECT_EQ(result.exitCode, refusal.exitCode) << result.err;
        for (const std::string& message : refusal.messages)
            EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
        EXPECT_EQ(FilesUnder(dir.Path()), before) << "a refused publish wrote files";
    }
}

}  // namespace
