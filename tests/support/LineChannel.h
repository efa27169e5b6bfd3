#pragma once
// Lines of text each way over a connected socket, each wait with a time limit: how the Windows
// tests talk to the server host on this machine.

#include "support/Sockets.h"

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class LineChannel {
public:
    explicit LineChannel(sockets::Socket socket) : socket_(socket) {}  // owns it
    ~LineChannel() { sockets::Close(socket_); }
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    // Sends `line` and a line break; false when the connection failed or `limit` passed.
    bool Send(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The next line, without its break; nothing when the peer ended, the connection failed,
    // `limit` passed (negative: no limit), or `wake` became readable.
    std::optional<std::string> Receive(std::chrono::milliseconds limit, sockets::Socket wake = sockets::kNone);

private:
    sockets::Socket socket_;
    std::string pending_;  // received after the last line handed out
};

}  // namespace testsupport
