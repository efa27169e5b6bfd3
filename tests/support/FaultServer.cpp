/*
 * Serves HTTP on a loopback port and answers each request with bytes a test chooses, including
 * broken ones. An acceptor thread polls the listening socket together with a wake handle, and each
 * accepted socket gets its own thread. That thread reads one request, records it under mutex_,
 * asks the handler (one call at a time, under handlerMutex_) for a Reply, sends it cut or repeated
 * as asked, and ends with a reset, a stall or an orderly close. The destructor sets stopping_ and
 * wakes the poll, which makes every WaitFor fail; all threads then end and are joined.
 */
#include "support/FaultServer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testsupport {
using Clock = std::chrono::steady_clock;
using namespace sockets;

namespace {

// A request whose header has no blank line within 64 KiB is dropped.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;
// How long an orderly close waits for the client to hang up first; closing with unread data
// would turn the end into a reset and could cost the client the last bytes.
constexpr int kLingerMs = 2000;

// Header names are stored lower-cased and trimmed, and values trimmed, so lookups such as
// "content-length" match any spelling.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A text of only spaces and tabs gives an empty string.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Reason(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still get a reason phrase, so the status line stays well formed.
        return "Status";
    }
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already past gives 0, and the poll then returns at once.
    return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

FaultServer::FaultServer(Handler handler) : handler_(std::move(handler))
{
    try {
        listenFd_ = Listen(64, port_);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("FaultServer: ") + error.what());
    }
    // Started only after listenFd_ is set, since the loop polls it from the first moment.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer()
{
    stopping_ = true;
    wake_.Wake();
    acceptor_.join();
    // The acceptor has ended, so no connection thread is added any more.
    for (std::thread& connection : connections_)
        connection.join();
    Close(listenFd_);
}

std::string FaultServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<FaultServer::Request> FaultServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string FaultServer::Ok(const std::string& body, const std::string& contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string FaultServer::OkNoLength(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
}

std::string FaultServer::Status(int code, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(code) + " " + Reason(code) +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void FaultServer::AcceptLoop()
{
    while (WaitFor(listenFd_, kReadable)) {
        const Socket fd = Accept(listenFd_);
        if (fd == kNone)
            continue;
        std::lock_guard lock(mutex_);
        // Registered under mutex_; the destructor joins them only after the acceptor has ended.
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

bool FaultServer::WaitFor(Socket fd, short events, int timeoutMs)
{
    Waiting list[2] = {{fd, events}, {wake_.Handle(), kReadable}};
    const int n = Poll(list, 2, timeoutMs);
    // A timeout, a poll error, the wake handle firing or stopping_ all give false, so every loop
    // built on it stops once the server stops.
    if (n <= 0 || list[1].ready != 0 || stopping_)
        return false;
    return list[0].ready != 0;
}

bool FaultServer::SendAll(Socket fd, const char* data, std::size_t size)
{
    while (size > 0) {
        if (!WaitFor(fd, kWritable))
            return false;
        const long n = Send(fd, data, size);
        // kAgain, nothing sent yet, waits for room again; each byte sent is added to bytesSent_.
        if (n == kAgain)
            continue;
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        bytesSent_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Reads one request into `request`. With "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
// headerEnd is the offset of the blank line and the body is the 5 bytes from headerEnd+4; any
// bytes past that are dropped. Header lines without a colon are skipped, and a repeated name keeps
// its last value.
bool FaultServer::ReadRequest(Socket fd, Request& request)
{
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t bodyLength = 0;
    bool continueSent = false;
    char buffer[65536];
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos && data.size() > kMaxHeaderBytes)
                return false;
            if (headerEnd != std::string::npos) {
                std::size_t lineEnd = data.find("\r\n");
                const std::string requestLine = data.substr(0, lineEnd);
                const auto space1 = requestLine.find(' ');
                const auto space2 = requestLine.find(' ', space1 + 1);
                // The request line needs two spaces, for method, target and version.
                if (space1 == std::string::npos || space2 == std::string::npos)
                    return false;
                request.method = requestLine.substr(0, space1);
                request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
                // Each pass takes the line after one "\r\n" up to the next; it stops at headerEnd,
                // the first "\r\n" of the blank line.
                while (lineEnd < headerEnd) {
                    const std::size_t next = data.find("\r\n", lineEnd + 2);
                    const std::string line = data.substr(lineEnd + 2, next - lineEnd - 2);
                    const auto colon = line.find(':');
                    if (colon != std::string::npos)
                        request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
                    lineEnd = next;
                }
                if (auto it = request.headers.find("content-length"); it != request.headers.end())
                    bodyLength = std::stoull(it->second);
            }
        }
        if (headerEnd != std::string::npos) {
            const std::size_t have = data.size() - (headerEnd + 4);
            if (have >= bodyLength) {
                request.body = data.substr(headerEnd + 4, bodyLength);
                return true;
            }
            // libcurl asks before sending large bodies; without an answer it waits a second.
            auto expect = request.headers.find("expect");
            // Sent at most once per request, and only while the body is still short.
            if (!continueSent && expect != request.headers.end() && Lower(expect->second) == "100-continue") {
                static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                if (!SendAll(fd, kContinue.data(), kContinue.size()))
                    return false;
                continueSent = true;
            }
        }
        if (!WaitFor(fd, kReadable))
            return false;
        const long n = Receive(fd, buffer, sizeof buffer);
        if (n == kAgain)
            continue;
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// Shutting down the sending side gives the client its end of stream. Reading then goes on until
// the client hangs up, an error occurs, kLingerMs passes or the server stops.
void FaultServer::CloseOrderly(Socket fd)
{
    ShutdownSending(fd);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
    char buffer[4096];
    while (WaitFor(fd, kReadable, RemainingMs(deadline))) {
        const long n = Receive(fd, buffer, sizeof buffer);
        if (n == 0 || n == kFailed)
            break;
    }
    Close(fd);
}

void FaultServer::Serve(Socket fd)
{
    Request request;
    try {
        if (!ReadRequest(fd, request)) {
            Close(fd);
            return;
        }
    } catch (const std::exception&) {  // a Content-Length that is not a number
        Close(fd);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    Reply reply;
    try {
        std::lock_guard lock(handlerMutex_);
        reply = handler_(request);
    } catch (const std::exception& error) {
        // A handler that throws becomes a 500 reply whose body is the exception's message.
        reply = Reply{Status(500, error.what())};
    }

    // cutAfter can end a reply mid-message: 1000 bytes with cutAfter 100 sends the first 100, and
    // a larger cutAfter sends them all.
    const std::size_t count = std::min(reply.cutAfter, reply.bytes.size());
    bool sent = SendAll(fd, reply.bytes.data(), count);
    // An endless body: until the client hangs up or the server stops.
    while (sent && !reply.repeat.empty() && !stopping_)
        sent = SendAll(fd, reply.repeat.data(), reply.repeat.size());

    if (sent && reply.end == Reply::End::Reset) {
        // A reset skips the orderly close below.
        CloseWithReset(fd);
        return;
    }
    if (sent && reply.end == Reply::End::Stall) {
        // A stall of zero or less lasts until the client hangs up or the server stops; data the
        // client sends meanwhile is read and thrown away.
        const bool forever = reply.stall.count() <= 0;
        const auto deadline = Clock::now() + reply.stall;
        char buffer[4096];
        while (forever || Clock::now() < deadline) {
            if (!WaitFor(fd, kReadable, forever ? -1 : RemainingMs(deadline)))
                break;
            const long n = Receive(fd, buffer, sizeof buffer);
            if (n == 0 || n == kFailed)
                break;  // the client hung up
        }
    }
    // When the server is stopping, the socket is closed at once rather than lingering for up to
    // kLingerMs.
    if (stopping_)
        Close(fd);
    else
        CloseOrderly(fd);
}

}  // namespace testsupport
