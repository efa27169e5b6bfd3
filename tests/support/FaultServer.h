#pragma once
// An HTTP/1.1 server inside the test process for answers a real server does not give on
// demand: cut bodies, resets, stalls, garbage, error pages. Listens on 127.0.0.1 on a free port;
// each connection carries one request ("Connection: close") and gets its own thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Sockets.h"

namespace testsupport {

class FaultServer {
public:
    struct Request {
        std::string method, target;
        std::map<std::string, std::string> headers;  // lower-case names
        std::string body;                            // read by Content-Length
    };
    struct Reply {
        std::string bytes;                         // raw bytes to send, status line and headers included
        std::size_t cutAfter = std::string::npos;  // send only this many bytes of `bytes`, then end
        // Close: orderly end (FIN). Reset: RST (SO_LINGER 0). Stall: keep the connection open
        // without sending until `stall` passes (zero: until the server stops) or the client
        // hangs up, then close.
        enum class End { Close, Reset, Stall } end = End::Close;
        std::chrono::milliseconds stall{0};
        std::string repeat;  // sent again and again after `bytes`, until the client hangs up
    };
    // Called for every complete request, one call at a time. An exception becomes a 500 page.
    using Handler = std::function<Reply(const Request&)>;

    explicit FaultServer(Handler handler);
    ~FaultServer();  // stops the threads; a stalled connection is closed
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string Url() const;  // "http://127.0.0.1:PORT/"
    int Port() const { return port_; }
    // Complete requests received so far, oldest first (recorded before the handler runs).
    std::vector<Request> Requests() const;
    // Bytes sent to clients so far, over every connection.
    std::uint64_t BytesSent() const { return bytesSent_; }

    static std::string Ok(const std::string& body, const std::string& contentType = "application/octet-stream");
    static std::string OkNoLength(const std::string& body);        // body ends when the connection does
    static std::string Status(int code, const std::string& body);  // e.g. a 404 page (text/html)
    // Whether End::Reset reaches the client as a reset on this system.
    static bool ResetsReachClients() { return sockets::ResetReachesPeer(); }

private:
    void AcceptLoop();
    void Serve(sockets::Socket fd);
    bool ReadRequest(sockets::Socket fd, Request& request);
    bool SendAll(sockets::Socket fd, const char* data, std::size_t size);
    // Waits until fd has `events` or the server stops; false when it stops or the wait times out.
    bool WaitFor(sockets::Socket fd, short events, int timeoutMs = -1);
    void CloseOrderly(sockets::Socket fd);

    Handler handler_;
    sockets::Socket listenFd_ = sockets::kNone;
    sockets::Waker wake_;  // woken when the server stops
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::mutex handlerMutex_;
    mutable std::mutex mutex_;  // guards requests_ and connections_
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace testsupport
