#pragma once
// Loopback TCP for the test servers and their clients, over the system's sockets (BSD sockets
// or Winsock). A socket is an integer handle; accepted and waiting-free sockets never block, and
// no call raises SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport::sockets {

using Socket = std::intptr_t;
inline constexpr Socket kNone = -1;

// Listens on 127.0.0.1 on a free port with `backlog`; throws std::runtime_error with the reason.
Socket Listen(int backlog, int& port);
// The next connection, not blocking; kNone when there is none or it failed.
Socket Accept(Socket listener);
// A blocking connection to 127.0.0.1:port; kNone when refused.
Socket Connect(int port);
// A connection to 127.0.0.1:port begun and not waited for (the handshake may never finish).
Socket StartConnect(int port);
// A loopback port nothing listens on (it was free a moment ago).
int UnusedPort();

enum : short { kReadable = 1, kWritable = 2 };
struct Waiting {
    Socket socket;
    short events;
    short ready = 0;  // what of `events` holds, or an error or hang-up seen as kReadable
};
// Waits until one of `list` is ready or `timeoutMs` passes (-1: no limit); the number ready,
// 0 at the limit, -1 on failure.
int Poll(Waiting* list, std::size_t count, int timeoutMs);

// Bytes sent or received (0 received: the peer ended), kAgain when the call would block or was
// interrupted, kFailed otherwise.
inline constexpr long kAgain = -1;
inline constexpr long kFailed = -2;
long Send(Socket socket, const char* data, std::size_t size);
long Receive(Socket socket, char* data, std::size_t size);

void ShutdownSending(Socket socket);
void Close(Socket socket);
// Closes with a reset (RST) instead of an orderly end, where the system can: Wine ends the
// connection in order all the same (ResetReachesPeer is false there).
void CloseWithReset(Socket socket);
bool ResetReachesPeer();

// Something that becomes readable, and stays so, once Wake is called; for waking Poll.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    Socket Handle() const { return readEnd_; }
    void Wake();

private:
    Socket readEnd_ = kNone;
    Socket writeEnd_ = kNone;
};

// The system's text for the last socket error.
std::string LastErrorText();

}  // namespace testsupport::sockets
