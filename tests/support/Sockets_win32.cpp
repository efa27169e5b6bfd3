/*
 * Implements the same loopback socket calls over Winsock, starting Winsock on the first call that
 * creates a socket. Winsock sockets start out blocking, so Accept and StartConnect switch them
 * with ioctlsocket. The lengths given to send and recv are clamped to fit an int. Poll maps onto
 * WSAPoll, and since Windows has no eventfd, the Waker is a connected loopback pair.
 */
#include "support/Sockets.h"

#include "support/Wine.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport::sockets {
namespace {

// Winsock is started once for the process and left running until it ends.
void Start()
{
    // The function-local static runs WSAStartup once, thread-safely; if it throws, the static
    // stays uninitialised and the next call tries again.
    static const bool started = [] {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("cannot start Winsock");
        return true;
    }();
    (void)started;
}

SOCKET Raw(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    return addr;
}

void SetNonBlocking(SOCKET s)
{
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}

long Outcome(int n)
{
    if (n >= 0)
        return n;
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kAgain : kFailed;
}

int Chunk(std::size_t size)
{
    // Winsock takes an int length, so one call moves at most 1048576 bytes: a 3 MiB Send returns
    // at most 1048576 and leaves the rest for another call.
    return static_cast<int>(std::min<std::size_t>(size, 1 << 20));
}

}  // namespace

std::string LastErrorText()
{
    return "Winsock error " + std::to_string(::WSAGetLastError());
}

Socket Listen(int backlog, int& port)
{
    Start();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = Loopback(0);
    int len = sizeof addr;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s, backlog) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Read before closesocket, which may reset the last error.
        const std::string error = LastErrorText();
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + error);
    }
    port = ntohs(addr.sin_port);
    return static_cast<Socket>(s);
}

Socket Accept(Socket listener)
{
    const SOCKET s = ::accept(Raw(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNone;
    // An accepted socket takes on the listener's blocking mode, so it is switched explicitly, to
    // match the POSIX SOCK_NONBLOCK flag.
    SetNonBlocking(s);
    return static_cast<Socket>(s);
}

Socket Connect(int port)
{
    Start();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in addr = Loopback(port);
    if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return static_cast<Socket>(s);
    if (s != INVALID_SOCKET)
        ::closesocket(s);
    return kNone;
}

Socket StartConnect(int port)
{
    Start();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Switched before connect, so connect returns at once with WSAEWOULDBLOCK while the handshake
    // goes on.
    SetNonBlocking(s);
    const sockaddr_in addr = Loopback(port);
    (void)::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return static_cast<Socket>(s);
}

int UnusedPort()
{
    int port = 0;
    Close(Listen(1, port));
    return port;
}

int Poll(Waiting* list, std::size_t count, int timeoutMs)
{
    // The same cap of eight sockets as the POSIX version.
    WSAPOLLFD fds[8];
    if (count > 8)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        fds[i] = {Raw(list[i].socket), 0, 0};
        if (list[i].events & kReadable)
            fds[i].events |= POLLRDNORM;
        if (list[i].events & kWritable)
            fds[i].events |= POLLWRNORM;
    }
    // Called once, with no retry loop; SOCKET_ERROR becomes -1 at the end.
    const int n = ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        list[i].ready = 0;
        // The normal-data flags stand in for POLLIN and POLLOUT; errors and hang-ups are folded in
        // and masked as in the POSIX version.
        if (fds[i].revents & (POLLRDNORM | POLLERR | POLLHUP | POLLNVAL))
            list[i].ready |= kReadable;
        if (fds[i].revents & (POLLWRNORM | POLLERR | POLLHUP))
            list[i].ready |= kWritable;
        list[i].ready &= list[i].events;
    }
    return n == SOCKET_ERROR ? -1 : n;
}

long Send(Socket socket, const char* data, std::size_t size)
{
    // Windows has no SIGPIPE, so no flag is needed to suppress it.
    return Outcome(::send(Raw(socket), data, Chunk(size), 0));
}

long Receive(Socket socket, char* data, std::size_t size)
{
    return Outcome(::recv(Raw(socket), data, Chunk(size), 0));
}

void ShutdownSending(Socket socket)
{
    ::shutdown(Raw(socket), SD_SEND);
}

void Close(Socket socket)
{
    if (socket != kNone)
        ::closesocket(Raw(socket));
}

void CloseWithReset(Socket socket)
{
    // Linger on with a zero timeout asks closesocket to send RST instead of an orderly end.
    linger hard{1, 0};
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    ::closesocket(Raw(socket));
}

bool ResetReachesPeer()
{
    return !UnderWine();
}

// Windows has no eventfd: a loopback connection whose far end is sent one byte.
Waker::Waker()
{
    // All three steps run on one thread: the blocking Connect can finish before accept is called
    // because the listener's backlog holds the pending connection.
    int port = 0;
    const Socket listener = Listen(1, port);
    writeEnd_ = Connect(port);
    const SOCKET accepted = ::accept(Raw(listener), nullptr, nullptr);
    // Only one connection is needed, so the listener closes once the pair exists.
    Close(listener);
    if (accepted == INVALID_SOCKET || writeEnd_ == kNone)
        throw std::runtime_error("cannot make a loopback pair: " + LastErrorText());
    readEnd_ = static_cast<Socket>(accepted);
}

Waker::~Waker()
{
    // Unlike the single eventfd on POSIX, the two ends are separate sockets, and each is closed.
    Close(readEnd_);
    Close(writeEnd_);
}

void Waker::Wake()
{
    // Each Wake queues one more byte and nothing reads them, so readEnd_ stays readable from the
    // first Wake on.
    static const char kByte = 1;
    ::send(Raw(writeEnd_), &kByte, 1, 0);
}

}  // namespace testsupport::sockets
