// The build step, the stamper and the pack builder, run as programs on a copy of the launcher
// stand-in (bin/resource_probe, which the build gave the launcher's resources).

#include "support/ResourceFiles.h"
#include "platform/resources/ResourceBundle.h"
#include "skin/PngPack.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using restest::MakePng;
using testsupport::BuiltProgram;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The font file that the build step is expected to embed. Two tests compare the embedded resource
// with it byte for byte, so they need the file installed at exactly this path.
const std::string kFontFile = "/usr/share/fonts/truetype/noto/NotoKufiArabic-Regular.ttf";

// Fixture that gives each test a temporary folder holding its own writable copy of the built
// resource_probe program, named "launcher". The tools can then rewrite that copy without touching
// the build output.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        launcher = (dir / "launcher").string();
        // copy_file throws if the target already exists, so this relies on each fixture's dir
        // starting without a "launcher" file.
        std::filesystem::copy_file(BuiltProgram("resource_probe"), launcher);
    }

    // Runs a built tool by name. The temporary folder is the working directory, so files a tool
    // writes by relative name land inside it. args is taken by value so that the program path can
    // be put in front.
    ProcessResult Tool(const std::string& name, std::vector<std::string> args)
    {
        args.insert(args.begin(), BuiltProgram(name));
        return testsupport::RunProgram(args, {.cwd = dir.Path()});
    }

    // Runs the test's copy of the launcher the same way. Its first argument picks what the probe
    // reports: a string ("str"), a resource ("rc"), its settings ("settings") or a pack image
    // ("pack").
    ProcessResult Launcher(std::vector<std::string> args)
    {
        args.insert(args.begin(), launcher);
        return testsupport::RunProgram(args, {.cwd = dir.Path()});
    }

    // Declared before launcher because SetUp builds launcher's path from it. Every file a test
    // creates or a tool writes lives below it.
    TempDir dir;
    std::string launcher;
};

}  // namespace

// The build step gave the stand-in the launcher's string table and the font its text 0 names.
TEST_F(ToolsTest, BuildStepAppendsTheStringTableAndTheFont)
{
    // The same text is expected under id 11 and id 111, so the second language carries this
    // message untranslated.
    const std::string fileInUse =
        "FILE IN USE!\n\nYour game is running or file is being used by a different application. "
        "Please close the game first and try again!";
    // Spot checks of both languages. Ids 14 and 114 are expected to print nothing; that empty text
    // is the gap that ends each run. Texts 0 and 100 both have the form "resource name|family
    // name".
    const std::pair<int, std::string> texts[] = {
        {0, "NotoKufiArabic|Noto Kufi Arabic"},
        {1, "Checking files, please wait..."},
        {2, "Checking "},
        {4, "Downloading "},
        {5, "Extracting "},
        {11, fileInUse},
        {12, "Path is case-sensitive - try to correct it."},
        {13, "The game is not installed yet: "},
        {14, ""},
        {100, "NotoKufiArabic|Noto Kufi Arabic"},
        {101, "\u0641\u062d\u0635 \u0627\u0644\u0645\u0644\u0641\u0627\u062a"},
        {102, "\u062c\u0627\u0631\u064a \u0627\u0644\u062a\u062d\u0642\u0642 %s"},
        {104, "\u062a\u062d\u0645\u064a\u0644 %s"},
        {111, fileInUse},
        {112, "Path is case-sensitive - try to correct it."},
        {113, "\u0627\u0644\u0644\u0639\u0628\u0629 \u063a\u064a\u0631 \u0645\u062b\u0628\u062a\u0629 "
              "\u0628\u0639\u062f: %s"},
        {114, ""},
    };
    for (const auto& [id, text] : texts) {
        // A missing id still exits 0 with empty output, as ids 14 and 114 show. So the exit code
        // alone cannot tell a present text from an absent one.
        auto result = Launcher({"str", std::to_string(id)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, text) << id;
    }
    // Each language is the run of ids up to the first gap: 14 texts each.
    for (int base : {0, 100}) {
        int count = 0;
        // LoadStr reads the table straight from the file, not through the probe. Counting stops at
        // the first empty text: texts at base..base+13 and none at base+14 give 14. A text placed
        // beyond the gap would not be counted.
        while (!LoadStr(static_cast<std::uint32_t>(base + count), launcher).empty())
            ++count;
        EXPECT_EQ(count, 14) << base;
    }

    const std::string text0 = LoadStr(0, launcher);
    // The part before the first '|' is the resource name of the font. If text 0 held no '|', find
    // would return npos and substr would take the whole text.
    const std::string fontResource = text0.substr(0, text0.find('|'));
    auto font = Launcher({"rc", fontResource});
    ASSERT_EQ(font.exitCode, 0);
    // The resource must be the font file's bytes unchanged, not converted or trimmed.
    EXPECT_EQ(font.out, ReadFile(kFontFile));
}

TEST_F(ToolsTest, StampThenShowAndRun)
{
    // Gives the copy an unusual mode so the check after stamping can show that stamping keeps the
    // permission bits.
    ASSERT_EQ(chmod(launcher.c_str(), 0750), 0);
    auto stamped = Tool("stamp", {launcher, "--address", "https://updates.example.org/vantmoor/", "--run-target",
                                  "system\\game.exe", "--shortcut", "Vantmoor \u0645", "--spare-text", "note",
                                  "--spare-flag", "--link", "discord=https://chat.example.org/v?a=1&b=2", "--link",
                                  "website=HTTP://www.example.org/", "--news", "https://news.example.org/latest"});
    ASSERT_EQ(stamped.exitCode, 0) << stamped.err;

    auto shown = Tool("stamp", {launcher, "--show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // --show prints every link name in a fixed order. The four links not given show their default
    // values, and the forum default is empty. Flags read yes/no here but 1/0 in the launcher's own
    // output below.
    EXPECT_EQ(shown.out, "address: https://updates.example.org/vantmoor/\n"
                         "run-target: system\\game.exe\n"
                         "shortcut: Vantmoor \u0645\n"
                         "no-shortcut: no\n"
                         "spare-text: note\n"
                         "spare-flag: yes\n"
                         "link website: HTTP://www.example.org/\n"
                         "link forum: \n"
                         "link facebook: https://www.facebook.com/vantmoor\n"
                         "link register: https://vantmoor.example.org/?page=register\n"
                         "link discord: https://chat.example.org/v?a=1&b=2\n"
                         "link youtube: https://vantmoor.example.org/youtube/\n"
                         "news: https://news.example.org/latest\n");
    struct stat st {};
    ASSERT_EQ(stat(launcher.c_str(), &st), 0);
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, so the
    // file-type bits in st_mode play no part.
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    // The stamped program reads its settings from itself, and data.dat from the run target's
    // folder below its own.
    WriteFile(dir / "system" / "data.dat", std::string("\0\0\0\0\0\0\x1c\x40", 8));
    // The launcher finds data.dat under "system" because the run target is "system\game.exe". The
    // eight bytes written above are what it reports as saved-timestamp 7. It prints fewer settings
    // than --show and in a different order, with no links or news.
    auto run = Launcher({"settings"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "spare-text: note\n"
                       "address: https://updates.example.org/vantmoor/\n"
                       "shortcut: Vantmoor \u0645\n"
                       "run-target: system\\game.exe\n"
                       "no-shortcut: 0\n"
                       "spare-flag: 1\n"
                       "saved-timestamp: 7\n");
}

TEST_F(ToolsTest, UnstampedLauncherShowsTheBoxAndExitsWith1)
{
    // Without stamped settings the probe does not run on defaults: it writes the error to stderr
    // with an "[error]" prefix and exits 1.
    auto run = Launcher({"settings"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "[error] Error: No settings. Please use Stampel.exe\n");

    auto shown = Tool("stamp", {launcher, "--show"});
    EXPECT_EQ(shown.exitCode, 1);
    // --show on an unstamped file also fails with 1, and its message names the file it examined.
    EXPECT_NE(shown.err.find(launcher), std::string::npos) << shown.err;
}

// Stamps twice with different options. The second stamp must replace the whole settings block, so
// options it leaves out return to their defaults rather than keeping the first stamp's values.
// Every other resource must stay as built.
TEST_F(ToolsTest, StampingAgainReplacesOnlyTheSettings)
{
    // The listing of the unstamped copy. After stamping, the listing must start with exactly these
    // lines.
    auto before = Tool("rcbundle", {launcher, "--list"});
    ASSERT_EQ(before.exitCode, 0);
    ASSERT_EQ(Tool("stamp", {launcher, "--address", "http://a.example/", "--run-target", "a.exe", "--link",
                             "youtube=http://v.example/", "--news", "http://n.example/"})
                  .exitCode,
              0);
    ASSERT_EQ(
        Tool("stamp", {launcher, "--address", "http://b.example/x/", "--run-target", "bin/b.exe", "--no-shortcut"})
            .exitCode,
        0);

    auto shown = Tool("stamp", {launcher, "--show"});
    // The first stamp's youtube link and news address are gone and the shortcut is back to its
    // default, because the second stamp gave none of them.
    EXPECT_EQ(shown.out, "address: http://b.example/x/\n"
                         "run-target: bin/b.exe\n"
                         "shortcut: Vantmoor\n"
                         "no-shortcut: yes\n"
                         "spare-text: \n"
                         "spare-flag: no\n"
                         "link website: https://vantmoor.example.org/\n"
                         "link forum: \n"
                         "link facebook: https://www.facebook.com/vantmoor\n"
                         "link register: https://vantmoor.example.org/?page=register\n"
                         "link discord: https://vantmoor.example.org/discord/\n"
                         "link youtube: https://vantmoor.example.org/youtube/\n"
                         "news: \n");
    auto after = Tool("rcbundle", {launcher, "--list"});
    ASSERT_EQ(after.exitCode, 0);
    // The unstamped listing must be a prefix of the stamped one, so no resource was dropped or
    // reordered by either stamp.
    EXPECT_EQ(after.out.substr(0, before.out.size()), before.out);
    // What follows must start with the RCDATA entry 64832. rfind with position 0 tests for a
    // prefix only.
    EXPECT_EQ(after.out.substr(before.out.size()).rfind("RCDATA 64832 ", 0), 0u) << after.out;
    // FindResource reads the font straight from the stamped file, and text 8 is read through the
    // probe. Both resources must survive two stamps.
    EXPECT_EQ(FindResource(ResourceType::RCData, "NotoKufiArabic", launcher), ReadFile(kFontFile));
    auto text = Launcher({"str", "8"});
    EXPECT_EQ(text.out, "Downloading updates list");
    // Exactly one bundle: the program proper is still the size it was built with.
    EXPECT_EQ(ResourceBundle(launcher).BundleStart(), ResourceBundle(BuiltProgram("resource_probe")).BundleStart());
}

// Each bad command line must fail with its code, 1 for a value that breaks a rule and 2 for a
// malformed command line. It must also print a message containing the given text, and no case may
// change the launcher.
TEST_F(ToolsTest, StampRefusesBadSettingsAndLeavesTheFileAlone)
{
    // Compared only once, after all the cases, so a write by any single case is caught.
    const std::string original = ReadFile(launcher);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--address", "http://h/game", "--run-target", "g.exe"}, 1, "must end with \"/\""},
        {{"--address", "ftp://h/", "--run-target", "g.exe"}, 1, "http:// or https://"},
        {{"--address", "h/", "--run-target", "g.exe"}, 1, "http:// or https://"},
        {{"--address", "http:///", "--run-target", "g.exe"}, 1, "no host"},
        {{"--address", "http://h/", "--run-target", "/usr/bin/game"}, 1, "relative"},
        {{"--address", "http://h/", "--run-target", "\\game.exe"}, 1, "relative"},
        {{"--address", "http://h/", "--run-target", "C:\\game.exe"}, 1, "relative"},
        {{"--address", "http://h/", "--run-target", "a\\..\\..\\game.exe"}, 1, "\"..\""},
        {{"--address", "http://h/", "--run-target", "../game.exe"}, 1, "\"..\""},
        {{"--address", "http://h/", "--run-target", ""}, 1, "empty"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--shortcut", "a/b"}, 1, "shortcut"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--spare-text", "\xff"}, 1, "UTF-8"},
        {{"--run-target", "g.exe"}, 2, "--address"},
        {{"--address", "http://h/"}, 2, "--run-target"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--bogus"}, 2, "--bogus"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--show"}, 2, "--show"},
        {{"--show", "--no-shortcut"}, 2, "--show changes nothing"},
        {{"--address"}, 2, "--address"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "website=ftp://h/"},
         1,
         "the website link must start with http:// or https://"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "youtube=javascript:alert(1)"},
         1,
         "the youtube link must start"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "forum=https:///x"},
         1,
         "the forum link has no host"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "website=http://h/a b"}, 1, "blanks"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "blog=http://h/"}, 2, "--link takes NAME=URL"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "http://h/"}, 2, "--link takes NAME=URL"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--link", "website=http://a/", "--link",
          "website=http://b/"},
         2,
         "given twice"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--news", "file:///etc/passwd"},
         1,
         "the news address must start with http:// or https://"},
        {{"--address", "http://h/", "--run-target", "g.exe", "--news", ""}, 1, "the news address"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Tool puts the program path in front, so after this insert the launcher path is stamp's
        // first argument.
        args.insert(args.begin(), launcher);
        auto result = Tool("stamp", args);
        EXPECT_EQ(result.exitCode, c.code) << c.message;
        // Only a substring of stderr is checked, so the wording around it may change freely.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadFile(launcher), original);

    // A path that does not exist also fails with 1, and the message names that path.
    auto missing = Tool("stamp", {(dir / "nowhere").string(), "--address", "http://h/", "--run-target", "g.exe"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find((dir / "nowhere").string()), std::string::npos) << missing.err;
}

TEST_F(ToolsTest, StampRefusesAFileThatIsNoLauncherAndLeavesItAlone)
{
    // A program without any bundle, one whose bundle lacks the launcher's string table, and a
    // text file.
    const std::string program = (dir / "true").string();
    // A real program with no resource bundle at all.
    std::filesystem::copy_file("/bin/true", program);
    const std::string otherBundle = (dir / "other").string();
    // A file whose bundle holds only one RCDATA resource, so a bundle exists but has no string
    // table.
    restest::WriteBundled(otherBundle, {{ResourceType::RCData, 1, "pictures"}});
    const std::string text = (dir / "notes.txt").string();
    WriteFile(text, "not a program\n");

    for (const std::string& file : {program, otherBundle, text}) {
        SCOPED_TRACE(file);
        const std::string original = ReadFile(file);
        auto result = Tool("stamp", {file, "--address", "http://h/", "--run-target", "g.exe"});
        EXPECT_EQ(result.exitCode, 1);
        // All three files get the same message, so a missing bundle and a bundle without a string
        // table are refused alike.
        EXPECT_EQ(result.err, "stamp: " + file +
                                  " is not a launcher: it carries no launcher resource bundle"
                                  " (string table); nothing was written\n");
        // The refused file must keep its exact bytes.
        EXPECT_EQ(ReadFile(file), original);
    }
}

// Each kind of odd path is tried both with the read-only --show and with a real stamp. Both must
// end with exit 1 and never block.
TEST_F(ToolsTest, StampRefusesWhatIsNoRegularFileWithoutWaiting)
{
    using testsupport::OddFile;
    struct Row {
        const char* name;
        OddFile kind;
        const char* error;  // after "stamp: PATH"
    };
    // A pipe opened for reading would wait for a writer that never comes; a socket cannot be
    // opened at all.
    const Row rows[] = {
        {"pipe", OddFile::Pipe, " is not a regular file; nothing was written\n"},
        {"folder", OddFile::Folder, " is not a regular file; nothing was written\n"},
        {"socket", OddFile::Socket, ": "},
    };
    for (const Row& row : rows) {
        const std::string odd = (dir / row.name).string();
        testsupport::MakeOddFile(odd, row.kind);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{odd, "--show"}, {odd, "--address", "http://h/", "--run-target", "g.exe"}}) {
            SCOPED_TRACE(row.name + std::string(" ") + args[1]);
            const auto result = Tool("stamp", args);
            EXPECT_EQ(result.exitCode, 1) << result.err;
            // For the socket, only the prefix "stamp: cannot open PATH: " is fixed, because the
            // system's reason follows it. For the pipe and the folder the whole message is fixed.
            const std::string error = row.kind == OddFile::Socket ? "stamp: cannot open " + odd : "stamp: " + odd;
            EXPECT_EQ(result.err.rfind(error + row.error, 0), 0u) << result.err;
        }
    }
    // The folder must still be empty, so neither refused run created anything inside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// Builds a pack from four PNGs, two of them under the same id. It bundles the pack into the
// launcher as RCDATA 1, then reads each image back both in this process and through the probe.
TEST_F(ToolsTest, PackBuiltFromPngsGivesBackTheExactBytes)
{
    const std::string background = MakePng(10, 20, 30, 7);
    const std::string up = MakePng(1, 2, 3, 2);
    const std::string first = MakePng(9, 9, 9, 1);
    const std::string second = MakePng(8, 8, 8, 3);
    WriteFile(dir / "bg.png", background);
    WriteFile(dir / "up.png", up);
    WriteFile(dir / "first.png", first);
    WriteFile(dir / "second.png", second);
    const auto pack = (dir / "skin.pack").string();
    // Ids may be negative, as -1 shows. Id 52 is given twice: the later file wins, as the expected
    // list shows, and the tool warns about the id.
    auto built = Tool("pngpack", {pack, "-1=" + (dir / "bg.png").string(), "51=" + (dir / "up.png").string(),
                                  "52=" + (dir / "first.png").string(), "52=" + (dir / "second.png").string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.err.find("warning: id 52"), std::string::npos) << built.err;

    // rcbundle adds the pack to the launcher copy as RCDATA id 1, the id TPngPack is then
    // constructed with.
    auto bundled = Tool("rcbundle", {launcher, "--rcdata", "1=" + pack});
    ASSERT_EQ(bundled.exitCode, 0) << bundled.err;

    TPngPack loaded(1, launcher);
    const std::pair<std::int32_t, std::string> expected[] = {{-1, background}, {51, up}, {52, second}};
    for (const auto& [id, png] : expected) {
        TMemoryStream out;
        loaded.GetImage(id, out);
        const std::string bytes(out.Memory(), static_cast<std::size_t>(out.Size()));
        // The stream may hold bytes after the PNG, so only the first PngLength bytes are compared
        // with the original. The probe's output, by contrast, must equal the whole stream.
        EXPECT_EQ(bytes.substr(0, restest::PngLength(bytes)), png) << id;
        // The same through the program reading its own pack.
        auto run = Launcher({"pack", std::to_string(id)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, bytes) << id;
    }
    // An id not in the pack makes the probe exit 4 with its own message.
    auto absent = Launcher({"pack", "50"});
    EXPECT_EQ(absent.exitCode, 4);
    EXPECT_EQ(absent.err, "No such image!\n");
}

TEST_F(ToolsTest, PackBuilderRefusesWhatIsNotOnePng)
{
    const std::string png = MakePng(1, 1, 1);
    WriteFile(dir / "good.png", png);
    WriteFile(dir / "text.png", "just text, no picture");
    // Cutting 12 bytes removes PNG's closing IEND chunk (length, type and CRC, 4 bytes each),
    // which the tool reports by name.
    WriteFile(dir / "cut.png", png.substr(0, png.size() - 12));
    // A complete PNG followed by extra bytes, which must be refused as data after IEND.
    WriteFile(dir / "tail.png", png + "trailing");
    const auto good = "1=" + (dir / "good.png").string();
    const auto out = (dir / "out.pack").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // 2147483648 is one past the largest int32, the type of pack ids in TPngPack.
    const std::vector<Case> cases = {
        {{out, "1=" + (dir / "text.png").string()}, 1, "not a PNG"},
        {{out, "1=" + (dir / "cut.png").string()}, 1, "IEND"},
        {{out, "1=" + (dir / "tail.png").string()}, 1, "after its IEND"},
        {{out, "1=" + (dir / "absent.png").string()}, 1, "absent.png"},
        {{out, good, "x=" + (dir / "good.png").string()}, 2, "x="},
        {{out, good, "2147483648=" + (dir / "good.png").string()}, 2, "2147483648"},
        {{out, good, (dir / "good.png").string()}, 2, "ID=FILE"},
        {{out}, 2, "no pictures"},
        {{}, 2, "no output"},
    };
    for (const Case& c : cases) {
        auto result = Tool("pngpack", c.args);
        EXPECT_EQ(result.exitCode, c.code) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The output file must not exist after any case, even cases whose earlier pictures were
        // good. The tool therefore checks every input before it writes.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
}

// Each malformed strings file must fail with 1, with a message that names the file and, for the
// first two cases, the line as ":N: ".
TEST_F(ToolsTest, StringTableErrorsNameTheLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"0 \"ok\"\n1 \"no end\n", ":2: "},
        {"0 \"ok\"\n\n# note\n5 \"bad \\q escape\"\n", ":4: "},
        {"3 \"a\"\n3 \"b\"\n", "twice"},
        {"x \"a\"\n", "id"},
        {"4 \"\"\n", "empty"},
        {"4 \"a\" tail\n", "after the closing"},
    };
    const std::string original = ReadFile(launcher);
    for (const auto& [content, message] : cases) {
        WriteFile(dir / "strings.txt", content);
        auto result = Tool("rcbundle", {launcher, "--strings", (dir / "strings.txt").string()});
        EXPECT_EQ(result.exitCode, 1) << content;
        EXPECT_NE(result.err.find("strings.txt"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
    // No failed run may have changed the launcher.
    EXPECT_EQ(ReadFile(launcher), original);
}

TEST_F(ToolsTest, EveryToolHasHelp)
{
    // Each tool takes --help as its only argument, exits 0 and prints its usage to stdout starting
    // with "Usage: ".
    for (const char* tool : {"rcbundle", "stamp", "pngpack"}) {
        auto result = Tool(tool, {"--help"});
        EXPECT_EQ(result.exitCode, 0) << tool;
        EXPECT_EQ(result.out.rfind("Usage: ", 0), 0u) << tool;
    }
}
