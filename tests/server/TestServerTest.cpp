/*
 * Checks the TestServer helper from the outside over libcurl: files served over HTTP and over
 * HTTPS verified against the server's own CA, error responses delivered as ordinary bodies, the
 * request log and how it clears, and refusal of a root that does not exist. Each test builds a
 * TempDir root, starts a server on it and fetches from it. The server stops when it goes out of
 * scope.
 */
#include "server/Http.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace testsupport;
using servertest::Fetch;
using servertest::HttpOptions;

namespace {

TEST(TestServer, ServesFilesOverHttpAndVerifiedHttps)
{
    TempDir root;
    WriteFile(root / "files.xml", "<files/>");
    // The 7-byte length is given explicitly so the NUL and the bytes after it stay in the content.
    // The spaces in the path are exercised through the percent-encoded URL below.
    WriteFile(root / "Data Files" / "a b.bz2", std::string("BZh9\0\x01\xff", 7));
    TestServer server(root.Path(), {.php = false});

    // Both addresses get the same checks. caFile is passed for HTTP as well, where libcurl has no
    // use for it.
    for (const std::string& base : {server.HttpUrl(), server.HttpsUrl()}) {
        SCOPED_TRACE(base);
        auto manifest = Fetch(base + "files.xml", {.caFile = server.CaFile()});
        EXPECT_EQ(manifest.code, CURLE_OK);
        EXPECT_EQ(manifest.status, 200);
        EXPECT_EQ(manifest.body, "<files/>");

        // %20 in the URL maps to the spaces in "Data Files/a b.bz2" on disk.
        auto copy = Fetch(base + "Data%20Files/a%20b.bz2", {.caFile = server.CaFile()});
        EXPECT_EQ(copy.status, 200);
        EXPECT_EQ(copy.body, std::string("BZh9\0\x01\xff", 7));
    }

    // The certificate also names the address, not only "localhost".
    std::string byAddress = server.HttpsUrl();
    // 9 is the length of "localhost". The rewritten URL verifies only if the certificate also
    // lists 127.0.0.1.
    byAddress.replace(byAddress.find("localhost"), 9, "127.0.0.1");
    EXPECT_EQ(Fetch(byAddress + "files.xml", {.caFile = server.CaFile()}).body, "<files/>");

    // The CA is made for the test run and trusted by nothing else.
    auto untrusted = Fetch(server.HttpsUrl() + "files.xml");
    // Without caFile, libcurl checks the chain against its default store and rejects it before any
    // body is read.
    EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(untrusted.code);
    EXPECT_TRUE(untrusted.body.empty());
}

TEST(TestServer, ErrorPagesArriveAsData)
{
    TempDir root;
    TestServer server(root.Path(), {.php = false});

    auto missing = Fetch(server.HttpUrl() + "no/such/file.bz2");
    // Fetch sets no fail-on-error option, so a 404 is still CURLE_OK, with the error page as its
    // body.
    EXPECT_EQ(missing.code, CURLE_OK);
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("404"), std::string::npos);

    // Without PHP no script is placed and .php addresses are refused, never served as source.
    EXPECT_FALSE(std::filesystem::exists(root / "download.php"));
    // With PHP off, a POST to a script address must be refused rather than return the file as
    // text.
    auto script = Fetch(server.HttpUrl() + "download.php", {.post = "files=x"});
    EXPECT_EQ(script.status, 403);
}

TEST(TestServer, RequestsListsWhatWasAskedAndClears)
{
    TempDir root;
    WriteFile(root / "files.xml", "<files/>");
    {
        // With the default options, PHP is on, yet the root must stay free of a download.php.
        TestServer server(root.Path());
        EXPECT_FALSE(std::filesystem::exists(root / "download.php"));  // PHP-FPM runs its own copy
        EXPECT_TRUE(server.Requests().empty());

        Fetch(server.HttpUrl() + "files.xml");
        Fetch(server.HttpsUrl() + "Data%20Files/gone.bz2", {.caFile = server.CaFile()});
        Fetch(server.HttpUrl() + "download.php", {.post = "other=1"});
        // One entry per request, in order, as "method target status". The target is kept as sent,
        // still percent-encoded, and a POST without a files field gets 400.
        EXPECT_EQ(server.Requests(), (std::vector<std::string>{
                                         "GET /files.xml 200",
                                         "GET /Data%20Files/gone.bz2 404",
                                         "POST /download.php 400",
                                     }));

        // Clearing empties the log without stopping the server, and logging resumes with the next
        // request.
        server.ClearRequests();
        EXPECT_TRUE(server.Requests().empty());
        Fetch(server.HttpUrl() + "files.xml");
        EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /files.xml 200"});
    }
    // The root is left as the test made it.
    EXPECT_FALSE(std::filesystem::exists(root / "download.php"));
}

TEST(TestServer, RefusesARootThatIsNoFolder)
{
    TempDir dir;
    // A path that does not exist makes the constructor throw std::runtime_error.
    EXPECT_THROW(TestServer(dir / "absent"), std::runtime_error);
}

}  // namespace
