// Whole update runs against the real test server (nginx + PHP-FPM) and against bad servers.

#include "RunFixture.h"
#include "launcher/LanguageTexts.h"
#include "platform/core/Files.h"
#include "support/Bytes.h"
#include "support/FaultServer.h"
#include "support/ServerFolder.h"
#include "support/Sockets.h"
#include "support/Subprocess.h"
#include "support/TestServer.h"
#include "support/Wine.h"

#include <algorithm>

using namespace testsupport;
using namespace runtest;
namespace fs = std::filesystem;

namespace {

// A loopback port whose listen queue is full: a connection to it is never completed.
class UnansweredPort {
public:
    UnansweredPort() : listener_(sockets::Listen(0, port_))
    {
        // Never accepted: the first fills the queue, later handshakes get no answer.
        for (sockets::Socket& s : queued_)
            s = sockets::StartConnect(port_);
    }
    ~UnansweredPort()
    {
        for (const sockets::Socket s : queued_)
            sockets::Close(s);
        sockets::Close(listener_);
    }
    int Port() const { return port_; }

private:
    int port_ = 0;
    sockets::Socket listener_;
    sockets::Socket queued_[2] = {sockets::kNone, sockets::kNone};
};

// A manifest path as the status line and the boxes show it: with the system's separator.
std::string Shown(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', platform::kFolderSeparator);
    return path;
}

void ExpectEndOfRun(const RunHarness& h)
{
    EXPECT_TRUE(h.StartBtn.Enabled());
    EXPECT_TRUE(h.FullCheckBtn.Enabled());
    EXPECT_EQ(h.total_progress.Position(), 1);
    EXPECT_EQ(h.total_progress.Max(), 1);
    EXPECT_EQ(h.file_progress.Position(), 1);
    EXPECT_FALSE(h.downloadStatus.Visible());
    const auto calls = h.taskbarImpl.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().isState);
    EXPECT_EQ(calls.back().state, platform::TaskbarState::NoProgress);
    // The full bar of the end, against its own maximum.
    const auto value = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return !c.isState; });
    ASSERT_NE(value, calls.rend());
    EXPECT_EQ(value->completed, value->total);
}

}  // namespace

TEST_F(Run, EmptyManifestOverHttpAndHttps)
{
    WriteFile(server / "files.xml", "<files/>");
    TestServer nginx(server.Path(), {.php = false});
    for (const std::string& address : {nginx.HttpUrl(), nginx.HttpsUrl()}) {
        SCOPED_TRACE(address);
        auto h = Update(address, nginx.CaFile());
        EXPECT_EQ(h->statuses, (std::vector<std::string>{kManifestStatus, kChecking, kUpToDate}));
        EXPECT_EQ(h->codes, (std::vector<std::int64_t>{8, 1, 7}));
        EXPECT_TRUE(boxes.empty());
        ExpectEndOfRun(*h);
        EXPECT_FALSE(h->closeRequested);
        EXPECT_FALSE(DataDat());  // nothing fetched, nothing saved
    }
}

TEST_F(Run, ServersThatCannotBeReached)
{
    WriteFile(server / "files.xml", "<files/>");
    TestServer nginx(server.Path(), {.php = false});
    UnansweredPort unanswered;
    struct Case {
        const char* name;
        std::string address;
        std::string reason;  // in libcurl's words
    };
    const Case cases[] = {
        {"certificate from an unknown authority", nginx.HttpsUrl(), "SSL certificate problem"},
        // A label longer than DNS allows fails in the resolver without any query being sent.
        {"host that does not resolve", "http://" + std::string(64, 'a') + ".test/", "Could not resolve host"},
        {"refused connection", "http://127.0.0.1:" + std::to_string(sockets::UnusedPort()) + "/", "Failed to connect"},
        {"connection never accepted", "http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/",
         "Timeout was reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason == "SSL certificate problem" && UnderWine())
            continue;  // Wine's Schannel accepts a certificate from an unknown authority
        // Only the connection that is never accepted waits for the limit: keep it short.
        connectLimit = std::chrono::seconds(2);
        auto h = Update(c.address);  // the system's certificate store only
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Unable to download...");
        // Why, and the address it was asked at.
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
        EXPECT_TRUE(boxes[0].text.ends_with("\n" + c.address + "files.xml")) << boxes[0].text;
        EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
        EXPECT_EQ(h->statuses.back(), kFailed);
        EXPECT_EQ(h->codes.back(), 3);
        ExpectEndOfRun(*h);
    }
}

TEST_F(Run, ErrorStatusFailsTheManifestTransfer)
{
    TestServer nginx(server.Path(), {.php = false});  // no files.xml: a 404 page
    auto h = Update(nginx.HttpUrl());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unable to download...");
    EXPECT_EQ(boxes[0].text, "HTTP 404\n" + nginx.HttpUrl() + "files.xml");
    EXPECT_EQ(h->statuses.back(), kFailed);
    ExpectEndOfRun(*h);
    EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 404"});

    // A well-formed manifest under an error status is not taken either.
    FaultServer broken(
        [](const FaultServer::Request&) { return FaultServer::Reply{FaultServer::Status(500, "<files/>")}; });
    h = Update(broken.Url());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "HTTP 500\n" + broken.Url() + "files.xml");
    EXPECT_EQ(h->statuses.back(), kFailed);
}

TEST_F(Run, ManifestOverItsLimitIsRefused)
{
    EXPECT_EQ(DownloadSettings{}.manifestLimit, 256 << 20);
    EXPECT_EQ(byte_size_text(kManifestLimit), "256 MiB");
    // A well-formed manifest, only too big; with and without a length announced.
    const std::string manifest = "<files>" + std::string(10000, ' ') + "</files>";
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length");
        FaultServer oversized([&](const FaultServer::Request&) {
            return FaultServer::Reply{announced ? FaultServer::Ok(manifest, "text/xml")
                                                : FaultServer::OkNoLength(manifest)};
        });
        manifestLimit = 4096;
        auto h = Update(oversized.Url());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error in XML file!");
        EXPECT_EQ(boxes[0].text, "files.xml is larger than 4096 bytes: refused.");
        EXPECT_EQ(h->statuses, std::vector<std::string>{kManifestStatus});
        ExpectEndOfRun(*h);
        EXPECT_FALSE(DataDat());
    }
    // At the limit it is read.
    FaultServer atLimit([&](const FaultServer::Request&) { return FaultServer::Reply{FaultServer::Ok(manifest)}; });
    manifestLimit = static_cast<std::int64_t>(manifest.size());
    EXPECT_EQ(Update(atLimit.Url())->statuses.back(), kUpToDate);
    EXPECT_TRUE(boxes.empty());
}

namespace {

// Compresses to more than 9 MiB, so it is fetched on its own.
const std::string& BigContent()
{
    static const std::string big = NoiseBytes(std::size_t{10} * 1024 * 1024, 7);
    return big;
}

std::vector<Published> SampleGame()
{
    return {
        {.path = "game.bin", .content = "the game", .timestamp = 3.0},
        {.path = "data\\maps\\first map.dat", .content = NoiseBytes(300000, 8), .timestamp = 2.0},
        {.path = "data\\Donn\xC3\xA9"
                 "es\\\xD9\x85\xD9\x84\xD9\x81.txt",
         .content = "arabic name",
         .timestamp = 2.0},
        {.path = "data\\big.pak", .content = BigContent(), .timestamp = 1.0},
        {.path = "config\\settings.ini", .content = "defaults", .once = true, .timestamp = 2.0},
        {.path = "anticheat.dll", .content = "guard", .critical = true, .timestamp = 1.0},
        {.path = "empty.txt", .content = "", .timestamp = 1.0},
    };
}

}  // namespace

TEST_F(Run, TheSecondLanguageShowsThePathWhereItsTextSays)
{
    PublishFolder(server.Path(), {{.path = "data\\big.pak", .content = BigContent(), .timestamp = 1.0},
                                  {.path = "a.txt", .content = "small", .timestamp = 1.0}});
    TestServer nginx(server.Path());

    const platform::TStringList arabic = load_language_texts(100, BuiltProgram("resource_probe"));
    auto h = RunHarness::Update(nginx.HttpUrl(), game.Path(), saved, [&](DownloadSettings& s) { s.strings = arabic; });
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
    const std::string downloading = "\xD8\xAA\xD8\xAD\xD9\x85\xD9\x8A\xD9\x84 ";  // text 104 up to its "%s"
    for (const std::string path : {"data\\big.pak", "a.txt"})
        EXPECT_NE(std::find(h->statuses.begin(), h->statuses.end(), downloading + Shown(path)), h->statuses.end())
            << path;
    EXPECT_EQ(h->statuses.back(), arabic.Get(6));
}

TEST_F(Run, UpdatesAnEmptyFolderThenChecksQuicklyThenFetchesOnlyTheChange)
{
    auto files = SampleGame();
    PublishFolder(server.Path(), files);
    TestServer nginx(server.Path());

    auto h = Update(nginx.HttpUrl());
    EXPECT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
    EXPECT_EQ(h->statuses.front(), kManifestStatus);
    EXPECT_EQ(h->statuses.back(), kReady);
    EXPECT_EQ(h->codes.back(), 6);
    EXPECT_NE(std::find(h->statuses.begin(), h->statuses.end(), "Downloading " + Shown("data\\big.pak")),
              h->statuses.end());
    for (const auto& f : files)
        EXPECT_EQ(Md5Hex(Read(CopyPath(f.path).substr(0, CopyPath(f.path).size() - 4))), Md5Hex(f.content)) << f.path;
    EXPECT_EQ(DataDat(), 3.0);
    EXPECT_EQ(saved, 3.0);
    ExpectEndOfRun(*h);
    // The big file alone, everything else in one batch.
    const auto first = nginx.Requests();
    EXPECT_EQ(first,
              (std::vector<std::string>{"GET /files.xml 200", "GET /data/big.pak.bz2 200", "POST /download.php 200"}));

    // Quick check: nothing but the manifest is asked for.
    nginx.ClearRequests();
    h = Update(nginx.HttpUrl());
    EXPECT_EQ(h->statuses.back(), kUpToDate);
    EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 200"});

    // data.dat lost, every file current: the full check fetches nothing and saves the newest
    // timestamp again, so the next start is quick.
    fs::remove(game / "data.dat");
    saved = 0.0;
    nginx.ClearRequests();
    h = Update(nginx.HttpUrl());
    EXPECT_EQ(h->statuses.back(), kUpToDate);
    EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 200"});
    EXPECT_EQ(DataDat(), 3.0);
    EXPECT_EQ(saved, 3.0);

    // One changed file, published later: only it is fetched; the once file keeps the player's edit.
    WriteFile(game / "config/settings.ini", "player's choice");
    files[1].content = "new map";
    files[1].timestamp = 4.0;
    files[4].content = "new defaults";
    files[4].timestamp = 4.0;
    PublishFolder(server.Path(), files);
    nginx.ClearRequests();
    h = Update(nginx.HttpUrl());
    EXPECT_EQ(h->statuses.back(), kReady);
    EXPECT_EQ(Read("data/maps/first map.dat"), "new map");
    EXPECT_EQ(Read("config/settings.ini"), "player's choice");
    EXPECT_EQ(nginx.Requests(), (std::vector<std::string>{"GET /files.xml 200", "POST /download.php 200"}));
    EXPECT_EQ(DataDat(), 4.0);

    // A full check finds a damaged file whatever its timestamp says.
    WriteFile(game / "game.bin", "damaged");
    h = Update(nginx.HttpsUrl(), nginx.CaFile(), true);
    EXPECT_EQ(h->statuses.back(), kReady);
    EXPECT_EQ(Read("game.bin"), "the game");
    EXPECT_EQ(DataDat(), 4.0);  // nothing newer than the saved value was fetched
}

TEST_F(Run, DigestMismatchFailsThePassAndSavesNothing)
{
    auto files = SampleGame();
    files.erase(files.begin() + 3);  // no big file
    PublishFolder(server.Path(), files);
    TestServer nginx(server.Path());
    ASSERT_EQ(Update(nginx.HttpUrl())->statuses.back(), kReady);
    const double before = *DataDat();

    // The server now claims a newer game.bin whose copy does not match its digest.
    files[0].content = "new game";
    files[0].timestamp = 9.0;
    PublishFolder(server.Path(), files);
    WriteFile(server / CopyPath("game.bin"), Bzip2("corrupted on the server"));
    auto h = Update(nginx.HttpUrl());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Hashes mismatch!");
    EXPECT_EQ(boxes[0].caption, "game.bin");
    EXPECT_EQ(h->statuses.back(), kFailed);
    EXPECT_EQ(Read("game.bin"), "the game");  // the last good copy stays
    EXPECT_EQ(DataDat(), before);
    ExpectEndOfRun(*h);
    EXPECT_FALSE(h->closeRequested);

    // Once the server is mended, the next start fetches it.
    PublishFolder(server.Path(), files);
    h = Update(nginx.HttpUrl());
    EXPECT_EQ(h->statuses.back(), kReady);
    EXPECT_EQ(Read("game.bin"), "new game");
    EXPECT_EQ(DataDat(), 9.0);
}

TEST_F(Run, SlashAndBackslashSeparateFoldersAlike)
{
    // The second spelling of x\f is the same entry: only the first one counts.
    const std::vector<Published> files{
        {.path = "x\\f", .content = "first", .timestamp = 2.0},
        {.path = "x/f", .content = "second", .timestamp = 2.0, .copy = false},
        {.path = "y/z/only.txt", .content = "only", .timestamp = 2.0},
    };
    PublishFolder(server.Path(), files);
    TestServer nginx(server.Path());
    auto h = Update(nginx.HttpUrl());
    EXPECT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
    EXPECT_EQ(h->statuses.back(), kReady);
    EXPECT_EQ(Read("x/f"), "first");
    EXPECT_EQ(Read("y/z/only.txt"), "only");

    nginx.ClearRequests();
    h = Update(nginx.HttpUrl(), {}, true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(h->statuses.back(), kUpToDate);
    EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 200"});
}

TEST_F(Run, BatchesAreAlsoLimitedByTheNumberOfNames)
{
    // Seven small files, at most three names a batch: three requests, of three, three and one.
    std::vector<Published> files;
    files.reserve(7);
    for (int i = 0; i < 7; ++i)
        files.push_back({.path = "small\\" + std::to_string(i) + ".txt", .content = "file " + std::to_string(i)});
    PublishFolder(server.Path(), files);
    TestServer nginx(server.Path());

    RunHarness h;
    DownloadSettings s = h.Settings(nginx.HttpUrl(), game.Path());
    s.batchNameLimit = 3;
    h.Run(s);
    boxes = platform::TakeRecordedBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
    EXPECT_EQ(h.statuses.back(), kReady);
    for (const auto& f : files)
        EXPECT_EQ(Read("small/" + f.path.substr(6)), f.content) << f.path;
    EXPECT_EQ(nginx.Requests(), (std::vector<std::string>{"GET /files.xml 200", "POST /download.php 200",
                                                          "POST /download.php 200", "POST /download.php 200"}));
}

TEST_F(Run, ABatchIsSentOnceItsSizesPassTheLimit)
{
    // Copies of about 8, 8 and 4 MiB: the sum passes 18 MiB only with the third, so the one
    // batch holds all three.
    const std::vector<Published> files{
        {.path = "a.pak", .content = NoiseBytes(8 << 20, 41)},
        {.path = "b.pak", .content = NoiseBytes(8 << 20, 42)},
        {.path = "c.pak", .content = NoiseBytes(4 << 20, 43)},
    };
    PublishFolder(server.Path(), files);
    TestServer nginx(server.Path());
    auto h = Update(nginx.HttpUrl());
    EXPECT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
    EXPECT_EQ(h->statuses.back(), kReady);
    for (const auto& f : files)
        EXPECT_EQ(Md5Hex(Read(f.path)), Md5Hex(f.content)) << f.path;
    EXPECT_EQ(nginx.Requests(), (std::vector<std::string>{"GET /files.xml 200", "POST /download.php 200"}));
}

// The batches' name limit is the launcher's side of download.php's: the script refuses more than
// the server limit, and a batch stays far below it.
TEST(BatchNameLimit, AgreesWithDownloadScript)
{
    const std::string script = ReadFile(std::string(VANTMOOR_SOURCE_DIR) + "/server/download.php");
    EXPECT_NE(script.find("const MAX_NAMES = " + std::to_string(kServerNameLimit) + ";"), std::string::npos);
    EXPECT_LE(kBatchNameLimit * 10, kServerNameLimit);
    EXPECT_EQ(DownloadSettings().batchNameLimit, kBatchNameLimit);
}

TEST_F(Run, TemporariesLeftByAKilledRunAreRemoved)
{
    PublishFolder(server.Path(), {{.path = "game.bin", .content = "the game", .timestamp = 1.0},
                                  {.path = "data\\map.dat", .content = "a map", .timestamp = 1.0}});
    TestServer nginx(server.Path());
    const std::vector<std::string> stale{".game.bin.part-Ab3xY9", "data/.map.dat.part-000000"};
    const std::vector<std::string> kept{
        ".game.bin.part-short",        // not six characters
        ".notes.txt.part-Ab3xY9",      // not a file of the game
        "game.bin.part-Ab3xY9",        // no leading dot
        "data/.game.bin.part-Ab3xY9",  // beside no file of that name
    };
    for (const auto& name : stale)
        WriteFile(game / name, "left by a killed run");
    for (const auto& name : kept)
        WriteFile(game / name, "the player's");
    auto h = Update(nginx.HttpUrl());
    EXPECT_EQ(h->statuses.back(), kReady);
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(game / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(Read(name), "the player's") << name;
}

namespace {

// "12 KB/s" -> 12000: the rate a speed text stands for.
double SpeedOf(const std::string& text)
{
    const double value = std::stod(text);
    if (text.ends_with(" MB/s"))
        return value * 1000000;
    if (text.ends_with(" KB/s"))
        return value * 1000;
    return value;
}

}  // namespace

TEST_F(Run, SpeedAndAmountsFollowTheNetwork)
{
    // A server that sends at a fixed rate, slow and fast. Copies of 512 KiB and more are decoded
    // in blocks on several workers: the amounts still follow the bytes as they come.
    struct Row {
        const char* name;
        int rate;  // bytes a second
        std::size_t files, bytesPerFile;
    };
    const Row rows[] = {
        {"100 KB/s", 100000, 4, 100000},
        {"2 MB/s", 2000000, 2, 2500000},
    };
    unsigned seed = 40;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<Published> files;
        for (std::size_t i = 0; i < r.files; ++i) {
            const std::string path = std::string("paced\\") + r.name[0] + std::to_string(i) + ".bin";
            files.push_back({.path = path, .content = NoiseBytes(r.bytesPerFile, seed++), .timestamp = 1.0});
        }
        PublishFolder(server.Path(), files);
        std::int64_t total = 0;
        for (const std::string& copy : Copies(files))
            total += static_cast<std::int64_t>(copy.size());
        TestServer nginx(server.Path(), {.rateLimit = r.rate});

        auto h = Update(nginx.HttpUrl());
        ASSERT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
        ASSERT_EQ(h->statuses.back(), kReady);

        // The pass's amounts: never back, up to the whole, in many small steps. The end of the run
        // then fills the bar as 1 of 1, its position set before its maximum.
        std::vector<std::int64_t> amounts;
        for (const BarValues& v : h->totalSteps)
            if (v.max == total && (amounts.empty() || v.position != amounts.back()))
                amounts.push_back(v.position);
        if (!amounts.empty() && amounts.back() == 1)
            amounts.pop_back();
        ASSERT_FALSE(amounts.empty());
        EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end()));
        EXPECT_EQ(amounts.back(), total);
        EXPECT_GE(amounts.size(), 8u) << "the bar moved in steps of whole copies or blocks";

        // The speeds of the pass: once bytes flow, never 0 and never far from the real rate.
        std::vector<double> speeds;
        for (const auto& [max, text] : h->speeds)
            if (max == total)
                speeds.push_back(SpeedOf(text));
        ASSERT_FALSE(speeds.empty());
        for (const double speed : speeds) {
            EXPECT_GT(speed, r.rate / 4.0);
            EXPECT_LT(speed, r.rate * 4.0);
        }
    }
}

TEST_F(Run, AWebPageInsteadOfTheManifestIsNamedAndTheRunEnds)
{
    // A network's login page answers every address: a well-formed one (whose elements would be
    // entries without digests) and a plain HTML one.
    std::string portal = "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n  <head><title>Hotel Wi-Fi</title></head>\n"
                         "  <body><form action=\"/login\"><p>Welcome! Accept the terms to go on.</p>";
    while (portal.size() < 400)
        portal += "<p>Terms and conditions</p>";
    portal += "</form></body>\n</html>\n";
    const std::string plain = "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Sign in</title>";
    for (const std::string& page : {portal, plain}) {
        SCOPED_TRACE(page.substr(0, 20));
        FaultServer captive(
            [&](const FaultServer::Request&) { return FaultServer::Reply{FaultServer::Ok(page, "text/html")}; });
        auto h = Update(captive.Url());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error in XML file!");
        const std::string& text = boxes[0].text;
        EXPECT_TRUE(text.starts_with("files.xml is a web page, not a manifest:\n\"<")) << text;
        EXPECT_TRUE(text.ends_with("\"\n" + captive.Url() + "files.xml")) << text;
        // On one line, escaped and cut.
        const std::string shown = text.substr(text.find('"') + 1, text.rfind('"') - text.find('"') - 1);
        EXPECT_EQ(shown.find('\n'), std::string::npos);
        if (page.size() > 200) {
            EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;  // "…"
        }
        // As after any failed run: both buttons usable, so that a full check can try again.
        ExpectEndOfRun(*h);
        EXPECT_EQ(h->statuses, std::vector<std::string>{kManifestStatus});
    }
}
