// download.php through the real nginx + PHP-FPM pair, driven the way the launcher drives it.

#include "server/Http.h"
#include "support/Bytes.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace testsupport;
using servertest::Fetch;
using servertest::FilesField;
using servertest::HttpResult;
using servertest::JoinNames;
namespace fs = std::filesystem;

namespace {

// Copies need not be real bzip2 data: the script passes bytes through unchanged, and arbitrary
// bytes (all 256 values) show that nothing is altered on the way.
std::string Bytes(std::size_t size, unsigned seed)
{
    // A fixed seed makes each call repeatable, so expected bodies can be rebuilt from the same
    // arguments.
    std::mt19937_64 random(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const uint64_t value = random();
        // The last word copies only what fits: for size 3, min(8, 3) copies three bytes.
        std::memcpy(data.data() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return data;
}

// Manifest names use backslashes; on disk they are folders.
fs::path OnDisk(const fs::path& root, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return root / name;
}

// Serves a temporary folder through the test server; root is declared before server, so it is
// built first and destroyed last.
class DownloadScript : public ::testing::Test {
protected:
    HttpResult Post(const std::string& list) { return PostBody(FilesField(list)); }
    HttpResult PostBody(const std::string& body) { return Fetch(Url(), {.post = body}); }
    std::string Url() const { return server.HttpUrl() + "download.php"; }

    // Writes a copy under root, turning backslashes in the name into nested folders.
    void Publish(const std::string& name, const std::string& bytes) { WriteFile(OnDisk(root.Path(), name), bytes); }

    TempDir root{"vantmoor-published"};
    TestServer server{root.Path()};
};

TEST_F(DownloadScript, StreamsCopiesBackToBackInOrder)
{
    // Only the first four are written; alias is a link and the last entry repeats zeta.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"zeta.bz2", Bytes(70000, 1)},                        // more than one chunk
        {"Data Files\\Ünïcödé Ĳ ω.pak.bz2", Bytes(1000, 2)},  // space, non-ASCII
        {"a\\b\\c\\deep.bz2", Bytes(3, 3)},                   // nested folders
        {"empty.bz2", ""},                                    // nothing to send
        {"alias.bz2", ""},                                    // link inside the folder
        {"zeta.bz2", ""},                                     // asked twice
    };
    for (std::size_t i = 0; i < 4; ++i)
        Publish(copies[i].first, copies[i].second);
    // A relative link that stays inside the published folder, which the script is expected to
    // follow.
    fs::create_symlink("a/b/c/deep.bz2", root / "alias.bz2");

    std::vector<std::string> names;
    names.reserve(copies.size());
    for (const auto& [name, bytes] : copies)
        names.push_back(name);
    // Order of the request: zeta, the Unicode copy, deep, alias (deep's bytes again), empty
    // (nothing), zeta again.
    const std::string expected =
        copies[0].second + copies[1].second + copies[2].second + copies[2].second + copies[0].second;

    // Same request over plain HTTP and over TLS, the latter checked against the test server's CA
    // file.
    for (const std::string& base : {server.HttpUrl(), server.HttpsUrl()}) {
        SCOPED_TRACE(base);
        auto answer = Fetch(base + "download.php", {.post = FilesField(JoinNames(names)), .caFile = server.CaFile()});
        EXPECT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/octet-stream");
        // EXPECT_TRUE with sizes avoids printing binary bodies on failure.
        EXPECT_TRUE(answer.body == expected) << "got " << answer.body.size() << " bytes, expected " << expected.size();
    }
}

// Each copy before the lacking one is sent whole, then "Missing " and the name as asked; nothing
// after it is sent, so after.bz2's text never shows.
TEST_F(DownloadScript, AnswersMissingWhereTheLackingCopyWouldBegin)
{
    const std::string first = Bytes(5000, 4);
    const std::string second = Bytes(100, 5);
    Publish("first.bz2", first);
    Publish("sub\\second.bz2", second);
    Publish("after.bz2", "must not be sent");
    fs::create_directories(root / "sub" / "folder.bz2");
    fs::create_symlink("nowhere.bz2", root / "dangling.bz2");

    struct Case {
        const char* what;
        std::string list;
        std::string expected;
    };
    // A folder by the name, a link to nothing, and a name differing only in letter case all count
    // as missing.
    const Case cases[] = {
        {"first copy lacking", "gone.bz2*first.bz2", "Missing gone.bz2"},
        {"later copy lacking", "first.bz2*sub\\second.bz2*sub\\gone.bz2*after.bz2",
         first + second + "Missing sub\\gone.bz2"},
        {"only a folder by that name", "first.bz2*sub\\folder.bz2*after.bz2", first + "Missing sub\\folder.bz2"},
        {"link to nothing", "dangling.bz2*after.bz2", "Missing dangling.bz2"},
        {"letter case differs", "First.bz2", "Missing First.bz2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = Post(c.list);
        EXPECT_EQ(answer.code, CURLE_OK);
        // On failure only the last 40 bytes are shown, since the body may be binary.
        EXPECT_TRUE(answer.body == c.expected)
            << "got " << answer.body.size() << " bytes, ending "
            << answer.body.substr(answer.body.size() - std::min<std::size_t>(40, answer.body.size()));
    }
}

// A bad name anywhere refuses the whole list with 400 before any copy is sent: neither the good
// copy listed first nor anything outside the folder may appear.
TEST_F(DownloadScript, RefusesTheWholeBatchForABadName)
{
    const std::string good = "GOOD-COPY-BYTES";
    const std::string secret = "SECRET-OUTSIDE-THE-FOLDER";
    Publish("good.bz2", good);
    TempDir outside("vantmoor-outside");
    WriteFile(outside / "secret.bz2", secret);
    WriteFile(outside / "x.bz2", secret);
    fs::create_symlink(outside / "secret.bz2", root / "escape.bz2");
    fs::create_symlink(outside.Path(), root / "outlink");
    // A sibling folder whose name begins with the published folder's name is still outside.
    const fs::path sibling = root.Path().string() + "-sibling";
    WriteFile(sibling / "x.bz2", secret);
    fs::create_symlink(sibling, root / "sibling");

    struct Case {
        const char* what;
        std::string list;
    };
    // Even "a\..\good.bz2", which ends inside the folder, is expected to be refused.
    const Case cases[] = {
        {"absolute with backslash", "good.bz2*\\good.bz2"},
        {"absolute with slash", "good.bz2*" + (outside / "secret.bz2").string()},
        {"parent folder", "good.bz2*..\\x.bz2"},
        {"parent folders deeper", "good.bz2*a\\..\\..\\x.bz2"},
        {"parent folder that stays inside", "good.bz2*a\\..\\good.bz2"},
        {"parent folder with slashes", "good.bz2*a/../../x.bz2"},
        {"link to a sibling folder", "good.bz2*sibling\\x.bz2"},
        {"drive", "good.bz2*C:\\x.bz2"},
        {"colon", "good.bz2*good.bz2:stream.bz2"},
        {"control character", "good.bz2*go\tod.bz2"},
        {"zero byte", std::string("good.bz2*go\0od.bz2", 18)},
        {"delete character", "good.bz2*good\x7f.bz2"},
        {"empty name between", "good.bz2**good.bz2"},
        {"empty name at the end", "good.bz2*"},
        {"empty list", ""},
        {"not a .bz2 copy", "good.bz2*files.xml"},
        {"bad name first", "..\\x.bz2*good.bz2"},
        {"link to a file outside", "good.bz2*escape.bz2"},
        {"link to a folder outside", "good.bz2*outlink\\secret.bz2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = Post(c.list);
        EXPECT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body.find(good), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find(secret), std::string::npos) << answer.body;
        // rfind from position 0 checks that the body starts with "Bad request".
        EXPECT_NE(answer.body.rfind("Bad request", 0), std::string::npos) << answer.body;
    }
    // The sibling is not a TempDir, so it is removed by hand.
    fs::remove_all(sibling);
}

TEST_F(DownloadScript, RefusesMalformedRequests)
{
    Publish("good.bz2", "GOOD");
    // Distinct names: bzip2 sorts long repetitions slowly.
    std::string tooManyNames = "good.bz2";
    // 500000 more names after good.bz2 make 500001, one past the limit.
    for (int i = 0; i < 500000; ++i)
        tooManyNames += "*" + std::to_string(i) + ".bz2";
    // Random bytes do not compress, so this is a real bzip2 field above the 2 MiB limit.
    const std::string bigField = Bzip2(Bytes(std::size_t{2200} * 1024, 6));
    // Guards the premise: random bytes grow slightly under bzip2, so 2200 KiB stays above 2 MiB.
    ASSERT_GT(bigField.size(), 2u * 1024 * 1024);
    // Percent-encodes the binary field so it survives as form data.
    char* escaped = curl_easy_escape(nullptr, bigField.data(), static_cast<int>(bigField.size()));
    const std::string bigBody = std::string("files=") + escaped;
    curl_free(escaped);

    struct Case {
        const char* what;
        // With no body Fetch sends a GET.
        std::optional<std::string> body;  // none: GET
        long status;
    };
    // Only the 9 MiB body gets 413, from the server's body limit; the rest reach the script and
    // get 400.
    const Case cases[] = {
        {"GET", std::nullopt, 400},
        {"no files field", "other=1", 400},
        {"empty field", "files=", 400},
        {"field given as a list", "files[]=x", 400},
        {"field not bzip2", "files=good.bz2", 400},
        {"field cut inside bzip2 data", "files=BZh91AY%26SY%00%00%00%01", 400},
        {"field above 2 MiB", bigBody, 400},
        {"list above 16 MiB once decompressed", FilesField(std::string(std::size_t{17} * 1024 * 1024, 'a')), 400},
        {"more than 500000 names", FilesField(tooManyNames), 400},
        {"body above the server's limit", "files=" + std::string(std::size_t{9} * 1024 * 1024, 'a'), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = Fetch(Url(), {.post = c.body});
        EXPECT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, c.status);
        // No refusal may leak the published copy's bytes.
        EXPECT_EQ(answer.body.find("GOOD"), std::string::npos);
    }
}

TEST_F(DownloadScript, RefusesCopiesThatAddUpPastTheLimit)
{
    // Every listing of a name sends its copy again, so a request of a few KB could ask for
    // terabytes; what one answer may add up to is bounded far above a launcher's batch.
    Publish("good.bz2", "GOOD");
    // One MiB each: 257 listings add up to 257 MiB (269484032 bytes), just past the 268435456-byte
    // limit.
    Publish("mib.bz2", std::string(std::size_t{1024} * 1024, 'm'));
    Publish("huge.bz2", "");
    // The second case asks for 200 MiB twice plus 1 MiB, about 401 MiB, well past the limit.
    fs::resize_file(root / "huge.bz2", std::uintmax_t{200} * 1024 * 1024);  // sparse: costs no disk

    std::string sameCopyOften = "good.bz2";
    for (int i = 0; i < 257; ++i)
        sameCopyOften += "*mib.bz2";
    struct Case {
        const char* what;
        std::string list;
    };
    const Case cases[] = {
        {"one copy listed 257 times", sameCopyOften},
        {"two large copies", "good.bz2*huge.bz2*mib.bz2*huge.bz2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = Post(c.list);
        EXPECT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 400);
        // The limit is checked on the summed sizes before anything is sent, so the body is only
        // the refusal.
        EXPECT_EQ(answer.body, "Bad request: the copies asked for add up to more than 268435456 bytes\n");
    }
}

// At 80 MiB the large copy exceeds PHP-FPM's 64M limit, so only a script that streams it can pass.
TEST_F(DownloadScript, StreamsACopyLargerThanPhpMayHoldInMemory)
{
    // PHP-FPM runs with a 64M memory limit in the test server; a script reading copies whole
    // would fail here.
    const std::string large = Bytes(std::size_t{80} * 1024 * 1024, 7);
    Publish("small1.bz2", "head");
    Publish("big\\large.bz2", large);
    Publish("small2.bz2", "tail");

    auto answer = Post("small1.bz2*big\\large.bz2*small2.bz2");
    EXPECT_EQ(answer.code, CURLE_OK);
    // Four bytes of "head" plus four of "tail" around the large copy.
    ASSERT_EQ(answer.body.size(), large.size() + 8);
    EXPECT_EQ(answer.body.compare(0, 4, "head"), 0);
    // EXPECT_TRUE keeps a failure from printing 80 MiB.
    EXPECT_TRUE(answer.body.compare(4, large.size(), large) == 0);
    EXPECT_EQ(answer.body.compare(4 + large.size(), 4, "tail"), 0);
}

}  // namespace
