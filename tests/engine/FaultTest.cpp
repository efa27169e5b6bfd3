// Update runs against a server that misbehaves: whatever goes wrong, no good file is lost,
// nothing is written outside the game folder, the timestamp is saved only after a good pass,
// and the next run repairs.

#include "Units/DownloaderThread.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "rules/EntryPath.h"
#include "support/Bytes.h"
#include "support/FaultServer.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/ServerFolder.h"
#include "support/SystemErrors.h"
#include "support/TempDir.h"

#include <bzlib.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Reply = FaultServer::Reply;
using Request = FaultServer::Request;

// The names a batch request asks for, as download.php reads them.
std::vector<std::string> BatchNames(const std::string& body)
{
    const std::string prefix = "files=";
    if (body.compare(0, prefix.size(), prefix) != 0)
        return {};
    int length = 0;
    char* raw = curl_easy_unescape(nullptr, body.data() + prefix.size(), static_cast<int>(body.size() - prefix.size()),
                                   &length);
    std::string packed(raw, static_cast<std::size_t>(length));
    curl_free(raw);
    std::string text(16 << 20, '\0');
    unsigned int textLength = static_cast<unsigned int>(text.size());
    if (BZ2_bzBuffToBuffDecompress(text.data(), &textLength, packed.data(), static_cast<unsigned int>(packed.size()), 0,
                                   0) != BZ_OK)
        return {};
    text.resize(textLength);
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t star = text.find('*');; star = text.find('*', start)) {
        names.push_back(text.substr(start, star == std::string::npos ? std::string::npos : star - start));
        if (star == std::string::npos)
            break;
        start = star + 1;
    }
    return names;
}

// A server that answers like the real one from a map of copies; `fault` may change any reply.
class GameServer {
public:
    using Fault = std::function<void(const Request&, int index, Reply&)>;

    // `served`, when given, holds the copies the server has, where they are out of step with the
    // manifest (a publish under way).
    GameServer(const std::vector<Published>& files, Fault fault = {}, const std::vector<Published>& served = {})
        : fault_(std::move(fault)),
          server_([this](const Request& r) { return Answer(r); })
    {
        manifest_ = ManifestXml(files);
        const auto& source = served.empty() ? files : served;
        const auto copies = Copies(source);
        for (std::size_t i = 0; i < source.size(); ++i)
            copies_["/" + CopyPath(source[i].path)] = copies[i];
    }
    std::string Url() const { return server_.Url(); }
    std::vector<Request> Requests() const { return server_.Requests(); }
    std::uint64_t BytesSent() const { return server_.BytesSent(); }

private:
    Reply Answer(const Request& r)
    {
        Reply reply;
        if (r.target == "/files.xml") {
            reply.bytes = FaultServer::Ok(manifest_, "text/xml");
        } else if (r.method == "POST" && r.target == "/download.php") {
            std::string body;
            for (const auto& name : BatchNames(r.body)) {
                std::string path = "/" + name;
                for (char& c : path)
                    if (c == '\\')
                        c = '/';
                const auto it = copies_.find(path);
                if (it == copies_.end()) {
                    body += "Missing " + name;
                    break;
                }
                body += it->second;
            }
            reply.bytes = FaultServer::Ok(body);
        } else if (const auto it = copies_.find(r.target); it != copies_.end()) {
            reply.bytes = FaultServer::Ok(it->second);
        } else {
            reply.bytes = FaultServer::Status(404, "<html><body>Not Found</body></html>");
        }
        if (fault_)
            fault_(r, count_, reply);
        ++count_;
        return reply;
    }

    Fault fault_;
    std::string manifest_;
    std::map<std::string, std::string> copies_;
    int count_ = 0;
    FaultServer server_;
};

std::vector<Published> MakeVersion(int v)
{
    static const std::string big = NoiseBytes(9 * 1024 * 1024 + 300000, 11);  // fetched on its own
    static const std::string mid = NoiseBytes(200000, 12);
    const std::string tag = "v" + std::to_string(v) + " ";
    return {
        {.path = "big.pak", .content = tag + big, .timestamp = static_cast<double>(v)},
        {.path = "a.txt", .content = tag + "alpha", .timestamp = static_cast<double>(v)},
        {.path = "sub\\b.bin", .content = tag + mid, .timestamp = static_cast<double>(v)},
        {.path = "sub\\c.txt", .content = tag + "gamma", .timestamp = static_cast<double>(v)},
    };
}

// Version 1 is on disk; the server publishes version 2 of every file.
const std::vector<Published>& Version(int v)
{
    static const std::vector<Published> versions[2] = {MakeVersion(1), MakeVersion(2)};
    return versions[v - 1];
}

class Faults : public ::testing::Test {
protected:
    testsupport::QuietBoxes quiet;  // the first member: quiet before SetUp, printing again after TearDown

    void SetUp() override
    {
        platform::TakeRecordedBoxes();
        InstallVersion1();
        cwd = std::make_unique<ScopedCwd>(elsewhere.Path());
    }
    // The game folder as the player had it before the update: version 1, nothing else.
    void InstallVersion1()
    {
        for (const auto& e : fs::directory_iterator(game.Path()))
            fs::remove_all(e.path());
        for (const auto& f : Version(1))
            WriteFile(game / to_native_path(f.path), f.content);
        saved = 1.0;
    }
    void TearDown() override
    {
        cwd.reset();
        EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "the run wrote into the working folder";
    }

    struct Outcome {
        std::vector<std::string> statuses;
        std::vector<platform::BoxRecord> boxes;
        bool closed;
    };

    Outcome Update(const std::string& address)
    {
        const auto h = RunHarness::Update(address, game.Path(), saved, [&](DownloadSettings& s) {
            s.stallTimeout = stallLimit;
            // More decode workers than the machine has processors: copies finish out of order.
            s.decodeWorkers = 4;
        });
        // What the run reported to its view; the boxes the headless backend also recorded go.
        Outcome outcome{h->statuses, h->TakeProblems(), h->closeRequested};
        platform::TakeRecordedBoxes();
        return outcome;
    }

    // Every file holds version 1 or version 2 whole, and nothing else lies in the game folder.
    void ExpectNothingLost()
    {
        const auto v1 = Version(1), v2 = Version(2);
        std::set<std::string> expected;
        for (std::size_t i = 0; i < v1.size(); ++i) {
            const std::string on = ReadFile(game / to_native_path(v1[i].path));
            EXPECT_TRUE(on == v1[i].content || on == v2[i].content) << v1[i].path << " holds neither version";
            expected.insert(to_native_path(v1[i].path));
            expected.insert("sub");
        }
        for (const auto& e : fs::recursive_directory_iterator(game.Path()))
            EXPECT_TRUE(expected.count(fs::relative(e.path(), game.Path()).generic_string())) << "stray " << e.path();
        EXPECT_FALSE(fs::exists(game / "data.dat"));
    }

    void ExpectRepairedByTheNextRun()
    {
        GameServer good(Version(2));
        const Outcome o = Update(good.Url());
        EXPECT_EQ(o.statuses.back(), "You may start the game");
        for (const auto& b : o.boxes)
            ADD_FAILURE() << "box while repairing: " << b.caption << ": " << b.text.substr(0, 200);
        for (const auto& f : Version(2))
            EXPECT_EQ(Md5Hex(ReadFile(game / to_native_path(f.path))), Md5Hex(f.content)) << f.path;
        EXPECT_EQ(saved, 2.0);
    }

    TempDir game{"vantmoor-game"};  // the launcher's folder
    TempDir elsewhere{"vantmoor-cwd"};
    std::unique_ptr<ScopedCwd> cwd;
    double saved = 1.0;
    std::chrono::seconds stallLimit{60};
};

bool IsBatch(const Request& r)
{
    return r.method == "POST";
}

// A box may show what a server sent, but only as short, printable text: no control character
// but the line break, UTF-8 only.
void ExpectPrintable(const platform::BoxRecord& box)
{
    for (const std::string& text : {box.text, box.caption}) {
        EXPECT_LE(text.size(), 1000u) << box.caption;
        std::string lines = text;
        std::replace(lines.begin(), lines.end(), '\n', ' ');
        EXPECT_EQ(platform::PrintableText(lines), lines) << box.caption << ": " << text.substr(0, 300);
    }
}

}  // namespace

TEST_F(Faults, BrokenAnswersLoseNothing)
{
    struct Case {
        const char* name;
        GameServer::Fault fault;
        std::string boxCaption;    // of a box
        std::string reason;        // in the last box's text
        std::size_t boxCount = 0;  // when not 0, how many boxes the run showed
    };
    const Case cases[] = {
        {"big file cut mid-stream",
         [](const Request& r, int, Reply& a) {
             if (r.target == "/big.pak.bz2")
                 a.cutAfter = a.bytes.size() / 2;
         },
         "Unable to download...", "big.pak\ntransfer closed with "},
        {"batch reset mid-stream",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r)) {
                 a.cutAfter = a.bytes.size() - 1000;
                 a.end = Reply::End::Reset;
             }
         },
         "Unable to download...", "\nRecv failure: Connection reset by peer\n"},
        {"error page instead of the big file",
         [](const Request& r, int, Reply& a) {
             if (r.target == "/big.pak.bz2")
                 a.bytes = FaultServer::Status(500, "<h1>Internal error</h1>");
         },
         "Unable to download...", "big.pak\nHTTP 500\n"},
        {"corrupt bzip2 data in a batch",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r)) {
                 for (std::size_t i = a.bytes.size() - 5000; i < a.bytes.size() - 4000; ++i)
                     a.bytes[i] ^= 0x5A;
             }
         },
         "BZ_Error: -4", ""},
        {"bytes after the last expected copy",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r))
                 a.bytes = FaultServer::Ok(a.bytes.substr(a.bytes.find("\r\n\r\n") + 4) + Bzip2("extra"));
         },
         "BZ_Error: -2", ""},
        {"big file ends early without a length",
         [](const Request& r, int, Reply& a) {
             if (r.target == "/big.pak.bz2") {
                 std::string body = a.bytes.substr(a.bytes.find("\r\n\r\n") + 4);
                 a.bytes = FaultServer::OkNoLength(body.substr(0, body.size() - 30));
             }
         },
         "Unable to download...", "big.pak\n", 1},  // the pass ends there; nothing is decoded as the rest of it
        // Ends cleanly but early: not every file of the batch arrived.
        {"batch ends early without error",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r)) {
                 std::string body = a.bytes.substr(a.bytes.find("\r\n\r\n") + 4);
                 a.bytes = FaultServer::OkNoLength(body.substr(0, body.size() - 30));
             }
         },
         "Unable to download...", "The answer ended before every file had arrived\n"},
        {"404 page instead of a batch",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r))
                 a.bytes = FaultServer::Status(404, "<h1>Not here</h1>");
         },
         "Unable to download...", "a.txt\nHTTP 404\n"},
        {"redirect instead of the big file",
         [](const Request& r, int, Reply& a) {
             if (r.target == "/big.pak.bz2")
                 a.bytes = "HTTP/1.1 302 Found\r\nLocation: http://example.org/\r\nContent-Length: 0\r\nConnection: "
                           "close\r\n\r\n";
         },
         "Unable to download...", "big.pak\nHTTP 302\n"},
        // A text that is not "Missing": shown, without the hint about the path's spelling.
        {"server text instead of a batch",
         [](const Request& r, int, Reply& a) {
             if (IsBatch(r))
                 a.bytes = FaultServer::Ok("Server busy");
         },
         "Unable to download...", "a.txt\nServer busy\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).find("reset") != std::string::npos && !FaultServer::ResetsReachClients())
            continue;  // under Wine the reset arrives as an orderly end: the cut rows cover that
        InstallVersion1();
        {
            GameServer bad(Version(2), c.fault);
            const Outcome o = Update(bad.Url());
            EXPECT_TRUE(o.closed);
            EXPECT_EQ(o.statuses.back(), "Could not update files");
            ASSERT_FALSE(o.boxes.empty());
            EXPECT_EQ(o.boxes.back().caption, "Unable to download...");
            EXPECT_TRUE(std::any_of(o.boxes.begin(), o.boxes.end(), [&](const platform::BoxRecord& b) {
                return b.caption == c.boxCaption;
            })) << c.boxCaption;
            EXPECT_NE(o.boxes.back().text.find(c.reason), std::string::npos) << o.boxes.back().text;
            EXPECT_EQ(o.boxes.back().text.find("Path is case-sensitive"), std::string::npos);
            for (const auto& box : o.boxes)
                ExpectPrintable(box);
            if (c.boxCount) {
                EXPECT_EQ(o.boxes.size(), c.boxCount);
            }
            EXPECT_EQ(saved, 1.0);
        }
        ExpectNothingLost();
        ExpectRepairedByTheNextRun();
    }
}

TEST_F(Faults, MissingFilesAreAskedForOnceMore)
{
    // "Missing" for the first file of the batch, then the same again: the box names the bare path.
    {
        int batches = 0;
        GameServer bad(Version(2), [&](const Request& r, int, Reply& a) {
            if (IsBatch(r)) {
                ++batches;
                a.bytes = FaultServer::Ok("Missing " + BatchNames(r.body).front());
            }
        });
        const Outcome o = Update(bad.Url());
        EXPECT_EQ(batches, 2);
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, "a.txt\nPath is case-sensitive - try to correct it.");
        EXPECT_EQ(o.boxes[0].caption, "Unable to download...");
        EXPECT_TRUE(o.closed);
        ExpectNothingLost();
    }
    // A later file is missing the first time only: the files before it are kept, and the batch
    // is sent again from it.
    {
        std::vector<std::vector<std::string>> asked;
        GameServer flaky(Version(2), [&](const Request& r, int, Reply& a) {
            if (!IsBatch(r))
                return;
            const auto names = BatchNames(r.body);
            asked.push_back(names);
            if (asked.size() == 1) {
                std::string body;
                for (const auto& f : Version(2))
                    if (f.path == "a.txt" || f.path == "sub\\b.bin")
                        body += Bzip2(f.content);
                a.bytes = FaultServer::Ok(body + "Missing sub\\c.txt.bz2");
            }
        });
        const Outcome o = Update(flaky.Url());
        EXPECT_TRUE(o.boxes.empty());
        EXPECT_EQ(o.statuses.back(), "You may start the game");
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], (std::vector<std::string>{"a.txt.bz2", "sub\\b.bin.bz2", "sub\\c.txt.bz2"}));
        EXPECT_EQ(asked[1], std::vector<std::string>{"sub\\c.txt.bz2"});
        for (const auto& f : Version(2))
            EXPECT_EQ(Md5Hex(ReadFile(game / to_native_path(f.path))), Md5Hex(f.content)) << f.path;
        EXPECT_EQ(saved, 2.0);
    }
}

TEST_F(Faults, ServerTextIsShownShortAndAsText)
{
    struct Row {
        const char* name;
        std::string answer;
        std::string shown;  // a whole line of the box
    };
    const std::string flood(5000, 'x');
    const std::string ellipsis = "\xE2\x80\xA6";
    const Row rows[] = {
        // A "Missing" answer that would retitle the terminal and clear it, followed by a flood.
        {"Missing", "Missing \x1b]0;owned\x07\x1b[2J" + flood + ".bz2",
         "\\x1b]0;owned\\x07\\x1b[2J" + std::string(platform::kServerTextShown - 23, 'x') + ellipsis},
        // Any other text, with a mark that would show the rest of the line reversed.
        {"any other text", "Busy \xE2\x80\xAE" + flood,
         "Busy \\u202e" + std::string(platform::kServerTextShown - 11, 'x') + ellipsis},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameServer hostile(Version(2), [&](const Request& r, int, Reply& a) {
            if (IsBatch(r))
                a.bytes = FaultServer::Ok(row.answer);
        });
        const Outcome o = Update(hostile.Url());
        ASSERT_EQ(o.boxes.size(), 1u);
        const std::string text = "\n" + o.boxes[0].text + "\n";
        EXPECT_NE(text.find("\n" + row.shown + "\n"), std::string::npos) << text.substr(0, 600);
        ExpectPrintable(o.boxes[0]);
        EXPECT_TRUE(o.closed);
        ExpectNothingLost();
    }
}

TEST_F(Faults, TargetsAndFoldersThatCannotBeWritten)
{
    // A folder where the first file of the pass belongs (tests run as root, so permissions
    // would not stop the write).
    fs::remove(game / "big.pak");
    fs::create_directories(game / "big.pak");
    {
        GameServer server(Version(2));
        const Outcome o = Update(server.Url());
        ASSERT_FALSE(o.boxes.empty());
        // The game folder as the run was given it, then the entry's path with "/".
        EXPECT_EQ(o.boxes[0].text, game.Path().string() + "/big.pak\n" + platform::ErrorText(FolderAsFileError()));
        EXPECT_EQ(o.boxes[0].caption, std::to_string(FolderAsFileError()));
        EXPECT_TRUE(o.closed);
        EXPECT_TRUE(fs::is_directory(game / "big.pak"));
        EXPECT_EQ(ReadFile(game / "a.txt"), Version(1)[1].content);
    }
    fs::remove(game / "big.pak");

    // A file where a folder must be made.
    fs::remove_all(game / "sub");
    WriteFile(game / "sub", "not a folder");
    {
        GameServer server(Version(2));
        const Outcome o = Update(server.Url());
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0].text, game.Path().string() + "/sub\n" + platform::ErrorText(FileInTheWayError()));
        EXPECT_EQ(o.boxes[0].caption, std::to_string(FileInTheWayError()));
        EXPECT_TRUE(o.closed);
        EXPECT_EQ(server.Requests().size(), 1u);  // nothing but the manifest was asked for
        EXPECT_EQ(ReadFile(game / "sub"), "not a folder");
    }
}

TEST_F(Faults, StalledAnswersEndAtTheirLimit)
{
    // The server stops sending, or never starts, and holds the connection far longer than the
    // limit: the transfer fails like a cut one, with libcurl's words for the limit.
    const auto stall = [](Reply& a, std::size_t keep) {
        a.cutAfter = keep;
        a.end = Reply::End::Stall;
        a.stall = std::chrono::seconds(120);
    };
    struct Case {
        const char* name;
        GameServer::Fault fault;
        bool manifest;
    };
    const Case cases[] = {
        {"files.xml accepted, never answered",
         [&](const Request& r, int, Reply& a) {
             if (r.target == "/files.xml")
                 stall(a, 0);
         },
         true},
        {"big file stops mid-stream",
         [&](const Request& r, int, Reply& a) {
             if (r.target == "/big.pak.bz2")
                 stall(a, a.bytes.size() / 2);
         },
         false},
        {"batch stops mid-stream",
         [&](const Request& r, int, Reply& a) {
             if (IsBatch(r))
                 stall(a, a.bytes.size() - 1000);
         },
         false},
    };
    stallLimit = std::chrono::seconds(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallVersion1();
        {
            GameServer bad(Version(2), c.fault);
            const Outcome o = Update(bad.Url());
            EXPECT_EQ(o.closed, !c.manifest);
            EXPECT_EQ(o.statuses.back(), "Could not update files");
            ASSERT_FALSE(o.boxes.empty());
            const platform::BoxRecord& box = o.boxes.back();
            EXPECT_EQ(box.caption, "Unable to download...");
            EXPECT_NE(box.text.find("Operation too slow"), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(bad.Url()), std::string::npos) << box.text;
            EXPECT_EQ(box.text.find("Path is case-sensitive"), std::string::npos) << box.text;
            EXPECT_EQ(saved, 1.0);
        }
        ExpectNothingLost();
    }
}

TEST_F(Faults, WrongSizesInTheManifestAreOnlyHints)
{
    // Each copy ends where its bzip2 stream ends, whatever size the manifest gives it: a batch
    // and a big file whose sizes are too small and too large are installed all the same.
    struct Row {
        const char* name;
        std::function<bool(const Published&)> which;
        std::int64_t error;
    };
    const auto small = [](const Published& f) { return f.path != "big.pak"; };
    const auto big = [](const Published& f) { return f.path == "big.pak"; };
    const Row rows[] = {
        {"batch, sizes too small", small, -20},
        {"batch, sizes too large", small, 1000},
        {"big file, size too small", big, -100000},
        {"big file, size too large", big, 100000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstallVersion1();
        std::vector<Published> published = Version(2);
        for (auto& f : published)
            if (row.which(f))
                f.sizeError = row.error;
        GameServer server(published);
        const Outcome o = Update(server.Url());
        for (const auto& b : o.boxes)
            ADD_FAILURE() << "box: " << b.caption << ": " << b.text.substr(0, 200);
        EXPECT_EQ(o.statuses.back(), "You may start the game");
        for (const auto& f : Version(2))
            EXPECT_EQ(Md5Hex(ReadFile(game / to_native_path(f.path))), Md5Hex(f.content)) << f.path;
        EXPECT_EQ(saved, 2.0);
        const auto requests = server.Requests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), IsBatch), 1);
    }
}

TEST_F(Faults, AnswersThatGoOnCostBoundedBytes)
{
    std::int64_t gameBytes = 0;
    for (const auto& copy : Copies(Version(2)))
        gameBytes += static_cast<std::int64_t>(copy.size());
    // A batch answer that never ends: a bzip2 header, then junk for ever. The transfer ends as
    // soon as the copy fails, long before any limit of time.
    {
        GameServer endless(Version(2), [](const Request& r, int, Reply& a) {
            if (IsBatch(r)) {
                a.bytes = FaultServer::OkNoLength("BZh9");
                a.repeat = NoiseBytes(65536, 21);
            }
        });
        const Outcome o = Update(endless.Url());
        EXPECT_TRUE(o.closed);
        EXPECT_EQ(o.statuses.back(), "Could not update files");
        ASSERT_FALSE(o.boxes.empty());
        EXPECT_EQ(o.boxes.back().caption, "Unable to download...");
        EXPECT_LE(endless.BytesSent(), static_cast<std::uint64_t>(3 * gameBytes));
        ExpectNothingLost();
    }
}

TEST_F(Faults, CopiesOutOfStepWithTheManifestCostTheGameOnce)
{
    // A publish under way: the manifest lists 200 files whose copies on the server are other
    // ones, of other sizes. Every copy fails its digest, each is fetched once, and the run's
    // traffic stays within about twice the game.
    std::vector<Published> listed, served;
    for (int i = 0; i < 200; ++i) {
        const std::string path = "many\\f" + std::to_string(i) + ".dat";
        listed.push_back({.path = path, .content = NoiseBytes(20000, 100 + i), .timestamp = 2.0});
        served.push_back({.path = path, .content = NoiseBytes(21000 + 37 * i, 400 + i), .timestamp = 2.0});
    }
    std::int64_t gameBytes = 0;
    for (const auto& copy : Copies(served))
        gameBytes += static_cast<std::int64_t>(copy.size());
    GameServer server(listed, {}, served);
    const Outcome o = Update(server.Url());
    EXPECT_EQ(o.statuses.back(), "Could not update files");
    EXPECT_EQ(std::count_if(o.boxes.begin(), o.boxes.end(),
                            [](const platform::BoxRecord& b) { return b.text == "Hashes mismatch!"; }),
              200);
    EXPECT_LE(server.BytesSent(), static_cast<std::uint64_t>(2 * gameBytes + (1 << 20)));
    EXPECT_EQ(saved, 1.0);
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(fs::exists(game / "many" / ("f" + std::to_string(i) + ".dat")));
}
