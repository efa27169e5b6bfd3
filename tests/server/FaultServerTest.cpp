#include "server/Http.h"
#include "support/FaultServer.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace testsupport;
using servertest::Fetch;
using Reply = FaultServer::Reply;
using End = Reply::End;

namespace {

const std::string kBody(5000, 'x');

TEST(FaultServer, EachEndIsWhatLibcurlSees)
{
    struct Case {
        const char* what;
        Reply reply;
        long timeoutMs;  // only to observe a stall that never ends by itself
        CURLcode code;
        std::string body;
    };
    const std::string page = FaultServer::Ok(kBody);
    const std::size_t head = page.size() - kBody.size();
    const Case cases[] = {
        {"whole answer", {page}, 0, CURLE_OK, kBody},
        {"whole answer without a length", {FaultServer::OkNoLength(kBody)}, 0, CURLE_OK, kBody},
        {"error page", {FaultServer::Status(404, "<h1>404</h1>")}, 0, CURLE_OK, "<h1>404</h1>"},
        {"cut inside the body", {page, head + 1000}, 0, CURLE_PARTIAL_FILE, kBody.substr(0, 1000)},
        {"cut, then a short stall",
         {page, head + 10, End::Stall, std::chrono::milliseconds(100)},
         0,
         CURLE_PARTIAL_FILE,
         kBody.substr(0, 10)},
        {"cut, then a stall until the server stops",
         {page, head + 10, End::Stall},
         300,
         CURLE_OPERATION_TIMEDOUT,
         kBody.substr(0, 10)},
        // libcurl takes an answer without a status line for HTTP/0.9, which it refuses.
        {"garbage instead of HTTP", {"garbage\r\n\r\n"}, 0, CURLE_UNSUPPORTED_PROTOCOL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultServer server([&](const FaultServer::Request&) { return c.reply; });
        auto answer = Fetch(server.Url() + "x.bz2", {.timeoutMs = c.timeoutMs});
        EXPECT_EQ(answer.code, c.code) << curl_easy_strerror(answer.code);
        EXPECT_EQ(answer.body, c.body);
    }

    // After a reset the client cannot count on the bytes sent before it, only on the error.
    FaultServer reset([&](const FaultServer::Request&) { return Reply{page, head + 1000, End::Reset}; });
    EXPECT_EQ(Fetch(reset.Url()).code, CURLE_RECV_ERROR);
}

TEST(FaultServer, RecordsCompleteRequests)
{
    FaultServer server([](const FaultServer::Request& request) {
        return Reply{FaultServer::Ok(request.method + " " + request.target + " " + request.body)};
    });
    // Above 1 MiB libcurl asks for "100 Continue" before sending the body.
    const std::string body = "files=" + std::string(std::size_t{1500} * 1024, 'a');
    auto answer = Fetch(server.Url() + "download.php", {.post = body});
    EXPECT_EQ(answer.code, CURLE_OK);
    EXPECT_EQ(answer.body, "POST /download.php " + body);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/download.php");
    EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].headers["content-length"], std::to_string(body.size()));
    EXPECT_EQ(requests[0].body, body);
}

TEST(FaultServer, StoppingEndsAStalledTransfer)
{
    // Declared first so that the server, destroyed before it, always ends the transfer.
    std::future<servertest::HttpResult> transfer;
    auto server = std::make_unique<FaultServer>([](const FaultServer::Request&) {
        return Reply{FaultServer::Ok(kBody), 100, End::Stall};
    });
    // No client time-out, as in the launcher: only the server going away ends this transfer.
    transfer = std::async(std::launch::async, [url = server->Url()] { return Fetch(url); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server->Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server->Requests().size(), 1u);

    server.reset();
    auto answer = transfer.get();
    EXPECT_NE(answer.code, CURLE_OK);
}

}  // namespace
